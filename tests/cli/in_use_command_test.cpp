// The estimates of use as `mirdal circuit` shows them: the noise figure at
// the resonator's termination against scikit-rf's on the same file, every
// input taken by default said as assumed in the report and the JSON, what
// is missing said where an estimate cannot be made, the options' ranges,
// and the phase-noise curve in the picture.
#include <cmath>
#include <complex>
#include <sstream>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "json_schema.h"
#include "plot/circuit_plot.h"
#include "session_runner.h"
#include "svg_check.h"
#include "tools.h"

namespace mirdal::testing {
namespace {

using nlohmann::json;

const std::string kCopyFiles = "cp '" + source_path("examples/demo_fet.s2p") + "' '" +
                               source_path("tests/circuit/k_above_one.s2p") + "' '" +
                               source_path("tests/circuit/spurious.s2p") + "' '" +
                               source_path("tests/circuit/flat_dro.s2p") + "' .";

json circuit_json(std::vector<std::string> args) {
    args.insert(args.begin(), "circuit");
    args.push_back("--json");
    const SessionResult r = run_command(args, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    return circuit_document(r.console);
}

// The report's words, each run of blanks and line ends one blank.
std::string words_of(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

// The resonator side of each design on port 2 (port 1 the input, as the
// file's noise lines are) at frequencies of the file's noise lines and at
// several couplings: scikit-rf's noise figure of the same file at that
// source reflection.
TEST(InUseCommand, NoiseFigureAtTheResonatorAgreesWithScikitRf) {
    struct Source {
        std::string at, rho;
        double f_hz;
        std::complex<double> gamma_s;
        double nf_db;
    };
    std::vector<Source> sources;
    for (const auto& [at, rho] : {std::pair{"4", "0.95"}, {"4", "0.92"}, {"6", "0.95"}, {"8", "0.99"}}) {
        const json j = circuit_json({"demo_fet.s2p", "--at", at, "--rho", rho, "--port", "2"});
        const json& pn = j["designs"][0]["phase_noise"];
        ASSERT_TRUE(pn.is_object()) << at << " " << rho;
        const json& gs = pn["source_reflection"];
        sources.push_back({at, rho, std::stod(at) * 1e9, {gs["real"].get<double>(), gs["imag"].get<double>()},
                           pn["noise_figure_db"].get<double>()});
        EXPECT_EQ(pn["noise_parameters"]["input_port"], 1);
    }
    std::ostringstream script;
    script.precision(17);
    script << "import numpy, skrf\nn = skrf.Network('" << source_path("examples/demo_fet.s2p") << "')\n";
    for (const Source& s : sources)
        script << "k = list(n.frequency.f).index(" << s.f_hz << ")\ng = complex(" << s.gamma_s.real() << ", "
               << s.gamma_s.imag() << ")\n"
               << "print('NF', repr(float(10 * numpy.log10(numpy.real(n.nf(50 * (1 + g) / (1 - g))[k])))))\n";
    const std::string out = run_python(script.str());
    if (out.empty()) GTEST_SKIP() << "no scikit-rf for /usr/bin/python3";
    std::istringstream theirs(out);
    for (const Source& s : sources) {
        // scikit-rf may print notes of its own before the figures.
        std::string tag;
        while (theirs >> tag && tag != "NF") {
        }
        double nf = 0;
        ASSERT_TRUE(theirs >> nf);
        EXPECT_NEAR(s.nf_db, nf, 1e-9) << s.at << " GHz, RHO " << s.rho << ", source " << s.gamma_s;
    }
}

TEST(InUseCommand, EveryDefaultIsSaidAsAssumed) {
    const SessionResult r = run_command({"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95"}, "", kCopyFiles);
    EXPECT_EQ(r.exit_status, 0);
    for (const char* words : {"In use, estimates from small-signal data:", "Phase noise by Leeson's form",
                              "Ps 10 dBm, the power at the device (assumed; --power DBM gives it)",
                              // The file's first comment says "GaAs FET".
                              "fc 10 MHz, the flicker corner (assumed): the usual one of a GaAs FET (10 MHz to "
                              "100 MHz), the kind fet from the file's comment 'MRD-F41 GaAs FET, demonstration "
                              "device of the mirdal examples (not a real part)'; the figures rest on that "
                              "assumption, and --flicker HZ gives the device's own",
                              "VSWR 1.5 (assumed; --vswr gives it)", "-40 to 85 degrees C (assumed; --temp T1,T2",
                              "tau_f 0 ppm/K (assumed; --tauf gives it)", "needs the device's saturated output power",
                              "turned to port 2 as the input through the noise correlation matrix"})
        EXPECT_NE(words_of(r.console).find(words), std::string::npos) << words;

    const json j = circuit_json({"demo_fet.s2p", "--at", "4", "--rho", "0.95"});
    for (const json& d : j["designs"]) {
        EXPECT_EQ(d["phase_noise"]["assumed"], json({"power_dbm", "flicker_hz"}));
        EXPECT_EQ(d["pulling"]["assumed"], json({"vswr"}));
        EXPECT_EQ(d["temperature"]["assumed"], json({"tauf_ppm_per_k", "range_c"}));
        EXPECT_EQ(d["phase_noise"]["power_dbm"], 10);
        EXPECT_EQ(d["phase_noise"]["flicker_hz"], 1e7);
        EXPECT_EQ(d["phase_noise"]["flicker_from"], "device kind");
        EXPECT_EQ(d["phase_noise"]["device_kind"], "fet");
        EXPECT_EQ(d["phase_noise"]["flicker_range_hz"], json({1e7, 1e8}));
        EXPECT_EQ(d["pulling"]["vswr"], 1.5);
        EXPECT_EQ(d["temperature"]["range_c"], json({-40, 85}));
        EXPECT_TRUE(d["output_power_dbm"].is_null());
        EXPECT_GT(d["power_gain"].get<double>(), 1);
        EXPECT_EQ(d["phase_noise"]["offsets_hz"], json({1e2, 1e3, 1e4, 1e5, 1e6, 1e7}));
    }

    const std::vector<std::string> given = {"demo_fet.s2p", "--at", "4", "--rho", "0.95", "--power", "13",
                                            "--flicker", "20000", "--vswr", "2", "--tauf", "-3", "--temp", "0,60",
                                            "--psat", "18"};
    std::vector<std::string> args = given;
    args.insert(args.begin(), "circuit");
    const SessionResult ok = run_command(args, "", kCopyFiles);
    EXPECT_EQ(ok.exit_status, 0) << ok.errors;
    EXPECT_EQ(ok.console.find("assumed"), std::string::npos);
    // 4 GHz x -3 ppm/K x 60 K = -0.72 MHz; Psat 18 dBm given.
    EXPECT_NE(words_of(ok.console).find("f0 drifts by -0.72 MHz"), std::string::npos);
    EXPECT_NE(words_of(ok.console).find("Psat 18 dBm (given). Into the design's own load"), std::string::npos);
    EXPECT_NE(words_of(ok.console).find("The upper bound for an optimally loaded device, Johnson's Posc"), std::string::npos);
    // Every input echoed as it was given, to its last digit.
    const SessionResult digits = run_command({"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--port", "2",
                                              "--temp=-273.15,1000", "--psat", "18.123456", "--vswr", "1.23456",
                                              "--tauf", "0.123456", "--power", "7.654321"},
                                             "", kCopyFiles);
    for (const char* echo : {"Temperature from -273.15 to 1000 degrees C (given)", "Psat 18.123456 dBm (given)",
                             "VSWR 1.23456 (given)", "tau_f 0.123456 ppm/K (given)", "Ps 7.654321 dBm"})
        EXPECT_NE(words_of(digits.console).find(echo), std::string::npos) << echo;
    // The design's own load gets an estimate, never above Johnson's bound.
    const json with_psat = circuit_json(given);
    for (const json& d : with_psat["designs"]) {
        ASSERT_TRUE(d["load_power_dbm"].is_number());
        EXPECT_LE(d["load_power_dbm"].get<double>(), d["output_power_dbm"].get<double>());
        EXPECT_EQ(d["load_power"]["load_ohm"], 50 / d["load"]["conductance_y0"].get<double>());
    }
}

TEST(InUseCommand, WhatIsMissingIsSaid) {
    // No noise lines in the file: F and L(fm) wait for --nf (port 1 starts; port 2 oscillates far from f0).
    const json none = circuit_json({"spurious.s2p", "--at", "4", "--rho", "0.95", "--port", "1"});
    const json& pn = none["designs"][0]["phase_noise"];
    EXPECT_TRUE(pn["noise_figure_db"].is_null());
    EXPECT_EQ(pn["missing"], "the file has no noise data");
    EXPECT_TRUE(pn["dbc_per_hz"].empty());
    const json given = circuit_json({"spurious.s2p", "--at", "4", "--rho", "0.95", "--port", "1", "--nf", "2"});
    EXPECT_EQ(given["designs"][0]["phase_noise"]["noise_figure_db"], 2);
    EXPECT_EQ(given["designs"][0]["phase_noise"]["dbc_per_hz"].size(), 6u);

    // K >= 1: no one termination is the source; no resonator, so no Q_L,
    // no Q_ext and no drift of its own; pulling still by the count.
    const SessionResult r = run_command({"circuit", "k_above_one.s2p", "--at", "4"}, "", kCopyFiles);
    const std::string words = words_of(r.console);
    EXPECT_NE(words.find("F unknown: the file's noise data do not define it for this network"), std::string::npos);
    EXPECT_NE(words.find("needs a resonator's Q_ext: none here"), std::string::npos);
    EXPECT_NE(words.find("no dielectric resonator, so the drift is the device's"), std::string::npos);
    EXPECT_NE(words.find("the network's own, f0/(2 G_L) dIm Y_T/df at the load's terminals; below 10"),
              std::string::npos);
    EXPECT_NE(words.find("no resonator worth the name holds the frequency"), std::string::npos);
    const json k = circuit_json({"k_above_one.s2p", "--at", "4", "--nf", "3"});
    for (const json& d : k["designs"]) {
        if (!d["starts"].get<bool>()) {
            EXPECT_TRUE(d["phase_noise"].is_null());
            continue;
        }
        EXPECT_TRUE(d["phase_noise"]["source_reflection"].is_null());
        EXPECT_TRUE(d["phase_noise"]["loaded_q"].is_null());
        // One Q for the design: the phase noise's is the half bandwidth's.
        EXPECT_EQ(d["phase_noise"]["operating_q"], d["loaded_q"]);
        EXPECT_EQ(d["phase_noise"]["operating_q_of"], "network");
        EXPECT_EQ(d["phase_noise"]["resonator_worth_the_name"], d["loaded_q"].get<double>() >= 10);
        EXPECT_EQ(d["phase_noise"]["dbc_per_hz"].size(), 6u);
        EXPECT_TRUE(d["pulling"]["estimate_mhz"].is_null());
        EXPECT_TRUE(d["temperature"]["drift_mhz"].is_null());
        EXPECT_EQ(d["pulling"]["phases"], 72);
    }
}

// A noise line that is not physical at f0: no noise figure from the lines
// around it, but the reason, and a JSON document that meets its schema.
TEST(InUseCommand, UnphysicalNoiseAtF0IsNoNoiseData) {
    const std::string setup = kCopyFiles + " && sed 's/^4        0.46  0.736    45.0  0.383/4 0.46 0.736 45 -0.383/' "
                                           "demo_fet.s2p > rn.s2p";
    for (const char* at : {"4", "4.5", "3.5"}) {
        SCOPED_TRACE(at);
        const SessionResult r = run_command({"circuit", "rn.s2p", "--at", at, "--rho", "0.95", "--json"}, "", setup);
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        EXPECT_NE(r.errors.find("rn.s2p:41: warning: the noise line at 4 GHz is not physical and is left out: Rn >= 0, "
                                "but its normalised Rn is -0.383\n"),
                  std::string::npos)
            << r.errors;
        const json doc = circuit_document(r.console);
        for (const json& d : doc["designs"]) {
            if (d["phase_noise"].is_null()) continue;
            EXPECT_TRUE(d["phase_noise"]["noise_figure_db"].is_null());
            EXPECT_EQ(d["phase_noise"]["missing"], "no noise data at f0: the file's noise line at 4 GHz (line 41) is "
                                                   "not physical (Rn >= 0, but its normalised Rn is -0.383)");
        }
    }
    // Beyond the lines around it, the file's noise data hold.
    const json six = circuit_json({"demo_fet.s2p", "--at", "6", "--rho", "0.95"});
    const SessionResult r = run_command({"circuit", "rn.s2p", "--at", "6", "--rho", "0.95", "--json"}, "", setup);
    EXPECT_EQ(circuit_document(r.console)["designs"][0]["phase_noise"], six["designs"][0]["phase_noise"]);
}

// Where nothing says the device's kind, L(fm) at both ends of the
// transistors' range of flicker corners; --device-kind names it over the
// file's words.
TEST(InUseCommand, FlickerCornerFromTheKindOrBothEnds) {
    const SessionResult r =
        run_command({"circuit", "flat_dro.s2p", "--at", "4", "--rho", "0.95", "--port", "2", "--nf", "2"}, "",
                    kCopyFiles);
    const std::string words = words_of(r.console);
    for (const char* said :
         {"fc unknown, the flicker corner (assumed): neither --device-kind nor the file's comments say the device's "
          "kind, so L(fm) is shown at both ends of the usual range of microwave transistors, 1 kHz to 100 MHz",
          "the figures rest on that assumption, and --flicker HZ or --device-kind gives it",
          "L(fm) dBc/Hz fc 1 kHz", "fc 100 MHz"})
        EXPECT_NE(words.find(said), std::string::npos) << said << "\n" << r.console;
    const json range = circuit_json({"flat_dro.s2p", "--at", "4", "--rho", "0.95", "--port", "2", "--nf", "2"});
    const json& pn = range["designs"][0]["phase_noise"];
    EXPECT_EQ(pn["flicker_from"], "range");
    EXPECT_EQ(pn["flicker_range_hz"], json({1e3, 1e8}));
    EXPECT_EQ(pn["flicker_hz"], 1e8);
    EXPECT_EQ(pn["low_corner_dbc_per_hz"].size(), 6u);
    EXPECT_TRUE(pn["device_kind"].is_null());
    const json kind = circuit_json({"demo_fet.s2p", "--at", "4", "--rho", "0.95", "--device-kind", "pHEMT"});
    EXPECT_EQ(kind["designs"][0]["phase_noise"]["device_kind"], "phemt");
    EXPECT_EQ(kind["designs"][0]["phase_noise"]["device_kind_from"], "--device-kind");
    EXPECT_TRUE(kind["designs"][0]["phase_noise"]["low_corner_dbc_per_hz"].empty());
    // A comment is quoted as it may be shown: no terminal acts on it.
    const SessionResult quoted = run_command(
        {"circuit", "esc.s2p", "--at", "4", "--rho", "0.95", "--port", "2"}, "",
        kCopyFiles + " && { printf '! \\033[2J a pHEMT\\n'; cat demo_fet.s2p; } > esc.s2p");
    EXPECT_NE(words_of(quoted.console).find("the kind phemt from the file's comment '?[2J a pHEMT'"),
              std::string::npos)
        << quoted.console;
    EXPECT_EQ(quoted.console.find('\033'), std::string::npos);
    // The picture draws both ends, the low one dashed, each named.
    const std::vector<std::string> picture = {"circuit", "flat_dro.s2p", "--at", "4",  "--rho",  "0.95",
                                              "--port",  "2",            "--nf", "2",  "--plot", "-"};
    const std::string svg = run_command(picture, "", kCopyFiles).console;
    EXPECT_NE(svg.find("<path id=\"phase-noise-low-d0\""), std::string::npos);
    EXPECT_NE(svg.find("<title>L(fm) at fc 1 kHz</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>L(fm) at fc 100 MHz</title>"), std::string::npos);
    EXPECT_NE(svg.find("fc 1 kHz to 100 MHz (assumed, the kind unknown: both ends drawn)"), std::string::npos);
}

TEST(InUseCommand, OptionsOutsideTheirRangesAreUsageErrors) {
    struct Case {
        std::vector<std::string> option;
        const char* message;
    };
    for (const Case& c : {Case{{"--nf", "-1"}, "--nf must lie from 0 to 100 dB, not '-1'"},
                          Case{{"--power", "200"}, "--power must lie from -100 to 100 dBm, not '200'"},
                          Case{{"--psat", "x"}, "--psat needs the device's saturated output power in dBm, not 'x'"},
                          Case{{"--flicker", "-5"}, "--flicker must lie from 0 to 1e+12 Hz, not '-5'"},
                          Case{{"--vswr", "0.5"}, "--vswr must lie from 1 to 1000, not '0.5'"},
                          Case{{"--tauf", "1e4"}, "--tauf must lie from -1000 to 1000 ppm/K, not '1e4'"},
                          Case{{"--temp", "85,-40"}, "--temp needs T1,T2 in degrees C with T1 below T2"},
                          Case{{"--temp", "-300,20"}, "--temp needs T1,T2 in degrees C with T1 below T2"},
                          Case{{"--device-kind", "gan"},
                               "--device-kind needs the device's kind, bjt, hbt, fet or phemt, not 'gan'"}}) {
        std::vector<std::string> args = {"circuit", "demo_fet.s2p", "--at", "4"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        const SessionResult r = run_command(args, "", kCopyFiles);
        EXPECT_EQ(r.exit_status, 2) << c.message;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_EQ(r.console, "");
    }
}

// The curve over offset on log axes: each decade as wide as the next, and
// L(fm) falling as Leeson's form does; drawn by the browser.
TEST(InUseCommand, PictureHasThePhaseNoiseCurve) {
    const SessionResult r =
        run_command({"circuit", "demo_fet.s2p", "--at", "4", "--rho", "0.95", "--plot", "-"}, "", kCopyFiles);
    ASSERT_EQ(r.exit_status, 0);
    const std::vector<std::string> texts = svg_check::self_contained_texts(r.console);
    EXPECT_TRUE(svg_check::shows(texts, "Phase noise by Leeson's form, an estimate from small-signal data:"));
    svg_check::XmlDoc doc(r.console);
    for (const char* id : {"phase-noise-d0", "phase-noise-d1"}) {
        const xmlNodePtr path = svg_check::element_with_id(doc.doc, id);
        ASSERT_NE(path, nullptr) << id;
        const std::vector<svg_check::PathPoint> points = svg_check::path_points(path);
        ASSERT_EQ(points.size(), 51u);
        const double decade = (points.back().x - points.front().x) / 5;
        for (std::size_t i = 1; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x - points[i - 1].x, decade / 10, 1e-6) << id;
            EXPECT_GT(points[i].y, points[i - 1].y) << id << " falls";
        }
    }
    if (svg_check::chromium().empty()) GTEST_SKIP() << "no chromium on PATH";
    const svg_check::Picture pic = svg_check::rendered(r.console);
    EXPECT_GT(svg_check::colour_count(pic, "#8c564b", 0, 0, pic.width, pic.height), 1000u);
}

// The picture refuses a curve it cannot draw on log axes.
TEST(InUseCommand, PictureRefusesAPhaseNoiseCurveItCannotDraw) {
    auto drawn = [](std::vector<double> offsets, std::vector<double> dbc) {
        plot::CircuitCurve c{"port 2", 4, {4}, {0.5}, {2.0}, {{-0.1, 0}}, {}};
        c.noise_offsets_hz = std::move(offsets);
        c.noise_dbc_per_hz = std::move(dbc);
        std::ostringstream out;
        plot::write_circuit_svg(out, "t", {c});
    };
    EXPECT_NO_THROW(drawn({1e2, 1e3}, {-80, -110}));
    EXPECT_THROW(drawn({1e2, 1e3}, {-80}), std::invalid_argument);
    EXPECT_THROW(drawn({0, 1e3}, {-80, -110}), std::invalid_argument);
    EXPECT_THROW(drawn({1e3, 1e2}, {-80, -110}), std::invalid_argument);
}

}  // namespace
}  // namespace mirdal::testing
