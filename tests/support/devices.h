#pragma once
// Files and devices of the tests: a Touchstone file read whole, its
// messages dropped, and the device it measures.
#include <sstream>
#include <string>

#include "circuit/model.h"
#include "session_runner.h"
#include "touchstone/touchstone.h"

namespace mirdal::testing {

// The file at path (absolute, or relative to the source tree).
inline touchstone::File test_file(const std::string& path) {
    std::ostringstream messages;
    return touchstone::read_file(path.empty() || path[0] == '/' ? path : source_path(path), messages);
}

inline circuit::Device read_device(const std::string& path, int config = 2) {
    return circuit::Device(test_file(path).points, config);
}

}  // namespace mirdal::testing
