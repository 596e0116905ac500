// The loop closed in the time domain, against ngspice: a nonlinear bipolar
// transistor (Gummel-Poon with its package), its S-parameters extracted by
// ngspice's AC analysis at its bias, the three-admittance designs of
// `mirdal circuit` on that file, and each design's --deck run as exported:
// with the device's rational fit it must grow at the design's natural
// frequency's rate and frequency; with the transistor's own model it must
// start at that rate too, and settle where the power estimate says.
#include <cmath>
#include <numbers>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "circuit/simulation.h"
#include "report/circuit_natural.h"
#include "json_schema.h"
#include "model_devices.h"
#include "tools.h"

namespace mirdal::testing {
namespace {

using nlohmann::json;

// The bias: 3 V on the collector, 0.84 V on the base (about 9.4 mA), fed
// through 1 uH behind blocks of 1 nF, as the deck feeds it.
constexpr const char* kBias = "c=3,b=0.84";

// The transistor's saturated output power as an amplifier, as a data sheet
// measures it: at f0 between 50 ohm ports, biased as the decks bias it,
// driven by 20 dBm available; the fundamental into the load, in dBm, once
// the bias feeds have settled (their 1 uH and 1 nF relax at some 5 MHz, so
// the last 10 ns of 300; the bipolar's output at 30 ns is still 3.4 dB
// lower, its current still rising with the drive).
double measured_psat_dbm(const ScratchFolder& dir, const ModelDevice& m, double f_ghz) {
    const double volts = 2 * std::sqrt(2 * 50 * 0.1);  // the source's open-circuit peak for 20 dBm available
    std::ofstream(dir / "psat.cir")
        << "* saturated output power\n.include '" << source_path(m.library) << "'\nVout vout 0 DC " << m.output_volts
        << "\nVin vin 0 DC " << m.input_volts << "\nLfo vout o 1u\nLfi vin i 1u\nCb1 p1 i 1n\nCb2 p2 o 1n\nX1 i o 0 "
        << m.subcircuit << "\nV1 s1 0 DC 0 SIN(0 " << volts << " " << f_ghz << "g)\nR1 s1 p1 50\nR2 p2 0 50\n"
        << ".tran 2p 300n 290n\n.control\nrun\nfourier " << f_ghz << "g v(p2)\nquit\n.endc\n.end\n";
    const std::string cmd = "cd '" + dir.path + "' && " + kNgspice + " -b psat.cir > psat.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir / "psat.log");
    const std::string log = read_file(dir / "psat.log");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(log, found, std::regex(R"(\n\s*1\s+[0-9.]+e\+[0-9]+\s+([-+0-9.eE]+))"))) << log;
    const double amplitude = found.empty() ? 0 : std::stod(found[1]);
    return 10 * std::log10(amplitude * amplitude / (2 * 50) * 1e3);
}

TEST(TimeDomain, DecksGrowAtTheNaturalFrequencyOfTheDesign) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    std::ofstream(dir / "rfbjt.s2p") << extracted_touchstone(dir, kPackagedBjt);
    for (const char* load : {"E-C", "B-E"}) {
        SCOPED_TRACE(load);
        const SessionResult r =
            run_command({"circuit", dir / "rfbjt.s2p", "--at", "4", "--load", load, "--json", "--deck", dir / "fit.cir"});
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const json doc = json::parse(r.console);
        EXPECT_LT(doc["device_fit"]["max_error"].get<double>(), 2e-3);
        const json& design = doc["designs"][0];
        EXPECT_EQ(design["verdict"], "starts");
        EXPECT_TRUE(design["fit_agrees"].get<bool>());
        ASSERT_EQ(design["natural_frequencies"].size(), 1u);
        const json& root = design["natural_frequencies"][0];
        EXPECT_TRUE(root["is_design"].get<bool>());
        const double f_hz = root["f_ghz"].get<double>() * 1e9, growth = root["growth_per_us"].get<double>() * 1e6;
        // Not f0: the device's phases move the root (here some 2 to 7 % above 4 GHz).
        EXPECT_GT(std::fabs(f_hz - 4e9), 1e7);

        // The fitted device, a linear model: it grows at the root's rate
        // (trapezoidal steps of 1/100 period move it by some 3e-4).
        const auto fitted = run_deck(dir, dir / "fit.cir");
        ASSERT_TRUE(fitted.count("growth_per_s") && fitted.count("frequency_hz")) << read_file(dir / "deck.log");
        EXPECT_NEAR(fitted.at("growth_per_s"), growth, 0.01 * growth);
        EXPECT_NEAR(fitted.at("frequency_hz"), f_hz, 1e-3 * f_hz);

        // The transistor itself, biased through the deck's feeds: it starts
        // at the same rate, while still small.
        const SessionResult own = run_command({"circuit", dir / "rfbjt.s2p", "--at", "4", "--load", load, "--deck",
                                               dir / "own.cir", "--model",
                                               source_path("tests/circuit/rfbjt.lib") + ":rfbjt", "--bias", kBias});
        ASSERT_EQ(own.exit_status, 0) << own.errors;
        const std::string deck = read_file(dir / "own.cir");
        for (const char* words : {"Cblk_b dev_b b", "Lfeed_c bias_c dev_c", "Vbias_c bias_c 0 DC 3",
                                  "outside what was judged", "Xdev dev_b dev_c 0 rfbjt"})
            EXPECT_NE(deck.find(words), std::string::npos) << words;
        // On the default network, whose stub or inductor ties the load's
        // terminals together at DC: the blocks keep it off the bias.
        const auto real = run_deck(dir, dir / "own.cir");
        ASSERT_TRUE(real.count("growth_per_s") && real.count("load_power_w")) << read_file(dir / "deck.log");
        EXPECT_NEAR(real.at("growth_per_s"), growth, 0.02 * growth);
        EXPECT_NEAR(real.at("start_frequency_hz"), f_hz, 1e-3 * f_hz);
        EXPECT_GT(real.at("load_power_w"), 1e-3);  // it settles at milliwatts, not at the kick's microvolts
    }
}

