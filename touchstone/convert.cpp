#include "touchstone/convert.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace mirdal::touchstone {
namespace {

using C = std::complex<double>;
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kSystem = 50;  // the design's reference impedance, ohm

struct Matrix {
    C m11, m12, m21, m22;
};

double db_to_magnitude(double db) { return std::pow(10.0, db / 20); }

C complex_of(Format f, double x, double y) {
    switch (f) {
        case Format::ma: return std::polar(x, y * kDegree);
        case Format::db: return std::polar(db_to_magnitude(x), y * kDegree);
        case Format::ri: return {x, y};
    }
    return {};
}

MagAngle mag_angle_of(C v) { return {std::abs(v), std::arg(v) / kDegree}; }

// The matrix normalised to 50 ohm at both ports: impedances divided by 50,
// admittances multiplied by it, ratios as they are. unit is the impedance the
// file's numbers are normalised to (1 for numbers in ohm and siemens).
Matrix normalised_to_system(Parameter p, Matrix m, double unit) {
    const auto impedance = [unit](C v) { return unit == kSystem ? v : v * unit / kSystem; };
    const auto admittance = [unit](C v) { return unit == kSystem ? v : v * kSystem / unit; };
    switch (p) {
        case Parameter::z: return {impedance(m.m11), impedance(m.m12), impedance(m.m21), impedance(m.m22)};
        case Parameter::y: return {admittance(m.m11), admittance(m.m12), admittance(m.m21), admittance(m.m22)};
        case Parameter::h: return {impedance(m.m11), m.m12, m.m21, admittance(m.m22)};  // V1 = h11 I1 + h12 V2, I2 = h21 I1 + h22 V2
        case Parameter::g: return {admittance(m.m11), m.m12, m.m21, impedance(m.m22)};  // I1 = g11 V1 + g12 I2, V2 = g21 V1 + g22 I2
        case Parameter::s: return m;
    }
    return m;
}

// S from a normalised Z, Y, H or G matrix: the port equations solved for the
// outgoing waves b = (v - i)/2 given the incoming a = (v + i)/2.
Matrix s_of_normalised(Parameter p, const Matrix& n) {
    const C one = 1, two = 2;
    const C cross = n.m12 * n.m21;
    switch (p) {
        case Parameter::z: {
            const C d = (n.m11 + one) * (n.m22 + one) - cross;
            return {((n.m11 - one) * (n.m22 + one) - cross) / d, two * n.m12 / d, two * n.m21 / d,
                    ((n.m11 + one) * (n.m22 - one) - cross) / d};
        }
        case Parameter::y: {
            const C d = (one + n.m11) * (one + n.m22) - cross;
            return {((one - n.m11) * (one + n.m22) + cross) / d, -two * n.m12 / d, -two * n.m21 / d,
                    ((one + n.m11) * (one - n.m22) + cross) / d};
        }
        case Parameter::h: {
            const C d = (n.m11 + one) * (n.m22 + one) - cross;
            return {((n.m11 - one) * (n.m22 + one) - cross) / d, two * n.m12 / d, -two * n.m21 / d,
                    ((one + n.m11) * (one - n.m22) + cross) / d};
        }
        case Parameter::g: {
            const C d = (one + n.m11) * (one + n.m22) - cross;
            return {((one - n.m11) * (one + n.m22) + cross) / d, -two * n.m12 / d, two * n.m21 / d,
                    ((one + n.m11) * (n.m22 - one) - cross) / d};
        }
        case Parameter::s: return n;
    }
    return n;
}

// S at reference impedances z1, z2 (real) renormalised to 50 ohm. At a port
// whose reference changes from z to 50 the waves become a' = p a + q b and
// b' = q a + p b, p = (z + 50) / (2 sqrt(50 z)), q = (z - 50) / (2 sqrt(50 z));
// so S' = (Q + P S)(P + Q S)^-1.
Matrix renormalised_to_system(const Matrix& s, double z1, double z2) {
    const auto p = [](double z) { return (z + kSystem) / (2 * std::sqrt(kSystem * z)); };
    const auto q = [](double z) { return (z - kSystem) / (2 * std::sqrt(kSystem * z)); };
    const double p1 = p(z1), p2 = p(z2), q1 = q(z1), q2 = q(z2);
    const Matrix n{q1 + p1 * s.m11, p1 * s.m12, p2 * s.m21, q2 + p2 * s.m22};
    const Matrix d{p1 + q1 * s.m11, q1 * s.m12, q2 * s.m21, p2 + q2 * s.m22};
    const C det = d.m11 * d.m22 - d.m12 * d.m21;
    const Matrix inv{d.m22 / det, -d.m12 / det, -d.m21 / det, d.m11 / det};
    return {n.m11 * inv.m11 + n.m12 * inv.m21, n.m11 * inv.m12 + n.m12 * inv.m22,
            n.m21 * inv.m11 + n.m22 * inv.m21, n.m21 * inv.m12 + n.m22 * inv.m22};
}

bool finite(const MagAngle (&s)[4]) {
    for (const MagAngle& v : s)
        if (!std::isfinite(v.mag) || !std::isfinite(v.deg)) return false;
    return true;
}

}  // namespace

bool is_plain_s50(const DataKind& kind) {
    return kind.parameter == Parameter::s && kind.z1 == kSystem && kind.z2 == kSystem;
}

bool to_s50(const DataKind& kind, const double (&n)[4][2], MagAngle (&s)[4]) {
    if (is_plain_s50(kind)) {
        for (int k = 0; k < 4; ++k) {
            const double x = n[k][0], y = n[k][1];
            switch (kind.format) {
                case Format::ma: s[k] = {x, y}; break;
                case Format::db: s[k] = {db_to_magnitude(x), y}; break;
                case Format::ri: s[k] = mag_angle_of({x, y}); break;
            }
        }
        return finite(s);
    }
    // The file's order is N11, N21, N12, N22.
    Matrix m{complex_of(kind.format, n[0][0], n[0][1]), complex_of(kind.format, n[2][0], n[2][1]),
             complex_of(kind.format, n[1][0], n[1][1]), complex_of(kind.format, n[3][0], n[3][1])};
    if (kind.parameter == Parameter::s) {
        m = renormalised_to_system(m, kind.z1, kind.z2);
    } else {
        m = s_of_normalised(kind.parameter, normalised_to_system(kind.parameter, m, kind.normalised ? kind.z1 : 1));
    }
    s[0] = mag_angle_of(m.m11);
    s[1] = mag_angle_of(m.m21);
    s[2] = mag_angle_of(m.m12);
    s[3] = mag_angle_of(m.m22);
    return finite(s);
}

}  // namespace mirdal::touchstone
