#pragma once
// Runs a proof's work on as many threads as the machine has cores, each
// thread taking blocks of the domain until none is left.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct CoresRun {
    unsigned threads;
    double seconds;
};

template <class Work>
CoresRun on_every_core(Work work) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    return {threads, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// A proof over Reals: every Real whose bit pattern lies from first to last,
// taken in blocks of 2**20 patterns by the threads of on_every_core.
// passes(x) says whether x passes; describe(x) prints a failure, for the
// first 20 only (a handful is enough to see the fault).
struct ProofRun {
    CoresRun run;
    std::uint64_t failures;
};

template <class Passes, class Describe>
ProofRun every_real(std::uint32_t first, std::uint32_t last, Passes passes, Describe describe) {
    constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
    std::atomic<std::uint64_t> next{first}, failures{0};
    std::mutex report_lock;
    const CoresRun run = on_every_core([&] {
        for (;;) {
            const std::uint64_t begin = next.fetch_add(kBlock);
            if (begin > last) return;
            const std::uint64_t end = std::min<std::uint64_t>(begin + kBlock, std::uint64_t{last} + 1);
            for (std::uint64_t b = begin; b < end; ++b) {
                const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
                if (passes(x) || failures.fetch_add(1) >= 20) continue;
                const std::lock_guard<std::mutex> hold(report_lock);
                describe(x);
            }
        }
    });
    return {run, failures.load()};
}
