/*
 * Writes the designs as subcircuit text for ngspice. netlist puts out the title and a header, then
 * sends each design to the resonator or the network writer, which append to the same string. Both
 * convert the model's normalised admittances, picofarads and nanohenries to ohm, farad and henry.
 */
#include "circuit/netlist.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "touchstone/text.h"

namespace mirdal::circuit {

namespace {

// Used for the numbers ngspice reads, in plain SI units without a scale suffix.
std::string value(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", x);
    return text;
}

// Only for comment lines, so its rounding to four digits does not reach the simulated circuit.
std::string brief(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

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

// Chains the line from the resonator port, the resonator and the 50 ohm end, with the load at the
// other port. A line of 90 degrees at 10 GHz gets TD = 90 / 360 / 1e10 = 2.5e-11 s.
void resonator_subcircuit(std::string& out, const Device& device, const Design& d) {
    const ResonatorDesign& r = *d.resonator;
    const std::string dp = "d" + std::to_string(r.output_port), dq = "d" + std::to_string(r.resonator_port());
    const double f0 = r.resonator.f0_ghz;
    out += "* Output on port " + std::to_string(r.output_port) + ", the resonator on port " +
           std::to_string(r.resonator_port()) + "; pins d1 d2, ground node 0\n";
    out += ".subckt " + subcircuit_name(d) + " d1 d2\n";
    out += "* the 50 ohm line, " + brief(r.dist_mm) + " mm: " + brief(r.dist_degrees) + " deg at " + brief(f0) +
           " GHz; its delay differs from\n* the dispersive line by at most " + brief(dispersion_degrees(device, r)) +
           " deg over the file's band\n";
    // The delay of the electrical length at f0.
    out += "Tline " + dq + " 0 dr1 0 Z0=50 TD=" + value(degrees_at(r, f0) / 360 / (f0 * 1e9)) + "\n";
    const Resonator& dr = r.resonator;
    out += "* the resonator (RHO " + brief(dr.rho) + ", Q0 " + brief(dr.q0) +
           "): parallel R, L, C in series with the line\n";
    // At resonance L and C cancel and this resistance alone is left in series with the line: 900
    // ohm for a RHO of 0.9.
    out += "Rdr dr1 dr2 " + value(dr.parallel_ohm()) + "\n";
    out += "Ldr dr1 dr2 " + value(dr.nanohenry() * 1e-9) + "\n";
    out += "Cdr dr1 dr2 " + value(dr.picofarad() * 1e-12) + "\n";
    out += "* the line beyond it, ended in 50 ohm\nRterm dr2 0 50\n";
    // g_load is a divisor here, so the load is written only when there is negative conductance to
    // set it. A g_load of 0.5 gives 50 / 0.5 = 100 ohm.
    if (r.has_load()) {
        out += "* the load and the tuning part at port " + std::to_string(r.output_port) + "\n";
        out += "Rload " + dp + " 0 " + value(kZ0 / r.g_load) + "\n";
        out += reactive("tune", r.tuning, dp, "0");
    } else {
        out += "* no load: GNEG is not negative at this RHO\n";
    }
    out += ".ends " + subcircuit_name(d) + "\n";
}

void network_subcircuit(std::string& out, const Design& d) {
    const NetworkDesign& n = *d.network;
    out += "* Load across " + d.output + "; the configuration grounds " + terminal_name(n.grounded) +
           "; pins b c e\n";
    // Returns before .subckt, so such a design leaves only comment lines and its name is not
    // defined in the deck.
    if (!n.has_parts) {
        out += "* no subcircuit: " + n.why_not + "\n";
        return;
    }
    out += ".subckt " + subcircuit_name(d) + " b c e\n";
    static const char* kNames[3] = {"bc", "ec", "be"};
    // The index serves as Pair, as position in branches and as position in kNames, so all three
    // must keep the same order.
    for (int i = 0; i < 3; ++i) {
        const auto t = terminals_of(static_cast<Pair>(i));
        out += reactive(kNames[i], n.branches[static_cast<std::size_t>(i)], terminal_name(t[0]), terminal_name(t[1]));
    }
    const auto t = terminals_of(n.pair);
    out += "Rload " + std::string(terminal_name(t[0])) + " " + terminal_name(t[1]) + " " + value(kZ0 / n.g_load) +
           "\n";
    out += ".ends " + subcircuit_name(d) + "\n";
}

}  // namespace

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
        // A design without a resonator must have its network set, since the other writer
        // dereferences it unchecked.
        if (d.resonator) resonator_subcircuit(out, device, d);
        else network_subcircuit(out, d);
    }
    return out;
}

}  // namespace mirdal::circuit
