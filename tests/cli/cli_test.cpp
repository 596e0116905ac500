// The command line as a user meets it: help, version, usage errors, and
// `mirdal design` against the typed session it stands for.
#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "microstrip/line.h"
#include "cli/options.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

// The overview and each command's help: its usage, every option it takes
// at the start of a line of its own, within 80 columns, on standard output.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    const struct {
        std::vector<std::string> args;
        std::string usage;
        std::vector<std::string> options;
    } cases[] = {
        {{"--help"}, "Usage: mirdal ", {"design ", "scan ", "circuit ", "feedback "}},
        {{"-h"}, "Usage: mirdal ", {"design ", "scan ", "circuit ", "feedback "}},
        {{"design", "--help"},
         "Usage: mirdal design FILE --at FREQ ",
         {"--at FREQ ", "--config N ", "--type TEXT ", "--bias VCE,IC ", "--line ER,H ", "--sweep MAX,MIN,N\n",
          "--answers ", "--guided ", "-h, --help "}},
        {{"scan", "demo.s2p", "--csv", "--help"},
         "Usage: mirdal scan FILE... ",
         {"--config N ", "--csv ", "--wide ", "--plot OUT.svg|-\n", "--line ER,H ", "--from F1 ", "--to F2 ",
          "--jobs N ", "-h, --help "}},
        {{"circuit", "-h"},
         "Usage: mirdal circuit FILE --at FREQ ",
         {"--at FREQ ", "--config N ", "--line ER,H ", "--port 1|2 ", "--load PAIR ", "--rho RHO ", "--q0 Q0 ",
          "--margin M ", "--csv ", "--json ", "--plot OUT.svg|-\n", "--netlist OUT.cir|-\n", "-h, --help "}},
        {{"feedback", "--help"},
         "Usage: mirdal feedback FILE --common base|emitter|collector ",
         {"--common T ", "--config N ", "--lead PART ", "--line ER,H ", "-o, --output OUT.s2p\n", "--best ", "--at FREQ ",
          "--range XMIN,XMAX\n", "--csv ", "--plot OUT.svg|-\n", "-h, --help "}},
    };
    for (const auto& c : cases) {
        const SessionResult help = run_command(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(help.exit_status, 0);
        EXPECT_EQ(help.errors, "");
        EXPECT_FALSE(help.report_exists);
        EXPECT_EQ(help.console.rfind(c.usage, 0), 0u) << help.console;
        for (const std::string& option : c.options)
            EXPECT_NE(help.console.find("\n  " + option), std::string::npos) << option;
        for (const char* part : {"\nExamples:\n", "\nExit status: "})
            EXPECT_NE(help.console.find(part), std::string::npos) << part;
        for (const std::string& line : split_lines(help.console)) EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_NE(run_command({"--help"}).console.find("mirdal COMMAND --help "), std::string::npos);

    const SessionResult version = run_command({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.console.rfind("mirdal ", 0), 0u);
    EXPECT_EQ(version.errors, "");
}

struct Misuse {
    std::vector<std::string> args;
    std::string message;
};

const char* const kSweepNeeds =
    "--sweep needs MAX,MIN,N: the largest and smallest RHO and a whole number of intervals from 1 to 99, not ";
const char* const kConfigNeeds =
    "--config needs 1 (common base or gate), 2 (common emitter or source) or 3 (common collector or drain), not ";
const char* const kHeightNeeds = "--line: the substrate height H is in mm and must lie from 0.005 to 10 mm, from thin "
                                 "films to the thickest microwave boards, not ";

class UsageErrors : public ::testing::TestWithParam<Misuse> {};

TEST_P(UsageErrors, NameTheProblemAndExitTwoWithoutAPrintout) {
    const SessionResult r = run_command(GetParam().args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.errors, "mirdal: " + GetParam().message + "\n" + try_help(GetParam().args));
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(r.report_exists);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        Misuse{{"--bogus"}, "unknown option '--bogus'"},
        Misuse{{"frobnicate"}, "unknown command 'frobnicate' (the commands are design, scan, circuit and feedback)"},
        Misuse{{"--help", "x"}, "unexpected argument 'x' after '--help'"},
        Misuse{{"--guided=yes"}, "option '--guided' takes no value"},
        Misuse{{"design"}, "design needs a Touchstone FILE"},
        Misuse{{"design", "a.s2p"}, "design needs the frequency: --at FREQ"},
        Misuse{{"design", "a.s2p", "--at"}, "option '--at' needs a value"},
        Misuse{{"design", "a.s2p", "--at", "4THz"},
               "--at needs a frequency such as 4.5, 4500MHz or 4.5GHz, not '4THz'"},
        Misuse{{"design", "a.s2p", "b.s2p", "--at", "4"}, "unexpected argument 'b.s2p': design takes one FILE"},
        Misuse{{"design", "a.s2p", "--at", "4", "--config", "123"}, kConfigNeeds + std::string("'123'")},
        Misuse{{"design", "a.s2p", "--at", "4", "--config", "12"}, kConfigNeeds + std::string("'12'")},
        Misuse{{"scan", "a.s2p", "--config", "0"}, kConfigNeeds + std::string("'0'")},
        Misuse{{"scan", "a.s2p", "--config=2.0"}, kConfigNeeds + std::string("'2.0'")},
        Misuse{{"design", "a.s2p", "--at", "4", "--sweep", "0.9,0.1"}, kSweepNeeds + std::string("'0.9,0.1'")},
        Misuse{{"design", "a.s2p", "--at", "4", "--sweep", "0.9,0.1,0"}, kSweepNeeds + std::string("'0.9,0.1,0'")},
        Misuse{{"design", "a.s2p", "--at", "4", "--sweep", "0.9,0.1,100"},
               kSweepNeeds + std::string("'0.9,0.1,100'")},
        Misuse{{"design", "a.s2p", "--at", "4", "--sweep", "0.9,0.1,2.5"},
               kSweepNeeds + std::string("'0.9,0.1,2.5'")},
        Misuse{{"scan", "a.s2p", "--sweep", "0.9,0.1,2"}, "unknown option '--sweep' for scan"},
        Misuse{{"scan", "a.s2p", "--plot", "out.png"},
               "--plot needs a file name ending in .svg, or - for standard output, not 'out.png'"},
        Misuse{{"scan", "a.s2p", "--plot", ""}, "--plot needs a file name ending in .svg, or - for standard output, not ''"},
        Misuse{{"scan", "a.s2p", "--plot", "-", "--csv"},
               "--plot - puts the picture on standard output, which --csv needs for its rows"},
        Misuse{{"design", "a.s2p", "--at", "4", "--bias", "3"},
               "--bias needs two numbers separated by a comma, not '3'"},
        Misuse{{"design", "a.s2p", "--at", "4", "--type", "a\nb"}, "--type must be printable text on one line"},
        Misuse{{"design", "a.s2p", "--at", "4", "--csv"}, "unknown option '--csv' for design"},
        Misuse{{"scan"}, "scan needs at least one Touchstone FILE"},
        Misuse{{"scan", "a.s2p", "--line", "1,0.5"},
               "--line: the relative permittivity must be above 1, not '1'"},
        Misuse{{"scan", "a.s2p", "--line=3.55,0"}, kHeightNeeds + std::string("'0'")},
        Misuse{{"design", "a.s2p", "--at", "4", "--line", "9.8, 10.5"},
               kHeightNeeds + std::string("'10.5'; for 10.5 um write 0.0105")},
        Misuse{{"feedback", "a.s2p", "--common", "base", "--line", "9.8,0.00499"},
               kHeightNeeds + std::string("'0.00499'")},
        Misuse{{"scan", "a.s2p", "--line", "119,0.635"},
               "--line: the relative permittivity must be at most 118.9 (there the 50 ohm strip narrows to W/H = "
               "0.01, the end of the line model's range), not '119'"},
        Misuse{{"design", "a.s2p", "--at", "4", "--line", "400,0.635"},
               "--line: the relative permittivity must be at most 118.9 (there the 50 ohm strip narrows to W/H = "
               "0.01, the end of the line model's range), not '400'"},
        Misuse{{"scan", "a.s2p", "--from", "5", "--to", "4500MHz"},
               "--from 5 GHz is above --to 4.5 GHz: no point lies between them"},
        Misuse{{"scan", "a.s2p", "--to", "-1"}, "--to needs a frequency of 0 GHz or more, not '-1'"},
        Misuse{{"scan", "a.s2p", "--from", "4THz"},
               "--from needs a frequency such as 4.5, 4500MHz or 4.5GHz, not '4THz'"},
        Misuse{{"scan", "a.s2p", "--wide=yes"}, "option '--wide' takes no value"},
        Misuse{{"scan", "a.s2p", "--wide", "--csv"},
               "--wide is the text table's, which --csv replaces (its rows have every column)"},
        Misuse{{"scan", "a.s2p", "--plot", "-", "--wide"}, "--wide is the text table's, which --plot - replaces"},
        Misuse{{"scan", "a.s2p", "--line", "fr4"},
               "--line needs ER,H: the substrate's relative permittivity and its height in mm, not 'fr4'"}));

// Every command that writes to standard output says why when it cannot,
// and exits 1.
// The manual page as man formats it: groff with every warning on says
// nothing (a word too long for the line, a broken request).
TEST(ManualPage, FormatsWithoutAWarning) {
    std::string said;
    if (std::FILE* p = ::popen(("groff -man -ww -z " + source_path("mirdal.1") + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::size_t k = std::fread(buf, 1, sizeof buf, p)) said.append(buf, k);
        EXPECT_EQ(::pclose(p), 0);
    }
    EXPECT_EQ(said, "");
}

TEST(CommandLine, StandardOutputThatRefusesWritesIsNamed) {
    const std::string demo = source_path("examples/demo_fet.s2p");
    const std::vector<std::vector<std::string>> commands = {
        {"design", demo, "--at", "4", "--answers"}, {"scan", demo}, {"scan", demo, "--csv"}, {"--help"}, {"--version"}};
    for (const auto& args : commands) {
        const SessionResult r = run_command(args, "", "", "/dev/full");
        EXPECT_EQ(r.exit_status, 1) << args[0];
        EXPECT_EQ(r.errors, "mirdal: standard output could not be written: No space left on device\n") << args[0];
    }
}

// Short of memory, a command ends with one line on standard error and exit
// status 1 (or manages), never with an abort.
TEST(CommandLine, ACommandShortOfMemoryFailsInOneLine) {
#ifdef MIRDAL_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
#endif
    // The smallest limit leaves a little room beyond what the program and
    // its runtime map to start (about 7 MiB): with less, the runtime cannot
    // even set aside the memory an error needs, in any program.
    for (const rlim_t mib : {8, 10, 16, 32}) {
        for (const char* command : {"scan", "design"}) {
            char dir[] = "/tmp/mirdal-memory-XXXXXX";
            ASSERT_NE(mkdtemp(dir), nullptr);
            const std::string errors = std::string(dir) + "/errors";
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const pid_t pid = fork();
            if (pid == 0) {
                if (chdir(dir) != 0) _exit(127);  // the design's PRN goes there
                const rlimit limit{mib << 20, mib << 20};
                setrlimit(RLIMIT_AS, &limit);
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
                dup2(err, 2);
                const std::string demo = source_path("examples/demo_fet.s2p");
                if (std::string_view(command) == "scan")
                    execl(MIRDAL_BINARY, "mirdal", "scan", demo.c_str(), "--csv", static_cast<char*>(nullptr));
                else
                    execl(MIRDAL_BINARY, "mirdal", "design", demo.c_str(), "--at", "4", "--sweep", "0.9,0.,1",
                          static_cast<char*>(nullptr));
                _exit(127);
            }
            close(err);
            int status = 0;
            waitpid(pid, &status, 0);
            const std::string said = read_file(errors);
            std::filesystem::remove_all(dir);
            SCOPED_TRACE(std::string(command) + " in " + std::to_string(mib) + " MiB: " + said);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 127) continue;  // too little to start at all
            EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
            if (WEXITSTATUS(status) == 1) {
                EXPECT_EQ(said.rfind("mirdal: ", 0), 0u);
                EXPECT_EQ(split_lines(said).size(), 1u);
            }
        }
    }
}

TEST(CommandLine, FrequencyTakesAUnit) {
    using cli::parse_frequency;
    EXPECT_EQ(parse_frequency("4.5"), 4.5);
    EXPECT_EQ(parse_frequency("4500MHz"), 4.5);
    EXPECT_EQ(parse_frequency("4.5GHz"), 4.5);
    EXPECT_EQ(parse_frequency("4.5 ghz"), 4.5);
    EXPECT_EQ(parse_frequency("4500000kHz"), 4.5);
    EXPECT_EQ(parse_frequency("4.5e9Hz"), 4.5);
    for (const char* bad : {"", "GHz", "4,5", "4.5 THz", "nan", "inf"})
        EXPECT_THROW(parse_frequency(bad), cli::UsageError) << bad;
}

// A frequency without a unit is GHz: where one outside the file was most
// likely meant in Hz or MHz, the message says so and how to write it; a
// frequency of the file's range or with its unit gets no such words.
TEST(CommandLine, FrequencyMeantInHzOrMHzIsShownHowToWrite) {
    const std::string demo = source_path("examples/demo_fet.s2p");
    const std::string hz = "; --at takes a number without a unit as GHz: for 10e9 Hz write --at 10e9Hz\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string errors;
    } cases[] = {
        {{"design", demo, "--at", "10e9", "--answers"}, 1,
         demo + ": 1e+10 GHz is outside the file's range 2 to 18 GHz" + hz},
        {{"circuit", demo, "--at", "10e9"}, 1, demo + ": 1e+10 GHz is outside the file's range 2 to 18 GHz" + hz},
        {{"circuit", demo, "--at", "4500"}, 1,
         demo + ": 4500 GHz is outside the file's range 2 to 18 GHz; --at takes a number without a unit as GHz: "
                "for 4500 MHz write --at 4500MHz\n"},
        {{"design", demo, "--at", "20", "--answers"}, 1, demo + ": 20 GHz is outside the file's range 2 to 18 GHz\n"},
        {{"design", demo, "--at", "20e9Hz", "--answers"}, 1,
         demo + ": 20 GHz is outside the file's range 2 to 18 GHz\n"},
        {{"scan", demo, "--from", "19e9", "--csv"}, 0,
         "mirdal: " + demo + ": no frequency point from 1.9e+10 GHz on; --from takes a number without a unit as "
                             "GHz: for 19e9 Hz write --from 19e9Hz\n"},
        {{"scan", demo, "--from", "1", "--to", "1500"}, 0, ""},
        {{"scan", demo, "--from", "3e9", "--to", "4"}, 2,
         "mirdal: --from 3e+09 GHz is above --to 4 GHz: no point lies between them; --from takes a number without "
         "a unit as GHz: for 3e9 Hz write --from 3e9Hz\nTry 'mirdal scan --help'.\n"},
    };
    for (const auto& c : cases) {
        const SessionResult r = run_command(c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.args[2] << " " << c.args[3];
        EXPECT_EQ(r.errors, c.errors);
    }
}

// Values of options as people write them: blanks after the comma, a unit
// after a blank, the picture's name in any case.
TEST(CommandLine, ValuesTakeBlanksAroundTheirNumbers) {
    EXPECT_EQ(cli::parse_pair("3, 10", "--bias"), (std::pair{3.0, 10.0}));
    EXPECT_EQ(cli::parse_pair(" 3 ,10 ", "--bias"), (std::pair{3.0, 10.0}));
    EXPECT_THROW(cli::parse_pair("3 10", "--bias"), cli::UsageError);
    EXPECT_THROW(cli::parse_pair("3,", "--bias"), cli::UsageError);
    const MicrostripLine line = cli::parse_line("3.55, 0.508");
    EXPECT_EQ(line.ER, 3.55f);
    EXPECT_EQ(line.H, 0.508f);
    for (const char* accepted : {"a.svg", "A.SVG", "dir/x.Svg", "-"}) {
        const cli::CommandLine c = cli::parse_command_line({"scan", "f.s2p", "--plot", accepted});
        EXPECT_EQ(c.scan.plot, accepted);
    }
}

// With --plot -, standard output carries the picture alone.
TEST(CommandLine, PlotToStandardOutputIsThePictureAlone) {
    const SessionResult r = run_command({"scan", source_path("examples/demo_fet.s2p"), "--plot", "-"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.console.rfind("<?xml", 0), 0u);
    EXPECT_EQ(r.console.find("FREQ"), std::string::npos);
    EXPECT_EQ(r.console.size() - r.console.rfind("</svg>\n"), 7u);
}

TEST(CommandLine, BarePlainRunWritesNothingToStandardError) {
    const SessionResult r = run_command({}, example("k_below_one.in"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.console, example("k_below_one.console"));
    EXPECT_EQ(r.errors, "");
}

// The user's own line: the static effective permittivity of the 50 ohm line
// and the guide wavelength the run prints with it.
TEST(OwnLine, FiftyOhmLineOnTheBuiltInSubstrateIsCloseToTheBuiltInLine) {
    const double u = microstrip::width_for_50_ohm(9.8);
    EXPECT_NEAR(microstrip::quasi_static(9.8, u).impedance, 50, 1e-9);
    EXPECT_NEAR(u, 0.97105, 1e-4);
    EXPECT_NEAR(microstrip::line_on_substrate(9.8f, 0.635f).EEFF0, 6.563, 5e-4);  // the built-in line has 6.53
}

// The Hammerstad-Jensen formulas hold for ER up to 128 and W/H from 0.01
// to 100; a 50 ohm line is that narrow at ER 118.9, and an ER just above 1
// gives an air line well inside.
TEST(OwnLine, RangeOfTheLineModel) {
    const double limit = microstrip::max_permittivity_for_50_ohm();
    EXPECT_NEAR(limit, 118.9, 0.05);
    EXPECT_NEAR(microstrip::width_for_50_ohm(limit), 0.01, 1e-6);
    // The heights of the boards and films, both ends included.
    for (const auto& [text, ok] : {std::pair{"1.0001,1", true}, {"118.9,0.1", true}, {"9.8,0.635", true},
                                   {"118.95,0.1", false}, {"128,0.635", false}, {"330,0.635", false},
                                   {"118.9,0.005", true}, {"9.8,10", true}, {"9.8,0.0049", false},
                                   {"9.8,10.01", false}}) {
        bool accepted = true;
        try {
            cli::parse_line(text);
        } catch (const cli::UsageError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, ok) << text;
    }
}

// The dispersion formula's range, against its definition worked out from the
// formula's own values: an effective permittivity between the static value
// and ER, and a guide wavelength that does not rise from f to f + 1 MHz.
TEST(OwnLine, DispersionRangeIsWhereTheFormulaStaysPhysical) {
    const MicrostripLine lines[] = {kBuiltinLine, microstrip::line_on_substrate(4.4f, 1.6f),
                                    microstrip::line_on_substrate(3.55f, 0.508f),
                                    microstrip::line_on_substrate(2.2f, 3.2f), microstrip::line_on_substrate(100, 3)};
    for (const MicrostripLine& line : lines) {
        SCOPED_TRACE(std::to_string(line.ER) + " " + std::to_string(line.H));
        const double end = microstrip::dispersion_range_end_ghz(line);
        for (double f = 0.01; f < 70; f += 0.01) {
            const double eeff = microstrip::effective_permittivity_at(line, f);
            const bool physical = eeff >= line.EEFF0 && eeff <= line.ER &&
                                  microstrip::guide_wavelength_mm(line, f + 1e-3) <=
                                      microstrip::guide_wavelength_mm(line, f);
            if (std::abs(f - end) > 2e-3) {
                EXPECT_EQ(microstrip::within_dispersion_range(line, f), physical) << f;
                EXPECT_EQ(f <= end, physical) << f;
            }
        }
    }
    // On every line the permittivity falls below the static value above
    // 0.43/0.009 GHz; on a thick substrate the wavelength rises before that.
    EXPECT_DOUBLE_EQ(microstrip::dispersion_range_end_ghz(kBuiltinLine), 0.43 / 0.009);
    EXPECT_NEAR(microstrip::dispersion_range_end_ghz(lines[1]), 46.877, 1e-3);
    for (double f : {0.0, -10.0}) EXPECT_FALSE(microstrip::within_dispersion_range(kBuiltinLine, f));
}

TEST(OwnLine, DispersionFormulaInDoubleAgreesWithTheRunsWavelength) {
    // The laminate's guide wavelengths of the test below, and the built-in
    // line's at 4 and 10 GHz as the typed run prints them.
    const MicrostripLine laminate = microstrip::line_on_substrate(3.55f, 0.508f);
    for (const auto& [f, wlg] : {std::pair{2.0, 89.214}, {5.0, 35.601}, {10.0, 17.682}})
        EXPECT_NEAR(microstrip::guide_wavelength_mm(laminate, f), wlg, 6e-4) << f;
    EXPECT_NEAR(microstrip::guide_wavelength_mm(kBuiltinLine, 4), 29.019, 6e-4);
    EXPECT_NEAR(microstrip::guide_wavelength_mm(kBuiltinLine, 10), 11.400, 6e-4);
}

TEST(OwnLine, WavelengthOnACommonLaminate) {
    // Worked out independently: ER 3.55, H 0.508 mm, static EEFF 2.78656;
    // the guide wavelength at 2, 5 and 10 GHz is 89.214, 35.601 and 17.682 mm.
    const std::string file = source_path("tests/cli/laminate.s2p");
    const char* const wavelengths[] = {"89.214", "35.601", "17.682"};
    const char* const frequencies[] = {"2", "5", "10"};
    for (int i = 0; i < 3; ++i) {
        const SessionResult r =
            run_command({"design", file, "--at", frequencies[i], "--line", "3.55,0.508"}, "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n");
        EXPECT_NE(r.report.find(std::string("\r\n\nTHE WAVELENGTH IS ") + wavelengths[i] + " MM\r\n\n"
                                "50 OHM LINE: ER= 3.550  H=  .508 MM  STATIC EEFF= 2.787\r\n\nTRANSISTOR CONFIGURATION"),
                  std::string::npos)
            << r.report;
    }
    // Without the option, the built-in line and no line record.
    const SessionResult plain = run_command({"design", file, "--at", "10"}, "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n");
    EXPECT_NE(plain.report.find("THE WAVELENGTH IS 11.400 MM\r\n\nTRANSISTOR CONFIGURATION"), std::string::npos);
}

}  // namespace
}  // namespace mirdal::testing
