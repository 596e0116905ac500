// The scan of a 100,001-point file, single-threaded, side by side with the
// characterisation and design steps alone on the same points: the whole scan
// (reading the file, the answers, the steps, the CSV rows) against the steps
// from states whose answers are already read; and the whole scan through the
// scan's pipeline at 1, 2, 4, 8 and all threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "points/ordered_scan.h"
#include "points/scan.h"
#include "report/scan_output.h"

namespace {

using namespace mirdal;

// The provenance cells of a scan on the built-in line, configuration 2.
const std::string provenance = cli::csv_provenance(cli::provenance_of(2, nullptr));

constexpr int kPoints = 100001;

// A measured-looking file: 1 to 18 GHz, nine numbers a line, K crossing 1.
const std::string& file_bytes() {
    static const std::string bytes = [] {
        std::string t = "! synthetic device\n# GHz S MA R 50\n";
        char line[160];
        for (int k = 0; k < kPoints; ++k) {
            const double f = 1 + 17.0 * k / (kPoints - 1), u = (f - 1) / 17, w = 0.01 * std::sin(37 * f);
            std::snprintf(line, sizeof line, "%.9f %.6f %.4f %.6f %.4f %.6f %.4f %.6f %.4f\n", f,
                          0.92 - 0.3 * u + w, -55 - 115 * u + 3 * w, 4.2 - 2.9 * u, 125 - 100 * u,
                          0.045 + 0.06 * u, 62 - 45 * u, 0.62 - 0.2 * u, -28 - 80 * u);
            t += line;
        }
        return t;
    }();
    return bytes;
}

void BM_StepsAlone(benchmark::State& state) {
    points::ScanSession silent;
    std::ostringstream quiet;
    std::vector<DesignState> answered;
    touchstone::Reader reader("bench.s2p", file_bytes(), quiet);
    touchstone::NetworkPoint p;
    int refused;
    while (reader.next(p)) answered.push_back(points::answered_state(p, 2, refused));
    for (auto _ : state) {
        for (const DesignState& a : answered) {
            DesignState s = a;
            benchmark::DoNotOptimize(points::run_steps(s, nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_StepsAlone)->Unit(benchmark::kMillisecond);

void BM_WholeScanToCsv(benchmark::State& state) {
    points::ScanSession silent;
    std::ostringstream quiet;
    const std::string name = "bench.s2p";
    for (auto _ : state) {
        touchstone::Reader reader(name, file_bytes(), quiet);
        const std::string quoted = cli::csv_quoted(name);
        std::string out;
        cli::csv_header(out);
        touchstone::NetworkPoint p;
        while (reader.next(p)) {
            cli::csv_row(out, quoted, points::design_point(p, 2, nullptr), provenance);
            if (out.size() > (1 << 16)) {
                benchmark::DoNotOptimize(out.data());
                out.clear();
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_WholeScanToCsv)->Unit(benchmark::kMillisecond);

// The parts of the scan beyond the steps, one by one.
void BM_ReadOnly(benchmark::State& state) {
    std::ostringstream quiet;
    for (auto _ : state) {
        touchstone::Reader reader("bench.s2p", file_bytes(), quiet);
        touchstone::NetworkPoint p;
        while (reader.next(p)) benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void BM_ReadAndAnswers(benchmark::State& state) {
    points::ScanSession silent;  // a refused answer names its statement
    std::ostringstream quiet;
    for (auto _ : state) {
        touchstone::Reader reader("bench.s2p", file_bytes(), quiet);
        touchstone::NetworkPoint p;
        int refused;
        while (reader.next(p)) benchmark::DoNotOptimize(points::answered_state(p, 2, refused));
    }
}
BENCHMARK(BM_ReadAndAnswers)->Unit(benchmark::kMillisecond);

void BM_CsvRowsOnly(benchmark::State& state) {
    points::ScanSession silent;
    std::ostringstream quiet;
    std::vector<points::PointDesign> rows;
    touchstone::Reader reader("bench.s2p", file_bytes(), quiet);
    touchstone::NetworkPoint p;
    while (reader.next(p)) rows.push_back(points::design_point(p, 2, nullptr));
    const std::string name = "bench.s2p";
    for (auto _ : state) {
        std::string out;
        for (const points::PointDesign& r : rows) {
            cli::csv_row(out, name, r, provenance);  // a plain name needs no quotes
            if (out.size() > (1 << 16)) out.clear();
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CsvRowsOnly)->Unit(benchmark::kMillisecond);

// The same file on disk (in the page cache after the first pass), for the
// pipeline, which reads files by name.
const std::string& file_path() {
    static const std::string path = [] {
        const std::string p = "/tmp/mirdal-scan-bench-" + std::to_string(getpid()) + ".s2p";
        std::ofstream(p, std::ios::binary) << file_bytes();
        std::atexit([] { std::remove(file_path().c_str()); });
        return p;
    }();
    return path;
}

// The whole scan to CSV as `mirdal scan FILE --csv --jobs N` makes it: the
// pipeline with the rows' texts made on the workers, the texts gathered in
// order in 64 KiB pieces. Wall-clock time.
void BM_PipelineScanToCsv(benchmark::State& state) {
    const std::string& path = file_path();
    const std::string quoted = cli::csv_quoted(path);
    for (auto _ : state) {
        points::OrderedScan::Settings settings;
        settings.jobs = static_cast<unsigned>(state.range(0));
        settings.row_text = [&](std::string& out, std::size_t, const points::PointDesign& row) {
            cli::csv_row(out, quoted, row, provenance);
        };
        std::ostringstream quiet;
        points::OrderedScan scan({path}, settings, quiet);
        std::string out;
        cli::csv_header(out);
        while (const auto q = scan.next()) {
            out += q->text;
            if (out.size() > (1 << 16)) {
                benchmark::DoNotOptimize(out.data());
                out.clear();
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PipelineScanToCsv)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(points::default_jobs())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
