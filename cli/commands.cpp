/*
 * Turns an argument list into an exit status: the arguments are parsed, then the interactive
 * dialogue runs, help or the version is printed, or the chosen command runs with default Channels.
 * The Channels methods send a command's messages, errors and listing either to places its caller
 * supplied or to the standard streams, so the command itself need not know which. Parsing and the
 * commands run under a guard that turns an escaping exception into status 1; the interactive run
 * stays outside it.
 */
#include "cli/commands.h"

#include <exception>
#include <optional>

#include "outfile/fd_stream.h"
#include "cli/command_table.h"
#include "cli/help.h"
#include "guide/guided.h"
#include "guide/line_range.h"
#include "dialogue/run.h"
#include "recio/system_io.h"

#ifndef MIRDAL_VERSION
// Must stay a string literal, since the version line joins it to its neighbours at compile time.
#define MIRDAL_VERSION "unknown"
#endif

namespace mirdal::cli {

using namespace mirdal::guide;

int interactive_command(bool guided) {
    FdSource console_in(0);
    FdSink console_out(1);
    AppendFileSink report_out("PRN");
    // Standard error is set up only for a guided run.
    std::optional<GuidedReads> guide;
    std::optional<LineRangeWatch> watch;
    RunOptions options;
    // The observers live in the optionals declared above, outside this branch, so that they are
    // still there while run() uses the pointer.
    if (guided) options.observer = &watch.emplace(standard_error(), &guide.emplace(standard_error()));
    run(console_in, console_out, report_out, options);
    return 0;  // after a run-time error report too, as always
}

std::unique_ptr<touchstone::Reader> Channels::reader(std::size_t file, const std::string& path,
                                                     std::ostream& said) const {
    if (open) return open(file, said);
    return std::make_unique<touchstone::Reader>(path, said);
}

std::ostream& Channels::say() const { return messages ? *messages : standard_error(); }

void Channels::refused(const touchstone::Error& e, const std::string& hint) const {
    // The hint becomes part of the kept message; line and error number are carried over unchanged.
    if (file_errors) file_errors->emplace_back(e.what() + hint, e.line(), e.error_number());
    else say() << e.what() << hint << "\n";
}

int Channels::usage_refused(const std::string& message, std::string_view command) const {
    if (!usage) return cli::usage_refused(message, command);
    *usage = message;
    return 2;
}

int Channels::list(const std::string& text) const {
    if (output) {
        *output += text;
        return 0;
    }
    standard_output() << text;
    return standard_output_status();
}

namespace {

// The commands' last resort: whatever escapes them is one line on standard
// error and exit status 1, never an abort.
template <class Command>
int guarded(const Command& command) {
    try {
        return command();
    } catch (const std::exception& e) {
        standard_error() << "mirdal: internal error: " << e.what() << "\n";
    } catch (...) {
        standard_error() << "mirdal: internal error\n";
    }
    return 1;
}

}  // namespace

int run_command_line(const std::vector<std::string_view>& args) {
    CommandLine c;
    const int parsed = guarded([&] {
        try {
            c = parse_command_line(args);
        } catch (const UsageError& e) {
            // Only a first word found in the command table selects that command's usage; otherwise
            // the name passed on is empty.
            const bool command = !args.empty() && find_command(args.front());
            return usage_refused(e.what(), command ? args.front() : std::string_view{});
        }
        return 0;
    });
    // Either the usage error's status or the guard's 1; past this point c is filled in.
    if (parsed != 0) return parsed;
    // The bare run keeps its own ways: nothing on standard error, status 0.
    if (!c.command && !c.help && !c.version) return interactive_command(c.guided);
    return guarded([&c] {
        if (c.help) {
            standard_output() << (c.command ? command_usage(*c.command) : overview_help());
            return standard_output_status();
        }
        if (c.version) {
            standard_output() << "mirdal " MIRDAL_VERSION "\n";
            return standard_output_status();
        }
        return c.command->run(c, Channels{});
    });
}

}  // namespace mirdal::cli
