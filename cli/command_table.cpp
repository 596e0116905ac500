/*
 * Builds the table of the four commands that parse_command_line works from, each entry holding its
 * help texts, its option rows and three callbacks for operands, checks and the run. An argument is
 * looked up by exact name, and the row's callback parses the text and stores it into that
 * command's own struct inside CommandLine. Combinations of options are judged in the check
 * callback, which parse_command calls after the last argument, so options may come in any order.
 * The last callback hands the filled struct to the command's function. The table is built once, on
 * the first call of commands(), and pointers into it are handed out afterwards, so what its
 * callbacks refer to must live as long as the table.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <limits>

#include "cli/commands.h"
#include "circuit/in_use.h"
#include "circuit/model.h"
#include "points/ordered_scan.h"
#include "touchstone/text.h"

namespace mirdal::cli {

namespace {

// Short name for the help texts, which format limits and defaults straight from the constants and
// default options, so that a changed number shows in the help without an edit here.
std::string shortest(double x) { return touchstone::shortest(x); }

// The rows of one command's options, stored into its options' struct.
template <class Options>
struct Rows {
    // Selects the command's struct within CommandLine, for example &CommandLine::scan. Being a
    // pointer to member and not a reference, it can be set while the table is built, before there
    // is a CommandLine to fill.
    Options CommandLine::*options;

    // The empty value text is what marks a flag: parse_command then calls no_value, which refuses
    // "--csv=x", where it would otherwise fetch a value. The callback copies the member pointers
    // and not this, since the Rows object is a local of the function that builds the command and
    // is gone when the callback runs.
    Option flag(std::string_view name, std::string help, bool Options::*field) const {
        return {{name}, "", std::move(help),
                [o = options, field](CommandLine& c, std::string_view, std::string_view) { (c.*o).*field = true; }};
    }
    // Makes a row whose value text must not be empty, or parse_command would take it for a flag.
    // The store is given the command's struct, the option as typed and its value, in that order;
    // it is copied into the callback, so whatever it captures by reference has to outlive the
    // table.
    template <class Store>
    Option value(std::string_view name, std::string_view value, std::string help, Store store) const {
        return {{name}, value, std::move(help),
                [o = options, store](CommandLine& c, std::string_view option, std::string_view text) {
                    // The store writes straight into the struct, so an option given twice simply
                    // overwrites its first value unless the store itself merges the two, as that
                    // of --model does.
                    store(c.*o, option, text);
                }};
    }

    // The options more than one command takes.
    Option at(std::string help) const {
        // The text is kept beside the number because circuit_command passes it to unit_hint when
        // the frequency turns out to lie outside the file. It is set first, as the number is
        // parsed from the stored text.
        return value("--at", "FREQ", std::move(help), [](Options& o, std::string_view, std::string_view v) {
            o.at_text = v;
            o.at_ghz = parse_frequency(o.at_text);
        });
    }
    // The default shown comes from a freshly made Options of the command in question, so a struct
    // with another default code would show its own in the help.
    Option config() const {
        return value("--config", "N",
                     "the configuration code of the measurement: 1 common base (gate), 2 common emitter (source), "
                     "3 common collector (drain); default " + std::to_string(Options{}.config),
                     [](Options& o, std::string_view, std::string_view v) { o.config = parse_config(v); });
    }
    // The help is the caller's because the line serves different ends, the guide wavelength in
    // three commands and the stubs' line in feedback. When the option is absent the field stays
    // empty, and circuit_command then falls back on kBuiltinLine.
    Option line(std::string help) const {
        return value("--line", "ER,H", std::move(help),
                     [](Options& o, std::string_view, std::string_view v) { o.line = parse_line(v); });
    }
    // A "-" remains in the field as it is and stands for standard output. Which other options may
    // then not be given differs between the commands, so that is left to each command's check.
    Option plot(std::string help) const {
        return value("--plot", "OUT.svg|-", std::move(help),
                     [](Options& o, std::string_view, std::string_view v) { o.plot = parse_plot(v); });
    }
    // The device derived from FILE's: another common terminal, and the part
    // from it to ground.
    Option common(std::string help) const {
        return value("--common", "T", std::move(help),
                     [](Options& o, std::string_view, std::string_view v) { o.common = parse_common(v); });
    }
    // In scan and circuit a lead means nothing without --common; their checks refuse it alone by
    // asking whether the option was typed. In feedback --common is required anyway, so no such
    // check is made there.
    Option lead(std::string help) const {
        return value("--lead", "PART", std::move(help),
                     [](Options& o, std::string_view, std::string_view v) { o.lead = parse_part(v); });
    }
    // Unlike --plot this offers no "-" for standard output: in circuit_command a name that is not
    // empty is a file to write, and it takes part in the test for two outputs into one file.
    Option html(std::string help) const {
        return value("--html", "OUT.html", std::move(help),
                     [](Options& o, std::string_view, std::string_view v) { o.html = parse_html(v); });
    }
    // For circuit a count of 0 stands for an option not given: assess_designs then takes
    // points::default_jobs().
    Option jobs(std::string help) const {
        return value("--jobs", "N", std::move(help),
                     [](Options& o, std::string_view, std::string_view v) { o.jobs = parse_jobs(v); });
    }
};

// These help strings are built at program start, as objects at namespace scope, and the command
// rows copy them when commands() is first called. That first call must therefore not come from the
// initialiser of a static object in another source file, where the strings might not exist yet.
const std::string kCommonHelp =
    "base, emitter or collector (gate, source or drain); the ports are the other two, common base emitter and "
    "collector, common emitter base and collector, common collector base and emitter";
// Used as it stands by feedback; scan and circuit put "with --common: " before it, so the text has
// to read well after those words too.
const std::string kLeadHelp =
    "the part from the common terminal to ground, above 0: 5nH, 1.2pF, 10ohm, j25ohm or -j25ohm (an ideal "
    "reactance at every frequency), short:3.2mm or open:3.2mm (a stub on the 50 ohm line of --line); default none, "
    "the terminal grounded directly";
// The help of --common for the commands that design on the derived device.
std::string derived_help(std::string_view what) {
    // The argument is a verb phrase set into the middle of the sentence: "count every circuit"
    // gives "as feedback writes it, and count every circuit on the device as measured".
    return "design on the device of FILE (as measured in --config) taken with T as its common terminal and --lead's "
           "part from T to ground, as feedback writes it, and " + std::string(what) +
           " on the device as measured with the part in the embedding, so that no count assumes the derived "
           "device stable alone; T " + kCommonHelp;
}

// The help's own row: the parser answers -h and --help before it looks an
// option up, wherever they stand.
Option help_row() { return {{"-h", "--help"}, "", "this help", nullptr}; }

// Shared by design and circuit, both of which require the frequency. The --at of feedback belongs
// to --best alone and so has a text of its own.
const std::string kAtHelp =
    "the frequency of the design, required: in GHz, or with a unit (GHz, MHz, kHz, Hz): 4.5, 4500MHz, 4.5GHz, "
    "4.5e9Hz; a number without a unit is GHz. Between two points of the file the S-parameters are interpolated";

// The substrate of --line, what it is for said first.
std::string line_help(std::string_view what_for) {
    // The limits come from max_line_permittivity and line_heights, but the built-in line's two
    // numbers are written out in the text, so a change to kBuiltinLine has to be carried over here
    // by hand.
    return std::string(what_for) + ": its relative permittivity ER, above 1 and at most " + max_line_permittivity() +
           ", and its height H in mm, from " + line_heights() + "; default the built-in line, ER 9.8 and H 0.635 mm";
}

// The operand of a command that takes one FILE.
template <class Options>
auto one_file(Options CommandLine::*options, std::string_view command) {
    // The command's name is captured as a view, not as a string, so callers must pass a literal or
    // other text that lasts as long as the table.
    return [options, command](CommandLine& c, std::string_view operand, const Given& given) {
        // parse_command raises the count after this callback returns, so the count is that of the
        // operands before this one. With "a.s2p b.s2p" the first call sees 0 and stores the name,
        // the second sees 1 and refuses b.s2p.
        if (given.operands > 0)
            throw UsageError("unexpected argument " + quoted(operand) + ": " + std::string(command) +
                             " takes one FILE");
        (c.*options).file = std::string(operand);
    };
}

// The FILE and the frequency a design at one frequency needs.
void needs_file_and_frequency(std::string_view command, const Given& given) {
    // A missing file is reported before a missing frequency, so a bare command name is answered
    // with the need for a FILE.
    if (given.operands == 0) throw UsageError(std::string(command) + " needs a Touchstone FILE");
    // Asks whether the option was typed and not what at_ghz holds, so no frequency has to stand
    // for "not given".
    if (!given.has("--at")) throw UsageError(std::string(command) + " needs the frequency: --at FREQ");
}

// The braces fill Command by position: name, summary, usage, description, option rows, examples,
// exit codes, then the callbacks for an operand, for the check and for the run. The other three
// commands keep the same order. The run callback here leaves its Channels unused, as
// design_command takes the options alone, while the other commands are handed both.
Command design_command_row() {
    const Rows<DesignOptions> rows{&CommandLine::design};
    return {
        "design",
        "the interactive design with the answers of a Touchstone file",
        "FILE --at FREQ [--config N] [--type TEXT] [--bias VCE,IC] [--line ER,H] [--sweep MAX,MIN,N] [--answers] "
        "[--guided]",
        "The interactive design with the device's answers taken from a Touchstone file (.s2p, .ts) at one "
        "frequency, as if typed at the prompts; the resonator sweep and the trials are then answered from standard "
        "input, or by --sweep. The console and the printout PRN are the typed run's.",
        {rows.at(kAtHelp),
         rows.config(),
         rows.value("--type", "TEXT",
                    "the transistor type, printable text of which the first 10 characters are kept; default the "
                    "file's name",
                    [](DesignOptions& o, std::string_view, std::string_view v) { o.type = parse_type(v); }),
         rows.value("--bias", "VCE,IC", "the bias point, VCE in V and IC in mA; default a blank answer",
                    [](DesignOptions& o, std::string_view option, std::string_view v) {
                        // The option's spelling is passed along with the value, where most rows
                        // drop it; the store takes it as its second parameter.
                        o.bias = parse_pair(v, option);
                    }),
         rows.line(line_help("the 50 ohm microstrip line of the guide wavelength on your own substrate")),
         rows.value("--sweep", "MAX,MIN,N",
                    "the resonator sweep of both ports, RHO from MAX down to MIN in N intervals, N from 1 to 99, "
                    "and no trials: standard input is then not read; default the sweep and the trials read from "
                    "standard input",
                    [](DesignOptions& o, std::string_view, std::string_view v) { o.sweep = parse_sweep(v); }),
         rows.flag("--answers", "print the answer lines the file supplies instead of running the design",
                   &DesignOptions::answers),
         rows.flag("--guided", "show on standard error how each answer was read", &DesignOptions::guided),
         help_row()},
        {"mirdal design amp.s2p --at 4 < trials.txt", "mirdal design amp.s2p --at 4500MHz --answers > run.txt",
         "mirdal design amp.s2p --at 4 --sweep 0.99,0.9,3"},
        "0 after a normal end; 1 when the file cannot be used; 2 for a usage error; 3 when the design ended with "
        "the run-time error report (standard error then says why in plain words).",
        one_file(&CommandLine::design, "design"),
        [](const CommandLine&, const Given& given) { needs_file_and_frequency("design", given); },
        [](const CommandLine& c, const Channels&) { return design_command(c.design); },
    };
}

// Scan differs from the other commands in taking any number of files, each operand being appended
// in the order typed, and in needing no frequency: without --from and --to it covers every point
// of a file.
Command scan_command_row() {
    const Rows<ScanOptions> rows{&CommandLine::scan};
    return {
        "scan",
        "the design at every frequency point of files: a table, CSV, a plot",
        "FILE... [--config N] [--common T [--lead PART]] [--csv | --wide] [--plot OUT.svg|-] [--html OUT.html] "
        "[--line ER,H] [--from F1] [--to F2] [--jobs N] [--fragile]",
        "The design at every frequency point of one or more Touchstone files, each value the one a typed run at "
        "that frequency holds: a text table on standard output, or CSV, and a plot of K, GNMAX, DIST and the K >= 1 "
        "results over frequency. With --common and --lead, the rows of the device feedback derives from each file's; "
        "--fragile's counts on the device as measured with the part in the embedding, or Z = N + P on a file "
        "feedback wrote.",
        {rows.config(),
         rows.common(derived_help("judge --fragile's circuits")),
         rows.lead("with --common: " + kLeadHelp),
         rows.flag("--csv", "CSV on standard output instead of the text table, every column on every row",
                   &ScanOptions::csv),
         rows.flag("--wide", "the text table with every column, not only those of the row's branch; not with --csv "
                             "or --plot -",
                   &ScanOptions::wide),
         rows.plot("also draw K, GNMAX, DIST, GMAXL and GAV over frequency as an SVG picture, its name ending in "
                   ".svg; - puts it on standard output in place of the table, not with --csv"),
         rows.html("also write one page for a browser and for printing: how the scan was made, the picture "
                   "of --plot and the table; self-contained, its name ending in .html"),
         rows.line(line_help("the 50 ohm microstrip line of the guide wavelength on your own substrate")),
         rows.value("--from", "F1",
                    "only the points at F1 and above, in GHz or with a unit as --at takes it, 0 or more; default "
                    "from the first point",
                    [](ScanOptions& o, std::string_view option, std::string_view v) {
                        // The number and the text as typed are both kept in the range. The number
                        // is optional, so an end not given is told apart from one given as 0,
                        // which the option allows.
                        o.range.from_ghz = parse_band_end(v, option);
                        o.range.from_text = v;
                    }),
         rows.value("--to", "F2", "only the points at F2 and below, as --from, and not below F1; default up to the "
                                  "last point",
                    [](ScanOptions& o, std::string_view option, std::string_view v) {
                        // The comparison with --from is not made here, because --from may still
                        // follow on the line; the check does it once both are known.
                        o.range.to_ghz = parse_band_end(v, option);
                        o.range.to_text = v;
                    }),
         rows.jobs("design on N threads, 1 to " + std::to_string(points::kMaxJobs) +
                   "; default one for each processor the scan may run on. The output is the same for any N"),
         rows.flag("--fragile", "mark each point where every circuit that starts is fragile, by circuit's rule at "
                                "the default RHO, Q0, margin and tolerances: a word after the table's status, a CSV "
                                "column, a strip in the plot. Slower (some thirty start-up counts per circuit), and "
                                "the file is read whole first, not from a pipe",
                   &ScanOptions::fragile),
         help_row()},
        {"mirdal scan amp.s2p --plot amp.svg", "mirdal scan amp.s2p --from 1 --to 4GHz --wide",
         "mirdal scan amp.s2p other.s2p --csv --line 3.55,0.508 > scan.csv"},
        "0 after a normal end, a point whose design ends in a fault keeping its row; 1 when a file cannot be used or "
        "an output cannot be written; 2 for a usage error.",
        [](CommandLine& c, std::string_view operand, const Given&) { c.scan.files.emplace_back(operand); },
        [](const CommandLine& c, const Given& given) {
            // Runs after the last argument, so each test below sees the final values whatever the
            // order of the options.
            const ScanOptions& s = c.scan;
            if (s.files.empty()) throw UsageError("scan needs at least one Touchstone FILE");
            // The option is looked up among those typed, since the lead's field by itself does not
            // say whether it was set. The common terminal is an optional and can be tested
            // directly.
            if (given.has("--lead") && !s.common)
                throw UsageError("--lead is the part from --common's terminal to ground: it needs --common T");
            // The picture and the CSV rows would both go to standard output and spoil each other.
            // A plot into a named file goes with either form of table.
            if (s.plot == "-" && s.csv)
                throw UsageError("--plot - puts the picture on standard output, which --csv needs for its rows");
            // Extra columns make sense only where the text table is printed. The case of --csv
            // together with "--plot -" was refused just above, so exactly one of the two is the
            // reason here and the message can name it.
            if (s.wide && (s.csv || s.plot == "-"))
                throw UsageError(std::string("--wide is the text table's, which ") +
                                 (s.csv ? "--csv replaces (its rows have every column)" : "--plot - replaces"));
            // Applies only when both ends were given. Equal ends pass, so "--from 4 --to 4" keeps
            // a point at 4 GHz, while "--from 5 --to 4" is refused.
            if (s.range.from_ghz && s.range.to_ghz && *s.range.from_ghz > *s.range.to_ghz)
                throw UsageError("--from " + ghz_text(*s.range.from_ghz) + " is above --to " +
                                 ghz_text(*s.range.to_ghz) + ": no point lies between them" + s.range.hint());
        },
        [](const CommandLine& c, const Channels& ch) { return scan_command(c.scan, ch); },
    };
}

// The inputs of the estimates of use: each with its range, and what is
// assumed without it.
std::vector<Option> in_use_rows(const Rows<CircuitOptions>& rows) {
    using circuit::InUseInputs;
    // Makes one row for an input that is a single number with a range. It borrows rows only while
    // this function runs, but the range is kept by reference, and the two descriptions as views,
    // inside the stored callback. Pass the named range constants and string literals here; a
    // temporary would be gone by the time the option is parsed.
    const auto estimate = [&rows](std::string_view name, std::string_view value, std::string help,
                                  std::string_view what, const circuit::SettingRange& range, std::string_view unit,
                                  std::optional<double> InUseInputs::*field) {
        return rows.value(name, value, std::move(help),
                          [what, &range, unit, field](CircuitOptions& o, std::string_view option, std::string_view v) {
                              // The field is an optional and stays empty when the option is
                              // absent, so the estimates can tell a value given from one they must
                              // assume and print as assumed.
                              o.in_use.*field = parse_estimate(v, option, what, range, unit);
                          });
    };
    // The range kPowerRangeDbm bounds both --power and --psat, so changing it moves the two
    // options together. Of these inputs --psat is the one without a fallback: no output power is
    // estimated when it is absent.
    return {
        estimate("--nf", "DB",
                 "the device's noise figure at its source, from " + circuit::kNfRangeDb.words() +
                     " dB, in place of the file's noise data; default the file's noise data at FREQ (K < 1), else "
                     "no phase noise",
                 "the device's noise figure in dB", circuit::kNfRangeDb, " dB", &InUseInputs::nf_db),
        estimate("--power", "DBM",
                 "Ps, the power at the device for the phase noise, from " + circuit::kPowerRangeDbm.words() +
                     " dBm; default " + shortest(circuit::kAssumedPowerDbm) + ", printed as assumed",
                 "the power at the device in dBm", circuit::kPowerRangeDbm, " dBm", &InUseInputs::power_dbm),
        estimate("--flicker", "HZ",
                 "fc, the device's flicker corner, from " + circuit::kFlickerRangeHz.words() +
                     " Hz; default the usual corner of the device's kind (--device-kind, or named in the file's "
                     "comments), else the phase noise at both ends of the transistors' usual range, 1 kHz to 100 "
                     "MHz; printed as assumed",
                 "the flicker corner in Hz", circuit::kFlickerRangeHz, " Hz", &InUseInputs::flicker_hz),
        rows.value("--device-kind", "KIND",
                   "the device's kind for its usual flicker corner where --flicker is not given: bjt (silicon "
                   "bipolar, 5 kHz), hbt (SiGe to GaAs HBTs, 10 kHz), fet (GaAs MESFET, 10 MHz) or phemt (10 MHz); "
                   "and for the load's power whether the device's output current saturates as in 50 ohm (a FET's "
                   "does; a bipolar's may grow with the drive, and where that decides it the estimate is a range); "
                   "default the kind the file's comments name, if any, else taken to saturate",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       // A kind set here wins over the file: with_kind_of_file returns its input
                       // untouched once device_kind holds a value, and reads the file's comments
                       // otherwise.
                       o.in_use.device_kind = parse_device_kind(v);
                       // Records where the kind came from, in the field that otherwise receives
                       // the quoted comment of the file. Set the two fields together, or a report
                       // could give a kind without its source.
                       o.in_use.device_kind_from = "--device-kind";
                   }),
        estimate("--psat", "DBM",
                 "the device's saturated output power as an amplifier between 50 ohm ports at the oscillator's "
                 "bias, from its data sheet or a large-signal drive, from " + circuit::kPowerRangeDbm.words() +
                     " dBm; default none, no output power estimate",
                 "the device's saturated output power in dBm", circuit::kPowerRangeDbm, " dBm",
                 &InUseInputs::psat_dbm),
        estimate("--vswr", "VSWR",
                 "the load's mismatch for pulling, from " + circuit::kVswrRange.words() + "; default " +
                     shortest(circuit::kAssumedVswr) + ", printed as assumed",
                 "the load's VSWR", circuit::kVswrRange, "", &InUseInputs::vswr),
        estimate("--tauf", "PPM_PER_K",
                 "the resonator's temperature coefficient of frequency, from " +
                     circuit::kTaufRangePpmPerK.words() + " ppm/K; default " +
                     shortest(circuit::kAssumedTaufPpmPerK) + ", printed as assumed",
                 "the resonator's temperature coefficient in ppm/K", circuit::kTaufRangePpmPerK, " ppm/K",
                 &InUseInputs::tauf_ppm_per_k),
        rows.value("--temp", "T1,T2",
                   "the temperature range in degrees C, T1 below T2, both from " + circuit::kTempRangeC.words() +
                       "; default " + shortest(circuit::kAssumedTempC.first) + "," +
                       shortest(circuit::kAssumedTempC.second) + ", printed as assumed",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       o.in_use.temp_c = parse_temperatures(v);
                   }),
    };
}

// The option rows are gathered in a vector of their own before the Command is formed, so that the
// rows of the estimates and the help row can be appended to them.
Command circuit_command_row() {
    const Rows<CircuitOptions> rows{&CommandLine::circuit};
    // Supplies the defaults quoted in the help, so those texts follow the initial values of
    // CircuitOptions.
    const CircuitOptions defaults;
    // The circuit's settings, their ranges from the one home of the ranges
    // and their checks.
    const auto setting = [&rows](std::string_view name, std::string_view value, std::string help,
                                 std::string_view what, const circuit::SettingRange& range,
                                 double CircuitOptions::*field) {
        // As with the estimates, the range is held by reference in the stored callback and must be
        // an object that lasts, such as circuit::kRhoRange.
        return rows.value(name, value, std::move(help),
                          [what, &range, field](CircuitOptions& o, std::string_view option, std::string_view v) {
                              // The field is a plain double and not an optional: without the
                              // option it keeps the struct's own default, and circuit_command
                              // copies it into the run's settings without asking whether it was
                              // given.
                              o.*field = parse_setting(v, option, what, range);
                          });
    };
    // The rows that limit the designs, --port and --load, belong to opposite sides of K = 1, which
    // is unknown while the line is parsed. An option on the wrong side is therefore refused later,
    // by circuit_command, once the design at the frequency has given K.
    std::vector<Option> options{
        rows.at(kAtHelp),
        rows.config(),
        rows.common(derived_help("count every circuit")),
        rows.lead("with --common: " + kLeadHelp),
        rows.line(line_help("the 50 ohm microstrip line of the guide wavelength on your own substrate")),
        rows.value("--port", "1|2", "K < 1: only the design with the output on that port; default both",
                   [](CircuitOptions& o, std::string_view, std::string_view v) { o.port = parse_port(v); }),
        rows.value("--load", "PAIR",
                   "K >= 1: only the design with the load across PAIR, B-C, E-C or B-E; default all three",
                   [](CircuitOptions& o, std::string_view, std::string_view v) { o.load = parse_load(v); }),
        setting("--rho", "RHO",
                "the resonator's reflection at resonance, from " + circuit::kRhoRange.words() + "; default " +
                    shortest(defaults.rho),
                "the resonator's reflection", circuit::kRhoRange, &CircuitOptions::rho),
        setting("--q0", "Q0",
                "the resonator's unloaded Q, from " + circuit::kQ0Range.words() + "; default " +
                    shortest(defaults.q0),
                "the resonator's unloaded Q", circuit::kQ0Range, &CircuitOptions::q0),
        setting("--margin", "M",
                "the load takes 1/M of the negative conductance, M from " + circuit::kMarginRange.words() +
                    "; default " + shortest(defaults.margin) +
                    ". Beyond these ranges some number of the report would not be finite or the start-up check's "
                    "numbers would not hold",
                "the start-up margin", circuit::kMarginRange, &CircuitOptions::margin),
        rows.value("--match", "stub|lumped|quarter-wave",
                   "the form of the load's network from the 50 ohm load resistor: a single stub on 50 ohm line, a "
                   "lumped L-section or the quarter-wave line with the tuning part; default the first of them, in "
                   "that order, that can be built",
                   [](CircuitOptions& o, std::string_view, std::string_view v) { o.match_form = parse_match_form(v); }),
        rows.value("--form", "parallel|series|auto",
                   "K < 1: the form of the load at the output port: parallel (G_L = |GNEG|/M with the tuning "
                   "susceptance beside it) or series (R_L = |RNEG|/M with the tuning reactance in series, "
                   "RNEG + i XOUT the port's impedance); default auto, the series form where |GNEG| is above " +
                       shortest(circuit::kSeriesFormConductance) +
                       " Y0, else the parallel one. The K >= 1 networks are built in the parallel form only",
                   [](CircuitOptions& o, std::string_view, std::string_view v) { o.form = parse_circuit_form(v); }),
        setting("--min-width", "MM",
                "the narrowest line that can be etched, in mm, from " + circuit::kMinWidthRange.words() +
                    "; default " + shortest(defaults.min_width_mm) + ". What can be built: " +
                    circuit::build_rules_words(circuit::BuildRules{}) +
                    " (W/H 0.01 to 100 the strips the line model holds)",
                "the narrowest line that can be etched", circuit::kMinWidthRange, &CircuitOptions::min_width_mm),
        rows.flag("--csv", "the start-up check's grid of each design as CSV instead of the report",
                  &CircuitOptions::csv),
        rows.flag("--json", "the whole report as one JSON document instead of the text; not with --csv",
                  &CircuitOptions::json),
        rows.plot("also draw the Smith chart and Y_T of each design as an SVG picture, its name ending in .svg; - "
                  "puts it on standard output in place of the report, not with --csv or --json"),
        rows.html("also write the whole report as one page for a browser and for printing: the verdict and the "
                  "ranking first, then each design's parts, match, pictures, crossings, sensitivities, Monte Carlo "
                  "and estimates of use, then the file and the settings; self-contained, its name ending in .html"),
        rows.value("--netlist", "OUT.cir|-",
                   "also write one ngspice subcircuit per design, every part but the transistor; - puts it on "
                   "standard output in place of the report",
                   [](CircuitOptions& o, std::string_view option, std::string_view v) {
                       // A "-" stays in the field: circuit_command compares against it to put the
                       // netlist on standard output in place of the report, and then writes no
                       // netlist file.
                       o.netlist = parse_path(v, option);
                   }),
        rows.value("--deck", "OUT.cir",
                   "also write a complete ngspice deck of the best design that starts (narrowed by --port or "
                   "--load): the device, a kick, the transient and its measurements, run as exported by ngspice -b",
                   [](CircuitOptions& o, std::string_view option, std::string_view v) {
                       // Whether there is a deck to write is known only after the run:
                       // circuit_command takes the best design that starts and has a growing root,
                       // and ends with status 1 when there is none.
                       o.deck = parse_path(v, option);
                   }),
        rows.value("--model", "FILE.lib:SUBCKT",
                   "the deck's device: the user's subcircuit from that library (default: the rational fit of the "
                   "file's S-parameters, a linear model that shows the start-up only)",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       // The pins and supplies given so far are saved, because the assignment
                       // below replaces the whole model. With "--pins g,d,s --model fet.lib:X" the
                       // pins were stored in a model without a library; they are copied here, the
                       // new model is parsed, and they are put back.
                       const auto pins = o.model ? o.model->pins : std::vector<twoport::Terminal>{};
                       const auto bias = o.model ? o.model->bias : std::vector<std::pair<twoport::Terminal, double>>{};
                       o.model = parse_model(v);
                       // Only a list that is not empty is put back, so that otherwise the pins the
                       // parsed model came with stay in force.
                       if (!pins.empty()) o.model->pins = pins;
                       o.model->bias = bias;
                   }),
        rows.value("--pins", "LIST",
                   "the order of --model's pins as terminals, default b,c,e (g,d,s for a FET)",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       // Makes a model to hold the pins when --pins stands before --model. Such a
                       // model has no library yet; if --model never follows, the check refuses the
                       // line, so circuit_command does not receive it half filled.
                       if (!o.model) o.model.emplace();
                       o.model->pins = parse_pins(v);
                   }),
        rows.value("--bias", "LIST",
                   "the DC supplies of --model, in volts on terminals, as c=5,b=0.8; each terminal off ground is "
                   "fed through a bias feed, at 0 V where none is given",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       // As for --pins, the supplies may be given before the model they belong to,
                       // and the store of --model carries them over.
                       if (!o.model) o.model.emplace();
                       o.model->bias = parse_bias(v);
                   }),
        rows.flag("--simulate",
                  "run the deck in ngspice (where it is installed) and report the start-up growth, the steady "
                  "frequency, the load's power and its harmonics beside the estimates; progress on standard error",
                  &CircuitOptions::simulate),
        rows.value("--tolerance", "LIST|none",
                   "the tolerances that decide whether a design is fragile and that the Monte Carlo draws from, "
                   "changing the defaults length=25um, part=5%, load=5%, er=2%, h=2%, rho=0.01, q0=0%, "
                   "dr=0.5%, s=0.2dB/2deg, as terms separated by commas (lengths up to 1 mm, percentages up to 50, "
                   "RHO up to 0.5, S up to 3 dB and 30 deg); dr is the puck's own resonant frequency (+-0.5 % the "
                   "usual makers' figure for an untuned dielectric resonator), q0 its unloaded Q; rho, q0 and dr "
                   "apply only where the design has a resonator (K < 1). none sets them all to zero before the "
                   "other terms, wherever it stands, and each term is given once",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       // The whole set is replaced, since the parser is not given the tolerances
                       // stored so far. Of two options "--tolerance er=5%" and "--tolerance h=1%"
                       // the second wins and er is back at its default 2%; to change both, give
                       // them in one list.
                       o.tolerances = parse_tolerances(v);
                   }),
        rows.value("--trials", "N",
                   "a Monte Carlo of N boards, 1 to " + std::to_string(kMaxTrials) +
                       ": every quantity drawn uniformly within its tolerance, nothing redesigned, each board judged "
                       "by the start-up count",
                   [](CircuitOptions& o, std::string_view, std::string_view v) { o.trials = parse_trials(v); }),
        rows.value("--seed", "S",
                   "the Monte Carlo's seed, 0 to " + std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                       "; default one drawn and printed. The same seed gives the same output at any --jobs",
                   [](CircuitOptions& o, std::string_view, std::string_view v) { o.seed = parse_seed(v); }),
        rows.value("--dr-diameter", "MM[,GAP]",
                   "K < 1: the resonator puck's diameter in mm: the first position DIST + k lambda_g/2 at which its "
                   "edge keeps GAP mm (default " + shortest(kDefaultPuckGapMm) + ") from the device; both at most "
                   "the wavelength in free space at FREQ (74.95 mm at 4 GHz)",
                   [](CircuitOptions& o, std::string_view, std::string_view v) {
                       // Kept as text, because its upper limit is the wavelength at FREQ and --at
                       // may still follow on the line. It is parsed in the check, when the
                       // frequency is known, and again by assess_designs for its values.
                       o.dr_diameter = v;
                   }),
        rows.jobs("the Monte Carlo's threads, 1 to " + std::to_string(points::kMaxJobs) +
                  "; default one for each processor it may run on"),
    };
    // The estimates' rows follow the circuit's own. They are moved out of a temporary vector,
    // which the loop keeps alive until it ends.
    for (Option& o : in_use_rows(rows)) options.push_back(std::move(o));
    // This row's callback is null. It is not called, as parse_command returns at -h or --help
    // before it looks up an option.
    options.push_back(help_row());
    return {
        "circuit",
        "the designs at one frequency as circuits, checked for start-up",
        "FILE --at FREQ [--config N] [--common T [--lead PART]] [--line ER,H] [--port 1|2] [--load B-C|E-C|B-E] "
        "[--rho RHO] [--q0 Q0] [--margin M] [--match stub|lumped|quarter-wave] [--form parallel|series|auto] [--min-width MM] [--csv | --json] "
        "[--plot OUT.svg|-] [--html OUT.html] "
        "[--netlist OUT.cir|-] [--deck OUT.cir] [--model FILE.lib:SUBCKT [--pins LIST] [--bias LIST]] [--simulate] "
        "[--tolerance LIST|none] "
        "[--trials N [--seed S]] [--dr-diameter MM[,GAP]] [--jobs N] [--nf DB] [--power DBM] [--flicker HZ] "
        "[--device-kind KIND] [--psat DBM] [--vswr VSWR] [--tauf PPM_PER_K] [--temp T1,T2]",
        "The designs at one frequency of a Touchstone file as circuits: parts in pF, nH, ohm and mm, and a check "
        "over the file's band that each one starts at the design frequency and nowhere else; a text report, CSV or "
        "JSON, a picture and an ngspice netlist. For each design that starts, estimates from small-signal data of "
        "its phase noise (Leeson), output power (Johnson), pulling by the load and drift with temperature. The count "
        "takes FILE's device to be stable with 50 ohm at its ports, as a measured device is; on a file feedback "
        "wrote, whose line gives the device's own growing natural frequencies P, every count is Z = N + P; with "
        "--common and --lead the designs are made on the derived device and every count on FILE's device as "
        "measured, the part in the embedding.",
        std::move(options),
        {"mirdal circuit amp.s2p --at 4", "mirdal circuit amp.s2p --at 4 --rho 0.95 --netlist osc.cir",
         "mirdal circuit amp.s2p --at 14GHz --load E-C --json > osc.json",
         "mirdal circuit amp.s2p --at 4 --trials 10000 --seed 1 --plot mc.svg",
         "mirdal circuit amp.s2p --at 4 --rho 0.95 --psat 20 --flicker 1e7 --vswr 2"},
        "0 after a normal end; 1 when the file cannot be used or an output cannot be written; 2 for a usage error; "
        "3 when the design at FREQ ended with the run-time error report.",
        one_file(&CommandLine::circuit, "circuit"),
        [](const CommandLine& c, const Given& given) {
            // Has to stay first: the test of the puck's diameter further down uses at_ghz, which
            // is meaningful only once --at is known to have been given.
            needs_file_and_frequency("circuit", given);
            const CircuitOptions& o = c.circuit;
            // This test and the two on "-" below leave at most one claimant of standard output
            // among --csv, --json, the plot and the netlist. circuit_command picks its output by a
            // chain of ifs, in which a second claimant would be dropped without a word.
            if (o.csv && o.json)
                throw UsageError("--csv and --json cannot be combined: standard output takes one of them");
            // Port 0 means both ports, that is, no --port. No value of K could satisfy the two
            // options together, so they are refused before the file is read.
            if (o.port != 0 && o.load) throw UsageError("--port (K < 1) and --load (K >= 1) cannot be combined");
            if (o.plot == "-" && (o.csv || o.json))
                throw UsageError("--plot - puts the picture on standard output, which --csv and --json need");
            if (o.netlist == "-" && (o.csv || o.json || o.plot == "-"))
                throw UsageError(
                    "--netlist - puts the netlist on standard output, which --csv, --json and --plot - need");
            // Zero trials means no Monte Carlo; since --trials starts at 1, zero also shows that
            // the option was not given. A seed alone would have no effect on the run.
            if (o.seed && o.trials == 0) throw UsageError("--seed is the Monte Carlo's, which needs --trials N");
            // The result is dropped: the call is made for what it refuses, so that a bad diameter
            // ends the command before any file is read. It stands here and not in the option's row
            // because it needs the frequency.
            if (o.dr_diameter) parse_dr_diameter(*o.dr_diameter, o.at_ghz);
            if (given.has("--lead") && !o.common)
                throw UsageError("--lead is the part from --common's terminal to ground: it needs --common T");
            // Asks for --model by name and not by testing o.model, which --pins and --bias
            // themselves bring into being.
            if ((given.has("--pins") || given.has("--bias")) && !given.has("--model"))
                throw UsageError("--pins and --bias describe the user's model, which needs --model FILE.lib:SUBCKT");
            // The model is used by the deck and by the simulation, so either of the two is enough
            // to justify it.
            if (given.has("--model") && o.deck.empty() && !o.simulate)
                throw UsageError("--model is the deck's device, which needs --deck OUT.cir or --simulate");
        },
        [](const CommandLine& c, const Channels& ch) { return circuit_command(c.circuit, ch); },
    };
}

// This command has two modes: without --best it writes the device with the given part, with --best
// it sweeps the part at one frequency. The options of the sweep are in the same table, so the
// check has to keep the modes apart.
Command feedback_command_row() {
    const Rows<FeedbackOptions> rows{&CommandLine::feedback};
    const FeedbackOptions defaults;
    // Built ahead of the list because Rows::value makes a row with one name and this option has
    // two.
    Option output = rows.value(
        "-o", "OUT.s2p",
        "write the new device to OUT.s2p; default standard output (also -o -). With --best, the device with the most "
        "unstable part, and no file where there is none",
        [](FeedbackOptions& o, std::string_view option, std::string_view v) { o.output = parse_path(v, option); });
    // The short name must stay first: parse_command records the first name whichever was typed, so
    // "--output x.s2p" is noted as "-o".
    output.names = {"-o", "--output"};
    return {
        "feedback",
        "a device made unstable by feedback, written as a Touchstone file",
        "FILE --common base|emitter|collector [--config N] [--lead PART] [--line ER,H] [-o OUT.s2p] [--best --at "
        "FREQ [--range XMIN,XMAX] [--csv] [--plot OUT.svg|-]]",
        "The device of a Touchstone file taken with another common terminal and a part in series from it to "
        "ground, written as a Touchstone version 1 file (# GHz S MA R 50, every frequency of FILE) that design, scan "
        "and circuit read with the --config of its common terminal; its noise parameters carried through the noise "
        "correlation matrices where FILE has them. The new device is judged alone with 50 ohm at its ports: its "
        "growing natural frequencies P, counted on FILE's device with the part and both terminations as its "
        "embedding, said in words and carried in a comment line of the file that circuit and scan read back, "
        "counting N + P on it. With --best, the lead's reactance swept at one frequency and the part of the most "
        "unstable device named: the largest |S11'| or |S22'| with K < 1 among the parts whose device is stable "
        "alone.",
        {rows.common("the new common terminal, required: " + kCommonHelp),
         rows.config(),
         rows.lead(kLeadHelp),
         rows.line(line_help("the substrate of the stubs' 50 ohm line")),
         std::move(output),
         rows.flag("--best", "sweep an ideal reactance X in the lead at --at FREQ: a table of K, |S11'|, |S22'| and "
                             "GNMAX at both ports over X, and the most unstable X with the inductor or capacitor "
                             "that has it at FREQ; not with --lead",
                   &FeedbackOptions::best),
         rows.at("--best: the frequency of the sweep, above 0, as design's --at takes it"),
         rows.value("--range", "XMIN,XMAX",
                    "--best: the reactances swept, in ohm, XMIN below XMAX, both from " +
                        shortest(-feedback::kMaxSweptReactanceOhm) + " to " +
                        shortest(feedback::kMaxSweptReactanceOhm) + " and at least " +
                        shortest(feedback::kMinSweepWidthOhm) + " ohm apart; default " + shortest(defaults.x_min) +
                        "," + shortest(defaults.x_max),
                    [](FeedbackOptions& o, std::string_view, std::string_view v) {
                        // Sets both ends from one value, so the sweep cannot mix a typed end with
                        // a default one. A lower end below zero needs no special form: in "--range
                        // -50,50" the parser takes the next argument as the value without looking
                        // at its leading dash.
                        std::tie(o.x_min, o.x_max) = parse_reactance_range(v);
                    }),
         rows.flag("--csv", "--best: the table as CSV, every number in full; the verdict on standard error",
                   &FeedbackOptions::csv),
         rows.plot("--best: K, |S11'| and |S22'|, and GNMAX over X as an SVG picture, the best X marked; - puts it "
                   "on standard output in place of the table, not with --csv"),
         help_row()},
        {"mirdal feedback dev.s2p --common base --lead 1nH -o cg.s2p", "mirdal circuit cg.s2p --at 4 --config 1",
         "mirdal feedback dev.s2p --common emitter --lead short:3.2mm > cs.s2p",
         "mirdal feedback dev.s2p --common base --best --at 4 --plot best.svg -o cg.s2p"},
        "0 after a normal end; 1 when the file cannot be used, the new device cannot be formed, an output cannot "
        "be written or --best -o finds no part; 2 for a usage error.",
        one_file(&CommandLine::feedback, "feedback"),
        [](const CommandLine& c, const Given& given) {
            const FeedbackOptions& o = c.feedback;
            if (given.operands == 0) throw UsageError("feedback needs a Touchstone FILE");
            if (!given.has("--common"))
                throw UsageError("feedback needs the new common terminal: --common base, emitter or collector");
            // The sweep needs a frequency and chooses the lead itself, while the plain mode uses
            // the lead and covers every frequency, so each branch refuses what belongs to the
            // other.
            if (o.best) {
                if (!given.has("--at")) throw UsageError("--best needs the frequency of the sweep: --at FREQ");
                // Written as a negated comparison so that a value that is not a number is refused
                // along with zero and negative ones.
                if (!(o.at_ghz > 0))
                    throw UsageError("--at needs a frequency above 0 GHz for --best, not " + quoted(o.at_ghz));
                if (given.has("--lead"))
                    throw UsageError("--best chooses the lead's part itself: --lead cannot be given with it");
                // Without --best a "-" is an accepted name for standard output; here the table is
                // already there. Leaving -o out passes, and the sweep then gives its table without
                // a file.
                if (o.output == "-") throw UsageError("--best puts its table on standard output: -o needs a file name");
                if (o.plot == "-" && o.csv)
                    throw UsageError("--plot - puts the picture on standard output, which --csv needs for its rows");
            } else {
                // Names the first option that has no meaning without the sweep, in this order, so
                // one message is given even when several were typed. --at and --range are looked
                // up among the typed options because their fields hold numbers whether given or
                // not; for --csv and --plot the stored value is enough.
                const char* needs_best = given.has("--at")      ? "--at"
                                         : given.has("--range") ? "--range"
                                         : o.csv                ? "--csv"
                                         : !o.plot.empty()      ? "--plot"
                                                                : nullptr;
                if (needs_best) throw UsageError(std::string(needs_best) + " belongs to the sweep of --best");
            }
        },
        [](const CommandLine& c, const Channels& ch) { return feedback_command(c.feedback, ch); },
    };
}

}  // namespace

// The list holds each option under its first name, so callers must ask by that name: has("-o")
// finds the output option, has("--output") does not, even when the long form was typed.
bool Given::has(std::string_view name) const {
    return std::find(options.begin(), options.end(), name) != options.end();
}

// Joins the names with commas and adds the value's placeholder if there is one: "-o, --output
// OUT.s2p" for the output, "-h, --help" for the help.
std::string Option::form() const {
    std::string out;
    for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
    if (!value.empty()) out += " " + std::string(value);
    return out;
}

// The whole name must match; "--conf" does not find "--config", so adding an option cannot make a
// shortened spelling ambiguous.
bool Option::named(std::string_view name) const {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Returns a pointer into this command's own list, valid while the command exists and its options
// are unchanged. The first match wins, so two rows of one command must not share a name.
const Option* Command::option(std::string_view option_name) const {
    for (const Option& o : options)
        if (o.named(option_name)) return &o;
    // parse_command reads a null as "not an option of this command" and then decides by the
    // leading dash whether to refuse the argument or to take it as an operand.
    return nullptr;
}

// Built on the first call and kept until the program ends, which lets find_command and CommandLine
// hold plain pointers to its entries. The language makes this initialisation happen once even if
// several threads call at the same time.
const std::vector<Command>& commands() {
    // The order here is also the order in which the message for an unknown command names them. The
    // entries are copied from the braces into the vector, so every callback in a row must be
    // copyable; a lambda that captures a move-only object would not compile.
    static const std::vector<Command> list{design_command_row(), scan_command_row(), circuit_command_row(),
                                           feedback_command_row()};
    return list;
}

// Compares whole names, case included. A null sends parse_command_line on to the options that
// stand without a command, such as --version, and from there to its refusals.
const Command* find_command(std::string_view name) {
    for (const Command& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace mirdal::cli
