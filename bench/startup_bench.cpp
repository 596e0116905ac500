// The cost of one start-up count: a design of the example device at 4 GHz,
// its points resampled to 200 over the band, K < 1 (the resonator's
// window adds its points) and K >= 1 (the same device as three admittances).
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "circuit/in_use.h"
#include "circuit/startup.h"

namespace {

using namespace mirdal;

circuit::Device device_of_200_points() {
    std::ostringstream messages;
    touchstone::Reader reader(MIRDAL_SOURCE_DIR "/examples/demo_fet.s2p", messages);
    std::vector<touchstone::NetworkPoint> points;
    try {
        touchstone::point_at(reader, -1, messages, &points);
    } catch (const touchstone::Error&) {
    }
    const circuit::Device file(std::move(points), 2);
    std::vector<touchstone::NetworkPoint> resampled;
    for (int k = 0; k < 200; ++k) resampled.push_back(file.point_at(2 + 16.0 * k / 199));
    return circuit::Device(std::move(resampled), 2);
}

void BM_StartUpResonator(benchmark::State& state) {
    const circuit::Device d = device_of_200_points();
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
}
BENCHMARK(BM_StartUpResonator)->Unit(benchmark::kMicrosecond);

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
