// The time-domain study: two nonlinear transistors of the tests' own (a
// packaged Gummel-Poon bipolar and a packaged Statz MESFET), their
// S-parameters extracted by ngspice at their bias, and designs of `mirdal
// circuit` on both files across both branches (K < 1 with the dielectric
// resonator on either port, K >= 1 across each pair), margins from 1.5 to
// 8, and devices derived by a part in the common lead. For each design that
// starts, both of its decks run in ngspice as written, the device as its
// rational fit and as its own model, and each grows at the design's root's
// rate (within 5 %) and frequency (within 0.1 %) while it is still small;
// the fit's own count equals the file's. Each design is a test of its own
// (label heavy).
#include <cmath>
#include <fstream>
#include <map>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model_devices.h"
#include "tools.h"

namespace mirdal::testing {
namespace {

using nlohmann::json;

struct StudyCase {
    const char* name;
    const ModelDevice* device;
    std::vector<std::string> design;  // the options of `mirdal circuit` after the file
    const char* verdict;
};

class Study : public ::testing::TestWithParam<StudyCase> {};

TEST_P(Study, DecksGrowAtTheDesignsNaturalFrequency) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    const StudyCase& c = GetParam();
    ScratchFolder dir;
    const std::string file = extracted_file(dir, *c.device);
    auto circuit = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"circuit", file};
        args.insert(args.end(), c.design.begin(), c.design.end());
        args.insert(args.end(), more.begin(), more.end());
        return run_command(args);
    };
    const bool starts = std::string(c.verdict).rfind("starts", 0) == 0;
    const SessionResult r = circuit({"--json", "--deck", dir / "fit.cir"});
    ASSERT_EQ(r.exit_status, starts ? 0 : 1) << r.errors;
    const json doc = json::parse(r.console);
    const json& design = doc["designs"][0];
    EXPECT_EQ(design["verdict"], c.verdict);
    EXPECT_TRUE(design["fit_agrees"].get<bool>()) << design["fit_count"];
    if (!starts) return;

    const json *root = nullptr, *fastest = nullptr;
    for (const json& n : design["natural_frequencies"]) {
        if (n["is_design"].get<bool>()) root = &n;
        if (!fastest || n["growth_per_us"].get<double>() > (*fastest)["growth_per_us"].get<double>()) fastest = &n;
    }
    ASSERT_NE(root, nullptr);
    const double f0 = doc["frequency_ghz"].get<double>();
    if (doc["branch"] == "three-admittance") {  // the root nearest f0, within its reach
        EXPECT_LE(std::fabs((*root)["f_ghz"].get<double>() - f0), 0.2 * f0);
    }
    ASSERT_GT((*root)["growth_per_us"].get<double>(), 0);
    // A spurious pair that grows faster takes over: the linear fit grows at
    // its rate, and the model saturates on it before the design's mode is
    // measured (its deck then only has to run).
    const bool overtaken = fastest != root;
    const double f_hz = (*fastest)["f_ghz"].get<double>() * 1e9;
    const double growth = (*fastest)["growth_per_us"].get<double>() * 1e6;

    const SessionResult own = circuit({"--deck", dir / "own.cir", "--model", c.device->model_option(), "--pins",
                                       c.device->pins, "--bias", c.device->bias});
    ASSERT_EQ(own.exit_status, 0) << own.errors;
    for (const char* deck : {"fit.cir", "own.cir"}) {
        SCOPED_TRACE(deck);
        const auto m = run_deck(dir, dir / deck);
        ASSERT_TRUE(m.count("growth_per_s") && m.count("start_frequency_hz")) << read_file(dir / "deck.log");
        if (overtaken && std::string(deck) == "own.cir") continue;
        EXPECT_NEAR(m.at("growth_per_s"), growth, 0.05 * growth);
        // (A spurious pair that takes over grows fast, e^0.4 a period here,
        // on steps of the design's period: its frequency to 0.5 %.)
        EXPECT_NEAR(m.at("start_frequency_hz"), f_hz, (overtaken ? 5e-3 : 1e-3) * f_hz);
    }
}

std::vector<std::string> words(std::initializer_list<const char*> w) { return {w.begin(), w.end()}; }

