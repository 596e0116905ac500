// `mirdal scan` on the example file: the committed outputs, every row equal
// value by value to the typed run at that frequency, faults as results, and
// files that cannot be read.
#include <cstdlib>
#include <regex>

#include <unistd.h>

#include <gtest/gtest.h>

#include "recio/edit.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

// A shell command that the tests pass as setup, to put the example file where the command will
// look for it. The quotes keep a path with blanks in one piece.
const std::string kCopyExample = "cp '" + source_path("examples/demo_fet.s2p") + "' .";

TEST(Scan, ReplaysTheCommittedTableAndCsv) {
    const SessionResult table = run_command({"scan", "demo_fet.s2p"}, "", kCopyExample);
    EXPECT_EQ(table.exit_status, 0);
    EXPECT_EQ(table.errors, "");
    EXPECT_EQ(table.console, example("demo_fet.scan.txt"));
    // A scan writes to the console and leaves no report file behind.
    EXPECT_FALSE(table.report_exists);
    const SessionResult csv = run_command({"scan", "demo_fet.s2p", "--csv"}, "", kCopyExample);
    EXPECT_EQ(csv.exit_status, 0);
    EXPECT_EQ(csv.console, example("demo_fet.scan.csv"));

    // Must be an array that can be written to, since mkstemps puts the chosen name in place of the
    // six X.
    char svg[] = "/tmp/mirdal-scan-XXXXXX.svg";
    // The 4 is the length of ".svg", which stays as it is. mkstemps also opens the file it
    // creates; the test wants the name alone, so the descriptor is closed at once.
    close(mkstemps(svg, 4));
    const SessionResult plot = run_command({"scan", "demo_fet.s2p", "--plot", svg}, "", kCopyExample);
    EXPECT_EQ(plot.exit_status, 0);
    // Asking for a plot must not change the table on the console.
    EXPECT_EQ(plot.console, example("demo_fet.scan.txt"));
    EXPECT_EQ(read_file(svg), example("demo_fet.scan.svg"));
    unlink(svg);
}

