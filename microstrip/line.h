#pragma once
// The microstrip line model of the commands, in double precision: the strip
// width that gives an impedance on a substrate and that strip's static
// effective permittivity (zero strip thickness), by E. Hammerstad and O. Jensen, "Accurate Models for Microstrip
// Computer-Aided Design", IEEE MTT-S International Microwave Symposium
// Digest, 1980, pp. 407-409;
// and the guide wavelength's dispersion formula at any frequency, the same
// formula the run evaluates in its own arithmetic at the operating frequency.
#include <string>

#include "rf/steps.h"

namespace mirdal::microstrip {

struct QuasiStatic {
    double impedance;              // ohm
    double effective_permittivity;
};

// The quasi-static impedance and effective permittivity of a strip of width
// ratio u = W/H on a substrate of relative permittivity er.
QuasiStatic quasi_static(double er, double u);
// The width ratio W/H of the line of impedance z0 ohm on that substrate.
double width_ratio_for(double er, double z0);
inline double width_for_50_ohm(double er) { return width_ratio_for(er, 50); }
// The range in which the quasi-static formulas hold as their authors state
// it: ER up to 128 and W/H from 0.01 to 100.
inline constexpr double kMinWidthRatio = 0.01, kMaxWidthRatio = 100;
bool within_quasi_static_range(double er, double u);
// The largest ER whose 50 ohm line lies in that range (about 118.9): the
// strip narrows as ER rises.
double max_permittivity_for_50_ohm();
// The line of the guide wavelength: er and h as given, with the static
// effective permittivity of their 50 ohm line.
MicrostripLine line_on_substrate(Real er, Real h_mm);

// The strip of z0_ohm on the substrate of line, as a line of its own: the
// substrate's ER and H with that strip's static effective permittivity.
MicrostripLine strip_on(const MicrostripLine& line, double z0_ohm);

// The dispersion formula of the guide wavelength, in double precision: the
// effective permittivity of the line at f GHz,
//   eeff(f) = ER - (ER - eeff0) / (1 + (H/Z0)^1.33 (0.43 f^2 - 0.009 f^3)),
// H in mm, f in GHz, the form fitted to measurements by T. C. Edwards and R. P. Owens, "2-18-GHz Dispersion
// Measurements on 10-100-Ohm Microstrip Lines on Sapphire", IEEE Transactions
// on Microwave Theory and Techniques, vol. MTT-24, no. 8, 1976, pp. 506-513,
// and its guide wavelength in mm (298 / (sqrt(eeff) f), the run's own constant). The formula's substrate
// factor (H/Z0)^1.33 takes the line's impedance: 50 ohm for the line of the
// guide wavelength, z0_ohm for a line of another impedance on the substrate
// (its static effective permittivity in the line).
double effective_permittivity_at(const MicrostripLine& line, double f_ghz, double z0_ohm = 50);
double guide_wavelength_mm(const MicrostripLine& line, double f_ghz, double z0_ohm = 50);

// The dispersion formula's range: the frequencies f > 0 where its effective
// permittivity lies between the line's static value and the substrate's ER
// and its guide wavelength does not rise with frequency. Beyond it the
// formula's numbers have no physical meaning: on every line the effective
// permittivity falls below the static value above 0.43/0.009 = 47.78 GHz,
// and on a thick substrate the wavelength rises a little below that. For a
// strip of another impedance, line is strip_on(substrate, z0_ohm).
bool within_dispersion_range(const MicrostripLine& line, double f_ghz, double z0_ohm = 50);
// The upper end of that range in GHz: it runs from 0 to there.
double dispersion_range_end_ghz(const MicrostripLine& line, double z0_ohm = 50);

// The warning that a design's frequency lies beyond the dispersion range of
// its line, where the typed run computes as always but its wavelength and
// distances have no physical meaning: the text for FREQ on line (null: the
// built-in line), or empty where FREQ lies within the range.
std::string line_range_warning(const MicrostripLine* line, double freq_ghz);

// The warning's text for a strip of z0_ohm on the substrate of line (null:
// the built-in one), what naming it ("the quarter-wave line at port
// 2"), where FREQ lies within the 50 ohm line's dispersion range (which
// line_range_warning names) but beyond that strip's; else empty.
std::string strip_range_warning(const MicrostripLine* line, double z0_ohm, double freq_ghz, const std::string& what);

}  // namespace mirdal::microstrip
