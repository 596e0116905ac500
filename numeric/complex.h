#pragma once
// Complex values and their operations. Sums, differences and negations go
// part by part through CExt (each part one extended formula, rounded once with
// rnd); the product, the quotient and the modulus take Real parts and deliver
// Real parts. All inline: the steps are made of little else.
#include <cmath>

#include "numeric/real.h"

namespace mirdal {

struct Complex {
    Real re = 0.0f;
    Real im = 0.0f;
};

struct CExt {
    Ext re, im;
    constexpr CExt(Complex z) : re(z.re), im(z.im) {}  // NOLINT: widening
    constexpr CExt(Ext r, Ext i) : re(r), im(i) {}
};

constexpr CExt operator+(CExt a, CExt b) { return {a.re + b.re, a.im + b.im}; }
constexpr CExt operator-(CExt a, CExt b) { return {a.re - b.re, a.im - b.im}; }
constexpr CExt operator-(CExt a) { return {-a.re, -a.im}; }

inline Complex rnd(CExt z) { return {rnd(z.re), rnd(z.im)}; }

// (Re a Re b - Im a Im b, Re a Im b + Im a Re b), each part rounded once.
inline Complex cmul(Complex a, Complex b) {
    return {rnd(Ext(a.re) * b.re - Ext(a.im) * b.im), rnd(Ext(a.re) * b.im + Ext(a.im) * b.re)};
}

// n/d with D = (Re d)**2 + (Im d)**2 unrounded and no scaling; a zero divisor
// is the invalid operation 0/0.
inline Complex cdiv(Complex n, Complex d) {
    const Ext D = Ext(d.re) * d.re + Ext(d.im) * d.im;
    return {rnd((Ext(d.re) * n.re + Ext(d.im) * n.im) / D), rnd((Ext(d.re) * n.im - Ext(d.im) * n.re) / D)};
}

// max(a,b) * sqrt(1 + (min/max)**2), with its roundings.
inline Real cabs(Complex z) {
    const Real a = std::fabs(z.re);
    const Real b = std::fabs(z.im);
    Real s, q;
    if (a > b) {
        s = a;
        q = rnd(Ext(b) / a);
    } else {
        s = b;
        if (b == 0) return 0.0f;
        q = rnd(Ext(z.re) / b);
    }
    const Real t = rnd(Ext(1) + Ext(q) * q);
    const Real r = square_root(t);
    return rnd(Ext(s) * r);
}

}  // namespace mirdal
