#pragma once
// The user's own 50 ohm microstrip line for the guide wavelength: from the
// substrate's relative permittivity and height, the width that gives 50 ohm
// and that line's static effective permittivity (Hammerstad and Jensen,
// zero strip thickness).
#include "rf/steps.h"

namespace mirdal::cli {

struct QuasiStatic {
    double impedance;              // ohm
    double effective_permittivity;
};

// The quasi-static impedance and effective permittivity of a strip of width
// ratio u = W/H on a substrate of relative permittivity er.
QuasiStatic microstrip(double er, double u);
// The width ratio W/H of the 50 ohm line on that substrate.
double width_for_50_ohm(double er);
// The line of the guide wavelength: er and h as given, with the static
// effective permittivity of their 50 ohm line.
MicrostripLine line_on_substrate(Real er, Real h_mm);

}  // namespace mirdal::cli
