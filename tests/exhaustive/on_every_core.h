#pragma once
// Runs a proof's work on as many threads as the machine has cores, each
// thread taking blocks of the domain until none is left.
#include <algorithm>
#include <chrono>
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
