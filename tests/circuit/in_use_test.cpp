// The estimates of use: Leeson's and Johnson's forms against values worked
// by hand, the device's power gain, the operating Q against tanks of known
// Q, and pulling against the linear
// closed form with its still-starts verdict by the count.
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "circuit/check.h"
#include "circuit/fragility.h"
#include "circuit/in_use.h"
#include "devices.h"
#include "session_runner.h"

namespace mirdal::circuit {
namespace {

using testing::source_path;
using testing::test_file;

TEST(Leeson, HandWorkedValues) {
    // F k T0 / (2 Ps) with F 2, Ps 10 mW: 2 x 1.380649e-23 x 290 / 0.02 =
    // 4.00388e-19, -183.9752 dB. At fm 1 MHz from 10 GHz with Q 100:
    // f0/(2 Q fm) = 50, 1 + 2500 = 2501, +33.9811 dB; a flicker corner at
    // fm doubles it, +3.0103 dB. F 1, Ps 1 mW at fm 1 GHz: (1 + 0.05^2).
    struct Case {
        double f, ps_w, f0_hz, q, fc_hz, fm_hz, dbc;
    };
    for (const Case& c : {Case{2, 0.01, 1e10, 100, 0, 1e6, -149.99405},
                          Case{2, 0.01, 1e10, 100, 1e6, 1e6, -146.98375},
                          Case{1, 1e-3, 1e10, 100, 0, 1e9, -176.97464}})
        EXPECT_NEAR(leeson_dbc_per_hz(c.f, c.ps_w, c.f0_hz, c.q, c.fc_hz, c.fm_hz), c.dbc, 1e-5) << c.fm_hz;
}

TEST(Johnson, HandWorkedValues) {
    // G 10: 1 - 0.1 - ln 10/10 = 0.669741, drive ln 10/10 = 0.230259;
    // G e: 1 - 2/e = 0.264241, drive 1/e.
    const Johnson ten = johnson(0.1, 10), e = johnson(1, std::numbers::e);
    EXPECT_NEAR(ten.posc_w, 0.0669741, 1e-7);
    EXPECT_NEAR(ten.drive_w, 0.0230259, 1e-7);
    EXPECT_NEAR(e.posc_w, 0.264241, 1e-6);
    EXPECT_NEAR(e.drive_w, 1 / std::numbers::e, 1e-12);
}

// The load's power by Kurokawa's condition: (G_eff - 1)/(G - 1) = 1/M
// worked back from its drive, Johnson's Posc at the optimum margin and
// nowhere above it, the swing's bound Psat min(1, (50/R_L) r^2 min(1, |Z2|/50)^2), and an
// unbounded gain or one below 1.
TEST(LoadPower, KurokawaConditionBelowJohnsonsBoundAndTheSwing) {
    const double psat = 0.1, g = 20;
    for (double m : {1.01, 1.5, 3.0, 8.0, 19.0}) {
        SCOPED_TRACE(m);
        const LoadPower p = load_power(psat, g, m, 50);
        ASSERT_TRUE(p.drive_w);
        const double pin = *p.drive_w, g_eff = psat * -std::expm1(-g * pin / psat) / pin;
        EXPECT_NEAR((g_eff - 1) / (g - 1), 1 / m, 1e-12);
        EXPECT_NEAR(p.compression_w, (g_eff - 1) * pin, 1e-12 * psat);
        EXPECT_LE(p.w, johnson(psat, g).posc_w * (1 + 1e-12));
        EXPECT_FALSE(p.swing_limited);
    }
    const double best = johnson_margin(g);
    EXPECT_NEAR(best, 19 * std::log(20.0) / (19 - std::log(20.0)), 1e-12);  // 3.5565
    EXPECT_NEAR(load_power(psat, g, best, 50).w, johnson(psat, g).posc_w, 1e-9 * psat);
    // The margin moves it: less near M = 1 and far above the optimum.
    EXPECT_LT(load_power(psat, g, 1.05, 50).w, 0.15 * johnson(psat, g).posc_w);
    EXPECT_LT(load_power(psat, g, 15, 50).w, load_power(psat, g, best, 50).w);
    // A load of 500 ohm takes at most a tenth of Psat; one of 5 ohm is not bounded so.
    const LoadPower high = load_power(psat, g, best, 500);
    EXPECT_TRUE(high.swing_limited);
    EXPECT_NEAR(high.w, psat / 10, 1e-15);
    EXPECT_FALSE(load_power(psat, g, best, 5).swing_limited);
    // Where the load sees a tenth of the output port's volts (r = 0.1), 5 ohm
    // takes at most Psat (50/5) 0.01, a tenth of it.
    const LoadPower part = load_power(psat, g, best, 5, {0.1, kZ0});
    EXPECT_TRUE(part.swing_limited);
    EXPECT_NEAR(part.w, psat / 10, 1e-15);
    // Where the circuit gives port 2 only 5 ohm, its current bounds its volts
    // to a tenth of 50 ohm's: the load on it takes a tenth of Psat; with the
    // current free to grow, what the compression gives.
    const LoadPower low = load_power(psat, g, best, 5, {1, 5});
    EXPECT_TRUE(low.swing_limited);
    EXPECT_NEAR(low.w, psat / 10, 1e-15);
    EXPECT_EQ(low.voltage_limit_w, psat);
    EXPECT_EQ(low.free_current_w, low.compression_w);
    // One figure where the current saturates (a FET's) or decides less than
    // 3 dB; else none.
    OutputPower o;
    o.load = low;
    EXPECT_TRUE(o.current_decides());
    EXPECT_TRUE(o.trusted());
    o.current_saturates = false;
    EXPECT_FALSE(o.trusted());
    o.load = load_power(psat, g, best, 5, {1, 40});
    EXPECT_FALSE(o.current_decides());
    EXPECT_TRUE(o.trusted());
    const LoadPower unbounded = load_power(psat, std::numeric_limits<double>::infinity(), 3, 50);
    EXPECT_EQ(unbounded.w, psat);
    EXPECT_FALSE(unbounded.drive_w);
    const LoadPower no_gain = load_power(psat, 0.8, 3, 200);
    EXPECT_TRUE(no_gain.swing_limited);
    EXPECT_NEAR(no_gain.w, psat / 4, 1e-15);
}

TEST(PowerGain, AvailableWhereStableElseMaximumStable) {
    // Matched ports, S21 2, S12 0.1: K = (1 + 0.04)/0.4 = 2.6, MAG =
    // 20 (2.6 - 2.4) = 4. S21 4, S12 0.5: K = (1 + 4)/4 = 1.25 but
    // |Delta| = 2, not stable: MSG 8. S11 = S22 = 0.5, S21 4, S12 0.2:
    // Delta -0.55, K = 0.8025/1.6 < 1: MSG 20.
    struct Case {
        touchstone::NetworkPoint p;
        double gain;
        bool available;
    };
    for (const Case& c : {Case{{4, {0, 0}, {2, 0}, {0.1, 0}, {0, 0}, 1}, 4, true},
                          Case{{4, {0, 0}, {4, 0}, {0.5, 0}, {0, 0}, 1}, 8, false},
                          Case{{4, {0.5, 0}, {4, 0}, {0.2, 0}, {0.5, 0}, 1}, 20, false}}) {
        const PowerGain g = power_gain(c.p);
        EXPECT_NEAR(g.ratio, c.gain, 1e-12) << c.gain;
        EXPECT_EQ(g.available, c.available) << c.gain;
    }
}

Settings settings(double rho, double q0) {
    Settings s;
    s.rho = rho;
    s.q0 = q0;
    return s;
}

// A negative conductance -G_n with an inductor across the collector and
// emitter, b_L f0/f, and the network's capacitor there tuning it to f0: a
// lossless LC tank whose only load is G_L, so Q = w0 C/G_L = b/G_L. The base
// sees 50 ohm, the ports do not couple; G_n below 1 keeps the device stable
// in the 50 ohm it is measured in.
Device tank_device(double b, double g_n) {
    std::vector<touchstone::NetworkPoint> points;
    for (int k = 0; k <= 100; ++k) {
        const double f = 3.5 + 0.01 * k;
        const Complex y22(-g_n, -b * 4 / f), s22 = (1.0 - y22) / (1.0 + y22);
        points.push_back({f, {0, 0}, {0, 0}, {0, 0}, {std::abs(s22), std::arg(s22) * 180 / std::numbers::pi}, k});
    }
    return Device(points, 2);
}

NetworkDesign tank_network(double b, double g_load) {
    NetworkDesign n;
    n.pair = Pair::emitter_collector;
    n.f0_ghz = 4;
    n.g_load = g_load;
    n.load = direct_load(g_load, 4);
    n.branches = {Reactive{0, 4}, Reactive{b, 4}, Reactive{0, 4}};
    return n;
}

// One definition for every design: the loaded Q of its resonance. An LC
// tank of known Q around a negative conductance gives that Q, and below 10
// it is no resonator worth the name; a dielectric resonator gives its
// loaded Q0/(1 + beta); the phase noise and the half bandwidth that judges
// fragility use that one Q.
TEST(OperatingQ, IsTheLoadedQOfTheResonance) {
    struct Case {
        double b, g_load, q;
    };
    for (const Case& c : {Case{2, 0.2, 10}, Case{8, 0.2, 40}, Case{1, 0.25, 4}, Case{12, 2, 6}}) {
        const OperatingQ q = operating_q(tank_device(c.b, 3 * c.g_load), tank_network(c.b, c.g_load));
        EXPECT_NEAR(q.q, c.q, 1e-4 * c.q) << c.b << " " << c.g_load;
        EXPECT_FALSE(q.dielectric);
        EXPECT_EQ(q.worth_the_name(), c.q >= 10) << c.q;
    }
    const Device demo(test_file("examples/demo_fet.s2p").points, 2);
    const ResonatorDesign r = resonator_design(demo, 4, 2, settings(0.95, 5000));
    EXPECT_EQ(operating_q(r).q, r.resonator.loaded_q());
    EXPECT_TRUE(operating_q(r).dielectric && operating_q(r).worth_the_name());

    const Device k_above(test_file("tests/circuit/k_above_one.s2p").points, 2);
    for (const Design& x : designs(k_above, 4, {false, 0, {}}, {})) {
        if (!x.starts()) continue;
        const InUse u = in_use(k_above, *x.network, {});
        EXPECT_EQ(u.phase_noise.operating_q.q, fragility(k_above, x, *x.startup, {}).loaded_q) << x.output;
    }
}

// The load G_L behind a lossless match with reflection Gamma: G_L (1 -
// Gamma)/(1 + Gamma), whose imaginary part spans +-2 |Gamma| G_L/(1 -
// |Gamma|^2) over the circle. Where Im Y_T is near linear over the pull,
// the oscillation moves by -dB/(dIm Y_T/df): the range is 4 |Gamma| G_L /
// ((1 - |Gamma|^2) dIm Y_T/df).
TEST(Pulling, FollowsTheLinearClosedFormAndEveryPhaseStarts) {
    const touchstone::File f = test_file("tests/circuit/flat_dro.s2p");
    const Device d(f.points, 2);
    for (int port : {2, 1}) {
        const ResonatorDesign r = resonator_design(d, 4, port, settings(0.95, 5000));
        InUseInputs in;
        in.vswr = 1.1;
        const Pulling p = in_use(d, r, std::nullopt, "", in).pulling;
        const double h = 1e-7;
        const double slope =
            (admittances_at(d, r, 4 + h).total.imag() - admittances_at(d, r, 4 - h).total.imag()) / (2 * h);
        const double gamma = 0.1 / 2.1;
        const double expected_ghz = 4 * gamma * r.g_load / ((1 - gamma * gamma) * slope);
        ASSERT_TRUE(p.f0_min_ghz && p.f0_max_ghz);
        EXPECT_NEAR((*p.f0_max_ghz - *p.f0_min_ghz) / expected_ghz, 1, 0.01) << "port " << port;
        EXPECT_NEAR((*p.f0_max_ghz + *p.f0_min_ghz) / 2, 4, 0.05 * expected_ghz) << "port " << port;
        EXPECT_EQ(p.phases.size(), 72u);
        EXPECT_TRUE(p.all_start);
        // The usual estimate beside it: 2 f0 |Gamma| / (Q0/beta).
        EXPECT_NEAR(*p.estimate_mhz, 2 * 4000 * gamma / (5000 / 19.0), 1e-9);
    }
}

// At Gamma = -|Gamma| the pulled load is the conductance G_L VSWR alone:
// the oscillation stays at f0, where the device offers M G_L. So that
// phase starts below VSWR M and not above it, by the count; at Gamma =
// +|Gamma| the load is G_L / VSWR, and it starts. (Phases between them
// pull the oscillation off f0, where the device offers less.)
TEST(Pulling, StillStartsByTheCountUpToTheMargin) {
    const touchstone::File f = test_file("tests/circuit/flat_dro.s2p");
    const Device d(f.points, 2);
    // The load at the port itself, where the phases are the port's.
    ResonatorDesign r = resonator_design(d, 4, 2, settings(0.95, 5000));
    r.load = direct_load({r.g_load, r.tuning.b}, 4);
    for (double vswr : {1.5, 2.9, 3.1}) {
        InUseInputs in;
        in.vswr = vswr;
        const Pulling p = in_use(d, r, std::nullopt, "", in).pulling;
        const PullingPhase& matched_side = p.phases[0];
        const PullingPhase& opposite = p.phases[36];
        ASSERT_EQ(opposite.degrees, 180);
        EXPECT_EQ(matched_side.verdict, Verdict::starts) << vswr;
        EXPECT_EQ(opposite.verdict, vswr < 3 ? Verdict::starts : Verdict::does_not_start) << vswr;
        EXPECT_EQ(opposite.oscillation_ghz.has_value(), vswr < 3) << vswr;
        if (opposite.oscillation_ghz) {
            EXPECT_NEAR(*opposite.oscillation_ghz, 4, 1e-9);
        }
        if (vswr < 2 || vswr > 3) {
            EXPECT_EQ(p.all_start, vswr < 2) << vswr;
        }
        EXPECT_EQ(p.all_start, p.starting() == 72);
    }
}

// The resonator side as the source: the noise factor at the resonator
// line's reflection at f0 from the file's noise lines, port 1 as the input
// where the resonator is on port 1, else the lines turned to port 2.
TEST(PhaseNoise, NoiseFigureAtTheResonatorSideAndTheCurve) {
    const touchstone::File f = test_file("examples/demo_fet.s2p");
    const Device d(f.points, 2);
    const auto noise = twoport::noise_at(f.noise, 4);
    ASSERT_TRUE(noise);
    for (int port : {2, 1}) {
        const ResonatorDesign r = resonator_design(d, 4, port, settings(0.95, 5000));
        const PhaseNoise pn = in_use(d, r, noise, "", {}).phase_noise;
        ASSERT_TRUE(pn.noise_figure_db);
        const Complex gs = reflection(r.termination);
        EXPECT_EQ(*pn.source_reflection, gs);
        const twoport::NoiseParameters used =
            port == 2 ? *noise : twoport::turned_to_port2(*noise, twoport::s_parameters(d.point_at(4)));
        EXPECT_EQ(pn.turned_to_port2, port == 1);
        EXPECT_NEAR(*pn.noise_figure_db, 10 * std::log10(twoport::noise_factor(used, gs)), 1e-12);
        // Every default said, and L(fm) at each offset by the form: with no
        // kind of device, at both ends of the transistors' flicker corners.
        EXPECT_EQ(pn.assumed, (std::vector<std::string>{"power_dbm", "flicker_hz"}));
        EXPECT_EQ(pn.flicker_from, PhaseNoise::FlickerFrom::range);
        ASSERT_EQ(pn.offsets_hz, report_offsets_hz());
        ASSERT_EQ(pn.low_corner_dbc_per_hz.size(), pn.offsets_hz.size());
        const double f_ratio = std::pow(10, *pn.noise_figure_db / 10);
        for (std::size_t i = 0; i < pn.offsets_hz.size(); ++i) {
            const double fm = pn.offsets_hz[i], q = pn.operating_q.q;
            EXPECT_DOUBLE_EQ(pn.dbc_per_hz[i], leeson_dbc_per_hz(f_ratio, 0.01, 4e9, q, 100e6, fm));
            EXPECT_DOUBLE_EQ(pn.low_corner_dbc_per_hz[i], leeson_dbc_per_hz(f_ratio, 0.01, 4e9, q, 1e3, fm));
        }
    }
}

// The flicker corner: given, else the kind's (from the option or the
// file's words), else both ends of the range.
TEST(PhaseNoise, FlickerCornerFromTheDeviceKind) {
    struct Case {
        const char* comment;
        std::optional<DeviceKind> kind;
    };
    for (const Case& c : {Case{"MRD-F41 GaAs FET, demonstration device", DeviceKind::fet},
                          Case{"NE3210S01 pHEMT, Vds 2 V", DeviceKind::phemt}, Case{"a p-HEMT", DeviceKind::phemt},
                          Case{"BFP640 SiGe:C transistor", DeviceKind::hbt}, Case{"InP HBT", DeviceKind::hbt},
                          Case{"A bipolar two-port", DeviceKind::bjt}, Case{"NPN BJT", DeviceKind::bjt},
                          Case{"demo_fet", std::nullopt}, Case{"FETCH the MESFETs", std::nullopt},
                          Case{"S-parameters 2 to 18 GHz", std::nullopt}})
        EXPECT_EQ(device_kind_in(c.comment), c.kind) << c.comment;
    const touchstone::File f = test_file("examples/demo_fet.s2p");
    const Device d(f.points, 2);
    const ResonatorDesign r = resonator_design(d, 4, 2, settings(0.95, 5000));
    InUseInputs in;
    in.nf_db = 2;
    in.device_kind = DeviceKind::phemt;
    const PhaseNoise kind = in_use(d, r, std::nullopt, "", in).phase_noise;
    EXPECT_EQ(kind.flicker_from, PhaseNoise::FlickerFrom::device_kind);
    EXPECT_EQ(kind.flicker_hz, 10e6);
    EXPECT_TRUE(kind.low_corner_dbc_per_hz.empty());
    EXPECT_EQ(kind.assumed, (std::vector<std::string>{"power_dbm", "flicker_hz"}));
    in.flicker_hz = 2e4;  // the device's own corner wins over its kind's
    const PhaseNoise given = in_use(d, r, std::nullopt, "", in).phase_noise;
    EXPECT_EQ(given.flicker_from, PhaseNoise::FlickerFrom::given);
    EXPECT_EQ(given.flicker_hz, 2e4);
    EXPECT_EQ(given.assumed, (std::vector<std::string>{"power_dbm"}));
}

TEST(InUse, GivenInputsReplaceTheAssumedOnes) {
    const touchstone::File f = test_file("examples/demo_fet.s2p");
    const Device d(f.points, 2);
    const ResonatorDesign r = resonator_design(d, 4, 2, settings(0.95, 5000));
    InUseInputs in;
    in.nf_db = 1.5;
    in.power_dbm = 13;
    in.flicker_hz = 1e6;
    in.psat_dbm = 20;
    in.vswr = 2;
    in.tauf_ppm_per_k = 2;
    in.temp_c = {0, 50};
    const InUse u = in_use(d, r, twoport::noise_at(f.noise, 4), "", in);
    EXPECT_TRUE(u.phase_noise.assumed.empty());
    EXPECT_TRUE(u.pulling.assumed.empty());
    EXPECT_TRUE(u.temperature.assumed.empty());
    EXPECT_EQ(u.phase_noise.noise_figure_db, 1.5);
    EXPECT_FALSE(u.phase_noise.noise);
    // 4 GHz x 2 ppm/K x 50 K = 0.4 MHz.
    EXPECT_NEAR(*u.temperature.drift_mhz, 0.4, 1e-12);
    const Johnson j = johnson(0.1, u.output_power.gain.ratio);
    EXPECT_NEAR(*u.output_power.output_power_dbm, 10 * std::log10(j.posc_w * 1e3), 1e-12);
    EXPECT_NEAR(*u.output_power.drive_dbm, 10 * std::log10(j.drive_w * 1e3), 1e-12);
}

}  // namespace
}  // namespace mirdal::circuit
