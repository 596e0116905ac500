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
    // Zero susceptance would otherwise fall to the inductor branch, where it has no finite
    // inductance. The first letter of an element's name sets its type: 0.5 pF named tune from d1
    // to ground becomes "Ctune d1 0 5e-13".
    if (r.b == 0) return "* " + name + ": zero susceptance, no part\n";
    return (r.capacitor() ? "C" : "L") + name + " " + a + " " + b + " " +
           value(r.capacitor() ? r.picofarad() * 1e-12 : r.nanohenry() * 1e-9) + "\n";
}

// The line's electrical length in degrees at f, with dispersion.
double degrees_at(const ResonatorDesign& r, double f) { return 360 * r.dist_mm / r.substrate.guide_wavelength_mm(f); }

// A lossless line of z0 ohm and delay td, named `name`, between a and b
// over the return node g: a T element where its delay is at least
// min_delay_s, else an LC ladder of pi sections fine enough that their
// cutoff lies ten times above the band (ngspice cannot step through a delay
// much shorter than its time step, and it steps a delay line otherwise than
// the lumped parts beside it). b may be g: a line shorted at its end.
void line_elements(std::string& out, const std::string& name, const std::string& a, const std::string& b,
                   const std::string& g, double z0, double td, double min_delay_s, double top_ghz) {
    if (td >= min_delay_s) {
        out += "T" + name + " " + a + " " + g + " " + b + " " + g + " Z0=" + value(z0) + " TD=" + value(td) + "\n";
        return;
    }
    // Cutoff n/(pi td) of n sections at least 10 f_top.
    const int n = std::max(1, static_cast<int>(std::ceil(10 * std::numbers::pi * td * top_ghz * 1e9)));
    out += "* as an LC ladder of " + std::to_string(n) + " pi sections, cutoff " +
           brief(n / (std::numbers::pi * td) / 1e9) + " GHz\n";
    const double l = z0 * td / n, c = td / (z0 * n);
    const std::string inner = name == "line" ? "tl" : name + "_";
    for (int k = 0; k <= n; ++k) {
        const std::string at = k == 0 ? a : k == n ? b : inner + std::to_string(k);
        if (k > 0)
            out += "L" + inner + std::to_string(k) + " " + (k == 1 ? a : inner + std::to_string(k - 1)) + " " + at +
                   " " + value(l) + "\n";
        if (at != g) out += "C" + inner + std::to_string(k) + " " + at + " " + g + " " + value(k == 0 || k == n ? c / 2 : c) + "\n";
    }
}

// A device derived from a measured one: the part from its common terminal
// (pin t) to ground, as built at f0. The transistor is then connected as
// measured, its three terminals the subcircuit's pins.
std::string lead_part(const feedback::Feedback& fb, double f0, double min_delay_s, double top_ghz) {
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
            // A lossless line with the delay of its electrical length at f0,
            // as the design's other lines are.
            const double turns = part.value / microstrip::guide_wavelength_mm(fb.line, f0);
            const bool shorted = part.kind == feedback::Part::Kind::short_stub;
            line_elements(out, "lead", t, shorted ? "0" : "lead_end", "0", kZ0, turns / (f0 * 1e9), min_delay_s, top_ghz);
            return out + (shorted ? "" : "Rlead_end lead_end 0 1e12\n");
        }
    }
    return out;
}

// A line's delay: its electrical length at f0.
double delay_s(const MatchElement& e, double f0) { return e.value / e.guide_wavelength_mm / (f0 * 1e9); }

// A lumped part's value in farad or henry.
double si_value(const MatchElement& e) {
    return e.kind == ElementKind::capacitor ? e.value * 1e-12 : e.kind == ElementKind::inductor ? e.value * 1e-9 : e.value;
}

// The pins of a device derived from a measured one: the transistor's
// terminals, as it was measured.
std::string measured_pins_words(const feedback::Feedback& fb) {
    const auto ports = port_terminals(fb.config);
    return std::string("* pins b c e: the transistor's terminals as measured (its ports ") + terminal_name(ports[0]) +
           " and " + terminal_name(ports[1]) + ",\n* its reference " + terminal_name(grounded_terminal(fb.config)) +
           ")\n";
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
    if (lead) out += lead_part(*lead, f0, min_delay_s, device.last_ghz());
    out += "* the 50 ohm line, " + brief(r.dist_mm) + " mm: " + brief(r.dist_degrees) + " deg at " + brief(f0) +
           " GHz; its delay differs from\n* the dispersive line by at most " + brief(dispersion_degrees(device, r)) +
           " deg over the file's band\n";
    // The delay of the electrical length at f0.
    line_elements(out, "line", dq, "dr1", "0", kZ0, degrees_at(r, f0) / 360 / (f0 * 1e9), min_delay_s, device.last_ghz());
    const Resonator& dr = r.resonator;
    out += "* the resonator (RHO " + brief(dr.rho) + ", Q0 " + brief(dr.q0) +
           "): parallel R, L, C in series with the line\n";
    out += "Rdr dr1 dr2 " + value(dr.parallel_ohm()) + "\n";
    out += "Ldr dr1 dr2 " + value(dr.nanohenry() * 1e-9) + "\n";
    out += "Cdr dr1 dr2 " + value(dr.picofarad() * 1e-12) + "\n";
    out += "* the line beyond it, ended in 50 ohm\nRterm dr2 0 50\n";
    if (r.has_load()) {
        out += "* the load's network at port " + std::to_string(r.output_port) + ", " + r.load.match().title() +
               ", to the 50 ohm load\n";
        out += match_netlist(r.load.match(), f0, dp, "0", "", min_delay_s, device.last_ghz());
    } else {
        out += "* no load: GNEG is not negative at this RHO\n";
    }
    out += ".ends " + subcircuit_name(d) + "\n";
}

