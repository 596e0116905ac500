// Guide wavelength of the 50 ohm microstrip line at the operating frequency:
// the built-in line (substrate 9.8, static effective permittivity 6.53,
// height 0.635 mm) or the user's own. The dispersion is the form of T. C.
// Edwards and R. P. Owens, "2-18-GHz Dispersion Measurements on 10-100-Ohm
// Microstrip Lines on Sapphire", IEEE Transactions on Microwave Theory and
// Techniques, vol. MTT-24, no. 8, 1976, pp. 506-513.
#include "rf/steps.h"

namespace mirdal {

void guide_wavelength(DesignState& s, const MicrostripLine* own_line) {
    const MicrostripLine& line = own_line ? *own_line : kBuiltinLine;
    at(68);
    const Real cube = ipow(s.FREQ, 3);
    const Real square = ipow(s.FREQ, 2);
    s.DISP = rnd(Ext(square) * 0.43f - Ext(cube) * 0.009f);
    at(69);
    s.HFAC = rpow(rnd(Ext(line.H) / 50), 1.33f);
    at(70);
    s.DISP = rnd(Ext(s.DISP) * s.HFAC + 1);
    at(74);
    s.DISP = rnd((Ext(line.ER) - line.EEFF0) / s.DISP);
    at(75);
    s.EEFF = rnd(Ext(line.ER) - s.DISP);
    at(76);
    s.WLG = rnd(Ext(298) / (Ext(rpow(s.EEFF, 0.5f)) * s.FREQ));
    at(78);
    write(report, "(1H0,'THE WAVELENGTH IS ',F6.3,' MM')", s.WLG);
    if (own_line) {
        at(79);
        write(report, "(1H0,'50 OHM LINE: ER=',F6.3,'  H=',F6.3,' MM  STATIC EEFF=',F6.3)", line.ER, line.H,
              line.EEFF0);
    }
}

}  // namespace mirdal
