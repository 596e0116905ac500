// The sine and cosine of one argument computed together (their own argument
// reduction and series), proven on every Real a run can hand them: each
// finite binary32 value below 2**27 in magnitude (at and beyond it both
// fault before computing) gives the same two Reals from sine_cosine as from
// sine and cosine, the extended sinl and cosl rounded, bit for bit.
#include <cstdio>

#include "numeric/real.h"
#include "on_every_core.h"

namespace {

constexpr std::uint32_t kLimitBits = 0x4D000000u;  // 2**27

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool together_as_apart(float x) {
    const mirdal::SineCosine both = mirdal::sine_cosine(x);
    return same_bits(both.sine, mirdal::sine(x)) && same_bits(both.cosine, mirdal::cosine(x));
}

}  // namespace

int main() {
    // The non-negative Reals below 2**27, each with both signs.
    const ProofRun proof = every_real(
        0, kLimitBits - 1, [](float x) { return together_as_apart(x) && together_as_apart(-x); },
        [](float x) {
            for (const float v : {x, -x}) {
                const mirdal::SineCosine both = mirdal::sine_cosine(v);
                std::printf("0x%08x (%.9g): together %.9g %.9g, apart %.9g %.9g\n",
                            static_cast<unsigned>(std::bit_cast<std::uint32_t>(v)), static_cast<double>(v),
                            static_cast<double>(both.sine), static_cast<double>(both.cosine),
                            static_cast<double>(mirdal::sine(v)), static_cast<double>(mirdal::cosine(v)));
            }
        });
    std::printf("%llu Reals below 2**27 in magnitude, both signs, on %u threads in %.0f s: %llu differ\n",
                2ull * kLimitBits, proof.run.threads, proof.run.seconds,
                static_cast<unsigned long long>(proof.failures));
    return proof.failures == 0 ? 0 : 1;
}
