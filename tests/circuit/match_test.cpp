// The load's networks against their chain matrices: each form presents the
// design's load at f0 and the same admittance as the ABCD model at every
// frequency; what can be built, and which network a design takes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "abcd.h"
#include "json_schema.h"
#include "session_runner.h"
#include "tools.h"
#include "circuit/match.h"
#include "microstrip/line.h"

namespace mirdal::circuit {
namespace {

constexpr double kF0 = 4;

// Loads of the designs: far above 50 ohm with either tuning (the example's
// 623.8 ohm and 1012 ohm at port 2 and 1), near 50 ohm, below it (the series
// form's few ohm), and a real load of a three-admittance design.
struct Load {
    const char* name;
    Complex y;
    bool series_tuning;
};
const Load kLoads[] = {
    {"623.8 ohm, inductive tuning", {0.08015, -1.359}, false},
    {"1012 ohm, inductive tuning", {0.04943, -0.8887}, false},
    {"16354 ohm, capacitive tuning", {50.0 / 16354, 0.7}, false},
    {"near 50 ohm", {0.9, 0.2}, false},
    {"4 ohm in series with 30 ohm", {1.0 / Complex(4.0 / 50, 30.0 / 50)}, true},
    {"3 ohm in series with -10 ohm", {1.0 / Complex(3.0 / 50, -10.0 / 50)}, true},
    {"real 250 ohm", {0.2, 0}, false},
};

TEST(Match, EveryFormPresentsTheLoadAtF0AndAgreesWithItsChainMatrices) {
    for (const Load& load : kLoads) {
        SCOPED_TRACE(load.name);
        const std::vector<Match> all = match_networks(load.y, load.series_tuning, kBuiltinLine, kF0, BuildRules{});
        ASSERT_EQ(all.size(), 5u);
        for (const Match& m : all) {
            SCOPED_TRACE(m.title());
            ASSERT_EQ(m.elements.back().kind, ElementKind::resistor);
            EXPECT_EQ(m.elements.back().value, 50);
            const Complex at_f0 = testing::abcd_admittance(m, kF0, kF0);
            EXPECT_LT(std::abs(at_f0 - load.y), 1e-9 * std::abs(load.y)) << at_f0;
            EXPECT_LT(std::abs(m.admittance_at(kF0) - load.y), 1e-9 * std::abs(load.y));
            for (double f : {2.0, 3.3, 5.1, 9.7, 17.0}) {
                const Complex ours = m.admittance_at(f), model = testing::abcd_admittance(m, f, kF0);
                EXPECT_LT(std::abs(ours - model), 1e-9 * (1 + std::abs(model))) << f << " GHz";
            }
            for (const MatchElement& e : m.elements) {
                EXPECT_GT(e.value, 0);
                if (!e.is_line()) continue;
                // Each strip's width is the line model's for its impedance, or
                // the network says that the model has none.
                const double z = microstrip::quasi_static(kBuiltinLine.ER, e.width_mm / kBuiltinLine.H).impedance;
                if (std::fabs(z - e.impedance_ohm) > 1e-6 * e.impedance_ohm) {
                    EXPECT_NE(m.why_not_buildable.find("the line model has no strip of that impedance"),
                              std::string::npos);
                }
                EXPECT_NEAR(e.guide_wavelength_mm, microstrip::guide_wavelength_mm(e.strip, kF0, e.impedance_ohm),
                            1e-12);
            }
        }
        // The forms in their order, the single stubs shorter first.
        EXPECT_EQ(all[0].form, MatchForm::stub);
        EXPECT_EQ(all[2].form, MatchForm::lumped);
        EXPECT_EQ(all[4].form, MatchForm::quarter_wave);
        auto length = [](const Match& m) {
            double sum = 0;
            for (const MatchElement& e : m.elements) sum += e.is_line() ? e.value : 0;
            return sum;
        };
        EXPECT_LE(length(all[0]), length(all[1]));
        // The quarter-wave line a quarter of its own guide wavelength, the
        // tuning part where the tuning asks for it.
        const MatchElement& quarter = all[4].elements[all[4].elements.size() - 2];
        EXPECT_NEAR(quarter.value, quarter.guide_wavelength_mm / 4, 1e-12);
        if (all[4].elements.size() == 3) {
            EXPECT_EQ(all[4].elements[0].connection, load.series_tuning ? Connection::series : Connection::shunt);
        }
    }
}

TEST(Match, DefaultIsTheFirstBuildableFormAndEachThatCannotSaysWhy) {
    // 623.8 ohm on the built-in substrate: the quarter-wave line of 176.6
    // ohm is 0.0044 mm wide; the single stub on 50 ohm line builds.
    const std::vector<Match> all = match_networks({0.08015, -1.359}, false, kBuiltinLine, kF0, BuildRules{});
    EXPECT_TRUE(all[0].buildable) << all[0].why_not_buildable;
    EXPECT_FALSE(all[4].buildable);
    EXPECT_EQ(all[4].why_not_buildable,
              "the line of 176.6 ohm is 0.004443 mm wide, narrower than the 0.1 mm that can be etched");
    EXPECT_EQ(chosen_match(all, std::nullopt), 0u);
    EXPECT_EQ(chosen_match(all, MatchForm::lumped), 2u);
    // Asked for, the quarter-wave line is built though it cannot be etched.
    EXPECT_EQ(chosen_match(all, MatchForm::quarter_wave), 4u);

    // Where the tuning part is too small to buy, the quarter-wave form
    // names it; a finer etch does not make its line, whose W/H 0.007 lies
    // below the strips the line model holds.
    BuildRules fine;
    fine.min_width_mm = 0.001;
    const std::vector<Match> small = match_networks({0.08015, 0.01}, false, kBuiltinLine, kF0, fine);
    const std::string below_model =
        "; the line of 176.6 ohm is 0.004443 mm wide, narrower than the line model holds (0.00635 mm, W/H 0.01)";
    EXPECT_EQ(small[4].why_not_buildable,
              "the shunt capacitor of 0.007958 pF is below 0.1 pF, the smallest that can be bought" + below_model);
    // An inductor beyond 100 nH: a tiny shunt susceptance at f0.
    const std::vector<Match> big = match_networks({0.08015, -0.01}, false, kBuiltinLine, kF0, fine);
    EXPECT_EQ(big[4].why_not_buildable,
              "the shunt inductor of 198.9 nH is above 100 nH, the largest that can be bought" + below_model);

    // A load across terminals that are not grounded: no line can be built,
    // the lumped section can; and a strip wider than W/H 100.
    BuildRules floating;
    floating.grounded = false;
    floating.floating_why = "no ground";
    const std::vector<Match> across = match_networks(0.2, false, kBuiltinLine, kF0, floating);
    EXPECT_EQ(across[0].why_not_buildable.substr(0, 28), "the line of 50 ohm: no groun");
    EXPECT_FALSE(across[1].buildable);
    EXPECT_EQ(chosen_match(across, std::nullopt), 2u);
    const std::vector<Match> low = match_networks(1.0 / 0.0004, false, kBuiltinLine, kF0, BuildRules{});
    EXPECT_EQ(low[4].why_not_buildable.find("wider than the line model holds (63.5 mm, W/H 100)") == std::string::npos,
              false)
        << low[4].why_not_buildable;

    // Each reason in brief too, for the ranking's line: the element, then why.
    const struct {
        const Match& m;
        const char* brief;
    } briefs[] = {
        {all[4], "the line of 176.6 ohm: 0.004443 mm wide, etched from 0.1 mm"},
        {small[4], "the shunt capacitor of 0.007958 pF: bought from 0.1 pF; the line of 176.6 ohm: 0.004443 mm "
                   "wide, the line model's narrowest 0.00635 mm"},
        {big[4], "the shunt inductor of 198.9 nH: bought up to 100 nH; the line of 176.6 ohm: 0.004443 mm wide, "
                 "the line model's narrowest 0.00635 mm"},
        {across[0], "the line of 50 ohm: its pair touches no ground; the short stub: its pair touches no ground"},
    };
    for (const auto& b : briefs) EXPECT_EQ(b.m.why_not_buildable_brief, b.brief) << b.m.why_not_buildable;
    EXPECT_NE(low[4].why_not_buildable_brief.find(" mm wide, the line model's widest 63.5 mm"), std::string::npos)
        << low[4].why_not_buildable_brief;
    EXPECT_EQ(all[0].why_not_buildable_brief, "");
}

TEST(Match, PullingLoadStandsInPlaceOfTheResistor) {
    // A real reflection is a resistor of another value in its place.
    Match pulled = match_networks({0.08015, -1.359}, false, kBuiltinLine, kF0, BuildRules{})[0];
    Match by_hand = pulled;
    pulled.load_reflection = 0.2;
    by_hand.elements.back().value = 50 * 1.2 / 0.8;
    for (double f : {kF0, 5.0})
        EXPECT_LT(std::abs(pulled.admittance_at(f) - by_hand.admittance_at(f)), 1e-12 * std::abs(by_hand.admittance_at(f)));
}

// The network's path on the Smith chart: from the 50 ohm resistor, element
// by element towards the port, each on its circle, ending at the load the
// network presents.
TEST(Match, PathRunsFromTheResistorAlongEachElementsCircleToTheLoad) {
    auto gamma = [](Complex y) { return (1.0 - y) / (1.0 + y); };
    for (const Load& load : kLoads) {
        SCOPED_TRACE(load.name);
        for (const Match& m : match_networks(load.y, load.series_tuning, kBuiltinLine, kF0, BuildRules{})) {
            SCOPED_TRACE(m.title());
            const std::vector<PathStep> path = m.path_at(kF0, 0.01);
            ASSERT_EQ(path.size(), m.elements.size() - 1);  // every element but the resistor
            EXPECT_LT(std::abs(path.front().admittances.front() - 1.0), 1e-12);
            EXPECT_LT(std::abs(path.back().admittances.back() - load.y), 1e-9 * std::abs(load.y));
            for (std::size_t k = 0; k < path.size(); ++k) {
                const PathStep& step = path[k];
                const MatchElement& e = m.elements[step.element];
                SCOPED_TRACE(element_kind_name(e.kind));
                EXPECT_EQ(step.element, m.elements.size() - 2 - k);  // from the resistor towards the port
                if (k > 0) {
                    EXPECT_EQ(step.admittances.front(), path[k - 1].admittances.back());
                }
                const std::vector<Complex>& y = step.admittances;
                ASSERT_GE(y.size(), 2u);
                // What stays the same along the element: the reflection about
                // a line's own impedance, the conductance beside a shunt part
                // or stub, the resistance beside a series part.
                auto kept = [&](Complex a) {
                    if (e.kind == ElementKind::line) {
                        const double yc = 50 / e.impedance_ohm;
                        return std::abs((yc - a) / (yc + a));
                    }
                    return e.connection == Connection::shunt ? a.real() : (1.0 / a).real();
                };
                for (std::size_t i = 1; i < y.size(); ++i) {
                    EXPECT_NEAR(kept(y[i]), kept(y[0]), 1e-9 * (1 + std::abs(kept(y[0]))));
                    EXPECT_LE(std::abs(gamma(y[i]) - gamma(y[i - 1])), 0.01 + 1e-12);
                }
            }
        }
    }
}

// The JSON's network read as a user would: its elements from the port to the
// resistor, each line by its impedance and its guide wavelength at f0, each
// part by its value; at f0 they present the design's load, G_L and the
// tuning at the port (K < 1) or G_L across the pair (K >= 1).
Complex json_network_admittance(const nlohmann::json& m, double f0) {
    const Complex j{0, 1};
    const double w = 2 * std::numbers::pi * f0 * 1e9;
    testing::Abcd total{1, 0, 0, 1};
    double load = 0;
    for (const auto& e : m["elements"]) {
        const std::string kind = e["kind"], how = e["connection"];
        const double v = e["value"];
        if (kind == "resistor") {
            load = v;
            break;
        }
        double theta = 0, z0 = 0;
        if (e.contains("impedance_ohm")) {
            z0 = e["impedance_ohm"];
            theta = 2 * std::numbers::pi * v / e["guide_wavelength_mm"].get<double>();
        }
        Complex z = kind == "open_stub"    ? -j * z0 / std::tan(theta)
                    : kind == "short_stub" ? j * z0 * std::tan(theta)
                    : kind == "capacitor"  ? 1.0 / (j * w * v * 1e-12)
                                           : j * w * v * 1e-9;
        if (kind == "line")
            total = testing::chain(total, {std::cos(theta), j * z0 * std::sin(theta), j * std::sin(theta) / z0,
                                           std::cos(theta)});
        else
            total = testing::chain(total, how == "series" ? testing::Abcd{1, z, 0, 1} : testing::Abcd{1, 0, 1.0 / z, 1});
    }
    return 50.0 / ((total[0] * load + total[1]) / (total[2] * load + total[3]));
}

TEST(Match, JsonNetworksPresentTheLoadAtF0) {
    const struct {
        const char* file;
        std::vector<std::string> args;
    } cases[] = {
        {"examples/demo_fet.s2p", {"--at", "4", "--rho", "0.95"}},
        {"examples/demo_fet.s2p", {"--at", "4", "--rho", "0.95", "--match", "lumped", "--line", "3.55,0.508"}},
        {"tests/circuit/k_above_one.s2p", {"--at", "4"}},
        // The series form: by default on a low-impedance port, asked for on the example.
        {"tests/circuit/low_impedance.s2p", {"--at", "10", "--rho", "0.99"}},
        {"examples/demo_fet.s2p", {"--at", "4", "--rho", "0.95", "--form", "series"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"circuit", testing::source_path(c.file), "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::SessionResult r = testing::run_command(args);
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const nlohmann::json doc = testing::circuit_document(r.console);
        int checked = 0;
        for (const auto& d : doc["designs"]) {
            if (d["match"].is_null()) continue;
            SCOPED_TRACE(d["output"].get<std::string>());
            // The load the design asks for: G_L with its tuning susceptance,
            // or in the series form R_L with its tuning reactance in series.
            const nlohmann::json& load = d["load"];
            const Complex want =
                d["form"] == "series"
                    ? 50.0 / Complex(load["series_resistance_ohm"].get<double>(), load["tuning_reactance_ohm"].get<double>())
                    : Complex(load["conductance_y0"].get<double>(),
                              load.contains("tuning_susceptance_y0") ? load["tuning_susceptance_y0"].get<double>() : 0.0);
            for (const auto& m : d["match"]["networks"]) {
                const Complex got = json_network_admittance(m, doc["frequency_ghz"].get<double>());
                EXPECT_LT(std::abs(got - want), 1e-9 * std::abs(want)) << m["form"] << " " << m["solution"];
                // A line's width is etchable by the rule, or the network says why not.
                for (const auto& e : m["elements"])
                    if (e.contains("width_mm") && (e["width_mm"].is_null() || e["width_mm"].get<double>() < 0.1)) {
                        EXPECT_FALSE(m["buildable"].get<bool>());
                    }
            }
            const bool lumped = std::find(c.args.begin(), c.args.end(), "lumped") != c.args.end();
            EXPECT_EQ(d["match"]["form"], lumped ? "lumped" : "stub");
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

// Every network of several designs built as printed and modelled apart from
// the program, by scikit-rf (tests/circuit/networks_by_skrf.py): its lines
// and stubs by skrf's own microstrip model of the printed width on the
// substrate (Hammerstad and Jensen's impedance, zero thickness, no loss,
// Kirschning and Jansen's dispersion), its parts ideal. At f0 each presents
// the load the design asks for, in reflection |Gamma - Gamma_asked| (50 ohm):
//  - rounding of the printed four digits: at most 0.0016 measured on these
//    designs, bound here at 0.002 (as the printed against the JSON's digits);
//  - the two line models apart: the program's guide wavelength is up to
//    0.6 % shorter than skrf's (its 298 mm GHz where light's is 299.79, partly
//    made up on ER 9.8 by its dispersion formula: 0.04 % on the 50 ohm line at
//    4 GHz, 0.5 % on a 176.6 ohm one; 0.5 to 0.6 % on ER 3.55 and 2.2), which
//    moves a network of lines by up to 0.0066 on ER 9.8 and 0.024 on
//    ER 3.55 (the longer single stub): bound at 0.03;
//  - lumped parts: the models agree to 1e-12 on the JSON's digits.
// Every printed width is etchable by the rule, or the report and the JSON
// say that its network cannot be built and why.
TEST(MatchBySkrf, EveryNetworkAsPrintedPresentsTheLoadAskedFor) {
    if (testing::run_python("import numpy\nif not hasattr(numpy, 'complex'): numpy.complex = complex\n"
                            "import skrf.media\nprint('ok')\n") != "ok\n")
        GTEST_SKIP() << "no scikit-rf for /usr/bin/python3";
    constexpr double kRounding = 0.002, kWithLines = 0.03, kLumpedExact = 1e-12;
    const struct {
        const char* file;
        std::vector<std::string> args;
    } cases[] = {
        {"examples/demo_fet.s2p", {"--at", "4", "--rho", "0.95"}},
        {"examples/demo_fet.s2p", {"--at", "4", "--rho", "0.95", "--line", "3.55,0.508"}},
        {"examples/demo_fet.s2p", {"--at", "12", "--rho", "0.95"}},
        {"tests/circuit/spurious.s2p", {"--at", "10"}},
        {"tests/circuit/k_above_one.s2p", {"--at", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.args[1] + (c.args.size() > 4 ? " " + c.args[5] : ""));
        testing::ScratchFolder dir;
        std::vector<std::string> args = {"circuit", testing::source_path(c.file)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::SessionResult text = testing::run_command(args);
        args.push_back("--json");
        const testing::SessionResult json = testing::run_command(args);
        ASSERT_EQ(text.exit_status, 0) << text.errors;
        std::ofstream(dir / "report.txt") << text.console;
        std::ofstream(dir / "report.json") << json.console;
        const std::string command = std::string(testing::kPython) + " " +
                                    testing::source_path("tests/circuit/networks_by_skrf.py") + " " + (dir / "report.txt") +
                                    " " + (dir / "report.json") + " kirschningjansen 2>" + (dir / "errors.txt");
        std::string out;
        std::FILE* p = ::popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        while (std::size_t k = std::fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        ASSERT_EQ(::pclose(p), 0) << out << testing::read_file(dir / "errors.txt");

        std::map<std::string, std::set<std::string>> forms;  // per design
        std::istringstream rows(out);
        std::string row;
        while (std::getline(rows, row)) {
            std::istringstream cells(row);
            std::string output, form, solution, buildable, printed, full, rounding, rule;
            ASSERT_TRUE(std::getline(cells, output, '\t') && std::getline(cells, form, '\t') &&
                        std::getline(cells, solution, '\t') && std::getline(cells, buildable, '\t') &&
                        std::getline(cells, printed, '\t') && std::getline(cells, full, '\t') &&
                        std::getline(cells, rounding, '\t') && std::getline(cells, rule))
                << row;
            SCOPED_TRACE(row);
            forms[output].insert(form + " " + solution);
            EXPECT_EQ(rule, "ok");
            if (printed == "no-strip") {  // no strip to build: only where the network says it cannot be built
                EXPECT_EQ(buildable, "false");
                continue;
            }
            EXPECT_LE(std::stod(rounding), kRounding);
            EXPECT_LE(std::stod(printed), form == "lumped" ? kRounding : kWithLines);
            EXPECT_LE(std::stod(full), form == "lumped" ? kLumpedExact : kWithLines);
        }
        // Every form at every design with a load: both ports, or the two
        // pairs of k_above_one at 4 GHz with one (B-C has no parts there).
        EXPECT_EQ(forms.size(), 2u) << out;
        for (const auto& [output, seen] : forms)
            EXPECT_EQ(seen, (std::set<std::string>{"stub 1", "stub 2", "lumped 1", "lumped 2", "quarter-wave 1"}))
                << output;
    }
}

}  // namespace
}  // namespace mirdal::circuit
