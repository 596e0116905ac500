#pragma once
// What the commands are given: each command's options, and the grammar of
// every option's value, each refusing what it cannot take with the
// message a user reads.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/deck.h"
#include "circuit/fragility.h"
#include "circuit/in_use.h"
#include "circuit/model.h"
#include "feedback/feedback.h"
#include "rf/steps.h"

namespace mirdal::cli {

// A command line that cannot be carried out; exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The resonator sweep of `design --sweep MAX,MIN,N`: RHO from MAX down to
// MIN in N intervals.
struct Sweep {
    double max = 0, min = 0;
    int intervals = 0;
};

struct DesignOptions {
    std::string file;
    double at_ghz = 0;
    std::string at_text;  // --at as typed
    int config = 2;
    std::optional<std::string> type;
    std::optional<std::pair<double, double>> bias;  // VCE in V, IC in mA
    std::optional<MicrostripLine> line;
    std::optional<Sweep> sweep;  // given: the sweep and the end of the trials supplied, no standard input
    bool answers = false;
    bool guided = false;
};

// The frequencies a scan shows: [from, to] in GHz, either end open.
struct ScanRange {
    std::optional<double> from_ghz, to_ghz;
    std::string from_text, to_text;  // as typed
    bool holds(double f_ghz) const { return (!from_ghz || f_ghz >= *from_ghz) && (!to_ghz || f_ghz <= *to_ghz); }
    // "between 4 GHz and 5 GHz", "from 4 GHz on", "up to 5 GHz".
    std::string text() const;
    // unit_hint of each end, for a range that holds no point.
    std::string hint() const;
};

struct ScanOptions {
    std::vector<std::string> files;
    int config = 2;
    bool csv = false;
    bool wide = false;  // the table with every column
    ScanRange range;
    std::string plot;  // the SVG's path, or empty
    std::string html;  // the page's path, or empty
    std::optional<MicrostripLine> line;
    unsigned jobs = 0;  // threads that design; 0: as many as the processors the scan may run on
    bool fragile = false;  // the fragile mark of each point's circuits
    // The device derived from the files': another common terminal, a part to ground.
    std::optional<twoport::Terminal> common;
    feedback::Part lead;
};

struct CircuitOptions {
    std::string file;
    double at_ghz = 0;
    std::string at_text;  // --at as typed
    int config = 2;
    std::optional<MicrostripLine> line;
    int port = 0;                  // 1 or 2: only that output; 0: both
    std::optional<int> load;       // 0 B-C, 1 E-C, 2 B-E: only that load
    double rho = 0.9, q0 = 5000, margin = 3;
    std::optional<circuit::MatchForm> match_form;  // --match; none: the first buildable
    std::optional<circuit::CircuitForm> form;      // --form; none (auto): by the port's |GNEG|
    double min_width_mm = circuit::kDefaultMinWidthMm;
    bool csv = false, json = false;
    std::string plot, netlist;     // the files' paths, or empty
    std::string html;              // the page's path, or empty
    circuit::Tolerances tolerances;
    long trials = 0;                       // the Monte Carlo's; 0: none
    std::optional<std::uint64_t> seed;     // none: one is drawn, and printed
    // --dr-diameter as typed: the puck's diameter and the gap it keeps, read
    // once FREQ is known, which bounds both.
    std::optional<std::string> dr_diameter;
    unsigned jobs = 0;  // threads of the Monte Carlo; 0: as many as the processors it may run on
    circuit::InUseInputs in_use;   // what the estimates of use are given
    // The device derived from FILE's: another common terminal, a part to ground.
    std::optional<twoport::Terminal> common;
    feedback::Part lead;
    std::string deck;              // the ngspice deck's path, or empty
    std::optional<circuit::UserModel> model;  // --model with --pins and --bias; none: the device's fit
    bool simulate = false;         // run the deck in ngspice and read its waveform back
};

struct FeedbackOptions {
    std::string file;
    int config = 2;
    twoport::Terminal common = twoport::emitter;
    feedback::Part lead;
    std::optional<MicrostripLine> line;
    std::string output;  // the new file's path; empty or "-": standard output
    // --best: the sweep of the lead's reactance at FREQ over [x_min, x_max].
    bool best = false;
    double at_ghz = 0;
    std::string at_text;  // --at as typed
    double x_min = -200, x_max = 200;  // ohm
    bool csv = false;
    std::string plot;  // the SVG's path, or empty
};

struct Command;

// What a command line asks for: the typed run (no command), a command's
// run, its help or the overview, or the version.
struct CommandLine {
    const Command* command = nullptr;  // the command run, or whose help is asked for
    bool help = false;     // the help of the command, or with none the overview
    bool version = false;
    bool guided = false;   // the interactive run with what each read took
    DesignOptions design;
    ScanOptions scan;
    CircuitOptions circuit;
    FeedbackOptions feedback;
};

// Reads the arguments by the table of commands (cli/command_table.h).
CommandLine parse_command_line(const std::vector<std::string_view>& args);

// Values of options, also for tests: "4.5", "4500MHz", "4.5 GHz" in GHz (the
// option named in the error); a pair "a,b" of numbers; the line "ER,H".
double parse_frequency(std::string_view text, std::string_view option = "--at");
std::pair<double, double> parse_pair(std::string_view text, std::string_view option);
MicrostripLine parse_line(std::string_view text);
// The largest ER --line takes, to one decimal: "118.9".
std::string max_line_permittivity();
// The substrate heights --line takes, in mm: from thin films to the
// thickest boards ("0.005 to 10").
inline constexpr std::pair<double, double> kLineHeightsMm{0.005, 10};
std::string line_heights();
Sweep parse_sweep(std::string_view text);
// For a frequency typed without a unit that is 1000 GHz or more, most likely
// meant in Hz (from 10^6 on) or in MHz: the end of a message that says so,
// "; --at takes a number without a unit as GHz: for 10e9 Hz write --at
// 10e9Hz"; else empty.
std::string unit_hint(std::string_view option, std::string_view text);
// --tolerance: "none", or terms such as length=25um,part=5%,s=0.2dB/2deg
// changing the defaults ("none" first sets every tolerance to zero).
circuit::Tolerances parse_tolerances(std::string_view text);
// The largest --trials, and the gap a resonator puck keeps from the
// device's reference plane unless --dr-diameter says another.
inline constexpr long kMaxTrials = 100000000;
inline constexpr double kDefaultPuckGapMm = 0.5;
// The part of --lead: "5nH", "1.2pF", "10ohm", "j25ohm" or "-j25ohm" (an
// ideal reactance), "short:3.2mm", "open:3.2mm".
feedback::Part parse_part(std::string_view text);

// The other values, each with the message of its option: --config 1, 2 or
// 3; --plot a name ending in .svg, a descriptor's name or "-"; --jobs 1 to
// kMaxJobs; --type printable text (its first 10 characters); a file name
// not empty; --common a terminal; --port 1 or 2; --load a pair of
// terminals (0 B-C, 1 E-C, 2 B-E); --trials, --seed, --dr-diameter; --from
// and --to a frequency of 0 or more; --range XMIN below XMAX; --temp T1
// below T2.
int parse_config(std::string_view text);
std::string parse_plot(std::string_view path);
// The page's path: a name ending in .html or .htm, or a descriptor's name.
std::string parse_html(std::string_view path);
unsigned parse_jobs(std::string_view text);
std::string parse_type(std::string_view text);
std::string parse_path(std::string_view text, std::string_view option);
twoport::Terminal parse_common(std::string_view text);
// --model FILE.lib:SUBCKT, --pins b,c,e (the subcircuit's pins in order,
// as terminal names), --bias c=5,b=0.8 (volts on terminals).
circuit::UserModel parse_model(std::string_view text);
std::vector<twoport::Terminal> parse_pins(std::string_view text);
std::vector<std::pair<twoport::Terminal, double>> parse_bias(std::string_view text);
int parse_port(std::string_view text);
int parse_load(std::string_view text);
// bjt, hbt, fet or phemt, in any case.
circuit::DeviceKind parse_device_kind(std::string_view text);
long parse_trials(std::string_view text);
std::uint64_t parse_seed(std::string_view text);
// --dr-diameter: both at most the wavelength in free space at at_ghz, where that is above 0.
std::pair<double, double> parse_dr_diameter(std::string_view text, double at_ghz);
circuit::MatchForm parse_match_form(std::string_view text);
// parallel or series; auto: none.
std::optional<circuit::CircuitForm> parse_circuit_form(std::string_view text);
double parse_band_end(std::string_view text, std::string_view option);
std::pair<double, double> parse_reactance_range(std::string_view text);
std::pair<double, double> parse_temperatures(std::string_view text);
// A setting of the circuit (--rho, --q0, --margin), refused outside its
// range, the range and what the setting is said in the message.
double parse_setting(std::string_view text, std::string_view option, std::string_view what,
                     const circuit::SettingRange& range);
// An input of the estimates of use, refused outside its range with its unit.
double parse_estimate(std::string_view text, std::string_view option, std::string_view what,
                      const circuit::SettingRange& range, std::string_view unit);
// "4 GHz": a frequency in the messages.
std::string ghz_text(double ghz);
// 'text', and a number as its shortest text: a value quoted in a message.
std::string quoted(std::string_view text);
std::string quoted(double value);

}  // namespace mirdal::cli
