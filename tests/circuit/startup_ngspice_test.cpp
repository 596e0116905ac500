// The start-up count against the circuit itself: a lumped small-signal
// device with negative resistances, written as a Touchstone file, embedded
// in three-admittance networks whose natural frequencies are the roots of
// a quartic. The count must equal the number of roots in the right
// half-plane, and ngspice's transient of the same circuit (the exported
// netlist around the device's own elements) must grow where the count
// says so and decay where it does not.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "circuit/natural.h"
#include "circuit/netlist.h"
#include "circuit/startup.h"
#include "session_runner.h"

namespace mirdal::circuit {
namespace {

using testing::read_file;

constexpr const char* kNgspice = "/usr/bin/ngspice";
constexpr double kPi = std::numbers::pi;

// The device, common emitter: at b-e a negative conductance -g1 with C1,
// at c-e g2 with C2, a forward transconductance gm, no reverse transfer.
struct Lumped {
    double g1, c1, g2, c2, gm;
    // Y in siemens at s.
    std::array<Complex, 4> y(Complex s) const { return {-g1 + s * c1, 0.0, gm, g2 + s * c2}; }
};

// Its S-parameters in 50 ohm from 0.5 to 15 GHz in 0.25 GHz steps.
std::string touchstone_of(const Lumped& dev) {
    std::ostringstream out;
    out.precision(12);
    out << "# GHz S MA R 50\n";
    for (int k = 0; k <= 58; ++k) {
        const double f = 0.5 + 0.25 * k;
        const auto y = dev.y(Complex(0, 2 * kPi * f * 1e9));
        const Complex a = y[0] * kZ0, b = y[1] * kZ0, c = y[2] * kZ0, d = y[3] * kZ0;
        // S = (I - y)(I + y)^-1
        const Complex den = (1.0 + a) * (1.0 + d) - b * c;
        const Complex s11 = ((1.0 - a) * (1.0 + d) + b * c) / den, s12 = -2.0 * b / den, s21 = -2.0 * c / den,
                      s22 = ((1.0 + a) * (1.0 - d) + b * c) / den;
        out << f;
        for (Complex s : {s11, s21, s12, s22}) out << ' ' << std::abs(s) << ' ' << std::arg(s) * 180 / kPi;
        out << '\n';
    }
    return out.str();
}

Device device_of(const std::string& bytes) {
    std::ostringstream messages;
    return Device(touchstone::read_file("lumped.s2p", bytes, messages).points, 2);
}

// The three branches (siemens-henry-farad values as parts at f0) and the load.
struct Embedding {
    double l_be, l_ce, c_bc;  // H, H, F
    Pair load;
    double g_load;            // S
};

NetworkDesign network_of(const Embedding& e, double f0) {
    const double w0 = 2 * kPi * f0 * 1e9;
    NetworkDesign n{};
    n.pair = e.load;
    n.f0_ghz = f0;
    n.grounded = emitter;
    n.active = n.has_parts = true;
    n.g_load = e.g_load * kZ0;
    n.load = direct_load(n.g_load, f0);
    n.branches[static_cast<std::size_t>(Pair::base_collector)] = {w0 * e.c_bc * kZ0, f0};
    n.branches[static_cast<std::size_t>(Pair::emitter_collector)] = {-1 / (w0 * e.l_ce) * kZ0, f0};
    n.branches[static_cast<std::size_t>(Pair::base_emitter)] = {-1 / (w0 * e.l_be) * kZ0, f0};
    return n;
}

// s^2 det Y(s) of device and embedding, a quartic, as coefficients of s^0..s^4.
std::array<double, 5> characteristic(const Lumped& d, const Embedding& e) {
    using Poly = std::array<double, 3>;  // s * Y entry: a0 + a1 s + a2 s^2
    const double gbe = e.load == Pair::base_emitter ? e.g_load : 0, gce = e.load == Pair::emitter_collector ? e.g_load : 0,
                 gbc = e.load == Pair::base_collector ? e.g_load : 0;
    const Poly y11{1 / e.l_be, -d.g1 + gbe + gbc, d.c1 + e.c_bc}, y22{1 / e.l_ce, d.g2 + gce + gbc, d.c2 + e.c_bc};
    const Poly y12{0, -gbc, -e.c_bc}, y21{0, d.gm - gbc, -e.c_bc};
    std::array<double, 5> p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(i + j)] += y11[i] * y22[j] - y12[i] * y21[j];
    return p;
}

// Its roots, by Durand-Kerner (frequencies scaled to 1e10 rad/s).
std::vector<Complex> roots(const std::array<double, 5>& p) {
    constexpr double kScale = 1e10;
    std::array<Complex, 5> q{};
    for (std::size_t i = 0; i < 5; ++i) q[i] = p[i] * std::pow(kScale, static_cast<double>(i)) / (p[4] * std::pow(kScale, 4.0));
    std::vector<Complex> z = {{0.4, 0.9}, {-0.6, 0.3}, {0.2, -1.3}, {-1.1, -0.5}};
    for (int it = 0; it < 2000; ++it)
        for (std::size_t i = 0; i < 4; ++i) {
            Complex num = q[4];
            for (int k = 3; k >= 0; --k) num = num * z[i] + q[static_cast<std::size_t>(k)];
            Complex den = 1;
            for (std::size_t j = 0; j < 4; ++j)
                if (j != i) den *= z[i] - z[j];
            z[i] -= num / den;
        }
    for (Complex& r : z) r *= kScale;
    return z;
}

struct Folder {
    Folder() {
        char name[] = "/tmp/mirdal-startup-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

// The transient of device and subcircuit after a small kick at the base:
// the largest |v(b)| + |v(c)| over the first and over the last nanosecond
// of 12.
std::pair<double, double> transient(const std::string& dir, const Lumped& d, const std::string& deck,
                                    const std::string& subcircuit) {
    std::ofstream(dir + "/osc.cir") << deck;
    std::ofstream(dir + "/bench.cir") << "* the lumped device in its network\n.include osc.cir\n"
                                      << "Rg1 b 0 " << -1 / d.g1 << "\nC1 b 0 " << d.c1 << "\nRg2 c 0 " << 1 / d.g2
                                      << "\nC2 c 0 " << d.c2 << "\nGm c 0 b 0 " << d.gm << "\nX1 b c 0 " << subcircuit
                                      << "\n.ic v(b)=1e-3 v(c)=0\n.control\ntran 2p 12n uic\n"
                                      << "wrdata tran.txt v(b) v(c)\nquit 0\n.endc\n.end\n";
    const std::string cmd = "cd '" + dir + "' && " + kNgspice + " -b bench.cir > ngspice.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/ngspice.log");
    std::istringstream in(read_file(dir + "/tran.txt"));
    double t = 0, vb = 0, t2 = 0, vc = 0, early = 0, late = 0;
    while (in >> t >> vb >> t2 >> vc) {
        const double a = std::fabs(vb) + std::fabs(vc);
        if (t >= 1e-9 && t < 2e-9) early = std::max(early, a);
        if (t >= 11e-9) late = std::max(late, a);
    }
    return {early, late};
}

TEST(StartUpAgainstNgspice, CountEqualsTheRightHalfPlaneRoots) {
    // Tanks near 3 GHz at b (L 2.81 nH with 1 pF) and 7 GHz at c (2.07 nH
    // with 0.5 pF), coupled by 0.05 pF.
    const Lumped negative_both{3e-3, 1e-12, -4e-3, 0.5e-12, 10e-3};
    const Lumped negative_base{3e-3, 1e-12, 4e-3, 0.5e-12, 10e-3};
    struct Case {
        const char* name;
        Lumped device;
        Embedding embedding;
        int rhp;  // roots in the right half-plane
        Verdict verdict;
        bool pole = false;  // Y_T has a pole beside a crossing with Re Y_T < -5 Y0
    };
    const Case cases[] = {
        // The load across E-C leaves c's tank a net negative conductance:
        // both tanks grow, the one at c a spurious oscillation.
        {"spurious", negative_both, {2.81e-9, 2.07e-9, 0.05e-12, Pair::emitter_collector, 2e-3}, 4,
         Verdict::starts_with_spurious},
        // A heavier load damps c's tank: the base's alone grows.
        {"one", negative_both, {2.81e-9, 2.07e-9, 0.05e-12, Pair::emitter_collector, 8e-3}, 2, Verdict::starts},
        // The load across B-E outweighs -g1: nothing grows.
        {"none", negative_base, {2.81e-9, 2.07e-9, 0.05e-12, Pair::base_emitter, 8e-3}, 0, Verdict::does_not_start},
        // The base's tank all but lossless (-10 uS) and floating beside the
        // load across E-C: a pole of Y_T just off the axis near 3 GHz, a
        // crossing beside it with Re Y_T near -8.5 Y0 (|Y_T| above 50 Y0 within
        // 10 MHz of it), and no growing natural frequency.
        {"pole", {1e-5, 1e-12, 4e-3, 0.5e-12, -30e-3}, {2.81e-9, 1.5e-9, 0.02e-12, Pair::emitter_collector, 2e-3}, 0,
         Verdict::does_not_start, true},
    };
    const bool have_ngspice = access(kNgspice, X_OK) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rhp = 0;
        for (Complex r : roots(characteristic(c.device, c.embedding))) {
            ASSERT_GT(std::fabs(r.imag()), 1e9);  // every root oscillatory, none on the axis
            ASSERT_GT(std::fabs(r.real()), 1e-3 * std::fabs(r.imag()));
            ASSERT_LT(std::fabs(r.imag()) / (2 * kPi * 1e9), 15);  // within the file's band
            rhp += r.real() > 0;
        }
        EXPECT_EQ(rhp, c.rhp);
        const Device d = device_of(touchstone_of(c.device));
        Design x;
        x.output = pair_name(c.embedding.load);
        x.network = network_of(c.embedding, 3);
        const StartUp u = start_up(d, *x.network);
        EXPECT_EQ(u.growing, rhp);
        EXPECT_EQ(u.verdict, c.verdict);
        x.startup = u;
        // Each growing root located off the axis on the device's fit.
        const DeviceFit fit = fit_device(d);
        EXPECT_LT(fit.model.max_error, kFitTolerance);
        const NaturalFrequencies natural = natural_frequencies(d, fit, x);
        EXPECT_TRUE(natural.fit_agrees) << natural.fit_count;
        std::size_t upper = 0;
        for (Complex r : roots(characteristic(c.device, c.embedding))) {
            if (r.real() <= 0 || r.imag() <= 0) continue;
            ++upper;
            const auto found = std::find_if(natural.growing.begin(), natural.growing.end(), [&](const NaturalFrequency& n) {
                return std::fabs(n.f_ghz() * 2 * kPi * 1e9 - r.imag()) < 1e-3 * r.imag();
            });
            ASSERT_NE(found, natural.growing.end()) << r;
            EXPECT_NEAR(found->growth_per_us() * 1e6, r.real(), 1e-3 * r.real());
            EXPECT_NEAR(found->f_ghz() * 2 * kPi * 1e9, r.imag(), 1e-6 * r.imag());
        }
        EXPECT_EQ(natural.growing.size(), upper);
        if (starts(u.verdict)) {
            ASSERT_NE(natural.design(), nullptr);
            EXPECT_NEAR(natural.design()->f_ghz(), 3, 0.5);  // the base's tank
        }
        if (c.pole) {
            const auto k = std::find_if(u.admittance_crossings.begin(), u.admittance_crossings.end(),
                                        [](const Crossing& y) { return y.conductance < -5; });
            ASSERT_NE(k, u.admittance_crossings.end());
            double largest = 0;
            for (double f = k->f_ghz - 0.01; f < k->f_ghz + 0.01; f += 1e-5)
                largest = std::max(largest, std::abs(admittances_at(d, *x.network, f).total));
            EXPECT_GT(largest, 50);
            // The report says why the crossing is no start.
            EXPECT_TRUE(std::any_of(u.notes.begin(), u.notes.end(), [](const std::string& n) {
                return n.find("falls through zero") != std::string::npos;
            }));
        }
        if (!have_ngspice) continue;
        Folder dir;
        const auto [early, late] = transient(dir.path, c.device, netlist(d, {x}, "lumped"), subcircuit_name(x));
        if (rhp > 0) EXPECT_GT(late, 100 * early) << early << " " << late;
        else EXPECT_LT(late, 0.3 * early) << early << " " << late;
    }
}

}  // namespace
}  // namespace mirdal::circuit
