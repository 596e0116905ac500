// `mirdal design` against the typed session it stands for: the committed
// example examples/demo_fet_4ghz.in is the session typed from the answers
// of `mirdal design examples/demo_fet.s2p --at 4 --bias 3,10`.
#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

const std::vector<std::string> kDesign{"design", source_path("examples/demo_fet.s2p"), "--at", "4", "--bias", "3,10"};

// The typed session's console with each supplied answer shown where a
// terminal shows a typed line: on its own line after the prompt that asks
// for it (an amplitude's phase follows the amplitude without a prompt).
std::string with_answers_shown(std::string console, const std::vector<std::string>& answers) {
    const char* const prompts[] = {"TRANSISTOR TYPE?",
                                   "BIAS CONDITIONS (VCE,IC) OR (VDS,ID)?",
                                   "OPERATING FREQUENCY (IN GHZ)",
                                   "1=CB,CG; 2=CE,CS; 3=CC,CD",
                                   "S11:AMPLITUDE AND PHASE (DEGREES)",
                                   "S21:AMPLITUDE AND PHASE",
                                   "S12:AMPLITUDE AND PHASE",
                                   "S22:AMPLITUDE AND PHASE"};
    std::size_t at = 0, answer = 0;
    for (int p = 0; p < 8; ++p) {
        at = console.find(std::string(prompts[p]) + "\r\n", at);
        if (at == std::string::npos) return "prompt not found: " + std::string(prompts[p]);
        at += std::string(prompts[p]).size() + 2;
        for (int n = 0; n < (p < 4 ? 1 : 2); ++n) {
            const std::string shown = answers[answer++] + "\r\n";
            console.insert(at, shown);
            at += shown.size();
        }
    }
    return console;
}

TEST(Design, AnswersAreTheTypedSessionsDeviceLines) {
    const SessionResult r = run_command([] {
        auto a = kDesign;
        a.push_back("--answers");
        return a;
    }());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(r.report_exists);
    const std::vector<std::string> typed = split_lines(example("demo_fet_4ghz.in"));
    EXPECT_EQ(split_lines(r.console), std::vector<std::string>(typed.begin(), typed.begin() + 12));
}

TEST(Design, RunsTheTypedSessionWithTheAnswersShown) {
    const std::vector<std::string> typed = split_lines(example("demo_fet_4ghz.in"));
    std::string trials;
    for (std::size_t i = 12; i < typed.size(); ++i) trials += typed[i] + "\n";
    const SessionResult r = run_command(kDesign, trials);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.report, example("demo_fet_4ghz.prn"));
    EXPECT_EQ(r.console, with_answers_shown(example("demo_fet_4ghz.console"), typed));
}

// --sweep supplies each port's sweep line and the end of its trials: the
// design needs no standard input, and is the typed session with those lines.
TEST(Design, SweepSuppliesTheResonatorLoops) {
    auto args = kDesign;
    args.insert(args.end(), {"--sweep", "0.99, 0.9,3"});
    const std::string loops = "0.99,0.9,3\n-1.,0.\n0.99,0.9,3\n-1.,0.\n";
    const SessionResult r = run_command(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.errors, "");
    const std::vector<std::string> typed = split_lines(example("demo_fet_4ghz.in"));
    std::string answers;
    for (std::size_t i = 0; i < 12; ++i) answers += typed[i] + "\n";
    EXPECT_EQ(r.report, run_program(answers + loops).report);
    const std::string sweep_shown = "ENTER S11 MAX, S11 MIN AND # OF COMPUTATIONS\r\n0.99,0.9,3\r\n";
    const std::size_t first = r.console.find(sweep_shown);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(r.console.find(sweep_shown, first + 1), std::string::npos);
    EXPECT_NE(r.console.find("(S11<0 ==>FIN)\r\n-1.,0.\r\n"), std::string::npos);

    args.push_back("--answers");
    EXPECT_EQ(run_command(args).console, answers + loops);

    // K >= 1 at 16 GHz: no sweep is asked for, and the run ends normally.
    args[3] = "16";
    args.pop_back();
    const SessionResult above = run_command(args);
    EXPECT_EQ(above.exit_status, 0);
    EXPECT_NE(above.console.find("THREE ADMITTANCES NETWORK CALCULATION"), std::string::npos);
    EXPECT_EQ(above.console.find("ENTER S11 MAX"), std::string::npos);
}