// Common base with 0.5 nH in the base lead, K < 1 at 8 GHz: the device is
// judged as measured with the part in the embedding, and so are its roots
// and its deck. Port 1 with a weakly coupled resonator runs some 0.4 GHz
// above f0 without it: it oscillates, but not as designed. Strongly coupled
// (RHO 0.99, Q0 300) it starts, and its deck, the part in the lead, grows
// at the root's rate.
TEST(TimeDomain, DerivedDeviceRootsAndDeck) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    std::ofstream(dir / "rfbjt.s2p") << extracted_touchstone(dir, kPackagedBjt);
    auto run = [&](const char* rho, int status) {
        const SessionResult r = run_command({"circuit", dir / "rfbjt.s2p", "--at", "8", "--common", "base", "--lead",
                                             "0.5nH", "--port", "1", "--rho", rho, "--q0", "300", "--json", "--deck",
                                             dir / "cb.cir"});
        EXPECT_EQ(r.exit_status, status) << r.errors;
        return json::parse(r.console)["designs"][0];
    };
    // No deck of a design that does not start as designed.
    const json weak = run("0.5", 1);
    EXPECT_EQ(weak["verdict"], "oscillates-not-as-designed");
    ASSERT_EQ(weak["natural_frequencies"].size(), 1u);
    EXPECT_FALSE(weak["natural_frequencies"][0]["is_design"].get<bool>());
    EXPECT_GT(weak["natural_frequencies"][0]["f_ghz"].get<double>(), 8.3);

    const json strong = run("0.99", 0);
    EXPECT_EQ(strong["verdict"], "starts");
    EXPECT_TRUE(strong["fit_agrees"].get<bool>());
    const json& root = strong["natural_frequencies"][0];
    ASSERT_TRUE(root["is_design"].get<bool>());
    const std::string deck = read_file(dir / "cb.cir");
    EXPECT_NE(deck.find("Llead b 0 5e-10"), std::string::npos);
    EXPECT_NE(deck.find("Xdev b c e mirdal_device"), std::string::npos);  // as measured, e its reference
    const auto m = run_deck(dir, dir / "cb.cir");
    ASSERT_TRUE(m.count("growth_per_s") && m.count("frequency_hz")) << read_file(dir / "deck.log");
    const double growth = root["growth_per_us"].get<double>() * 1e6, f_hz = root["f_ghz"].get<double>() * 1e9;
    EXPECT_NEAR(m.at("growth_per_s"), growth, 0.02 * growth);
    EXPECT_NEAR(m.at("frequency_hz"), f_hz, 1.5e-3 * f_hz);
}

