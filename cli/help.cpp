#include "cli/help.h"

#include <algorithm>

#include "circuit/in_use.h"
#include "circuit/model.h"
#include "report/wrap.h"
#include "touchstone/text.h"

namespace mirdal::cli {

namespace {

// The options more than one command takes.
constexpr OptionHelp kAt{"--at FREQ",
                         "the frequency of the design, required: in GHz, or with a unit (GHz, MHz, kHz, Hz): 4.5, "
                         "4500MHz, 4.5GHz, 4.5e9Hz; a number without a unit is GHz. Between two points of the file "
                         "the S-parameters are interpolated"};
constexpr OptionHelp kConfig{"--config N",
                             "the configuration code of the measurement: 1 common base (gate), 2 common emitter "
                             "(source), 3 common collector (drain); default 2"};
constexpr OptionHelp kLine{"--line ER,H",
                           "the 50 ohm microstrip line of the guide wavelength on your own substrate: its relative "
                           "permittivity ER, above 1 and at most 118.9, and its height H in mm, above 0; default the "
                           "built-in line, ER 9.8 and H 0.635 mm"};
constexpr OptionHelp kHelp{"-h, --help", "this help"};

const std::vector<CommandHelp>& commands() {
    // The circuit's settings with their ranges, from the one home of both
    // the ranges and their checks.
    static const std::string rho = "the resonator's reflection at resonance, from " + circuit::kRhoRange.words() +
                                   "; default 0.9";
    static const std::string q0 = "the resonator's unloaded Q, from " + circuit::kQ0Range.words() + "; default 5000";
    static const std::string margin = "the load takes 1/M of the negative conductance, M from " +
                                      circuit::kMarginRange.words() +
                                      "; default 3. Beyond these ranges some number of the report would not be "
                                      "finite or the start-up check's numbers would not hold";
    // The inputs of the estimates of use, with their ranges and what is
    // assumed without them.
    auto shortest = [](double x) { return touchstone::shortest(x); };
    static const std::string nf = "the device's noise figure at its source, from " + circuit::kNfRangeDb.words() +
                                  " dB, in place of the file's noise data; default the file's noise data at FREQ "
                                  "(K < 1), else no phase noise";
    static const std::string power = "Ps, the power at the device for the phase noise, from " +
                                     circuit::kPowerRangeDbm.words() + " dBm; default " +
                                     shortest(circuit::kAssumedPowerDbm) + ", printed as assumed";
    static const std::string flicker = "fc, the device's flicker corner, from " + circuit::kFlickerRangeHz.words() +
                                       " Hz; default " + shortest(circuit::kAssumedFlickerHz / 1e3) +
                                       " kHz, printed as assumed";
    static const std::string psat = "the device's saturated output power from its data sheet, from " +
                                    circuit::kPowerRangeDbm.words() + " dBm; default none, no output power estimate";
    static const std::string vswr = "the load's mismatch for pulling, from " + circuit::kVswrRange.words() +
                                    "; default " + shortest(circuit::kAssumedVswr) + ", printed as assumed";
    static const std::string tauf = "the resonator's temperature coefficient of frequency, from " +
                                    circuit::kTaufRangePpmPerK.words() + " ppm/K; default " +
                                    shortest(circuit::kAssumedTaufPpmPerK) + ", printed as assumed";
    static const std::string temp = "the temperature range in degrees C, T1 below T2, both from " +
                                    circuit::kTempRangeC.words() + "; default " +
                                    shortest(circuit::kAssumedTempC.first) + "," +
                                    shortest(circuit::kAssumedTempC.second) + ", printed as assumed";
    static const std::vector<CommandHelp> list{
        {"design",
         "the interactive design with the answers of a Touchstone file",
         "FILE --at FREQ [--config N] [--type TEXT] [--bias VCE,IC] [--line ER,H] [--sweep MAX,MIN,N] [--answers] "
         "[--guided]",
         "The interactive design with the device's answers taken from a Touchstone file (.s2p, .ts) at one "
         "frequency, as if typed at the prompts; the resonator sweep and the trials are then answered from standard "
         "input, or by --sweep. The console and the printout PRN are the typed run's.",
         {kAt,
          kConfig,
          {"--type TEXT", "the transistor type, printable text of which the first 10 characters are kept; "
                          "default the file's name"},
          {"--bias VCE,IC", "the bias point, VCE in V and IC in mA; default a blank answer"},
          kLine,
          {"--sweep MAX,MIN,N", "the resonator sweep of both ports, RHO from MAX down to MIN in N intervals, "
                                "N from 1 to 99, and no trials: standard input is then not read; default the "
                                "sweep and the trials read from standard input"},
          {"--answers", "print the answer lines the file supplies instead of running the design"},
          {"--guided", "show on standard error how each answer was read"},
          kHelp},
         {"mirdal design amp.s2p --at 4 < trials.txt", "mirdal design amp.s2p --at 4500MHz --answers > run.txt",
          "mirdal design amp.s2p --at 4 --sweep 0.99,0.9,3"},
         "0 after a normal end; 1 when the file cannot be used; 2 for a usage error; 3 when the design ended with "
         "the run-time error report (standard error then says why in plain words)."},
        {"scan",
         "the design at every frequency point of files: a table, CSV, a plot",
         "FILE... [--config N] [--csv | --wide] [--plot OUT.svg|-] [--line ER,H] [--from F1] [--to F2] [--jobs N] "
         "[--fragile]",
         "The design at every frequency point of one or more Touchstone files, each value the one a typed run at "
         "that frequency holds: a text table on standard output, or CSV, and a plot of K, GNMAX, DIST and the K >= 1 "
         "results over frequency.",
         {kConfig,
          {"--csv", "CSV on standard output instead of the text table, every column on every row"},
          {"--wide", "the text table with every column, not only those of the row's branch; not with --csv or "
                     "--plot -"},
          {"--plot OUT.svg|-", "also draw K, GNMAX, DIST, GMAXL and GAV over frequency as an SVG picture, its name "
                               "ending in .svg; - puts it on standard output in place of the table, not with --csv"},
          kLine,
          {"--from F1", "only the points at F1 and above, in GHz or with a unit as --at takes it, 0 or more; "
                        "default from the first point"},
          {"--to F2", "only the points at F2 and below, as --from, and not below F1; default up to the last point"},
          {"--jobs N", "design on N threads, 1 to 256; default one for each processor the scan may run on. The "
                       "output is the same for any N"},
          {"--fragile", "mark each point where every circuit that starts is fragile, by circuit's rule at the default "
                        "RHO, Q0, margin and tolerances: a word after the table's status, a CSV column, a strip in "
                        "the plot. Slower (some thirty start-up counts per circuit), and the file is read whole first, "
                        "not from a pipe"},
          kHelp},
         {"mirdal scan amp.s2p --plot amp.svg", "mirdal scan amp.s2p --from 1 --to 4GHz --wide",
          "mirdal scan amp.s2p other.s2p --csv --line 3.55,0.508 > scan.csv"},
         "0 after a normal end, a point whose design ends in a fault keeping its row; 1 when a file cannot be used or "
         "an output cannot be written; 2 for a usage error."},
        {"circuit",
         "the designs at one frequency as circuits, checked for start-up",
         "FILE --at FREQ [--config N] [--line ER,H] [--port 1|2] [--load B-C|E-C|B-E] [--rho RHO] [--q0 Q0] "
         "[--margin M] [--csv | --json] [--plot OUT.svg|-] [--netlist OUT.cir|-] [--tolerance LIST|none] "
         "[--trials N [--seed S]] [--dr-diameter MM[,GAP]] [--jobs N] [--nf DB] [--power DBM] [--flicker HZ] "
         "[--psat DBM] [--vswr VSWR] [--tauf PPM_PER_K] [--temp T1,T2]",
         "The designs at one frequency of a Touchstone file as circuits: parts in pF, nH, ohm and mm, and a check "
         "over the file's band that each one starts at the design frequency and nowhere else; a text report, CSV or "
         "JSON, a picture and an ngspice netlist. For each design that starts, estimates from small-signal data of "
         "its phase noise (Leeson), output power (Johnson), pulling by the load and drift with temperature.",
         {kAt,
          kConfig,
          kLine,
          {"--port 1|2", "K < 1: only the design with the output on that port; default both"},
          {"--load PAIR", "K >= 1: only the design with the load across PAIR, B-C, E-C or B-E; default all three"},
          {"--rho RHO", rho},
          {"--q0 Q0", q0},
          {"--margin M", margin},
          {"--csv", "the start-up check's grid of each design as CSV instead of the report"},
          {"--json", "the whole report as one JSON document instead of the text; not with --csv"},
          {"--plot OUT.svg|-", "also draw the Smith chart and Y_T of each design as an SVG picture, its name ending "
                               "in .svg; - puts it on standard output in place of the report, not with --csv or "
                               "--json"},
          {"--netlist OUT.cir|-", "also write one ngspice subcircuit per design, every part but the transistor; - "
                                  "puts it on standard output in place of the report"},
          {"--tolerance LIST|none", "the tolerances that decide whether a design is fragile and that the Monte Carlo "
                                    "draws from, changing the defaults length=25um, part=5%, load=5%, er=2%, h=2%, "
                                    "rho=0.01, q0=0%, s=0.2dB/2deg, as terms separated by commas (lengths up to 1 mm, "
                                    "percentages up to 50, RHO up to 0.5, S up to 3 dB and 30 deg); none sets them "
                                    "all to zero first"},
          {"--trials N", "a Monte Carlo of N boards, 1 to 100000000: every quantity drawn uniformly within its "
                         "tolerance, nothing redesigned, each board judged by the start-up count"},
          {"--seed S", "the Monte Carlo's seed, 0 to 18446744073709551615; default one drawn and printed. The same "
                       "seed gives the same output at any --jobs"},
          {"--dr-diameter MM[,GAP]", "K < 1: the resonator puck's diameter in mm: the first position DIST + k "
                                     "lambda_g/2 at which its edge keeps GAP mm (default 0.5) from the device"},
          {"--jobs N", "the Monte Carlo's threads, 1 to 256; default one for each processor it may run on"},
          {"--nf DB", nf},
          {"--power DBM", power},
          {"--flicker HZ", flicker},
          {"--psat DBM", psat},
          {"--vswr VSWR", vswr},
          {"--tauf PPM_PER_K", tauf},
          {"--temp T1,T2", temp},
          kHelp},
         {"mirdal circuit amp.s2p --at 4", "mirdal circuit amp.s2p --at 4 --rho 0.95 --netlist osc.cir",
          "mirdal circuit amp.s2p --at 14GHz --load E-C --json > osc.json",
          "mirdal circuit amp.s2p --at 4 --trials 10000 --seed 1 --plot mc.svg",
          "mirdal circuit amp.s2p --at 4 --rho 0.95 --psat 20 --flicker 1e7 --vswr 2"},
         "0 after a normal end; 1 when the file cannot be used or an output cannot be written; 2 for a usage error; "
         "3 when the design at FREQ ended with the run-time error report."},
        {"feedback",
         "a device made unstable by feedback, written as a Touchstone file",
         "FILE --common base|emitter|collector [--config N] [--lead PART] [--line ER,H] [-o OUT.s2p] [--best --at "
         "FREQ [--range XMIN,XMAX] [--csv] [--plot OUT.svg|-]]",
         "The device of a Touchstone file taken with another common terminal and a part in series from it to "
         "ground, written as a Touchstone version 1 file (# GHz S MA R 50, every frequency of FILE) that design, scan "
         "and circuit read with the --config of its common terminal; its noise parameters carried through the noise "
         "correlation matrices where FILE has them. With --best, the lead's reactance swept at one frequency and the "
         "part of the most unstable device named: the largest |S11'| or |S22'| with K < 1.",
         {{"--common T", "the new common terminal, required: base, emitter or collector (gate, source or drain); "
                         "the ports are the other two, common base emitter and collector, common emitter base and "
                         "collector, common collector base and emitter"},
          kConfig,
          {"--lead PART", "the part from the common terminal to ground, above 0: 5nH, 1.2pF, 10ohm, j25ohm or "
                          "-j25ohm (an ideal reactance at every frequency), short:3.2mm or open:3.2mm (a stub on "
                          "the 50 ohm line of --line); default none, the terminal grounded directly"},
          {"--line ER,H", "the substrate of the stubs' 50 ohm line: its relative permittivity ER, above 1 and at "
                          "most 118.9, and its height H in mm, above 0; default the built-in line, ER 9.8 and H "
                          "0.635 mm"},
          {"-o OUT.s2p", "write the new device to OUT.s2p; default standard output (also -o -). With --best, the "
                         "device with the most unstable part, and no file where there is none"},
          {"--best", "sweep an ideal reactance X in the lead at --at FREQ: a table of K, |S11'|, |S22'| and "
                     "GNMAX at both ports over X, and the most unstable X with the inductor or capacitor that "
                     "has it at FREQ; not with --lead"},
          {"--at FREQ", "--best: the frequency of the sweep, above 0, as design's --at takes it"},
          {"--range XMIN,XMAX", "--best: the reactances swept, in ohm, XMIN below XMAX; default -200,200"},
          {"--csv", "--best: the table as CSV, every number in full; the verdict on standard error"},
          {"--plot OUT.svg|-", "--best: K, |S11'| and |S22'|, and GNMAX over X as an SVG picture, the best X "
                               "marked; - puts it on standard output in place of the table, not with --csv"},
          kHelp},
         {"mirdal feedback dev.s2p --common base --lead 1nH -o cg.s2p",
          "mirdal circuit cg.s2p --at 4 --config 1",
          "mirdal feedback dev.s2p --common emitter --lead short:3.2mm > cs.s2p",
          "mirdal feedback dev.s2p --common base --best --at 4 --plot best.svg -o cg.s2p"},
         "0 after a normal end; 1 when the file cannot be used, the new device cannot be formed, an output cannot "
         "be written or --best -o finds no part; 2 for a usage error."},
    };
    return list;
}

// The options' texts start here; a longer form stands on a line of its own.
constexpr std::size_t kTextColumn = 18;

}  // namespace

const CommandHelp* command_help(std::string_view name) {
    for (const CommandHelp& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

std::string command_usage(const CommandHelp& c) {
    std::string out;
    // The synopsis breaks between its bracketed groups, never inside one.
    std::string synopsis(c.synopsis);
    bool inside = false;
    for (char& ch : synopsis) {
        if (ch == '[') inside = true;
        if (ch == ']') inside = false;
        if (ch == ' ' && inside) ch = '\x01';
    }
    const std::string usage = "Usage: mirdal " + std::string(c.name) + " ";
    wrapped(out, usage, synopsis, usage.size(), kHelpWidth);
    std::replace(out.begin(), out.end(), '\x01', ' ');
    out += "\n";
    wrapped(out, "", c.about, 0, kHelpWidth);
    out += "\nOptions:\n";
    for (const OptionHelp& o : c.options) {
        std::string first = "  " + std::string(o.form);
        if (first.size() + 2 > kTextColumn) {
            out += first + "\n";
            first.clear();
        }
        first.resize(kTextColumn, ' ');
        wrapped(out, first, o.text, kTextColumn, kHelpWidth);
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
    for (const CommandHelp& c : commands()) {
        std::string first = "  " + std::string(c.name);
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
