// Hot paths of a mirdal run: F editing, a write statement whose format is
// already parsed, reading a "(2F6.3)" record, and the trial loop of the
// resonator analysis driven through a whole run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogue/run.h"
#include "recio/edit.h"
#include "recio/statement.h"

namespace {

using namespace mirdal;

// Takes every byte and keeps none.
struct DiscardSink : ByteSink {
    long write(const char*, std::size_t size) override { return static_cast<long>(size); }
};

// Serves the same text over and over, a block at a time.
struct RepeatingSource : ByteSource {
    explicit RepeatingSource(std::string t) : text(std::move(t)) {}
    long read(char* data, std::size_t size) override {
        std::size_t n = 0;
        while (n + text.size() <= size) {
            std::memcpy(data + n, text.data(), text.size());
            n += text.size();
        }
        return static_cast<long>(n);
    }
    std::string text;
};

// Serves one input once, in blocks of at most 4096 bytes.
struct OnceSource : ByteSource {
    explicit OnceSource(const std::string& t) : text(t) {}
    long read(char* data, std::size_t size) override {
        const std::size_t n = std::min(size, text.size() - pos);
        std::memcpy(data, text.data() + pos, n);
        pos += n;
        return static_cast<long>(n);
    }
    const std::string& text;
    std::size_t pos = 0;
};

void BM_EditRealF6_3(benchmark::State& state) {
    const float values[] = {0.5f, 12.082f, -3.217f, 99.9994f, 0.0004f, -0.8125f, 1.25f, 42.0f};
    char field[6];
    std::size_t k = 0;
    for (auto _ : state) {
        edit_real(field, values[k++ % 8], 6, 3);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_EditRealF6_3);

void BM_WriteStatementParsedFormat(benchmark::State& state) {
    RepeatingSource in("\n");
    DiscardSink out, prn;
    Session session(in, out, prn);
    const Complex zin{0.5127f, -1.0931f}, yin{0.3512f, 0.7489f};
    const Real dist = 12.082f;
    constexpr const char* kZinLine = "(' ZIN=',2F6.3,5X,'XIN=',2F6.3,3X,'DIST=',F6.3)";
    write(report, kZinLine, zin, yin, dist);  // parses the format once
    for (auto _ : state) write(report, kZinLine, zin, yin, dist);
}
BENCHMARK(BM_WriteStatementParsedFormat);

void BM_Read2F6_3Record(benchmark::State& state) {
    RepeatingSource in("0.5,12.082\n");
    DiscardSink out, prn;
    Session session(in, out, prn);
    Real rho = 0, dist = 0;
    for (auto _ : state) {
        read("(2F6.3)", rho, dist);
        benchmark::DoNotOptimize(rho);
        benchmark::DoNotOptimize(dist);
    }
}
BENCHMARK(BM_Read2F6_3Record);

// The worked K < 1 session with extra trial lines before the line that ends
// each port's trial loop (a negative RHO).
std::string session_with_trials(int extra_per_port) {
    std::ifstream file(MIRDAL_SOURCE_DIR "/tests/sessions/k_below_one.in", std::ios::binary);
    const char* const trials[] = {"0.5,12.082\n", "0.3,10.\n", "0.75,3.5\n", "0.,5.\n"};
    std::string input, line;
    while (std::getline(file, line)) {
        if (line.starts_with('-') && line.find(',') != std::string::npos) {
            for (int k = 0; k < extra_per_port; ++k) input += trials[k % 4];
        }
        input += line + '\n';
    }
    return input;
}

// A whole run on memory streams. With n extra trial lines per port, the time
// per trial line is the time of one trial-loop iteration: prompt, read,
// point evaluation and the three result records.
void BM_RunWithTrialLines(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    const std::string input = session_with_trials(extra);
    for (auto _ : state) {
        OnceSource in(input);
        DiscardSink out, prn;
        run(in, out, prn);
    }
    // Seconds per trial line, the run's fixed part spread over them.
    if (extra > 0)
        state.counters["per_trial_line"] = benchmark::Counter(
            2.0 * extra, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunWithTrialLines)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
