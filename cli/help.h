#pragma once
// What `mirdal --help` and `mirdal COMMAND --help` print: the overview of
// the program, and each command's usage, options and examples from the
// table of commands, laid out within kHelpWidth columns.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirdal::cli {

inline constexpr std::size_t kHelpWidth = 80;

struct Command;

// `mirdal --help`.
std::string overview_help();
// `mirdal NAME --help`.
std::string command_usage(const Command& command);

}  // namespace mirdal::cli