// The fields of a table row, by the columns' widths (two blanks apart).
std::vector<std::string> cells(const std::string& row) {
    // The 21 widths cover frequency, wavelength and K (cells 0 to 2), four cells for each port of
    // the one-susceptance design (3 to 10) and ten for the three-admittance design (11 to 20). The
    // third cell, for example, starts at 6 + 2 + 6 + 2 = 16.
    static const int widths[] = {6, 6, 8, 8, 8, 8, 6, 8, 8, 8, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    std::vector<std::string> out;
    std::size_t at = 0;
    for (int w : widths) {
        out.push_back(row.substr(at, static_cast<std::size_t>(w)));
        at += static_cast<std::size_t>(w) + 2;
    }
    // The status has no fixed width, so cell 21 is the rest of the row.
    out.push_back(row.substr(at));
    return out;
}

// The field of width w that follows label in text, from position from on.
std::string field_after(const std::string& text, const std::string& label, std::size_t w, std::size_t& from) {
    const std::size_t at = text.find(label, from);
    // This text cannot equal a table cell, so the failed comparison names the label that was not
    // found.
    if (at == std::string::npos) return "missing " + label;
    // The next search starts behind this field. Labels that occur several times in a run are
    // therefore met in the order printed.
    from = at + label.size() + w;
    return text.substr(at + label.size(), w);
}

TEST(Scan, EveryRowIsWhatTheTypedRunAtItsFrequencyPrints) {
    const std::vector<std::string> table = split_lines(example("demo_fet.scan.txt"));
    const std::vector<std::string> answers = split_lines(read_file(source_path("tests/cli/demo_fet_points.answers")));
    // Each point has twelve answer lines; a remainder would shift the answers of the points after
    // it.
    ASSERT_EQ(answers.size() % 12, 0u);
    const std::size_t points = answers.size() / 12;
    ASSERT_EQ(table.size(), 4 + points + 1);  // title, three heading lines, rows, a blank line
    int below = 0, above = 0;
    for (std::size_t i = 0; i < points; ++i) {
        std::string typed;
        for (std::size_t k = 0; k < 12; ++k) typed += answers[12 * i + k] + "\n";
        // The answers to the resonator analysis, once for each port: a sweep, then the RHO of -1
        // that ends the typed points. The scan has no such step, so their values do not matter to
        // the comparison.
        typed += "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n";
        const SessionResult run = run_program(typed);
        const std::vector<std::string> c = cells(table[4 + i]);
        SCOPED_TRACE(table[4 + i]);
        std::size_t from = 0;
        EXPECT_EQ(c[0], field_after(run.console, "THE OPERATING FREQUENCY IS ", 6, from));
        // The search starts again because the wavelength is looked up in the report, a different
        // text from the console.
        from = 0;
        EXPECT_EQ(c[1], field_after(run.report, "THE WAVELENGTH IS ", 6, from));
        from = 0;
        EXPECT_EQ(c[2], field_after(run.console, "STABILITY FACTOR K=", 8, from));
        // The heading of the typed run, not the table, decides which columns must be filled. The
        // columns of the other design must be blank.
        if (run.console.find("ONE SUSCEPTANCE NETWORK CALCULATION") != std::string::npos) {
            ++below;
            for (int port = 0; port < 2; ++port) {
                // Cells 3 to 6 on the first pass and 7 to 10 on the second. The position is not
                // reset in between, so the second pass finds the labels of the second port.
                const std::size_t first = 3 + 4 * static_cast<std::size_t>(port);
                EXPECT_EQ(c[first], field_after(run.console, "     GNMAX=", 8, from));
                EXPECT_EQ(c[first + 1], field_after(run.console, "  BG=", 8, from));
                EXPECT_EQ(c[first + 2], field_after(run.console, "  B0=", 8, from));
                EXPECT_EQ(c[first + 3], field_after(run.console, "TRANS.=", 6, from));
            }
            for (std::size_t k = 11; k < 21; ++k) EXPECT_EQ(c[k].find_first_not_of(' '), std::string::npos);
        } else {
            ++above;
            for (std::size_t k = 3; k < 11; ++k) EXPECT_EQ(c[k].find_first_not_of(' '), std::string::npos);
            // The label includes two of the blanks after the equals sign: the number is printed in
            // ten columns there, and the table shows the last eight.
            EXPECT_EQ(c[12], field_after(run.console, "BBC=  ", 8, from));
            EXPECT_EQ(c[13], field_after(run.console, "BEC=  ", 8, from));
            EXPECT_EQ(c[14], field_after(run.console, "BEB=  ", 8, from));
            // The three loads have the same labels, so their order alone tells them apart. Cells
            // 15 and 16 belong to the first, 19 and 20 to the last.
            for (std::size_t load = 0; load < 3; ++load) {
                EXPECT_EQ(c[15 + 2 * load], field_after(run.console, "TOTAL SUSCEPTANCE=", 8, from));
                EXPECT_EQ(c[16 + 2 * load], field_after(run.console, "MAXIMUM CONDUCTANCE=", 8, from));
            }
        }
        EXPECT_EQ(c[21], "ok");
    }
    // Both designs must have occurred, or one of the branches above would have passed without
    // checking anything.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

// Devices whose design faults, or that are inactive, keep their rows.
TEST(Scan, FaultsAndInactiveDevicesAreResults) {
    const char* file =
        "# GHz S MA R 50\n"
        "1 0 0 1 0 1 0 0 0\n"             // a matched through line: 2136 at 153
        "2 0.8 -120 2 70 0.1 30 0.5 -60\n"  // the K < 1 example
        "3 0.6 160 3 60 0.05 50 0.5 -30\n"  // the K >= 1 example
        "4 0 0 0 0 0.1 30 0.5 -60\n";      // S21 = 0: 2100 at 143
    const SessionResult r = run_command({"scan", "f.s2p", "--csv"}, "", std::string("printf '") + file + "' > f.s2p");
    // A fault in a row is a result of the scan, so the command still succeeds.
    EXPECT_EQ(r.exit_status, 0);
    const std::vector<std::string> rows = split_lines(r.console);
    ASSERT_EQ(rows.size(), 5u);
    // The values found before the fault stay in the row: for the through line K is (1 + 1) / (2 *
    // 1) = 1. The design's cells are empty. The CR stays because rows are split at LF.
    EXPECT_EQ(rows[1], "f.s2p,1,116.57951,1,,,,,,,,,,,,,,,,,,,"
                       "error 2136 at statement 153: REAL Indefinite (uninitialized or previous error)\r");
    EXPECT_NE(rows[2].find(",ok\r"), std::string::npos);
    EXPECT_NE(rows[3].find(",ok\r"), std::string::npos);
    EXPECT_EQ(rows[4].substr(rows[4].rfind(',') + 1), "error 2100 at statement 143: REAL divide by zero\r");
}

// The CSV's cells of a row by the header's column names.
std::vector<std::string> csv_cells(const std::string& row) {
    // Starting with one empty cell makes the count right: a row has one cell more than it has
    // commas, and a comma at the end gives an empty last cell. Quotes are not interpreted, so this
    // suits rows whose file name needs none.
    std::vector<std::string> out(1);
    for (char c : row) {
        if (c == ',') out.emplace_back();
        else if (c != '\r') out.back() += c;
    }
    return out;
}

// A CSV value as the typed run edits it in a field of width w, or empty.
std::string as_printed(const std::string& cell, int w) {
    // A value the scan did not reach has an empty cell, which must match a label the typed run did
    // not print.
    if (cell.empty()) return "";
    std::string field;
    // The CSV has more digits than the printed field, so the value goes through the same editing
    // first. In six columns 116.57951 becomes asterisks, just as in the typed run.
    edit_real(field, std::stof(cell), w, 3);
    return field;
}

// Each row follows the typed run's order, fault included: the frequency is
// read, the wavelength computed, and only then the S-parameters read.
TEST(Scan, ARowEndsWhereTheTypedRunAtItsFrequencyEnds) {
    const std::string setup = "cp '" + source_path("tests/cli/run_order.s2p") + "' f.s2p";
    const SessionResult scan = run_command({"scan", "f.s2p", "--csv"}, "", setup);
    ASSERT_EQ(scan.exit_status, 0) << scan.errors;
    const std::vector<std::string> rows = split_lines(scan.console);
    const std::vector<std::string> head = csv_cells(rows.at(0));
    // Finds columns by their heading, so the test does not depend on their order. For a missing
    // one it records a failure and returns 0, which is still a valid index.
    auto column = [&](const char* name) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == name) return i;
        ADD_FAILURE() << "no column " << name;
        return std::size_t{0};
    };
    const std::size_t freq = column("FREQ [GHz]"), wlg = column("WLG [mm]"), k = column("K"),
                      status = column("status");
    const std::regex fault_code("error ([0-9]+) at (statement )?([0-9]+)");
    // The dot does not match a line end, so the code and the number after "Line" must stand on two
    // consecutive lines.
    const std::regex report_code("Error Code ([0-9]+).*\r\n Line +([0-9]+) ");
    // The frequency of each point, as --at takes it, and the statement the
    // typed run ends at (0: its normal end).
    const struct {
        const char* at;
        int ends_at;
    } points[] = {{"0", 76}, {"3", 100}, {"4", 0}, {"5", 0}, {"6", 114}, {"57", 76}, {"58", 76}, {"1e39", 59}};
    ASSERT_EQ(rows.size(), 1 + std::size(points));
    for (std::size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(points[i].at);
        const std::vector<std::string> c = csv_cells(rows[1 + i]);
        const SessionResult run = run_command({"design", "f.s2p", "--at", points[i].at},
                                              "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n", setup);
        // Returns an empty string for a label that was not printed, to pair with the empty cell of
        // a row that ended earlier.
        auto printed = [](const std::string& text, const std::string& label, std::size_t w) {
            const std::size_t at = text.find(label);
            return at == std::string::npos ? std::string() : text.substr(at + label.size(), w);
        };
        EXPECT_EQ(as_printed(c.at(freq), 6), printed(run.console, "THE OPERATING FREQUENCY IS ", 6));
        EXPECT_EQ(as_printed(c.at(wlg), 6), printed(run.report, "THE WAVELENGTH IS ", 6));
        EXPECT_EQ(as_printed(c.at(k), 8), printed(run.console, "STABILITY FACTOR K=", 8));
        std::smatch in_row, in_report;
        if (points[i].ends_at == 0) {
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_FALSE(std::regex_search(c.at(status), in_row, fault_code)) << c.at(status);
            continue;
        }
        EXPECT_EQ(run.exit_status, 3);
        ASSERT_TRUE(std::regex_search(c.at(status), in_row, fault_code)) << c.at(status);
        ASSERT_TRUE(std::regex_search(run.console, in_report, report_code)) << run.console;
        // The code and the statement must agree between scan and typed run; the table then fixes
        // the statement itself, so both being wrong in the same way is noticed too.
        EXPECT_EQ(in_row[1], in_report[1]);
        EXPECT_EQ(in_row[3], in_report[2]);
        EXPECT_EQ(in_row[3], std::to_string(points[i].ends_at));
    }
}

