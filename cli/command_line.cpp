#include <string>

#include "cli/command_table.h"

namespace mirdal::cli {

namespace {

// The arguments one after the other, with "--name=value" split.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string_view>& args) : args_(args) {}
    bool done() const { return i_ >= args_.size() && !pending_; }
    std::string_view next() {
        if (pending_) {
            pending_ = false;
            return pending_value_;
        }
        std::string_view a = args_[i_++];
        if (a.size() > 2 && a.substr(0, 2) == "--") {
            const std::size_t eq = a.find('=');
            if (eq != std::string_view::npos) {
                pending_ = true;
                pending_value_ = a.substr(eq + 1);
                value_follows_ = true;
                return a.substr(0, eq);
            }
        }
        value_follows_ = false;
        return a;
    }
    std::string_view value_of(std::string_view option) {
        if (!pending_ && i_ >= args_.size()) throw UsageError("option " + quoted(option) + " needs a value");
        return next();
    }
    // A "--flag=value" given to a flag that takes none.
    void no_value(std::string_view option) const {
        if (pending_ && value_follows_) throw UsageError("option " + quoted(option) + " takes no value");
    }

private:
    const std::vector<std::string_view>& args_;
    std::size_t i_ = 0;
    bool pending_ = false, value_follows_ = false;
    std::string_view pending_value_;
};

// "-" alone is an operand (standard input's name), "--" an option.
bool is_option(std::string_view a) { return a.size() > 1 && a[0] == '-'; }

bool help_option(std::string_view a) { return a == "--help" || a == "-h"; }

// "design, scan, circuit and feedback".
std::string command_names() {
    std::string out;
    const std::vector<Command>& list = commands();
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + std::string(list[i].name);
    return out;
}

// The rest of a command's line, by its rows: each option once where it
// stands, the last of one given twice winning; -h or --help anywhere
// asks for the help instead, unless an earlier argument was refused.
void parse_command(Arguments& a, const Command& command, CommandLine& c) {
    Given given;
    while (!a.done()) {
        const std::string_view arg = a.next();
        if (help_option(arg)) {
            c.help = true;
            return;
        }
        if (const Option* option = command.option(arg)) {
            std::string_view value;
            if (option->value.empty()) a.no_value(arg);
            else value = a.value_of(arg);
            option->take(c, arg, value);
            given.options.push_back(option->names.front());
        } else if (is_option(arg)) {
            throw UsageError("unknown option " + quoted(arg) + " for " + std::string(command.name));
        } else {
            command.operand(c, arg, given);
            ++given.operands;
        }
    }
    command.check(c, given);
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
    CommandLine c;
    Arguments a(args);
    if (a.done()) return c;
    const std::string_view first = a.next();
    if (const Command* command = find_command(first)) {
        c.command = command;
        parse_command(a, *command, c);
        return c;
    }
    if (help_option(first)) c.help = true;
    else if (first == "--version" || first == "-V") c.version = true;
    else if (first == "--guided") c.guided = true;
    else if (is_option(first)) throw UsageError("unknown option " + quoted(first));
    else throw UsageError("unknown command " + quoted(first) + " (the commands are " + command_names() + ")");
    a.no_value(first);
    if (!a.done()) throw UsageError("unexpected argument " + quoted(a.next()) + " after " + quoted(first));
    return c;
}

}  // namespace mirdal::cli