// Common base with 1 nH in the base lead at 4 GHz, port 2: an Im Y_T crossing
// within the resonance takes D's only turn, but the one growing pair is some
// 0.5 GHz below it, and a deck of the linear circuit grows there: it
// oscillates, but not as designed, and the root is not called the design's.
TEST(TimeDomain, ResonatorDesignWhoseOnlyRootLiesOutsideTheResonance) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    std::ofstream(dir / "rfbjt.s2p") << extracted_touchstone(dir, kPackagedBjt);
    const SessionResult r = run_command({"circuit", dir / "rfbjt.s2p", "--at", "4", "--common", "base", "--lead",
                                         "1nH", "--port", "2", "--json"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const json design = json::parse(r.console)["designs"][0];
    EXPECT_EQ(design["verdict"], "oscillates-not-as-designed");
    ASSERT_EQ(design["natural_frequencies"].size(), 1u);
    const json& root = design["natural_frequencies"][0];
    EXPECT_FALSE(root["is_design"].get<bool>());
    EXPECT_LT(root["f_ghz"].get<double>(), 3.6);
    EXPECT_TRUE(design["fit_agrees"].get<bool>());
}

// The deck as exported, run for stop_s (its bias feeds relax at some 6 MHz):
// the load's power in dBm over two windows of 10 ns, at three quarters of
// the run and at its end, or none where they differ by more than half a dB,
// the simulation not settled.
std::optional<double> settled_load_power_dbm(const ScratchFolder& dir, const std::string& deck_file, double stop_s) {
    const std::string deck = read_file(deck_file);
    std::smatch tran, load, ohms;
    if (!std::regex_search(deck, tran, std::regex(R"(\n\.tran (\S+) \S+ 0 \S+\n)")) ||
        !std::regex_search(deck, load, std::regex(R"(load_rms RMS (\S+))")) ||
        !std::regex_search(deck, ohms, std::regex(R"(load_rms\*load_rms/([0-9.]+(e[-+]?[0-9]+)?))"))) {
        ADD_FAILURE() << deck;
        return std::nullopt;
    }
    std::ostringstream tail;
    tail.precision(12);
    tail << "\n.tran " << tran[1] << ' ' << stop_s << " 0 " << tran[1] << '\n';
    for (const auto& [name, end] : {std::pair{"mid", stop_s * 3 / 4}, std::pair{"end", stop_s}})
        for (const char* measure : {"rms", "avg"})
            tail << ".meas tran " << name << '_' << measure << ' ' << measure << ' ' << load[1]
                 << " FROM=" << end - 10e-9 << " TO=" << end << '\n';
    std::ofstream(dir / "settle.cir") << deck.substr(0, static_cast<std::size_t>(tran.position())) << tail.str()
                                      << ".end\n";
    const auto m = run_deck(dir, dir / "settle.cir");
    // The swing's power, the DC the load carries left out, as the deck takes it.
    auto dbm = [&](const std::string& name) -> std::optional<double> {
        if (!m.count(name + "_rms") || !m.count(name + "_avg")) return std::nullopt;
        const double rms = m.at(name + "_rms"), dc = m.at(name + "_avg");
        return 10 * std::log10((rms * rms - dc * dc) / std::stod(ohms[1]) * 1e3);
    };
    const auto mid = dbm("mid"), end = dbm("end");
    if (!mid || !end) {
        ADD_FAILURE() << read_file(dir / "deck.log");
        return std::nullopt;
    }
    if (std::fabs(*mid - *end) > 0.5) return std::nullopt;
    return end;
}

// --simulate runs the deck itself and reads it back: the start-up beside
// the natural frequency's rate, the steady frequency, the load's power beside
// the estimate and the harmonics, in the report and in the JSON.
TEST(TimeDomain, SimulateReadsTheDeckBack) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    std::ofstream(dir / "rfbjt.s2p") << extracted_touchstone(dir, kPackagedBjt);
    const SessionResult r = run_command({"circuit", dir / "rfbjt.s2p", "--at", "4", "--load", "B-E", "--json",
                                         "--simulate", "--model", source_path("tests/circuit/rfbjt.lib") + ":rfbjt",
                                         "--bias", kBias, "--psat", std::to_string(measured_psat_dbm(dir, kPackagedBjt, 4))});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_NE(r.errors.find("mirdal: simulating B-E in ngspice"), std::string::npos) << r.errors;
    const json doc = circuit_document(r.console);
    const json& design = doc["designs"][0];
    const json& sim = design["simulation"];
    ASSERT_TRUE(sim.is_object());
    EXPECT_TRUE(sim["ran"].get<bool>());
    EXPECT_FALSE(sim["fitted"].get<bool>());
    const double growth = design["natural_frequencies"][0]["growth_per_us"].get<double>() * 1e6;
    EXPECT_NEAR(sim["growth_per_s"].get<double>(), growth, 0.05 * growth);
    const double root_ghz = design["natural_frequencies"][0]["f_ghz"].get<double>();
    EXPECT_NEAR(sim["start_frequency_ghz"].get<double>(), root_ghz, 1e-3 * root_ghz);
    EXPECT_NEAR(sim["frequency_ghz"].get<double>(), 4, 0.2);  // large-signal: a few per cent from the root
    // Milliwatts, not the kick's microvolts.
    EXPECT_GT(sim["load_power_dbm"].get<double>(), 0);
    EXPECT_LT(sim["second_harmonic_dbc"].get<double>(), 0);
    EXPECT_LT(sim["third_harmonic_dbc"].get<double>(), 0);
    // The run lasts until the bias feeds settle: the power it reads is the
    // settled one, and it says so.
    EXPECT_TRUE(sim["bias_settled"].get<bool>()) << sim.dump();
    const SessionResult deck = run_command({"circuit", dir / "rfbjt.s2p", "--at", "4", "--load", "B-E", "--deck",
                                            dir / "own.cir", "--model", kPackagedBjt.model_option(), "--bias", kBias});
    ASSERT_EQ(deck.exit_status, 0) << deck.errors;
    const auto settled = settled_load_power_dbm(dir, dir / "own.cir", 600e-9);
    ASSERT_TRUE(settled);
    EXPECT_NEAR(sim["load_power_dbm"].get<double>(), *settled, 0.5);
}