TEST(Scan, AFileThatCannotBeReadIsNamedAndTheOthersAreScanned) {
    const SessionResult r = run_command({"scan", "missing.s2p", "demo_fet.s2p"}, "", kCopyExample);
    // One file that cannot be read makes the whole command return 1, even though the other is
    // scanned completely.
    EXPECT_EQ(r.exit_status, 1);
    // rfind from position 0 tests for a prefix, so the reason given after the file name is left
    // open.
    EXPECT_EQ(r.errors.rfind("missing.s2p: ", 0), 0u) << r.errors;
    EXPECT_EQ(r.console, example("demo_fet.scan.txt"));
}

// Whatever the reader accepts, the plot draws or leaves the file out with
// a message naming its line; the rows of every file are written all the same.
struct Undrawable {
    // Goes through the shell's printf, so line ends are written as a backslash and n for printf to
    // expand.
    const char* bytes;
    const char* message;
};

class PlotDeclines : public ::testing::TestWithParam<Undrawable> {};

TEST_P(PlotDeclines, TheFileAndDrawsTheOthers) {
    const std::string setup = kCopyExample + " && printf '" + GetParam().bytes + "' > odd.s2p";
    char svg[] = "/tmp/mirdal-scan-XXXXXX.svg";
    close(mkstemps(svg, 4));
    const SessionResult r = run_command({"scan", "demo_fet.s2p", "odd.s2p", "--plot", svg, "--csv"}, "", setup);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors, std::string("odd.s2p:") + GetParam().message + "\n");
    const std::vector<std::string> rows = split_lines(r.console);
    const std::size_t demo_rows = split_lines(example("demo_fet.scan.csv")).size() - 1;
    // The CSV's header, the rows of the example and the two of the odd file: being left out of the
    // plot does not remove rows.
    ASSERT_EQ(rows.size(), 1 + demo_rows + 2) << r.console;  // both of odd.s2p's rows too
    EXPECT_EQ(rows.back().rfind("odd.s2p,", 0), 0u);
    // The other file drawn, this one left out.
    const std::string picture = read_file(svg);
    // Removed before the next run, so that a file found there afterwards could only have been
    // written by that run.
    unlink(svg);
    EXPECT_NE(picture.find(">demo_fet.s2p<"), std::string::npos);
    EXPECT_EQ(picture.find("odd.s2p"), std::string::npos);
    EXPECT_NE(picture.find("</svg>"), std::string::npos);

    // Alone, nothing is drawn and no picture is written.
    const SessionResult alone = run_command({"scan", "odd.s2p", "--plot", svg}, "", setup);
    EXPECT_EQ(alone.exit_status, 1);
    EXPECT_EQ(alone.errors, std::string("odd.s2p:") + GetParam().message + "\nmirdal: " + svg +
                                ": not written: no file could be plotted\n");
    EXPECT_NE(access(svg, F_OK), 0);
}

