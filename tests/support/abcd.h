#pragma once
// The load's network by its chain (ABCD) matrices, in ohm, apart from the
// program's own walk: lines and stubs by their impedance and electrical
// length, lumped parts by their value at each frequency, the load resistor
// at the far end.
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "circuit/match.h"
#include "microstrip/line.h"

namespace mirdal::testing {

using Abcd = std::array<std::complex<double>, 4>;  // A, B, C, D

inline Abcd chain(const Abcd& x, const Abcd& y) {
    return {x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3], x[2] * y[0] + x[3] * y[2],
            x[2] * y[1] + x[3] * y[3]};
}

// The admittance (Y0 = 1/50 ohm) at the port at f. The lines' electrical
// length at f: with the line model's dispersion, or (constant_delay) their
// length at f0 in proportion to f, as a delay line has it.
inline std::complex<double> abcd_admittance(const circuit::Match& m, double f_ghz, double f0_ghz,
                                            bool constant_delay = false) {
    using circuit::ElementKind;
    const std::complex<double> j{0, 1};
    const double w = 2 * std::numbers::pi * f_ghz * 1e9;
    Abcd total{1, 0, 0, 1};
    double load_ohm = 0;
    for (const circuit::MatchElement& e : m.elements) {
        if (e.kind == ElementKind::resistor) {
            load_ohm = e.value;
            break;
        }
        std::complex<double> z;  // a series element's impedance, or a shunt one's
        double theta = 0;
        if (e.is_line()) {
            const double wavelength =
                constant_delay ? e.guide_wavelength_mm * f0_ghz / f_ghz
                               : microstrip::guide_wavelength_mm(e.strip, f_ghz, e.impedance_ohm);
            theta = 2 * std::numbers::pi * e.value / wavelength;
        }
        switch (e.kind) {
            case ElementKind::line:
                total = chain(total, {std::cos(theta), j * e.impedance_ohm * std::sin(theta),
                                      j * std::sin(theta) / e.impedance_ohm, std::cos(theta)});
                continue;
            case ElementKind::open_stub: z = -j * e.impedance_ohm / std::tan(theta); break;
            case ElementKind::short_stub: z = j * e.impedance_ohm * std::tan(theta); break;
            case ElementKind::capacitor: z = 1.0 / (j * w * e.value * 1e-12); break;
            case ElementKind::inductor: z = j * w * e.value * 1e-9; break;
            case ElementKind::resistor: break;
        }
        total = chain(total, e.connection == circuit::Connection::series ? Abcd{1, z, 0, 1} : Abcd{1, 0, 1.0 / z, 1});
    }
    const std::complex<double> z_in = (total[0] * load_ohm + total[1]) / (total[2] * load_ohm + total[3]);
    return 50.0 / z_in;
}

}  // namespace mirdal::testing
