// Reduction of the scattering parameters to the stability factor K and the
// normalised admittance parameters Y11 to Y22.
#include "rf/steps.h"

namespace mirdal {

namespace {

// Amplitude and phase (radians) to a Complex, each part one rounded product
// of the amplitude and COS or SIN of the phase.
Complex polar(Real amplitude, Real phase) {
    const SineCosine sc = sine_cosine(phase);
    return {rnd(Ext(sc.cosine) * amplitude), rnd(Ext(sc.sine) * amplitude)};
}

// 1 + S, built part by part with the imaginary part Im S + 0.0.
Complex one_plus(Complex z) { return rnd(CExt{Ext(1) + z.re, Ext(z.im) + 0.0f}); }
// 1 - S, with the imaginary part 0.0 - Im S.
Complex one_minus(Complex z) { return rnd(CExt{Ext(1) - z.re, Ext(0.0f) - z.im}); }

}  // namespace

void reduce_s_parameters(DesignState& s) {
    at(126);
    s.DEGRAD = rnd(Ext(3.1416f) / 180);
    at(127);
    s.P11 = rnd(Ext(s.DEGRAD) * s.P11);
    at(128);
    s.P21 = rnd(Ext(s.P21) * s.DEGRAD);
    at(129);
    s.P12 = rnd(Ext(s.P12) * s.DEGRAD);
    at(130);
    s.P22 = rnd(Ext(s.P22) * s.DEGRAD);
    at(134);
    s.S11 = polar(s.A11, s.P11);
    at(135);
    s.S21 = polar(s.A21, s.P21);
    at(136);
    s.S12 = polar(s.A12, s.P12);
    at(137);
    s.S22 = polar(s.A22, s.P22);
    // S21 S12, which DELTA, DEN, Y11 and Y22 take alike.
    at(141);
    const Complex S21S12 = cmul(s.S21, s.S12);
    s.DELTA = rnd(CExt(cmul(s.S22, s.S11)) - S21S12);
    at(142);
    // Rollett's stability factor: J. M. Rollett, "Stability and Power-Gain
    // Invariants of Linear Twoports", IRE Transactions on Circuit Theory,
    // vol. CT-9, no. 1, 1962, pp. 29-32.
    {
        const Real abs_s22 = cabs(s.S22);
        const Real abs_s11 = cabs(s.S11);
        const Real abs_delta = cabs(s.DELTA);
        s.K = rnd(((Ext(1) + ipow(abs_delta, 2)) - ipow(abs_s11, 2)) - ipow(abs_s22, 2));
    }
    at(143);
    s.K = rnd(Ext(s.K) / ((Ext(2) * cabs(s.S21)) * cabs(s.S12)));
    write_both(144, 145, "(1H0,'STABILITY FACTOR K=',F8.3,)", s.K);
    at(152);
    s.DEN = rnd(CExt(cmul(one_plus(s.S22), one_plus(s.S11))) - S21S12);
    at(153);
    s.Y11 = cdiv(rnd(CExt(cmul(one_minus(s.S11), one_plus(s.S22))) + S21S12), s.DEN);
    at(154);
    s.Y12 = rnd(-CExt(cdiv(cmul(s.S12, Complex{2, 0}), s.DEN)));
    at(155);
    s.Y21 = rnd(-CExt(cdiv(cmul(s.S21, Complex{2, 0}), s.DEN)));
    at(156);
    s.Y22 = cdiv(rnd(CExt(cmul(one_minus(s.S22), one_plus(s.S11))) + S21S12), s.DEN);
    write_both(157, 158, "(///,1H0,'Y11=',2(F8.3,3X))", s.Y11);
    write_both(160, 161, "(1H0,'Y12=',2(F8.3,3X))", s.Y12);
    write_both(163, 164, "(1H0,'Y21=',2(F8.3,3X))", s.Y21);
    write_both(166, 167, "(1H0,'Y22=',2(F8.3,3X))", s.Y22);
}

}  // namespace mirdal
