// The power 0.5 taken as the square root, proven on every Real it is taken
// for: each positive binary32 value, +infinity included, gives from rpow(x,
// 0.5) the same Real, or the same fault, as the extended powl(x, 0.5)
// rounded, bit for bit.
#include <cmath>
#include <cstdio>

#include "numeric/real.h"
#include "on_every_core.h"

namespace {

constexpr std::uint32_t kSmallest = 0x00000001u;  // the smallest positive subnormal
constexpr std::uint32_t kInfinity = 0x7F800000u;

// A Real's bits, or the code of the fault instead of a Real.
struct Outcome {
    bool fault;
    std::uint32_t bits_or_code;
    bool operator==(const Outcome&) const = default;
};

template <class Compute>
Outcome outcome_of(Compute compute) {
    try {
        return {false, std::bit_cast<std::uint32_t>(compute())};
    } catch (const mirdal::RunError& e) {
        return {true, static_cast<std::uint32_t>(e.code)};
    }
}

Outcome as_square_root(float x) { return outcome_of([x] { return mirdal::rpow(x, 0.5f); }); }
Outcome as_power(float x) { return outcome_of([x] { return mirdal::rnd(mirdal::Ext{powl(x, 0.5L)}); }); }

}  // namespace

int main() {
    const ProofRun proof = every_real(
        kSmallest, kInfinity, [](float x) { return as_square_root(x) == as_power(x); },
        [](float x) {
            const Outcome root = as_square_root(x), power = as_power(x);
            std::printf("0x%08x (%.9g): as the square root %s 0x%08x, as the power %s 0x%08x\n",
                        static_cast<unsigned>(std::bit_cast<std::uint32_t>(x)), static_cast<double>(x),
                        root.fault ? "fault" : "Real", static_cast<unsigned>(root.bits_or_code),
                        power.fault ? "fault" : "Real", static_cast<unsigned>(power.bits_or_code));
        });
    std::printf("%llu positive Reals to the power 0.5 on %u threads in %.0f s: %llu differ\n",
                static_cast<unsigned long long>(kInfinity - kSmallest + 1), proof.run.threads, proof.run.seconds,
                static_cast<unsigned long long>(proof.failures));
    return proof.failures == 0 ? 0 : 1;
}
