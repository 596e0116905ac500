#include "circuit/deck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "circuit/netlist.h"
#include "touchstone/text.h"

namespace mirdal::circuit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOmegaScale = 2 * kPi * 1e9;  // the fit's s is in units of 2 pi GHz
// Trapezoidal steps move a natural frequency s by about s (s h)^2/12: at 100
// a period, 3e-4 of its frequency and 0.1 % of its growth.
constexpr int kStepsPerPeriod = 100;
constexpr double kMaxSteps = 4e6;  // the transient's length is bounded by this many steps
// The start-up's windows and the rise to the working level, in units of
// 1/sigma of the design's natural frequency (see deck()).
constexpr double kEarlyNepers = 8, kLateNepers = 12, kRiseNepers = 18;
constexpr double kMeasureQ = 3;  // the band-pass the start-up is read through
// The user's model sits behind DC blocks and is fed through bias feeds of
// these reactances at the file's lowest frequency. A design near its
// threshold moves its growth by per cent for a tenth of an ohm in series
// with a port: blocks of 1 ohm there slowed one by 5 %, of 0.3 ohm by 1 %.
// Larger blocks and feeds would slow the bias's own relaxation (their
// resonance, f_low sqrt(kBlockOhm/kFeedOhm)) past what a run can wait for.
constexpr double kBlockOhm = 0.3, kFeedOhm = 2000;
// Each feed and block ring together at f_low sqrt(kBlockOhm/kFeedOhm), some
// 6 MHz above a 0.5 GHz file, damped by the load's and the device's
// resistances: the bipolar and MESFET decks studied settled within 0.5 dB
// after four of its periods. A run with the user's model lasts at least
// kBiasPeriods of them, and its load power is read twice, over the last
// part and over as long a window ending at kBiasCheck of the run: where the
// two differ by more than 0.5 dB the bias had not settled.
constexpr double kBiasPeriods = 5, kBiasCheck = 0.75;
// Every terminal node off ground holds to ground through a bleed of
// kBleedTimes the largest resistance of the circuit (the load, 50 ohm): a
// network of capacitors and blocks around a load across two ungrounded
// terminals leaves them no DC path, and ngspice's operating point is then
// singular. At f0 the bleed draws 1e-4 of the load's current.
constexpr double kBleedTimes = 1e4;

std::string value(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", x);
    return text;
}

std::string brief(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

// The node of a terminal: ground for the configuration's grounded one; on
// a device derived from a measured one every terminal has a node of its own
// (the common one reaches ground through the part in its lead).
std::string node(Terminal t, const Device& d) {
    return !d.lead() && t == grounded_terminal(d.config()) ? "0" : terminal_name(t);
}

}  // namespace

