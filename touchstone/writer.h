#pragma once
// Two-port data as a Touchstone version 1 file: "# GHz S MA R 50", one line
// of nine numbers per frequency at full precision (each the shortest text
// that reads back as its double), the comments first and the noise
// parameters after the network data.
#include <string>
#include <vector>

#include "touchstone/touchstone.h"

namespace mirdal::touchstone {

// comments: one "! " line each, control characters shown as '?'. points:
// their frequencies rising strictly in GHz, as a reader checks them. noise:
// in a 50 ohm system, rn normalised to 50 ohm, rising too, and the first
// not above the last network frequency: version 1 tells the noise block by
// that.
std::string version1_file(const std::vector<std::string>& comments, const std::vector<NetworkPoint>& points,
                          const std::vector<NoisePoint>& noise);

}  // namespace mirdal::touchstone
