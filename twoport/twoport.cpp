/*
 * Converts a two-port between its S, Y, Z and chain forms and moves a three-terminal device from
 * one common terminal to another. The functions are stateless and return new values, so they chain
 * freely: a measured point goes through s_parameters and y_from_s to admittances, and the S, Y and
 * Z forms are reached from each other by 2 x 2 matrix algebra. To change the common terminal,
 * indefinite_matrix expands a matrix to 3 x 3 and grounded cuts it down again for the new
 * configuration. The divisions are unguarded, so a conversion needs its divisor or determinant to
 * be non-zero.
 */
#include "twoport/twoport.h"

#include <cmath>
#include <numbers>

namespace mirdal::twoport {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr Matrix2 kIdentity{{{1.0, 0.0}, {0.0, 1.0}}};
Complex determinant(const Matrix2& a) { return a[0][0] * a[1][1] - a[0][1] * a[1][0]; }
}  // namespace

Matrix2 operator+(const Matrix2& a, const Matrix2& b) {
    return {{{a[0][0] + b[0][0], a[0][1] + b[0][1]}, {a[1][0] + b[1][0], a[1][1] + b[1][1]}}};
}

Matrix2 operator*(const Matrix2& a, const Matrix2& b) {
    Matrix2 c{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
    return c;
}

Matrix2 operator*(Complex k, const Matrix2& a) { return {{{k * a[0][0], k * a[0][1]}, {k * a[1][0], k * a[1][1]}}}; }

Matrix2 inverse(const Matrix2& a) {
    const Complex d = determinant(a);
    return {{{a[1][1] / d, -a[0][1] / d}, {-a[1][0] / d, a[0][0] / d}}};
}

Matrix2 adjoint(const Matrix2& a) {
    return {{{std::conj(a[0][0]), std::conj(a[1][0])}, {std::conj(a[0][1]), std::conj(a[1][1])}}};
}

// Rows and columns are both reversed; a plain transpose would leave the diagonal in place.
Matrix2 turned(const Matrix2& a) { return {{{a[1][1], a[1][0]}, {a[0][1], a[0][0]}}}; }

SParameters s_parameters(const touchstone::NetworkPoint& p) {
    auto c = [](const touchstone::MagAngle& m) { return std::polar(m.mag, m.deg * kPi / 180); };
    return {{{c(p.s11), c(p.s12)}, {c(p.s21), c(p.s22)}}};
}

// The angle comes back within -180 to 180 degrees, so a point read at 270 returns as -90.
touchstone::MagAngle mag_angle(Complex c) { return {std::abs(c), std::arg(c) * 180 / kPi}; }

TwoPort two_port(const Matrix2& y) { return {y[0][0], y[0][1], y[1][0], y[1][1]}; }

TwoPort y_parameters(const touchstone::NetworkPoint& p) { return two_port(y_from_s(s_parameters(p))); }

Matrix2 y_from_s(const SParameters& s) {
    const Complex s11 = s[0][0], s12 = s[0][1], s21 = s[1][0], s22 = s[1][1];
    // This is the determinant of I + S; it vanishes for an ideal short (S = -1), which has no
    // finite admittance.
    const Complex den = (1.0 + s11) * (1.0 + s22) - s12 * s21;
    return {{{((1.0 - s11) * (1.0 + s22) + s12 * s21) / den, -2.0 * s12 / den},
             {-2.0 * s21 / den, ((1.0 + s11) * (1.0 - s22) + s12 * s21) / den}}};
}

// S = (I - y)(I + y)^-1 and S = (z - I)(z + I)^-1: for 2 x 2 matrices the
// two factors commute.
SParameters s_from_y(const Matrix2& y) { return (kIdentity + Complex(-1) * y) * inverse(kIdentity + y); }
// I - S must be invertible, which an ideal open (S = 1) violates.
Matrix2 z_from_s(const SParameters& s) { return (kIdentity + s) * inverse(kIdentity + Complex(-1) * s); }
SParameters s_from_z(const Matrix2& z) { return (z + Complex(-1) * kIdentity) * inverse(z + kIdentity); }

Matrix2 chain_from_y(const Matrix2& y) {
    const Complex y21 = y[1][0];
    return {{{-y[1][1] / y21, -1.0 / y21}, {-determinant(y) / y21, -y[0][0] / y21}}};
}

Matrix2 y_from_chain(const Matrix2& a) {
    const Complex b = a[0][1];
    return {{{a[1][1] / b, -determinant(a) / b}, {-1.0 / b, a[0][0] / b}}};
}

double stability_factor(const SParameters& s) {
    const double delta = std::abs(determinant(s));
    // std::norm is the squared magnitude. With s11 = s22 = 0, s21 = 2 and s12 = 0.1, delta is 0.2
    // and K = 1.04 / 0.4 = 2.6.
    return (1 + delta * delta - std::norm(s[0][0]) - std::norm(s[1][1])) / (2 * std::abs(s[1][0]) * std::abs(s[0][1]));
}

OneSusceptance one_susceptance(const TwoPort& y, int output_port) {
    const Complex ypp = output_port == 2 ? y.y22 : y.y11;
    const Complex yqq = output_port == 2 ? y.y11 : y.y22;
    // A susceptance b at port q makes the output conductance Re(ypp - p / (yqq + jb)). With ypp =
    // yqq = 1 and p = 3 + 4j, ypm is 5, giving -3 at b = 0.5 and 2 at b = -2; the first pair is
    // returned.
    const Complex p = y.y21 * y.y12;
    const double ypr = p.real(), ypm = std::abs(p), ypi = p.imag();
    const double bg1 = -yqq.imag() + yqq.real() * ypi / (ypr + ypm);
    const double gn1 = ypp.real() - (ypr + ypm) / (2 * yqq.real());
    const double bg2 = -yqq.imag() + yqq.real() * ypi / (ypr - ypm);
    const double gn2 = ypp.real() - (ypr - ypm) / (2 * yqq.real());
    return gn2 < gn1 ? OneSusceptance{gn2, bg2} : OneSusceptance{gn1, bg1};
}

Terminal grounded_terminal(int config) { return config <= 1 ? base : config == 2 ? emitter : collector; }

std::array<Terminal, 2> port_terminals(int config) {
    if (config <= 1) return {emitter, collector};
    if (config == 2) return {base, collector};
    return {base, emitter};
}

int configuration_of(Terminal t) { return t == base ? 1 : t == emitter ? 2 : 3; }

const char* terminal_name(Terminal t) { return t == emitter ? "e" : t == base ? "b" : "c"; }

Matrix3 indefinite_matrix(const Matrix2& y, int config) {
    const Terminal common = grounded_terminal(config);
    const auto [one, two] = port_terminals(config);
    Matrix3 m{};
    m[one][one] = y[0][0];
    m[one][two] = y[0][1];
    m[two][one] = y[1][0];
    m[two][two] = y[1][1];
    for (Terminal t : {one, two}) {
        m[t][common] = -(m[t][one] + m[t][two]);
        m[common][t] = -(m[one][t] + m[two][t]);
    }
    // Both negations cancel, leaving the plain sum of the four elements.
    m[common][common] = y[0][0] + y[0][1] + y[1][0] + y[1][1];
    return m;
}

// The grounded terminal has zero voltage, so its row and column simply drop out.
Matrix2 grounded(const Matrix3& m, int config) {
    const auto [one, two] = port_terminals(config);
    return {{{m[one][one], m[one][two]}, {m[two][one], m[two][two]}}};
}

// Both port currents flow through the lead, so all four elements grow; z_lead must be in the units
// of z.
Matrix2 with_series_lead(const Matrix2& z, Complex z_lead) { return z + Matrix2{{{z_lead, z_lead}, {z_lead, z_lead}}}; }

}  // namespace mirdal::twoport
