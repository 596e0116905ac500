#include "circuit/netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "microstrip/line.h"
#include "touchstone/text.h"
#include "text/numbers.h"

namespace mirdal::circuit {

namespace {

std::string value(double x) { return text::significant(x, 12); }

std::string brief(double x) { return text::significant(x, 4); }

// A susceptance part between a and b: C in farad or L in henry.
std::string reactive(const std::string& name, const Reactive& r, const std::string& a, const std::string& b) {
    if (r.b == 0) return "* " + name + ": zero susceptance, no part\n";
    return (r.capacitor() ? "C" : "L") + name + " " + a + " " + b + " " +
           value(r.capacitor() ? r.picofarad() * 1e-12 : r.nanohenry() * 1e-9) + "\n";
}

// The line's electrical length in degrees at f, with dispersion.
double degrees_at(const ResonatorDesign& r, double f) { return 360 * r.dist_mm / r.substrate.guide_wavelength_mm(f); }

// A device derived from a measured one: the part from its common terminal
// (pin t) to ground, as built at f0. The transistor is then connected as
// measured, its three terminals the subcircuit's pins.
std::string lead_part(const feedback::Feedback& fb, double f0) {
    const std::string t = terminal_name(fb.common);
    const feedback::Part& part = fb.lead;
    std::string out = "* the part from " + t + " to ground: " + part.text() + "\n";
    switch (part.kind) {
        case feedback::Part::Kind::none: return out + "Vlead " + t + " 0 0\n";
        case feedback::Part::Kind::inductor: return out + "Llead " + t + " 0 " + value(part.value * 1e-9) + "\n";
        case feedback::Part::Kind::capacitor: return out + "Clead " + t + " 0 " + value(part.value * 1e-12) + "\n";
        case feedback::Part::Kind::resistor: return out + "Rlead " + t + " 0 " + value(part.value) + "\n";
        case feedback::Part::Kind::reactance: {
            // No element has one reactance at every frequency: the one that
            // has it at f0.
            const double w = 2 * std::numbers::pi * f0 * 1e9;
            return out + "* (ngspice has no such element: the part with that reactance at f0)\n" +
                   (part.value > 0 ? "Llead " + t + " 0 " + value(part.value / w)
                                   : "Clead " + t + " 0 " + value(1 / (w * -part.value))) +
                   "\n";
        }
        case feedback::Part::Kind::short_stub:
        case feedback::Part::Kind::open_stub: {
            // A lossless line with the delay of its electrical length at f0.
            const double turns = part.value / microstrip::guide_wavelength_mm(fb.line, f0);
            out += "Tlead " + t + " 0 lead_end 0 Z0=50 TD=" + value(turns / (f0 * 1e9)) + "\n";
            return out + (part.kind == feedback::Part::Kind::short_stub ? "Vlead_end lead_end 0 0\n"
                                                                         : "Rlead_end lead_end 0 1e12\n");
        }
    }
    return out;
}

// The pins of a device derived from a measured one: the transistor's
// terminals, as it was measured.
std::string measured_pins_words(const feedback::Feedback& fb) {
    const auto ports = port_terminals(fb.config);
    return std::string("* pins b c e: the transistor's terminals as measured (its ports ") + terminal_name(ports[0]) +
           " and " + terminal_name(ports[1]) + ",\n* its reference " + terminal_name(grounded_terminal(fb.config)) +
           ")\n";
}

// A lossless 50 ohm line of delay td between a and ground, b and ground: a
// T element where its delay is at least min_delay_s, else an LC ladder of
// pi sections fine enough that their cutoff lies ten times above the band
// (ngspice cannot step through a delay much shorter than its time step, and
// it steps a delay line otherwise than the lumped parts beside it).
void line_elements(std::string& out, const std::string& a, const std::string& b, double td, double min_delay_s,
                   double top_ghz) {
    if (td >= min_delay_s) {
        out += "Tline " + a + " 0 " + b + " 0 Z0=50 TD=" + value(td) + "\n";
        return;
    }
    // Cutoff n/(pi td) of n sections at least 10 f_top.
    const int n = std::max(1, static_cast<int>(std::ceil(10 * std::numbers::pi * td * top_ghz * 1e9)));
    out += "* as an LC ladder of " + std::to_string(n) + " pi sections, cutoff " +
           brief(n / (std::numbers::pi * td) / 1e9) + " GHz\n";
    const double l = kZ0 * td / n, c = td / (kZ0 * n);
    for (int k = 0; k <= n; ++k) {
        const std::string at = k == 0 ? a : k == n ? b : "tl" + std::to_string(k);
        if (k > 0) out += "Ltl" + std::to_string(k) + " " + (k == 1 ? a : "tl" + std::to_string(k - 1)) + " " + at + " " + value(l) + "\n";
        out += "Ctl" + std::to_string(k) + " " + at + " 0 " + value(k == 0 || k == n ? c / 2 : c) + "\n";
    }
}

void resonator_subcircuit(std::string& out, const Device& device, const Design& d, double min_delay_s) {
    const ResonatorDesign& r = *d.resonator;
    const feedback::Feedback* lead = device.lead();
    // The derived device's ports: d1 and d2, or on a derived device the
    // terminals they are.
    auto port_node = [&](int port) {
        return lead ? std::string(terminal_name(port_terminals(device.config())[port - 1]))
                    : "d" + std::to_string(port);
    };
    const std::string dp = port_node(r.output_port), dq = port_node(r.resonator_port());
    const double f0 = r.resonator.f0_ghz;
    out += "* Output on port " + std::to_string(r.output_port) + ", the resonator on port " +
           std::to_string(r.resonator_port()) + "; " +
           (lead ? "port " + std::to_string(r.output_port) + " at " + dp + ", port " +
                       std::to_string(r.resonator_port()) + " at " + dq + ", ground node 0\n" +
                       measured_pins_words(*lead)
                 : std::string("pins d1 d2, ground node 0\n"));
    out += ".subckt " + subcircuit_name(d) + (lead ? " b c e\n" : " d1 d2\n");
    if (lead) out += lead_part(*lead, f0);
    out += "* the 50 ohm line, " + brief(r.dist_mm) + " mm: " + brief(r.dist_degrees) + " deg at " + brief(f0) +
           " GHz; its delay differs from\n* the dispersive line by at most " + brief(dispersion_degrees(device, r)) +
           " deg over the file's band\n";
    // The delay of the electrical length at f0.
    line_elements(out, dq, "dr1", degrees_at(r, f0) / 360 / (f0 * 1e9), min_delay_s, device.last_ghz());
    const Resonator& dr = r.resonator;
    out += "* the resonator (RHO " + brief(dr.rho) + ", Q0 " + brief(dr.q0) +
           "): parallel R, L, C in series with the line\n";
    out += "Rdr dr1 dr2 " + value(dr.parallel_ohm()) + "\n";
    out += "Ldr dr1 dr2 " + value(dr.nanohenry() * 1e-9) + "\n";
    out += "Cdr dr1 dr2 " + value(dr.picofarad() * 1e-12) + "\n";
    out += "* the line beyond it, ended in 50 ohm\nRterm dr2 0 50\n";
    if (r.has_load()) {
        out += "* the load and the tuning part at port " + std::to_string(r.output_port) + "\n";
        out += "Rload " + dp + " 0 " + value(kZ0 / r.g_load) + "\n";
        out += reactive("tune", r.tuning, dp, "0");
    } else {
        out += "* no load: GNEG is not negative at this RHO\n";
    }
    out += ".ends " + subcircuit_name(d) + "\n";
}

void network_subcircuit(std::string& out, const Device& device, const Design& d) {
    const NetworkDesign& n = *d.network;
    const feedback::Feedback* lead = device.lead();
    out += "* Load across " + d.output + "; the configuration grounds " + terminal_name(n.grounded) +
           (lead ? " through the part in its\n* lead, the network's parts to " + std::string(terminal_name(n.grounded)) +
                       " at ground\n" + measured_pins_words(*lead)
                 : std::string("; pins b c e\n"));
    if (!n.has_parts) {
        out += "* no subcircuit: " + n.why_not + "\n";
        return;
    }
    out += ".subckt " + subcircuit_name(d) + " b c e\n";
    if (lead) out += lead_part(*lead, n.f0_ghz);
    // On a derived device the network's common terminal is the far end of
    // the part: ground.
    auto node = [&](Terminal t) { return lead && t == n.grounded ? std::string("0") : std::string(terminal_name(t)); };
    static const char* kNames[3] = {"bc", "ec", "be"};
    for (int i = 0; i < 3; ++i) {
        const auto t = terminals_of(static_cast<Pair>(i));
        out += reactive(kNames[i], n.branches[static_cast<std::size_t>(i)], node(t[0]), node(t[1]));
    }
    const auto t = terminals_of(n.pair);
    out += "Rload " + node(t[0]) + " " + node(t[1]) + " " + value(kZ0 / n.g_load) + "\n";
    out += ".ends " + subcircuit_name(d) + "\n";
}

}  // namespace

void design_subcircuit(std::string& out, const Device& device, const Design& d, double min_delay_s) {
    if (d.resonator) resonator_subcircuit(out, device, d, min_delay_s);
    else network_subcircuit(out, device, d);
}

std::string subcircuit_name(const Design& d) {
    if (d.resonator) return "osc_port" + std::to_string(d.resonator->output_port);
    static const char* kNames[3] = {"osc_bc", "osc_ec", "osc_be"};
    return kNames[static_cast<int>(d.network->pair)];
}

double dispersion_degrees(const Device& device, const ResonatorDesign& r) {
    const double f0 = r.resonator.f0_ghz, at_f0 = degrees_at(r, f0);
    double worst = 0;
    for (const auto& p : device.points())
        worst = std::fmax(worst, std::fabs(degrees_at(r, p.freq_ghz) - at_f0 * p.freq_ghz / f0));
    return worst;
}

namespace {

// The title as one comment line: a file name in it may hold a line end,
// which must not reach ngspice as a line of the deck.
std::string comment_line(const std::string& title) { return "* " + touchstone::printable_name(title) + "\n"; }

}  // namespace

std::string netlist(const Device& device, const std::vector<Design>& designs, const std::string& title) {
    std::string out = comment_line(title);
    out +=
        "* One subcircuit per design, every part but the transistor; its pins are the\n"
        "* transistor's terminals. A line is a lossless T element with the delay of\n"
        "* its electrical length at f0: ngspice keeps that delay constant, so the\n"
        "* line's dispersion is left out here.\n";
    for (const Design& d : designs) {
        out += "\n";
        design_subcircuit(out, device, d, 0);
    }
    return out;
}

}  // namespace mirdal::circuit
