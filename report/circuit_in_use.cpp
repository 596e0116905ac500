// The estimates of use in the report and in the JSON of `mirdal circuit`.
#include "report/circuit_in_use.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "report/circuit_report.h"
#include "report/wrap.h"
#include "touchstone/text.h"

namespace mirdal::cli {

namespace {

using circuit::Complex;
using nlohmann::json;

// One text for both the report and the JSON, so that the two state the same form. At an offset of
// f0/(2 Q) its second factor is 2, which is 3 dB above the level far out, the flicker factor
// aside.
constexpr const char* kLeesonForm = "L(fm) = 10 log10[(F k T0/(2 Ps)) (1 + (f0/(2 Q fm))^2) (1 + fc/fm)]";

// Magnitude and angle in degrees, the angle from -180 to 180 as std::arg gives it: a reflection of
// -0.5 reads as 0.5 at 180 deg.
std::string polar_words(Complex g) {
    return number(std::abs(g)) + " at " + number(std::arg(g) * 180 / std::numbers::pi) + " deg";
}

bool is_assumed(const std::vector<std::string>& assumed, const char* key) {
    return std::find(assumed.begin(), assumed.end(), key) != assumed.end();
}

// "(assumed; --power DBM gives it)" for an input taken by default.
// An input of the estimates as it was given (or assumed): every digit typed.
std::string input(double x) { return touchstone::shortest(x); }

// The key must be spelt as the estimates put it in the assumed list; one that is not found there
// reads as given. Both results begin with a space, so callers append them straight after the value
// or its unit.
std::string given_or_assumed(const std::vector<std::string>& assumed, const char* key, const char* option) {
    return is_assumed(assumed, key) ? std::string(" (assumed; ") + option + " gives it)" : " (given)";
}


// Aligns to the right. A text that fills the width still gets one space in front, so that
// neighbouring cells never touch: at width 9 an 8-character cell gets one space, and a 9-character
// cell also gets one and moves the rest of its row by a column.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? " " + s : std::string(width - s.size(), ' ') + s;
}

// Lists the inputs of the form first, F, Q, Ps and fc, each with where it came from, and then the
// table of levels. An unknown F does not end the list: the other inputs are still shown, and the
// table is left out if there are no levels.
void phase_noise_lines(std::string& out, const circuit::PhaseNoise& pn, bool resonator) {
    line(out, "    Phase noise by Leeson's form, T0 = 290 K, k Boltzmann's constant:");
    line(out, std::string("      ") + kLeesonForm);
    if (pn.noise_figure_db) {
        std::string f = "      F " + number(*pn.noise_figure_db) + " dB, ";
        // Noise parameters are present when the figure was worked out from the file's noise data.
        // The source reflection is read without a check in this branch, so it must be set whenever
        // they are.
        if (pn.noise) {
            const twoport::NoiseParameters& n = *pn.noise;
            f += "the device's noise figure with the resonator side as its source, Gamma_s " +
                 polar_words(*pn.source_reflection) + " at f0, from the file's noise data at f0 (Fmin " +
                 number(10 * std::log10(n.fmin)) + " dB, Gamma_opt " + polar_words(n.gamma_opt) + ", Rn " +
                 number(n.rn_ohm) + " ohm" +
                 (pn.turned_to_port2 ? ", turned to port 2 as the input through the noise correlation matrix, "
                                       "since the resonator is on port 2)"
                                     : ", port 1 as the input)");
        } else {
            // A figure without noise parameters is taken to be the one from the command line, so
            // there is no Gamma_s or Fmin to show.
            f += std::string("given by --nf") + (resonator ? ", with the resonator side as the device's source" : "");
        }
        line(out, f);
    } else {
        line(out, "      F unknown: " + pn.missing + "; --nf DB gives it, and L(fm) with it.");
    }
    const circuit::OperatingQ& q = pn.operating_q;
    std::string ql = "      Q " + number(q.q) + ", the design's operating Q, as in its half bandwidth: ";
    ql += q.dielectric ? "the resonator's loaded Q0/(1 + beta)"
                       : "the network's own, f0/(2 G_L) dIm Y_T/df at the load's terminals";
    // The half bandwidth f0/(2 Q) as a percentage of f0 is 100/(2 Q), hence 50/Q: a Q of 5 gives
    // 10 %. It is left out for a Q of zero or below, where the division would give no meaningful
    // width.
    if (!q.worth_the_name())
        ql += "; below " + number(circuit::kLeastResonatorQ) +
              (q.q > 0 ? " (a half bandwidth f0/(2 Q) of " + number(50 / q.q) + " % of f0)" : "") +
              " no resonator worth the name holds the frequency, and Leeson's form, which assumes one, is a rough "
              "guide only";
    line(out, ql);
    line(out, "      Ps " + input(pn.power_dbm) + " dBm, the power at the device" +
                  given_or_assumed(pn.assumed, "power_dbm", "--power DBM"));
    using From = circuit::PhaseNoise::FlickerFrom;
    // The two ends of the corner's usual range, worded once for the two assumed cases; a given
    // corner does not show them.
    const std::string range = hertz(pn.flicker_range_hz.first) + " to " + hertz(pn.flicker_range_hz.second);
    switch (pn.flicker_from) {
        case From::given: line(out, "      fc " + hertz(pn.flicker_hz) + ", the flicker corner (given)"); break;
        case From::device_kind: {
            // The kind is read without a check, so it must be set whenever the corner is said to
            // come from the device's kind.
            const circuit::FlickerOfKind& k = circuit::flicker_of(*pn.device_kind);
            line(out, "      fc " + hertz(pn.flicker_hz) + ", the flicker corner (assumed): the usual one of " +
                          k.words + " (" + range + "), the kind " + k.name + " from " + pn.device_kind_from +
                          "; the figures rest on that assumption, and --flicker HZ gives the device's own");
            break;
        }
        case From::range:
            line(out, "      fc unknown, the flicker corner (assumed): neither --device-kind nor the file's comments "
                      "say the device's kind, so L(fm) is shown at both ends of the usual range of microwave "
                      "transistors, " + range + " (silicon bipolar to GaAs FETs and pHEMTs); the figures rest on "
                      "that assumption, and --flicker HZ or --device-kind gives it");
            break;
    }
    // Without levels the inputs above are the whole of the block.
    if (pn.dbc_per_hz.empty()) return;
    // Levels for the low corner are present when both ends of the range are to be shown. They then
    // need one value for each offset, as the loop below reads them by the same index.
    const bool two = !pn.low_corner_dbc_per_hz.empty();
    auto row = [&](std::string head, const std::vector<std::string>& cells) {
        // Heads are filled to 19 columns so that the cells of all rows line up; a longer head is
        // kept whole and pushes its own cells to the right.
        head.resize(std::max<std::size_t>(19, head.size()), ' ');
        for (const std::string& c : cells) head += padded(c, 9);
        line(out, head);
    };
    std::vector<std::string> offsets, high, low;
    for (std::size_t i = 0; i < pn.offsets_hz.size(); ++i) {
        offsets.push_back(hertz(pn.offsets_hz[i]));
        high.push_back(number(pn.dbc_per_hz[i]));
        if (two) low.push_back(number(pn.low_corner_dbc_per_hz[i]));
    }
    row("      offset", offsets);
    if (two) {
        // The quantity gets a line to itself here, because the row heads are taken up by the two
        // corners. The main levels belong to the upper end of the range, so they come second.
        line(out, "      L(fm) dBc/Hz");
        row("        fc " + hertz(pn.flicker_range_hz.first), low);
        row("        fc " + hertz(pn.flicker_range_hz.second), high);
    } else {
        row("      L(fm) dBc/Hz", high);
    }
}

// Goes from what needs least to what needs most: the gain needs no Psat, the power into the
// design's own load needs it, and Johnson's bound may still be missing after that. Each early
// return names the missing input.
void output_power_lines(std::string& out, const circuit::OutputPower& o, int config) {
    line(out, "    Output power, estimates from small-signal data and the device's saturated power Psat:");
    // The gain is held as a power ratio, so its decibels are ten times the logarithm: a ratio of
    // 100 is 20 dB.
    line(out, "      G " + number(o.gain.ratio) + " (" + number(10 * std::log10(o.gain.ratio)) + " dB), the device's " +
                  (o.gain.available ? "maximum available gain" : "maximum stable gain |S21/S12|") +
                  " at f0 in configuration " + std::to_string(config) +
                  ": the power gain of the tuned amplifier at the heart of the oscillator");
    if (!o.psat_dbm) {
        line(out, "      No output power: needs " + o.missing + ".");
        return;
    }
    // Read without a check: a set Psat must come with a load result.
    const circuit::LoadPower& p = *o.load;
    // From watts, by way of milliwatts: 0.1 W is 100 mW, or 20 dBm.
    auto dbm = [](double w) { return number(10 * std::log10(w * 1e3)) + " dBm"; };
    // A series load is shown both as the part itself and as its parallel equivalent, since
    // load_ohm holds the value the port sees in parallel and that is the R_L of the formulas
    // further down.
    const std::string load = o.series_load_ohm ? "R_L " + number(*o.series_load_ohm) + " ohm in series, " +
                                                     number(o.load_ohm) + " ohm as the port sees it in parallel"
                                               : "R_L " + number(o.load_ohm) + " ohm";
    std::string into = "      Psat " + input(*o.psat_dbm) + " dBm (given). Into the design's own load (" + load +
                       ", margin M " + number(o.margin) + "), ";
    // With no trusted figure the text gives two, one for a port 2 current held to its swing in 50
    // ohm and one for a current free to grow, and says what would settle it.
    if (!o.trusted()) {
        into += "no one figure to trust: between " + dbm(p.w) + ", port 2's current held to what it swings in 50 ohm, "
                "and " + dbm(p.free_current_w) + ", that current free to grow with the drive, as a bipolar's or "
                "HBT's fed through chokes may. The circuit gives port 2 only " + number(o.swing.port2_ohm) +
                " ohm, so the current decides it, and a Psat in 50 ohm does not say how far such a device's current "
                "grows; --simulate with the device's model shows what the load gets";
    } else {
        into += "an estimate: " + number(*o.load_power_dbm) + " dBm (" + number(p.w * 1e3) + " mW), ";
        // Three cases: the compressed gain sets the power and the swing's bound is shown beside
        // it; the swing sets it and the compression figure is shown beside it; or compression_w is
        // not above zero, so there is no such figure to turn into dBm.
        if (!p.swing_limited) into += "where the compressed gain meets the load, within the swing's bound " + dbm(p.swing_limit_w);
        else if (p.compression_w > 0)
            into += "bounded by the swing; where the compressed gain meets the load alone, " + dbm(p.compression_w);
        else into += "the swing's bound alone: a gain not above 1 tells nothing of its compression";
        // The warning about the device's kind is added only where it matters: the current's
        // behaviour was assumed and the current is also what decides the power.
        if (o.current_assumed && o.current_decides())
            into += "; with no device kind said, port 2's current is taken to saturate as a FET's does, where a "
                    "bipolar's or HBT's fed through chokes may grow with the drive and give the load up to " +
                    dbm(p.free_current_w) + " (--device-kind says which)";
    }
    line(out, into + ".");
    // Worked numbers: with G 10 and M 2 the gain must compress to G_eff = 1 + 9/2 = 5.5. For the
    // swing, R_L 100 ohm, r 1 and |Z2| 25 ohm give 0.5 times 0.25, an eighth of Psat, about 9 dB
    // below it.
    line(out,
         "      Kurokawa's condition: the negative conductance compresses as the gain does in Johnson's form, "
         "G_eff = Psat (1 - exp(-G Pin/Psat))/Pin, and meets G_L where (G_eff - 1)/(G - 1) = 1/M" +
             (p.drive_w ? " (here at a drive Pin of " + dbm(*p.drive_w) + ")" : std::string()) +
             "; an unbounded G saturates at once. The swing's bound: Psat min(1, (50/R_L) r^2 min(1, |Z2|/50)^2), r "
             "the load's volts for each volt at the device's port 2, the amplifier's output (here " +
             number(o.swing.load_per_port2_volt) + "), and |Z2| the impedance the circuit gives port 2 (here " +
             number(o.swing.port2_ohm) + " ohm; below 50 ohm port 2's current bounds its volts). Assumed: the load "
             "takes all the device's net power Pout - Pin, Psat is the device's saturated output into 50 ohm, and "
             "port 2's voltage and current swing no more than there" +
             ".");
    if (!o.output_power_dbm) {
        line(out, "      Johnson's upper bound: needs " + o.missing + ".");
        return;
    }
    // For G 10 the bound is Psat times 1 - 0.1 - 0.23 = 0.67, about 1.7 dB below Psat, and the
    // margin that gives it is 9 times 2.303 over 6.697, about 3.1. The drive is read without a
    // check, so it must be set together with the bound.
    line(out, "      The upper bound for an optimally loaded device, Johnson's Posc = Psat (1 - 1/G - ln G/G): " +
                  number(*o.output_power_dbm) + " dBm (" + number(std::pow(10.0, *o.output_power_dbm / 10)) +
                  " mW), at a drive of " + number(*o.drive_dbm) + " dBm into the device, the margin M = (G - 1) ln G/(G - 1 - ln G) = " +
                  number(circuit::johnson_margin(o.gain.ratio)) + " giving it");
}

// The load's reflection is kept at one magnitude and turned through the phases; a VSWR of 2 is a
// magnitude of 1/3. The result is the spread of f0 over the phases that start, with the textbook
// estimate beside it.
void pulling_lines(std::string& out, const circuit::Pulling& p) {
    line(out, "    Pulling by the load: its reflection, in 50 ohm in place of the load resistor behind the network, on the "
                  "circle of VSWR " +
                  input(p.vswr) + given_or_assumed(p.assumed, "vswr", "--vswr") + ", |Gamma| " + number(p.gamma) +
                  ", at " + std::to_string(p.phases.size()) + " phases, each judged by the start-up count:");
    const int starting = p.starting();
    // The ends of the f0 range are read only in the other branch, as there is no frequency to
    // report when nothing starts.
    if (starting == 0) {
        line(out, "      no phase starts.");
    } else {
        line(out, "      f0 from " + number(*p.f0_min_ghz, 9) + " GHz to " + number(*p.f0_max_ghz, 9) + " GHz, " +
                      number(p.range_mhz()) + " MHz peak to peak; " +
                      (p.all_start ? "every phase starts"
                                   : std::to_string(starting) + " of " + std::to_string(p.phases.size()) +
                                         " phases start, the others do not"));
    }
    // With f0 10 GHz, |Gamma| 1/3 and Q_ext 1000 the estimate is 20000/3/1000, about 6.7 MHz.
    // Q_ext is read on the strength of the estimate being there, so the two must be set together.
    if (p.estimate_mhz)
        line(out, "      The usual estimate 2 f0 |Gamma|/Q_ext, Q_ext = Q0/beta = " + number(*p.q_ext) + ": " +
                      number(*p.estimate_mhz) + " MHz");
    else
        line(out, "      The usual estimate 2 f0 |Gamma|/Q_ext needs a resonator's Q_ext: none here.");
}

void temperature_lines(std::string& out, const circuit::Temperature& t) {
    const std::string range = "    Temperature from " + input(t.range_c.first) + " to " + input(t.range_c.second) +
                              " degrees C" + given_or_assumed(t.assumed, "range_c", "--temp T1,T2");
    // No drift figure means no dielectric resonator; the range is still shown, with the reason.
    if (!t.drift_mhz) {
        line(out, range +
                      ": no dielectric resonator, so the drift is the device's and the parts', which "
                      "needs the device's S-parameters measured at other temperatures.");
        return;
    }
    // As an example, 10 GHz with tau_f 4 ppm/K from -20 to 60 degrees C drifts by 10000 MHz times
    // 4e-6 times 80, or 3.2 MHz. A negative tau_f gives a negative drift.
    line(out, range + ", the resonator's tau_f " + input(t.tauf_ppm_per_k) + " ppm/K" +
                  given_or_assumed(t.assumed, "tauf_ppm_per_k", "--tauf") + ": f0 drifts by " + number(*t.drift_mhz) +
                  " MHz (f0 tau_f (T2 - T1)) from the resonator alone; the device's own drift needs its "
                  "S-parameters measured at other temperatures.");
}

// An absent value becomes null and its key stays, so a reader of the JSON finds the same keys
// whatever could be estimated.
json or_null(const std::optional<double>& x) { return x ? json(*x) : json(nullptr); }

const char* flicker_from_name(circuit::PhaseNoise::FlickerFrom f) {
    switch (f) {
        case circuit::PhaseNoise::FlickerFrom::given: return "given";
        case circuit::PhaseNoise::FlickerFrom::device_kind: return "device kind";
        case circuit::PhaseNoise::FlickerFrom::range: return "range";
    }
    // Reached only by a value that is none of the three enumerators.
    return "given";
}

}  // namespace

