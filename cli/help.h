#pragma once
// What `mirdal --help` and `mirdal COMMAND --help` print: the overview of
// the program, and each command's usage, options and examples, laid out
// within kHelpWidth columns.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirdal::cli {

inline constexpr std::size_t kHelpWidth = 80;

// An option as the help shows it: its form ("--at FREQ") and what it does,
// with its range or default.
struct OptionHelp {
    std::string_view form;
    std::string_view text;
};

// A command's help. Adding a command is adding one of these to the list in
// help.cpp: the overview names it, and `mirdal NAME --help` prints it.
struct CommandHelp {
    std::string_view name;     // "scan"
    std::string_view summary;  // the overview's line: what it does, in a few words
    std::string_view synopsis;  // the arguments after "mirdal NAME", wrapped between its [groups]
    std::string_view about;    // a paragraph on what it does
    std::vector<OptionHelp> options;
    std::vector<std::string_view> examples;
    std::string_view exit_status;
};

// The command of that name, or null.
const CommandHelp* command_help(std::string_view name);

// `mirdal --help`.
std::string overview_help();
// `mirdal NAME --help`.
std::string command_usage(const CommandHelp& command);

}  // namespace mirdal::cli
