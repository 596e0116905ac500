// The two-port algebra: the forms' conversions and the indefinite matrix;
// the noise parameters and correlation matrices: the noise factor against
// scikit-rf's, the conversions against a network whose noise follows from
// its resistors alone (at T0 a passive network's noise factor is the
// inverse of its available gain, at any source), and the file's noise
// lines at any frequency.
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices.h"
#include "session_runner.h"
#include "tools.h"
#include "twoport/noise.h"

namespace mirdal::twoport {
namespace {

using testing::run_python;
using testing::test_file;
using testing::source_path;

constexpr Complex kJ{0, 1};

// The available gain from a source of reflection gs.
double available_gain(const SParameters& s, Complex gs) {
    const Complex gout = s[1][1] + s[0][1] * s[1][0] * gs / (1.0 - s[0][0] * gs);
    return std::norm(s[1][0]) * (1 - std::norm(gs)) / (std::norm(1.0 - s[0][0] * gs) * (1 - std::norm(gout)));
}

const std::array<Complex, 6> kSources{Complex(0),         Complex(0.5, 0),      Complex(-0.3, 0.4),
                                      Complex(0.1, -0.8), std::polar(0.9, 2.0), std::polar(0.7, -2.5)};

// Passive networks in ohm: a T of resistors and one with a capacitor and an
// inductor in it, neither symmetric, so that turning the ports matters.
struct Passive {
    const char* name;
    Matrix2 z;  // ohm
};
std::vector<Passive> passive_networks() {
    const double w = 2 * 3.141592653589793 * 4e9;
    const Complex zc = 1.0 / (kJ * w * 0.8e-12), zl = kJ * w * 2e-9;
    auto tee = [](Complex a, Complex b, Complex shunt) { return Matrix2{{{a + shunt, shunt}, {shunt, b + shunt}}}; };
    return {{"resistive T 10/75/120 ohm", tee(10, 120, 75)},
            {"lossy T with L and C", tee(20.0 + zl, 5.0 + zc, Complex(60, 0) + zc)}};
}

double distance(const Matrix2& a, const Matrix2& b) {
    double d = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) d = std::max(d, std::abs(a[i][j] - b[i][j]));
    return d;
}

TEST(TwoPort, ConversionsUndoEachOtherAndTheIndefiniteMatrixSumsToZero) {
    const SParameters s{{{std::polar(0.8, -1.4), std::polar(0.07, 0.9)}, {std::polar(3.1, 2.0), std::polar(0.5, -0.7)}}};
    const Matrix2 y = y_from_s(s), z = z_from_s(s);
    EXPECT_LT(distance(s_from_y(y), s), 1e-12);
    EXPECT_LT(distance(s_from_z(z), s), 1e-12);
    EXPECT_LT(distance(inverse(y), z), 1e-12);
    EXPECT_LT(distance(y_from_chain(chain_from_y(y)), y), 1e-12);
    // The chain form of a cascade is the product of its parts' forms.
    const Matrix2 series{{{1.0, Complex(0.3, 0.4)}, {0.0, 1.0}}};  // a series impedance of 0.3 + j0.4
    const Matrix2 behind = y_from_chain(series * chain_from_y(y));
    EXPECT_LT(distance(inverse(behind), z + Matrix2{{{Complex(0.3, 0.4), 0.0}, {0.0, 0.0}}}), 1e-12);
    for (int config : {1, 2, 3}) {
        const Matrix3 m = indefinite_matrix(y, config);
        for (int i = 0; i < 3; ++i) {
            EXPECT_LT(std::abs(m[i][0] + m[i][1] + m[i][2]), 1e-12);
            EXPECT_LT(std::abs(m[0][i] + m[1][i] + m[2][i]), 1e-12);
        }
        EXPECT_LT(distance(grounded(m, config), y), 1e-15);
        // Another common terminal and back.
        for (int other : {1, 2, 3})
            EXPECT_LT(distance(grounded(indefinite_matrix(grounded(m, other), other), config), y), 1e-12);
    }
    EXPECT_LT(distance(with_series_lead(z, 0), z), 1e-15);
}

TEST(TwoPortNoise, PassiveNetworkAtT0HasTheInverseOfItsAvailableGainAtEverySource) {
    for (const Passive& p : passive_networks()) {
        const Matrix2 zn = Complex(1.0 / 50) * p.z;
        const SParameters s = s_from_z(zn);
        const Matrix2 y = inverse(p.z);
        const Matrix2 a = chain_from_y(y);
        // Through the Z form and through the Y form alike.
        const NoiseParameters by_z = noise_parameters(chain_correlation_from_z(passive_correlation(p.z), a));
        const NoiseParameters by_y = noise_parameters(chain_correlation_from_y(passive_correlation(y), a));
        const NoiseParameters turned_n = turned_to_port2(by_z, s);
        for (Complex gs : kSources) {
            EXPECT_NEAR(noise_factor(by_z, gs), 1 / available_gain(s, gs), 1e-9) << p.name << " " << gs;
            EXPECT_NEAR(noise_factor(by_y, gs), 1 / available_gain(s, gs), 1e-9) << p.name << " " << gs;
            EXPECT_NEAR(noise_factor(turned_n, gs), 1 / available_gain(turned(s), gs), 1e-9) << p.name << " " << gs;
        }
        // The minimum really is the minimum.
        EXPECT_NEAR(turned_n.fmin, 1 / available_gain(turned(s), turned_n.gamma_opt), 1e-9) << p.name;
        for (Complex gs : kSources) EXPECT_GE(noise_factor(turned_n, gs), turned_n.fmin - 1e-12) << p.name;
    }
}

TEST(TwoPortNoise, ParametersSurviveTheirCorrelationMatricesAndATurnBackAndForth) {
    const NoiseParameters n{1.25, std::polar(0.6, 1.1), 14.5};
    const SParameters s{
        {{std::polar(0.8, -1.4), std::polar(0.07, 0.9)}, {std::polar(3.1, 2.0), std::polar(0.5, -0.7)}}};
    for (double z0 : {50.0, 75.0}) {
        const NoiseParameters back = noise_parameters(chain_correlation(n, z0), z0);
        EXPECT_NEAR(back.fmin, n.fmin, 1e-12);
        EXPECT_NEAR(std::abs(back.gamma_opt - n.gamma_opt), 0, 1e-12);
        EXPECT_NEAR(back.rn_ohm, n.rn_ohm, 1e-12);
    }
    const NoiseParameters twice = turned_to_port2(turned_to_port2(n, s), turned(s));
    EXPECT_NEAR(twice.fmin, n.fmin, 1e-9);
    EXPECT_NEAR(std::abs(twice.gamma_opt - n.gamma_opt), 0, 1e-9);
    EXPECT_NEAR(twice.rn_ohm, n.rn_ohm, 1e-9);
    // A noiseless two-port stays noiseless.
    const NoiseParameters quiet = turned_to_port2({1, 0, 0}, s);
    EXPECT_NEAR(quiet.fmin, 1, 1e-12);
    EXPECT_NEAR(quiet.rn_ohm, 0, 1e-12);
}

// scikit-rf reads the same file and gives its noise factor at each source
// impedance; ours comes from the reader's noise lines.
TEST(TwoPortNoise, NoiseFactorAgreesWithScikitRfOnTheSameFile) {
    const std::string file = source_path("tests/twoport/noisy.s2p");
    std::ostringstream script;
    script.precision(17);
    script << "import numpy, skrf\nn = skrf.Network('" << file << "')\nfor f in (2e9, 4e9, 6e9):\n"
           << "  k = list(n.frequency.f).index(f)\n  for g in (";
    for (Complex g : kSources) script << "complex(" << g.real() << "," << g.imag() << "),";
    script << "):\n    z = 50 * (1 + g) / (1 - g)\n    print(\"NF\", repr(float(numpy.real(n.nf(z)[k]))))\n";
    const std::string out = run_python(script.str());
    if (out.empty()) GTEST_SKIP() << "no scikit-rf for /usr/bin/python3";

    const std::vector<touchstone::NoisePoint> lines = test_file(file).noise;
    std::istringstream theirs(out);
    for (double f : {2.0, 4.0, 6.0}) {
        const auto n = noise_at(lines, f);
        ASSERT_TRUE(n);
        for (Complex g : kSources) {
            std::string tag;
            double f_skrf = 0;
            while (theirs >> tag && tag != "NF") {
            }
            ASSERT_TRUE(theirs >> f_skrf);
            EXPECT_NEAR(noise_factor(*n, g), f_skrf, 1e-9 * f_skrf) << f << " GHz, source " << g;
        }
    }
}

TEST(TwoPortNoise, FileLinesAtAnyFrequencyInterpolatedOrRenormalised) {
    const std::vector<touchstone::NoisePoint> lines{{2, 0.4, 0.8, 170, 0.4, 5, 50}, {4, 0.6, 0.6, -170, 0.2, 6, 50}};
    const auto at3 = noise_at(lines, 3);
    ASSERT_TRUE(at3);
    EXPECT_NEAR(at3->fmin, std::pow(10.0, 0.05), 1e-12);
    // The angle the shorter way round, through 180 degrees.
    EXPECT_NEAR(std::abs(at3->gamma_opt - std::polar(0.7, 3.141592653589793)), 0, 1e-12);
    EXPECT_NEAR(at3->rn_ohm, 15, 1e-12);
    EXPECT_NEAR(noise_at(lines, 4)->rn_ohm, 10, 1e-12);
    EXPECT_FALSE(noise_at(lines, 1.9));
    EXPECT_FALSE(noise_at(lines, 4.1));
    EXPECT_FALSE(noise_at({}, 3));

    // A file at 25 ohm: Gopt names the same impedance in 50 ohm, Rn in ohm.
    const NoiseParameters at25 = noise_parameters(touchstone::NoisePoint{4, 1.0, 0.5, 45, 0.8, 9, 25});
    const Complex g25 = std::polar(0.5, 3.141592653589793 / 4);
    const Complex zopt = 25.0 * (1.0 + g25) / (1.0 - g25);
    EXPECT_NEAR(std::abs(50.0 * (1.0 + at25.gamma_opt) / (1.0 - at25.gamma_opt) - zopt), 0, 1e-9);
    EXPECT_NEAR(at25.rn_ohm, 20, 1e-12);
}

}  // namespace
}  // namespace mirdal::twoport
