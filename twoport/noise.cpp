/*
 * Converts a two-port's noise between four parameters and 2x2 correlation matrices, and looks the
 * parameters up by frequency in a file's noise lines. The chain matrix is the hub: parameters
 * enter and leave through it, and congruence transforms carry it to the Y or Z form and back. Its
 * elements are in ohm and siemens, so normalised admittances must be divided by z0 first.
 */
#include "twoport/noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirdal::twoport {

namespace {

Complex admittance_of(Complex gamma, double z0) { return (1.0 - gamma) / (1.0 + gamma) / z0; }
Complex reflection_of(Complex y, double z0) { return (1.0 - z0 * y) / (1.0 + z0 * y); }

}  // namespace

double noise_factor(const NoiseParameters& n, Complex gamma_s, double z0) {
    const double rn = n.rn_ohm / z0;
    // std::norm is the squared magnitude. With fmin 2, rn 1, gamma_opt 0 and gamma_s 0.5 the
    // excess is 4 * 0.25 / 0.75, giving F = 3.33.
    return n.fmin +
           4 * rn * std::norm(gamma_s - n.gamma_opt) / ((1 - std::norm(gamma_s)) * std::norm(1.0 + n.gamma_opt));
}

Matrix2 chain_correlation(const NoiseParameters& n, double z0) {
    const Complex yopt = admittance_of(n.gamma_opt, z0);
    const double rn = n.rn_ohm;
    // For fmin 2, Rn 50 ohm and yopt 0.02 S this is 0.5 - 1 = -0.5; noise_parameters inverts it as
    // 1 + 2 * (-0.5 + 50 * 0.02) = 2.
    const Complex c12 = (n.fmin - 1) / 2 - rn * std::conj(yopt);
    return {{{rn, c12}, {std::conj(c12), rn * std::norm(yopt)}}};
}

NoiseParameters noise_parameters(const Matrix2& c, double z0) {
    const double rn = c[0][0].real();
    // A two-port without a noise voltage: F falls towards 1 as the source's
    // conductance grows.
    if (!(rn > 0)) return {1, c[1][1].real() > 0 ? Complex(-1) : Complex(0), 0};
    const double bopt = c[0][1].imag() / rn;
    // Rounding can push the difference slightly below zero, where the root would be NaN.
    const double gopt = std::sqrt(std::max(0.0, c[1][1].real() / rn - bopt * bopt));
    return {1 + 2 * (c[0][1].real() + rn * gopt), reflection_of({gopt, bopt}, z0), rn};
}

Matrix2 transformed(const Matrix2& c, const Matrix2& t) { return t * c * adjoint(t); }

Matrix2 y_correlation_from_chain(const Matrix2& ca, const Matrix2& y) {
    return transformed(ca, {{{-y[0][0], 1.0}, {-y[1][0], 0.0}}});
}

Matrix2 chain_correlation_from_y(const Matrix2& cy, const Matrix2& a) {
    return transformed(cy, {{{0.0, a[0][1]}, {1.0, a[1][1]}}});
}

Matrix2 z_correlation_from_chain(const Matrix2& ca, const Matrix2& z) {
    return transformed(ca, {{{1.0, -z[0][0]}, {0.0, -z[1][0]}}});
}

Matrix2 chain_correlation_from_z(const Matrix2& cz, const Matrix2& a) {
    return transformed(cz, {{{1.0, -a[0][0]}, {0.0, -a[1][0]}}});
}

Matrix2 passive_correlation(const Matrix2& m) { return Complex(0.5) * (m + adjoint(m)); }

NoiseParameters turned_to_port2(const NoiseParameters& n, const SParameters& s, double z0) {
    const Matrix2 y = Complex(1 / z0) * y_from_s(s);
    const Matrix2 cy = y_correlation_from_chain(chain_correlation(n, z0), y);
    // Both matrices are turned before the chain form is built, because that form refers the noise
    // to port 1.
    return noise_parameters(chain_correlation_from_y(turned(cy), chain_from_y(turned(y))), z0);
}

NoiseParameters noise_parameters(const touchstone::NoisePoint& p) {
    constexpr double kPi = std::numbers::pi;
    const double r = p.reference_ohm;
    Complex gamma = std::polar(p.gopt_mag, p.gopt_deg * kPi / 180);
    // A zero reflection at 75 ohm becomes 0.2 at 50 ohm.
    if (r != 50) gamma = reflection_of(admittance_of(gamma, r), 50);
    return {std::pow(10.0, p.nfmin_db / 10), gamma, p.rn * r};
}

std::optional<NoiseParameters> noise_at(const std::vector<touchstone::NoisePoint>& points, double ghz) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Tested before the interval, so a near match takes the line itself and is not
        // interpolated.
        if (touchstone::same_frequency(points[i].freq_ghz, ghz)) return noise_parameters(points[i]);
        if (i > 0 && points[i - 1].freq_ghz < ghz && ghz < points[i].freq_ghz)
            return noise_parameters(touchstone::interpolated(points[i - 1], points[i], ghz));
    }
    return std::nullopt;
}

const touchstone::NoisePoint* left_out_near(const std::vector<touchstone::NoisePoint>& points,
                                            const std::vector<touchstone::NoisePoint>& left_out, double ghz) {
    // The infinities stay where ghz lies beyond the lines, leaving that side open.
    double below = -HUGE_VAL, above = HUGE_VAL;  // the lines of points on either side of ghz
    for (const touchstone::NoisePoint& p : points) {
        if (touchstone::same_frequency(p.freq_ghz, ghz)) return nullptr;
        if (p.freq_ghz < ghz) below = p.freq_ghz;
        else if (above == HUGE_VAL) above = p.freq_ghz;
    }
    for (const touchstone::NoisePoint& q : left_out)
        if (q.freq_ghz > below && q.freq_ghz < above) return &q;
    return nullptr;
}

}  // namespace mirdal::twoport
