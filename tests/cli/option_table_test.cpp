// Every option a command accepts is in its --help and in the manual page's
// synopsis, and nothing else is: the help as the program prints it, the
// manual page as it is installed, the options as the parser takes them.
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

using Names = std::set<std::string>;

// What the parser takes for a command: every name of every row.
Names accepted(const cli::Command& command) {
    Names names;
    for (const cli::Option& o : command.options) {
        for (std::string_view n : o.names) names.emplace(n);
    }
    return names;
}

// The option names of the Options: section of `mirdal NAME --help`, each
// line "  -h, --help   text" or "  --at FREQ   text".
Names help_names(const std::string& help) {
    Names names;
    const std::size_t start = help.find("\nOptions:\n"), end = help.find("\nExamples:\n");
    const std::string options = help.substr(start, end - start);
    static const std::regex form(R"(\n  ((?:-[-a-zA-Z0-9]+)(?:, -[-a-zA-Z0-9]+)*))");
    for (auto m = std::sregex_iterator(options.begin(), options.end(), form); m != std::sregex_iterator(); ++m) {
        const std::string list = (*m)[1];
        static const std::regex name("-[-a-zA-Z0-9]+");
        for (auto n = std::sregex_iterator(list.begin(), list.end(), name); n != std::sregex_iterator(); ++n)
            names.insert(n->str());
    }
    return names;
}

// The manual page's synopsis: per command (its name, or "" for the lines
// of `mirdal` alone) the options its lines name.
std::map<std::string, Names> manual_synopsis() {
    const std::string page = read_file(source_path("mirdal.1"));
    const std::size_t start = page.find(".SH SYNOPSIS\n"), end = page.find(".SH DESCRIPTION\n");
    std::string synopsis = page.substr(start, end - start);
    std::map<std::string, Names> out;
    static const std::regex block_start(R"(\.B mirdal ?([a-z]*))");
    static const std::regex option(R"(\\-(?:\\-)?[a-z][a-z0-9]*(?:\\-[a-z0-9]+)*)");
    std::string command;
    for (const std::string& line : split_lines(synopsis)) {
        std::smatch m;
        if (std::regex_match(line, m, block_start)) command = m[1];
        for (auto o = std::sregex_iterator(line.begin(), line.end(), option); o != std::sregex_iterator(); ++o)
            out[command].insert(std::regex_replace(o->str(), std::regex(R"(\\-)"), "-"));
    }
    return out;
}

TEST(OptionTable, EveryOptionOfACommandIsInItsHelpAndManualPageAndNothingElse) {
    const std::map<std::string, Names> manual = manual_synopsis();
    // --help stands once in the manual page's synopsis, for every command
    // ("mirdal [command] --help"), and -h in its text beside it.
    ASSERT_TRUE(manual.at("").count("--help"));
    for (const cli::Command& command : cli::commands()) {
        const std::string name(command.name);
        SCOPED_TRACE(name);
        const Names shown = help_names(run_command({name, "--help"}).console);
        Names in_manual = manual.count(name) ? manual.at(name) : Names{};
        in_manual.insert({"-h", "--help"});
        for (const std::string& option : accepted(command)) {
            EXPECT_TRUE(shown.count(option)) << option << " is not in the help";
            EXPECT_TRUE(in_manual.count(option)) << option << " is not in the manual page's synopsis";
        }
        const Names taken = accepted(command);
        for (const std::string& option : shown) EXPECT_TRUE(taken.count(option)) << option << " of the help is refused";
        for (const std::string& option : manual.count(name) ? manual.at(name) : Names{})
            EXPECT_TRUE(taken.count(option)) << option << " of the manual page is refused";
    }
}

// The parser takes what the table names: each name of each row is known,
// and one it does not name is refused as unknown.
TEST(OptionTable, TheParserTakesEveryNameOfTheTableAndNoOther) {
    for (const cli::Command& command : cli::commands()) {
        const std::string name(command.name);
        for (const std::string& option : accepted(command)) {
            const SessionResult r = run_command({name, option});
            EXPECT_EQ(r.errors.find("unknown option"), std::string::npos) << name << " " << option << ": " << r.errors;
        }
        const SessionResult r = run_command({name, "--no-such-option"});
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.errors,
                  "mirdal: unknown option '--no-such-option' for " + name + "\nTry 'mirdal " + name + " --help'.\n");
    }
}

// The options of `mirdal` alone: in its overview or the manual page.
TEST(OptionTable, TheProgramsOwnOptionsAreDocumented) {
    const std::string overview = run_command({"--help"}).console, page = read_file(source_path("mirdal.1"));
    for (const std::string option : {"--guided", "--help", "-h", "--version", "-V"}) {
        const SessionResult r = run_command({option});
        EXPECT_EQ(r.errors.find("unknown option"), std::string::npos) << option;
        std::string escaped = std::regex_replace(option, std::regex("-"), "\\-");
        EXPECT_TRUE(overview.find(option) != std::string::npos || page.find(escaped) != std::string::npos) << option;
    }
}

}  // namespace
}  // namespace mirdal::testing
