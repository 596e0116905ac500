#pragma once
// The scan's fragile mark: at each point, the circuits of its designs (at
// the default RHO, Q0, margin and tolerances) judged by the circuit's
// fragile rule over the whole file's band.
#include <functional>
#include <optional>
#include <vector>

#include "circuit/model.h"
#include "points/scan.h"

namespace mirdal::points {

// The mark of every point of the device that select keeps, on jobs threads;
// none where the point's design faulted or the point was not kept.
// progress, where given, hears on the calling thread how many of the
// device's points are done, now and then while the marks are made.
std::vector<std::optional<FragileMark>> fragile_marks(
    const circuit::Device& device, const MicrostripLine* line, unsigned jobs,
    const std::function<bool(const touchstone::NetworkPoint&)>& select,
    const std::function<void(std::size_t done)>& progress = nullptr);

}  // namespace mirdal::points
