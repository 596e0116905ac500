// Runs on different threads at once: each run owns its statement number,
// streams, record buffer and formats, so every thread's bytes are exactly
// the ones the run gives alone, error reports (which name the run's own
// statement) included.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue/run.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

struct Scripted {
    std::string input, console, report;
};

TEST(Threads, ConcurrentRunsEachWriteTheirOwnExactBytes) {
    std::vector<Scripted> sessions;
    for (const std::string& name : session_names()) {
        const std::string base = source_path("tests/sessions/" + name);
        sessions.push_back({read_file(base + ".in"), read_file(base + ".console"), read_file(base + ".prn")});
    }
    ASSERT_GE(sessions.size(), 2u);
    constexpr int kRepetitions = 200;
    // Two threads for each session, started together, each running its
    // session over and over; small input chunks make the runs interleave at
    // every read.
    std::atomic<int> waiting{static_cast<int>(2 * sessions.size())};
    std::vector<int> mismatches(2 * sessions.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2 * sessions.size(); ++t) {
        threads.emplace_back([&, t] {
            const Scripted& s = sessions[t / 2];
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            for (int k = 0; k < kRepetitions; ++k) {
                MemorySource in(s.input, 1 + t % 7);
                MemorySink out, prn;
                run(in, out, prn);
                if (out.bytes != s.console || prn.bytes != s.report) ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (std::size_t t = 0; t < threads.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "session " << session_names()[t / 2] << " on thread " << t;
}

}  // namespace
}  // namespace mirdal::testing
