/*
 * Lays out the help texts and returns them as strings, so printing is left to the caller. Each
 * builder appends to one string and hands its paragraphs to wrapped with a lead for the first
 * line, an indent and the width. Leads are padded with blanks to the column where their text
 * starts.
 */
#include "cli/help.h"

#include <algorithm>

#include "cli/command_table.h"
#include "report/wrap.h"

namespace mirdal::cli {

namespace {

// The options' texts start here; a longer form stands on a line of its own.
constexpr std::size_t kTextColumn = 18;

}  // namespace

std::string command_usage(const Command& c) {
    std::string out;
    // The synopsis breaks between its bracketed groups, never inside one.
    std::string synopsis(c.synopsis);
    // A flag, not a depth: the first ] ends the group, so groups must not be nested. Blanks inside
    // a group become \x01 to keep wrapped from breaking there.
    bool inside = false;
    for (char& ch : synopsis) {
        if (ch == '[') inside = true;
        if (ch == ']') inside = false;
        if (ch == ' ' && inside) ch = '\x01';
    }
    const std::string usage = "Usage: mirdal " + std::string(c.name) + " ";
    wrapped(out, usage, synopsis, usage.size(), kHelpWidth);
    // Has to follow wrapped, or the protected blanks would be break points again.
    std::replace(out.begin(), out.end(), '\x01', ' ');
    out += "\n";
    wrapped(out, "", c.about, 0, kHelpWidth);
    out += "\nOptions:\n";
    for (const Option& o : c.options) {
        std::string first = "  " + o.form();
        // Two blanks must stay before the text: a form of 14 characters makes 16 and fits, one of
        // 15 gets its own line.
        if (first.size() + 2 > kTextColumn) {
            out += first + "\n";
            first.clear();
        }
        first.resize(kTextColumn, ' ');
        wrapped(out, first, o.help, kTextColumn, kHelpWidth);
    }
    out += "\nExamples:\n";
    for (std::string_view e : c.examples) out += "  " + std::string(e) + "\n";
    out += "\n";
    wrapped(out, "Exit status: ", c.exit_status, 0, kHelpWidth);
    return out;
}

std::string overview_help() {
    std::string out = R"(Usage: mirdal                  the interactive design, answers typed at prompts
       mirdal --guided         the same, showing on standard error how each
                               answer was read, and what to type where a line
                               reads otherwise than its numbers were typed
       mirdal COMMAND ...      a command on measured Touchstone files
       mirdal COMMAND --help   that command's usage, options and examples
       mirdal --help | --version

Commands:
)";
    for (const Command& c : commands()) {
        std::string first = "  " + std::string(c.name);
        // resize cuts as well as pads: a name longer than ten characters would lose its end.
        first.resize(12, ' ');
        wrapped(out, first, c.summary, 12, kHelpWidth);
    }
    out += R"(
Examples:
  mirdal
  mirdal --guided
  mirdal design amp.s2p --at 4 < trials.txt
  mirdal scan amp.s2p --plot amp.svg
  mirdal circuit amp.s2p --at 4 --netlist osc.cir
  mirdal scan --help

Exit status: a plain `mirdal` always exits 0, after a run-time error report
too; each command's help says what its statuses mean.
)";
    return out;
}

}  // namespace mirdal::cli
