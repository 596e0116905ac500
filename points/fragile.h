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
std::vector<std::optional<FragileMark>> fragile_marks(
    const circuit::Device& device, const MicrostripLine* line, unsigned jobs,
    const std::function<bool(const touchstone::NetworkPoint&)>& select);

}  // namespace mirdal::points