// A load across B-C: the network's capacitors and the DC blocks leave b, c
// and the load's ladder no DC path to ground but the deck's bleeds. ngspice
// finds the operating point at once (no gmin or source stepping) and the
// oscillation starts at the root's frequency. The run is cut after the
// start-up's windows, which is all this asks of it.
TEST(TimeDomain, LoadAcrossTwoUngroundedTerminalsHasAnOperatingPoint) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    const std::string file = extracted_file(dir, kPackagedBjt);
    const SessionResult r = run_command({"circuit", file, "--at", "3", "--load", "B-C", "--json", "--deck",
                                         dir / "bc.cir", "--model", kPackagedBjt.model_option(), "--bias", kBias});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const json root = circuit_document(r.console)["designs"][0]["natural_frequencies"][0];
    const std::string deck = read_file(dir / "bc.cir");
    for (const char* words : {"Rbleed_b b 0 ", "Rbleed_c c 0 ", "DC path"}) EXPECT_NE(deck.find(words), std::string::npos) << words;
    std::smatch tran, late;
    ASSERT_TRUE(std::regex_search(deck, tran, std::regex(R"(\n\.tran (\S+) \S+ 0 \S+\n)")));
    ASSERT_TRUE(std::regex_search(deck, late, std::regex(R"(late_swing PP \S+ FROM=\S+ TO=(\S+))")));
    std::ostringstream cut;
    cut.precision(12);
    cut << "\n.tran " << tran[1] << ' ' << std::stod(late[1]) + 2e-9 << " 0 " << tran[1] << '\n';
    std::ofstream(dir / "cut.cir") << deck.substr(0, static_cast<std::size_t>(tran.position())) << cut.str()
                                   << deck.substr(static_cast<std::size_t>(tran.position() + tran.length()));
    const auto m = run_deck(dir, dir / "cut.cir");
    const std::string log = read_file(dir / "deck.log");
    EXPECT_EQ(log.find("stepping"), std::string::npos) << log;
    ASSERT_TRUE(m.count("start_frequency_hz")) << log;
    const double f_hz = root["f_ghz"].get<double>() * 1e9;
    EXPECT_NEAR(m.at("start_frequency_hz"), f_hz, 2e-3 * f_hz);
}