// In the third case the two frequencies differ as doubles in Hz, where neighbours near 1e9 lie
// about 1.2e-7 apart. Divided by 1e9 they are 1 + 1.2e-16 and 1 + 2.4e-16, and both round to
// 1.0000000000000002, the next double after 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotDeclines,
    ::testing::Values(
        Undrawable{"# GHz S MA R 50\\n1 0.5 -30 2 60 0.1 20 0.5 -40\\n1e31 0.5 -30 2 60 0.1 20 0.5 -40\\n",
                   "3: not plotted: its frequency 1e+31 GHz lies beyond the plot's range (at most 1e+30 GHz)"},
        Undrawable{"# GHz S MA R 50\\n1e300 0.5 -30 2 60 0.1 20 0.5 -40\\n2e300 0.5 -30 2 60 0.1 20 0.5 -40\\n",
                   "2: not plotted: its frequency 1e+300 GHz lies beyond the plot's range (at most 1e+30 GHz)"},
        // Different in Hz, the same number in GHz.
        Undrawable{"# Hz S MA R 50\\n1000000000.0000001 0.5 -30 2 60 0.1 20 0.5 -40\\n"
                   "1000000000.0000002 0.5 -30 2 60 0.1 20 0.5 -40\\n",
                   "3: not plotted: its frequency 1.0000000000000002 GHz is the same as the one before it in GHz"}));

