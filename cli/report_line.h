#pragma once
// The lines of the commands' text reports.
#include <string>

namespace mirdal::cli {

// A line of a report (or several, at its LFs), each wrapped at a blank to
// fit 80 columns, what follows going on two columns further in.
void line(std::string& out, const std::string& text);

}  // namespace mirdal::cli