std::string fitted_device_subcircuit(const DeviceFit& fit, const std::string& name) {
    const fit::RationalModel& m = fit.model;
    std::string out = "* The device as the rational fit of its S-parameters in 50 ohm, order " +
                      std::to_string(m.order()) + ", largest error " + brief(m.max_error) +
                      " over the file's band: at each port\n"
                      "* (to ref) a 50 ohm source of 2 b behind its sense; a = (v + 50 i)/2, b = S a by state\n"
                      "* nodes (1 F/(2 pi 1e9) each) per pole and input. Linear: it grows without bound.\n";
    out += ".subckt " + name + " p1 p2 ref\n";
    const double c = 1 / kOmegaScale;
    for (int i = 1; i <= 2; ++i) {
        const std::string k = std::to_string(i);
        out += "Vs" + k + " p" + k + " n" + k + " 0\n";
        out += "Rz" + k + " n" + k + " s" + k + " 50\n";
        out += "Eb" + k + " s" + k + " ref b" + k + " 0 2\n";
        out += "Ea" + k + " ax" + k + " 0 p" + k + " ref 0.5\n";
        out += "Ha" + k + " a" + k + " ax" + k + " Vs" + k + " 25\n";
        out += "Rb" + k + " b" + k + " 0 1\n";
    }
    // States driven by input j: x<j>_<n> for a real pole, x<j>_<n>r and
    // x<j>_<n>i for a pair (the real and imaginary parts of a/(s - p)).
    for (int j = 1; j <= 2; ++j) {
        const std::string in = "a" + std::to_string(j);
        for (std::size_t n = 0; n < m.poles.size(); ++n) {
            const Complex p = m.poles[n];
            if (p.imag() < 0) continue;
            const std::string x = "x" + std::to_string(j) + "_" + std::to_string(n);
            if (p.imag() == 0) {
                out += "C" + x + " " + x + " 0 " + value(c) + "\nR" + x + " " + x + " 0 " + value(-1 / p.real()) +
                       "\nG" + x + " 0 " + x + " " + in + " 0 1\n";
                continue;
            }
            const std::string xr = x + "r", xi = x + "i";
            out += "C" + xr + " " + xr + " 0 " + value(c) + "\nR" + xr + " " + xr + " 0 " + value(-1 / p.real()) +
                   "\nG" + xr + " 0 " + xr + " " + in + " 0 1\nG" + xr + "q 0 " + xr + " " + xi + " 0 " +
                   value(-p.imag()) + "\n";
            out += "C" + xi + " " + xi + " 0 " + value(c) + "\nR" + xi + " " + xi + " 0 " + value(-1 / p.real()) +
                   "\nG" + xi + " 0 " + xi + " " + xr + " 0 " + value(p.imag()) + "\n";
        }
    }
    // b_i = sum_j d_ij a_j + the residues' terms, summed as currents into 1 ohm.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            const std::size_t r = static_cast<std::size_t>(2 * (i - 1) + (j - 1));  // s11 s12 s21 s22
            const std::string b = "b" + std::to_string(i), tag = std::to_string(i) + std::to_string(j);
            out += "Gd" + tag + " 0 " + b + " a" + std::to_string(j) + " 0 " + value(m.constants[r]) + "\n";
            for (std::size_t n = 0; n < m.poles.size(); ++n) {
                const Complex p = m.poles[n], res = m.residues[r][n];
                if (p.imag() < 0) continue;
                const std::string x = "x" + std::to_string(j) + "_" + std::to_string(n);
                const std::string g = "Gr" + tag + "_" + std::to_string(n);
                if (p.imag() == 0) {
                    out += g + " 0 " + b + " " + x + " 0 " + value(res.real()) + "\n";
                    continue;
                }
                // r y + conj(r y) = 2 (Re r x_r - Im r x_i)
                out += g + "r 0 " + b + " " + x + "r 0 " + value(2 * res.real()) + "\n";
                out += g + "i 0 " + b + " " + x + "i 0 " + value(-2 * res.imag()) + "\n";
            }
        }
    out += ".ends " + name + "\n";
    return out;
}