INSTANTIATE_TEST_SUITE_P(
    TimeDomain, Study,
    ::testing::Values(
        // The bipolar: K >= 1 at 4 GHz, each load, margins 1.5 to 8.
        StudyCase{"bjt_ec", &kPackagedBjt, words({"--at", "4", "--load", "E-C"}), "starts"},
        StudyCase{"bjt_ec_margin_8", &kPackagedBjt, words({"--at", "4", "--load", "E-C", "--margin", "8"}), "starts"},
        StudyCase{"bjt_be_margin_1_5", &kPackagedBjt, words({"--at", "4", "--load", "B-E", "--margin", "1.5"}),
                  "starts"},
        StudyCase{"bjt_be_lumped", &kPackagedBjt, words({"--at", "4", "--load", "B-E", "--match", "lumped"}),
                  "starts"},
        StudyCase{"bjt_be_6ghz_margin_1_5", &kPackagedBjt, words({"--at", "6", "--load", "B-E", "--margin", "1.5"}),
                  "starts"},
        // K < 1 below some 1.3 GHz, the resonator on port 1.
        StudyCase{"bjt_port_2", &kPackagedBjt, words({"--at", "1", "--port", "2", "--q0", "100", "--rho", "0.97"}),
                  "starts"},
        // Common base with a part in the base lead, K < 1 at 8 GHz: an
        // inductor and a shorted stub.
        StudyCase{"bjt_cb_inductor_port_1", &kPackagedBjt,
                  words({"--at", "8", "--common", "base", "--lead", "0.5nH", "--port", "1", "--rho", "0.99", "--q0",
                         "300"}),
                  "starts"},
        StudyCase{"bjt_cb_stub_port_1", &kPackagedBjt,
                  words({"--at", "8", "--common", "base", "--lead", "short:2mm", "--port", "1", "--rho", "0.99",
                         "--q0", "300"}),
                  "starts"},
        // Weakly coupled, it runs without its resonator.
        StudyCase{"bjt_cb_weak_port_1", &kPackagedBjt,
                  words({"--at", "8", "--common", "base", "--lead", "0.5nH", "--port", "1", "--rho", "0.5", "--q0",
                         "300"}),
                  "oscillates-not-as-designed"},
        // The MESFET: K < 1 below 13 GHz, the resonator on either port.
        StudyCase{"fet_port_1", &kPackagedMesfet, words({"--at", "8", "--port", "1", "--q0", "100"}), "starts"},
        StudyCase{"fet_port_2", &kPackagedMesfet, words({"--at", "8", "--port", "2", "--q0", "100", "--rho", "0.97"}),
                  "starts"},
        StudyCase{"fet_port_1_margin_8", &kPackagedMesfet,
                  words({"--at", "4", "--port", "1", "--q0", "100", "--margin", "8"}), "starts"},
        StudyCase{"fet_port_2_below_threshold", &kPackagedMesfet, words({"--at", "12", "--port", "2", "--q0", "100"}),
                  "does-not-start"},
        // K >= 1 above it.
        StudyCase{"fet_ec", &kPackagedMesfet, words({"--at", "18", "--load", "E-C"}), "starts"},
        StudyCase{"fet_ec_margin_1_5", &kPackagedMesfet, words({"--at", "19", "--load", "E-C", "--margin", "1.5"}),
                  "starts"},
        StudyCase{"fet_be_margin_8", &kPackagedMesfet, words({"--at", "18", "--load", "B-E", "--margin", "8"}),
                  "starts-with-spurious"},
        // Common gate with 0.3 nH in the gate lead, at 10 GHz.
        StudyCase{"fet_cg_port_1", &kPackagedMesfet,
                  words({"--at", "10", "--common", "gate", "--lead", "0.3nH", "--port", "1", "--q0", "100"}), "starts"},
        StudyCase{"fet_cg_port_2", &kPackagedMesfet,
                  words({"--at", "10", "--common", "gate", "--lead", "0.3nH", "--port", "2", "--q0", "100"}),
                  "starts-with-spurious"}),
    [](const ::testing::TestParamInfo<StudyCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace mirdal::testing
