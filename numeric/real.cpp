#include "numeric/real.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace mirdal {

namespace {
[[noreturn]] void numeric_fault(const char* message, int code) {
    throw RunError{message, code, 0};
}
}  // namespace

void fault_invalid() { numeric_fault("REAL Indefinite (uninitialized or previous error)", 2136); }
void fault_divide_by_zero() { numeric_fault("REAL divide by zero ", 2100); }
void fault_overflow() { numeric_fault("REAL math overflow ", 2101); }
void fault_argument_range() { numeric_fault("SIN or COS argument range ", 2102); }
void fault_negative_power() { numeric_fault("negative REAL to REAL power ", 2133); }
void fault_integer_overflow() { numeric_fault("long integer math overflow ", 2201); }

Real ipow(Real x, int n) {
    long double p = x;
    long double acc = 1;
    // Unsigned negation gives the magnitude even for INT_MIN. With n = 5 (binary 101), acc takes
    // x, then x^4.
    unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    for (;;) {
        if (m & 1u) acc *= p;
        m >>= 1;
        if (m == 0) break;
        p *= p;
    }
    Ext result{acc};
    // A zero base with negative n faults here, in Ext's division.
    if (n < 0) result = Ext(1) / result;
    return rnd(result);
}

Real rpow(Real x, Real y) {
    if (x < 0) fault_negative_power();
    if (x == 0 && y < 0) fault_divide_by_zero();
    // The power 0.5 of a positive Real is its square root, at a hundredth of
    // the cost: tests/exhaustive/power_exhaustive.cpp shows the same Real for
    // every one.
    if (y == 0.5f && x > 0) return rnd(Ext{sqrtl(x)});
    // The last other power taken on this thread, kept: the line's height
    // factor is the same at every point of a scan. Compared bit for bit, so
    // that -0 and +0 stay apart.
    struct Power {
        std::uint32_t x, y;
        Real value;
    };
    thread_local Power last{0x3F800000u, 0x3F800000u, 1.0f};  // 1**1 = 1
    const Power now{std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), 0};
    if (now.x == last.x && now.y == last.y) return last.value;
    const Real value = rnd(Ext{powl(x, y)});
    last = {now.x, now.y, value};
    return value;
}

namespace {
constexpr Real kTrigLimit = 134217728.0f;  // 2**27
void check_trig_argument(Real x) {
    // A NaN passes this comparison and faults later in rnd.
    if (std::fabs(x) >= kTrigLimit) fault_argument_range();
}
}  // namespace

Real sine(Real x) {
    check_trig_argument(x);
    return rnd(Ext{sinl(x)});
}

Real cosine(Real x) {
    check_trig_argument(x);
    return rnd(Ext{cosl(x)});
}

