#pragma once
// Files the commands write whole: first to a temporary file in the same
// folder, then renamed to their name, so that a failed write leaves no
// half-written file under the name. A symbolic link is followed (the link
// stays), a file written again keeps its permissions, and a device or a
// pipe (/dev/stdout, a named pipe) is written to directly, never replaced.
#include <string>

namespace mirdal::cli {

// The empty string when the file was written, else the system's reason.
std::string write_file(const std::string& path, const std::string& bytes);

}  // namespace mirdal::cli
