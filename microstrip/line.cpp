/*
 * Computes a strip's static impedance and permittivity in closed form and inverts that by
 * bisection to find the width for a wanted impedance. The static permittivity found there goes
 * into a MicrostripLine, from which the dispersion formula gives permittivity and wavelength at a
 * frequency. The range functions test where that formula still behaves, and the warning functions
 * turn a failed test into text. A line passed together with z0 must already carry the static
 * permittivity for that z0.
 */
#include "microstrip/line.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace mirdal::microstrip {

namespace {
constexpr double kFreeSpaceImpedance = 376.730313668;  // ohm
}

QuasiStatic quasi_static(double er, double u) {
    const double a = 1 + std::log((std::pow(u, 4) + std::pow(u / 52, 2)) / (std::pow(u, 4) + 0.432)) / 49 +
                     std::log(1 + std::pow(u / 18.1, 3)) / 18.7;
    const double b = 0.564 * std::pow((er - 0.9) / (er + 3), 0.053);
    // With er = 1 the second term vanishes, eeff is 1 and the impedance returned is z_air itself.
    // u must be above zero, as it divides here and below.
    const double eeff = (er + 1) / 2 + (er - 1) / 2 * std::pow(1 + 10 / u, -a * b);
    const double f = 6 + (2 * std::numbers::pi - 6) * std::exp(-std::pow(30.666 / u, 0.7528));
    const double z_air = kFreeSpaceImpedance / (2 * std::numbers::pi) * std::log(f / u + std::sqrt(1 + 4 / (u * u)));
    return {z_air / std::sqrt(eeff), eeff};
}

double width_ratio_for(double er, double z0) {
    // The impedance falls as the strip widens: bisect on log u.
    double lo = 1e-4, hi = 1e4;
    // The first mid is sqrt(1e-4 * 1e4) = 1, and each pass halves the interval's logarithm. A z0
    // out of reach raises no error: the search closes on the nearer end, 1e-4 or 1e4.
    for (int i = 0; i < 200 && hi / lo > 1 + 1e-15; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (quasi_static(er, mid).impedance > z0) lo = mid;
        else hi = mid;
    }
    return std::sqrt(lo * hi);
}

bool within_quasi_static_range(double er, double u) { return er <= 128 && u >= kMinWidthRatio && u <= kMaxWidthRatio; }

double max_permittivity_for_50_ohm() {
    double lo = 1, hi = 128;
    while (hi - lo > 1e-9) {
        const double mid = (lo + hi) / 2;
        // lo moves only to values that passed, so the ER returned lies inside the range, not just
        // past it.
        if (within_quasi_static_range(mid, width_for_50_ohm(mid))) lo = mid;
        else hi = mid;
    }
    return lo;
}

MicrostripLine line_on_substrate(Real er, Real h_mm) {
    const double eeff = quasi_static(er, width_for_50_ohm(er)).effective_permittivity;
    return {er, static_cast<Real>(eeff), h_mm};
}

namespace {

// The formula's substrate factor and its frequency polynomial with its
// derivative: eeff = ER - (ER - EEFF0) / (1 + hfac p(f)).
double substrate_factor(const MicrostripLine& line, double z0 = 50) { return std::pow(double(line.H) / z0, 1.33); }
// At 10 GHz this is 43 - 9 = 34; the cubic term overtakes the square one at kPolynomialRoot.
double polynomial(double f) { return 0.43 * f * f - 0.009 * f * f * f; }
double polynomial_slope(double f) { return 0.86 * f - 0.027 * f * f; }

// Where the polynomial turns negative, and with it the permittivity falls
// below the static value; below where its slope does, the permittivity
// rises with frequency and so the wavelength falls.
constexpr double kPolynomialRoot = 0.43 / 0.009, kSlopeRoot = 0.86 / 0.027;

}  // namespace

double effective_permittivity_at(const MicrostripLine& line, double f_ghz, double z0) {
    // Where the polynomial is zero, disp is 1 and the result is EEFF0; as disp grows, the result
    // climbs toward ER.
    const double disp = polynomial(f_ghz) * substrate_factor(line, z0) + 1;
    return double(line.ER) - (double(line.ER) - double(line.EEFF0)) / disp;
}

