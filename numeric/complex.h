#pragma once
// Complex values and their operations. Sums, differences and negations go
// part by part through CExt (each part one extended formula, rounded once with
// rnd); the product, the quotient and the modulus take Real parts and deliver
// Real parts.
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
Complex cmul(Complex a, Complex b);
// n/d with D = (Re d)**2 + (Im d)**2 unrounded and no scaling; a zero divisor
// is the invalid operation 0/0.
Complex cdiv(Complex n, Complex d);
// max(a,b) * sqrt(1 + (min/max)**2), with its roundings.
Real cabs(Complex z);

}  // namespace mirdal
