// The numeric kernel: complex operations, powers, elementary functions and
// the faults, each detected where it arises.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "numeric/complex.h"

namespace mirdal {
namespace {

// Operands are small enough to check by hand: (1+2i)(3+4i) gives 3-8 = -5 and 4+6 = 10, and the
// quotient (1+2i)/(3+4i) gives (3+8)/25 and (6-4)/25. The comparisons are exact, so an extra
// rounding inside an operation can fail them.
TEST(Complex, OperationsGiveTheirExactFormulas) {
    EXPECT_EQ(cabs({3, 4}), 5.0f);
    EXPECT_EQ(cabs({0, 0}), 0.0f);
    EXPECT_EQ(cabs({-2, 0}), 2.0f);
    EXPECT_EQ(cabs({0, -2}), 2.0f);
    EXPECT_EQ(cabs({1, 1}), std::sqrt(2.0f));
    EXPECT_EQ(cabs({-1, 1}), std::sqrt(2.0f));
    const Complex p = cmul({1, 2}, {3, 4});
    EXPECT_EQ(p.re, -5.0f);
    EXPECT_EQ(p.im, 10.0f);
    const Complex q = cdiv({1, 2}, {3, 4});
    EXPECT_EQ(q.re, static_cast<float>(11.0L / 25));
    EXPECT_EQ(q.im, static_cast<float>(2.0L / 25));
    const Complex r = cdiv({1, 0}, {0, 1});
    EXPECT_EQ(r.re, 0.0f);
    EXPECT_EQ(r.im, -1.0f);
    // Multiplying by 0.5 only changes the exponent, so both products are exact and must equal the
    // floats nearest 0.15 and -3.55.
    const Complex h = cmul({0.3f, -7.1f}, {0.5f, 0.0f});
    EXPECT_EQ(h.re, 0.15f);
    EXPECT_EQ(h.im, -3.55f);
    // Negating a zero sum must give a negative zero that survives rounding. EXPECT_EQ treats 0 and
    // -0 as equal, so the sign bit is tested instead.
    const Complex z = rnd(-(CExt(Complex{0, 0}) + Complex{0, 0}));
    EXPECT_TRUE(std::signbit(z.im));
}

TEST(Complex, QuotientIsNotScaled) {
    // D is formed in the extended format: no overflow for large divisors,
    // and the parts are rounded once.
    const Complex q = cdiv({1e30f, 1e30f}, {1e30f, 1e30f});
    // The divisor's squared magnitude is 2e60, far beyond the float limit of about 3.4e38, yet the
    // quotient is still exactly 1.
    EXPECT_EQ(q.re, 1.0f);
    EXPECT_EQ(q.im, 0.0f);
}

TEST(Powers, IntegerAndRealPowers) {
    // Zero to the zero is 1 and not a fault, whereas zero to a negative power is a divide by zero,
    // as the fault table below expects.
    EXPECT_EQ(ipow(0, 0), 1.0f);
    EXPECT_EQ(ipow(5, 0), 1.0f);
    EXPECT_EQ(ipow(-2, 3), -8.0f);
    EXPECT_EQ(ipow(2, -2), 0.25f);
    const float x = 1.1f;
    // Widening x before each multiplication leaves a single rounding, at the final cast; a product
    // taken in float could differ in the last bit.
    EXPECT_EQ(ipow(x, 3), static_cast<float>(static_cast<long double>(x) * (static_cast<long double>(x) * x)));
    EXPECT_EQ(ipow(x, 2), static_cast<float>(static_cast<long double>(x) * x));
    EXPECT_EQ(rpow(4, 0.5f), 2.0f);
    EXPECT_EQ(rpow(0, 0.5f), 0.0f);
}

TEST(Powers, AKeptPowerIsTheOneOfItsOwnArguments) {
    // Each power as powl gives it, whatever power was taken before it; a
    // negative zero keeps its sign, and a fault is not kept as a value.
    auto powl_of = [](float x, float y) { return static_cast<float>(powl(x, y)); };
    // The order matters: a pair is repeated, then only x changes, then only y, and the two zeros
    // alternate. Since -0 == 0, a kept power matched by == alone would return the wrong sign here.
    const struct {
        float x, y;
    } calls[] = {{0.0127f, 1.33f}, {0.0127f, 1.33f}, {0.0254f, 1.33f}, {0.0127f, 1.33f}, {0.0127f, 2.5f},
                 {-0.0f, 3.0f},    {0.0f, 3.0f},     {-0.0f, 3.0f},    {7.0f, 0.5f},     {0.0127f, 1.33f}};
    for (const auto& c : calls) {
        const float p = rpow(c.x, c.y);
        EXPECT_EQ(p, powl_of(c.x, c.y)) << c.x << "**" << c.y;
        EXPECT_EQ(std::signbit(p), std::signbit(powl_of(c.x, c.y))) << c.x << "**" << c.y;
    }
    // The second pass shows that the same overflowing arguments throw again.
    for (int twice = 0; twice < 2; ++twice) EXPECT_THROW(rpow(3e38f, 1.33f), RunError);
}

TEST(Comparison, NegativeZeroIsNotBelowZero) {
    const float nz = -0.0f;
    EXPECT_FALSE(nz < 0);
    EXPECT_TRUE(0 <= nz);
    EXPECT_TRUE(nz == 0.0f);
}

struct FaultCase {
    const char* what;
    std::function<void()> op;
    int code;
    const char* message;
};

TEST(NumericFaults, EachFaultEndsWithItsMessageAndCode) {
    // Volatile operands make the compiler read the values at run time, so the faulting arithmetic
    // is not folded away.
    volatile float zero = 0, big = 3e38f;
    // A complex quotient by zero expects the indefinite code even for 1+1i, because both
    // numerators also come to zero, giving 0/0. The smallest integer is written as -2147483647 - 1
    // because 2147483648 does not fit an int.
    const FaultCase cases[] = {
        {"0/0", [&] { rnd(Ext(zero) / zero); }, 2136, "REAL Indefinite (uninitialized or previous error)"},
        {"1/0", [&] { rnd(Ext(1) / zero); }, 2100, "REAL divide by zero "},
        {"-1/0", [&] { rnd(Ext(-1) / zero); }, 2100, "REAL divide by zero "},
        {"overflow at rounding", [&] { rnd(Ext(big) * big); }, 2101, "REAL math overflow "},
        {"quotient by zero", [&] { cdiv({1, 1}, {zero, zero}); }, 2136, "REAL Indefinite (uninitialized or previous error)"},
        {"zero by zero", [&] { cdiv({0, 0}, {zero, zero}); }, 2136, "REAL Indefinite (uninitialized or previous error)"},
        {"quotient overflow", [&] { cdiv({big, big}, {1e-30f, 0}); }, 2101, "REAL math overflow "},
        {"sine range", [&] { sine(134217728.0f); }, 2102, "SIN or COS argument range "},
        {"cosine range", [&] { cosine(-134217728.0f); }, 2102, "SIN or COS argument range "},
        {"sine and cosine range", [&] { sine_cosine(-134217728.0f); }, 2102, "SIN or COS argument range "},
        {"tangent range", [&] { tangent(1e30f); }, 2102, "SIN or COS argument range "},
        {"negative power", [&] { rpow(-1, 0.5f); }, 2133, "negative REAL to REAL power "},
        {"power overflow", [&] { rpow(big, 1.33f); }, 2101, "REAL math overflow "},
        {"square overflow", [&] { ipow(big, 2); }, 2101, "REAL math overflow "},
        {"zero to -2", [&] { ipow(zero, -2); }, 2100, "REAL divide by zero "},
        {"integer sum", [&] { iadd(2147483647, 1); }, 2201, "long integer math overflow "},
        {"integer difference", [&] { isub(-2147483647 - 1, 1); }, 2201, "long integer math overflow "},
    };
    for (const auto& c : cases) {
        try {
            c.op();
            // Reached only when the operation returned without throwing.
            ADD_FAILURE() << c.what << ": no fault";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code, c.code) << c.what;
            EXPECT_EQ(e.message, c.message) << c.what;
            EXPECT_EQ(e.status, 0) << c.what;
        }
    }
    // The range limit is exclusive: 134217728 itself faults, while the next float below,
    // 134217720, must pass.
    EXPECT_NO_THROW(sine(std::nextafter(134217728.0f, 0.0f)));
    EXPECT_NO_THROW(rnd(Ext(1e-30f) * 1e-30f));  // underflow passes
    EXPECT_EQ(rnd(Ext(1e-30f) * 1e-30f), 0.0f);
}

}  // namespace
}  // namespace mirdal
