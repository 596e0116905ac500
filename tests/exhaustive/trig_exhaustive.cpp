// The sine and cosine of one argument computed together, proven on every Real
// a run can hand them: each finite binary32 value below 2**27 in magnitude
// (at and beyond it both fault before computing) gives the same two Reals
// from sine_cosine as from sine and cosine, bit for bit. The values are
// shared out in blocks among as many threads as the machine has cores.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "numeric/real.h"
#include "on_every_core.h"

namespace {

// The bit patterns of the non-negative Reals below 2**27; each is taken with
// both signs.
constexpr std::uint32_t kLimitBits = 0x4D000000u;  // 2**27
constexpr std::uint32_t kBlock = 1u << 20;

std::atomic<std::uint32_t> next_block{0};
std::atomic<std::uint64_t> mismatches{0};
std::mutex report_lock;

std::uint32_t bits_of(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void check(float x) {
    const mirdal::SineCosine both = mirdal::sine_cosine(x);
    const float s = mirdal::sine(x), c = mirdal::cosine(x);
    if (bits_of(both.sine) == bits_of(s) && bits_of(both.cosine) == bits_of(c)) return;
    if (mismatches.fetch_add(1) >= 20) return;  // a handful is enough to see the fault
    const std::lock_guard<std::mutex> hold(report_lock);
    std::printf("0x%08x (%.9g): together %.9g %.9g, apart %.9g %.9g\n", static_cast<unsigned>(bits_of(x)),
                static_cast<double>(x), static_cast<double>(both.sine), static_cast<double>(both.cosine),
                static_cast<double>(s), static_cast<double>(c));
}

void check_blocks() {
    for (;;) {
        const std::uint32_t begin = next_block.fetch_add(kBlock);
        if (begin >= kLimitBits) return;
        const std::uint32_t end = std::min(begin + kBlock, kLimitBits);
        for (std::uint32_t b = begin; b < end; ++b) {
            float x;
            std::memcpy(&x, &b, sizeof x);
            check(x);
            check(-x);
        }
    }
}

}  // namespace

int main() {
    const CoresRun run = on_every_core(check_blocks);
    const std::uint64_t bad = mismatches.load();
    std::printf("%llu Reals below 2**27 in magnitude, both signs, on %u threads in %.0f s: %llu differ\n",
                2ull * kLimitBits, run.threads, run.seconds, static_cast<unsigned long long>(bad));
    return bad == 0 ? 0 : 1;
}
