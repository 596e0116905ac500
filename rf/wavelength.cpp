// Guide wavelength of the microstrip line (substrate 9.8, static effective
// permittivity 6.53, height 0.635 mm, 50 ohms) at the operating frequency.
#include "rf/steps.h"

namespace mirdal {

void guide_wavelength(DesignState& s) {
    at(68);
    const Real cube = ipow(s.FREQ, 3);
    const Real square = ipow(s.FREQ, 2);
    s.DISP = rnd(Ext(square) * 0.43f - Ext(cube) * 0.009f);
    at(69);
    s.HFAC = rpow(rnd(Ext(0.635f) / 50), 1.33f);
    at(70);
    s.DISP = rnd(Ext(s.DISP) * s.HFAC + 1);
    at(74);
    s.DISP = rnd((Ext(9.8f) - 6.53f) / s.DISP);
    at(75);
    s.EEFF = rnd(Ext(9.8f) - s.DISP);
    at(76);
    s.WLG = rnd(Ext(298) / (Ext(rpow(s.EEFF, 0.5f)) * s.FREQ));
    at(78);
    write(report, "(1H0,'THE WAVELENGTH IS ',F6.3,' MM')", s.WLG);
}

}  // namespace mirdal
