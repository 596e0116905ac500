/*
 * Judges each selected point of a device by the best of its circuits and gives one optional mark
 * per point, in point order. The calling thread and any extra threads run the same loop: claim the
 * next index from a shared atomic counter, design that point, then test its circuits for startup
 * and fragility. Each index is claimed once and has its own element of the result, so the marks
 * need no lock.
 */
#include "points/fragile.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "circuit/fragility.h"

namespace mirdal::points {

const char* fragile_words(FragileMark m) {
    switch (m) {
        case FragileMark::no_start: return "no design starts";
        case FragileMark::not_judged: return "cannot be judged";
        case FragileMark::fragile: return "fragile";
        case FragileMark::robust: return "not fragile";
    }
    return "cannot be judged";
}

std::vector<std::optional<FragileMark>> fragile_marks(
    const circuit::Device& device, const MicrostripLine* line, unsigned jobs,
    const std::function<bool(const touchstone::NetworkPoint&)>& select,
    const std::function<void(std::size_t done)>& progress) {
    const std::vector<touchstone::NetworkPoint>& points = device.points();
    const int config = device.config();
    std::vector<std::optional<FragileMark>> marks(points.size());
    if (points.empty()) return marks;
    circuit::Settings settings;
    settings.substrate = circuit::Substrate{line ? *line : kBuiltinLine};
    std::atomic<std::size_t> next{0}, done{0};
    auto mark_of = [&](std::size_t i) {
        const touchstone::NetworkPoint& p = points[i];
        if (select && !select(p)) return;
        const PointDesign row = design_point(p, config, line);
        if (row.fault || !row.has_k) return;
        FragileMark mark = FragileMark::no_start;
        bool unjudged = false;
        for (const circuit::Design& d :
             circuit::designs(device, p.freq_ghz, {row.below_one(), 0, std::nullopt}, settings)) {
            if (!d.startup) continue;
            if (!circuit::starts(*d.startup)) {
                // Counts only if no design starts: one unjudged and one fragile design give
                // fragile, not not_judged.
                unjudged = unjudged || d.startup->verdict == circuit::Verdict::cannot_judge;
                continue;
            }
            // One robust design settles the point, even after fragile ones.
            if (!circuit::fragility(device, d, *d.startup, circuit::Tolerances{}).fragile) {
                mark = FragileMark::robust;
                break;
            }
            mark = FragileMark::fragile;
        }
        marks[i] = mark == FragileMark::no_start && unjudged ? FragileMark::not_judged : mark;
    };
    auto worker = [&](bool calling) {
        ScanSession silent;  // each thread's own session for the design
        for (std::size_t i; (i = next++) < points.size();) {
            mark_of(i);
            // Skipped and faulted points count too, or the wait below would never end.
            ++done;
            if (calling && progress) progress(done);
        }
    };
    std::vector<std::thread> threads;
    // From 1, since the calling thread works as well: jobs 4 starts three threads, 0 or 1 none.
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker, false);
    worker(true);
    // The last points still being judged on the other threads.
    while (progress && done < points.size()) {
        progress(done);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The threads use this function's locals by reference, so they must end before it returns.
    for (std::thread& t : threads) t.join();
    return marks;
}

}  // namespace mirdal::points
