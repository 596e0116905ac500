// The circuit model: parts against values worked by hand, the oscillation
// condition at f0 for every design as a property of the circuit (checked
// through the S-parameters, not the model's own admittance path), and the
// crossings of a case whose answer is known in closed form.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "circuit/check.h"
#include "points/scan.h"
#include "microstrip/line.h"
#include "devices.h"
#include "session_runner.h"

namespace mirdal::circuit {
namespace {

using testing::read_device;
using testing::source_path;

TEST(CircuitParts, CapacitorInductorAndStubAt10GHz) {
    // C = B Y0 / (2 pi f0), L = 1 / (|B| Y0 2 pi f0): B = 1 at 10 GHz is
    // 0.02 / (2 pi 1e10) F and 1 / (0.02 2 pi 1e10) H.
    const Reactive c{1, 10}, l{-1, 10};
    EXPECT_TRUE(c.capacitor());
    EXPECT_NEAR(c.picofarad(), 0.3183099, 1e-6);
    EXPECT_FALSE(l.capacitor());
    EXPECT_NEAR(l.nanohenry(), 0.7957747, 1e-6);
    EXPECT_FALSE(c.too_small());
    EXPECT_TRUE((Reactive{0.2, 10}.too_small()));   // 0.064 pF
    EXPECT_TRUE((Reactive{-5, 10}.too_small()));    // 0.16 nH
    EXPECT_FALSE((Reactive{-3, 10}.too_small()));   // 0.27 nH
    // At twice the frequency a capacitor's susceptance doubles, an
    // inductor's halves.
    EXPECT_NEAR(c.admittance_at(20).imag(), 2, 1e-12);
    EXPECT_NEAR(l.admittance_at(20).imag(), -0.5, 1e-12);

    // B = tan(theta) of an open stub, -cot(theta) of a short one: B = 1 and
    // B = -1 are both an eighth of a wavelength, B = sqrt(3) is 60 degrees.
    const Stub open = shunt_stub(1, 11.4), shorted = shunt_stub(-1, 11.4), sixty = shunt_stub(std::sqrt(3.0), 12);
    EXPECT_TRUE(open.open);
    EXPECT_NEAR(open.degrees, 45, 1e-12);
    EXPECT_NEAR(open.mm, 11.4 / 8, 1e-12);
    EXPECT_FALSE(shorted.open);
    EXPECT_NEAR(shorted.degrees, 45, 1e-12);
    EXPECT_NEAR(sixty.mm, 2, 1e-12);
    EXPECT_NEAR(shunt_stub(-std::sqrt(3.0), 12).degrees, 30, 1e-12);
}

TEST(CircuitParts, ResonatorAndQuarterWaveLine) {
    // RHO 0.9: beta 9, 900 ohm in series at resonance; at 10 GHz with Q0
    // 5000, L = R / (w0 Q0) and C = Q0 / (w0 R).
    const Resonator dr{0.9, 5000, 10};
    EXPECT_NEAR(dr.beta(), 9, 1e-12);
    EXPECT_NEAR(dr.series_ohm(), 900, 1e-9);
    EXPECT_NEAR(dr.loaded_q(), 500, 1e-9);
    EXPECT_NEAR(dr.nanohenry(), 0.00286479, 1e-8);
    EXPECT_NEAR(dr.picofarad(), 88.41941, 1e-4);
    EXPECT_NEAR(dr.transmission(), 0.1, 1e-12);
    EXPECT_NEAR(dr.transmission_db(), -20, 1e-9);
    // 2 RHO / (1 - RHO) = 18 in units of 50 ohm at resonance; half of it
    // with a phase of -45 degrees half a bandwidth above.
    EXPECT_NEAR(std::abs(dr.impedance_at(10) - 18.0), 0, 1e-9);
    const Complex half = dr.impedance_at(10 * (1 + 1 / (2 * dr.q0)));
    EXPECT_NEAR(std::abs(half), 18 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(std::arg(half), -std::numbers::pi / 4, 1e-9);

    // A 100 ohm quarter-wave line presents 0.25 Y0 from 50 ohm. On ER 3.55,
    // H 0.508 mm Hammerstad's synthesis gives W/H = 8 e^A / (e^2A - 2),
    // A = 2.66012, so W = 0.287 mm; its eeff of about 2.6 makes a quarter
    // wave at 10 GHz about 4.6 mm.
    const Substrate sub{microstrip::line_on_substrate(3.55f, 0.508f)};
    const Match quarter = match_networks(0.25, false, sub.line, 10, BuildRules{}).back();
    ASSERT_EQ(quarter.elements.size(), 2u);  // the line and the resistor: no tuning
    const MatchElement& line = quarter.elements.front();
    EXPECT_NEAR(line.impedance_ohm, 100, 1e-9);
    EXPECT_NEAR(line.width_mm, 0.287, 0.287 * 0.02);
    EXPECT_NEAR(line.value, 4.6, 0.15);
    // By hand: W/H 0.56226 has the static eeff 2.55302; the dispersion
    // factor (H/Z0)^1.33 of the 100 ohm line, 0.000889, times
    // 0.43 f^2 - 0.009 f^3 = 34 gives eeff 2.58226 at 10 GHz and a quarter
    // wave of 298 / (sqrt(eeff) 10) / 4 = 4.6361 mm (4.5996 mm were the
    // 50 ohm line's factor taken).
    EXPECT_NEAR(line.width_mm, 0.28563, 1e-5);
    EXPECT_NEAR(line.value, 4.63614, 1e-5);
    EXPECT_NEAR(sub.width_mm(100), line.width_mm, 1e-12);
    // The 50 ohm line of the built-in substrate: the run's own wavelength.
    const Substrate builtin{kBuiltinLine};
    EXPECT_NEAR(builtin.guide_wavelength_mm(10), 11.400, 5e-4);
    EXPECT_NEAR(builtin.guide_wavelength_mm(4), 29.019, 5e-4);
}

// The output admittance of the two-port at port p with the reflection
// gamma on the other port, through the S-parameters.
Complex output_by_s(const touchstone::NetworkPoint& p, int port, Complex gamma) {
    auto s = [](const touchstone::MagAngle& m) { return std::polar(m.mag, m.deg * std::numbers::pi / 180); };
    const Complex s11 = s(p.s11), s12 = s(p.s12), s21 = s(p.s21), s22 = s(p.s22);
    const Complex g = port == 2 ? s22 + s12 * s21 * gamma / (1.0 - s11 * gamma)
                                : s11 + s12 * s21 * gamma / (1.0 - s22 * gamma);
    return (1.0 - g) / (1.0 + g);
}

struct Case {
    const char* file;
    int config;
    double f0;
    const char* line;  // "", or ER,H
    std::optional<CircuitForm> form = std::nullopt;  // --form; none: auto
};

class OscillationCondition : public ::testing::TestWithParam<Case> {};

// At f0 Im Y_T vanishes and Re Y_T = (1 - M) G_L, for every design that
// has a load: the resonator's reflection carried along the line to port q
// and through the S-parameters to port p, and for K >= 1 the node matrix
// of device and network, singular with the load at GMAXL.
TEST_P(OscillationCondition, HoldsAtTheDesignFrequency) {
    const Case c = GetParam();
    const Device d = read_device(c.file, c.config);
    Settings s;
    s.rho = 0.95;
    s.margin = 2.5;
    s.form = c.form;
    if (*c.line) s.substrate = Substrate{microstrip::line_on_substrate(3.55f, 0.508f)};
    const touchstone::NetworkPoint p = d.point_at(c.f0);
    // The run decides the branch.
    points::ScanSession silent;
    const points::PointDesign row = points::design_point(p, c.config, *c.line ? &s.substrate.line : nullptr);
    ASSERT_FALSE(row.fault) << points::status_text(row);
    int checked = 0;
    for (const Design& x : designs(d, c.f0, {row.below_one(), 0, std::nullopt}, s)) {
        SCOPED_TRACE(x.output);
        if (!x.startup) continue;
        const std::vector<GridPoint> grid = grid_of(d, x);
        const auto at_f0 = std::find_if(grid.begin(), grid.end(), [&](const GridPoint& g) { return g.f_ghz == c.f0; });
        ASSERT_NE(at_f0, grid.end());
        if (x.resonator) {
            const ResonatorDesign& r = *x.resonator;
            // Agrees with the run's own design to its Real precision.
            const points::PortResult& run = r.output_port == 2 ? row.port2 : row.port1;
            EXPECT_NEAR(r.dist_mm, run.DIST, 1e-4 * r.wavelength_mm);
            EXPECT_NEAR(r.gnmax, run.GNMAX, 1e-4 * (1 + std::fabs(r.gnmax)));
            EXPECT_NEAR(r.b0, run.B0, 1e-4 * (1 + std::fabs(r.b0)));
            if (!r.has_load()) continue;
            const double theta = 2 * std::numbers::pi * r.dist_mm / microstrip::guide_wavelength_mm(s.substrate.line, c.f0);
            const double zl = 1 + 2 * s.rho / (1 - s.rho);
            const Complex gamma = (zl - 1) / (zl + 1) * std::polar(1.0, -2 * theta);
            const Complex y_device = output_by_s(p, r.output_port, gamma);
            if (r.form == CircuitForm::series) {
                // In series: Z_T = RNEG + i XOUT + R_L - i XOUT = (1 - M) R_L.
                const Complex z_total = 1.0 / y_device + 1.0 / at_f0->y.load;
                EXPECT_NEAR(z_total.imag(), 0, 1e-9 * std::abs(1.0 / y_device));
                EXPECT_NEAR(z_total.real(), (1 - s.margin) * r.form_load, 1e-9 * std::abs(1.0 / y_device));
                ++checked;
                continue;
            }
            const Complex y_total = y_device + Complex(r.g_load, r.tuning.b);
            EXPECT_NEAR(y_total.imag(), 0, 1e-9);
            EXPECT_NEAR(y_total.real(), (1 - s.margin) * r.g_load, 1e-9);
        } else {
            const NetworkDesign& n = *x.network;
            const std::size_t i = static_cast<std::size_t>(n.pair);
            auto near_run = [](double ours, Real run) { EXPECT_NEAR(ours, run, 1e-4 * (1 + std::fabs(ours))); };
            near_run(n.bbc, row.BBC);
            near_run(n.bec, row.BEC);
            near_run(n.beb, row.BEB);
            ASSERT_EQ(row.loads.done, 3);
            near_run(n.btot, row.loads.BTOT[i]);
            near_run(n.gmaxl, row.loads.GMAXL[i]);
            // The whole node matrix with the load at GMAXL: singular.
            NetworkDesign at_gmaxl = n;
            at_gmaxl.load = direct_load(n.gmaxl, c.f0);
            const Matrix3 dev = indefinite_matrix(y_parameters(p), c.config);
            const Matrix3 net = network_matrix(at_gmaxl, c.f0, true);
            const int g = n.grounded, a = (g + 1) % 3, b = (g + 2) % 3;
            auto t = [&](int r, int k) { return dev[r][k] + net[r][k]; };
            const Complex det = t(a, a) * t(b, b) - t(a, b) * t(b, a);
            EXPECT_LT(std::abs(det), 1e-12 * (std::abs(t(a, a) * t(b, b)) + std::abs(t(a, b) * t(b, a))));
        }
        EXPECT_NEAR(at_f0->y.total.imag(), 0, 1e-9 * (1 + std::abs(at_f0->y.device)));
        EXPECT_NEAR(at_f0->y.total.real(), (1 - s.margin) * x.g_load(), 1e-9 * (1 + x.g_load()));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OscillationCondition,
    ::testing::Values(Case{"examples/demo_fet.s2p", 2, 4, ""}, Case{"examples/demo_fet.s2p", 2, 9.25, ""},
                      Case{"examples/demo_fet.s2p", 2, 15, "3.55,0.508"}, Case{"tests/circuit/spurious.s2p", 2, 4, ""},
                      Case{"examples/demo_fet.s2p", 2, 4, "", CircuitForm::series},
                      Case{"tests/circuit/spurious.s2p", 2, 4, "", CircuitForm::series},
                      Case{"tests/circuit/k_above_one.s2p", 2, 4, ""},
                      Case{"tests/circuit/k_above_one.s2p", 2, 4.75, "3.55,0.508"},
                      Case{"tests/circuit/k_above_one.s2p", 1, 4, ""}, Case{"tests/circuit/k_above_one.s2p", 3, 5, ""}));

// The device's S-parameters do not change with frequency, and far from the
// resonance (Q0 10^7) the resonator line is matched whatever its length: the
// device then presents the constant Y_f = y22 - y21 y12 / (y11 + 1) at port
// 2, and with the tuning capacitor B_L f / f0, Im Y_T crosses zero again at
// f0 (-Im Y_f) / B_L, rising, where Re Y_T = Re Y_f + G_L < 0. At f0 Im Y_T
// rises through zero with Re Y_T < 0 too, yet falls back just above it with
// Re Y_T still negative: the resonance's two crossings of the negative real
// axis cancel, on D's locus as on Y_T's. The count: one growing pair, the
// far one, far outside the resonance: the circuit oscillates, but not as
// designed, and the far pair is no design's.
TEST(CircuitCrossings, ResonancePairThatCancelsAndTheFarStart) {
    const Device d = read_device("tests/circuit/spurious.s2p");
    Settings s;
    s.q0 = 1e7;
    // The load and its tuning capacitor at the port itself, as the closed
    // form of the far crossing has them.
    ResonatorDesign r = resonator_design(d, 4, 2, s);
    ASSERT_TRUE(r.has_load());
    ASSERT_TRUE(r.tuning.capacitor());
    r.load = direct_load({r.g_load, r.tuning.b}, 4);
    const TwoPort y = d.y_at(4);
    const Complex yf = y.y22 - y.y21 * y.y12 / (y.y11 + 1.0);
    const double f_far = 4 * -yf.imag() / r.tuning.b;
    ASSERT_GT(f_far, 6);
    ASSERT_LT(f_far, 7);
    const StartUp u = start_up(d, r);
    EXPECT_EQ(u.verdict, Verdict::oscillates_elsewhere);
    EXPECT_FALSE(starts(u.verdict));
    EXPECT_EQ(u.growing, 2);
    ASSERT_EQ(u.determinant_crossings.size(), 3u);
    EXPECT_EQ(u.determinant_crossings[0].direction, 1);
    EXPECT_EQ(u.determinant_crossings[1].direction, -1);
    EXPECT_NEAR(u.determinant_crossings[0].f_ghz, 4, 1e-5);
    EXPECT_NEAR(u.determinant_crossings[1].f_ghz, 4, 1e-5);
    EXPECT_FALSE(u.oscillation_ghz);
    EXPECT_FALSE(u.stable);
    ASSERT_EQ(u.spurious.size(), 1u);
    EXPECT_NEAR(u.spurious[0].f_ghz, f_far, 1e-5);
    Design x;
    x.output = "port 2";
    x.resonator = r;
    x.startup = u;
    EXPECT_TRUE(ranking({x}).empty());
    // The admittance crossings: at f0 and far away, both rising with
    // Re Y_T < 0, the far one where the closed form puts it.
    ASSERT_EQ(u.admittance_crossings.size(), 3u);
    EXPECT_EQ(u.admittance_crossings[0].f_ghz, 4);
    EXPECT_TRUE(u.admittance_crossings[0].shows_start());
    EXPECT_NEAR(u.admittance_crossings[0].conductance, (1 - s.margin) * r.g_load, 1e-9);
    EXPECT_LT(u.admittance_crossings[1].conductance, 0);
    EXPECT_EQ(u.admittance_crossings[1].slope, -1);
    EXPECT_NEAR(u.admittance_crossings[2].f_ghz, f_far, 1e-5);
    EXPECT_NEAR(u.admittance_crossings[2].conductance, yf.real() + r.g_load, 1e-6);
    // The report says which story holds, and why.
    const bool cancels = std::any_of(u.notes.begin(), u.notes.end(), [](const std::string& n) {
        return n.find("at 4 GHz") != std::string::npos && n.find("pair that cancels") != std::string::npos;
    });
    EXPECT_TRUE(cancels);
}

// The threshold is the smallest RHO with GNEG < 0 whatever GNEG does on the
// way: a pole it swings through, a narrow negative stretch below a positive
// one, a negative GNEG only within 1e-7 of RHO = 1, and none at all.
TEST(CircuitThreshold, FirstNegativeCouplingWithoutMonotonicity) {
    struct Shape {
        const char* name;
        std::function<double(double)> gneg;
        std::optional<double> threshold;
    };
    const Shape shapes[] = {
        // GNEG +19 at RHO 0 growing without bound, then through the pole.
        {"growing to the pole", [](double rho) { return 19 + 100 * rho / (0.93 - rho); }, 0.93},
        {"narrow stretch", [](double rho) { return rho > 0.2 && rho < 0.2003 ? -1.0 : 1.0 - rho / 2; }, 0.2},
        {"near one", [](double rho) { return rho > 1 - 1e-7 ? -1.0 : 1.0; }, 1 - 1e-7},
        {"never", [](double rho) { return rho * rho; }, std::nullopt},
        {"negative without the resonator", [](double rho) { return -1 - rho; }, 0.0},
        {"negative just above zero", [](double rho) { return rho > 1e-6 ? -1.0 : 1.0; }, 1e-6},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const std::optional<double> t = threshold_coupling(s.gneg);
        ASSERT_EQ(t.has_value(), s.threshold.has_value());
        if (!t) continue;
        EXPECT_NEAR(*t, *s.threshold, 1e-12);
        EXPECT_LT(s.gneg(*t), 0);
    }
}

// Example device at 4 GHz, RHO 0.9: the port-2 design has GNEG = +0.02 and
// needs RHO above 0.905, so it gets no load; the port-1 design starts.
TEST(CircuitDesigns, ExampleDeviceAt4GHz) {
    const Device d = read_device("examples/demo_fet.s2p");
    const std::vector<Design> x = designs(d, 4, {true, 0, std::nullopt}, Settings{});
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].output, "port 2");
    EXPECT_NEAR(x[0].resonator->y_out.real(), 0.0198, 5e-4);
    EXPECT_FALSE(x[0].resonator->has_load());
    ASSERT_TRUE(x[0].resonator->threshold_rho);
    EXPECT_NEAR(*x[0].resonator->threshold_rho, 0.9054, 1e-4);
    EXPECT_FALSE(x[0].starts());
    EXPECT_EQ(x[0].startup->verdict, Verdict::does_not_start);
    EXPECT_NE(x[0].startup->reason.find("no load"), std::string::npos);
    // The threshold is the edge: just above it GNEG is negative.
    Settings above;
    above.rho = *x[0].resonator->threshold_rho + 1e-6;
    EXPECT_LT(resonator_design(d, 4, 2, above).y_out.real(), 0);
    EXPECT_TRUE(x[1].starts());
    EXPECT_EQ(ranking(x), std::vector<std::size_t>{1});
    // The resonance's window: f0 +- 10 f0/Q_L.
    EXPECT_NEAR(x[1].startup->resonance_from_ghz, 4 - 40.0 / 500, 1e-12);
    EXPECT_NEAR(x[1].startup->resonance_to_ghz, 4 + 40.0 / 500, 1e-12);
}

// A resonance at the file's first frequency: the window clipped to the
// band, and no verdict, since half the resonance lies beyond the data.
TEST(CircuitDesigns, ResonanceAtTheBandEdgeCannotBeJudged) {
    const Device d = read_device("examples/demo_fet.s2p");
    Settings s;
    s.q0 = 50;
    const StartUp u = start_up(d, resonator_design(d, 2, 1, s));
    EXPECT_EQ(u.resonance_from_ghz, 2);
    EXPECT_EQ(u.grid_ghz.front(), 2);
    EXPECT_EQ(u.grid_ghz.back(), 18);
    EXPECT_EQ(u.verdict, Verdict::cannot_judge);
    EXPECT_NE(u.reason.find("edge of the band"), std::string::npos);
    EXPECT_TRUE(u.spurious.empty());
}

TEST(CircuitDesigns, NetworkWithoutPartsSaysWhy) {
    const Device d = read_device("tests/circuit/k_above_one.s2p");
    // At 4 GHz the load across B-C has no positive GMAXL; at 8 GHz the
    // device is inactive.
    const NetworkDesign bc = network_design(d, 4, Pair::base_collector, Settings{});
    EXPECT_FALSE(bc.has_parts);
    EXPECT_LE(bc.gmaxl, 0);
    EXPECT_NE(bc.why_not.find("not positive"), std::string::npos);
    const NetworkDesign inactive = network_design(d, 8, Pair::emitter_collector, Settings{});
    EXPECT_FALSE(inactive.has_parts);
    EXPECT_NE(inactive.why_not.find("average auto-conductance is below zero"), std::string::npos);
    EXPECT_EQ(designs(d, 4, {false, 0, 1}, Settings{}).size(), 1u);
    EXPECT_EQ(grounded_terminal(1), base);
    EXPECT_EQ(grounded_terminal(2), emitter);
    EXPECT_EQ(grounded_terminal(3), collector);
}

// A design that the ranking sees: its verdict and the figures it ranks by.
Design ranked_design(const char* name, Verdict v, bool stable, bool spurious, double gneg, double threshold) {
    Design x;
    x.output = name;
    ResonatorDesign r{};
    r.y_out = {-gneg, 0};
    r.resonator = {0.9, 5000, 4};
    r.threshold_rho = threshold;
    x.resonator = r;
    StartUp u;
    u.verdict = v;
    u.stable = stable;
    if (spurious) u.spurious.push_back({5, std::nullopt, 5, false});
    x.startup = u;
    return x;
}

// The ranking: never a design whose oscillation is not stable, or that has
// a spurious start, above one with neither; then by the device's negative
// conductance, then by RHO's distance from its threshold; a design that
// does not start or cannot be judged is not ranked.
TEST(CircuitDesigns, RankingByStabilityThenByFiguresThatDiffer) {
    const auto design = ranked_design;
    const std::vector<Design> x = {
        design("spurious, large", Verdict::starts_with_spurious, true, true, 0.9, 0.1),
        design("unstable, large", Verdict::starts, false, false, 0.8, 0.1),
        design("small", Verdict::starts, true, false, 0.1, 0.5),
        design("large", Verdict::starts, true, false, 0.3, 0.5),
        design("large, far from its threshold", Verdict::starts, true, false, 0.3, 0.2),
        design("no start", Verdict::does_not_start, false, false, 1.5, 0.1),
        design("not judged", Verdict::cannot_judge, false, false, 1.5, 0.1),
        design("both", Verdict::starts_with_spurious, false, true, 2, 0.1),
    };
    EXPECT_EQ(ranking(x), (std::vector<std::size_t>{4, 3, 2, 1, 0, 7}));
    EXPECT_EQ(rank_figures(x[4]).above_threshold, 0.9 - 0.2);
}

// Within a tier, a design whose load's network can be built passes a
// better-scoring one whose network cannot; no design passes one of a
// better tier for it, and the ranking's figures name what cannot be built.
TEST(CircuitDesigns, RankingPutsWhatCanBeBuiltFirstWithinATier) {
    auto design = [](const char* name, bool stable, bool spurious, double gneg, const char* cannot_build) {
        Design x = ranked_design(name, spurious ? Verdict::starts_with_spurious : Verdict::starts, stable, spurious,
                                 gneg, 0.1);
        Match m;
        m.buildable = *cannot_build == 0;
        m.why_not_buildable = m.why_not_buildable_brief = cannot_build;
        x.resonator->load.all = {m};
        return x;
    };
    const char* narrow = "the line of 176.6 ohm: 0.004443 mm wide, etched from 0.1 mm";
    const std::vector<Design> x = {
        design("best, cannot be built", true, false, 0.9, narrow),
        design("worse, built", true, false, 0.3, ""),
        design("not stable, built", false, false, 2, ""),
        design("spurious, cannot be built", true, true, 1.5, "the series capacitor of 0.02 pF: bought from 0.1 pF"),
        design("spurious, built", true, true, 0.2, ""),
        design("not stable, cannot be built", false, false, 3, narrow),
    };
    EXPECT_EQ(ranking(x), (std::vector<std::size_t>{1, 0, 2, 5, 4, 3}));
    const RankFigures f = rank_figures(x[0]);
    EXPECT_FALSE(f.buildable);
    EXPECT_EQ(f.cannot_build, narrow);
    EXPECT_EQ(tier_words(f.tier), "stable, no spurious");
    EXPECT_TRUE(rank_figures(x[1]).buildable);
    EXPECT_EQ(rank_figures(x[1]).cannot_build, "");
    EXPECT_EQ(tier_words(rank_figures(x[5]).tier), "not stable, no spurious");
    EXPECT_EQ(tier_words(rank_figures(x[3]).tier), "stable, spurious");
}

}  // namespace
}  // namespace mirdal::circuit