Deck deck(const Device& d, const Design& x, const DeviceFit& fit, const NaturalFrequencies& natural,
          const std::optional<UserModel>& model, const std::string& title, const std::string& waveform_file) {
    Deck k;
    const NaturalFrequency& root = *natural.design();
    k.fitted = !model;
    k.expected_ghz = root.f_ghz();
    k.expected_growth_per_s = root.growth_per_us() * 1e6;
    k.waveform_file = waveform_file;
    const int config = d.config();
    const double period = 1 / (k.expected_ghz * 1e9), sigma = k.expected_growth_per_s;
    k.step_s = period / kStepsPerPeriod;
    // The kick sets every mode ringing; the design's grows while the others
    // die away. Its growth is measured once they are gone against it (from
    // kEarlyNepers/sigma on, it has grown e^8, some 3000 times, while they
    // decayed) and, with a real device, while it is still small (at
    // kLateNepers/sigma, 40 dB and more below its working level from the
    // model's kick of 10 nA). A real device then rises on to its working
    // level, reached after some e^17 from that kick, and settles over 200
    // periods more, and no sooner than its bias network settles.
    const double early = kEarlyNepers / sigma, late = kLateNepers / sigma;
    const double low = d.first_ghz() * 1e9, bias_ringing_hz = low * std::sqrt(kBlockOhm / kFeedOhm);
    const double rise_s = kRiseNepers / sigma + 200 * period, bias_s = kBiasPeriods / bias_ringing_hz;
    k.stop_s = k.fitted ? late + 20 * period : std::max(rise_s, bias_s);
    bool cut = false;
    if (k.stop_s > kMaxSteps * k.step_s) {
        k.stop_s = kMaxSteps * k.step_s;
        cut = true;
    }
    // Windows of one period each, the later one ending by 0.8 of a cut run,
    // a whole number of periods (at least three) after the first: a mode
    // that grows much in a period swings in both at the same phase.
    const double scale = std::min(1.0, 0.8 * k.stop_s / (late + period));
    k.early_from_s = early * scale;
    k.early_to_s = k.early_from_s + period;
    k.late_from_s = k.early_from_s + std::max(3.0, std::round((late - early) * scale / period)) * period;
    k.late_to_s = k.late_from_s + period;
    k.measure_from_s = k.stop_s - std::max(0.1 * k.stop_s, 20 * period);
    k.check_to_s = kBiasCheck * k.stop_s;
    k.check_from_s = std::max(0.0, k.check_to_s - (k.stop_s - k.measure_from_s));

    // The load and where the kick goes in: the design's grounded terminal is
    // ground (on a derived device, the far end of the part in its lead).
    auto load_node = [&](Terminal t) {
        return t == grounded_terminal(config) ? std::string("0") : std::string(terminal_name(t));
    };
    std::string kick_plus, kick_minus;
    if (x.resonator) {
        const ResonatorDesign& r = *x.resonator;
        const Terminal t = port_terminals(config)[static_cast<std::size_t>(r.output_port - 1)];
        kick_plus = load_node(t);
        kick_minus = "0";
        k.load_voltage = "v(" + kick_plus + ")";
        k.load_ohm = kZ0 / r.g_load;
    } else {
        const auto t = terminals_of(x.network->pair);
        kick_plus = load_node(t[0]);
        kick_minus = load_node(t[1]);
        // Across a grounded terminal, the other's node voltage (its sign does
        // not matter to peaks, rises or power).
        k.load_voltage = kick_minus == "0" ? "v(" + kick_plus + ")"
                         : kick_plus == "0" ? "v(" + kick_minus + ")"
                                            : "v(" + kick_plus + "," + kick_minus + ")";
        k.load_ohm = kZ0 / x.network->g_load;
    }

    std::string& out = k.text;
    out = "* " + touchstone::printable_name(title) + ": the design with its output at " + x.output +
          ", as a deck ngspice runs as exported\n";
    out += "* The design's natural frequency: " + brief(k.expected_ghz) + " GHz, growing " +
           brief(sigma) + " per second (60 dB in " + brief(std::log(1000.0) / sigma * 1e9) + " ns)\n";
    if (const NaturalFrequency* fast = natural.fastest_spurious(); fast && fast->s.real() > root.s.real())
        out += "* A spurious pair at " + brief(fast->f_ghz()) + " GHz grows faster, " +
               brief(fast->growth_per_us() * 1e6) + " per second: it takes over before the design's mode is\n"
               "* measured, and the start-up below is its\n";
    if (model) {
        out += ".include '" + model->library + "'\n";
        out += "* The device: the user's model " + model->subcircuit + "; DC blocks of " + brief(kBlockOhm) +
               " ohm and bias feeds of " + brief(kFeedOhm / 1e3) + " kohm\n"
               "* at the file's lowest frequency, " + brief(d.first_ghz()) +
               " GHz, so that both lie well outside the band. Below\n"
               "* the band (their own resonance near " + brief(bias_ringing_hz / 1e6) +
               " MHz) and the bias network's relaxation (squegging)\n"
               "* lie outside what was judged: look for a slow envelope or bursts in the transient.\n"
               "* The feeds ring with the blocks at " + brief(bias_ringing_hz / 1e6) +
               " MHz and settle within some four of its periods: the run lasts " + brief(kBiasPeriods) +
               " of them\n* (" + brief(bias_s * 1e9) + " ns) or the oscillation's rise and 200 periods (" +
               brief(rise_s * 1e9) + " ns), the longer.\n";
    } else {
        out += fitted_device_subcircuit(fit, "mirdal_device");
        out += "* A linear model: the oscillation grows without bound, and the deck measures its start-up only.\n";
    }
    out += "\n";
    out += "* Every line as an LC ladder: stepped as the lumped parts are, it keeps the oscillation's phase.\n";
    design_subcircuit(out, d, x, std::numeric_limits<double>::infinity());
    out += "\n* The circuit: the design's parts around the device, " +
           (d.lead() ? std::string("the common terminal ") + terminal_name(d.lead()->common) +
                           " to node 0 through the part in its lead\n"
                     : std::string("the grounded terminal ") + terminal_name(grounded_terminal(config)) + " at node 0\n");
    if (x.resonator && !d.lead()) {
        const auto t = port_terminals(config);
        out += "Xosc " + node(t[0], d) + " " + node(t[1], d) + " " + subcircuit_name(x) + "\n";
    } else {
        out += "Xosc " + node(base, d) + " " + node(collector, d) + " " + node(emitter, d) + " " +
               subcircuit_name(x) + "\n";
    }
    const double bleed_ohm = kBleedTimes * std::max(kZ0, k.load_ohm);
    out += "* Bleeds of " + brief(bleed_ohm) + " ohm (" + brief(kBleedTimes) +
           " times the load or 50 ohm, the larger) give every terminal a DC path\n"
           "* to ground, so that the operating point is found whatever the network's parts\n";
    for (Terminal t : {base, collector, emitter}) {
        const std::string n = node(t, d);
        if (n != "0") out += "Rbleed_" + n + " " + n + " 0 " + value(bleed_ohm) + "\n";
    }
    if (model) {
        const double c_block = 1 / (2 * kPi * low * kBlockOhm), l_feed = kFeedOhm / (2 * kPi * low);
        std::string pins;
        for (Terminal t : model->pins) {
            const std::string n = node(t, d);
            pins += " " + (n == "0" ? n : "dev_" + n);
        }
        out += "Xdev" + pins + " " + model->subcircuit + "\n";
        for (Terminal t : {base, collector, emitter}) {
            const std::string n = node(t, d);
            if (n == "0") continue;
            double volts = 0;
            for (const auto& [bt, v] : model->bias)
                if (bt == t) volts = v;
            out += "Cblk_" + n + " dev_" + n + " " + n + " " + value(c_block) + "\n";
            out += "Vbias_" + n + " bias_" + n + " 0 DC " + value(volts) + "\n";
            out += "Lfeed_" + n + " bias_" + n + " dev_" + n + " " + value(l_feed) + "\n";
        }
    } else {
        // The device as measured: its ports and reference in its own configuration.
        const int measured = d.lead() ? d.lead()->config : config;
        const auto t = port_terminals(measured);
        out += "Xdev " + node(t[0], d) + " " + node(t[1], d) + " " + node(grounded_terminal(measured), d) +
               " mirdal_device\n";
    }
    out += "* The kick: a current pulse of half a period across the load\n";
    out += "Ikick " + kick_minus + " " + kick_plus + " PULSE(0 " + (model ? "1e-8" : "1e-3") + " 0 " +
           value(k.step_s) + " " + value(k.step_s) + " " + value(period / 2) + " 1)\n";
    out += "* The transient: " + std::to_string(kStepsPerPeriod) + " steps a period of the design's frequency, " +
           (k.fitted ? "over a rise of " + brief(kLateNepers * 20 / std::log(10.0)) + " dB"
                     : std::string("through the rise to the working level and 200 periods to settle, and the bias's settling")) +
           (cut ? " (cut at " + value(kMaxSteps) + " steps)" : std::string()) + "\n";
    out += ".tran " + value(k.step_s) + " " + value(k.stop_s) + " 0 " + value(k.step_s) + "\n";
    // A .meas takes a node's voltage or an expression, not v(b,c).
    const std::string load = kick_minus == "0" || kick_plus == "0"
                                 ? k.load_voltage
                                 : "par('v(" + kick_plus + ")-v(" + kick_minus + ")')";
    // Where the start-up and the frequency are read: the load voltage through
    // a band-pass at the design's frequency, which takes off the DC the bias
    // shifts to, the slow ringing of the feeds and the harmonics.
    const double w0 = 2 * kPi * k.expected_ghz * 1e9, l_pass = kMeasureQ / w0;
    out += "* The load voltage through a band-pass of Q " + brief(kMeasureQ) +
           " at the design's frequency, on a copy that draws nothing:\n"
           "* the start-up and the frequency are read there, free of the DC and the harmonics\n";
    out += "Emeas meas_in 0 " + kick_plus + " " + kick_minus + " 1\n";
    out += "Lmeas meas_in meas_lc " + value(l_pass) + "\nCmeas meas_lc meas " + value(1 / (w0 * w0 * l_pass)) +
           "\nRmeas meas 0 1\n";
    const std::string v = "v(meas)";
    out += "* The start-up: the swing (peak to peak) in two windows of a period, once the kick's other\n"
           "* modes have died away" +
           std::string(k.fitted ? "" : " and while the oscillation is still small") + ", and its frequency between them\n";
    out += ".meas tran early_swing PP " + v + " FROM=" + value(k.early_from_s) + " TO=" + value(k.early_to_s) + "\n";
    out += ".meas tran late_swing PP " + v + " FROM=" + value(k.late_from_s) + " TO=" + value(k.late_to_s) + "\n";
    out += ".meas tran growth_per_s PARAM='ln(late_swing/early_swing)/" + value(k.late_from_s - k.early_from_s) + "'\n";
    const int rising = std::max(1, static_cast<int>((k.late_to_s - k.early_from_s) / period) - 1);
    out += ".meas tran start_first WHEN " + v + "=0 RISE=1 TD=" + value(k.early_from_s) + "\n";
    out += ".meas tran start_last WHEN " + v + "=0 RISE=" + std::to_string(rising + 1) + " TD=" +
           value(k.early_from_s) + "\n";
    out += ".meas tran start_frequency_hz PARAM='" + std::to_string(rising) + "/(start_last-start_first)'\n";
    const int periods = std::max(1, static_cast<int>(std::min(1000.0, 0.8 * (k.stop_s - k.measure_from_s) / period)));
    out += "* Over the last part, from " + brief(k.measure_from_s * 1e9) + " ns: the frequency over " +
           std::to_string(periods) + " periods" +
           (k.fitted ? "" : " and the load's power (of its swing, the DC the load carries left out)") + "\n";
    out += ".meas tran first_rise WHEN " + v + "=0 RISE=1 TD=" + value(k.measure_from_s) + "\n";
    out += ".meas tran last_rise WHEN " + v + "=0 RISE=" + std::to_string(periods + 1) + " TD=" +
           value(k.measure_from_s) + "\n";
    out += ".meas tran frequency_hz PARAM='" + std::to_string(periods) + "/(last_rise-first_rise)'\n";
    if (!k.fitted) {
        // The power of the load's swing over [from, to], the DC the load carries left out.
        auto power = [&](const std::string& name, double from, double to) {
            const std::string window = " FROM=" + value(from) + " TO=" + value(to) + "\n";
            out += ".meas tran " + name + "_rms RMS " + load + window + ".meas tran " + name + "_dc AVG " + load + window;
            out += ".meas tran " + name + "_power_w PARAM='" + name + "_rms*" + name + "_rms/" + value(k.load_ohm) + "-" +
                   name + "_dc*" + name + "_dc/" + value(k.load_ohm) + "'\n";
        };
        power("load", k.measure_from_s, k.stop_s);
        out += "* The same over as long a window ending at " + brief(kBiasCheck) + " of the run, from " +
               brief(k.check_from_s * 1e9) + " ns: within 0.5 dB of the\n"
               "* last part's, the power was read after the bias settled\n";
        power("check", k.check_from_s, k.check_to_s);
    }
    if (!waveform_file.empty()) {
        out += ".control\nset wr_singlescale\nrun\nwrdata " + waveform_file + " " + k.load_voltage + "\nquit\n.endc\n";
    }
    out += ".end\n";
    return k;
}

}  // namespace mirdal::circuit
