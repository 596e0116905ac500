#pragma once
// Real evaluation rules. A Real is binary32; every formula is evaluated in the
// extended format (x86-64 long double, 64-bit significand) and rounded to Real
// only where rnd() is called: when a value is stored, handed to a complex
// operation, a power or an elementary function, or compared.
//
// Ext wraps the extended format so that every division is checked: a zero
// divisor ends the run with the invalid operation (0/0) or the division by
// zero, whatever the optimiser does. Build Ext expressions from a Real or an
// Integer operand explicitly (Ext(a) * b): Real * Real would be evaluated in
// binary32.
#include <cmath>
#include <limits>

#include "numeric/fault.h"

namespace mirdal {

using Real = float;

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the extended format needs a 64-bit significand");
static_assert(std::numeric_limits<Real>::digits == 24, "Real must be binary32");

struct Ext {
    long double v;
    constexpr Ext(Real x) : v(x) {}  // NOLINT: a Real widens exactly
    constexpr Ext(int n) : v(n) {}   // NOLINT: an Integer converts exactly
    constexpr explicit Ext(long double x) : v(x) {}
    Ext(double) = delete;  // write decimal constants as the Real nearest them: 0.43f
};

constexpr Ext operator+(Ext a, Ext b) { return Ext{a.v + b.v}; }
constexpr Ext operator-(Ext a, Ext b) { return Ext{a.v - b.v}; }
constexpr Ext operator*(Ext a, Ext b) { return Ext{a.v * b.v}; }
constexpr Ext operator-(Ext a) { return Ext{-a.v}; }
inline Ext operator/(Ext a, Ext b) {
    if (b.v == 0) {
        if (a.v == 0) fault_invalid();
        fault_divide_by_zero();
    }
    return Ext{a.v / b.v};
}

// Rounds to Real, to nearest; a result beyond the Real range is an overflow.
// Inline, as the formulas round at almost every step.
inline Real rnd(Ext x) {
    if (std::isnan(x.v)) fault_invalid();
    const Real r = static_cast<Real>(x.v);
    if (std::isinf(r)) fault_overflow();
    return r;
}

// Real-to-Integer power by binary powering in the extended format.
Real ipow(Real x, int n);
// Real-to-Real power; a negative base is a fault.
Real rpow(Real x, Real y);

// Elementary functions of a Real, evaluated in the extended format.
// Sine, cosine and tangent fault for |x| >= 2**27.
Real sine(Real x);
Real cosine(Real x);
// Both of one argument, reduced once: the same Reals as sine(x) and
// cosine(x), which tests/exhaustive/trig_exhaustive.cpp shows for every Real.
struct SineCosine {
    Real sine, cosine;
};
SineCosine sine_cosine(Real x);
Real tangent(Real x);
Real arctangent(Real x);
inline Real square_root(Real x) {
    if (x < 0) fault_invalid();
    return rnd(Ext{sqrtl(x)});
}

// 32-bit Integer sum and difference; outside the range is a fault.
int iadd(int a, int b);
int isub(int a, int b);

}  // namespace mirdal