namespace {

// pi/2 in four pieces: three of 37 bits, so that each times a quadrant count
// below 2**27 is exact in the extended format, and the rest to 64 bits.
constexpr long double kHalfPi1 = 0x1921FB5444p-36L;
constexpr long double kHalfPi2 = 0x168C234C4Cp-75L;
constexpr long double kHalfPi3 = 0x198A2E0370p-113L;
constexpr long double kHalfPi4 = 0xE68948127044533Ep-178L;

// a + b rounded, and the exact error of that rounding (Knuth's two-sum).
struct Sum {
    long double hi, lo;
};
Sum two_sum(long double a, long double b) {
    const long double s = a + b;
    const long double b_part = s - a;
    return {s, (a - (s - b_part)) + (b - b_part)};
}

// The Taylor series of sin r / r - 1 over r**2 and of (cos r - 1 + r**2/2)
// over r**4 in z = r**2, to the terms below 2**-66 of the result for
// |r| <= pi/4, highest first; the coefficients are the extended values
// nearest 1/n!.
constexpr long double kSineSeries[] = {
    -0x97A4DA340A0AB926p-120L,  // -1/19!
    0xCA963B81856A5359p-112L,   //  1/17!
    -0xD73F9F399DC0F88Fp-104L,  // -1/15!
    0xB092309D43684BE5p-96L,    //  1/13!
    -0xD7322B3FAA271C7Fp-89L,   // -1/11!
    0xB8EF1D2AB6399C7Dp-82L,    //  1/9!
    -0xD00D00D00D00D00Dp-76L,   // -1/7!
    0x8888888888888889p-70L,    //  1/5!
    -0xAAAAAAAAAAAAAAABp-66L,   // -1/3!
};
constexpr long double kCosineSeries[] = {
    0xF2A15D201011283Dp-125L,   //  1/20!
    -0xB413C31DCBECBBDEp-116L,  // -1/18!
    0xD73F9F399DC0F88Fp-108L,   //  1/16!
    -0xC9CBA54603E4E906p-100L,  // -1/14!
    0x8F76C77FC6C4BDAAp-92L,    //  1/12!
    -0x93F27DBBC4FAE397p-85L,   // -1/10!
    0xD00D00D00D00D00Dp-79L,    //  1/8!
    -0xB60B60B60B60B60Bp-73L,   // -1/6!
    0xAAAAAAAAAAAAAAABp-68L,    //  1/4!
};

// The polynomial of those coefficients at z, by Horner's rule.
template <std::size_t N>
long double series(const long double (&coefficients)[N], long double z) {
    long double p = coefficients[0];
    for (std::size_t k = 1; k < N; ++k) p = p * z + coefficients[k];
    return p;
}

}  // namespace

// The argument less the nearest multiple k of pi/2, as hi + lo; the series
// of that remainder, and the quadrant k mod 4. For a nonzero Real below
// 2**27 this is within about an ulp of the extended format, so that its
// Reals are those of sinl and cosl (the proof is exhaustive, not this
// bound): at a fifth of their cost, whose reduction is the exact one for
// any argument.
SineCosine sine_cosine(Real x) {
    check_trig_argument(x);
    if (x == 0) return {x, 1.0f};  // the sign of a zero sine is the argument's
    const double nearest = static_cast<double>(x) * 0x1.45f306dc9c883p-1;  // x 2/pi
    const long long k = static_cast<long long>(nearest + (nearest < 0 ? -0.5 : 0.5));
    Sum r{x, 0};
    if (k != 0) {
        const long double kl = static_cast<long double>(k);
        // The first difference is exact: both terms are multiples of 2**-36
        // and it is below 1.
        r = two_sum(x - kl * kHalfPi1, -(kl * kHalfPi2));
        r = two_sum(r.hi, (r.lo - kl * kHalfPi3) - kl * kHalfPi4);
    }
    const long double z = r.hi * r.hi;
    const long double half_z = z * 0.5L;
    const long double one_less = 1 - half_z;
    const long double one_less_error = (1 - one_less) - half_z;  // exact
    // sin(hi + lo) = sin hi + lo cos hi, cos(hi + lo) = cos hi - lo sin hi.
    const long double s = r.hi + (r.hi * z * series(kSineSeries, z) + r.lo * one_less);
    const long double c = one_less + ((z * z * series(kCosineSeries, z) - r.hi * r.lo) + one_less_error);
    switch (k & 3) {
        case 0: return {rnd(Ext{s}), rnd(Ext{c})};
        case 1: return {rnd(Ext{c}), rnd(Ext{-s})};
        case 2: return {rnd(Ext{-s}), rnd(Ext{-c})};
        default: return {rnd(Ext{-c}), rnd(Ext{s})};
    }
}

Real tangent(Real x) {
    check_trig_argument(x);
    return rnd(Ext{tanl(x)});
}

Real arctangent(Real x) { return rnd(Ext{atanl(x)}); }

int iadd(int a, int b) {
    int r;
    if (__builtin_add_overflow(a, b, &r)) fault_integer_overflow();
    return r;
}

int isub(int a, int b) {
    int r;
    if (__builtin_sub_overflow(a, b, &r)) fault_integer_overflow();
    return r;
}

}  // namespace mirdal