// The load power's estimate from the saturated power measured as an
// amplifier, against the load power each design settles at with the
// transistor's own model, on both devices and both branches, within 3 dB:
// - the bipolar with the load across B-E at both ends of the margins and
//   between (the collector's voltage bounds it, the load's a small part of
//   it); a K < 1 design, common base with a lead, its load on port 1 (the
//   compression bounds it);
// - the MESFET, no kind said (taken to saturate as a FET does): G-S and D-S
//   at 18 GHz, the drain on 2.8 ohm held by its current; at 8 GHz K < 1
//   with the load on the drain (8 ohm) and on the gate (a twentieth of the
//   drain's volts).
// (The bipolar's B-C and E-C designs, where its current decides, relax
// through the deck's bias feeds without settling; see the range below.)
// Some 5 to 13 s of ngspice each, every case a test of its own.
struct PowerCase {
    const char* name;
    const ModelDevice* device;
    std::vector<std::string> design;  // --at first
    double stop_s;
};

class SettledLoadPower : public ::testing::TestWithParam<PowerCase> {};

TEST_P(SettledLoadPower, WithinThreeDecibelsOfTheEstimate) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    const PowerCase& c = GetParam();
    ScratchFolder dir;
    const double psat = measured_psat_dbm(dir, *c.device, std::stod(c.design[1]));
    std::vector<std::string> args{"circuit", extracted_file(dir, *c.device)};
    args.insert(args.end(), c.design.begin(), c.design.end());
    for (std::string a : std::initializer_list<std::string>{"--match", "quarter-wave", "--json", "--deck", dir / "own.cir",
                                                            "--model", c.device->model_option(), "--bias",
                                                            c.device->bias, "--psat", std::to_string(psat)})
        args.push_back(a);
    const SessionResult r = run_command(args);
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const json design = circuit_document(r.console)["designs"][0];
    const auto simulated = settled_load_power_dbm(dir, dir / "own.cir", c.stop_s);
    ASSERT_TRUE(simulated) << "the simulation did not settle";
    ASSERT_TRUE(design["load_power"]["trusted"].get<bool>());
    EXPECT_NEAR(*simulated, design["load_power_dbm"].get<double>(), 3);
    EXPECT_LE(design["load_power_dbm"].get<double>(), design["output_power_dbm"].get<double>());
}

