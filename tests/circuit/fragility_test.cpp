// How fragile a design is: sensitivities against central differences of
// boards changed by hand, the distance's shift of f0 against its closed
// form, the Monte Carlo at zero tolerance, on the distance alone against the
// closed form, its interval's coverage of a known probability, and the same
// result on any number of threads.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "circuit/monte_carlo.h"
#include "devices.h"
#include "session_runner.h"

namespace mirdal::circuit {
namespace {

using testing::read_device;
using testing::source_path;

// The example device's S-parameters at 4 GHz held flat from 3.5 to 4.5 GHz:
// the device and the load then turn slowly, and near f0 the resonator's
// phase and the line's are all that move.
Device flat_device() {
    std::vector<touchstone::NetworkPoint> points;
    for (int k = 0; k <= 10; ++k)
        points.push_back({3.5 + 0.1 * k, {0.8804, -69.38}, {3.8396, 112.50}, {0.0525, 56.38}, {0.5939, -38.00}, 0});
    return Device(std::move(points), 2);
}

Design port_design(const Device& device, double f0, int port, double rho, double q0,
                   std::optional<MatchForm> form = std::nullopt) {
    Settings s;
    s.rho = rho;
    s.q0 = q0;
    s.match_form = form;
    return designs(device, f0, {true, port, std::nullopt}, s).front();
}

double f0_of(const StartUp& s) {
    EXPECT_TRUE(starts(s)) << verdict_name(s.verdict) << ": " << s.reason;
    return s.oscillation_ghz.value_or(0);
}

// The closed form of f0's shift by the resonator's distance. Y_T depends on
// f and DIST only through the resonator line's reflection at port q,
// Gamma_r(f) e^(-2 i theta): the resonator reflects RHO/(1 + i 2 Q_L
// (f - f0)/f0) and the line turns it by twice its electrical length theta =
// 2 pi DIST/lambda_g (the device flat, the tuning part's slope negligible
// beside the resonator's). Whatever Y_T makes of that reflection, Im Y_T = 0
// is kept where the reflection's phase is kept:
//   df0/dDIST = -(4 pi/lambda_g) f0 / (2 Q_L + 2 theta),
// the second term the line's own phase slope (theta grows with f).
double closed_form_ghz_per_mm(const ResonatorDesign& r) {
    const double theta = 2 * std::numbers::pi * r.dist_mm / r.wavelength_mm;
    return -4 * std::numbers::pi / r.wavelength_mm * r.resonator.f0_ghz / (2 * r.resonator.loaded_q() + 2 * theta);
}

TEST(Fragility, DistanceShiftsF0AsTheClosedFormSays) {
    const Device device = flat_device();
    const Design d = port_design(device, 4, 1, 0.8, 10000);  // Q_L 2000
    ASSERT_TRUE(d.resonator && d.resonator->has_load());
    const StartUp nominal = nominal_start_up(device, d);
    const double f0 = f0_of(nominal), k = closed_form_ghz_per_mm(*d.resonator);
    EXPECT_NEAR(f0, 4, 1e-8);
    for (double dd : {0.01, 0.02, 0.05}) {
        ResonatorDesign lo = *d.resonator, hi = *d.resonator;
        lo.dist_mm -= dd;
        hi.dist_mm += dd;
        const double slope = (f0_of(start_up(device, hi)) - f0_of(start_up(device, lo))) / (2 * dd);
        EXPECT_NEAR(slope, k, 3e-3 * std::fabs(k)) << dd << " mm";
    }
    // The reported sensitivity: the step of 10 um, the same closed form.
    const std::vector<Sensitivity> s = sensitivities(device, d, nominal);
    ASSERT_EQ(s.front().quantity.name, "DIST");
    EXPECT_NEAR(*s.front().delta_f0_mhz, k * 0.01 * 1e3, 5e-3 * std::fabs(k * 10));
    EXPECT_TRUE(s.front().still_starts);
}

// The puck's own frequency moved by dr: the resonator's reflection keeps its
// phase where f - fr does, so against the line's phase slope (as for DIST)
//   df0 = f0 dr Q_L / (Q_L + theta),   theta = 2 pi DIST/lambda_g,
// the oscillation following the puck within theta/Q_L where Q_L is high.
double puck_shift_mhz(const ResonatorDesign& r, double dr_percent) {
    const double theta = 2 * std::numbers::pi * r.dist_mm / r.wavelength_mm, q = r.resonator.loaded_q();
    return r.resonator.f0_ghz * 1e3 * dr_percent / 100 * q / (q + theta);
}

// A copy: the callers pass the sensitivities of a call that ends with the statement.
Sensitivity sensitivity_of(const std::vector<Sensitivity>& s, QuantityKind k) {
    const auto it = std::find_if(s.begin(), s.end(), [&](const Sensitivity& x) { return x.quantity.kind == k; });
    EXPECT_NE(it, s.end());
    return *it;
}

TEST(Fragility, PuckMovesF0AsItsOwnFrequency) {
    // On the flat device with the lumped network, Q_L 2000: the closed form
    // within 2e-3, and f0 dr itself within theta/Q_L (0.13 % here).
    const Device device = flat_device();
    const Design d = port_design(device, 4, 1, 0.8, 10000, MatchForm::lumped);
    const StartUp nominal = nominal_start_up(device, d);
    const Sensitivity dr = sensitivity_of(sensitivities(device, d, nominal), QuantityKind::dr);
    EXPECT_EQ(dr.quantity.name, "DR frequency");
    EXPECT_EQ(dr.quantity.step, 0.1);
    EXPECT_EQ(std::string(dr.quantity.unit), "%");
    ASSERT_TRUE(dr.still_starts);
    const double expected = puck_shift_mhz(*d.resonator, 0.1), bare = 4e3 * 0.001;
    EXPECT_NEAR(*dr.delta_f0_mhz, expected, 2e-3 * expected);
    EXPECT_NEAR(*dr.delta_f0_mhz, bare, (bare - expected) + 2e-3 * bare);
    // The shift the fragility judges is the part the resonator does not
    // hold: +-0.5 % moves f0 by 20 MHz, twenty half bandwidths, and the
    // oscillation stays on the puck's resonance.
    Tolerances t = Tolerances::none();
    t.dr_percent = 0.5;
    const Fragility f = fragility(device, d, nominal, t);
    EXPECT_FALSE(f.fragile) << (f.because.empty() ? "" : f.because.front());
    EXPECT_LT(f.combined_shift_mhz, 2 * (5 * bare - puck_shift_mhz(*d.resonator, 0.5)) + 1e-3);
    // On the example device, Q_L 250: the rest of the circuit (the device's
    // own phase slope, the line) holds f0 with a Q of a few, so the
    // oscillation follows the puck within some 10/Q_L (here 1.7 %).
    const Device example = read_device("examples/demo_fet.s2p");
    for (int port : {1, 2}) {
        const Design e = port_design(example, 4, port, 0.95, 5000);
        const Sensitivity x = sensitivity_of(sensitivities(example, e, nominal_start_up(example, e)), QuantityKind::dr);
        EXPECT_NEAR(*x.delta_f0_mhz, bare, 10.0 / 250 * bare) << "port " << port;
        EXPECT_LT(*x.delta_f0_mhz, bare) << "port " << port;
    }
}

TEST(Fragility, ResonatorTermsHaveNothingToMoveWithoutOne) {
    const Device device = read_device("tests/circuit/k_above_one.s2p");
    const std::vector<Design> network = designs(device, 4, {false, 0, std::nullopt}, Settings{});
    const Design resonator = port_design(flat_device(), 4, 1, 0.8, 10000);
    Tolerances q0_only = Tolerances::none();
    q0_only.q0_percent = 2;
    for (const Design& d : network) {
        for (const Quantity& q : quantities(device, d))
            EXPECT_TRUE(q.kind != QuantityKind::rho && q.kind != QuantityKind::q0 && q.kind != QuantityKind::dr)
                << d.output << ": " << q.name;
        EXPECT_EQ(resonator_terms_unused(d, Tolerances{}), (std::vector<std::string>{"rho=0.01", "dr=0.5%"}));
        EXPECT_EQ(resonator_terms_unused(d, q0_only), std::vector<std::string>{"q0=2%"});
        EXPECT_TRUE(resonator_terms_unused(d, Tolerances::none()).empty());
    }
    EXPECT_TRUE(resonator_terms_unused(resonator, Tolerances{}).empty());
}

// A board changed by hand, apart from Board: the design's own numbers and the
// device's points edited directly.
StartUp changed_by_hand(const Device& device, const ResonatorDesign& r, const Quantity& q, double v) {
    ResonatorDesign x = r;
    std::vector<touchstone::NetworkPoint> points = device.points();
    switch (q.kind) {
        case QuantityKind::distance: x.dist_mm += v / 1000; break;
        case QuantityKind::match_length:
            x.load.match().elements[static_cast<std::size_t>(q.index)].value += v / 1000;
            break;
        case QuantityKind::match_part:
        case QuantityKind::load: x.load.match().elements[static_cast<std::size_t>(q.index)].value *= 1 + v / 100; break;
        case QuantityKind::rho: x.resonator.rho += v; break;
        case QuantityKind::q0: x.resonator.q0 *= 1 + v / 100; break;
        case QuantityKind::dr: x.resonator.f0_ghz *= 1 + v / 100; break;
        case QuantityKind::s_magnitude:
        case QuantityKind::s_phase:
            for (auto& p : points) {
                touchstone::MagAngle* s[4] = {&p.s11, &p.s21, &p.s12, &p.s22};
                if (q.kind == QuantityKind::s_magnitude) s[q.index]->mag *= std::pow(10.0, v / 20);
                else s[q.index]->deg += v;
            }
            break;
        default: ADD_FAILURE() << "not changed by hand: " << q.name;
    }
    return start_up(Device(std::move(points), device.config()), x);
}

TEST(Fragility, SensitivitiesAgreeWithCentralDifferencesAtTwoSteps) {
    const Device device = read_device("examples/demo_fet.s2p");
    const Design d = port_design(device, 4, 1, 0.95, 5000);
    const StartUp nominal = nominal_start_up(device, d);
    const double half_bandwidth = 4e3 / (2 * d.resonator->resonator.loaded_q());
    for (double factor : {1.0, 0.5}) {
        for (const Sensitivity& s : sensitivities(device, d, nominal, factor)) {
            const Quantity& q = s.quantity;
            if (q.kind == QuantityKind::er || q.kind == QuantityKind::h) continue;  // by hand below
            ASSERT_TRUE(s.still_starts) << q.name;
            const StartUp lo = changed_by_hand(device, *d.resonator, q, -q.step),
                          hi = changed_by_hand(device, *d.resonator, q, q.step);
            const double df = (f0_of(hi) - f0_of(lo)) / 2 * 1e3, dg = (hi.net_conductance - lo.net_conductance) / 2;
            EXPECT_NEAR(*s.delta_f0_mhz, df, 1e-9 * half_bandwidth + 1e-6 * std::fabs(df)) << q.name << " x" << factor;
            EXPECT_NEAR(*s.delta_net_conductance, dg, 1e-9 + 1e-6 * std::fabs(dg)) << q.name << " x" << factor;
        }
    }
    // Where the response is smooth, half the step gives half the change:
    // the difference is the curvature's, of the step's square.
    const std::vector<Sensitivity> full = sensitivities(device, d, nominal, 1),
                                   half = sensitivities(device, d, nominal, 0.5);
    for (std::size_t i = 0; i < full.size(); ++i) {
        const double a = *full[i].delta_f0_mhz, b = 2 * *half[i].delta_f0_mhz;
        // f0 is located to 1e-9 of itself: 4 Hz here.
        EXPECT_NEAR(a, b, 0.02 * std::fabs(a) + 2e-5) << full[i].quantity.name;
        const double g = *full[i].delta_net_conductance, h = 2 * *half[i].delta_net_conductance;
        EXPECT_NEAR(g, h, 0.02 * std::fabs(g) + 1e-9) << full[i].quantity.name;
    }
}

// Each ranking by its own measure: the largest shift of f0 leads the one,
// the largest change of the net conductance the other, however the two
// compare; a quantity that stops the start leads both.
TEST(Fragility, LargestByEachMeasure) {
    auto sensitivity = [](const char* name, std::optional<double> f0, std::optional<double> g, bool starts) {
        return Sensitivity{Quantity{QuantityKind::er, 0, name, 1, "%"}, f0, g, starts};
    };
    const std::vector<Sensitivity> s = {sensitivity("er", -0.3, 0.01, true), sensitivity("s21", 0.04, -1.1, true),
                                        sensitivity("dist", 0.2, 0.0, true), sensitivity("rho", 0.001, 0.5, false),
                                        sensitivity("none", std::nullopt, std::nullopt, false)};
    EXPECT_EQ(largest(s, Shift::f0), (std::vector<std::size_t>{3, 4, 0, 2, 1}));
    EXPECT_EQ(largest(s, Shift::net_conductance), (std::vector<std::size_t>{3, 4, 1, 0, 2}));
}

TEST(Fragility, SubstrateChangesTheLineAsEtched) {
    // A thicker substrate under the same strip: a higher impedance and a
    // lower effective permittivity, so a longer wavelength and f0 moves up
    // (the line is electrically shorter); a higher ER the other way.
    const Device device = flat_device();
    const Design d = port_design(device, 4, 1, 0.8, 10000);
    const std::vector<Quantity> q = quantities(device, d);
    auto index_of = [&](QuantityKind k) {
        return static_cast<std::size_t>(
            std::find_if(q.begin(), q.end(), [&](const Quantity& x) { return x.kind == k; }) - q.begin());
    };
    auto board = [&](QuantityKind k, double v) {
        std::vector<double> values(q.size(), 0);
        values[index_of(k)] = v;
        return Board(device, d, q, values);
    };
    const Board thicker = board(QuantityKind::h, 2), denser = board(QuantityKind::er, 2);
    EXPECT_GT(thicker.resonator()->line_ohm, 50);
    EXPECT_LT(thicker.resonator()->substrate.line.EEFF0, d.resonator->substrate.line.EEFF0);
    EXPECT_LT(denser.resonator()->line_ohm, 50);
    EXPECT_GT(denser.resonator()->substrate.line.EEFF0, d.resonator->substrate.line.EEFF0);
    const double f0 = f0_of(nominal_start_up(device, d));
    EXPECT_NE(f0_of(thicker.start_up()), f0);
    EXPECT_LT(f0_of(denser.start_up()), f0);
    // No change is no change at all: the same board, bit for bit.
    const Board same = board(QuantityKind::er, 0);
    EXPECT_EQ(same.resonator()->line_ohm, 50);
    EXPECT_EQ(f0_of(same.start_up()), f0);
}

TEST(Fragility, FragileFlagAndItsReasons) {
    const Device device = read_device("examples/demo_fet.s2p");
    const Design d = port_design(device, 4, 2, 0.95, 5000);
    const StartUp nominal = nominal_start_up(device, d);
    const Fragility f = fragility(device, d, nominal, Tolerances{});
    EXPECT_TRUE(f.judged);
    EXPECT_NEAR(f.half_bandwidth_mhz, 4e3 / (2 * 250), 1e-9);
    // |S11| 0.2 dB lower takes more negative conductance than the load leaves.
    EXPECT_TRUE(f.fragile);
    EXPECT_NE(std::find(f.because.begin(), f.because.end(), "|S11| -0.2 dB: does not start"), f.because.end());
    // Without tolerances nothing moves. A distance error of a millimetre
    // turns the round trip's phase by some 25 degrees: f0 moves by about
    // tan(25 deg) of the half bandwidth, more where the start weakens.
    EXPECT_FALSE(fragility(device, d, nominal, Tolerances::none()).fragile);
    Tolerances far = Tolerances::none();
    far.length_um = 1000;
    const Fragility moved = fragility(device, d, nominal, far);
    ASSERT_TRUE(moved.fragile);
    EXPECT_EQ(moved.because.front().rfind("DIST ", 0), 0u) << moved.because.front();
    // A design that does not start as built is not judged.
    const Design dead = port_design(device, 4, 2, 0.9, 5000);
    EXPECT_FALSE(fragility(device, dead, nominal_start_up(device, dead), Tolerances{}).judged);
}

TEST(Fragility, ResonatorPositionsAndThePuck) {
    const Device device = read_device("examples/demo_fet.s2p");
    const Design d = port_design(device, 4, 2, 0.95, 5000);
    const ResonatorDesign& r = *d.resonator;
    for (int k = 0; k < 3; ++k) {
        const Position p = position(device, r, k);
        EXPECT_DOUBLE_EQ(p.dist_mm, r.dist_mm + k * r.wavelength_mm / 2);
        // The same termination at f0: the oscillation stays there.
        EXPECT_NEAR(f0_of(p.start_up), 4, 1e-6);
    }
    // DIST 11.82 mm, lambda_g/2 14.51 mm: a 6 mm puck with 0.5 mm clears at
    // DIST; a 30 mm one (edge 15 mm, plus 0.5) needs 15.5 - 11.82 mm more, one
    // half wave; 60 mm two, 80 mm with 3 mm three.
    EXPECT_EQ(clearing_half_waves(r, 6, 0.5), 0);
    EXPECT_EQ(clearing_half_waves(r, 30, 0.5), 1);
    EXPECT_EQ(clearing_half_waves(r, 60, 0.5), 2);
    EXPECT_EQ(clearing_half_waves(r, 80, 3), 3);
}

TEST(Fragility, RetuningBringsF0Back) {
    const Device device = flat_device();
    const Design d = port_design(device, 4, 1, 0.8, 10000);
    for (double dd : {-0.2, 0.07}) {
        ResonatorDesign moved = *d.resonator;
        moved.dist_mm += dd;
        const std::optional<double> back = retune_distance_mm(device, moved, 4);
        ASSERT_TRUE(back);
        EXPECT_NEAR(*back, -dd, 1e-6);
    }
}

TEST(MonteCarlo, GeneratorAndSpread) {
    // A trial's numbers depend on the seed and its index only.
    TrialRandom a(7, 3), b(7, 3), c(7, 4), e(8, 3);
    const double x = a.uniform();
    EXPECT_EQ(x, b.uniform());
    EXPECT_NE(x, c.uniform());
    EXPECT_NE(x, e.uniform());
    double lo = 1, hi = -1, sum = 0;
    TrialRandom r(1, 0);
    for (int i = 0; i < 100000; ++i) {
        const double u = r.uniform();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
    }
    EXPECT_GE(lo, -1);
    EXPECT_LT(hi, 1);
    EXPECT_NEAR(sum / 100000, 0, 0.01);

    // The points from the bins lie within 1 % of their distance from the
    // reference; while the values are few, exactly between order statistics.
    for (int n : {100, 20000}) {
        Spread s(10);
        std::vector<double> v;
        TrialRandom g(2, static_cast<std::uint64_t>(n));
        for (int i = 0; i < n; ++i) {
            const double u = 10 + 0.3 * g.uniform() + 0.1 * g.uniform() * g.uniform();
            v.push_back(u);
            s.add(u);
        }
        std::sort(v.begin(), v.end());
        for (double p : {0.01, 0.5, 0.99}) {
            const double h = p * (n - 1), below = v[static_cast<std::size_t>(h)];
            const double exact = below + (h - std::floor(h)) * (v[static_cast<std::size_t>(h) + 1] - below);
            if (n <= 4096) EXPECT_DOUBLE_EQ(s.quantile(p), exact) << n << " " << p;
            else EXPECT_NEAR(s.quantile(p), exact, 0.01 * std::fabs(exact - 10) + 1e-4) << n << " " << p;
        }
        double mean = 0;
        for (double u : v) mean += u / n;
        EXPECT_NEAR(s.mean(), mean, 1e-12);
        const Spread::Bins bins = s.bins(20);
        long total = bins.below + bins.above;
        for (long count : bins.counts) total += count;
        EXPECT_EQ(total, n);
    }
}

TEST(MonteCarlo, ZeroTolerancesGiveTheNominalVerdict) {
    const Device device = read_device("examples/demo_fet.s2p");
    for (double rho : {0.95, 0.9}) {
        const Design d = port_design(device, 4, 2, rho, 5000);
        const StartUp nominal = nominal_start_up(device, d);
        const MonteCarlo m = monte_carlo(device, d, nominal, Tolerances::none(), 50, 11, 3);
        EXPECT_EQ(m.p_start, starts(nominal) ? 1.0 : 0.0) << rho;
        EXPECT_EQ(m.starts, starts(nominal) ? 50 : 0);
        if (starts(nominal)) {
            EXPECT_EQ(m.f0_ghz.mean(), *nominal.oscillation_ghz);
            EXPECT_EQ(m.f0_ghz.sigma(), 0);
        }
    }
}

TEST(MonteCarlo, DistanceAloneAgreesWithTheClosedForm) {
    const Device device = flat_device();
    // The lumped network, so that the resonator's line is the only length.
    const Design d = port_design(device, 4, 1, 0.8, 10000, MatchForm::lumped);
    const StartUp nominal = nominal_start_up(device, d);
    Tolerances t = Tolerances::none();
    t.length_um = 25;
    constexpr long n = 2000;
    const MonteCarlo m = monte_carlo(device, d, nominal, t, n, 5, 4);
    ASSERT_EQ(m.starts, n);
    // f0 moves with the distance linearly within +-25 um (the curvature's
    // part is some 10 Hz): uniform within +-k 25 um, so its mean is the
    // design's f0 and its standard deviation |k| 25 um / sqrt(3).
    const double k = closed_form_ghz_per_mm(*d.resonator);
    const double sigma = std::fabs(k) * 0.025 / std::sqrt(3.0), mean = *nominal.oscillation_ghz;
    EXPECT_NEAR(m.f0_ghz.mean(), mean, 4 * sigma / std::sqrt(n));
    // The sample deviation of a uniform distribution: its error sqrt(0.2/n).
    EXPECT_NEAR(m.f0_ghz.sigma(), sigma, 4 * std::sqrt(0.2 / n) * sigma);
    // The 1 % and 99 % points of the uniform: 0.98 of its half width.
    EXPECT_NEAR(m.f0_ghz.quantile(0.99) - m.f0_ghz.quantile(0.01), 2 * 0.98 * std::sqrt(3.0) * sigma, 0.02 * sigma * 2);
    // Moving the resonator back by the board's error restores f0: the
    // retuning spans the same +-25 um.
    EXPECT_NEAR(m.retune_mm.quantile(0.01), -0.98 * 0.025, 0.001);
    EXPECT_NEAR(m.retune_mm.quantile(0.99), 0.98 * 0.025, 0.001);
}

TEST(MonteCarlo, PuckAloneAgreesWithTheClosedForm) {
    // The puck's frequency uniform within +-0.5 %: f0 follows it linearly,
    // so its standard deviation is f0 dr/sqrt(3) (11.55 MHz at 4 GHz) times
    // the share the resonator holds, Q_L/(Q_L + theta). 2000 boards: the
    // sample deviation's standard error sqrt(0.2/n), 1 %; four of them.
    Tolerances t = Tolerances::none();
    t.dr_percent = 0.5;
    constexpr long n = 2000;
    const double bare = 4 * 0.005 / std::sqrt(3.0), error = 4 * std::sqrt(0.2 / n);
    const Device device = flat_device();
    const Design d = port_design(device, 4, 1, 0.8, 10000, MatchForm::lumped);
    const StartUp nominal = nominal_start_up(device, d);
    const MonteCarlo m = monte_carlo(device, d, nominal, t, n, 9, 4);
    ASSERT_EQ(m.starts, n);
    const double sigma = puck_shift_mhz(*d.resonator, 0.5) / 1e3 / std::sqrt(3.0);
    EXPECT_NEAR(m.f0_ghz.mean(), *nominal.oscillation_ghz, 4 * sigma / std::sqrt(n));
    EXPECT_NEAR(m.f0_ghz.sigma(), sigma, error * sigma);
    EXPECT_NEAR(m.f0_ghz.sigma(), bare, error * bare + (bare - sigma));
    EXPECT_NEAR(m.f0_ghz.quantile(0.99) - m.f0_ghz.quantile(0.01), 2 * 0.98 * std::sqrt(3.0) * sigma, 0.02 * sigma * 2);
    // The example device as measured, Q_L 250: the share from the
    // sensitivity, the closed form within 10/Q_L besides.
    const Device example = read_device("examples/demo_fet.s2p");
    const Design e = port_design(example, 4, 2, 0.95, 5000);
    const StartUp held = nominal_start_up(example, e);
    const double share = *sensitivity_of(sensitivities(example, e, held), QuantityKind::dr).delta_f0_mhz / 4;
    const MonteCarlo x = monte_carlo(example, e, held, t, n, 9, 4);
    ASSERT_EQ(x.starts, n);
    EXPECT_NEAR(x.f0_ghz.sigma(), share * bare, error * share * bare);
    EXPECT_NEAR(x.f0_ghz.sigma(), bare, (error + 10.0 / 250) * bare);
    // What the boards drew: the puck alone, within its tolerance.
    std::vector<std::string> drawn;
    for (std::size_t i = 0; i < x.quantities.size(); ++i)
        if (x.tolerances[i] != 0) drawn.push_back(x.quantities[i].name + " " + std::to_string(x.tolerances[i]));
    EXPECT_EQ(drawn, std::vector<std::string>{"DR frequency 0.500000"});
}

TEST(MonteCarlo, IntervalCoversTheTrueProbability) {
    // RHO alone within +-0.04 of 0.95: the port-2 design starts above a
    // threshold of RHO, so the true probability is the share of the range
    // above it, found by bisection on the board itself.
    const Device device = read_device("examples/demo_fet.s2p");
    const Design d = port_design(device, 4, 2, 0.95, 5000);
    const StartUp nominal = nominal_start_up(device, d);
    const std::vector<Quantity> q = quantities(device, d);
    const std::size_t rho = static_cast<std::size_t>(
        std::find_if(q.begin(), q.end(), [](const Quantity& x) { return x.kind == QuantityKind::rho; }) - q.begin());
    auto starts_at = [&](double v) {
        std::vector<double> values(q.size(), 0);
        values[rho] = v;
        return starts(Board(device, d, q, values).start_up());
    };
    double lo = -0.04, hi = 0;
    ASSERT_FALSE(starts_at(lo));
    ASSERT_TRUE(starts_at(hi));
    for (int i = 0; i < 50; ++i) (starts_at((lo + hi) / 2) ? hi : lo) = (lo + hi) / 2;
    const double p = (0.04 - hi) / 0.08;
    ASSERT_GT(p, 0.2);
    ASSERT_LT(p, 0.95);
    Tolerances t = Tolerances::none();
    t.rho = 0.04;
    int covered = 0;
    constexpr int kSeeds = 40;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const MonteCarlo m = monte_carlo(device, d, nominal, t, 100, static_cast<std::uint64_t>(seed), 2);
        covered += m.p_start_interval.first <= p && p <= m.p_start_interval.second;
    }
    // 95 % intervals: about 38 of 40; fewer than 35 would be a 1-in-100 event.
    EXPECT_GE(covered, 35) << "p " << p;
}

TEST(MonteCarlo, SameResultOnAnyNumberOfThreads) {
    const Device device = read_device("examples/demo_fet.s2p");
    const Design d = port_design(device, 4, 1, 0.95, 5000);
    const StartUp nominal = nominal_start_up(device, d);
    auto summary = [&](unsigned jobs) {
        const MonteCarlo m = monte_carlo(device, d, nominal, Tolerances{}, 203, 42, jobs);
        std::ostringstream s;
        s.precision(17);
        s << m.starts << " " << m.spurious << " " << m.f0_ghz.mean() << " " << m.f0_ghz.sigma() << " "
          << m.f0_ghz.quantile(0.01) << " " << m.net_conductance.quantile(0.99) << " " << m.retune_mm.mean();
        return s.str();
    };
    const std::string one = summary(1);
    EXPECT_EQ(summary(2), one);
    EXPECT_EQ(summary(7), one);
}

// A board whose S-parameters change shares the device's points and reads
// them changed: every point it interpolates is, bit for bit, that of a copy
// of the points changed by hand, and so is its count; the same for a
// derived device, whose lead is added to the changed points.
TEST(MonteCarlo, BoardsShareTheDevicesPointsAndReadThemChanged) {
    const Device measured = read_device("examples/demo_fet.s2p");
    const std::optional<Device> derived =
        Device::derived(measured, feedback::Feedback{measured.config(), twoport::grounded_terminal(measured.config()),
                                                     {feedback::Part::Kind::inductor, 0.3}});
    ASSERT_TRUE(derived);
    for (const Device* device : {&measured, &*derived}) {
        const Design d = port_design(*device, 4, 1, 0.95, 5000);
        const std::vector<Quantity> q = quantities(*device, d);
        std::vector<double> values(q.size(), 0);
        std::vector<touchstone::NetworkPoint> by_hand = device->counted().points();
        for (std::size_t i = 0; i < q.size(); ++i) {
            if (q[i].kind != QuantityKind::s_magnitude && q[i].kind != QuantityKind::s_phase) continue;
            if (q[i].index == 2 && q[i].kind == QuantityKind::s_phase) continue;  // one left as it was
            values[i] = 0.37 * (q[i].index + 1) * (q[i].kind == QuantityKind::s_phase ? -3 : 1);
            for (auto& p : by_hand) {
                touchstone::MagAngle* s[4] = {&p.s11, &p.s21, &p.s12, &p.s22};
                if (q[i].kind == QuantityKind::s_magnitude) s[q[i].index]->mag *= std::pow(10.0, values[i] / 20);
                else s[q[i].index]->deg += values[i];
            }
        }
        const Board board(*device, d, q, values);
        EXPECT_EQ(&board.device().counted().points(), &device->counted().points());
        const Device hand(std::move(by_hand), device->counted().config());
        const std::optional<Device> hand_device = device->lead() ? Device::derived(hand, *device->lead()) : hand;
        ASSERT_TRUE(hand_device);
        auto same = [](const touchstone::NetworkPoint& a, const touchstone::NetworkPoint& b) {
            auto eq = [](const touchstone::MagAngle& x, const touchstone::MagAngle& y) { return x.mag == y.mag && x.deg == y.deg; };
            return a.freq_ghz == b.freq_ghz && eq(a.s11, b.s11) && eq(a.s21, b.s21) && eq(a.s12, b.s12) && eq(a.s22, b.s22);
        };
        std::vector<double> f;
        for (const auto& p : measured.points()) f.insert(f.end(), {p.freq_ghz, p.freq_ghz * (1 + 1e-13), p.freq_ghz + 0.01});
        f.insert(f.end(), {0.1, 1e3});
        for (double x : f) {
            EXPECT_TRUE(same(board.device().point_at(x), hand_device->point_at(x))) << x;
            EXPECT_TRUE(same(board.device().counted().point_at(x), hand.point_at(x))) << x;
        }
        const StartUp a = board.start_up(), b = start_up(*hand_device, *d.resonator);
        EXPECT_EQ(a.growing, b.growing);
        EXPECT_EQ(a.grid_ghz, b.grid_ghz);
        EXPECT_EQ(a.oscillation_ghz, b.oscillation_ghz);
        EXPECT_EQ(a.net_conductance, b.net_conductance);
    }
}

TEST(MonteCarlo, WilsonInterval) {
    // 8 of 10: 0.4902 to 0.9433, as tabulated; the ends at 0 and n.
    const auto [lo, hi] = wilson_interval(8, 10);
    EXPECT_NEAR(lo, 0.4902, 1e-4);
    EXPECT_NEAR(hi, 0.9433, 1e-4);
    EXPECT_EQ(wilson_interval(0, 20).first, 0);
    EXPECT_EQ(wilson_interval(20, 20).second, 1);
    EXPECT_NEAR(wilson_interval(20, 20).first, 0.8389, 1e-4);
}

}  // namespace
}  // namespace mirdal::circuit
