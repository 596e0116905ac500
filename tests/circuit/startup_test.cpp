// The start-up count: the growing natural frequencies by the turns of the
// characteristic determinant over the band, on devices whose natural
// frequencies are known in closed form, and on the example files.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "circuit/check.h"
#include "circuit/startup.h"
#include "devices.h"
#include "session_runner.h"

namespace mirdal::circuit {
namespace {

using testing::read_device;
using testing::source_path;

// A unilateral device whose port 2 reflects A e^{-j 2 pi f tau} (a delay
// behind a negative resistance: no pole anywhere, so stable in 50 ohm),
// port 1 matched. Loaded at port 2 by a conductance g (Y0), the circuit's
// determinant is D = 1 - A Gamma e^{-s tau}, Gamma = (1 - g)/(1 + g): its
// natural frequencies are s_k = (ln(A Gamma) + j 2 pi k)/tau, growing where
// A Gamma > 1, and D crosses the negative real axis rising at f_k = k/tau
// exactly. Magnitude constant and phase linear: the file's interpolation
// is exact at any sampling.
constexpr double kTauNs = 1 / 2.345;  // f_k = 2.345 k GHz: between the points of every sampling below
constexpr double kA = 2;

Device delay_device(double step_ghz, double from = 1, double to = 10) {
    std::vector<touchstone::NetworkPoint> pts;
    const int n = static_cast<int>(std::lround((to - from) / step_ghz));
    for (int i = 0; i <= n; ++i) {
        const double f = from + (to - from) * i / n;
        const double deg = std::remainder(-360 * f * kTauNs, 360.0);
        pts.push_back({f, {0, 0}, {0, 0}, {0, 0}, {kA, deg == -180 ? 180 : deg}, i + 1});
    }
    return Device(std::move(pts), 2);
}

ResonatorDesign delay_resonator_design(double f0, double g) {
    ResonatorDesign r{};
    r.output_port = 2;
    r.substrate = Substrate{kBuiltinLine};
    r.resonator = {1e-9, 5000, f0};  // the resonator all but uncoupled: port 1 sees 50 ohm
    r.dist_mm = 5;
    r.y_out = {-1, 0};  // has a load
    r.g_load = g;
    r.load = direct_load(g, f0);
    return r;
}

NetworkDesign delay_network_design(double f0, double g) {
    NetworkDesign n{};
    n.pair = Pair::emitter_collector;  // port 2 in common emitter
    n.f0_ghz = f0;
    n.grounded = emitter;
    n.active = n.has_parts = true;
    n.g_load = g;
    n.load = direct_load(g, f0);
    for (auto& b : n.branches) b = {0, f0};
    return n;
}

TEST(StartUpCount, DelayDeviceNaturalFrequenciesAtEverySampling) {
    const double g = 0.2;  // Gamma 2/3: A Gamma 4/3 > 1, every natural frequency grows
    for (double step : {1.0, 0.1, 0.01}) {
        SCOPED_TRACE("step " + std::to_string(step) + " GHz");
        const Device d = delay_device(step);
        const StartUp k1 = start_up(d, delay_resonator_design(4.69, g));
        const StartUp k2 = start_up(d, delay_network_design(4.69, g));
        for (const StartUp* u : {&k1, &k2}) {
            EXPECT_EQ(u->growing, 8);
            ASSERT_EQ(u->determinant_crossings.size(), 4u);
            for (int k = 0; k < 4; ++k) {
                const DeterminantCrossing& x = u->determinant_crossings[static_cast<std::size_t>(k)];
                EXPECT_NEAR(x.f_ghz, 2.345 * (k + 1), 1e-8 * x.f_ghz);
                EXPECT_EQ(x.direction, 1);
                // D = 1 - A Gamma there
                EXPECT_NEAR(x.real, 1 - kA * (1 - g) / (1 + g), 1e-9);
            }
            EXPECT_EQ(u->verdict, Verdict::starts_with_spurious);
            ASSERT_TRUE(u->oscillation_ghz);
            EXPECT_NEAR(*u->oscillation_ghz, 4.69, 1e-6);
            EXPECT_EQ(u->spurious.size(), 3u);
            EXPECT_FALSE(u->edge_doubt);
        }
    }
    // A band that ends on a natural frequency: D lies on the negative real
    // axis there, and a start just beyond the band cannot be ruled out.
    const StartUp edge = start_up(delay_device(0.1, 1, 4 * 2.345), delay_network_design(4.69, g));
    EXPECT_TRUE(edge.edge_doubt);
    EXPECT_NE(edge.edge_why.find("upper end"), std::string::npos);
    // With A Gamma < 1 every natural frequency decays: D circles 1 and
    // never reaches the negative real axis.
    const StartUp none = start_up(delay_device(0.1), delay_network_design(4.69, 0.5));
    EXPECT_EQ(none.growing, 0);
    EXPECT_EQ(none.verdict, Verdict::does_not_start);
}

// Two counts of one circuit on different grids: the same verdict, the same
// growing natural frequencies, and D's crossings in the same directions at
// frequencies within `tolerance_ghz`.
void expect_same_turns(const StartUp& a, const StartUp& b, double tolerance_ghz) {
    EXPECT_EQ(a.verdict, b.verdict);
    EXPECT_EQ(a.growing, b.growing);
    ASSERT_EQ(a.determinant_crossings.size(), b.determinant_crossings.size());
    for (std::size_t i = 0; i < a.determinant_crossings.size(); ++i) {
        EXPECT_NEAR(a.determinant_crossings[i].f_ghz, b.determinant_crossings[i].f_ghz, tolerance_ghz);
        EXPECT_EQ(a.determinant_crossings[i].direction, b.determinant_crossings[i].direction);
    }
}

// The count is the circuit's, whichever form explains it: one circuit
// counted with Im Y_T's crossings and with Im Z_T's has the same growing
// natural frequencies and verdict, and each places the oscillation within
// the resonance. Where a crossing of Z_T locates it, Z_T of the circuit
// (taken apart from the count, from the device side's and the load's
// admittances) rises through zero there with the real part reported.
TEST(StartUpCount, EitherFormCountsTheSameCircuit) {
    const struct {
        const char* file;
        double f0, rho;
    } cases[] = {{"examples/demo_fet.s2p", 4, 0.95}, {"tests/circuit/low_impedance.s2p", 10, 0.99}};
    int located_by_z = 0;
    for (const auto& c : cases) {
        const Device d = read_device(c.file);
        for (CircuitForm form : {CircuitForm::parallel, CircuitForm::series}) {
            Settings s;
            s.rho = c.rho;
            s.form = form;
            for (int port : {1, 2}) {
                SCOPED_TRACE(std::string(c.file) + " port " + std::to_string(port) + " " + circuit_form_name(form));
                const ResonatorDesign r = resonator_design(d, c.f0, port, s);
                if (!r.has_load()) continue;
                ResonatorDesign counted_other = r;
                counted_other.form = form == CircuitForm::series ? CircuitForm::parallel : CircuitForm::series;
                const StartUp u = start_up(d, r), v = start_up(d, counted_other);
                EXPECT_EQ(u.form, form);
                EXPECT_EQ(u.growing, v.growing);
                EXPECT_EQ(u.verdict, v.verdict);
                ASSERT_EQ(u.oscillation_ghz.has_value(), v.oscillation_ghz.has_value());
                if (!u.oscillation_ghz) continue;
                const double bandwidth = c.f0 / r.resonator.loaded_q();
                EXPECT_LT(std::fabs(*u.oscillation_ghz - *v.oscillation_ghz), bandwidth);
                const StartUp& by_z = form == CircuitForm::series ? u : v;
                if (!by_z.located_by_admittance) continue;
                const double f = *by_z.oscillation_ghz;
                auto z_total = [&](double at) {
                    const Admittances y = admittances_at(d, r, at);
                    return 1.0 / y.device + 1.0 / y.load;
                };
                EXPECT_LT(z_total(f * (1 - 1e-7)).imag(), 0);
                EXPECT_GT(z_total(f * (1 + 1e-7)).imag(), 0);
                EXPECT_LT(z_total(f).real(), 0);
                EXPECT_NEAR(50 * z_total(f).real(), by_z.conductance_y0, 1e-6 * std::fabs(by_z.conductance_y0));
                ++located_by_z;
            }
        }
    }
    EXPECT_GT(located_by_z, 2);
}

TEST(StartUpCount, HalvingEverySpacingChangesNothing) {
    const Device demo = read_device("examples/demo_fet.s2p");
    const Device k_above = read_device("tests/circuit/k_above_one.s2p");
    Settings s;
    s.rho = 0.95;
    std::vector<std::pair<StartUp, StartUp>> cases;
    for (int port : {1, 2}) {
        const ResonatorDesign r = resonator_design(demo, 4, port, s);
        cases.emplace_back(start_up(demo, r), start_up(demo, r, 1));
    }
    for (int pair = 0; pair < 3; ++pair) {
        const NetworkDesign n = network_design(k_above, 4, static_cast<Pair>(pair), s);
        if (n.has_parts) cases.emplace_back(start_up(k_above, n), start_up(k_above, n, 1));
    }
    for (const auto& [coarse, fine] : cases) {
        EXPECT_GT(fine.grid_ghz.size(), coarse.grid_ghz.size());
        expect_same_turns(coarse, fine, 1e-7);
        ASSERT_EQ(coarse.admittance_crossings.size(), fine.admittance_crossings.size());
        for (std::size_t i = 0; i < coarse.admittance_crossings.size(); ++i) {
            EXPECT_EQ(coarse.admittance_crossings[i].slope, fine.admittance_crossings[i].slope);
            EXPECT_EQ(coarse.admittance_crossings[i].conductance < 0, fine.admittance_crossings[i].conductance < 0);
        }
    }
}

// A dense file of a smooth device (sampled from a sparse one): the count
// finds the turns it finds on every point of the file, on a grid the size
// of the sparse file's, not one that grows with the dense file's length, and
// takes the points it left out where D nears 0.
TEST(StartUpCount, DenseFileOfASmoothDeviceCountsOnWhatItsBandNeeds) {
    auto resampled = [](const Device& sparse, int n, bool every_point) {
        std::vector<touchstone::NetworkPoint> pts;
        for (int k = 0; k < n; ++k)
            pts.push_back(sparse.point_at(sparse.first_ghz() + (sparse.last_ghz() - sparse.first_ghz()) * k / (n - 1)));
        return Device(std::move(pts), sparse.config(), every_point);
    };
    const Device demo = read_device("examples/demo_fet.s2p"), k_above = read_device("tests/circuit/k_above_one.s2p");
    const Device thin_demo = resampled(demo, 4001, false), full_demo = resampled(demo, 4001, true);
    const Device thin_k_above = resampled(k_above, 4001, false), full_k_above = resampled(k_above, 4001, true);
    EXPECT_LT(thin_demo.kept().size(), 400u);
    Settings s;
    s.rho = 0.95;
    std::vector<std::pair<StartUp, StartUp>> cases;
    for (int port : {1, 2}) {
        const ResonatorDesign r = resonator_design(full_demo, 4, port, s);
        cases.emplace_back(start_up(full_demo, r), start_up(thin_demo, r));
    }
    for (int pair = 0; pair < 3; ++pair) {
        const NetworkDesign n = network_design(full_k_above, 4, static_cast<Pair>(pair), s);
        if (n.has_parts) cases.emplace_back(start_up(full_k_above, n), start_up(thin_k_above, n));
    }
    ASSERT_GE(cases.size(), 3u);
    for (const auto& [full, thin] : cases) {
        EXPECT_GT(full.grid_ghz.size(), 8000u);
        EXPECT_LT(thin.grid_ghz.size(), 1000u);
        EXPECT_EQ(thin.file_points + thin.interpolated_points, static_cast<int>(thin.grid_ghz.size()));
        expect_same_turns(full, thin, 1e-8);
        ASSERT_EQ(full.admittance_crossings.size(), thin.admittance_crossings.size());
        for (std::size_t i = 0; i < full.admittance_crossings.size(); ++i) {
            EXPECT_NEAR(full.admittance_crossings[i].f_ghz, thin.admittance_crossings[i].f_ghz, 1e-8);
            EXPECT_EQ(full.admittance_crossings[i].slope, thin.admittance_crossings[i].slope);
        }
        ASSERT_EQ(full.oscillation_ghz.has_value(), thin.oscillation_ghz.has_value());
        if (full.oscillation_ghz) {
            EXPECT_NEAR(*full.oscillation_ghz, *thin.oscillation_ghz, 1e-8);
        }
    }
    // Over the resonance D passes close to 0: the file's points there are on the grid.
    EXPECT_GT(cases[0].second.file_points, static_cast<int>(thin_demo.kept().size()));
}

// A design frequency within rounding of a file point is the design's own:
// the grid keeps it, with the design's values, and the verdict is that of
// the file point itself.
TEST(StartUpCount, DesignFrequencyWithinRoundingOfAFilePoint) {
    const Device d = read_device("tests/circuit/k_above_one.s2p");
    int judged = 0;
    for (int pair = 0; pair < 3; ++pair) {
        SCOPED_TRACE(pair_name(static_cast<Pair>(pair)));
        const NetworkDesign at = network_design(d, 4.5, static_cast<Pair>(pair), Settings{});
        const NetworkDesign near = network_design(d, 4.5 + 1e-12, static_cast<Pair>(pair), Settings{});
        if (!at.has_parts) continue;
        const StartUp a = start_up(d, at), b = start_up(d, near);
        EXPECT_EQ(a.verdict, b.verdict);
        EXPECT_EQ(a.growing, b.growing);
        EXPECT_EQ(a.admittance_crossings.size(), b.admittance_crossings.size());
        ASSERT_TRUE(b.oscillation_ghz);
        EXPECT_EQ(*b.oscillation_ghz, 4.5 + 1e-12);
        EXPECT_EQ(std::count(b.grid_ghz.begin(), b.grid_ghz.end(), 4.5 + 1e-12), 1);
        EXPECT_EQ(std::count(b.grid_ghz.begin(), b.grid_ghz.end(), 4.5), 0);
        EXPECT_EQ(a.file_points, b.file_points);
        ++judged;
    }
    EXPECT_GT(judged, 0);
    // f0 on the file's first point: nothing below it is known.
    const NetworkDesign first = network_design(d, 2, Pair::base_emitter, Settings{});
    ASSERT_TRUE(first.has_parts);
    EXPECT_EQ(start_up(d, first).verdict, Verdict::cannot_judge);
}

// Where D passes through 0 on the axis (A Gamma = 1: every natural
// frequency on it), no spacing resolves the count: it cannot be judged.
TEST(StartUpCount, NaturalFrequencyOnTheAxisCannotBeJudged) {
    const StartUp u = start_up(delay_device(0.1), delay_network_design(4.69, 1.0 / 3));
    EXPECT_EQ(u.verdict, Verdict::cannot_judge);
    EXPECT_NE(u.reason.find("cannot resolve"), std::string::npos) << u.reason;
    EXPECT_TRUE(u.spurious.empty());
}

// The example with a point inserted at 3.84 GHz, where the resonance's
// window edge f0 - 10 f0/Q_L at f0 4 GHz, RHO 0.95 lands one ulp from it:
// the grid, and the CSV's and the picture's from it, keep their frequencies
// distinct beyond rounding.
TEST(StartUpCount, GridFrequenciesIncreaseBeyondRounding) {
    Device demo = read_device("examples/demo_fet.s2p");
    std::vector<touchstone::NetworkPoint> pts = demo.points();
    pts.insert(pts.begin() + 4, {3.84, {0.8830, -68.23}, {3.8703, 113.50}, {0.0519, 56.83}, {0.5957, -37.20}, 10});
    const Device d(std::move(pts), 2);
    Settings s;
    s.rho = 0.95;
    for (int port : {1, 2}) {
        SCOPED_TRACE(port);
        Design x;
        x.resonator = resonator_design(d, 4, port, s);
        x.startup = start_up(d, *x.resonator);
        const std::vector<double>& g = x.startup->grid_ghz;
        for (std::size_t i = 1; i < g.size(); ++i)
            ASSERT_GT(g[i] - g[i - 1], 1e-12 * g[i]) << std::setprecision(17) << g[i - 1] << " " << g[i];
        EXPECT_EQ(std::count(g.begin(), g.end(), 3.84), 1);
        for (int parts : {1, 4}) {
            const std::vector<GridPoint> fine = grid_of(d, x, parts);
            for (std::size_t i = 1; i < fine.size(); ++i)
                ASSERT_GT(fine[i].f_ghz - fine[i - 1].f_ghz, 1e-12 * fine[i].f_ghz) << parts;
        }
    }
}

// A line far longer than the band calls for: D turns faster than the grid's
// bound can follow, and the count says it cannot judge rather than grow.
TEST(StartUpCount, GridIsBoundedWhereDTurnsTooFast) {
    const Device demo = read_device("examples/demo_fet.s2p");
    Settings s;
    s.rho = 0.95;
    ResonatorDesign far = resonator_design(demo, 4, 2, s);
    far.dist_mm += 1e8;
    const StartUp u = start_up(demo, far);
    EXPECT_EQ(u.verdict, Verdict::cannot_judge);
    EXPECT_NE(u.reason.find("D turns too fast near "), std::string::npos) << u.reason;
    // The bound grows with the file (100 a point and 10,000 more), not with the line.
    EXPECT_LE(u.grid_ghz.size(), grid_refinement_bound(demo.points().size()) + 2 * demo.points().size() + 40);
}

}  // namespace
}  // namespace mirdal::circuit
