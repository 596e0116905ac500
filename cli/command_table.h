#pragma once
// The commands and their options, each declared once. The parser, the
// dispatcher, `mirdal --help` and `mirdal COMMAND --help` all read this
// table: adding an option is adding one row to its command, adding a
// command is adding one entry (and its options' struct in options.h).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

namespace mirdal::cli {

// What the parser has read of a command's line so far.
struct Given {
    std::vector<std::string_view> options;  // the options given, each by its first name
    std::size_t operands = 0;               // the arguments that are no option
    bool has(std::string_view name) const;
};

struct Option {
    std::vector<std::string_view> names;  // as the help shows them: {"-h", "--help"}
    std::string_view value;               // the value's name in the help, "FREQ"; empty for a flag
    std::string help;                     // what it does, with its range or default
    // Stores the value (empty for a flag), refusing one it cannot take;
    // `option` is the name as given, for the messages.
    std::function<void(CommandLine&, std::string_view option, std::string_view value)> take;

    // "--at FREQ", "-h, --help": the option as the help lists it.
    std::string form() const;
    bool named(std::string_view name) const;
};

struct Command {
    std::string_view name;      // "scan"
    std::string_view summary;   // the overview's line: what it does, in a few words
    std::string_view synopsis;  // the arguments after "mirdal NAME", wrapped between its [groups]
    std::string_view about;     // a paragraph on what it does
    std::vector<Option> options;
    std::vector<std::string_view> examples;
    std::string_view exit_status;
    // An argument that is no option (a FILE), in the order given.
    std::function<void(CommandLine&, std::string_view operand, const Given&)> operand;
    // The rules between options, once the whole line is read.
    std::function<void(const CommandLine&, const Given&)> check;
    // The command itself, through the channels given (the standard ones by
    // default): its exit status.
    std::function<int(const CommandLine&, const Channels&)> run;

    const Option* option(std::string_view option_name) const;
};

const std::vector<Command>& commands();
// The command of that name, or null.
const Command* find_command(std::string_view name);

}  // namespace mirdal::cli
