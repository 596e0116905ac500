#pragma once
// Files the commands write whole: first to a temporary file in the same
// folder, then renamed to their name, so that a failed write leaves no
// half-written file under the name.
#include <string>

namespace mirdal::cli {

// The empty string when the file was written, else the system's reason.
std::string write_file(const std::string& path, const std::string& bytes);

}  // namespace mirdal::cli