// A file that yields no point leaves nothing behind: no table header, no
// picture.
TEST(Scan, AFileWithoutPointsWritesNoOutput) {
    char svg[] = "/tmp/mirdal-scan-XXXXXX.svg";
    close(mkstemps(svg, 4));
    // Keeps the unique name but removes the empty file, so that its existence later shows that the
    // command wrote it.
    unlink(svg);
    // The setups leave no file at all, an empty file, and a file whose second line is not numeric.
    const struct {
        const char* setup;
        const char* message;
    } cases[] = {{"true", "f.s2p: cannot open: No such file or directory"},
                 {": > f.s2p", "f.s2p:1: empty file"},
                 {"printf '# GHz\\n1 2 x\\n' > f.s2p", "f.s2p:2: not a number 'x'"}};
    for (const auto& c : cases) {
        const SessionResult r = run_command({"scan", "f.s2p", "--plot", svg}, "", c.setup);
        EXPECT_EQ(r.exit_status, 1);
        // Not even the table's heading may appear when there is no row to follow it.
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.errors, std::string(c.message) + "\nmirdal: " + svg + ": not written: no file could be plotted\n");
        EXPECT_NE(access(svg, F_OK), 0) << c.setup;
    }
}

TEST(Scan, CsvQuotesFileNamesAsRfc4180Says) {
    const SessionResult r = run_command({"scan", "a,\"b\".s2p", "--csv"}, "",
                                        "printf '# GHz S MA R 50\\n2 0.8 -120 2 70 0.1 30 0.5 -60\\n' > 'a,\"b\".s2p'");
    EXPECT_EQ(r.exit_status, 0);
    // The comma and the quotes in the name force the cell into quotes, and each inner quote is
    // doubled: a,"b".s2p becomes "a,""b"".s2p".
    EXPECT_EQ(split_lines(r.console).at(1).rfind("\"a,\"\"b\"\".s2p\",2,", 0), 0u) << r.console;
}

}  // namespace
}  // namespace mirdal::testing
