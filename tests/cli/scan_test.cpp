// `mirdal scan` on the example file: the committed outputs, every row equal
// value by value to the typed run at that frequency, faults as results, and
// files that cannot be read.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

#include "report/scan_output.h"
#include "recio/edit.h"
#include "session_runner.h"
#include "svg_check.h"

namespace mirdal::testing {
namespace {

const std::string kCopyExample = "cp '" + source_path("examples/demo_fet.s2p") + "' .";

// The code and the statement of a fault: "error C at N" (or "at statement
// N") in a status, "Error Code C" and " Line N" in the run's error report;
// empty where the text has none.
std::pair<std::string, std::string> status_code(const std::string& status) {
    const std::size_t e = status.find("error ");
    if (e == std::string::npos) return {};
    std::size_t p = e + 6;
    const std::size_t code_end = status.find_first_not_of("0123456789", p);
    if (code_end == p || status.compare(code_end, 4, " at ") != 0) return {};
    std::string code = status.substr(p, code_end - p);
    p = code_end + 4;
    if (status.compare(p, 10, "statement ") == 0) p += 10;
    const std::size_t end = status.find_first_not_of("0123456789", p);
    return {code, status.substr(p, end - p)};
}

std::pair<std::string, std::string> report_code(const std::string& console) {
    const std::size_t c = console.find("Error Code ");
    const std::size_t l = console.find("\r\n Line ", c);
    if (c == std::string::npos || l == std::string::npos) return {};
    const std::size_t code = c + 11, line = console.find_first_not_of(' ', l + 7);
    return {console.substr(code, console.find_first_not_of("0123456789", code) - code),
            console.substr(line, console.find_first_not_of("0123456789", line) - line)};
}

TEST(Scan, ReplaysTheCommittedTableAndCsv) {
    const SessionResult table = run_command({"scan", "demo_fet.s2p"}, "", kCopyExample);
    EXPECT_EQ(table.exit_status, 0);
    EXPECT_EQ(table.errors, "");
    EXPECT_EQ(table.console, with_current_version(example("demo_fet.scan.txt")));
    EXPECT_FALSE(table.report_exists);
    const SessionResult csv = run_command({"scan", "demo_fet.s2p", "--csv"}, "", kCopyExample);
    EXPECT_EQ(csv.exit_status, 0);
    EXPECT_EQ(csv.console, with_current_version(example("demo_fet.scan.csv")));

    char svg[] = "/tmp/mirdal-scan-XXXXXX.svg";
    close(mkstemps(svg, 4));
    const SessionResult plot = run_command({"scan", "demo_fet.s2p", "--plot", svg}, "", kCopyExample);
    EXPECT_EQ(plot.exit_status, 0);
    EXPECT_EQ(plot.console, table.console);
    EXPECT_EQ(read_file(svg), with_current_version(example("demo_fet.scan.svg")));
    unlink(svg);
}

// A row of the text table: its values by quantity (0 for FREQ on, in the
// order of the CSV's values) and its status, wherever they stand.
struct TableRow {
    std::map<std::size_t, std::string> cells;
    std::string status;
};

// The quantity of each name of a heading, in order: FREQ, WLG and K, then
// GNMAX to DIST of port 2 and of port 1, GAV to BEB, and BTOT and GMAXL of
// the three loads.
std::vector<std::size_t> quantities_of(const std::vector<std::string>& names) {
    static const std::map<std::string, std::vector<std::size_t>> kColumnsOf = {
        {"FREQ", {0}},  {"WLG", {1}},   {"K", {2}},     {"GNMAX", {3, 7}},          {"BG", {4, 8}},
        {"B0", {5, 9}}, {"DIST", {6, 10}}, {"GAV", {11}}, {"BBC", {12}},           {"BEC", {13}},
        {"BEB", {14}},  {"BTOT", {15, 17, 19}}, {"GMAXL", {16, 18, 20}}};
    std::map<std::string, std::size_t> seen;
    std::vector<std::size_t> out;
    for (const std::string& n : names) out.push_back(kColumnsOf.at(n).at(seen[n]++));
    return out;
}

// The words of a line and the column just past each.
std::vector<std::pair<std::string, std::size_t>> words_of(const std::string& line) {
    std::vector<std::pair<std::string, std::size_t>> out;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        out.emplace_back(line.substr(at, end - at), end);
        at = end;
    }
    return out;
}

// The rows of a table as a reader takes them: each value under the name of
// the heading above it whose last column it shares, the status from the
// heading's status column on, or on the indented lines below the row. Rows
// run from the line after a heading's unit line to the next blank line.
std::vector<TableRow> table_rows(const std::string& text) {
    std::vector<TableRow> rows;
    std::vector<std::pair<std::size_t, std::size_t>> columns;  // last column + 1, quantity
    std::size_t status_at = 0;
    enum { outside, units, in_rows } state = outside;
    for (const std::string& line : split_lines(text)) {
        if (const auto w = words_of(line); !w.empty() && w[0].first == "FREQ") {
            std::vector<std::string> names;
            columns.clear();
            for (const auto& [word, end] : words_of(line))
                if (word != "status") names.push_back(word), columns.emplace_back(end, 0);
            const std::vector<std::size_t> q = quantities_of(names);
            for (std::size_t i = 0; i < q.size(); ++i) columns[i].second = q[i];
            status_at = line.find("status");
            state = units;
        } else if (state == units) {
            state = in_rows;
        } else if (state == in_rows && line.empty()) {
            state = outside;
        } else if (state == in_rows && line.rfind("        ", 0) == 0) {
            EXPECT_FALSE(rows.empty());
            std::string& status = rows.back().status;
            status += (status.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
        } else if (state == in_rows) {
            TableRow row;
            for (const auto& word : words_of(line.substr(0, status_at))) {
                const auto c = std::find_if(columns.begin(), columns.end(),
                                            [&](const auto& k) { return k.first == word.second; });
                if (c == columns.end()) ADD_FAILURE() << "a value under no name: " << line;
                else row.cells[c->second] = word.first;
            }
            if (line.size() > status_at) row.status = line.substr(status_at);
            rows.push_back(row);
        }
    }
    return rows;
}

// The fields of a CSV row (RFC 4180 quoting), without its CR.
std::vector<std::string> csv_fields(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// The text of a value as an Fw.3 field of the typed run prints it: no zero
// before the point, no sign on a value that prints as zero, asterisks when
// too wide.
std::string as_typed_field(std::string v, std::size_t w) {
    const bool negative = v[0] == '-';
    if (negative) v.erase(0, 1);
    if (v.rfind("0.", 0) == 0) v.erase(0, 1);
    if (negative && v.find_first_not_of("0.") != std::string::npos) v.insert(0, "-");
    if (v.size() > w) return std::string(w, '*');
    return std::string(w - v.size(), ' ') + v;
}

// The field of width w that follows label in text, from position from on.
std::string field_after(const std::string& text, const std::string& label, std::size_t w, std::size_t& from) {
    const std::size_t at = text.find(label, from);
    if (at == std::string::npos) return "missing " + label;
    from = at + label.size() + w;
    return text.substr(at + label.size(), w);
}

TEST(Scan, EveryRowIsWhatTheTypedRunAtItsFrequencyPrints) {
    const SessionResult wide = run_command({"scan", "demo_fet.s2p", "--wide"}, "", kCopyExample);
    const std::vector<TableRow> table = table_rows(wide.console);
    const std::vector<std::string> answers = split_lines(read_file(source_path("tests/cli/demo_fet_points.answers")));
    ASSERT_EQ(answers.size() % 12, 0u);
    const std::size_t points = answers.size() / 12;
    ASSERT_EQ(table.size(), points);
    int below = 0, above = 0;
    for (std::size_t i = 0; i < points; ++i) {
        std::string typed;
        for (std::size_t k = 0; k < 12; ++k) typed += answers[12 * i + k] + "\n";
        typed += "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n";
        const SessionResult run = run_program(typed);
        std::map<std::size_t, std::string> c = table[i].cells;
        SCOPED_TRACE(c[0]);
        // The typed fields: FREQ, WLG and DIST in F6.3, the others in F8.3.
        auto typed_form = [&](std::size_t column) {
            const bool narrow = column == 0 || column == 1 || column == 6 || column == 10;
            return as_typed_field(c[column], narrow ? 6 : 8);
        };
        std::size_t from = 0;
        EXPECT_EQ(typed_form(0), field_after(run.console, "THE OPERATING FREQUENCY IS ", 6, from));
        from = 0;
        EXPECT_EQ(typed_form(1), field_after(run.report, "THE WAVELENGTH IS ", 6, from));
        from = 0;
        EXPECT_EQ(typed_form(2), field_after(run.console, "STABILITY FACTOR K=", 8, from));
        if (run.console.find("ONE SUSCEPTANCE NETWORK CALCULATION") != std::string::npos) {
            ++below;
            for (std::size_t first : {3, 7}) {
                EXPECT_EQ(typed_form(first), field_after(run.console, "     GNMAX=", 8, from));
                EXPECT_EQ(typed_form(first + 1), field_after(run.console, "  BG=", 8, from));
                EXPECT_EQ(typed_form(first + 2), field_after(run.console, "  B0=", 8, from));
                EXPECT_EQ(typed_form(first + 3), field_after(run.console, "TRANS.=", 6, from));
            }
            EXPECT_EQ(table[i].cells.size(), 11u);
        } else {
            ++above;
            EXPECT_EQ(typed_form(12), field_after(run.console, "BBC=  ", 8, from));
            EXPECT_EQ(typed_form(13), field_after(run.console, "BEC=  ", 8, from));
            EXPECT_EQ(typed_form(14), field_after(run.console, "BEB=  ", 8, from));
            for (std::size_t load = 0; load < 3; ++load) {
                EXPECT_EQ(typed_form(15 + 2 * load), field_after(run.console, "TOTAL SUSCEPTANCE=", 8, from));
                EXPECT_EQ(typed_form(16 + 2 * load), field_after(run.console, "MAXIMUM CONDUCTANCE=", 8, from));
            }
            EXPECT_EQ(table[i].cells.size(), 13u);
        }
        EXPECT_EQ(table[i].status, "ok");
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

// Every kind of end a row can have, in plain words with the code and the
// statement beside them; a point whose design faults keeps its row.
TEST(Scan, StatusesSayInPlainWordsWhyThereIsNoDesign) {
    const std::vector<std::string> rows =
        split_lines(run_command({"scan", source_path("tests/cli/statuses.s2p"), "--csv"}).console);
    const std::vector<std::string> expected{
        "frequency 0: no guide wavelength and no design (error 2100 at 76)",
        "(1 + S11)(1 + S22) = S12 S21 (a matched through line, for one): no admittance parameters and no design "
        "(error 2136 at 153)",
        "ok",
        "Y21 Y12 is real and positive (to Real precision): the second candidate for an output on port 2 needs an "
        "infinite BG (error 2100 at 187)",
        "ok",
        "average auto-conductance below zero: the three-admittance design does not apply",
        "S21 or S12 is zero (no transmission one way): no stability factor K and no design (error 2100 at 143)",
        "reciprocal device (Y12 = Y21): no three-admittance design (error 2136 at 409)",
        "a phase beyond the range of the sine (about 7.7E9 degrees): no S-parameters (error 2102 at 134)",
        "the line model's effective permittivity is negative at this frequency: no guide wavelength and no design "
        "(error 2133 at 76)",
    };
    ASSERT_EQ(rows.size(), 1 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string status = rows[1 + i].substr(0, rows[1 + i].size() - 1);  // without the CR
        status = status.back() == '"' ? status.substr(status.rfind(",\"") + 2, status.size() - status.rfind(",\"") - 3)
                                      : status.substr(status.rfind(',') + 1);
        EXPECT_EQ(status, expected[i]) << rows[1 + i];
    }
}

// A CSV value as the typed run edits it in a field of width w, or empty.
std::string as_printed(const std::string& cell, int w) {
    if (cell.empty()) return "";
    std::string field;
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
    const std::vector<std::string> head = csv_fields(rows.at(0));
    auto column = [&](const char* name) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == name) return i;
        ADD_FAILURE() << "no column " << name;
        return std::size_t{0};
    };
    const std::size_t freq = column("FREQ [GHz]"), wlg = column("WLG [mm]"), k = column("K"),
                      status = column("status");
    // The frequency of each point, as --at takes it, and the statement the
    // typed run ends at (0: its normal end).
    const struct {
        const char* at;
        int ends_at;
    } points[] = {{"0", 76}, {"3", 100}, {"4", 0}, {"5", 0}, {"6", 114}, {"57", 76}, {"58", 76}, {"1e39", 59}};
    ASSERT_EQ(rows.size(), 1 + std::size(points));
    for (std::size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(points[i].at);
        const std::vector<std::string> c = csv_fields(rows[1 + i]);
        const SessionResult run = run_command({"design", "f.s2p", "--at", points[i].at},
                                              "0.9,0.,1\n-1.,0.\n0.9,0.,1\n-1.,0.\n", setup);
        auto printed = [](const std::string& text, const std::string& label, std::size_t w) {
            const std::size_t at = text.find(label);
            return at == std::string::npos ? std::string() : text.substr(at + label.size(), w);
        };
        EXPECT_EQ(as_printed(c.at(freq), 6), printed(run.console, "THE OPERATING FREQUENCY IS ", 6));
        EXPECT_EQ(as_printed(c.at(wlg), 6), printed(run.report, "THE WAVELENGTH IS ", 6));
        EXPECT_EQ(as_printed(c.at(k), 8), printed(run.console, "STABILITY FACTOR K=", 8));
        const auto in_row = status_code(c.at(status));
        if (points[i].ends_at == 0) {
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_TRUE(in_row.first.empty()) << c.at(status);
            continue;
        }
        EXPECT_EQ(run.exit_status, 3);
        const auto in_report = report_code(run.console);
        ASSERT_FALSE(in_row.first.empty()) << c.at(status);
        ASSERT_FALSE(in_report.first.empty()) << run.console;
        EXPECT_EQ(in_row, in_report);
        EXPECT_EQ(in_row.second, std::to_string(points[i].ends_at));
    }
}

TEST(Scan, AFileThatCannotBeReadIsNamedAndTheOthersAreScanned) {
    const SessionResult r = run_command({"scan", "missing.s2p", "demo_fet.s2p"}, "", kCopyExample);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors.rfind("missing.s2p: ", 0), 0u) << r.errors;
    EXPECT_EQ(r.console, example("demo_fet.scan.txt"));
}

// Whatever the reader accepts, the plot draws or leaves the file out with
// a message naming its line; the rows of every file are written all the same.
struct Undrawable {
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
    ASSERT_EQ(rows.size(), 1 + demo_rows + 2) << r.console;  // both of odd.s2p's rows too
    EXPECT_EQ(rows.back().rfind("odd.s2p,", 0), 0u);
    // The other file drawn, this one left out.
    const std::string picture = read_file(svg);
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
// CSV header, no picture.
TEST(Scan, AFileWithoutPointsWritesNoOutput) {
    char svg[] = "/tmp/mirdal-scan-XXXXXX.svg";
    close(mkstemps(svg, 4));
    unlink(svg);
    const struct {
        const char* setup;
        const char* message;
    } cases[] = {{"true", "f.s2p: cannot open: No such file or directory"},
                 {"mkdir f.s2p", "f.s2p: cannot read: Is a directory"},
                 {": > f.s2p", "f.s2p:1: empty file"},
                 {"printf '# GHz\\n1 2 x\\n' > f.s2p", "f.s2p:2: not a number 'x'"}};
    for (const auto& c : cases)
        for (const char* as : {"--wide", "--csv"}) {
            const SessionResult r = run_command({"scan", "f.s2p", as, "--plot", svg}, "", c.setup);
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.console, "") << as;
            EXPECT_EQ(r.errors,
                      std::string(c.message) + "\nmirdal: " + svg + ": not written: no file could be plotted\n");
            EXPECT_NE(access(svg, F_OK), 0) << c.setup;
        }
}

// Rows beyond the line model's range say so in their status, after what the
// typed run gives there (its numbers stay as they are).
TEST(Scan, RowsBeyondTheLineModelAreMarked) {
    const std::string file = source_path("tests/cli/line_range_edge.s2p");
    const std::string mark = "; beyond the line model's range: WLG and DIST not physical\r";
    const auto status = [](const std::string& row) { return row.substr(row.rfind(',') + 1); };
    const std::vector<std::string> rows = split_lines(run_command({"scan", file, "--csv"}).console);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(status(rows[1]), "ok\r");  // 47 GHz
    EXPECT_EQ(status(rows[2]), "ok" + mark);
    EXPECT_EQ(status(rows[3]),
              "the line model's effective permittivity is negative at this frequency: no guide wavelength and no "
              "design (error 2133 at 76)\r");  // no wavelength to mark
    EXPECT_EQ(status(rows[4]), "ok" + mark);
    EXPECT_NE(rows[4].find(",60,0.9565566,"), std::string::npos) << rows[4];  // the typed run's WLG, .957
    // The table says the same; a thick substrate's range ends below 47 GHz.
    EXPECT_NE(run_command({"scan", file}).console.find("ok" + mark.substr(0, mark.size() - 1) + "\n"),
              std::string::npos);
    const std::vector<std::string> thick = split_lines(run_command({"scan", file, "--csv", "--line", "4.4,1.6"}).console);
    EXPECT_EQ(status(thick.at(1)), "ok" + mark);
}

// The DIST panel marks the frequencies beyond the line model's range, in the
// browser too; a scan within the range has no mark.
TEST(ScanPlot, MarksTheRangeBeyondTheLineModel) {
    using namespace svg_check;
    const std::string svg = run_command({"scan", source_path("tests/scan/above_50ghz.s2p"), "--plot", "-"}).console;
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr mark = element_with_id(xml.doc, "beyond-line-model");
    ASSERT_NE(mark, nullptr);
    xmlNodePtr band = xmlFirstElementChild(mark), dist = element_with_id(xml.doc, "panel-dist");
    ASSERT_NE(band, nullptr);
    // 40 to 110 GHz over the panel's 848 pixels from x = 88: the mark from 47.78 GHz to the right edge.
    EXPECT_NEAR(std::stod(attribute(band, "x")), 88 + (0.43 / 0.009 - 40) / 70 * 848, 0.05);
    EXPECT_NEAR(std::stod(attribute(band, "x")) + std::stod(attribute(band, "width")), 936, 0.05);
    EXPECT_EQ(std::stod(attribute(band, "y")) + 0.5, std::stod(attribute(dist, "y")));  // the DIST panel's height
    const std::vector<std::string> texts = self_contained_texts(svg);
    EXPECT_TRUE(shows(texts, "beyond the line model (above 47.78 GHz): not physical"));
    EXPECT_TRUE(shows(texts, "beyond the line model"));
    EXPECT_EQ(run_command({"scan", source_path("examples/demo_fet.s2p"), "--plot", "-"}).console.find("beyond"),
              std::string::npos);

    if (chromium().empty()) GTEST_SKIP() << "no chromium on PATH";
    const Picture pic = rendered(svg);
    ASSERT_FALSE(pic.rgb.empty());
    const std::string fill = attribute(mark, "fill");
    EXPECT_GT(colour_count(pic, fill, 200, 480, 930, 670), 50000u);
    EXPECT_EQ(colour_count(pic, fill, 90, 480, 178, 670), 0u);  // below 47.78 GHz
    EXPECT_EQ(colour_count(pic, fill, 200, 50, 930, 460), 0u);  // the K and GNMAX panels
}

TEST(Scan, CsvQuotesFileNamesAsRfc4180Says) {
    const SessionResult r = run_command({"scan", "a,\"b\".s2p", "--csv"}, "",
                                        "printf '# GHz S MA R 50\\n2 0.8 -120 2 70 0.1 30 0.5 -60\\n' > 'a,\"b\".s2p'");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(split_lines(r.console).at(1).rfind("\"a,\"\"b\"\".s2p\",2 (common emitter or source),", 0), 0u) << r.console;
}

// The table's numbers: the typed run's digits wherever its field shows them,
// and where it cannot, every digit before the point and the sign.
TEST(ScanTable, NumbersShowTheTypedRunsDigitsAndEveryOther) {
    const std::pair<float, const char*> cases[] = {
        {0.0625f, "0.063"},  // half away from zero, as the fields round
        {-0.0625f, "-0.063"},
        {-0.0004f, "-0.000"},  // a negative value that rounds to zero keeps its sign
        {-0.0f, "-0.000"},
        {0.0f, "0.000"},
        {0.348f, "0.348"},
        {11661.641f, "11661.641"},
        {-1531.3291f, "-1531.329"},
        {1e20f, "100000002004087734272.000"},
        {-3.4028235e38f, "-340282346638528859811704183484516925440.000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(cli::table_number(value), text) << value;

    // Below 10^4 an F10.3 field holds every value: its text is the table's
    // without the zero before the point and without the sign of a zero.
    std::mt19937 bits(17);
    for (int i = 0; i < 1000000; ++i) {
        const std::uint32_t b = bits();
        float v;
        std::memcpy(&v, &b, sizeof v);
        if (!(std::fabs(v) < 9999.999f)) v = std::ldexp(static_cast<float>(b % 20000000), -11) - 9765.f;
        std::string field;
        edit_real(field, v, 10, 3);
        ASSERT_EQ(as_typed_field(cli::table_number(v), 10), field) << v;
    }
}

// The quantities of the table's column sets: the branch's by default, every
// one with --wide.
std::vector<std::size_t> shown_quantities(bool wide, const std::string& k) {
    if (wide) {
        std::vector<std::size_t> all(21);
        for (std::size_t q = 0; q < all.size(); ++q) all[q] = q;
        return all;
    }
    if (k.empty()) return {0, 1, 2};
    if (std::stod(k) < 1) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return {0, 1, 2, 11, 15, 16, 17, 18, 19, 20};
}

struct TableCase {
    const char* name;
    std::vector<std::string> args;  // after "scan"
};

class ScanTables : public ::testing::TestWithParam<TableCase> {};

const std::string kCopyScanFiles = "cp '" + source_path("tests/scan") + "'/*.s2p . && " + kCopyExample;
constexpr std::size_t kFirstValue = 4;  // the CSV's FREQ, after file, configuration, line and program

TEST_P(ScanTables, FitTheirWidthShowEveryValueInFullAndAgreeWithTheCsv) {
    std::vector<std::string> args{"scan"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const bool wide = std::find(args.begin(), args.end(), "--wide") != args.end();
    const SessionResult table = run_command(args, "", kCopyScanFiles);
    args.erase(std::remove(args.begin(), args.end(), "--wide"), args.end());
    args.push_back("--csv");
    const SessionResult csv = run_command(args, "", kCopyScanFiles);
    ASSERT_EQ(table.exit_status, 0) << table.errors;
    ASSERT_EQ(csv.exit_status, 0) << csv.errors;
    EXPECT_EQ(table.console.find('*'), std::string::npos) << table.console;
    if (!wide) {
        for (const std::string& line : split_lines(table.console))
            EXPECT_LE(line.size(), cli::ScanTable::kWidth) << line;
    }

    const std::vector<TableRow> rows = table_rows(table.console);
    const std::vector<std::string> csv_lines = split_lines(csv.console);
    ASSERT_EQ(rows.size() + 1, csv_lines.size()) << table.console;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> f = csv_fields(csv_lines[i + 1]);
        SCOPED_TRACE(csv_lines[i + 1]);
        ASSERT_EQ(f.size(), kFirstValue + 22);
        EXPECT_EQ(rows[i].status, f.back());
        const std::vector<std::size_t> shown = shown_quantities(wide, f[kFirstValue + 2]);
        for (std::size_t q = 0; q < 21; ++q) {
            const std::string& value = f[kFirstValue + q];
            const auto cell = rows[i].cells.find(q);
            if (std::find(shown.begin(), shown.end(), q) == shown.end() || value.empty()) {
                EXPECT_EQ(cell, rows[i].cells.end()) << "quantity " << q;
                continue;
            }
            ASSERT_NE(cell, rows[i].cells.end()) << "quantity " << q;
            const std::string& text = cell->second;
            EXPECT_EQ(text[0] == '-', value[0] == '-') << text << " " << value;
            EXPECT_EQ(text.size() - text.find('.'), 4u) << text;
            const double v = std::stod(value);
            EXPECT_NEAR(std::stod(text), v, 0.0005 + std::fabs(v) * 1e-7) << text << " " << value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanTables,
    ::testing::Values(TableCase{"large_values", {"big_values.s2p"}}, TableCase{"sparse", {"sparse.s2p"}},
                      TableCase{"above_50_GHz", {"above_50ghz.s2p"}},
                      TableCase{"k_crossing_one", {"k_crossing.s2p"}},
                      TableCase{"k_crossing_one_wide", {"k_crossing.s2p", "--wide"}},
                      TableCase{"late_widening", {"late_widening.s2p"}},
                      TableCase{"each_heading_its_own_widths", {"kept_width.s2p"}},
                      TableCase{"several_files", {"demo_fet.s2p", "sparse.s2p", "k_crossing.s2p", "big_values.s2p"}},
                      TableCase{"several_files_wide", {"demo_fet.s2p", "above_50ghz.s2p", "--wide"}},
                      TableCase{"range", {"demo_fet.s2p", "k_crossing.s2p", "--from", "3", "--to", "9.5"}},
                      TableCase{"range_with_units", {"sparse.s2p", "--from", "2GHz", "--to", "7250 MHz"}},
                      TableCase{"range_from_a_point_on", {"above_50ghz.s2p", "--from", "55.69"}},
                      TableCase{"own_line_and_configuration", {"sparse.s2p", "--line", "3.55,0.508", "--config", "1"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A heading where a file's table begins, where the branch changes, and where
// a value needs a wider column than the rows held back before it; with
// --wide, where a file begins and where a column widens.
TEST(ScanTable, RepeatsTheHeadingWhereTheBranchChangesOrAColumnWidens) {
    const struct {
        std::vector<std::string> args;
        std::size_t headings;
    } cases[] = {{{"demo_fet.s2p"}, 2},
                 {{"demo_fet.s2p", "--wide"}, 1},
                 {{"k_crossing.s2p"}, 6},  // K < 1, >= 1, < 1, >= 1 (the fault at 5 GHz and 7 GHz too), < 1, >= 1
                 {{"late_widening.s2p"}, 2},
                 {{"kept_width.s2p"}, 3},
                 {{"demo_fet.s2p", "sparse.s2p", "--wide"}, 2},
                 {{"demo_fet.s2p", "--from", "13", "--to", "14.5"}, 2}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"scan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::vector<std::string> lines = split_lines(run_command(args, "", kCopyScanFiles).console);
        std::size_t headings = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find("status") == std::string::npos) continue;
            ++headings;
            // A heading's three lines stand after the title or a blank line.
            ASSERT_GT(i, 2u);
            EXPECT_TRUE(lines[i - 2].empty() || lines[i - 2].rfind("line: ", 0) == 0 ||
                        lines[i - 2].rfind("only the points ", 0) == 0)
                << lines[i - 2];
        }
        EXPECT_EQ(headings, c.headings) << c.args[0];
    }
}

// --from and --to: the rows of the points in the range, as the whole scan
// gives them, in the table, the CSV and the plot alike.
TEST(ScanRange, KeepsThePointsInTheRangeAndNothingElse) {
    const std::vector<std::string> files{"demo_fet.s2p", "k_crossing.s2p", "sparse.s2p"};
    std::vector<std::string> all{"scan"}, ranged{"scan"};
    all.insert(all.end(), files.begin(), files.end());
    ranged.insert(ranged.end(), files.begin(), files.end());
    all.push_back("--csv");
    for (const char* a : {"--csv", "--from", "4000MHz", "--to", "7.25"}) ranged.push_back(a);
    const std::vector<std::string> every = split_lines(run_command(all, "", kCopyScanFiles).console);
    const SessionResult r = run_command(ranged, "", kCopyScanFiles);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.errors, "");
    std::vector<std::string> expected{every[0]};
    for (std::size_t i = 1; i < every.size(); ++i) {
        const double f = std::stod(csv_fields(every[i])[kFirstValue]);
        if (f >= 4 && f <= 7.25) expected.push_back(every[i]);
    }
    EXPECT_EQ(expected.size(), 1 + 7 + 4 + 1u);  // 4 to 7 GHz of demo_fet, 4 to 7 of k_crossing, 7.25
    EXPECT_EQ(split_lines(r.console), expected);

    // The plot of a range is the plot of a file holding only its points,
    // but for the line that names the range.
    auto without_range = [](const std::string& svg) {
        const std::string range = "; the points between 3 GHz and 6 GHz";
        std::string out = svg;
        for (std::size_t at; (at = out.find(range)) != std::string::npos;) out.erase(at, range.size());
        return out;
    };
    char svg[] = "/tmp/mirdal-range-XXXXXX.svg";
    close(mkstemps(svg, 4));
    ASSERT_EQ(run_command({"scan", "k_crossing.s2p", "--from", "3", "--to", "6", "--plot", svg}, "", kCopyScanFiles)
                  .exit_status,
              0);
    const std::string ranged_svg = read_file(svg);
    EXPECT_NE(ranged_svg.find("; the points between 3 GHz and 6 GHz<"), std::string::npos);
    ASSERT_EQ(run_command({"scan", "k_crossing.s2p", "--plot", svg}, "",
                          "grep -v '^[12789] ' '" + source_path("tests/scan/k_crossing.s2p") + "' > k_crossing.s2p")
                  .exit_status,
              0);
    EXPECT_EQ(without_range(ranged_svg), read_file(svg));
    unlink(svg);

    // A range between the points of a file: its title alone, and a note.
    const SessionResult none = run_command({"scan", "sparse.s2p", "--from", "2", "--to", "7"}, "", kCopyScanFiles);
    EXPECT_EQ(none.exit_status, 0);
    EXPECT_EQ(none.errors, "mirdal: sparse.s2p: no frequency point between 2 GHz and 7 GHz\n");
    EXPECT_EQ(split_lines(none.console).size(), 4u) << none.console;  // the title's three lines, a blank line
    EXPECT_EQ(split_lines(none.console).at(2), "only the points between 2 GHz and 7 GHz");
}

// The title of each file's table and the CSV's cells say how the scan was made.
TEST(ScanProvenance, TitleAndCsvNameFileConfigurationLineAndProgram) {
    const SessionResult table =
        run_command({"scan", "sparse.s2p", "k_crossing.s2p", "--config", "3", "--line", "3.55,0.508"}, "", kCopyScanFiles);
    const SessionResult csv = run_command({"scan", "sparse.s2p", "--csv"}, "", kCopyScanFiles);
    const std::vector<std::string> lines = split_lines(table.console);
    const std::string how = with_current_version("mirdal 1.1.0 scan, configuration 3 (common collector or drain)");
    EXPECT_EQ(lines.at(0), "sparse.s2p: " + how);
    EXPECT_EQ(lines.at(1), "line: ER 3.55, H 0.508 mm; conductances and susceptances in Y0 = 1/(50 ohm)");
    const auto second = std::find(lines.begin(), lines.end(), "k_crossing.s2p: " + how);
    ASSERT_NE(second, lines.end()) << table.console;
    EXPECT_EQ(second[1], lines[1]);
    const std::vector<std::string> row = csv_fields(split_lines(csv.console).at(1));
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + kFirstValue),
              (std::vector<std::string>{"sparse.s2p", "2 (common emitter or source)", "built-in, ER 9.8, H 0.635 mm",
                                        with_current_version("mirdal 1.1.0")}));
    EXPECT_EQ(split_lines(csv.console).at(0).rfind("file,configuration,line,program,FREQ [GHz],", 0), 0u);

    // A line end or an escape in the file's name does not reach the terminal.
    const SessionResult odd = run_command({"scan", "a\nb\x1b[2J.s2p"}, "",
                                          kCopyScanFiles + " && cp sparse.s2p \"$(printf 'a\\nb\\033[2J.s2p')\"");
    ASSERT_EQ(odd.exit_status, 0) << odd.errors;
    EXPECT_EQ(split_lines(odd.console).at(0),
              with_current_version("a?b?[2J.s2p: mirdal 1.1.0 scan, configuration 2 (common emitter or source)"));
}

}  // namespace
}  // namespace mirdal::testing