// The corner in the picture's note: the curve is drawn at fc.
std::string flicker_note(const circuit::PhaseNoise& pn) {
    using From = circuit::PhaseNoise::FlickerFrom;
    // The wording follows the corner's source: a given one stands bare, one from the device's kind
    // names that kind, which must then be set, and an unknown kind shows both ends of the range.
    if (pn.flicker_from == From::given) return hertz(pn.flicker_hz);
    if (pn.flicker_from == From::device_kind)
        return hertz(pn.flicker_hz) + " (assumed, " + circuit::flicker_of(*pn.device_kind).name + ")";
    return hertz(pn.flicker_range_hz.first) + " to " + hertz(pn.flicker_range_hz.second) +
           " (assumed, the kind unknown: both ends drawn)";
}

// The thresholds are tried from the largest down, so the first that fits gives the unit: 25000
// becomes 25 kHz and exactly 1e6 becomes 1 MHz. Anything below 1000 stays in Hz.
std::string hertz(double f) {
    if (f >= 1e9) return number(f / 1e9) + " GHz";
    if (f >= 1e6) return number(f / 1e6) + " MHz";
    if (f >= 1e3) return number(f / 1e3) + " kHz";
    return number(f) + " Hz";
}

// The noise figure is read without a check, so call this only for an estimate that has one.
std::string phase_noise_note(const circuit::PhaseNoise& pn) {
    auto assumed = [&](const char* key) { return is_assumed(pn.assumed, key) ? " (assumed)" : ""; };
    return "F " + number(*pn.noise_figure_db) + " dB, Q " + number(pn.operating_q.q) + ", Ps " + number(pn.power_dbm) +
           " dBm" + assumed("power_dbm") + ", fc " + flicker_note(pn) + ", f0 " +
           number(pn.f0_hz / 1e9, 9) + " GHz";
}

