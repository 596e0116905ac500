// F editing proven on every binary32 value: each of the 2**32 bit patterns is
// edited under F6.3 and F8.3 by the fast path (edit_real) and by the literal
// digit-by-digit rule (edit_real_exact), and the two fields must be the same
// bytes. The patterns are shared out in blocks among as many threads as the
// machine has cores.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "on_every_core.h"
#include "recio/edit.h"

namespace {

constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
constexpr struct {
    int w, d;
} kFormats[] = {{6, 3}, {8, 3}};

std::atomic<std::uint64_t> next_block{0};
std::atomic<std::uint64_t> mismatches{0};
std::mutex report_lock;

void report(std::uint32_t bits, int w, int d, std::string_view fast, std::string_view exact) {
    const std::lock_guard<std::mutex> hold(report_lock);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    std::printf("0x%08x (%.9g) F%d.%d: fast \"%.*s\", exact \"%.*s\"\n", static_cast<unsigned>(bits),
                static_cast<double>(v), w, d, static_cast<int>(fast.size()), fast.data(),
                static_cast<int>(exact.size()), exact.data());
}

void check_blocks() {
    char fast[8], exact[8];
    for (;;) {
        const std::uint64_t begin = next_block.fetch_add(kBlock);
        if (begin >= kPatterns) return;
        for (std::uint64_t b = begin; b < begin + kBlock; ++b) {
            const auto bits = static_cast<std::uint32_t>(b);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            for (const auto& f : kFormats) {
                mirdal::edit_real(fast, v, f.w, f.d);
                mirdal::edit_real_exact(exact, v, f.w, f.d);
                if (std::memcmp(fast, exact, static_cast<std::size_t>(f.w)) != 0) {
                    // A handful is enough to see the fault.
                    if (mismatches.fetch_add(1) < 20)
                        report(bits, f.w, f.d, {fast, static_cast<std::size_t>(f.w)},
                               {exact, static_cast<std::size_t>(f.w)});
                }
            }
        }
    }
}

}  // namespace

int main() {
    const CoresRun run = on_every_core(check_blocks);
    const std::uint64_t bad = mismatches.load();
    std::printf("%llu patterns x F6.3, F8.3 on %u threads in %.0f s: %llu fields differ\n",
                static_cast<unsigned long long>(kPatterns), run.threads, run.seconds,
                static_cast<unsigned long long>(bad));
    return bad == 0 ? 0 : 1;
}
