// `mirdal circuit` as a user meets it: the text report on the example
// device, CSV and JSON, every bad option and file fault with its message
// and exit status, and output files that cannot be written.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include <libxml/parser.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "json_schema.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

const std::string kCopyFiles = "cp '" + source_path("examples/demo_fet.s2p") + "' '" +
                               source_path("tests/circuit/k_above_one.s2p") + "' .";

// A folder of its own for output files, removed at the end.
struct Folder {
    Folder() {
        char name[] = "/tmp/mirdal-circuit-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename());
        return out;
    }
    std::string path;
};

TEST(CircuitCommand, ReportOnTheExampleDevice) {
    const SessionResult r = run_command({"circuit", "demo_fet.s2p", "--at", "4"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(r.report_exists);
    const std::string& t = r.console;
    for (const char* words :
         {"Output on port 2, the dielectric resonator on port 1", "GNEG + i BOUT = 0.01983 + i 1.147 Y0",
          "Threshold coupling: GNEG < 0 from RHO 0.90541 on", "No load: the circuit does not oscillate at RHO 0.9",
          "Verdict: does not start:\n    GNEG is not negative at this RHO", "Output on port 1",
          "Resonator: 12.33 mm (152.9 deg) from port 2", "beta 9, series resistance 900 ohm at resonance",
          "transmits 0.1 (-20 dB) at resonance", "Load at port 1: G_L 0.0391 Y0 (|GNEG|/3), 1279 ohm",
          "Tuning at port 1: B_L = -BOUT = -0.8834 Y0", "single stub, solution 1 (built): from the port a series line of 50 ohm,",
          "quarter-wave line: from the port a shunt inductor of 2.252 nH",
          "Growing natural frequencies: 2", "Verdict: starts, at 4 GHz: f0 itself.",
          "Net conductance Re Y_T/G_L -2 (Re Y_T -0.0782 Y0), margin 3;",
          "Designs that start, best first:\n   port 1 (stable, no spurious; |GNEG| 0.1173 Y0",
          "Do not start, not ranked: port 2."})
        EXPECT_NE(t.find(words), std::string::npos) << words;
    for (const std::string& line : split_lines(t)) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.find('*'), std::string::npos) << line;
    }
}

