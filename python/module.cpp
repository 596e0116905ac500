// The commands as functions of the Python module mirdal: each call parses
// the command's own arguments and runs the command itself, its files read
// from their paths or from the Touchstone text of a network the module
// holds, its listing, messages and errors kept and handed back. The work
// runs without the interpreter's lock.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "touchstone/touchstone.h"

namespace py = pybind11;
using namespace mirdal;

namespace {

// One FILE of a command: its name, and the text it holds where it is not
// read from its path.
struct Source {
    std::string name;
    std::optional<std::string> text;
};

// What a command did: its exit status, its listing, what it said, and the
// errors it found.
struct Outcome {
    int status = 0;
    std::string output, messages, usage, device;
    std::vector<touchstone::Error> file_errors;
};

// The commands the module runs: those that read no standard input.
bool module_command(std::string_view name) { return name == "scan" || name == "circuit" || name == "feedback"; }

Outcome run(const std::vector<std::string>& args, const std::vector<Source>& sources) {
    Outcome out;
    std::ostringstream messages;
    cli::Channels channels;
    // Paths alone are the command's own way of reading.
    if (std::any_of(sources.begin(), sources.end(), [](const Source& s) { return s.text.has_value(); }))
        channels.open = [&](std::size_t file, std::ostream& said) {
            const Source& s = sources.at(file);
            return s.text ? std::make_unique<touchstone::Reader>(s.name, *s.text, said)
                          : std::make_unique<touchstone::Reader>(s.name, said);
        };
    channels.messages = &messages;
    channels.output = &out.output;
    channels.file_errors = &out.file_errors;
    channels.usage = &out.usage;
    channels.device = &out.device;
    try {
        const std::vector<std::string_view> views(args.begin(), args.end());
        const cli::CommandLine c = cli::parse_command_line(views);
        if (!c.command || c.help || !module_command(c.command->name)) {
            out.usage = "not a command of the module: " + (args.empty() ? std::string() : args[0]);
            out.status = 2;
        } else {
            out.status = c.command->run(c, channels);
        }
    } catch (const cli::UsageError& e) {
        out.usage = e.what();
        out.status = 2;
    }
    out.messages = std::move(messages).str();
    return out;
}

py::dict outcome_dict(const Outcome& o) {
    py::list errors;
    for (const touchstone::Error& e : o.file_errors)
        errors.append(py::make_tuple(py::bytes(e.what()), e.line(), e.error_number()));
    py::dict d;
    d["status"] = o.status;
    d["output"] = py::bytes(o.output);
    d["messages"] = py::bytes(o.messages);
    d["usage"] = py::bytes(o.usage);
    d["device"] = py::bytes(o.device);
    d["file_errors"] = errors;
    return d;
}

// The network points and noise lines of a Touchstone text, as the reader
// gives them: frequencies in GHz, S in a 50 ohm system as magnitude and
// angle in degrees.
py::dict read_text(const std::string& name, const std::string& text) {
    touchstone::File file;
    {
        py::gil_scoped_release unlocked;
        std::ostringstream messages;
        file = touchstone::read_file(name, text, messages);
    }
    py::list f, s, nf;
    for (const auto& p : file.points) {
        f.append(p.freq_ghz);
        py::list row;
        for (const touchstone::MagAngle& m : {p.s11, p.s21, p.s12, p.s22}) row.append(py::make_tuple(m.mag, m.deg));
        s.append(row);
    }
    for (const auto& n : file.noise)
        nf.append(py::make_tuple(n.freq_ghz, n.nfmin_db, n.gopt_mag, n.gopt_deg, n.rn, n.reference_ohm));
    py::dict d;
    d["freq_ghz"] = f;
    d["s"] = s;  // per point: S11, S21, S12, S22 as (magnitude, degrees)
    d["noise"] = nf;
    return d;
}

}  // namespace

PYBIND11_MODULE(_mirdal, m) {
    m.doc() = "The commands of mirdal, run in the interpreter's process.";
    m.attr("version") = MIRDAL_VERSION;
    m.def(
        "run",
        [](const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::optional<std::string>>>&
                                                     files) {
            std::vector<Source> sources;
            for (const auto& [name, text] : files) sources.push_back({name, text});
            Outcome o;
            {
                py::gil_scoped_release unlocked;
                o = run(args, sources);
            }
            return outcome_dict(o);
        },
        "Runs a command line (its words after 'mirdal'), each FILE of it read from its path or from the text "
        "given for it.");
    m.def("read_text", &read_text, "The points and noise lines of a Touchstone text, as the reader gives them.");
    m.def(
        "command_help",
        [](const std::string& name) {
            const cli::Command* c = cli::find_command(name);
            if (!c) throw py::key_error(name);
            py::list options;
            for (const cli::Option& o : c->options) {
                const std::vector<std::string> names(o.names.begin(), o.names.end());
                options.append(py::make_tuple(names, std::string(o.value), o.help));
            }
            py::dict d;
            d["summary"] = std::string(c->summary);
            d["about"] = std::string(c->about);
            d["options"] = options;
            d["examples"] = std::vector<std::string>(c->examples.begin(), c->examples.end());
            d["usage"] = cli::command_usage(*c);
            return d;
        },
        "The command's help from the table of commands: its summary, its paragraph, its options as (names, the "
        "value's name or '' for a flag, help), its examples and its whole usage text.");
}