// A frequency beyond the line model's range: the typed run's bytes as they
// are, and a warning on standard error.
TEST(Design, WarnsBeyondTheLineModel) {
    const std::string file = source_path("tests/cli/line_range_edge.s2p");
    const SessionResult within = run_command({"design", file, "--at", "47", "--sweep", "0.9,0.,1"});
    EXPECT_EQ(within.exit_status, 0);
    EXPECT_EQ(within.errors, "");
    const SessionResult beyond = run_command({"design", file, "--at", "48", "--sweep", "0.9,0.,1"});
    EXPECT_EQ(beyond.exit_status, 0);
    EXPECT_EQ(beyond.errors,
              "mirdal: warning: FREQ 48 GHz lies beyond the range of the line model (above 0 and up to 47.78 GHz on the built-in "
              "line): the wavelength and every distance of the design are not physical there\n");
    EXPECT_NE(beyond.report.find("THE WAVELENGTH IS  2.438 MM"), std::string::npos);
    const SessionResult thick = run_command({"design", file, "--at", "47", "--line", "4.4,1.6", "--answers"});
    EXPECT_EQ(thick.errors,
              "mirdal: warning: FREQ 47 GHz lies beyond the range of the line model (above 0 and up to 46.88 GHz on this line): "
              "the wavelength and every distance of the design are not physical there\n");
    // At 0 GHz there is no wavelength at all: the range it names excludes it.
    const SessionResult zero =
        run_command({"design", source_path("tests/cli/run_order.s2p"), "--at", "0", "--answers"});
    EXPECT_EQ(zero.errors,
              "mirdal: warning: FREQ 0 GHz lies beyond the range of the line model (above 0 and up to 47.78 GHz on the "
              "built-in line): the wavelength and every distance of the design are not physical there\n");
}

TEST(Design, ExitsThreeAfterTheRunTimeErrorReport) {
    // The answers end the input at the sweep prompt: the end-of-input report.
    const SessionResult r = run_command(kDesign, "");
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_NE(r.console.find("? Error: Operation error in file USER\r\n  Error Code 1298"), std::string::npos);
    // Standard error says what it means, the code beside it.
    EXPECT_EQ(r.errors, "mirdal: the run ended: the input ended while an answer was awaited (error 1298 at 241)\n");
}

TEST(Design, BetweenPointsInterpolatesAndSaysSo) {
    auto args = kDesign;
    args[3] = "4250MHz";
    args.push_back("--answers");
    const SessionResult r = run_command(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.errors.find("note: 4.25 GHz lies between the file's points at 4 and 4.5 GHz"), std::string::npos)
        << r.errors;
    // Halfway between 0.8804 / -69.38 at 4 GHz and the 4.5 GHz point.
    const std::vector<std::string> lines = split_lines(r.console);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "4.25");
}

struct FileFault {
    const char* name;
    const char* contents;  // written to the file; null: no file at all
    const char* at;
    const char* message;   // the start of standard error
};

class DesignFileFaults : public ::testing::TestWithParam<FileFault> {};

TEST_P(DesignFileFaults, ExitOneWithTheFileAndLineAndNoPrintout) {
    const FileFault& f = GetParam();
    std::string setup = "true";
    if (f.contents) setup = std::string("printf '") + f.contents + "' > " + f.name;
    const SessionResult r = run_command({"design", f.name, "--at", f.at}, "", setup);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors.rfind(f.message, 0), 0u) << r.errors;
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(r.report_exists);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesignFileFaults,
    ::testing::Values(FileFault{"none.s2p", nullptr, "4", "none.s2p: "},
                      FileFault{"bad.s2p", "# GHz S MA R 50\\n4 0.8 -120 2 70 0.1 30 0.5 -60\\n5 0.8 x\\n", "4",
                                "bad.s2p:3: "},
                      FileFault{"range.s2p", "# GHz S MA R 50\\n4 0.8 -120 2 70 0.1 30 0.5 -60\\n", "5",
                                "range.s2p: 5 GHz is outside the file's range"}));

}  // namespace
}  // namespace mirdal::testing