// The settings as typed, however close to a limit, and reports whose
// numbers run long still fit 80 columns: near 18 GHz with a margin just
// above 1 (K >= 1 there), at 4 GHz with RHO just below 1, and a device whose
// GNEG is negative even with the line only matched (no threshold needed).
TEST(CircuitCommand, SettingsAsTypedInEightyColumns) {
    const std::string copy = kCopyFiles + " && cp '" + source_path("tests/circuit/spurious.s2p") + "' .";
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> words;
    } cases[] = {
        {{"--at", "17.9", "--margin", "1.001"},
         {"(GMAXL/1.001)", "Re Y_T -0.002819 Y0: the\n      oscillation", "margin 1.001;"}},
        {{"--at", "4", "--rho", "0.999999", "--q0", "1e7"},
         {"Coupling: RHO 0.999999, beta 999999", "Q0 1e+07, loaded Q 10"}},
        {{"--at", "4", "--rho", "0.95", "--port", "1"}, {"Threshold coupling: GNEG < 0 from RHO 0.63779 on"}},
        // A 653 ohm quarter-wave line: no strip of the line model is that narrow.
        {{"--at", "4", "--port", "1", "--margin", "20"},
         {"of 652.9 ohm, 7.864 mm (90 deg, no strip of the line model) and the 50 ohm",
          "cannot be built: the line of 652.9 ohm: the line model has no strip of"}},
        // 224.9 ohm: a strip the formulas give, far too narrow to etch.
        {{"--at", "4", "--port", "1", "--rho", "0.95"},
         {"cannot be built: the line of 224.9 ohm is 0.0006884 mm wide, narrower than"}},
        // 159 ohm on a thick substrate: wide enough to etch.
        {{"--at", "4", "--port", "1", "--rho", "0.95", "--margin", "1.5", "--line", "2.2,1.5"},
         {"of 159 ohm, 14.24 mm (90 deg, 0.3773 mm wide) and the 50 ohm load resistor\n  Start-up"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"circuit", "demo_fet.s2p"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SessionResult r = run_command(args, "", copy);
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(r.exit_status, 0);
        for (const char* words : c.words)
            EXPECT_NE(r.console.find(words), std::string::npos) << words << "\n" << r.console;
        for (const std::string& line : split_lines(r.console)) EXPECT_LE(line.size(), 80u) << line;
    }
    const SessionResult matched = run_command({"circuit", "spurious.s2p", "--at", "10", "--port", "2"}, "", copy);
    EXPECT_NE(matched.console.find("Threshold coupling: none needed, GNEG < 0 already at RHO 0 (a matched line)"),
              std::string::npos)
        << matched.console;
    const SessionResult json = run_command({"circuit", "spurious.s2p", "--at", "10", "--port", "2", "--json"}, "", copy);
    EXPECT_EQ(circuit_document(json.console)["designs"][0]["threshold_rho"], 0.0);
    const SessionResult narrow =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--port", "1", "--margin", "20", "--json"}, "", copy);
    // The quarter-wave network says what its line is and why it cannot be
    // built: no strip at all; one too narrow to etch; with a finer etch,
    // one narrower than the line model holds (176.6 ohm, W/H 0.007 below 0.01).
    const nlohmann::json t = circuit_document(narrow.console)["designs"][0]["match"]["networks"].back();
    EXPECT_EQ(t["form"], "quarter-wave");
    EXPECT_TRUE(t["elements"][1]["width_mm"].is_null());
    EXPECT_EQ(t["buildable"], false);
    const struct {
        const char *port, *min_width;
        double width_mm;
        const char* why;
    } narrow_lines[] = {
        {"1", "0.1", 0.0006884, "the line of 224.9 ohm is 0.0006884 mm wide, narrower than the 0.1 mm that can be etched"},
        {"2", "0.001", 0.004443,
         "the line of 176.6 ohm is 0.004443 mm wide, narrower than the line model holds (0.00635 mm, W/H 0.01)"},
    };
    for (const auto& n : narrow_lines) {
        const SessionResult below = run_command({"circuit", "demo_fet.s2p", "--at", "4", "--port", n.port, "--rho",
                                                 "0.95", "--min-width", n.min_width, "--json"},
                                                "", copy);
        const nlohmann::json b = circuit_document(below.console)["designs"][0]["match"]["networks"].back();
        EXPECT_NEAR(b["elements"][1]["width_mm"].get<double>(), n.width_mm, 5e-7);
        EXPECT_EQ(b["why_not_buildable"], n.why);
    }
}

// A file of one frequency has no slope: no count rests on it, and nothing
// is claimed about spurious starts.
TEST(CircuitCommand, OnePointFileCannotBeJudged) {
    const SessionResult r =
        run_command({"circuit", "one.s2p", "--at", "4", "--rho", "0.95"}, "",
                    "printf '# GHz S MA R 50\\n4 0.8804 -69.38 3.8396 112.5 0.0525 56.38 0.5939 -38\\n' > one.s2p");
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    const std::string t = joined(r.console);
    EXPECT_NE(t.find("Start-up check at the file's single point, 4 GHz:"), std::string::npos) << r.console;
    EXPECT_NE(t.find("Verdict: cannot judge: the file has a single point in the band"), std::string::npos)
        << r.console;
    EXPECT_EQ(t.find("Growing natural frequencies"), std::string::npos);
    // Neither that the design does not start, nor that none does.
    EXPECT_NE(t.find("Fragility: not judged, the start-up check cannot judge the design as built."),
              std::string::npos);
    EXPECT_EQ(t.find("does not start"), std::string::npos);
    EXPECT_NE(t.find("No design is shown to start.\nCannot be judged, not ranked: port 2, port 1."),
              std::string::npos);
}

// A port lossless at f0 (|S22| 0 dB) with next to no reverse transmission
// (S12 -440 dB): K < 1, the ideal design's GNMAX and B0 grow without bound
// as BG resonates the port; K >= 1 (more gain), GMAXL grows without bound
// across B-E, whose untouched terminal c is lossless. The report says so in
// words, the JSON has nulls there and meets its schema, and neither the
// report nor the netlist has a number that is not finite.
TEST(CircuitCommand, LosslessPortDesignsWithoutBound) {
    const struct {
        const char* line;
        std::string words;
    } cases[] = {
        {"1 -20 46 6.0953 -90 -440 10 0 80", "Ideal design: BG 0.8391 Y0, where port 2, lossless at 1 GHz (Re Y22 = 0), resonates: GNMAX and "
                   "B0 grow without bound there"},
        {"1 -20 45 20.953209174296239 -90 -440 10 0 81", "No parts: GMAXL grows without bound: the terminal "
                   "the load does not touch, c, is lossless at f0 (Re Ycc = 0)."},
    };
    for (const auto& c : cases) {
        const std::string file = std::string("printf '# GHz S DB R 50\\n") + c.line + "\\n' > lossless.s2p";
        const SessionResult r = run_command({"circuit", "lossless.s2p", "--at", "1", "--netlist", "-"}, "", file);
        const SessionResult report = run_command({"circuit", "lossless.s2p", "--at", "1"}, "", file);
        EXPECT_EQ(report.exit_status, 0) << report.errors;
        const std::string t = joined(report.console);
        EXPECT_NE(t.find(c.words), std::string::npos) << report.console;
        for (const char* word : {"infinite", "undefined", " nan", "-nan"}) {
            EXPECT_EQ(t.find(word), std::string::npos) << word << "\n" << report.console;
            EXPECT_EQ(r.console.find(word), std::string::npos) << word << "\n" << r.console;
        }
        const SessionResult j = run_command({"circuit", "lossless.s2p", "--at", "1", "--json"}, "", file);
        ASSERT_EQ(j.exit_status, 0) << j.errors;
        const nlohmann::json d = circuit_document(j.console);
        if (c.words.starts_with("Ideal")) {
            const nlohmann::json& ideal = d["designs"][1]["ideal"];
            EXPECT_TRUE(ideal["gnmax_y0"].is_null() && ideal["b0_y0"].is_null()) << ideal;
            EXPECT_NEAR(ideal["bg_y0"].get<double>(), 0.8391, 1e-4);
            EXPECT_TRUE(d["designs"][0]["ideal"]["gnmax_y0"].is_number());
        } else {
            EXPECT_TRUE(d["designs"][2]["gmaxl_y0"].is_null()) << d["designs"][2];
        }
    }
}

// A file that reaches where the line model gives no guide wavelength (55.7
// to 58.6 GHz on the built-in line): D has no value there, which no halving
// of the grid mends. The count says so at once, in bounded memory, and
// every output has a number or an empty cell, never "nan".
TEST(CircuitCommand, WhereDHasNoValueTheCountCannotJudge) {
    const std::string copy =
        "ulimit -v 4000000 && cp '" + source_path("tests/scan/above_50ghz.s2p") + "' mm.s2p";
    const char* outputs[] = {"", "--csv", "--json", "--plot"};
    for (const char* output : outputs) {
        std::vector<std::string> args = {"circuit", "mm.s2p", "--at", "48", "--rho", "0.95"};
        if (*output) args.push_back(output);
        if (std::string(output) == "--plot") args.push_back("-");
        const SessionResult r = run_command(args, "", copy);
        SCOPED_TRACE(output);
        EXPECT_EQ(r.exit_status, 0) << r.errors;
        // "nan" as a number, not within a word such as "resonance".
        for (std::size_t at = r.console.find("nan"); at != std::string::npos; at = r.console.find("nan", at + 1))
            EXPECT_TRUE(at > 0 && std::isalpha(static_cast<unsigned char>(r.console[at - 1])))
                << r.console.substr(at > 40 ? at - 40 : 0, 80);
        if (!*output) {
            EXPECT_NE(joined(r.console).find("Verdict: cannot judge: D has no finite value near 56.7675 GHz, where "
                                             "the line model gives no guide wavelength"),
                      std::string::npos)
                << r.console;
        }
        if (std::string(output) == "--json") {
            const nlohmann::json doc = circuit_document(r.console);
            for (const auto& d : doc["designs"]) EXPECT_EQ(d["verdict"], "cannot-judge");
        }
    }
    const SessionResult scan = run_command({"scan", "mm.s2p", "--fragile"}, "", copy);
    EXPECT_EQ(scan.exit_status, 0) << scan.errors;
    EXPECT_NE(scan.console.find("ok; cannot be judged"), std::string::npos) << scan.console;
    // A band that ends where D has no value: its end said so in words, not
    // as "undefined + i undefined".
    const SessionResult edge = run_command(
        {"circuit", "edge.s2p", "--at", "48", "--rho", "0.95"}, "",
        "head -5 '" + source_path("tests/scan/above_50ghz.s2p") + "' > edge.s2p && echo '57 0.79 -170 1.3 40 0.09 10 0.57 -140' >> edge.s2p");
    EXPECT_EQ(edge.exit_status, 0) << edge.errors;
    EXPECT_NE(edge.console.find("; at 57 GHz: no finite value\n"), std::string::npos) << edge.console;
    EXPECT_EQ(edge.console.find("undefined"), std::string::npos) << edge.console;
}

// A point at 0 Hz before the first of each example: set aside, and said so,
// the band judged from the next point on, so that the verdicts are those of
// the file without it and every number of the JSON is one.
TEST(CircuitCommand, PointAtZeroHertzIsSetAside) {
    const std::string setup = kCopyFiles +
                              " && sed '6i 0 0.9189 -55 4.2011 125 0.045 62 0.6194 -28' demo_fet.s2p > dc_fet.s2p"
                              " && sed '4i 0 0.6 170 4.2 84 0.05 44 0.5 -18' k_above_one.s2p > dc_k.s2p";
    const struct {
        const char* with_dc;
        const char* without;
        const char* at;
    } cases[] = {{"dc_fet.s2p", "demo_fet.s2p", "4"}, {"dc_k.s2p", "k_above_one.s2p", "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.with_dc);
        const SessionResult r = run_command({"circuit", c.with_dc, "--at", c.at}, "", setup);
        EXPECT_EQ(r.exit_status, 0) << r.errors;
        EXPECT_NE(joined(r.console).find("Note: the file's point at 0 Hz is set aside: a DC point says nothing about "
                                         "growing oscillations, so the band is judged from 2 GHz."),
                  std::string::npos)
            << r.console;
        EXPECT_EQ(r.console.find("undefined"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find("Start-up check over the file's band, 2 GHz to "), std::string::npos);
        const nlohmann::json dc = circuit_document(run_command({"circuit", c.with_dc, "--at", c.at, "--json"}, "",
                                                               setup).console);
        const nlohmann::json plain =
            circuit_document(run_command({"circuit", c.without, "--at", c.at, "--json"}, "", setup).console);
        ASSERT_EQ(dc["designs"].size(), plain["designs"].size());
        for (std::size_t i = 0; i < dc["designs"].size(); ++i)
            EXPECT_EQ(dc["designs"][i]["verdict"], plain["designs"][i]["verdict"]) << i;
    }
    // f0 between the point at 0 Hz and the band: interpolated for the design,
    // and not judged.
    const SessionResult below = run_command({"circuit", "dc_fet.s2p", "--at", "0.3", "--port", "1"}, "", setup);
    EXPECT_EQ(below.exit_status, 0) << below.errors;
    EXPECT_NE(joined(below.console).find("Verdict: cannot judge: f0 0.3 GHz lies below the band judged, which begins "
                                         "at 2 GHz"),
              std::string::npos)
        << below.console;
    circuit_document(run_command({"circuit", "dc_fet.s2p", "--at", "0.3", "--json"}, "", setup).console);
}

// The worked example of docs/circuit.md, as committed.
TEST(CircuitCommand, ReplaysTheCommittedExample) {
    Folder out;
    const SessionResult r = run_command(
        {"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--netlist", out.path + "/osc.cir"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.console, example("demo_fet.circuit.txt"));
    EXPECT_EQ(read_file(out.path + "/osc.cir"), example("demo_fet.circuit.cir"));
    // --netlist - puts the same netlist on standard output instead of the report.
    const SessionResult to_output =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--netlist", "-"}, "", kCopyFiles);
    EXPECT_EQ(to_output.exit_status, 0);
    EXPECT_EQ(to_output.console, example("demo_fet.circuit.cir"));

    // The page shows the committed report as it begins, indented, up to its
    // "..."; the README's worked example quotes its network and verdict.
    const std::string page = read_file(source_path("docs/circuit.md"));
    const std::string command = "    $ mirdal circuit demo_fet.s2p --at 4 --rho 0.95 --netlist osc.cir --plot osc.svg\n";
    const std::size_t from = page.find(command), to = page.find("\n        ...\n", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string shown;
    for (const std::string& line : split_lines(page.substr(from + command.size(), to + 1 - from - command.size())))
        shown += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
    EXPECT_EQ(example("demo_fet.circuit.txt").substr(0, shown.size()), shown);
    const std::string readme = joined(read_file(source_path("README.md")));
    for (const char* words : {"623.8 ohm", "2.157 mm", "0.7888 mm", "starts, at 4 GHz: f0 itself"}) {
        EXPECT_NE(readme.find(words), std::string::npos) << words;
        EXPECT_NE(joined(r.console).find(words), std::string::npos) << words;
    }
}

TEST(CircuitCommand, ThreeAdmittanceReportAndItsOptions) {
    const SessionResult r = run_command({"circuit", "k_above_one.s2p", "--at", "4", "--margin", "2"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0);
    for (const char* words :
         {"Load across B-C, the configuration grounds e",
          "BTOT 1.968 Y0, GMAXL -10.62 Y0\n  No parts: the maximum load conductance GMAXL is not positive",
          "Load across E-C", "GMAXL/2", "E-C: BTOT", "Designs that start, best first:"})
        EXPECT_NE(r.console.find(words), std::string::npos) << words;
    for (const std::string& line : split_lines(r.console)) EXPECT_LE(line.size(), 80u) << line;
    const SessionResult json = run_command({"circuit", "k_above_one.s2p", "--at", "4", "--json"}, "", kCopyFiles);
    const nlohmann::json no_parts = circuit_document(json.console)["designs"][0];
    EXPECT_TRUE(no_parts["parts"].empty());
    EXPECT_NEAR(no_parts["gmaxl_y0"].get<double>(), -10.6157, 1e-4);
    const SessionResult one = run_command({"circuit", "k_above_one.s2p", "--at", "4", "--load", "b-e"}, "", kCopyFiles);
    EXPECT_EQ(one.exit_status, 0);
    EXPECT_EQ(one.console.find("Load across E-C"), std::string::npos);
    EXPECT_NE(one.console.find("Load across B-E"), std::string::npos);
    const SessionResult inactive = run_command({"circuit", "k_above_one.s2p", "--at", "8"}, "", kCopyFiles);
    EXPECT_EQ(inactive.exit_status, 0);
    EXPECT_NE(joined(inactive.console).find("the three-admittance design does not apply"), std::string::npos);
    for (const std::string& line : split_lines(inactive.console)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(inactive.console.find("No design starts."), std::string::npos);
}

// The run turns the file's degrees into radians with 3.1416 for pi, the
// circuit with pi: that alone is why BADD, BTOT and GMAXL differ in their
// third decimal (BADD 6.972 here against the typed run's 6.973). With the
// file's angles scaled by 3.1416/pi the circuit meets the run's phases and
// prints the typed run's three decimals.
TEST(CircuitCommand, NetworkValuesDifferFromTheRunsByItsPiAlone) {
    std::vector<std::string> typed;  // ADDITIONAL, TOTAL, MAXIMUM per load, B-C, E-C, B-E
    for (std::string line : split_lines(example("k_above_one.console"))) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const char* label : {"ADDITIONAL SUSCEPTANCE=", "TOTAL SUSCEPTANCE=", "MAXIMUM CONDUCTANCE="})
            if (line.rfind(label, 0) == 0) typed.push_back(line.substr(line.find_first_not_of(' ', std::strlen(label))));
    }
    ASSERT_EQ(typed.size(), 9u);
    auto three_decimals = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", v);
        std::string s = text;
        // as the typed run writes them: no zero before the point
        if (s.rfind("0.", 0) == 0) s.erase(0, 1);
        if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
        return s;
    };
    std::string scaled;
    for (const std::string& line : split_lines(read_file(source_path("tests/circuit/k_above_one.s2p")))) {
        if (line.empty() || line[0] == '!' || line[0] == '#') {
            scaled += line + "\n";
            continue;
        }
        std::istringstream in(line);
        double v[9];
        for (double& x : v) in >> x;
        for (int i : {2, 4, 6, 8}) v[i] *= 3.1416 / std::numbers::pi;
        char text[256];
        std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", v[0], v[1], v[2],
                      v[3], v[4], v[5], v[6], v[7], v[8]);
        scaled += text;
    }
    struct Folder dir;
    std::ofstream(dir.path + "/scaled.s2p") << scaled;
    for (const std::string& file : {source_path("tests/circuit/k_above_one.s2p"), dir.path + "/scaled.s2p"}) {
        const SessionResult r = run_command({"circuit", file, "--at", "4", "--json"});
        const nlohmann::json designs = circuit_document(r.console)["designs"];
        ASSERT_EQ(designs.size(), 3u);
        std::vector<std::string> circuit;
        for (const auto& d : designs)
            for (double v : {d["susceptances_y0"]["badd"].get<double>(), d["susceptances_y0"]["btot"].get<double>(),
                             d["gmaxl_y0"].get<double>()})
                circuit.push_back(three_decimals(v));
        if (file == dir.path + "/scaled.s2p") {
            EXPECT_EQ(circuit, typed);
        } else {
            EXPECT_EQ(circuit[0], "6.972");
            EXPECT_EQ(typed[0], "6.973");
        }
    }
}

TEST(CircuitCommand, JsonDocument) {
    const SessionResult r =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--json", "--rho", "0.95"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0);
    const nlohmann::json j = circuit_document(r.console);
    EXPECT_EQ(j["frequency_ghz"], 4.0);
    EXPECT_EQ(j["branch"], "one-susceptance");
    // The run's Reals as their shortest texts read.
    EXPECT_EQ(j["substrate"]["er"], 9.8);
    EXPECT_EQ(j["substrate"]["h_mm"], 0.635);
    EXPECT_EQ(j["k"], 0.40484697);
    ASSERT_EQ(j["designs"].size(), 2u);
    for (const auto& d : j["designs"]) {
        SCOPED_TRACE(d["output"].get<std::string>());
        EXPECT_TRUE(d["output"] == "port 2" || d["output"] == "port 1");
        for (const auto& p : d["parts"]) {
            for (const char* key : {"name", "kind", "between", "value", "unit"}) EXPECT_TRUE(p.contains(key)) << key;
            EXPECT_EQ(p["between"].size(), 2u);
        }
        EXPECT_TRUE(d["termination_y0"].contains("real"));
        EXPECT_TRUE(d["termination_y0"].contains("imag"));
        ASSERT_TRUE(d["load"].is_object());
        EXPECT_NEAR(d["load"]["resistance_ohm"].get<double>() * d["load"]["conductance_y0"].get<double>(), 50, 1e-9);
        ASSERT_TRUE(d["oscillation"].is_object());
        EXPECT_NEAR(d["oscillation"]["frequency_ghz"].get<double>(), 4, 1e-6);
        EXPECT_NEAR(d["oscillation"]["margin"].get<double>(), 3, 1e-6);
        bool any = false;
        for (const auto& x : d["crossings"]) any = any || x["can_start"].get<bool>();
        EXPECT_TRUE(any);
        // The count's fields agree with one another and with the band.
        EXPECT_EQ(d["verdict"], "starts");
        EXPECT_TRUE(d["stable"].get<bool>());
        EXPECT_EQ(d["oscillation"]["located_by"], "admittance");
        int signed_count = 0;
        for (const auto& x : d["determinant_crossings"]) {
            EXPECT_LT(x["real"].get<double>(), 0);
            signed_count += x["direction"].get<int>();
        }
        EXPECT_EQ(d["growing_frequencies"], 2 * signed_count);
        EXPECT_EQ(d["growing_frequencies"], 2);
        EXPECT_EQ(d["band_edges"]["low"]["frequency_ghz"], 2.0);
        EXPECT_EQ(d["band_edges"]["high"]["frequency_ghz"], 18.0);
        EXPECT_EQ(d["file_points"], 33);
        EXPECT_TRUE(d["spurious"].empty());
        EXPECT_TRUE(d["not_judged_why"].is_null());
        // DIST, the single stub's line and stub, the load, ER, H, RHO, Q0,
        // the puck's frequency and the S-parameters' eight.
        EXPECT_EQ(d["sensitivities"].size(), 17u);
        EXPECT_TRUE(d["tolerances_not_applicable"].empty());
    }
    EXPECT_EQ(j["ranking"], nlohmann::json({"port 2", "port 1"}));
    // Without a load (GNEG not negative at RHO 0.5) no count stands behind
    // the verdict and nothing is judged: no grid, no sensitivities, each
    // absence said.
    const SessionResult bare =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--json", "--rho", "0.5", "--port", "2"}, "", kCopyFiles);
    const nlohmann::json unloaded = circuit_document(bare.console)["designs"][0];
    EXPECT_EQ(unloaded["reason"], "GNEG is not negative at this RHO, so no load is attached");
    EXPECT_EQ(unloaded["grid_points"], 0);
    EXPECT_TRUE(unloaded["band_ghz"].is_null());
    EXPECT_TRUE(unloaded["sensitivities"].empty());
    EXPECT_EQ(unloaded["not_judged_why"],
              "the design does not start as built (its reason says why): there is no oscillation for a quantity to "
              "move, so no sensitivities and no fragility");
    const SessionResult k = run_command({"circuit", "k_above_one.s2p", "--at", "4", "--json"}, "", kCopyFiles);
    const nlohmann::json n = circuit_document(k.console);
    ASSERT_EQ(n["designs"].size(), 3u);
    EXPECT_EQ(n["designs"][0]["output"], "B-C");
    EXPECT_TRUE(n["designs"][0]["oscillation"].is_null());
    EXPECT_TRUE(n["designs"][0]["load"].is_null());
    EXPECT_EQ(n["designs"][1]["output"], "E-C");
    // The three branches are its parts; the load is its network's, ending
    // in the 50 ohm resistor.
    std::vector<std::string> kinds;
    for (const auto& p : n["designs"][1]["parts"]) kinds.push_back(p["kind"]);
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "resistor"), 0);
    EXPECT_EQ(n["designs"][1]["match"]["elements"].back()["kind"], "resistor");
}

// Each ranked design names what of its load's network cannot be built, in
// the report's ranking, the JSON's and the page's: the quarter-wave lines
// on ER 2.2, H 1.57 mm, port 2's 0.27 mm wide, port 1's 0.098 mm, below the
// 0.1 mm etched.
TEST(CircuitCommand, RankingNamesWhatCannotBeBuilt) {
    Folder out;
    // In the parallel form: left to the program, port 1 would take the series
    // form, whose quarter-wave line can be etched.
    const std::vector<std::string> args{"circuit", "demo_fet.s2p", "--at", "4",       "--rho",  "0.95",    "--match",
                                        "quarter-wave", "--line",  "2.2,1.57", "--form", "parallel"};
    const SessionResult r = run_command(args, "", kCopyFiles);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const std::string t = joined(r.console);
    EXPECT_NE(t.find("Designs that start, best first: port 2 (stable, no spurious; |GNEG| 0.2404 Y0, RHO 0.04459 "
                     "above its threshold), port 1 (stable, no spurious; |GNEG| 0.1483 Y0, RHO 0.3122 above its "
                     "threshold; cannot build the line of 224.9 ohm: 0.09823 mm wide, etched from 0.1 mm)."),
              std::string::npos)
        << r.console;
    std::vector<std::string> with_json = args, with_html = args;
    with_json.push_back("--json");
    const nlohmann::json detail = circuit_document(run_command(with_json, "", kCopyFiles).console)["ranking_detail"];
    EXPECT_EQ(detail, nlohmann::json::parse(R"([
        {"output": "port 2", "tier": "stable, no spurious", "buildable": true, "cannot_build": null},
        {"output": "port 1", "tier": "stable, no spurious", "buildable": false,
         "cannot_build": "the line of 224.9 ohm: 0.09823 mm wide, etched from 0.1 mm"}])"));
    with_html.insert(with_html.end(), {"--html", out.path + "/page.html", "--trials", "20", "--seed", "1"});
    ASSERT_EQ(run_command(with_html, "", kCopyFiles).exit_status, 0);
    const std::string page = read_file(out.path + "/page.html");
    EXPECT_NE(page.find("<th>rank</th><th>cannot build</th>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>port 1</td><td class=\"starts\">starts</td><td>2</td><td>the line of 224.9 ohm: "
                        "0.09823 mm wide, etched from 0.1 mm</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>port 2</td><td class=\"starts\">starts</td><td>1</td><td>-</td>"),
              std::string::npos);
    // Each design's network, the one built, and whether it can be, above
    // a table of its elements.
    for (const char* built : {"it can be built.</p>\n<table>",
                              "it cannot be built: the line of 224.9 ohm is 0.09823 mm wide, narrower than the 0.1 mm "
                              "that can be etched.</p>\n<table>"})
        EXPECT_NE(page.find(std::string("<h3>The load's network</h3>\n<p class=\"note\">The quarter-wave line, from "
                                        "the device's port to the 50 ohm load resistor; ") +
                            built),
                  std::string::npos)
            << built;
    // The Monte Carlo's inputs in a table of their own, the puck's among them.
    EXPECT_NE(page.find("<tr><td>DR frequency</td><td>%</td><td class=\"number\">0.5</td></tr>"), std::string::npos);
}

TEST(CircuitCommand, CsvOfTheGrids) {
    const SessionResult r = run_command({"circuit", "demo_fet.s2p", "--at", "4", "--csv"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0);
    const std::vector<std::string> lines = split_lines(r.console);
    ASSERT_GT(lines.size(), 300u);
    EXPECT_EQ(lines[0],
              "file,configuration,line,program,design,frequency [GHz],Re Y_device [Y0],Im Y_device [Y0],Re Y_load "
              "[Y0],Im Y_load [Y0],Re Y_T [Y0],"
              "Im Y_T [Y0],Re Y_termination [Y0],Im Y_termination [Y0]\r");
    const std::string made = "demo_fet.s2p,2 (common emitter or source),\"built-in, ER 9.8, H 0.635 mm\",mirdal ";
    EXPECT_EQ(lines[1].rfind(made, 0), 0u);
    EXPECT_NE(lines[1].find(",port 2,2,"), std::string::npos);
    EXPECT_NE(lines.back().find(",port 1,18,"), std::string::npos);
    for (const std::string& l : {lines[1], lines.back()})
        EXPECT_EQ(std::count(l.begin(), l.end(), ','), 15);  // 13 and two inside the quoted line
}

// Files whose points lie close to the resonance's window edges: the example
// with a point at 3.84 GHz, one ulp from f0 - 10 f0/Q_L at 4 GHz, RHO 0.95,
// and its data every 10 MHz from 3 to 5 GHz. The picture is drawn, and the
// CSV's frequencies increase strictly in each design.
TEST(CircuitCommand, FilesWithPointsAtTheWindowsEdgesDraw) {
    const std::string inserted =
        "sed '10i 3.84 0.8830 -68.23 3.8703 113.50 0.0519 56.83 0.5957 -37.20' demo_fet.s2p > inserted.s2p";
    const std::string dense = "awk 'NR == 1 { print \"# GHz S MA R 50\" } /^[0-9]/ && NF == 9 { if (n++) "
                              "for (m = int(100 * last + 0.5); m < int(100 * $1 + 0.5); ++m) if (m >= 300 && m <= 500) {"
                              " t = (m / 100 - last) / ($1 - last); printf \"%.2f\", m / 100; for (i = 2; i <= 9; ++i)"
                              " printf \" %.6f\", p[i] + t * ($i - p[i]); print \"\" } last = $1; "
                              "for (i = 2; i <= 9; ++i) p[i] = $i }' demo_fet.s2p > dense.s2p";
    const std::string setup = kCopyFiles + " && " + inserted + " && " + dense;
    const struct {
        const char* file;
        const char* at;
    } cases[] = {{"inserted.s2p", "4"}, {"dense.s2p", "3.5"}, {"dense.s2p", "4"}, {"dense.s2p", "4.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + c.at);
        const SessionResult plot = run_command({"circuit", c.file, "--at", c.at, "--rho", "0.95", "--plot", "-"}, "", setup);
        EXPECT_EQ(plot.exit_status, 0) << plot.errors;
        EXPECT_EQ(plot.console.rfind("<?xml", 0), 0u);
        const SessionResult csv = run_command({"circuit", c.file, "--at", c.at, "--rho", "0.95", "--csv"}, "", setup);
        ASSERT_EQ(csv.exit_status, 0) << csv.errors;
        std::map<std::string, double> last;
        const std::vector<std::string> rows = split_lines(csv.console);
        ASSERT_GT(rows.size(), 100u);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> cells;
            std::stringstream row(rows[i]);
            for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
            const std::string& design = cells[6];  // after the file, configuration, quoted line and program
            const double f = std::stod(cells[7]);
            if (last.count(design)) {
                ASSERT_GT(f - last[design], 1e-12 * f) << rows[i];
            }
            last[design] = f;
        }
    }
}

// The picture: well-formed SVG with one Smith chart per design that has a
// circuit, beside the text report on standard output.
TEST(CircuitCommand, PlotHasAChartPerDesign) {
    Folder out;
    const std::string svg = out.path + "/osc.svg";
    for (const auto& [file, charts] : {std::pair<std::string, int>{"demo_fet.s2p", 2}, {"k_above_one.s2p", 2}}) {
        SCOPED_TRACE(file);
        const SessionResult r =
            run_command({"circuit", file, "--at", "4", "--rho", "0.95", "--plot", svg}, "", kCopyFiles);
        EXPECT_EQ(r.exit_status, 0) << r.errors;
        EXPECT_NE(r.console.find("Designs that start"), std::string::npos);
        const std::string text = read_file(svg);
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "osc.svg", nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(doc)->name), "svg");
        xmlFreeDoc(doc);
        for (int d = 0; d <= charts; ++d)
            EXPECT_EQ(text.find("id=\"smith-d" + std::to_string(d) + "\"") != std::string::npos, d < charts) << d;
    }
    const SessionResult to_output = run_command({"circuit", "demo_fet.s2p", "--at", "4", "--plot", "-"}, "", kCopyFiles);
    EXPECT_EQ(to_output.exit_status, 0);
    EXPECT_NE(to_output.console.find("<svg"), std::string::npos);
    EXPECT_EQ(to_output.console.find("Designs that start"), std::string::npos);
}

