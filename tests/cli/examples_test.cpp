// The worked sessions in examples/: each NAME.in, typed into the built
// program in a fresh directory, must give exactly the console bytes of
// NAME.console and the printout bytes of NAME.prn committed beside it, so the
// examples the docs and the manual page point to cannot drift from the
// program.
#include <filesystem>

#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

TEST(Examples, EachReplaysToItsCommittedConsoleAndPrintout) {
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(source_path("examples"))) {
        if (entry.path().extension() != ".in") continue;
        std::filesystem::path base = entry.path();
        base.replace_extension();
        SCOPED_TRACE(base.string());
        const SessionResult r = run_program(read_file(entry.path().string()));
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.console, read_file(base.string() + ".console"));
        EXPECT_EQ(r.report, read_file(base.string() + ".prn"));
        any = true;
    }
    EXPECT_TRUE(any) << "no examples/*.in found";
}

// Lines of the committed files whose values the worked examples state
// (K, the admittance parameters, the guide wavelength, the matrix heading),
// written here by hand so that a golden file copied from a faulty program
// cannot pass.
struct StatedLine {
    const char* file;
    const char* line;  // a whole line, CR LF included
};

class ExampleStates : public ::testing::TestWithParam<StatedLine> {};

TEST_P(ExampleStates, CommittedFileHoldsTheLine) {
    const std::string text = read_file(source_path(std::string("examples/") + GetParam().file));
    EXPECT_NE(text.find(std::string("\n") + GetParam().line), std::string::npos) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ExampleStates,
    ::testing::Values(
        StatedLine{"k_below_one.console", "STABILITY FACTOR K=    .706\r\n"},
        StatedLine{"k_below_one.console", "Y11=    .188      1.455   \r\n"},
        StatedLine{"k_below_one.console", "Y12=    .024      -.140   \r\n"},
        StatedLine{"k_below_one.console", "Y21=   2.171     -1.830   \r\n"},
        StatedLine{"k_below_one.console", "Y22=    .217       .461   \r\n"},
        StatedLine{"k_below_one.console", "ONE SUSCEPTANCE NETWORK CALCULATION\r\n"},
        StatedLine{"k_below_one.console", "THREE ADMITTANCES NETWORK CALCULATION\r\nStop - Program terminated.\r\n"},
        StatedLine{"k_below_one.prn", "THE WAVELENGTH IS 11.400 MM\r\n"},
        StatedLine{"k_below_one.prn", "VCE(VDS)= 3.000V   IC(ID)=10.000MA\r\n"},
        StatedLine{"k_below_one.prn", "         .800     -120.000     \r\n"},
        StatedLine{"k_below_one.prn", "RHO=  .000   GNEG=  .429   BOUT=  .495\r\n"
                                      "ZIN= 1.000  .000     XIN= 1.000  .000\r\n"},
        StatedLine{"k_above_one.console", "STABILITY FACTOR K=   1.393\r\n"},
        StatedLine{"k_above_one.console", "Y11=   2.883      -.922   \r\n"},
        StatedLine{"k_above_one.console", "Y12=   -.094      -.100   \r\n"},
        StatedLine{"k_above_one.console", "Y21=  -4.539     -6.866   \r\n"},
        StatedLine{"k_above_one.console", "Y22=    .229       .490   \r\n"},
        StatedLine{"k_above_one.console", "               Y(I,J) MATRIX FROM CE OR CS\r\n"},
        StatedLine{"k_above_one.prn", "THE WAVELENGTH IS 29.019 MM\r\n"},
        StatedLine{"k_above_one.prn", "           2\r\n"},
        // The demonstration device at 4 GHz, worked out independently from
        // its file's values at that point.
        StatedLine{"demo_fet_4ghz.console", "STABILITY FACTOR K=    .405\r\n"},
        StatedLine{"demo_fet_4ghz.console", "Y11=    .049       .594   \r\n"},
        StatedLine{"demo_fet_4ghz.console", "Y12=    .007      -.041   \r\n"},
        StatedLine{"demo_fet_4ghz.console", "Y21=   2.796     -1.244   \r\n"},
        StatedLine{"demo_fet_4ghz.console", "Y22=    .210       .243   \r\n"},
        StatedLine{"demo_fet_4ghz.prn", "THE WAVELENGTH IS 29.019 MM\r\n"},
        StatedLine{"demo_fet_4ghz.prn", "VCE(VDS)= 3.000V   IC(ID)=10.000MA\r\n"},
        StatedLine{"demo_fet_4ghz.prn", "         .880      -69.380     \r\n"}));

}  // namespace
}  // namespace mirdal::testing
