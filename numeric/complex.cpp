/*
 * Multiplies, divides and takes the modulus of complex values, widening operands to Ext so squares
 * of Reals cannot overflow before rnd.
 */
#include "numeric/complex.h"

#include <cmath>

namespace mirdal {

Complex cmul(Complex a, Complex b) {
    return {rnd(Ext(a.re) * b.re - Ext(a.im) * b.im),
            rnd(Ext(a.re) * b.im + Ext(a.im) * b.re)};
}

Complex cdiv(Complex n, Complex d) {
    const Ext D = Ext(d.re) * d.re + Ext(d.im) * d.im;
    return {rnd((Ext(d.re) * n.re + Ext(d.im) * n.im) / D),
            rnd((Ext(d.re) * n.im - Ext(d.im) * n.re) / D)};
}

Real cabs(Complex z) {
    const Real a = std::fabs(z.re);
    const Real b = std::fabs(z.im);
    Real s, q;
    if (a > b) {
        s = a;
        q = rnd(Ext(b) / a);
    } else {
        s = b;
        // Reached only when both parts are zero; without it the division below would fault. For
        // 3+4i, q is 0.75 and r 1.25, giving 5.
        if (b == 0) return 0.0f;
        q = rnd(Ext(z.re) / b);
    }
    const Real t = rnd(Ext(1) + Ext(q) * q);
    const Real r = square_root(t);
    return rnd(Ext(s) * r);
}

}  // namespace mirdal
