// `mirdal --guided`: the same run, the same bytes on standard output and in
// PRN, plus a line on standard error for every read, with hints where the
// field rules gave a typed line a meaning the user may not expect.
#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

// The guided run beside the plain one: identical output and printout.
SessionResult guided_beside_plain(const std::string& input) {
    const SessionResult plain = run_command({}, input);
    const SessionResult guided = run_command({"--guided"}, input);
    EXPECT_EQ(guided.console, plain.console);
    EXPECT_EQ(guided.report, plain.report);
    EXPECT_EQ(guided.exit_status, 0);
    EXPECT_EQ(plain.errors, "");
    return guided;
}

TEST(Guided, WorkedSessionsReadAsTypedWithoutHints) {
    for (const char* name : {"k_below_one", "k_above_one"}) {
        SCOPED_TRACE(name);
        const std::string input = read_file(source_path(std::string("examples/") + name + ".in"));
        const std::vector<std::string> said = split_lines(guided_beside_plain(input).errors);
        EXPECT_EQ(said.size(), split_lines(input).size());  // one line per read, no hint
        for (const std::string& l : said) EXPECT_EQ(l.rfind("  read: ", 0), 0u) << l;
    }
    const std::vector<std::string> said =
        split_lines(guided_beside_plain(read_file(source_path("examples/k_below_one.in"))).errors);
    const std::vector<std::string> expected_start{
        "  read: TTYPE = 'FET-X10   '",
        "  read: VCE = 3.000 V, IC = 10.000 mA",
        "  read: FREQ = 10.000 GHz",
        "  read: ICONF = 2 (common emitter or source)",
        "  read: A11 = .800",
        "  read: P11 = -120.000 deg",
    };
    ASSERT_GE(said.size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + 6), expected_start);
    EXPECT_EQ(said[12], "  read: S11MAX = .900, S11MIN = .000, NCOMP = 3");
    EXPECT_EQ(said[13], "  read: RHO = .500, DIST = 3.778 mm");
}

TEST(Guided, SlipsAreShownAsTheyAreRead) {
    const std::string input =
        "SLIPS\n"
        "3.,10.\n"
        "10\n"            // 0.010 GHz
        "2 \n"            // 20
        "0.8,-120.\n"     // the amplitude only; the phase from the next line
        "     -120.\n"    // -0.012: the field ends inside the number
        "2\n"             // 0.002
        "70\n"            // 0.070 degrees
        "0.891 -160.5\n"  // 0.0891: a blank zero, then a sign starts the exponent
        "30.\n"
        "0.5\n"
        "-60.\n"
        "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n";
    const std::vector<std::string> expected{
        "  read: TTYPE = 'SLIPS     '",
        "  read: VCE = 3.000 V, IC = 10.000 mA",
        "  read: FREQ = .010 GHz",
        "  hint: no decimal point in FREQ: the field's implied point applies; type 10. for 10 GHz",
        "  read: ICONF = 20 (common collector or drain)",
        "  hint: blanks inside ICONF's columns 1-2 count as zeros; type 2 for 2",
        "  read: A11 = .800",
        "  hint: the rest of the line, '-120.', is not read: the phase is read from the next line; "
        "type 0.8 for A11 and -120. on the next line for P11",
        "  read: P11 = -.012 deg",
        "  hint: P11's field ends at column 8 inside the number: only '     -12' was read",
        "  hint: no decimal point in P11: the field's implied point applies",
        "  hint: the rest of the line, '0.', is not read",
        "  hint: type -120. for -120 deg",
        "  read: A21 = .002",
        "  hint: no decimal point in A21: the field's implied point applies; type 2. for 2",
        "  read: P21 = .070 deg",
        "  hint: no decimal point in P21: the field's implied point applies; type 70. for 70 deg",
        "  read: A12 = .089 (Real 0.0891)",
        "  hint: A12's field ends at column 8 inside the number: only '0.891 -1' was read",
        "  hint: a blank does not separate two numbers, a comma does: A12's columns 1-8 read '0.891 -1' as one",
        "  hint: the rest of the line, '60.5', is not read: the phase is read from the next line",
        "  hint: type 0.891 for A12 and -160.5 on the next line for P12",
        "  read: P12 = 30.000 deg",
        "  read: A22 = .500",
        "  read: P22 = -60.000 deg",
    };
    const std::vector<std::string> said = split_lines(guided_beside_plain(input).errors);
    ASSERT_GE(said.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + static_cast<long>(expected.size())), expected);
}

// The start of a session, then a line at one prompt.
struct Slip {
    const char* name;
    const char* lines;                     // the session's lines up to and with the slip
    std::vector<const char*> said;         // standard error from the slip's read on
};

class GuidedSlips : public ::testing::TestWithParam<Slip> {};

TEST_P(GuidedSlips, HintsNameWhatWasMeantAndTheLineToType) {
    const SessionResult r = guided_beside_plain(GetParam().lines);
    const std::vector<std::string> said = split_lines(r.errors);
    const std::size_t n = GetParam().said.size();
    ASSERT_GE(said.size(), n) << r.errors;
    EXPECT_EQ(std::vector<std::string>(said.end() - static_cast<long>(n), said.end()),
              std::vector<std::string>(GetParam().said.begin(), GetParam().said.end()));
}

