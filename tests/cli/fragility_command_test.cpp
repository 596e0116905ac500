// `mirdal circuit` on how fragile its designs are, as a user meets it: the
// report's lines and the JSON fields, the Monte Carlo's seed stated and
// repeated, the same bytes on any number of threads, the tolerances'
// option and its errors, and the histograms in the picture.
#include <libxml/parser.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "json_schema.h"
#include "session_runner.h"
#include "svg_check.h"

namespace mirdal::testing {
namespace {

using namespace mirdal::svg_check;

// Given to run_command as its setup, this puts both device files beside the run under their bare
// names, so the tests can pass "demo_fet.s2p" as an argument and expect no source path in the
// output. At 4 GHz the first file gives K < 1 and the second K >= 1.
const std::string kCopy =
    "cp '" + source_path("examples/demo_fet.s2p") + "' '" + source_path("tests/circuit/k_above_one.s2p") + "' .";

// The extra options go after a fixed base of 120 boards at 4 GHz. RHO is raised to 0.95 because at
// 0.9 the port-2 design does not start. No seed is set here, so a caller that compares outputs
// must add --seed or each run draws its own.
std::vector<std::string> monte_carlo(std::vector<std::string> extra) {
    std::vector<std::string> args{"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--trials", "120"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Each output form is produced on 1, 2 and 7 threads with the same seed and compared byte for
// byte. Since 120 = 7 * 17 + 1, seven threads cannot have equal shares of the boards.
TEST(FragilityCommand, SameBytesOnAnyNumberOfThreads) {
    for (const char* output : {"--json", "--plot"}) {
        std::vector<std::string> bytes;
        for (const char* jobs : {"1", "2", "7"}) {
            std::vector<std::string> extra{"--seed", "31", "--jobs", jobs, output};
            // --plot takes a destination, and "-" sends the picture to standard output, where the
            // test reads it as console bytes; --json takes no value.
            if (std::string(output) == "--plot") extra.push_back("-");
            const SessionResult r = run_command(monte_carlo(extra), "", kCopy);
            // A failed run leaves the test here, so bytes holds three entries whenever the
            // comparisons below index it.
            ASSERT_EQ(r.exit_status, 0) << r.errors;
            // A seed given by the user is not announced; only a drawn one is, as the next test
            // expects.
            EXPECT_EQ(r.errors, "");
            bytes.push_back(r.console);
        }
        EXPECT_EQ(bytes[1], bytes[0]) << output;
        EXPECT_EQ(bytes[2], bytes[0]) << output;
    }
    // The text report too, and another seed gives other boards.
    const SessionResult a = run_command(monte_carlo({"--seed", "31", "--jobs", "3"}), "", kCopy);
    const SessionResult b = run_command(monte_carlo({"--seed", "31", "--jobs", "1"}), "", kCopy);
    // The number of threads is that of the first run, so the seed is the only option that differs.
    const SessionResult c = run_command(monte_carlo({"--seed", "32", "--jobs", "3"}), "", kCopy);
    EXPECT_EQ(a.console, b.console);
    EXPECT_NE(a.console, c.console);
}

// The first run has no --seed, so the program draws one. The test reads it back from the JSON,
// builds the expected notice from it, and then passes it to a second run.
TEST(FragilityCommand, SeedIsStatedAndRepeats) {
    const SessionResult r = run_command(monte_carlo({"--json", "--port", "1"}), "", kCopy);
    ASSERT_EQ(r.exit_status, 0);
    const nlohmann::json j = circuit_document(r.console);
    // Seeds go up to 18446744073709551615, the largest unsigned 64-bit value. A narrower type or a
    // double could lose digits, and both the notice and the repeated run need them exact.
    const auto seed = j["designs"][0]["monte_carlo"]["seed"].get<std::uint64_t>();
    EXPECT_EQ(r.errors, "mirdal: the Monte Carlo's seed is " + std::to_string(seed) + " (--seed " +
                            std::to_string(seed) + " repeats it)\n");
    const SessionResult again =
        run_command(monte_carlo({"--json", "--port", "1", "--seed", std::to_string(seed)}), "", kCopy);
    // The JSON must be identical whether the seed was drawn or given; the notice on standard error
    // is the difference between the two runs.
    EXPECT_EQ(again.console, r.console);
    EXPECT_EQ(again.errors, "");
    // In the report, with the words that repeat it.
    const SessionResult text = run_command(monte_carlo({"--port", "1"}), "", kCopy);
    // This run draws a seed the test does not know, so the search stops just before the number.
    EXPECT_NE(joined(text.console).find("(drawn: --seed "), std::string::npos);
}

// The port-2 design is checked twice with seed 5: first by phrases of the text report, then by the
// JSON fields that carry the same results.
TEST(FragilityCommand, ReportAndJsonOfTheExample) {
    const SessionResult r = run_command(monte_carlo({"--seed", "5", "--dr-diameter", "30", "--port", "2"}), "", kCopy);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const std::string t = joined(r.console);
    // The figures hang together: 4000 MHz / (2 * 250) is the 8 MHz half bandwidth, and with the
    // guide wavelength of 29.019 mm, DIST 11.82 mm gives 26.33 mm after a half wave and 40.84 mm
    // after a whole one. A 30 mm puck with its 0.5 mm gap needs 15 + 0.5 = 15.5 mm, which 11.82 mm
    // lacks and 26.33 mm has.
    for (const char* words :
         {"Sensitivities of f0 and of the net conductance Re Y_T/G_L, of 17 quantities (each moved by its step",
          // The puck's own frequency leads (f0 follows it, 4 MHz a step at
          // 4 GHz); ER and DIST move f0 more than |S11|, whose change of the
          // net conductance is the largest.
          "the 5 largest shifts of f0: DR frequency 0.1 %: f0 +3.953 MHz, net conductance -0.01326 ER 1 %: f0 -0.1607 MHz",
          "DIST 10 um: f0 -0.03424 MHz, net conductance +0.0001165",
          "the 5 largest changes of the net conductance: |S11| 0.1 dB: f0 -0.048", "Fragile: yes; half bandwidth f0/(2 Q_L) 8 MHz (the resonator's loaded Q 250),",
          "at the tolerances length 25 um, parts 5 %, load 5 %, ER 2 %, H 2 %, RHO 0.01, Q0 0 %, DR frequency 0.5 %, "
          "S 0.2 dB and 2 deg",
          "because: |S11| -0.2 dB: does not start Where", "11.82 mm (DIST): starts at 4 GHz, net conductance -2 26.33",
          "26.33 mm (DIST + lambda_g/2): starts at 4 GHz", "40.84 mm (DIST + lambda_g): starts at 4 GHz",
          "A puck of 30 mm keeps 0.5 mm from the device's reference plane first at 26.33 mm (DIST + lambda_g/2",
          "Monte Carlo: 120 boards, seed 5, every quantity uniform within its tolerance, nothing redesigned:"})
        EXPECT_NE(t.find(words), std::string::npos) << words << "\n" << t;

    // Here the gap is given as 1 mm after the comma, while the text run above used the default of
    // 0.5 mm.
    const SessionResult js =
        run_command(monte_carlo({"--seed", "5", "--dr-diameter", "30,1", "--port", "2", "--json"}), "", kCopy);
    const nlohmann::json d = circuit_document(js.console)["designs"][0];
    EXPECT_EQ(d["sensitivities"].size(), 17u);
    const nlohmann::json& dist = d["sensitivities"][0];
    EXPECT_EQ(dist["quantity"], "DIST");
    EXPECT_EQ(dist["step"], 10);
    EXPECT_EQ(dist["unit"], "um");
    EXPECT_TRUE(dist["still_starts"].get<bool>());
    // Moving the puck outwards lowers f0, the same sign as the -0.03424 MHz in the text report.
    EXPECT_LT(dist["delta_f0_mhz"].get<double>(), 0);
    EXPECT_TRUE(d["fragile"].get<bool>());
    EXPECT_EQ(d["fragile_because"][0], "|S11| -0.2 dB: does not start");
    // Half waves are counted from DIST: the puck now needs 15 + 1 = 16 mm, so one half wave, at
    // 26.33 mm, is still enough.
    EXPECT_EQ(d["puck_clears_at"]["half_waves"], 1);
    EXPECT_EQ(d["puck_clears_at"]["gap_mm"], 1);
    EXPECT_EQ(d["resonator_positions"].size(), 3u);
    const nlohmann::json& m = d["monte_carlo"];
    for (const char* key :
         {"trials", "seed", "p_start", "p_start_interval", "p_spurious", "f0_mean_ghz", "f0_sigma_mhz", "f0_p01_ghz",
          "f0_p99_ghz", "net_conductance_p01", "net_conductance_p99", "retune_dist_mm_p01", "retune_dist_mm_p99"})
        EXPECT_TRUE(m.contains(key)) << key;
    EXPECT_EQ(m["trials"], 120);
    EXPECT_EQ(m["seed"], 5);
    // The bounds are strict on purpose: a fragile design must lose some of its 120 boards, yet
    // more than half of them must start.
    const double p = m["p_start"];
    EXPECT_GT(p, 0.5);
    EXPECT_LT(p, 1);
    EXPECT_LE(m["p_start_interval"][0].get<double>(), p);
    EXPECT_GE(m["p_start_interval"][1].get<double>(), p);
    // With tolerances at work the 1 % and 99 % points must be apart; the test without tolerances
    // expects a sigma of exactly 0 instead.
    EXPECT_LT(m["f0_p01_ghz"].get<double>(), m["f0_p99_ghz"].get<double>());
    // The Monte Carlo's inputs: each quantity it drew, uniformly, with its
    // tolerance; the puck's frequency among them.
    EXPECT_EQ(m["distribution"], "uniform");
    // nlohmann::json turns this list of name and value pairs into an object. The search compares
    // whole objects, so a changed tolerance or unit, or an additional field, would make it fail.
    const nlohmann::json puck = {{"quantity", "DR frequency"}, {"tolerance", 0.5}, {"unit", "%"}};
    EXPECT_NE(std::find(m["drawn"].begin(), m["drawn"].end(), puck), m["drawn"].end()) << m["drawn"];
    EXPECT_EQ(m["drawn"].size(), 17u - 1);  // Q0's tolerance is 0 by default
    // The entry is looked up by name, so the test does not depend on where it stands in the list.
    const auto sensitivity = std::find_if(d["sensitivities"].begin(), d["sensitivities"].end(),
                                          [](const nlohmann::json& x) { return x["quantity"] == "DR frequency"; });
    // The iterator is dereferenced below, which must not happen at the end of the list.
    ASSERT_NE(sensitivity, d["sensitivities"].end());
    EXPECT_EQ((*sensitivity)["step"], 0.1);
    // A step of 0.1 % at 4 GHz is 4 MHz, and f0 follows it almost fully: the report's +3.953 MHz
    // is within the 0.1 allowed.
    EXPECT_NEAR((*sensitivity)["delta_f0_mhz"].get<double>(), 4, 0.1);
}

// With every tolerance at 0 all 40 boards equal the nominal design, so the share that starts can
// only be 0 or 1 and exact comparison of the doubles is sound.
TEST(FragilityCommand, NoTolerancesGiveTheNominalVerdict) {
    // At RHO 0.9 the port-2 design has no load and does not start; the
    // port-1 design starts: p_start 0 and 1 exactly, and nothing is fragile.
    const SessionResult r = run_command(
        {"circuit", "demo_fet.s2p", "--at", "4", "--trials", "40", "--seed", "1", "--tolerance", "none", "--json"}, "",
        kCopy);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const nlohmann::json j = circuit_document(r.console);
    // The port-2 design comes first in the array and the port-1 design second.
    EXPECT_EQ(j["designs"][0]["monte_carlo"]["p_start"], 0.0);
    // A design that does not start even as designed gets null, not false: there is no working
    // state whose fragility could be judged.
    EXPECT_EQ(j["designs"][0]["fragile"], nullptr);
    EXPECT_EQ(j["designs"][1]["monte_carlo"]["p_start"], 1.0);
    EXPECT_EQ(j["designs"][1]["fragile"], false);
    EXPECT_EQ(j["designs"][1]["monte_carlo"]["f0_sigma_mhz"], 0.0);
    EXPECT_EQ(j["tolerances"]["length_um"], 0);
    // K >= 1: the branch parts and the load, no resonator to move (nor a
    // puck to place).
    const SessionResult puck =
        run_command({"circuit", "k_above_one.s2p", "--at", "4", "--dr-diameter", "6"}, "", kCopy);
    // Asking for a puck where there is no resonator is refused as a usage error, unlike resonator
    // tolerances, which are merely noted as not applying.
    EXPECT_EQ(puck.exit_status, 2);
    // rfind from position 0 matches only at the start, so the rest of the message is left open.
    EXPECT_EQ(
        puck.errors.rfind("mirdal: --dr-diameter (the resonator's puck) applies only when K < 1, but at 4 GHz", 0), 0u)
        << puck.errors;
    const SessionResult k = run_command({"circuit", "k_above_one.s2p", "--at", "4", "--json"}, "", kCopy);
    ASSERT_EQ(k.exit_status, 0) << k.errors;
    const nlohmann::json doc = circuit_document(k.console);
    for (const nlohmann::json& d : doc["designs"]) {
        EXPECT_TRUE(d["resonator_positions"].empty());
        // The resonator's tolerances have nothing to move: a note, not a
        // refusal.
        EXPECT_EQ(d["tolerances_not_applicable"], nlohmann::json({"rho=0.01", "dr=0.5%"}));
        // A design may have no sensitivities at all, and back() on an empty array is undefined.
        if (d["sensitivities"].empty()) continue;
        EXPECT_EQ(d["sensitivities"].back()["quantity"], "angle S22");
    }
    // Resonator tolerances the user names are accepted too. q0 joins the note only here, since at
    // its default of 0 % the JSON above did not list it.
    const SessionResult given =
        run_command({"circuit", "k_above_one.s2p", "--at", "4", "--tolerance", "q0=3%,dr=1%"}, "", kCopy);
    EXPECT_EQ(given.exit_status, 0) << given.errors;
    EXPECT_NE(joined(given.console).find("DR frequency 1 %, S 0.2 dB and 2 deg (rho=0.01, q0=3% and dr=1% do not "
                                         "apply: the design has no resonator.)"),
              std::string::npos)
        << given.console;
}

// Three things are covered: terms with their units reach the right JSON fields, "none" works in
// any position, and malformed or repeated options are refused with their exact message.
TEST(FragilityCommand, ToleranceOption) {
    const SessionResult r = run_command({"circuit", "demo_fet.s2p", "--at", "4", "--port", "1", "--tolerance",
                                         "none,length=0.05mm,part=1%,s=0.5dB/3deg,rho=0.002,q0=10%,dr=0.2%",
                                         "--json"},
                                        "", kCopy);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const nlohmann::json t = circuit_document(r.console)["tolerances"];
    // The length was given as 0.05 mm and is reported in micrometres.
    EXPECT_EQ(t["length_um"], 50);
    EXPECT_EQ(t["part_percent"], 1);
    // The load was not named after "none", so its default of 5 % is gone.
    EXPECT_EQ(t["load_percent"], 0);
    EXPECT_EQ(t["s_db"], 0.5);
    EXPECT_EQ(t["s_deg"], 3);
    EXPECT_EQ(t["rho"], 0.002);
    EXPECT_EQ(t["q0_percent"], 10);
    EXPECT_EQ(t["dr_percent"], 0.2);
    // "none" clears the defaults before the other terms wherever it stands.
    const struct {
        const char* order;
        double part_percent;
    } orders[] = {{"length=50um,none", 0}, {"none,length=50um", 0}, {"part=2%,none,length=50um", 2}};
    for (const auto& o : orders) {
        const SessionResult n =
            run_command({"circuit", "demo_fet.s2p", "--at", "4", "--port", "1", "--tolerance", o.order, "--json"}, "",
                        kCopy);
        ASSERT_EQ(n.exit_status, 0) << n.errors;
        // Starting from the earlier object keeps its full set of fields. All are set to 0 and only
        // length and part filled in, so the comparison also catches a default that "none" failed
        // to clear.
        nlohmann::json expected = t;
        for (auto& [name, value] : expected.items()) value = 0;
        expected["length_um"] = 50;
        expected["part_percent"] = o.part_percent;
        EXPECT_EQ(circuit_document(n.console)["tolerances"], expected) << o.order;
    }
    // Each --tolerance refusal ends with this list, which shows the terms with their default
    // values.
    const std::string terms =
        " (the terms: none, length=25um, part=5%, load=5%, er=2%, h=2%, rho=0.01, q0=0%, dr=0.5%, s=0.2dB/2deg)\n";
    // A puck larger than the wavelength in free space at 4 GHz is no
    // dielectric resonator there.
    const std::string puck =
        "--dr-diameter needs the resonator puck's diameter in mm, above 0 and at most 74.9481145 (the wavelength in "
        "free space at 4 GHz: a larger puck is no dielectric resonator there), and after a comma the gap it keeps "
        "from the device, from 0 to 74.9481145 mm (default 0.5 mm), not ";
    // Each message stands without the "mirdal: " prefix and the closing hint, which the loop adds.
    // Two cases show that "none" between two equal names does not lift the rule that each is given
    // once: "dr=1%,none,dr=2%" is still refused.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--tolerance", "part=5"}, "--tolerance: 'part=5' needs its unit, %" + terms},
        {{"--tolerance", "dr=0.5"}, "--tolerance: 'dr=0.5' needs its unit, %" + terms},
        {{"--tolerance", "dr=51%"}, "--tolerance: 'dr=51%' must lie from 0 to 50%" + terms},
        {{"--tolerance", "dr=1%,none,dr=2%"},
         "--tolerance: 'dr=2%' gives dr again, after 'dr=1%': give each once" + terms},
        {{"--tolerance", "length=-1um"}, "--tolerance: 'length=-1um' must lie from 0 to 1000um" + terms},
        {{"--tolerance", "stub=1%"}, "--tolerance: 'stub=1%' names no tolerance" + terms},
        {{"--tolerance", "s=0.2"},
         "--tolerance: 's=0.2' needs the magnitude in dB and the phase in deg, as s=0.2dB/2deg" + terms},
        {{"--tolerance", "loose"}, "--tolerance: 'loose' is not NAME=VALUE" + terms},
        {{"--tolerance", "length=25um,part=1%,length=50um"},
         "--tolerance: 'length=50um' gives length again, after 'length=25um': give each once" + terms},
        {{"--tolerance", "s=0.2dB,none,s=2deg"},
         "--tolerance: 's=2deg' gives s again, after 's=0.2dB': give each once" + terms},
        {{"--trials", "0"}, "--trials needs a whole number of trials from 1 to 100000000, not '0'\n"},
        {{"--seed", "7"}, "--seed is the Monte Carlo's, which needs --trials N\n"},
        {{"--trials", "5", "--seed", "-1"}, "--seed needs a whole number from 0 to 18446744073709551615, not '-1'\n"},
        {{"--dr-diameter", "0"}, puck + "'0'\n"},
        {{"--dr-diameter", "1e11"}, puck + "'1e11'\n"},
        {{"--dr-diameter", "1e300"}, puck + "'1e300'\n"},
        {{"--dr-diameter", "30,75"}, puck + "'30,75'\n"},
        {{"--dr-diameter", "30,-1"}, puck + "'30,-1'\n"},
        {{"--jobs", "0"}, "--jobs needs a number of threads from 1 to 256, not '0'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"circuit", "demo_fet.s2p", "--at", "4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SessionResult e = run_command(args, "", kCopy);
        EXPECT_EQ(e.exit_status, 2) << c.message;
        // The whole of standard error is compared, so no second message may accompany the refusal.
        EXPECT_EQ(e.errors, "mirdal: " + c.message + "Try 'mirdal circuit --help'.\n");
        EXPECT_EQ(e.console, "");
    }
    // The largest puck and gap there are: the position is a few half waves out.
    const SessionResult largest =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--port", "2", "--rho", "0.95", "--dr-diameter",
                     "74.948,74.948"}, "", kCopy);
    // The puck needs 74.948 / 2 + 74.948 = 112.4 mm. Six half waves of 14.51 mm beyond 11.82 mm
    // reach only 98.9 mm, and the seventh gives 113.4 mm.
    EXPECT_EQ(largest.exit_status, 0) << largest.errors;
    EXPECT_NE(joined(largest.console).find("A puck of 74.95 mm keeps 74.95 mm from the device's reference plane first "
                                           "at 113.4 mm (DIST + 7 lambda_g/2"),
              std::string::npos)
        << largest.console;
}

TEST(FragilityCommand, HistogramsInThePicture) {
    const SessionResult r = run_command(monte_carlo({"--seed", "2", "--port", "1", "--plot", "-"}), "", kCopy);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    // libxml2 returns null when the picture is not well-formed XML, and XML_PARSE_NONET keeps the
    // parser from fetching anything over the network.
    xmlDocPtr doc =
        xmlReadMemory(r.console.data(), static_cast<int>(r.console.size()), "mc.svg", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(element_with_id(doc, "d0-histogram0"), nullptr);
    EXPECT_NE(element_with_id(doc, "d0-histogram1"), nullptr);
    // The caller owns the parsed document, and its elements go with it, so it is freed only after
    // both lookups.
    xmlFreeDoc(doc);
    const std::vector<std::string> texts = self_contained_texts(r.console);
    // The port-1 design starts on every board drawn, hence 120 of 120.
    EXPECT_TRUE(shows(texts, "f0 of the 120 boards that start (of 120, seed 2)"));
    EXPECT_TRUE(shows(texts, "as designed"));
}

}  // namespace
}  // namespace mirdal::testing

namespace mirdal::testing {
namespace {

// The scan is run once as a table and once as CSV on three threads, and the two are walked in
// step: each CSV row must find its mark in words on the matching table line.
TEST(FragilityCommand, ScanMarksEachPoint) {
    const SessionResult table = run_command({"scan", "demo_fet.s2p", "--fragile"}, "", kCopy);
    ASSERT_EQ(table.exit_status, 0) << table.errors;
    const SessionResult csv = run_command({"scan", "demo_fet.s2p", "--fragile", "--csv", "--jobs", "3"}, "", kCopy);
    ASSERT_EQ(csv.exit_status, 0) << csv.errors;
    const std::vector<std::string> rows = split_lines(csv.console);
    // The CSV ends its lines with CR LF and the CR stays on each split line, so the heading and
    // the marks below are compared with "\r" included.
    EXPECT_NE(rows[0].find(",status,fragile\r"), std::string::npos);
    // The CSV's mark and the table's words, row by row: the same rule.
    std::size_t t = 0;
    const std::vector<std::string> lines = split_lines(table.console);
    int fragile = 0, robust = 0;
    // Row 0 is the heading, so the points start at 1.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string mark = rows[i].substr(rows[i].rfind(',') + 1);
        while (t < lines.size() && lines[t].find("  ok") == std::string::npos) ++t;
        // If the table has fewer point lines than the CSV, the test stops here before reading past
        // the end.
        ASSERT_LT(t, lines.size());
        // Stepping t past the line just used pairs each table line with one CSV row only.
        const std::string& words = lines[t++];
        // At the band's ends f0 lies on its edge: the count cannot judge
        // there, and the mark claims no more than that.
        const bool end = i == 1 || i + 1 == rows.size();
        // A mark that is neither yes nor no is explained in words by the point's place: at either
        // end of the band it cannot be judged, and elsewhere no design starts.
        const char* expected = mark == "yes\r" ? "; fragile"
                               : mark == "no\r" ? "; not fragile"
                               : end            ? "; cannot be judged"
                                                : "; no design starts";
        fragile += mark == "yes\r";
        robust += mark == "no\r";
        EXPECT_NE(words.find(expected), std::string::npos) << words;
    }
    // Both marks must occur in the example, or the loop would have passed without testing one of
    // them.
    EXPECT_GT(fragile, 0);
    EXPECT_GT(robust, 0);
    // The same marks on one thread, and the plot's strip where they are fragile.
    EXPECT_EQ(run_command({"scan", "demo_fet.s2p", "--fragile", "--csv", "--jobs", "1"}, "", kCopy).console,
              csv.console);
    const SessionResult plot = run_command({"scan", "demo_fet.s2p", "--fragile", "--plot", "-"}, "", kCopy);
    // The strip is found by its element id in the SVG text, which "-" sends to standard output.
    EXPECT_NE(plot.console.find("id=\"fragile-f0\""), std::string::npos);
    // Without --fragile the scan is as it was.
    EXPECT_EQ(run_command({"scan", "demo_fet.s2p", "--csv"}, "", kCopy).console, example("demo_fet.scan.csv"));
}

}  // namespace
}  // namespace mirdal::testing
