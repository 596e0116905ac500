// The cost of one start-up count: a design of the example device at 4 GHz,
// its points resampled to 200 over the band, K < 1 (the resonator's
// window adds its points) and K >= 1 (the same device as three admittances).
#include <benchmark/benchmark.h>

#include <chrono>
#include <numbers>
#include <sstream>

#include "microstrip/line.h"
#include "circuit/in_use.h"
#include "circuit/startup.h"

namespace {

using namespace mirdal;

// The example file, and the example resampled to 200 and 2,001 points over
// its band (2 to 18 GHz).
circuit::Device bench_device(int points) {
    std::ostringstream messages;
    std::vector<touchstone::NetworkPoint> file =
        touchstone::read_file(MIRDAL_SOURCE_DIR "/examples/demo_fet.s2p", messages).points;
    if (points == 0) return circuit::Device(std::move(file), 2);
    const circuit::Device sparse(std::move(file), 2);
    std::vector<touchstone::NetworkPoint> resampled;
    for (int k = 0; k < points; ++k)
        resampled.push_back(sparse.point_at(sparse.first_ghz() + (sparse.last_ghz() - sparse.first_ghz()) * k / (points - 1)));
    return circuit::Device(std::move(resampled), 2);
}

circuit::Device device_of_200_points() { return bench_device(200); }

// The count of the port-2 design at 4 GHz, RHO 0.95, per call and per
// frequency of its grid; arg: the file's points (0: the example itself).
void BM_CountPerFrequency(benchmark::State& state) {
    const circuit::Device d = bench_device(static_cast<int>(state.range(0)));
    circuit::Settings s;
    s.rho = 0.95;
    const circuit::ResonatorDesign r = circuit::resonator_design(d, 4, 2, s);
    std::size_t grid = 0;
    for (auto _ : state) {
        const circuit::StartUp u = circuit::start_up(d, r);
        grid = u.grid_ghz.size();
        benchmark::DoNotOptimize(u.growing);
    }
    state.counters["grid_points"] = static_cast<double>(grid);
    state.counters["per_frequency"] = benchmark::Counter(static_cast<double>(grid) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CountPerFrequency)->Arg(0)->Arg(200)->Arg(2001)->Unit(benchmark::kMicrosecond);

// The count on 200 points, the unit the other figures are given in.
void BM_StartUpResonator(benchmark::State& state) { BM_CountPerFrequency(state); }
BENCHMARK(BM_StartUpResonator)->Arg(200)->Unit(benchmark::kMicrosecond);

// The floor of the same count: D's arithmetic at the same frequencies, the
// device's S-parameters (interpolated, in complex form) and the resonator
// line each evaluated once a frequency, nothing else: no admittances, no
// crossings, no grid to build.
void BM_CountFloor(benchmark::State& state) {
    const circuit::Device d = bench_device(static_cast<int>(state.range(0)));
    circuit::Settings s;
    s.rho = 0.95;
    const circuit::ResonatorDesign r = circuit::resonator_design(d, 4, 2, s);
    const std::vector<double> grid = circuit::start_up(d, r).grid_ghz;
    const double zc = r.line_ohm / circuit::kZ0;
    for (auto _ : state) {
        circuit::Complex sum = 0;
        for (double f : grid) {
            const twoport::SParameters sp = twoport::s_parameters(d.point_at(f));
            const double theta = 2 * std::numbers::pi * r.dist_mm / microstrip::guide_wavelength_mm(r.substrate.line, f, r.line_ohm);
            const circuit::Complex z = (1.0 + r.resonator.impedance_at(f)) / zc;
            const double c = std::cos(theta), sn = std::sin(theta);
            const circuit::Complex j{0, 1};
            const circuit::Complex termination = (c + j * sn * z) / (z * c + j * sn) / zc;
            const circuit::Complex g1 = circuit::reflection(termination);
            const circuit::Complex g2 = circuit::reflection(r.g_load + r.tuning.admittance_at(f));
            sum += 1.0 - sp[0][0] * g1 - sp[1][1] * g2 + (sp[0][0] * sp[1][1] - sp[0][1] * sp[1][0]) * g1 * g2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["grid_points"] = static_cast<double>(grid.size());
    state.counters["per_frequency"] = benchmark::Counter(static_cast<double>(grid.size()) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CountFloor)->Arg(0)->Arg(200)->Arg(2001)->Unit(benchmark::kMicrosecond);

void BM_StartUpNetwork(benchmark::State& state) {
    const circuit::Device d = device_of_200_points();
    const circuit::NetworkDesign n = circuit::network_design(d, 4, circuit::Pair::emitter_collector, {});
    for (auto _ : state) benchmark::DoNotOptimize(circuit::start_up(d, n).growing);
}
BENCHMARK(BM_StartUpNetwork)->Unit(benchmark::kMicrosecond);

}  // namespace

// The estimates of use of the port-2 design, against one count timed in the
// same run: pulling judges 72 loads by the count, so the estimates should
// cost some 72 counts and little more (counts_worth).
void BM_InUseResonator(benchmark::State& state) {
    const circuit::Device d = device_of_200_points();
    circuit::Settings s;
    s.rho = 0.95;
    const circuit::ResonatorDesign r = circuit::resonator_design(d, 4, 2, s);
    using clock = std::chrono::steady_clock;
    const auto count_start = clock::now();
    constexpr int kCounts = 20;
    for (int i = 0; i < kCounts; ++i) benchmark::DoNotOptimize(circuit::start_up(d, r).growing);
    const double one_count = std::chrono::duration<double>(clock::now() - count_start).count() / kCounts;
    double estimates = 0;
    for (auto _ : state) {
        const auto start = clock::now();
        benchmark::DoNotOptimize(circuit::in_use(d, r, std::nullopt, "", {}).pulling.all_start);
        estimates += std::chrono::duration<double>(clock::now() - start).count();
    }
    state.counters["counts_worth"] = estimates / static_cast<double>(state.iterations()) / one_count;
}
BENCHMARK(BM_InUseResonator)->Unit(benchmark::kMillisecond);