void network_subcircuit(std::string& out, const Device& device, const Design& d, double min_delay_s) {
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
    if (lead) out += lead_part(*lead, n.f0_ghz, min_delay_s, device.last_ghz());
    // On a derived device the network's common terminal is the far end of
    // the part: ground.
    auto node = [&](Terminal t) { return lead && t == n.grounded ? std::string("0") : std::string(terminal_name(t)); };
    static const char* kNames[3] = {"bc", "ec", "be"};
    for (int i = 0; i < 3; ++i) {
        const auto t = terminals_of(static_cast<Pair>(i));
        out += reactive(kNames[i], n.branches[static_cast<std::size_t>(i)], node(t[0]), node(t[1]));
    }
    const auto t = terminals_of(n.pair);
    out += "* the load's network across " + d.output + ", " + n.load.match().title() + ", to the 50 ohm load\n";
    out += match_netlist(n.load.match(), n.f0_ghz, node(t[0]), node(t[1]), "", min_delay_s, device.last_ghz());
    out += ".ends " + subcircuit_name(d) + "\n";
}

}  // namespace

void design_subcircuit(std::string& out, const Device& device, const Design& d, double min_delay_s) {
    if (d.resonator) resonator_subcircuit(out, device, d, min_delay_s);
    else network_subcircuit(out, device, d, min_delay_s);
}

std::string match_netlist(const Match& m, double f0, const std::string& port, const std::string& ground,
                          const std::string& suffix, double min_delay_s, double top_ghz) {
    std::string out, node = port;
    int inner = 0;
    auto next_node = [&] { return "m" + suffix + "_" + std::to_string(++inner); };
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
        const MatchElement& e = m.elements[i];
        const std::string name = std::to_string(i + 1) + suffix;
        out += "* " + std::string(connection_name(e.connection)) + " " + element_kind_words(e.kind) + " " +
               brief(e.value) + " " + e.unit() +
               (e.is_line() ? ", " + brief(e.impedance_ohm) + " ohm, " + brief(e.degrees()) + " deg at f0" : "") + "\n";
        switch (e.kind) {
            case ElementKind::line: {
                const std::string to = next_node();
                line_elements(out, "m" + name, node, to, ground, e.impedance_ohm, delay_s(e, f0), min_delay_s, top_ghz);
                node = to;
                break;
            }
            case ElementKind::open_stub:
            case ElementKind::short_stub: {
                // An open end holds to ground through a resistance too large to matter.
                const std::string end = e.kind == ElementKind::short_stub ? ground : next_node();
                line_elements(out, "m" + name, node, end, ground, e.impedance_ohm, delay_s(e, f0), min_delay_s, top_ghz);
                if (e.kind == ElementKind::open_stub) out += "Rm" + name + " " + end + " " + ground + " 1e12\n";
                break;
            }
            default: {
                const char letter = e.kind == ElementKind::capacitor ? 'C' : e.kind == ElementKind::inductor ? 'L' : 'R';
                const std::string to = e.connection == Connection::series ? next_node() : ground;
                out += std::string(1, letter) + (e.kind == ElementKind::resistor ? "load" + suffix : "m" + name) +
                       " " + node + " " + to + " " + value(si_value(e)) + "\n";
                if (e.connection == Connection::series) node = to;
            }
        }
    }
    return out;
}

double dispersion_degrees(const Device& device, const Match& m, double f0) {
    double worst = 0;
    for (const MatchElement& e : m.elements) {
        if (!e.is_line()) continue;
        for (const auto& p : device.points()) {
            const double f = p.freq_ghz;
            worst = std::fmax(worst, std::fabs(360 * e.value / e.guide_wavelength_at(f) - e.degrees() * f / f0));
        }
    }
    return worst;
}

// The name depends only on the output port or the pair, so names in one deck are unique only if no
// two designs share that.
std::string subcircuit_name(const Design& d) {
    if (d.resonator) return "osc_port" + std::to_string(d.resonator->output_port);
    static const char* kNames[3] = {"osc_bc", "osc_ec", "osc_be"};
    return kNames[static_cast<int>(d.network->pair)];
}

// Compares the dispersive phase with one proportional to frequency, as a constant delay gives. If
// 90 degrees at 10 GHz became 109 at 12 GHz, against 108 for the constant delay, that point would
// contribute 1 degree.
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