// The configuration number matters only to the gain's wording, and the resonator flag only to the
// phase noise block.
void in_use_block(std::string& out, const circuit::InUse& u, bool resonator, int config) {
    line(out, "  In use, estimates from small-signal data:");
    phase_noise_lines(out, u.phase_noise, resonator);
    output_power_lines(out, u.output_power, config);
    pulling_lines(out, u.pulling);
    temperature_lines(out, u.temperature);
}

void add_in_use_json(json& d, const circuit::InUse* u) {
    // Every key is set to null first, so that a circuit without estimates, for which u is null,
    // still gives the full set of keys.
    for (const char* key : {"phase_noise", "output_power_dbm", "load_power_dbm", "load_power", "power_gain", "drive_dbm", "pulling",
                            "temperature"})
        d[key] = nullptr;
    if (!u) return;
    const circuit::PhaseNoise& pn = u->phase_noise;
    json n = nullptr;
    // Stays null when the noise figure did not come from noise parameters. Fmin is held as a ratio
    // and written in dB: 2 becomes about 3.01.
    if (pn.noise)
        n = {{"fmin_db", 10 * std::log10(pn.noise->fmin)},
             {"gamma_opt", {{"real", pn.noise->gamma_opt.real()}, {"imag", pn.noise->gamma_opt.imag()}}},
             {"rn_ohm", pn.noise->rn_ohm},
             {"input_port", pn.turned_to_port2 ? 2 : 1}};
    // The missing entry and the noise figure exclude each other: one of them is null. The flicker
    // range is null for a given corner, and the kind and its source are null together. A braced
    // pair of plain numbers becomes a JSON array, while pairs that begin with a string become an
    // object.
    d["phase_noise"] = {{"basis", "estimate from small-signal data"},
                        {"form", std::string("Leeson: ") + kLeesonForm + ", T0 = 290 K"},
                        {"offsets_hz", pn.offsets_hz},
                        {"dbc_per_hz", pn.dbc_per_hz},
                        {"noise_figure_db", or_null(pn.noise_figure_db)},
                        {"noise_parameters", n},
                        {"missing", pn.noise_figure_db ? json(nullptr) : json(pn.missing)},
                        {"source_reflection", pn.source_reflection ? json{{"real", pn.source_reflection->real()},
                                                                          {"imag", pn.source_reflection->imag()}}
                                                                   : json(nullptr)},
                        {"operating_q", pn.operating_q.q},
                        {"operating_q_of", pn.operating_q.dielectric ? "resonator" : "network"},
                        {"resonator_worth_the_name", pn.operating_q.worth_the_name()},
                        {"loaded_q", or_null(pn.loaded_q)},
                        {"power_dbm", pn.power_dbm},
                        {"flicker_hz", pn.flicker_hz},
                        {"flicker_from", flicker_from_name(pn.flicker_from)},
                        {"device_kind", pn.device_kind ? json(circuit::flicker_of(*pn.device_kind).name) : json(nullptr)},
                        {"device_kind_from", pn.device_kind ? json(pn.device_kind_from) : json(nullptr)},
                        {"flicker_range_hz", pn.flicker_from == circuit::PhaseNoise::FlickerFrom::given
                                                 ? json(nullptr)
                                                 : json{pn.flicker_range_hz.first, pn.flicker_range_hz.second}},
                        {"low_corner_dbc_per_hz", pn.low_corner_dbc_per_hz},
                        {"assumed", pn.assumed}};
    const circuit::OutputPower& o = u->output_power;
    d["output_power_dbm"] = or_null(o.output_power_dbm);
    d["load_power_dbm"] = or_null(o.load_power_dbm);
    // The whole object is null without a load result. Powers held in watts are turned into dBm
    // here, 0.05 W giving about 17 dBm, and a compression power not above zero becomes null
    // because it has no logarithm to give.
    d["load_power"] = o.load ? json{{"basis", "estimate from small-signal data and Psat"},
                                    {"form", "Kurokawa: (G_eff - 1)/(G - 1) = 1/M, G_eff = Psat (1 - exp(-G Pin/Psat))/Pin; "
                                             "at most Psat min(1, (50/R_L) r^2 min(1, |Z2|/50)^2), r the load's volts for each volt at the device's port 2, "
                                             "|Z2| the impedance the circuit gives port 2"},
                                    {"load_ohm", o.load_ohm},
                                    {"margin", o.margin},
                                    {"compression_dbm", o.load->compression_w > 0 ? json(10 * std::log10(o.load->compression_w * 1e3)) : json(nullptr)},
                                    {"swing_limit_dbm", 10 * std::log10(o.load->swing_limit_w * 1e3)},
                                    {"swing_limited", o.load->swing_limited},
                                    {"drive_dbm", o.load->drive_w ? json(10 * std::log10(*o.load->drive_w * 1e3)) : json(nullptr)},
                                    {"load_per_port2_volt", o.swing.load_per_port2_volt},
                                    {"port2_ohm", o.swing.port2_ohm},
                                    {"free_current_dbm", 10 * std::log10(o.load->free_current_w * 1e3)},
                                    {"current_saturates", o.current_saturates},
                                    {"current_assumed", o.current_assumed},
                                    {"trusted", o.trusted()}}
                             : json(nullptr);
    // JSON has no infinity, so an unbounded gain is written as null.
    d["power_gain"] = std::isfinite(o.gain.ratio) ? json(o.gain.ratio) : json(nullptr);
    d["drive_dbm"] = or_null(o.drive_dbm);
    const circuit::Pulling& p = u->pulling;
    // The phases entry is their number, not the list. The ends of f0, Q_ext and the estimate turn
    // null one by one as they are absent.
    d["pulling"] = {{"basis", "estimate from small-signal data"},
                    {"vswr", p.vswr},
                    {"reflection", p.gamma},
                    {"phases", p.phases.size()},
                    {"phases_starting", p.starting()},
                    {"f0_min_ghz", or_null(p.f0_min_ghz)},
                    {"f0_max_ghz", or_null(p.f0_max_ghz)},
                    {"all_start", p.all_start},
                    {"q_ext", or_null(p.q_ext)},
                    {"estimate_mhz", or_null(p.estimate_mhz)},
                    {"assumed", p.assumed}};
    const circuit::Temperature& t = u->temperature;
    // The range is written as an array of its two ends, and the drift is null where there is no
    // resonator to give one.
    d["temperature"] = {{"tauf_ppm_per_k", t.tauf_ppm_per_k},
                        {"range_c", {t.range_c.first, t.range_c.second}},
                        {"drift_mhz", or_null(t.drift_mhz)},
                        {"assumed", t.assumed}};
}

}  // namespace mirdal::cli
