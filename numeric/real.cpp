#include "numeric/real.h"

#include <bit>
#include <cmath>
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
    unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    for (;;) {
        if (m & 1u) acc *= p;
        m >>= 1;
        if (m == 0) break;
        p *= p;
    }
    Ext result{acc};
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

SineCosine sine_cosine(Real x) {
    check_trig_argument(x);
    long double s, c;
    sincosl(x, &s, &c);
    return {rnd(Ext{s}), rnd(Ext{c})};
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
