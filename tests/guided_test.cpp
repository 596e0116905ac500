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
        "  hint: blanks inside ICONF's columns 1-2 count as zeros; end a number early with a comma",
        "  read: A11 = .800",
        "  hint: the rest of the line, '-120.', is not read: the phase is read from the next line",
        "  read: P11 = -.012 deg",
        "  hint: P11's field ends at column 8 inside the number: only '     -12' was read; start the number "
        "further left or end it with a comma",
        "  read: A21 = .002",
        "  hint: no decimal point in A21: the field's implied point applies; type 2. for 2",
        "  read: P21 = .070 deg",
        "  hint: no decimal point in P21: the field's implied point applies; type 70. for 70 deg",
        "  read: A12 = 0.0891",
        "  hint: A12's field ends at column 8 inside the number: only '0.891 -1' was read; start the number "
        "further left or end it with a comma",
        "  hint: the sign inside A12's field starts an exponent",
        "  read: P12 = 30.000 deg",
        "  read: A22 = .500",
        "  read: P22 = -60.000 deg",
    };
    const std::vector<std::string> said = split_lines(guided_beside_plain(input).errors);
    ASSERT_GE(said.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + static_cast<long>(expected.size())), expected);
}

TEST(Guided, AlsoGuidesADesignFromAFile) {
    const SessionResult r = run_command({"design", source_path("examples/demo_fet.s2p"), "--at", "4", "--guided"},
                                        "0.9,0.,3\n-1.,0.\n0.9,0.1,2\n-1.,0.\n");
    EXPECT_EQ(r.exit_status, 0);
    const std::vector<std::string> said = split_lines(r.errors);
    ASSERT_EQ(said.size(), 16u);
    EXPECT_EQ(said[2], "  read: FREQ = 4.000 GHz");
    EXPECT_EQ(said[4], "  read: A11 = 0.8804");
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
              "  warning: FREQ 50 GHz lies beyond the range of the line model (0 to 47.78 GHz on the built-in line): "
              "the wavelength and every distance of the design are not physical there");
    EXPECT_EQ(said[4].rfind("  read: ICONF", 0), 0u);
}

}  // namespace
}  // namespace mirdal::testing