INSTANTIATE_TEST_SUITE_P(
    TimeDomain, SettledLoadPower,
    ::testing::Values(
        PowerCase{"bjt_be_margin_1_5", &kPackagedBjt, {"--at", "4", "--load", "B-E", "--margin", "1.5", "--device-kind", "bjt"}, 600e-9},
        PowerCase{"bjt_be_margin_3", &kPackagedBjt, {"--at", "4", "--load", "B-E", "--device-kind", "bjt"}, 600e-9},
        PowerCase{"bjt_be_margin_8", &kPackagedBjt, {"--at", "4", "--load", "B-E", "--margin", "8", "--device-kind", "bjt"}, 600e-9},
        PowerCase{"bjt_common_base_port_1", &kPackagedBjt,
                  {"--at", "8", "--common", "base", "--lead", "0.5nH", "--port", "1", "--rho", "0.99", "--q0", "300",
                   "--device-kind", "bjt"},
                  800e-9},
        PowerCase{"mesfet_gs", &kPackagedMesfet, {"--at", "18", "--load", "B-E"}, 300e-9},
        PowerCase{"mesfet_ds_margin_8", &kPackagedMesfet, {"--at", "18", "--load", "E-C", "--margin", "8"}, 300e-9},
        PowerCase{"mesfet_drain_port", &kPackagedMesfet,
                  {"--at", "8", "--port", "2", "--rho", "0.99", "--q0", "300", "--margin", "1.5"}, 800e-9},
        PowerCase{"mesfet_gate_port", &kPackagedMesfet,
                  {"--at", "8", "--port", "1", "--rho", "0.95", "--q0", "300", "--margin", "8"}, 600e-9}),
    [](const ::testing::TestParamInfo<PowerCase>& c) { return std::string(c.param.name); });

// Across E-C the collector sees 7.7 ohm: a FET's current would hold the
// load to 7.7 dBm, a bipolar's may grow to the compression's 21 dBm. Said
// to be a bipolar, no one figure; with no kind said, the FET's figure with
// the bipolar's beside it. (With the deck's bias feeds these designs, and the
// B-C ones, relax through the bias without settling, the load's power
// swinging by 10 dB and more over microseconds: no simulation judges them.)
TEST(TimeDomain, WhereTheCurrentDecidesABipolarGetsARange) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    const std::string file = extracted_file(dir, kPackagedBjt);
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"circuit", file, "--at", "4", "--load", "E-C", "--psat", "22"};
        args.insert(args.end(), extra.begin(), extra.end());
        const SessionResult r = run_command(args);
        EXPECT_EQ(r.exit_status, 0) << r.errors;
        return r.console;
    };
    const json bipolar = circuit_document(run({"--device-kind", "bjt", "--json"}))["designs"][0];
    EXPECT_TRUE(bipolar["load_power_dbm"].is_null());
    EXPECT_FALSE(bipolar["load_power"]["trusted"].get<bool>());
    EXPECT_NEAR(bipolar["load_power"]["port2_ohm"].get<double>(), 7.7, 0.1);
    EXPECT_NE(joined(run({"--device-kind", "bjt"})).find("no one figure to trust: between 7.658 dBm, port 2's current "
                                                         "held to what it swings in 50 ohm, and 21 dBm"),
              std::string::npos);
    const json unsaid = circuit_document(run({"--json"}))["designs"][0];
    EXPECT_NEAR(unsaid["load_power_dbm"].get<double>(), 7.658, 1e-3);
    EXPECT_TRUE(unsaid["load_power"]["current_assumed"].get<bool>());
    EXPECT_NE(joined(run({})).find("with no device kind said, port 2's current is taken to saturate as a FET's does"),
              std::string::npos);
}

}  // namespace

// The harmonics of a waveform sampled unevenly, and the measurements read
// from ngspice's log.
TEST(Simulation, HarmonicsAndMeasurementsReadBack) {
    std::vector<double> t, v;
    const double f = 1e9, two_pi = 2 * std::numbers::pi;
    for (double x = 0; x < 20e-9; x += (t.size() % 3 == 0 ? 3e-12 : 7e-12)) {
        t.push_back(x);
        v.push_back(2 * std::sin(two_pi * f * x) + 0.2 * std::cos(2 * two_pi * f * x + 1) + 0.02 * std::sin(3 * two_pi * f * x));
    }
    EXPECT_NEAR(circuit::harmonic_amplitude(t, v, f, 1, 5e-9, 19.9e-9), 2, 1e-3);
    EXPECT_NEAR(circuit::harmonic_amplitude(t, v, f, 2, 5e-9, 19.9e-9), 0.2, 1e-3);
    EXPECT_NEAR(circuit::harmonic_amplitude(t, v, f, 3, 5e-9, 19.9e-9), 0.02, 1e-3);

    circuit::Deck deck;
    deck.fitted = true;
    const circuit::Simulation s = circuit::read_simulation(
        deck, "early_peak          =  4.406570e+00 at=  4.123331e-08\ngrowth_per_s        =  7.67726e+08\n"
              "frequency_hz        =  4.06719e+09\n", "");
    ASSERT_TRUE(s.growth_per_s && s.frequency_hz);
    EXPECT_EQ(*s.growth_per_s, 7.67726e+08);
    EXPECT_EQ(*s.frequency_hz, 4.06719e+09);
    EXPECT_FALSE(s.load_power_w);
    // A measurement that failed or lies beyond double's range is left out.
    for (const char* log : {"growth_per_s        =   failed\n", "growth_per_s        =  1e999\n"})
        EXPECT_FALSE(circuit::read_simulation(deck, log, "").growth_per_s) << log;
}