#define DEVICE "SLIPS\n3.,10.\n4.\n2\n0.8\n-120.\n2.\n70.\n0.1\n30.\n0.5\n-60.\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidedSlips,
    ::testing::Values(
        // A blank between two numbers: one field reads both.
        Slip{"blank_between_numbers", "X\n3 10\n",
             {"  read: VCE = 3.010 V, IC = .000 mA",
              "  hint: a blank does not separate two numbers, a comma does: VCE's columns 1-4 read '3 10' as one",
              "  hint: no decimal point in VCE: the field's implied point applies",
              "  hint: type 3.,10. for VCE = 3 V, IC = 10 mA"}},
        // Lines that end the run: the hint comes before the error report.
        Slip{"unit_after_the_frequency", "X\n3.,10.\n2.4 GHZ\n",
             {"  hint: FREQ's field, columns 1-6, holds '2.4 GH': letters are no part of a number; the run ends here",
              "  hint: type 2.4 for 2.4 GHz"}},
        Slip{"blanks_in_the_sweep", DEVICE "0.9 0.1 3\n",
             {"  hint: S11MAX's field, columns 1-6, holds '0.9 0.': a blank does not separate two numbers, a comma "
              "does; the run ends here",
              "  hint: type 0.9,0.1,3 for S11MAX = 0.9, S11MIN = 0.1, NCOMP = 3"}},
        Slip{"point_in_the_code", "X\n3.,10.\n4.\n1.\n",
             {"  hint: ICONF's field, columns 1-2, holds '1.': the field takes a whole number, without a point; the "
              "run ends here",
              "  hint: type 1 for 1"}},
        Slip{"beyond_the_real_range", "X\n3.,10.\n1.E39\n",
             {"  hint: FREQ's field, columns 1-5, holds '1.E39': beyond the Real range (about 3.4E38); the run ends "
              "here"}},
        // Values read as typed get no hint, a value the field rounds its
        // exact Real beside the printed one.
        Slip{"read_as_typed", "X\n3.,10.\n4.25\n2\n0.88041\n",
             {"  read: FREQ = 4.250 GHz", "  read: ICONF = 2 (common emitter or source)",
              "  read: A11 = .880 (Real 0.88041)"}}));

TEST(Guided, AlsoGuidesADesignFromAFile) {
    const SessionResult r = run_command({"design", source_path("examples/demo_fet.s2p"), "--at", "4", "--guided"},
                                        "0.9,0.,3\n-1.,0.\n0.9,0.1,2\n-1.,0.\n");
    EXPECT_EQ(r.exit_status, 0);
    const std::vector<std::string> said = split_lines(r.errors);
    ASSERT_EQ(said.size(), 16u);
    EXPECT_EQ(said[2], "  read: FREQ = 4.000 GHz");
    EXPECT_EQ(said[4], "  read: A11 = .880 (Real 0.8804)");
}

// A supplied answer that reads as meant gets no hint, even where a typed
// line of the same characters would ("3.141610." is 3.1416 and 10); one the
// field refuses shows on the console and gets its hint before the report.
TEST(Guided, SuppliedAnswersReadAsMeantGetNoHint) {
    std::vector<std::string> args{"design", source_path("examples/demo_fet.s2p"), "--at", "4", "--bias",
                                  "3.14159,10", "--sweep", "0.9,0.1,2"};
    const SessionResult plain = run_command(args);
    args.push_back("--guided");
    const SessionResult r = run_command(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.console, plain.console);
    EXPECT_EQ(r.report, plain.report);
    const std::vector<std::string> said = split_lines(r.errors);
    ASSERT_EQ(said.size(), 16u) << r.errors;
    EXPECT_EQ(said[1], "  read: VCE = 3.142 V (Real 3.1416), IC = 10.000 mA");
    for (const std::string& l : said) EXPECT_EQ(l.rfind("  read: ", 0), 0u) << l;

    const SessionResult big = run_command({"design", "big.s2p", "--at", "4", "--guided"}, "",
                                          "printf '# GHz S MA R 50\\n4 1e39 -30 2 60 0.1 20 0.5 -40\\n' > big.s2p");
    EXPECT_EQ(big.exit_status, 3);
    EXPECT_NE(big.console.find("(DEGREES)\r\n1.E39\r\n\r\n? Error: Data format error in file USER\r\n"),
              std::string::npos)
        << big.console;
    const std::vector<std::string> big_said = split_lines(big.errors);
    ASSERT_GE(big_said.size(), 2u);
    EXPECT_EQ(big_said[big_said.size() - 2],
              "  hint: A11's field, columns 1-5, holds '1.E39': beyond the Real range (about 3.4E38); the run ends "
              "here");
    EXPECT_EQ(big_said.back(), "mirdal: the run ended: S11 amplitude beyond the Real range (about 3.4E38): its field "
                               "refuses the answer (error 1236 at 100)");
}

// A typed frequency beyond the line model's range gets a warning after its
// read; the run's bytes are the plain run's.
TEST(Guided, WarnsOfAFrequencyBeyondTheLineModel) {
    std::vector<std::string> lines = split_lines(read_file(source_path("examples/k_below_one.in")));
    lines[2] = "50.";
    std::string input;
    for (const std::string& l : lines) input += l + "\n";
    const std::vector<std::string> said = split_lines(guided_beside_plain(input).errors);
    ASSERT_GE(said.size(), 4u);
    EXPECT_EQ(said[2], "  read: FREQ = 50.000 GHz");
    EXPECT_EQ(said[3],
              "  warning: FREQ 50 GHz lies beyond the range of the line model (above 0 and up to 47.78 GHz on the built-in line): "
              "the wavelength and every distance of the design are not physical there");
    EXPECT_EQ(said[4].rfind("  read: ICONF", 0), 0u);
}

}  // namespace
}  // namespace mirdal::testing