struct Misuse {
    std::vector<std::string> args;
    const char* message;
};

class CircuitUsageErrors : public ::testing::TestWithParam<Misuse> {};

// Each refused before anything runs: exit 2, one line, no file written.
TEST_P(CircuitUsageErrors, ExitTwoAndWriteNothing) {
    Folder out;
    std::vector<std::string> args = {"circuit", "demo_fet.s2p", "--netlist", out.path + "/osc.cir"};
    for (const std::string& a : GetParam().args) args.push_back(a);
    const SessionResult r = run_command(args, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.errors, std::string("mirdal: ") + GetParam().message + "\nTry 'mirdal circuit --help'.\n");
    EXPECT_EQ(r.console, "");
    EXPECT_TRUE(out.files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, CircuitUsageErrors,
    ::testing::Values(
        Misuse{{}, "circuit needs the frequency: --at FREQ"},
        // Each setting within the range where every number of the report
        // is finite and the check's numbers hold.
        Misuse{{"--at", "4", "--rho", "1"}, "--rho must lie from 1e-06 to 0.999999, where the start-up check's "
                                            "numbers hold, not '1'"},
        Misuse{{"--at", "4", "--rho", "5e-324"}, "--rho must lie from 1e-06 to 0.999999, where the start-up "
                                                 "check's numbers hold, not '5e-324'"},
        Misuse{{"--at", "4", "--rho", "high"},
               "--rho needs the resonator's reflection, a number from 1e-06 to 0.999999, not 'high'"},
        Misuse{{"--at", "4", "--q0", "1e308"}, "--q0 must lie from 10 to 1e+07, where the start-up check's "
                                               "numbers hold, not '1e+308'"},
        Misuse{{"--at", "4", "--q0", "1e12"}, "--q0 must lie from 10 to 1e+07, where the start-up check's "
                                              "numbers hold, not '1e+12'"},
        Misuse{{"--at", "4", "--q0", "5e-324"}, "--q0 must lie from 10 to 1e+07, where the start-up check's "
                                                "numbers hold, not '5e-324'"},
        Misuse{{"--at", "4", "--q0", "nan"}, "--q0 needs the resonator's unloaded Q, a number from 10 to 1e+07, "
                                             "not 'nan'"},
        Misuse{{"--at", "4", "--margin", "1"}, "--margin must lie from 1.001 to 1e+06, where the start-up "
                                               "check's numbers hold, not '1'"},
        Misuse{{"--at", "4", "--margin", "1e308"}, "--margin must lie from 1.001 to 1e+06, where the start-up "
                                                   "check's numbers hold, not '1e+308'"},
        Misuse{{"--at", "4", "--line", "1,0.5"}, "--line: the relative permittivity must be above 1, not '1'"},
        Misuse{{"--at", "4", "--line", "3.5,0"},
               "--line: the substrate height H is in mm and must lie from 0.005 to 10 mm, from thin films to the "
               "thickest microwave boards, not '0'"},
        Misuse{{"--at", "4", "--line", "9.8,635"},
               "--line: the substrate height H is in mm and must lie from 0.005 to 10 mm, from thin films to the "
               "thickest microwave boards, not '635'; for 635 um write 0.635"},
        Misuse{{"--at", "4", "--port", "3"}, "--port needs the output port, 1 or 2, not '3'"},
        Misuse{{"--at", "4", "--form", "shunt"},
               "--form needs the form of the load at the port, parallel, series or auto, not 'shunt'"},
        Misuse{{"--at", "4", "--load", "C-E"}, "--load needs the loaded pair of terminals, B-C, E-C or B-E, not 'C-E'"},
        Misuse{{"--at", "4", "--csv", "--json"},
               "--csv and --json cannot be combined: standard output takes one of them"},
        Misuse{{"--at", "4", "--json=yes"}, "option '--json' takes no value"},
        Misuse{{"--at", "4", "--plot", "osc.png"},
               "--plot needs a file name ending in .svg, or - for standard output, not 'osc.png'"},
        Misuse{{"--at", "4", "--plot", "-", "--json"},
               "--plot - puts the picture on standard output, which --csv and --json need"},
        Misuse{{"--at", "4", "--netlist", "-", "--json"},
               "--netlist - puts the netlist on standard output, which --csv, --json and --plot - need"},
        Misuse{{"--at", "4", "--speed"}, "unknown option '--speed' for circuit"},
        Misuse{{"--at", "4", "other.s2p"}, "unexpected argument 'other.s2p': circuit takes one FILE"},
        Misuse{{"--at", "4", "--load", "B-C"},
               "--load applies only when K >= 1, but at 4 GHz K = 0.40485 and the device takes the "
               "one-susceptance branch (K < 1)"}));

// The form of the load at the port: series for a low-impedance port unless
// asked otherwise, and why, with the other form beside it; the example's
// port takes either when asked; a K >= 1 network says it has only the one.
TEST(CircuitCommand, SeriesFormForALowImpedancePort) {
    const std::string setup = kCopyFiles + " && cp '" + source_path("tests/circuit/low_impedance.s2p") + "' .";
    const std::vector<std::string> low = {"circuit", "low_impedance.s2p", "--at", "10", "--rho", "0.99", "--port", "2"};
    auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const SessionResult r = run_command(low, "", setup);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const std::string words = joined(r.console);
    for (const char* said :
         {"Form: series (the load in series with the port's impedance): |GNEG| 14.56 Y0 is above 10 Y0: a "
          "low-impedance port (|1/GNEG| below 5 ohm), a series-type negative resistance.",
          "As an impedance the port is RNEG + i XOUT = -0.3576 - i 1.049 ohm",
          "Load at port 2: R_L 0.1192 ohm (|RNEG|/3), in series with the tuning part;",
          "Tuning at port 2: X_L = -XOUT = 1.049 ohm, a series inductor of 0.0167 nH",
          "Im Z_T crosses zero at 10 GHz, rising, Re Z_T -0.2384 ohm: the oscillation",
          "Net resistance Re Z_T/R_L -2 (Re Z_T -0.2384 ohm), margin 3;",
          "Im Z_T rises through zero there as at a series resonance: a stable oscillation.",
          "The other form, parallel (the load beside the port's admittance), can be built too:",
          "its count: starts at 10 GHz, net conductance -2."})
        EXPECT_NE(words.find(said), std::string::npos) << said << "\n" << r.console;
    // The chosen form first: the other's block follows the verdict.
    EXPECT_LT(words.find("Verdict: starts"), words.find("The other form, parallel"));

    const nlohmann::json doc = circuit_document(run_command(with(low, {"--json"}), "", setup).console);
    const nlohmann::json& d = doc["designs"][0];
    EXPECT_EQ(d["form"], "series");
    EXPECT_NE(d["form_why"].get<std::string>().find("is above 10 Y0"), std::string::npos);
    EXPECT_NEAR(d["load"]["series_resistance_ohm"].get<double>(), -d["device_impedance_ohm"]["real"].get<double>() / 3,
                1e-12);
    EXPECT_NEAR(d["load"]["tuning_reactance_ohm"].get<double>(), -d["device_impedance_ohm"]["imag"].get<double>(), 1e-12);
    EXPECT_EQ(d["oscillation"]["located_by"], "impedance");
    EXPECT_TRUE(d["oscillation"]["conductance_y0"].is_null());
    EXPECT_EQ(d["alternative_form"]["form"], "parallel");
    EXPECT_EQ(d["alternative_form"]["verdict"], "starts");

    // Asked for, either form on either device.
    const struct {
        std::vector<std::string> args;
        const char* form;
    } asked[] = {{with(low, {"--form", "parallel"}), "parallel"},
                 {{"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--form", "series"}, "series"},
                 {{"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--form", "auto"}, "parallel"}};
    for (const auto& a : asked) {
        const nlohmann::json x = circuit_document(run_command(with(a.args, {"--json"}), "", setup).console);
        for (const auto& e : x["designs"]) {
            EXPECT_EQ(e["form"], a.form) << a.args.back();
            EXPECT_EQ(e["form_why"] == "asked for (--form)", a.args.back() != "auto") << a.args.back();
            EXPECT_NE(e["alternative_form"]["form"], a.form);
        }
    }

    // K >= 1: the parallel form only, and the report says so.
    const SessionResult k = run_command({"circuit", "k_above_one.s2p", "--at", "4", "--form", "series"}, "", setup);
    EXPECT_EQ(k.exit_status, 0);
    EXPECT_NE(joined(k.console).find("Form: parallel: the three-admittance network is an admittance design, GMAXL "
                                     "across a pair: the parallel form only; --form series applies to the K < 1 "
                                     "designs."),
              std::string::npos)
        << k.console;
    const nlohmann::json kj =
        circuit_document(run_command({"circuit", "k_above_one.s2p", "--at", "4", "--form", "series", "--json"}, "", setup).console);
    for (const auto& e : kj["designs"]) {
        EXPECT_EQ(e["form"], "parallel");
        EXPECT_TRUE(e["alternative_form"].is_null());
    }
}

TEST(CircuitCommand, PortOnAThreeAdmittanceDeviceNamesItsBranch) {
    Folder out;
    const SessionResult r = run_command(
        {"circuit", "k_above_one.s2p", "--at", "4", "--port", "1", "--netlist", out.path + "/osc.cir"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.errors,
              "mirdal: --port applies only when K < 1, but at 4 GHz K = 1.3931 and the device takes the "
              "three-admittance branch (K >= 1)\nTry 'mirdal circuit --help'.\n");
    EXPECT_TRUE(out.files().empty());
}

// The quarter-wave line of a load is a strip of its own impedance: warned
// of where f0 lies beyond its dispersion range, as the 50 ohm line is.
TEST(CircuitCommand, WarnsWhereTheQuarterWaveLineLeavesTheLineModel) {
    const std::string spurious = source_path("tests/circuit/spurious.s2p"),
                      near_end = source_path("tests/circuit/near_line_end.s2p");
    const std::string check_beyond =
        "mirdal: warning: the start-up check above 46.87649344387293 GHz takes the lines beyond the range of the "
        "line model: not physical there\n";
    const struct {
        std::vector<std::string> args;
        std::string errors;
    } cases[] = {
        {{spurious, "--at", "4"}, ""},  // quarter-wave lines of 114.6 and 33.52 ohm
        {{near_end, "--at", "46.8", "--line", "4.4,1.6", "--port", "1"},
         check_beyond +
             "mirdal: warning: FREQ 46.8 GHz lies beyond the range of the line model for the quarter-wave line "
             "at port 1, 33.52 ohm (above 0 and up to 46.77 GHz on this substrate): its length is not physical there\n"},
        {{near_end, "--at", "46", "--line", "4.4,1.6", "--port", "1"}, check_beyond},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"circuit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SessionResult r = run_command(args);
        EXPECT_EQ(r.exit_status, 0) << c.args[2];
        EXPECT_EQ(r.errors, c.errors) << c.args[2];
    }
}

// Beside D's crossings, that they are points of the count and where the
// oscillations lie instead: on a broad network D crosses at 3.901 GHz while
// the circuit oscillates at f0; where the design's own pair is missing, the
// spurious ones are located below.
TEST(CircuitCommand, DCrossingIsAPointOfTheCount) {
    const struct {
        std::vector<std::string> args;
        const char* words;
    } cases[] = {
        {{"tests/circuit/k_above_one.s2p", "--at", "4", "--margin", "2"},
         "D crosses the negative real axis at 3.85413872 GHz, Im D rising (+1), Re D\n      -0.3192\n"
         "    (Where D crosses is a point of the count, not where an oscillation lies: the\n"
         "      oscillation is at the rising zero of Im Y_T, 4 GHz.)"},
        {{"tests/circuit/spurious.s2p", "--at", "4", "--rho", "0.95", "--port", "2"},
         "    (Where D crosses is a point of the count, not where an oscillation lies:\n"
         "      each spurious one is located below.)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"circuit", source_path(c.args[0])};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const SessionResult r = run_command(args);
        EXPECT_NE(r.console.find(c.words), std::string::npos) << c.args[0] << "\n" << r.console;
    }
}

TEST(CircuitCommand, FileFaultsAreTheDesignCommands) {
    const SessionResult missing = run_command({"circuit", "none.s2p", "--at", "4"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.errors, "none.s2p: cannot open: No such file or directory\n");
    EXPECT_EQ(missing.console, "");
    const SessionResult outside = run_command({"circuit", "demo_fet.s2p", "--at", "20"}, "", kCopyFiles);
    EXPECT_EQ(outside.exit_status, 1);
    EXPECT_EQ(outside.errors, "demo_fet.s2p: 20 GHz is outside the file's range 2 to 18 GHz\n");
    const SessionResult malformed =
        run_command({"circuit", "bad.s2p", "--at", "4"}, "", "printf '# GHz S MA R 50\\n4 0.5 10 2\\n' > bad.s2p");
    EXPECT_EQ(malformed.exit_status, 1);
    EXPECT_EQ(malformed.errors.rfind("bad.s2p:2: ", 0), 0u) << malformed.errors;
}

// The run at FREQ ends in its error report (S12 = 0: K divides by zero):
// no design exists, the report says why, exit 3, no netlist.
TEST(CircuitCommand, NoDesignWhenTheRunFaults) {
    Folder out;
    const std::string setup =
        "printf '# GHz S MA R 50\\n3 0.5 10 2 20 0 0 0.4 -30\\n5 0.5 10 2 20 0 0 0.4 -30\\n' > zero.s2p";
    const SessionResult r =
        run_command({"circuit", "zero.s2p", "--at", "4", "--netlist", out.path + "/o.cir"}, "", setup);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_NE(r.console.find("No design exists at this frequency"), std::string::npos) << r.console;
    EXPECT_NE(joined(r.console).find("S21 or S12 is zero (no transmission one way): no stability factor K and no "
                                     "design (error 2100 at 143)"),
              std::string::npos)
        << r.console;
    for (const std::string& line : split_lines(r.console)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_TRUE(out.files().empty());
    const SessionResult csv = run_command({"circuit", "zero.s2p", "--at", "4", "--csv"}, "", setup);
    EXPECT_EQ(csv.exit_status, 3);
    EXPECT_NE(csv.errors.find("mirdal: the run ended: S21 or S12 is zero (no transmission one way): no stability "
                              "factor K and no design (error 2100 at 143)\n"),
              std::string::npos)
        << csv.errors;
    const SessionResult j = run_command({"circuit", "zero.s2p", "--at", "4", "--json"}, "", setup);
    EXPECT_EQ(j.exit_status, 3);
    const nlohmann::json doc = circuit_document(j.console);
    EXPECT_TRUE(doc["designs"].empty());
    EXPECT_EQ(doc["error"]["statement"], 143);
}

// An output file that cannot be written: exit 1, its name and the system's
// reason, and nothing left under its name or beside it.
TEST(CircuitCommand, UnwritableOutputLeavesNoFile) {
    Folder out;
    const std::string into_missing = out.path + "/no/such/osc.cir";
    const SessionResult r =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--netlist", into_missing}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.errors, "mirdal: " + into_missing + ": the netlist could not be written: No such file or directory\n");
    EXPECT_TRUE(out.files().empty());
    std::filesystem::create_directory(out.path + "/taken");
    const SessionResult dir =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--netlist", out.path + "/taken"}, "", kCopyFiles);
    EXPECT_EQ(dir.exit_status, 1);
    EXPECT_NE(dir.errors.find(": the netlist could not be written: Is a directory"), std::string::npos) << dir.errors;
    EXPECT_EQ(out.files(), std::vector<std::string>{"taken"});
    // Written: under its name only, with the permissions of a plain file.
    const SessionResult ok =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--netlist", out.path + "/osc.cir"}, "", kCopyFiles);
    EXPECT_EQ(ok.exit_status, 0);
    EXPECT_EQ(out.files().size(), 2u);
    EXPECT_NE(read_file(out.path + "/osc.cir").find(".subckt osc_port1 d1 d2"), std::string::npos);
    const auto perms = std::filesystem::status(out.path + "/osc.cir").permissions();
    EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

// What the output's name stands for is written, never replaced: through a
// symbolic link (the link stays, also one whose target is still missing),
// into a file of its own permissions, and into a device as it is.
TEST(CircuitCommand, OutputThroughLinksAndDevices) {
    namespace fs = std::filesystem;
    Folder out;
    const std::string dir = out.path + "/";
    fs::create_symlink("osc.cir", dir + "link.cir");
    fs::create_symlink("later.cir", dir + "dangling.cir");
    fs::create_symlink("/dev/null", dir + "null.cir");
    std::ofstream(dir + "private.cir") << "old";
    fs::permissions(dir + "private.cir", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(dir + "osc.cir") << "old";
    for (const char* name : {"link.cir", "dangling.cir", "null.cir", "private.cir"}) {
        SCOPED_TRACE(name);
        const SessionResult r =
            run_command({"circuit", "demo_fet.s2p", "--at", "4", "--netlist", dir + name}, "", kCopyFiles);
        EXPECT_EQ(r.exit_status, 0) << r.errors;
    }
    for (const char* link : {"link.cir", "dangling.cir", "null.cir"}) EXPECT_TRUE(fs::is_symlink(dir + link)) << link;
    for (const char* file : {"osc.cir", "later.cir", "private.cir"})
        EXPECT_NE(read_file(dir + file).find(".subckt osc_port1 d1 d2"), std::string::npos) << file;
    EXPECT_EQ(fs::status(dir + "private.cir").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(out.files().size(), 6u);
    // A device that refuses the bytes is a failed write (through a link, so
    // that a fault here could only ever replace the link).
    fs::create_symlink("/dev/full", dir + "full.cir");
    const SessionResult full =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--netlist", dir + "full.cir"}, "", kCopyFiles);
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.errors, "mirdal: " + dir + "full.cir: the netlist could not be written: No space left on device\n");
    EXPECT_TRUE(fs::is_symlink(dir + "full.cir"));
}

// One shape for every document: each kind of design and the error
// document against the schema (circuit_document checks it), and the
// settings at the ends of their ranges, where every number is finite, the
// grid's counts add up and the margin at f0 is M.
TEST(CircuitCommand, JsonOneShapeForEveryDocumentAndRangeEnd) {
    const std::string copy =
        kCopyFiles + " && printf '# GHz S MA R 50\\n4 0.5 10 0 0 0.05 10 0.5 10\\n' > no_gain.s2p"
                     " && printf '# GHz S MA R 50\\n4 0.8804 -69.38 3.8396 112.5 0.0525 56.38 0.5939 -38\\n' > one.s2p";
    const std::vector<std::vector<std::string>> runs = {
        {"demo_fet.s2p", "--at", "4"},             // port 2 without a load
        {"k_above_one.s2p", "--at", "4"},          // B-C without parts
        {"k_above_one.s2p", "--at", "8"},          // an inactive device
        {"no_gain.s2p", "--at", "4"},              // the run's error report
        {"one.s2p", "--at", "4", "--rho", "0.95"},  // cannot be judged
        {"demo_fet.s2p", "--at", "2", "--q0", "10"},
        {"demo_fet.s2p", "--at", "4", "--q0", "1e7", "--rho", "0.999999", "--margin", "1.001"},
        {"demo_fet.s2p", "--at", "4", "--q0", "10", "--rho", "1e-6", "--margin", "1e6"},
        {"demo_fet.s2p", "--at", "4", "--q0", "1e7", "--rho", "0.95", "--margin", "1e6"},
        {"k_above_one.s2p", "--at", "4.5", "--margin", "1.001"},
        {"k_above_one.s2p", "--at", "4.5", "--margin", "1e6"},
    };
    for (const auto& args : runs) {
        std::vector<std::string> full = {"circuit"};
        full.insert(full.end(), args.begin(), args.end());
        full.push_back("--json");
        std::string trace;
        for (const auto& a : args) trace += a + " ";
        SCOPED_TRACE(trace);
        const SessionResult r = run_command(full, "", copy);
        ASSERT_TRUE(r.exit_status == 0 || r.exit_status == 3) << r.errors;
        const nlohmann::json j = circuit_document(r.console);
        for (const auto& d : j["designs"]) {
            EXPECT_EQ(d["file_points"].get<int>() + d["interpolated_points"].get<int>(), d["grid_points"].get<int>());
            const auto& o = d["oscillation"];
            if (o.is_object() && o["frequency_ghz"] == j["frequency_ghz"]) {
                EXPECT_NEAR(o["margin"].get<double>(), j["settings"]["margin"].get<double>(),
                            1e-6 * j["settings"]["margin"].get<double>());
            }
        }
    }
    // The schema finds a key missing, one of the wrong type and one it does
    // not know, each where it is.
    nlohmann::json good = circuit_document(run_command({"circuit", "demo_fet.s2p", "--at", "4", "--json"}, "", copy).console);
    EXPECT_TRUE(schema_faults(good).empty());
    nlohmann::json missing = good, wrong = good, unknown = good;
    missing["designs"][0].erase("verdict");
    wrong["designs"][1]["growing_frequencies"] = "two";
    unknown["designs"][0]["margin"] = 3;
    const struct {
        const nlohmann::json* document;
        std::string where, what;
    } bad[] = {{&missing, "designs/0: ", "'verdict'"},
               {&wrong, "designs/1/growing_frequencies: ", "'two'"},
               {&unknown, "designs/0: ", "'margin'"}};
    for (const auto& b : bad) {
        const std::vector<std::string> faults = schema_faults(*b.document);
        ASSERT_EQ(faults.size(), 1u) << b.what;
        EXPECT_EQ(faults[0].rfind(b.where, 0), 0u) << faults[0];
        EXPECT_NE(faults[0].find(b.what), std::string::npos) << faults[0];
    }
}

}  // namespace
}  // namespace mirdal::testing