// A run that ends while the oscillation still rises to its working level
// reads a load power below it: the read-back says whether the swing settled
// over the last part, and the report says that the power is not the working
// level's where it did not.
TEST(Simulation, LoadSwingStillGrowingIsNotSettled) {
    circuit::Deck deck;
    deck.fitted = false;
    deck.measure_from_s = 10e-9;
    deck.stop_s = 20e-9;
    const double f = 1e9, two_pi = 2 * std::numbers::pi;
    for (double growth_db : {0.0, 0.3, 3.0, -2.0}) {
        std::ostringstream wave;
        wave.precision(12);
        // growth_db from the middle of the last part's first half to its second's
        const double per_s = growth_db / 20 * std::log(10.0) / 5e-9;
        for (double x = 0; x <= 20e-9; x += 5e-12)
            wave << x << ' ' << std::exp(per_s * (x - 15e-9)) * std::sin(two_pi * f * x) << '\n';
        const circuit::Simulation s = circuit::read_simulation(
            deck, "growth_per_s        =  7.67726e+08\nfrequency_hz        =  1e+09\nload_power_w        =  1e-3\n",
            wave.str());
        ASSERT_TRUE(s.load_growth_db) << growth_db;
        EXPECT_NEAR(*s.load_growth_db, growth_db, 0.05) << growth_db;
        EXPECT_EQ(s.settled(), std::fabs(growth_db) <= 0.5) << growth_db;
        std::string report;
        cli::simulation_block(report, s, std::nullopt);
        EXPECT_EQ(report.find("not settled") != std::string::npos, !s.settled()) << report;
        EXPECT_EQ(cli::simulation_json(s)["load_settled"].get<bool>(), s.settled());
    }
}


// The load's power over the last part against the same over a window at
// three quarters of the run: within 0.5 dB it was read after the bias
// settled, and the report and the JSON say which.
TEST(Simulation, PowerReadBeforeTheBiasSettledIsSaidSo) {
    circuit::Deck deck;
    deck.fitted = false;
    for (const auto& [check_w, change_db] : {std::pair{1e-3, 0.0}, std::pair{0.9e-3, 0.458}, std::pair{0.5e-3, 3.01}}) {
        const circuit::Simulation s = circuit::read_simulation(
            deck, "frequency_hz        =  1e+09\nload_power_w        =  1e-3\ncheck_power_w       =  " +
                      std::to_string(check_w) + "\n", "");
        ASSERT_TRUE(s.bias_change_db) << check_w;
        EXPECT_NEAR(*s.bias_change_db, change_db, 1e-3);
        EXPECT_EQ(s.bias_settled(), change_db < 0.5);
        std::string report;
        cli::simulation_block(report, s, std::nullopt);
        EXPECT_NE(report.find(s.bias_settled() ? "read after the bias settled" : "read before the bias settled"),
                  std::string::npos) << report;
        EXPECT_EQ(cli::simulation_json(s)["bias_settled"].get<bool>(), s.bias_settled());
    }
    EXPECT_FALSE(circuit::read_simulation(deck, "frequency_hz        =  1e+09\nload_power_w        =  1e-3\n", "")
                     .bias_change_db);
}

}  // namespace mirdal::testing