MicrostripLine strip_on(const MicrostripLine& line, double z0) {
    // The EEFF0 of the line passed in is ignored, since it belongs to a strip of another width.
    const double eeff = quasi_static(line.ER, width_ratio_for(line.ER, z0)).effective_permittivity;
    return {line.ER, static_cast<Real>(eeff), line.H};
}

bool within_dispersion_range(const MicrostripLine& line, double f, double z0) {
    // Written as !(f > 0) so that a NaN is rejected too.
    if (!(f > 0) || f > kPolynomialRoot) return false;
    if (f <= kSlopeRoot) return true;
    // The wavelength 298 / (sqrt(eeff) f) rises where (eeff f^2)' < 0, that
    // is where eeff' f + 2 eeff < 0.
    const double hfac = substrate_factor(line, z0), disp = polynomial(f) * hfac + 1;
    const double eeff = double(line.ER) - (double(line.ER) - double(line.EEFF0)) / disp;
    // Past kSlopeRoot the polynomial's slope is negative, and so is this one when ER exceeds
    // EEFF0; the wavelength still falls until it outweighs 2 eeff / f.
    const double slope = (double(line.ER) - double(line.EEFF0)) * polynomial_slope(f) * hfac / (disp * disp);
    return slope * f + 2 * eeff >= 0;
}

double dispersion_range_end_ghz(const MicrostripLine& line, double z0) {
    if (within_dispersion_range(line, kPolynomialRoot, z0)) return kPolynomialRoot;
    // Where the wavelength starts to rise, between the two roots.
    double lo = kSlopeRoot, hi = kPolynomialRoot;
    // The bisection needs a start that passes: kSlopeRoot does, by the early return in
    // within_dispersion_range, while kPolynomialRoot has just failed.
    while (hi - lo > 1e-9) {
        const double mid = (lo + hi) / 2;
        if (within_dispersion_range(line, mid, z0)) lo = mid;
        else hi = mid;
    }
    return lo;
}

double guide_wavelength_mm(const MicrostripLine& line, double f_ghz, double z0) {
    // An effective permittivity of 4 at 10 GHz gives 298 / (2 * 10) = 14.9 mm.
    return 298 / (std::sqrt(effective_permittivity_at(line, f_ghz, z0)) * f_ghz);
}

std::string line_range_warning(const MicrostripLine* line, double freq_ghz) {
    const MicrostripLine& l = line ? *line : kBuiltinLine;
    if (microstrip::within_dispersion_range(l, freq_ghz)) return {};
    char text[320];
    std::snprintf(text, sizeof text,
                  "FREQ %g GHz lies beyond the range of the line model (above 0 and up to %.4g GHz on %s): the wavelength "
                  "and every distance of the design are not physical there",
                  freq_ghz, microstrip::dispersion_range_end_ghz(l), line ? "this line" : "the built-in line");
    return text;
}

std::string strip_range_warning(const MicrostripLine* line, double z0, double freq_ghz, const std::string& what) {
    const MicrostripLine& l = line ? *line : kBuiltinLine;
    const MicrostripLine strip = microstrip::strip_on(l, z0);
    // The line is tested at the default 50 ohm, the strip at its own z0, which changes the
    // substrate factor.
    if (!microstrip::within_dispersion_range(l, freq_ghz) || microstrip::within_dispersion_range(strip, freq_ghz, z0))
        return {};
    char text[320];
    // what may be of any length: snprintf cuts the message at 319 characters.
    std::snprintf(text, sizeof text,
                  "FREQ %g GHz lies beyond the range of the line model for %s, %.4g ohm (above 0 and up to %.4g GHz on "
                  "%s): its length is not physical there",
                  freq_ghz, what.c_str(), z0, microstrip::dispersion_range_end_ghz(strip, z0),
                  line ? "this substrate" : "the built-in substrate");
    return text;
}

}  // namespace mirdal::microstrip
