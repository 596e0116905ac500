// The text report and the CSV of `mirdal circuit`.
#include "report/circuit_report.h"

#include "report/circuit_in_use.h"
#include "report/circuit_natural.h"
#include "report/scan_output.h"
#include "report/wrap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "microstrip/line.h"
#include "plot/circuit_plot.h"
#include "touchstone/text.h"

namespace mirdal::cli {

using namespace mirdal::points;

using circuit::DeterminantCrossing;
using circuit::StartUp;
using circuit::Verdict;
using circuit::Complex;
using circuit::Design;
using circuit::NetworkDesign;
using circuit::Reactive;
using circuit::ResonatorDesign;
using circuit::Stub;

namespace {

// Nine digits, more than number gives by default, because the report sets frequencies side by side
// that can differ by a small part of a MHz at several GHz.
std::string ghz(double f) { return number(f, 9) + " GHz"; }
std::string y0(double x) { return number(x) + " Y0"; }
// a + i b, or a - i b
std::string complex_words(Complex y) {
    // The sign goes into the operator and fabs takes it off the number; otherwise -0.5 would read
    // "+ i -0.5".
    return number(y.real()) + (y.imag() < 0 ? " - i " : " + i ") + number(std::fabs(y.imag()));
}
std::string y0(Complex y) { return complex_words(y) + " Y0"; }

// The loop's quantity whose crossings locate a start, in the design's
// form: Y_T at the load's terminals, or Z_T at the port.
struct LoopWords {
    std::string name, im, re, load, net, resonance;
    // The name decides the unit, and nothing is converted: x must already be in ohms for Z_T and
    // in units of Y0 for Y_T.
    std::string value(double x) const { return name == "Z_T" ? number(x) + " ohm" : y0(x); }
};
LoopWords loop_words(circuit::CircuitForm f) {
    // The braces fill LoopWords in the order of its fields: name, im, re, load, net, resonance.
    // All are strings, so a field added in the middle would shift the words here without a compile
    // error.
    if (f == circuit::CircuitForm::series)
        return {"Z_T", "Im Z_T", "Re Z_T", "R_L", "net resistance", "series"};
    return {"Y_T", "Im Y_T", "Re Y_T", "G_L", "net conductance", "parallel"};
}

std::string stub_words(const Stub& s) {
    return std::string(s.open ? "an open" : "a short") + " stub of " + number(s.mm) + " mm (" + number(s.degrees) +
           " deg)";
}

// A susceptance as its part: "capacitor 0.3183 pF", a word where it is too
// small to build lumped, and on a line of its own the stub of a shunt part.
std::string part_words(const Reactive& r, const Stub* stub) {
    // Zero is caught before the question of capacitor or inductor, since a zero susceptance is
    // neither and has no value to print.
    if (r.b == 0) return "no part (zero)";
    std::string s =
        r.capacitor() ? "capacitor " + number(r.picofarad()) + " pF" : "inductor " + number(r.nanohenry()) + " nH";
    if (r.too_small()) s += stub ? " (too small to build lumped: use the stub)" : " (too small to build lumped)";
    // The break and the four spaces put the stub under its part, matching the indent network_block
    // gives the line this text ends up in.
    if (stub) s += "\n    or " + stub_words(*stub);
    return s;
}

// An element of the load's network: "a series line of 50 ohm, 2.157 mm
// (26.76 deg, 0.6166 mm wide)", "a shunt capacitor of 0.5 pF".
std::string element_words(const circuit::MatchElement& e) {
    using circuit::ElementKind;
    const std::string how = circuit::connection_name(e.connection);
    // What e.value means depends on the kind: ohms for the resistor, e.unit() for a lumped part,
    // millimetres for a line or stub. The tests run in that order, so the last return sees lines
    // and stubs only.
    if (e.kind == ElementKind::resistor) return "the " + number(e.value) + " ohm load resistor";
    if (!e.is_line())
        return "a " + how + " " + circuit::element_kind_words(e.kind) + " of " + number(e.value) + " " + e.unit();
    // When no strip was found there is no width to show, and the closing bracket belongs to both
    // branches.
    return std::string(e.kind == ElementKind::line ? "a series line" : "a shunt " + circuit::element_kind_words(e.kind)) +
           " of " + number(e.impedance_ohm) + " ohm, " + number(e.value) + " mm (" + number(e.degrees()) + " deg, " +
           (e.strip_found ? number(e.width_mm) + " mm wide)" : "no strip of the line model)");
}

// An element as the chart labels it: "line 2.157 mm", "line 176.6 Ω,
// 7.781 mm", "short stub 0.7888 mm", "shunt L 1.829 nH".
std::string element_label(const circuit::MatchElement& e) {
    using circuit::ElementKind;
    switch (e.kind) {
        case ElementKind::line:
            // A line at exactly kZ0 is the ordinary case and goes unlabelled; any other impedance
            // is written out. The comparison is exact, so a value merely close to kZ0 gets its
            // ohms.
            return "line " + (e.impedance_ohm == circuit::kZ0 ? "" : number(e.impedance_ohm) + " \xce\xa9, ") +
                   number(e.value) + " mm";
        case ElementKind::open_stub:
        case ElementKind::short_stub:
            return circuit::element_kind_words(e.kind) + " " + number(e.value) + " mm";
        case ElementKind::capacitor:
        case ElementKind::inductor:
            return std::string(circuit::connection_name(e.connection)) +
                   (e.kind == ElementKind::capacitor ? " C " : " L ") + number(e.value) + " " + e.unit();
        // The resistor leaves the switch for the return below it, which also gives the function a
        // result for a kind outside the list.
        case ElementKind::resistor: break;
    }
    return number(e.value) + " \xce\xa9";
}

// A network from the device's port (or pair) to the resistor: "from the
// port a series line ..., ... and the 50 ohm load resistor".
std::string network_words(const circuit::Match& m, const char* from) {
    // The first element takes no separator, the last one " and ", those between ", ": three
    // elements read "A, B and C". The test for the first comes first, so a network of one element
    // does not begin with "and".
    std::string text = std::string("from ") + from + " ";
    for (std::size_t k = 0; k < m.elements.size(); ++k)
        text += (k == 0 ? "" : k + 1 == m.elements.size() ? " and " : ", ") + element_words(m.elements[k]);
    return text;
}

// Every network that makes the load from the 50 ohm resistor, the one built
// first, each from the device's port to the resistor, and why any cannot
// be built.
void network_lines(std::string& out, const circuit::LoadNetworks& n, const std::string& where, const char* from,
                   const circuit::Settings& s) {
    const circuit::Match& built = n.match();
    // The reason given for the chosen network depends on two things, whether a form was asked for
    // and whether the network can be built; the four answers keep a forced or unbuildable choice
    // from reading as a normal one.
    std::string why = s.match_form ? "the form asked for (--match)" : "the first that can be built";
    if (!built.buildable)
        why = s.match_form ? "the form asked for (--match), though it cannot be built" : "none can be built: the first";
    line(out, "  The load's network " + where + ", to the 50 ohm load resistor; built: the " + built.title() + ", " +
                  why + " (of " + circuit::build_rules_words(s.rules) + "):");
    // The list keeps the order of n.all and marks the chosen index, so the networks that were
    // passed over stay visible, each with its reason if it cannot be built.
    for (std::size_t i = 0; i < n.all.size(); ++i) {
        const circuit::Match& m = n.all[i];
        line(out, "    " + m.title() + (i == n.chosen ? " (built)" : "") + ": " + network_words(m, from));
        if (!m.buildable) line(out, "      cannot be built: " + m.why_not_buildable);
    }
}

Provenance how_made(const CircuitRun& run) {
    // The text report and the CSV both take their provenance from here, so they cannot disagree.
    // The line model is handed over only when the run has its own; null stands for the built-in
    // one.
    return provenance_of(run.config, run.own_line ? &run.settings.substrate.line : nullptr);
}

// The verdict in words; the JSON's `verdict` names the same five.
const char* verdict_words(Verdict v) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a verdict is added. The return below the switch covers a value outside the
    // enumeration.
    switch (v) {
        case Verdict::starts: return "starts";
        case Verdict::starts_with_spurious: return "starts, with a spurious oscillation";
        case Verdict::does_not_start: return "does not start";
        case Verdict::cannot_judge: return "cannot judge";
        case Verdict::oscillates_elsewhere: return "oscillates, but not as designed";
    }
    return "cannot judge";
}

// Whether the count locates a spurious start at the admittance crossing at f.
bool spurious_at(const StartUp& u, double f) {
    // The comparison is exact, so f must be the stored frequency itself, not one rounded or
    // computed again. Starts without a conductance were placed at a crossing of D and are passed
    // over, as they match no admittance crossing.
    return std::any_of(u.spurious.begin(), u.spurious.end(),
                       [&](const circuit::SpuriousStart& sp) { return sp.conductance_y0 && sp.f_ghz == f; });
}

std::string offset_words(double f, double f0) {
    // GHz become MHz: 10.0025 against 10 reads "2.5 MHz above f0". Equal frequencies would come
    // out as "below", so the caller must treat that case itself, as startup_block does.
    const double mhz = (f - f0) * 1e3;
    return number(std::fabs(mhz), 6) + " MHz " + (mhz > 0 ? "above" : "below") + " f0";
}

void spurious_lines(std::string& out, const StartUp& u) {
    const LoopWords w = loop_words(u.form);
    for (const circuit::SpuriousStart& sp : u.spurious) {
        // An oscillation of the device itself is told apart first, because the circuit's
        // conductance and the neighbouring file points have nothing to explain about it.
        if (sp.device_own) {
            line(out, "    Spurious oscillation near " + ghz(sp.f_ghz) +
                          ": the device's own; alone with 50 ohm at its ports it oscillates there, whatever the "
                          "circuit around it. A part with which the device is stable alone (mirdal feedback --best) "
                          "avoids it.");
            continue;
        }
        std::string s = "    Spurious oscillation at " + ghz(sp.f_ghz);
        // With a conductance the start lies on a zero of the imaginary part and its real part is
        // shown; without one the only location known is where D crosses.
        s += sp.conductance_y0 ? ", " + w.re + " " + w.value(*sp.conductance_y0) : std::string(", where D crosses");
        s += sp.between_measured ? ", between the file's points (nearest measured " + ghz(sp.nearest_measured_ghz) + ")"
                                 : ", at a file's point";
        line(out, s + ".");
    }
}

// What the count rests on and what it finds, the admittance crossings that
// explain it, and the verdict.
void startup_block(std::string& out, const StartUp& u, double f0, bool built) {
    const LoopWords w = loop_words(u.form);
    line(out, u.band_to_ghz > u.band_from_ghz
                  ? "  Start-up check over the file's band, " + ghz(u.band_from_ghz) + " to " + ghz(u.band_to_ghz) + ":"
                  : "  Start-up check at the file's single point, " + ghz(u.band_from_ghz) + ":");
    // Without a load there is no circuit to count, so the block ends with the stored reason and
    // reads none of the count's fields.
    if (!built) {
        line(out, "  Verdict: does not start:");
        line(out, "    " + u.reason + ".");
        return;
    }
    std::string rests = "    the circuit's determinant D = det(I - S_dev S_emb) at " +
                        std::to_string(u.grid_ghz.size()) +
                        (u.grid_ghz.size() == 1 ? " frequency: " : " frequencies: ") + std::to_string(u.file_points) +
                        (u.file_points == 1 ? " of the file's points" : " of the file's points") + " and " +
                        std::to_string(u.interpolated_points) + " interpolated between them";
    // Equal ends mean that no resonance range was refined, and the phrase is left out.
    if (u.resonance_to_ghz > u.resonance_from_ghz)
        rests += ", densest over the resonance from " + ghz(u.resonance_from_ghz) + " to " + ghz(u.resonance_to_ghz);
    line(out, rests);
    // D without a finite value there (the verdict says why) is said so, not printed as a number.
    auto d_words = [](Complex d) {
        return std::isfinite(d.real()) && std::isfinite(d.imag()) ? complex_words(d) : std::string("no finite value");
    };
    // A single grid point has one value of D, read from d_low; d_high is used only where the band
    // has two ends.
    if (u.grid_ghz.size() == 1) line(out, "    D at " + ghz(u.grid_ghz.front()) + ": " + d_words(u.d_low));
    else
        line(out, "    D at " + ghz(u.band_from_ghz) + ": " + d_words(u.d_low) + "; at " + ghz(u.band_to_ghz) + ": " +
                      d_words(u.d_high));
    if (u.determinant_crossings.empty()) line(out, "    D does not cross the negative real axis.");
    for (const DeterminantCrossing& x : u.determinant_crossings)
        line(out, "    D crosses the negative real axis at " + ghz(x.f_ghz) + ", Im D " +
                      (x.direction > 0 ? "rising (+1)" : "falling (-1)") + ", Re D " + number(x.real));
    if (!u.determinant_crossings.empty()) {
        // Where D crosses is where the count sees a turn, not where the
        // circuit oscillates: the two differ by far where D turns slowly.
        std::string what = "    (Where D crosses is a point of the count, not where an oscillation lies";
        // The sentence is built from optional pieces. If the design's oscillation is known, the
        // spurious ones join with ", and"; if not, they follow the opening directly after a colon.
        // The full stop comes last, whichever pieces were used.
        if (u.oscillation_ghz && u.located_by_admittance)
            what += ": the oscillation is at the rising zero of " + w.im + ", " + ghz(*u.oscillation_ghz);
        else if (u.oscillation_ghz)
            what += "; no zero of " + w.im + " locates this one, so it is placed at D's crossing";
        if (!u.spurious.empty())
            what += std::string(u.oscillation_ghz ? ", and" : ":") + " each spurious one is located below";
        line(out, what + ".)");
    }
    // A worked count: two rising crossings and one falling give +1, and twice that is 2 growing
    // natural frequencies, a conjugate pair and so one oscillation. When the count cannot be
    // judged the number is withheld rather than shown with a caveat.
    if (u.verdict != Verdict::cannot_judge) {
        line(out, "    Growing natural frequencies: " + std::to_string(u.growing) +
                      " (twice the signed count of those crossings); exact over the band as long as D makes no "
                      "turn about 0 outside it.");
    }
    if (u.edge_doubt) line(out, "    A start beyond the band cannot be ruled out: " + u.edge_why + ".");
    line(out, u.form == circuit::CircuitForm::series
                  ? "    As the explanation, Im Z_T, the loop's impedance at the port (1/Y_dev + 1/Y_load):"
                  : "    As the explanation, Im Y_T at the load's terminals:");
    if (u.admittance_crossings.empty()) line(out, "    " + w.im + " does not cross zero.");
    for (const circuit::Crossing& x : u.admittance_crossings) {
        std::string s = "    " + w.im + " crosses zero at " + ghz(x.f_ghz) + ", " + (x.slope > 0 ? "rising" : "falling") +
                        ", " + w.re + " " + w.value(x.conductance);
        // The design's own oscillation is tested before the spurious ones, so a crossing gets one
        // label at most. The match is by exact equality, and it is tried only if the oscillation
        // was placed by such a crossing; one placed at D's crossing labels nothing here.
        if (u.located_by_admittance && u.oscillation_ghz && x.f_ghz == *u.oscillation_ghz) s += ": the oscillation";
        else if (spurious_at(u, x.f_ghz))
            s += ": a spurious oscillation";
        line(out, s);
    }
    // The imaginary part also changes sign where it jumps through infinity. These places are
    // listed so that a reader who sees the sign change in the CSV or the plot does not take it for
    // a zero.
    for (double p : u.admittance_poles_ghz)
        line(out, "    " + w.im + " changes sign through a pole of " + w.name + " at " + ghz(p) + " (not a crossing)");
    for (const std::string& n : u.notes) line(out, "    Note: " + n + ".");

    // The three verdicts that give no start as designed finish here. The two that remain, starts
    // and starts_with_spurious, share the lines after the switch.
    switch (u.verdict) {
        case Verdict::cannot_judge:
            line(out, "  Verdict: cannot judge: " + u.reason + "; no claim about spurious starts.");
            return;
        case Verdict::does_not_start:
            line(out, "  Verdict: does not start: " + u.reason + ".");
            return;
        case Verdict::oscillates_elsewhere:
            line(out, "  Verdict: oscillates, but not as designed: " + u.reason + ".");
            spurious_lines(out, u);
            return;
        default: break;
    }
    // The value is read without a test, so whoever sets one of the two starting verdicts must also
    // set oscillation_ghz.
    const double f = *u.oscillation_ghz;
    // Exact equality with f0 gets its own words, since offset_words has none for a zero offset.
    line(out, std::string("  Verdict: ") + verdict_words(u.verdict) + ", at " + ghz(f) +
                  (f == f0 ? ": f0 itself." : ": " + offset_words(f, f0) + " (" + ghz(f0) + ")."));
    std::string net = w.net;
    // Both forms' words begin with "net", so replacing the first letter is enough to open the
    // sentence: "net resistance" becomes "Net resistance".
    net[0] = 'N';
    line(out, "    " + net + " " + w.re + "/" + w.load + " " + number(u.net_conductance) + " (" + w.re + " " +
                  w.value(u.conductance_y0) + "), margin " + number(u.margin) + ";");
    // A start and a stable oscillation are separate findings: the count can show a growing pair
    // while no rising crossing with a negative real part near f0 belongs to it.
    line(out, u.stable ? "    " + w.im + " rises through zero there as at a " + w.resonance +
                             " resonance: a stable oscillation."
                       : "    No rising crossing of " + w.im + " with " + w.re +
                             " < 0 near f0 belongs to the count: the oscillation is not stable as designed.");
    // This is reached only by the verdicts that start, so an empty list can be stated as a result;
    // for a design that cannot be judged the switch has already declined to say so.
    if (u.spurious.empty()) {
        line(out, "    No spurious oscillation: the count has no further growing pair in the band.");
        return;
    }
    spurious_lines(out, u);
}

// Where the count puts the oscillation of a changed board, in a few words.
std::string start_words(const circuit::StartUp& s) {
    // A board that does not start may have no oscillation frequency, so this branch uses the
    // verdict and its reason alone.
    if (!circuit::starts(s))
        return std::string(verdict_words(s.verdict)) + (s.reason.empty() ? "" : ": " + s.reason);
    // The comma closes the longer verdict: "starts at 10 GHz", but "starts, with a spurious
    // oscillation, at 10 GHz". circuit::starts must imply that oscillation_ghz is set.
    return std::string(verdict_words(s.verdict)) + (s.verdict == Verdict::starts ? "" : ",") + " at " +
           ghz(*s.oscillation_ghz) + ", " + loop_words(s.form).net + " " + number(s.net_conductance);
}

// "a series inductor of 1.419 nH"
std::string part_value_words(const circuit::MatchElement& e) {
    return std::string("a ") + circuit::connection_name(e.connection) + " " + circuit::element_kind_words(e.kind) +
           " of " + number(e.value) + " " + e.unit();
}

// The load of a K < 1 design in its form: G_L with the tuning susceptance
// beside it, or R_L with the tuning reactance in series.
std::vector<std::string> form_load_words(const ResonatorDesign& r, const std::string& port_p, const std::string& margin) {
    // form_load changes its meaning with the form. Here it is a conductance in Y0, so 0.5 is
    // 50/0.5 = 100 ohm; in the series form it is a resistance over Z0, so 0.5 is 25 ohm.
    if (r.form == circuit::CircuitForm::parallel)
        return {"Load at " + port_p + ": G_L " + y0(r.form_load) + " (|GNEG|/" + margin + "), " +
                    number(circuit::kZ0 / r.form_load) + " ohm;",
                "Tuning at " + port_p + ": B_L = -BOUT = " + y0(r.tuning.b)};
    // The tuning part must cancel the port's reactance, hence the minus sign: an output impedance
    // of -1.2 + 0.4 i, in units of Z0, asks for -0.4, which is -20 ohm.
    const double x = -r.z_out().imag();
    // A reactance of zero needs no part, and the test keeps series_part from being asked for one.
    return {"Load at " + port_p + ": R_L " + number(circuit::kZ0 * r.form_load) + " ohm (|RNEG|/" + margin +
                "), in series with the tuning part;",
            "Tuning at " + port_p + ": X_L = -XOUT = " + number(circuit::kZ0 * x) + " ohm" +
                (x == 0 ? std::string(", no part") : ", " + part_value_words(circuit::series_part(x, r.resonator.f0_ghz)))};
}

std::string form_words(circuit::CircuitForm f) {
    return f == circuit::CircuitForm::series ? "series (the load in series with the port's impedance)"
                                             : "parallel (the load beside the port's admittance)";
}

// The form the design was not built in, where its network can be built:
// its load, its network and its own verdict.
void alternative_lines(std::string& out, const circuit::AlternativeForm& a, const std::string& port_p,
                       const std::string& margin) {
    const ResonatorDesign& r = a.resonator;
    line(out, "  The other form, " + form_words(r.form) + ", can be built too:");
    // The load's words come from the same function as for the form that was built, and with the
    // same margin, so the two forms can be compared line by line.
    for (const std::string& s : form_load_words(r, port_p, margin)) line(out, "    " + s);
    line(out, "    its network: the " + r.load.match().title() + ", " + network_words(r.load.match(), "the port"));
    line(out, "    its count: " + start_words(a.startup) + ".");
}

void resonator_block(std::string& out, const Design& d, const CircuitRun& run) {
    const ResonatorDesign& r = *d.resonator;
    const int p = r.output_port, q = r.resonator_port();
    const std::string port_p = "port " + std::to_string(p), port_q = "port " + std::to_string(q);
    line(out, "Output on " + port_p + ", the dielectric resonator on " + port_q);
    // At a lossless resonator port GNMAX and B0 have no finite value, so the ideal figures give
    // way to an explanation, and the comparison with the ideal further down is left out by the
    // same test.
    if (r.ideal_unbounded())
        line(out, "  Ideal design: BG " + y0(r.bg) + ", where " + port_q + ", lossless at " + ghz(r.resonator.f0_ghz) +
                      " (Re Y" + std::to_string(q) + std::to_string(q) +
                      " = 0), resonates: GNMAX and B0 grow without bound there");
    else
        line(out, "  Ideal design: GNMAX " + y0(r.gnmax) + ", BG " + y0(r.bg) + ", B0 " + y0(r.b0));
    line(out, "  Resonator: " + number(r.dist_mm) + " mm (" + number(r.dist_degrees) + " deg) from " + port_q +
                  " along the 50 ohm line,");
    line(out, "    the line beyond it ended in 50 ohm");
    const circuit::Resonator& dr = r.resonator;
    line(out, "  Coupling: RHO " + touchstone::shortest(dr.rho) + ", beta " + number(dr.beta()) +
                  ", series resistance " + number(dr.series_ohm()) + " ohm at resonance");
    line(out, "    Q0 " + touchstone::shortest(dr.q0) + ", loaded Q " + number(dr.loaded_q()) + "; as parallel R " +
                  number(dr.parallel_ohm()) + " ohm, L " + number(dr.nanohenry()) + " nH, C " + number(dr.picofarad()) +
                  " pF");
    line(out, "    On the bench: on a matched line it transmits " + number(dr.transmission()) + " (" +
                  number(dr.transmission_db()) + " dB) at resonance");
    line(out, "  At " + port_p + " the device presents GNEG + i BOUT = " + y0(r.y_out));
    if (!r.ideal_unbounded()) line(out, "    (ideal GNMAX + i B0 = " + y0(Complex(r.gnmax, r.b0)) + ")");
    if (!r.threshold_rho) line(out, "  Threshold coupling: none, GNEG is not negative at any RHO at this distance");
    else if (*r.threshold_rho == 0)
        line(out, "  Threshold coupling: none needed, GNEG < 0 already at RHO 0 (a matched line)");
    else {
        // Five digits, or as many as it takes not to read as RHO 1.
        int digits = 5;
        while (digits < 17 && number(*r.threshold_rho, digits) == "1") ++digits;
        // A threshold of 0.999998 would round to 1 at five digits, so the loop goes on to six. The
        // limit of 17 ends it in any case, since no double needs more digits to be told apart.
        line(out, "  Threshold coupling: GNEG < 0 from RHO " + number(*r.threshold_rho, digits) + " on");
    }
    if (!r.has_load()) {
        line(out, "  No load: the circuit does not oscillate at RHO " + touchstone::shortest(dr.rho) +
                      " (GNEG is not negative).");
    } else {
        line(out, "  Form: " + form_words(r.form) + ": " + r.form_why + ".");
        // z_out() is in units of Z0 and is scaled to ohms here. The parallel form needs no such
        // line, because GNEG + i BOUT is already printed above.
        if (r.form == circuit::CircuitForm::series)
            line(out, "  As an impedance the port is RNEG + i XOUT = " + complex_words(circuit::kZ0 * r.z_out()) + " ohm");
        const std::string margin = touchstone::shortest(run.settings.margin);
        for (const std::string& s : form_load_words(r, port_p, margin)) line(out, "  " + s);
        network_lines(out, r.load, "at " + port_p, "the port", run.settings);
    }
    // The check is printed with or without a load; has_load() goes in as the built flag, so a
    // design without one gets the short verdict and its reason. A start-up result must therefore
    // exist in both cases.
    startup_block(out, *d.startup, run.f0_ghz, r.has_load());
    if (d.alternative) alternative_lines(out, *d.alternative, port_p, touchstone::shortest(run.settings.margin));
}

void network_block(std::string& out, const Design& d, const CircuitRun& run) {
    const NetworkDesign& n = *d.network;
    line(out, "Load across " + d.output + ", the configuration grounds " + circuit::terminal_name(n.grounded));
    // These figures are shown only for an active device. The block does not end here for a passive
    // one: the test on has_parts below then gives the reason.
    if (n.active) {
        line(out, "  Base susceptances: BBC " + y0(n.bbc) + ", BEC " + y0(n.bec) + ", BEB " + y0(n.beb));
        line(out, "  On the loaded pair: BADD " + y0(n.badd) + ", BTOT " + y0(n.btot) + ", GMAXL " + y0(n.gmaxl));
    }
    if (!n.has_parts) {
        line(out, "  No parts: " + n.why_not + ".");
        return;
    }
    // The loop index is cast to a Pair and also indexes branches, so the three enumerators must
    // have the values 0 to 2 in the order in which the branches are stored.
    for (int i = 0; i < 3; ++i) {
        const circuit::Pair pair = static_cast<circuit::Pair>(i);
        const Reactive& r = n.branches[static_cast<std::size_t>(i)];
        const std::optional<Stub> stub = circuit::branch_stub(n, pair);
        line(out, std::string("  ") + circuit::pair_name(pair) + ": " + circuit::branch_name(n, pair) + " " + y0(r.b) +
                      ",");
        // part_words gets a pointer into the local optional, which lives until the end of this
        // pass, or null when the branch has no stub.
        line(out, "    " + part_words(r, stub ? &*stub : nullptr));
    }
    // This design comes in the parallel form alone, so the form is mentioned only when the series
    // one was asked for and the reader is owed the reason.
    if (run.settings.form == circuit::CircuitForm::series) line(out, "  Form: parallel: " + n.form_why + ".");
    // The conductance is in Y0, so the ohms are kZ0 over it: 0.02 Y0 is 50/0.02 = 2500 ohm.
    line(out, "  Load across " + d.output + ": G_L " + y0(n.g_load) + " (GMAXL/" +
                  touchstone::shortest(run.settings.margin) + "), " + number(circuit::kZ0 / n.g_load) + " ohm");
    network_lines(out, n.load, "across " + d.output, "the pair", run.settings);
    // A design without parts has returned above, so the circuit is built whenever this line is
    // reached.
    startup_block(out, *d.startup, run.f0_ghz, true);
}

// The closing lines: the designs that start, best first, each with what
// it is ranked by and what of its load's network cannot be built; then
// those that do not start and those that cannot be judged, by name.
void ranking_lines(std::string& out, const std::vector<Design>& designs) {
    const std::vector<std::size_t> order = circuit::ranking(designs);
    // A figure is named where it tells the ranked designs apart, or where
    // there is a single one.
    auto differs = [&](auto figure) {
        // Each ranked design is compared with the first one. With nothing ranked the loop body
        // never runs, so front() is not called on an empty vector, and the result is false.
        for (std::size_t i : order)
            if (figure(designs[i]) != figure(designs[order.front()])) return true;
        return order.size() == 1;
    };
    const bool by_q = differs([](const Design& d) { return circuit::rank_figures(d).loaded_q; });
    // With a design that cannot be judged, nothing says that none starts.
    const bool unjudged = std::any_of(designs.begin(), designs.end(), [](const Design& d) {
        // A design may have no start-up result, so the pointer is tested before its verdict; such
        // a design does not count as unjudged.
        return d.startup && d.startup->verdict == Verdict::cannot_judge;
    });
    // An empty ranking has two meanings. "No design starts" is a claim about all of them, so it
    // gives way to the weaker "is shown to start" as soon as one could not be judged.
    std::string s = !order.empty() ? "Designs that start, best first:"
                    : unjudged     ? "No design is shown to start."
                                   : "No design starts.";
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Design& d = designs[order[k]];
        const circuit::RankFigures f = circuit::rank_figures(d);
        std::string item = " " + d.output + " (" + circuit::tier_words(f.tier) + "; " +
                           (d.network ? "GMAXL " : "|GNEG| ") + y0(f.conductance_y0);
        if (f.above_threshold) item += ", RHO " + number(*f.above_threshold) + " above its threshold";
        if (by_q && f.loaded_q) item += ", loaded Q " + number(*f.loaded_q);
        if (!f.buildable) item += "; cannot build " + f.cannot_build;
        item += std::string(")") + (k + 1 < order.size() ? "," : ".");
        // Items are kept whole: when the next one would pass 80 columns, the line so far is
        // written and a new one begun. Each item starts with a space, so a continued line is
        // indented by three.
        if (s.size() + item.size() > 80) {
            line(out, s);
            s = "  ";
        }
        s += item;
    }
    line(out, s);
    // The verdicts that are not ranked are walked in a fixed order, one line each, and a verdict
    // no design has gets no line. The two that start are missing here because those designs belong
    // to the ranking above.
    for (Verdict v : {Verdict::oscillates_elsewhere, Verdict::does_not_start, Verdict::cannot_judge}) {
        std::string names;
        for (const Design& d : designs) {
            // A design without a start-up result had nothing to check, for instance no parts, and
            // is listed among those that do not start.
            const Verdict dv = d.startup ? d.startup->verdict : Verdict::does_not_start;
            if (dv == v) names += (names.empty() ? " " : ", ") + d.output;
        }
        const char* head = v == Verdict::cannot_judge           ? "Cannot be judged, not ranked:"
                           : v == Verdict::oscillates_elsewhere ? "Oscillate, but not as designed, not ranked:"
                                                                : "Do not start, not ranked:";
        if (!names.empty()) line(out, head + names + ".");
    }
}

// Negative numbers bring their own sign and zero gets none, so that 0 does not read as a change
// upwards.
std::string signed_number(double x) { return (x > 0 ? "+" : "") + number(x); }

std::string step_words(const circuit::Quantity& q) {
    // The unit is a C string whose first character is tested, so a quantity without a unit gets no
    // trailing space. The pointer itself must not be null.
    return q.name + " " + number(q.step) + (*q.unit ? std::string(" ") + q.unit : "");
}


void sensitivity_lines(std::string& out, const circuit::Assessment& a, const LoopWords& w) {
    const auto& s = a.sensitivities;
    // At most five are shown, fewer when there are fewer quantities, and the headings print this
    // number rather than a fixed five.
    const std::size_t shown = std::min<std::size_t>(5, s.size());
    line(out, "  Sensitivities of f0 and of the " + w.net + " " + w.re + "/" + w.load + ", of " +
                  std::to_string(s.size()) + " quantities\n    (each moved by its step, the rest as built, counted again):");
    // The text needs a name of its own: the loop keeps a pointer to its characters, which would
    // dangle if it were taken from a temporary string.
    const std::string changes = "changes of the " + w.net;
    for (const auto& [by, what] : {std::pair{circuit::Shift::f0, "shifts of f0"},
                                   std::pair{circuit::Shift::net_conductance, changes.c_str()}}) {
        line(out, "    the " + std::to_string(shown) + " largest " + what + ":");
        // The list is ordered afresh for each of the two figures, so a quantity can appear in both
        // lists, in one or in neither. The order holds indices into s, and at least the number
        // shown is expected of it.
        const std::vector<std::size_t> order = circuit::largest(s, by);
        for (std::size_t k = 0; k < shown; ++k) {
            const circuit::Sensitivity& x = s[order[k]];
            std::string t = "      " + step_words(x.quantity) + ": ";
            // The missing f0 shift stands for both figures: the change in conductance is read
            // without a test of its own and must be set whenever the shift is.
            if (!x.delta_f0_mhz) t += "no start either way";
            else
                t += "f0 " + signed_number(*x.delta_f0_mhz) + " MHz, " + w.net + " " +
                     signed_number(*x.delta_net_conductance) + (x.still_starts ? "" : "; stops the start one way");
            line(out, t);
        }
    }
}

// Items after a head, comma-separated, each line within 80 columns and
// broken between items only.
void item_lines(std::string& out, std::string head, const std::vector<std::string>& items, const std::string& indent) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string item = " " + items[k] + (k + 1 < items.size() ? "," : "");
        // The second condition stops an item wider than the line from flushing a line that holds
        // nothing but the indent; such an item is placed there and runs over the 80 columns.
        if (head.size() + item.size() > 80 && head.size() > indent.size()) {
            line(out, head);
            head = indent;
        }
        head += item;
    }
    line(out, head);
}

std::vector<std::string> tolerance_items(const circuit::Tolerances& t) {
    // Each string is one item that item_lines will not split, so the two S tolerances, in dB and
    // degrees, share an item and stay on one line.
    return {"length " + number(t.length_um) + " um", "parts " + number(t.part_percent) + " %",
            "load " + number(t.load_percent) + " %", "ER " + number(t.er_percent) + " %",
            "H " + number(t.h_percent) + " %", "RHO " + number(t.rho), "Q0 " + number(t.q0_percent) + " %",
            "DR frequency " + number(t.dr_percent) + " %", "S " + number(t.s_db) + " dB and " + number(t.s_deg) + " deg"};
}

// On a design without a resonator: which of the resonator's tolerances have
// nothing to move.
std::string unused_terms_note(const Design& d, const circuit::Tolerances& t) {
    const std::vector<std::string> terms = circuit::resonator_terms_unused(d, t);
    std::string s;
    for (std::size_t k = 0; k < terms.size(); ++k)
        s += (k == 0 ? "" : k + 1 == terms.size() ? " and " : ", ") + terms[k];
    // With no unused terms the result is empty, which the caller takes as "no note", so the
    // brackets must not be added before this test.
    if (terms.empty()) return s;
    return "(" + s + (terms.size() == 1 ? " does" : " do") + " not apply: the design has no resonator.)";
}

template <class Count>
std::string boards(Count n) {
    return std::to_string(n) + (n == 1 ? " board" : " boards");
}

// The argument is a fraction between 0 and 1: 0.973 reads 97.3 %.
std::string percent(double p) { return number(100 * p) + " %"; }

void monte_carlo_lines(std::string& out, const circuit::MonteCarlo& m, const CircuitRun& run, const LoopWords& w) {
    // The seed is printed in either case, and a drawn one also with the option that repeats it,
    // since the figures below cannot be reproduced without it.
    line(out, "  Monte Carlo: " + std::to_string(m.trials) + " boards, seed " + std::to_string(m.seed) +
                  (run.seed_given ? "" : " (drawn: --seed " + std::to_string(m.seed) + " repeats it)") + ",");
    line(out, "    every quantity uniform within its tolerance, nothing redesigned:");
    const auto [lo, hi] = m.p_start_interval;
    line(out, "    starts in " + percent(m.p_start) + " (95 % interval " + percent(lo) + " to " + percent(hi) + "),");
    line(out, "    a spurious oscillation in " + percent(m.p_spurious) +
                  (m.cannot_judge ? ", " + boards(m.cannot_judge) + " the count cannot judge" : ""));
    // The statistics below cover the boards that start. Without one there is no mean or quantile
    // to take, so the block ends here.
    if (m.f0_ghz.count() == 0) {
        line(out, "    No board starts.");
        return;
    }
    // The spread is held in GHz like the mean but is shown in MHz: a sigma of 0.002 reads 2 MHz.
    line(out, "    f0 mean " + ghz(m.f0_ghz.mean()) + ", standard deviation " + number(m.f0_ghz.sigma() * 1e3) +
                  " MHz,");
    line(out, "      1 % to 99 %: " + ghz(m.f0_ghz.quantile(0.01)) + " to " + ghz(m.f0_ghz.quantile(0.99)));
    line(out, "    " + w.net + " " + w.re + "/" + w.load + ", 1 % to 99 %: " + number(m.net_conductance.quantile(0.01)) + " to " +
                  number(m.net_conductance.quantile(0.99)));
    // Retuning by DIST makes sense only for a design that has that length to change. Boards that
    // start can still all fail to come back to f0, which is why the retuned count is tested
    // separately for zero.
    if (!m.retunable) return;
    std::string t = "    the change of DIST that brings f0 back, 1 % to 99 %:\n      ";
    if (m.retune_mm.count() == 0) t += "none found within a quarter wave";
    else t += number(m.retune_mm.quantile(0.01)) + " to " + number(m.retune_mm.quantile(0.99)) + " mm";
    // The boards left out of the quantiles are counted here, so that a narrow range is not read as
    // holding for every board.
    if (m.not_retuned) t += " (" + boards(m.not_retuned) + " not within a quarter wave)";
    line(out, t);
}

void fragility_block(std::string& out, const Design& d, const circuit::Assessment& a, const CircuitRun& run) {
    const circuit::Fragility& f = a.fragility;
    // A design without a start-up result still needs words for its loop, and the parallel form's
    // are used.
    const LoopWords w = loop_words(d.startup ? d.startup->form : circuit::CircuitForm::parallel);
    // A design that was not judged skips the sensitivities and the verdict but not the rest:
    // positions and Monte Carlo have their own tests below and are printed if they were computed.
    if (!f.judged) {
        line(out, d.startup && d.startup->verdict == Verdict::cannot_judge
                      ? "  Fragility: not judged, the start-up check cannot judge the design as built."
                      : "  Fragility: not judged, the design does not start as built.");
    } else {
        sensitivity_lines(out, a, w);
        // The half bandwidth is the yardstick for the shifts: at f0 = 10 GHz and a loaded Q of
        // 1000 it is 10000/(2 x 1000) = 5 MHz.
        line(out, std::string("  Fragile: ") + (f.fragile ? "yes" : "no") + "; half bandwidth f0/(2 Q_L) " +
                      number(f.half_bandwidth_mhz) + " MHz (" +
                      (d.resonator ? "the resonator's loaded Q " : "the network's own Q ") + number(f.loaded_q) +
                      (f.loaded_q < circuit::kLeastResonatorQ ? ": no resonator worth the name" : "") + "),");
        item_lines(out, "    at the tolerances", tolerance_items(run.request.tolerances), "     ");
        if (const std::string note = unused_terms_note(d, run.request.tolerances); !note.empty())
            line(out, "    " + note);
        // A fragile design lists its reasons. One that is not gives the combined shift instead, in
        // which shifts of 3 and 4 MHz add up to 5 and not to 7.
        if (f.fragile) line(out, "    because:");
        for (const std::string& why : f.because) line(out, "      " + why);
        if (!f.fragile)
            line(out, "    it starts at every end, and the shifts together (root sum of squares) are " +
                          number(f.combined_shift_mhz) + " MHz.");
    }
    if (!a.positions.empty()) {
        line(out, "  Where the resonator can go (each DIST + k lambda_g/2 presents the same");
        line(out, "    termination at f0; the longer line adds its own phase slope):");
        // The names are indexed by the number of half guide wavelengths added, so an entry of
        // a.positions must have half_waves from 0 to 2. The clearing position may go beyond and is
        // checked for it.
        static const char* const kNames[3] = {"DIST", "DIST + lambda_g/2", "DIST + lambda_g"};
        for (const circuit::Position& p : a.positions)
            line(out, "    " + number(p.dist_mm) + " mm (" + kNames[p.half_waves] + "): " + start_words(p.start_up));
        // A clearing position is an answer to the puck's size and gap, so run.request.puck is read
        // without a test and must be set whenever a.clearing is.
        if (a.clearing) {
            const auto [diameter, gap] = *run.request.puck;
            const circuit::Position& p = *a.clearing;
            // Beyond the three named positions the text is made from the number: 3 half waves read
            // "DIST + 3 lambda_g/2".
            std::string where = p.half_waves < 3 ? std::string(kNames[p.half_waves])
                                                 : "DIST + " + std::to_string(p.half_waves) + " lambda_g/2";
            // The distance is to the puck's centre, so its near edge lies half a diameter closer:
            // at 20 mm a puck of 6 mm has its edge at 17 mm. A position beyond the three named
            // ones brings its own count along.
            line(out, "    A puck of " + number(diameter) + " mm keeps " + number(gap) +
                          " mm from the device's reference plane first at " + number(p.dist_mm) + " mm (" + where +
                          ", its edge at " + number(p.dist_mm - diameter / 2) + " mm)" +
                          (p.half_waves < 3 ? "." : ": " + start_words(p.start_up) + "."));
        }
    }
    if (a.monte_carlo) monte_carlo_lines(out, *a.monte_carlo, run, w);
}

}  // namespace

std::string own_statement(const circuit::OwnFrequencies& own) {
    // The three states are tested in turn: not known, known but not counted, counted. The number
    // of growing frequencies means something only in the last, so it must not be read before both
    // tests have passed.
    if (!own.known) return std::string("The device's natural frequencies are ") + circuit::kMeasuredAssumption + ".";
    if (!own.counted)
        return "The file's device alone: its own natural frequencies were not counted when the file was written (" +
               own.why_not + "), so no count on it can be judged.";
    // P is the device's own share of growing frequencies and N the turns found for the circuit. A
    // device that is not stable alone therefore changes each count below, which is why this
    // statement comes before the designs.
    return "The file's device alone with 50 ohm at its ports (its own line, P): " +
           (own.growing == 0 ? std::string("stable, no growing natural frequency")
                             : "it oscillates, " + circuit::own_words(own)) +
           "; every count below is N + P (counted on " + own.counted_on + ").";
}

std::string text_report(const CircuitRun& run) {
    std::string out;
    const PointDesign& row = run.row;
    const Provenance how = how_made(run);
    line(out,
         "Circuit of " + touchstone::printable_name(run.file) + " at " + ghz(run.f0_ghz) + " (" + how.program + ")");
    line(out, "  configuration " + how.configuration + "; Y0 = 1/(50 ohm) = 20 mS");
    // For a derived device two separate statements follow: the derived one alone here, and below
    // it the file's own device, on which the counts rest. The derived device's result is for
    // information and does not enter N + P.
    if (run.derived_by) {
        line(out, "  Designed on " + designed_on(run) + ", as mirdal feedback writes it; every count on the device "
                  "as measured, the part in the embedding (its terminals tied to ground through the part and the "
                  "circuit), nothing assumed of the derived device.");
        line(out, "  The derived device alone with 50 ohm at its ports: " +
                      (!run.derived_alone.counted ? "not counted: " + run.derived_alone.why_not
                       : run.derived_alone.growing == 0
                           ? std::string("stable, no growing natural frequency")
                           : "it oscillates, " + circuit::own_words(run.derived_alone) +
                                 "; a part with which it is stable alone (mirdal feedback --best) avoids that") +
                      ".");
    }
    line(out, "  " + own_statement(run.own));
    // After a fault there are no designs to print. The header has been written already, so the
    // report still says which file, frequency and configuration failed.
    if (row.fault) {
        line(out, "No design exists at this frequency: the run ends with its error report,");
        line(out, "  " + status_text(row));
        return out;
    }
    const MicrostripLine& l = run.settings.substrate.line;
    line(out, "Substrate: ER " + number(l.ER) + ", H " + number(l.H) + " mm" + (run.own_line ? "" : " (built in)") +
                  "; the 50 ohm line " + number(run.settings.substrate.width_mm(circuit::kZ0)) + " mm wide,");
    line(out, "  guide wavelength " + number(run.settings.substrate.guide_wavelength_mm(run.f0_ghz)) + " mm at " +
                  ghz(run.f0_ghz));
    line(out, "K = " + number(row.K, 5) + ": " +
                  (row.below_one() ? "one-susceptance oscillators with a dielectric resonator"
                                   : "three-admittance networks around the device"));
    // The results lie in vectors beside run.designs and share its index. They can be shorter when
    // a calculation was not asked for, so each is checked against its size before it is read.
    for (std::size_t i = 0; i < run.designs.size(); ++i) {
        const Design& d = run.designs[i];
        line(out, "");
        if (d.resonator) resonator_block(out, d, run);
        else network_block(out, d, run);
        // The fit is dereferenced without a test, so a run that fills run.natural must also hold
        // run.fit.
        if (i < run.natural.size()) natural_block(out, run.natural[i], *run.fit);
        // The simulation belongs to one design and is printed under it alone. When no design was
        // picked the comparison fails for every index, and the section follows after the loop.
        if (run.simulation && run.simulated == i) {
            // The simulated power is set against the estimate of the same design; if that design
            // has no in-use results the estimate is passed on as absent and the comparison is left
            // out.
            const auto* u = i < run.in_use.size() && run.in_use[i] ? &*run.in_use[i] : nullptr;
            simulation_block(out, *run.simulation, u ? u->output_power.load_power_dbm : std::nullopt);
        }
        if (i < run.assessments.size() && run.assessments[i]) fragility_block(out, d, *run.assessments[i], run);
        if (i < run.in_use.size() && run.in_use[i])
            in_use_block(out, *run.in_use[i], d.resonator.has_value(), run.config);
    }
    line(out, "");
    // A simulation tied to no design would otherwise vanish without a word; printed here, it still
    // tells its reason.
    if (run.simulation && !run.simulated) simulation_block(out, *run.simulation, std::nullopt);
    line(out, "Not judged here (look for it in a transient of the deck with the device's own model):");
    for (const circuit::NotJudged& n : circuit::kNotJudged)
        line(out, std::string("  - ") + n.what + "; look for " + n.look_for + ".");
    line(out, "");
    ranking_lines(out, run.designs);
    return out;
}

namespace {

// A value that is not finite (where the line model gives no guide
// wavelength) is an empty cell.
void csv_number(std::string& out, double x) {
    // The comma is written before the test, so a cell left empty keeps its place and the columns
    // after it do not shift.
    out += ',';
    if (std::isfinite(x)) out += text::shortest(x);
}

}  // namespace

std::string csv_report(const CircuitRun& run) {
    std::string out =
        "file,configuration,line,program,design,frequency [GHz],Re Y_device [Y0],Im Y_device [Y0],Re Y_load [Y0],Im "
        "Y_load [Y0],Re Y_T [Y0],"
        "Im Y_T [Y0],Re Y_termination [Y0],Im Y_termination [Y0]\r\n";
    // The cells shared by all rows are made once. csv_provenance has to supply configuration, line
    // and program with their leading comma, for the row to match the header; the comma added here
    // leads up to the design's name.
    const std::string file = csv_quoted(run.file) + csv_provenance(how_made(run)) + ",";
    for (const Design& d : run.designs) {
        for (const circuit::GridPoint& g : circuit::grid_of(*run.device, d)) {
            out += file;
            out += d.output;
            csv_number(out, g.f_ghz);
            // The order device, load, total must follow the header, which names a real and an
            // imaginary column for each.
            for (Complex y : {g.y.device, g.y.load, g.y.total}) {
                csv_number(out, y.real());
                csv_number(out, y.imag());
            }
            if (d.resonator) {
                csv_number(out, g.y.termination.real());
                csv_number(out, g.y.termination.imag());
            } else {
                // Only a resonator design has a termination. Two bare commas stand for its two
                // empty cells, so that every row has the header's 14 columns.
                out += ",,";
            }
            out += "\r\n";
        }
    }
    return out;
}

std::string netlist_title(const CircuitRun& run) {
    // The plot uses this title too, so a netlist and a picture of the same run carry the same
    // name. The frequency is written by shortest and not rounded to a few digits.
    return "mirdal circuit " + touchstone::printable_name(run.file) +
           (run.derived_by ? ", " + run.derived_by->words() + "," : std::string()) + " at " +
           touchstone::shortest(run.f0_ghz) + " GHz, configuration " + std::to_string(run.config);
}

std::string designed_on(const CircuitRun& run) {
    if (!run.derived_by) return "the device of " + touchstone::printable_name(run.file);
    return "the device of " + touchstone::printable_name(run.file) + " (measured in configuration " +
           std::to_string(run.derived_by->config) + ") " + run.derived_by->words();
}

namespace {

// The Monte Carlo's f0 (from the design's, in MHz) and net conductance.
std::vector<plot::Histogram> histograms(const circuit::MonteCarlo& m, const LoopWords& w) {
    // Without a starting board there is nothing to put in bins, and an empty result leaves the
    // drawing without histograms.
    if (m.f0_ghz.count() == 0) return {};
    constexpr int kBins = 40;
    const std::string boards = " of the " + std::to_string(m.f0_ghz.count()) + " boards that start (of " +
                               std::to_string(m.trials) + ", seed " + std::to_string(m.seed) + ")";
    // Both spreads use the same number of bins. The heading gives the boards that start and the
    // boards tried, as the bars cover only the former.
    const circuit::Spread::Bins f = m.f0_ghz.bins(kBins), g = m.net_conductance.bins(kBins);
    const double f0 = m.f0_ghz.reference();
    // The frequency axis is shifted to the design's f0 and scaled to MHz, so a left edge of 9.995
    // against 10 GHz is drawn at -5 and the reference mark is 0. The second histogram keeps its
    // own scale and reference.
    return {{"f0" + boards, "f \xe2\x88\x92 f0 (MHz), f0 " + number(f0, 9) + " GHz as designed", (f.from - f0) * 1e3,
             (f.to - f0) * 1e3, f.counts, f.below, f.above, 0.0},
            {"N" + w.net.substr(1) + " " + w.re + "/" + w.load + boards, w.re + "/" + w.load + " at the oscillation", g.from, g.to, g.counts, g.below,
             g.above, m.net_conductance.reference()}};
}

}  // namespace

std::string plot_svg(const CircuitRun& run) {
    std::vector<plot::CircuitCurve> curves;
    // The index also leads into the assessments and the in-use results. A design without a
    // start-up result is passed over but still uses up its number, so the later ones keep their
    // partners.
    for (std::size_t k = 0; k < run.designs.size(); ++k) {
        const Design& d = run.designs[k];
        if (!d.startup) continue;
        const StartUp& u = *d.startup;
        plot::CircuitCurve curve;
        curve.output = d.output;
        curve.f0_ghz = run.f0_ghz;
        // Four points to each interval of the count's grid, so that the
        // curves are smooth where the grid is sparse.
        const bool series = u.form == circuit::CircuitForm::series;
        // Name and unit are set for the series form alone; the parallel form relies on what
        // CircuitCurve holds from the start.
        if (series) {
            curve.quantity = "Z_T";
            curve.unit = "ohm";
        }
        for (const circuit::GridPoint& g : circuit::grid_of(*run.device, d, 4)) {
            curve.freq_ghz.push_back(g.f_ghz);
            curve.gamma_load.push_back(circuit::reflection(g.y.load));
            // The inverse of the device's reflection is stored because an oscillation requires the
            // product of the two reflections to be 1: the load's curve and this one meet at the
            // same frequency where the loop closes.
            curve.inv_gamma_device.push_back(1.0 / circuit::reflection(g.y.device));
            // In the series form this vector holds ohms despite its name. The two impedances are
            // added: -0.5 and 0.4 Y0 give 50 x (-2 + 2.5) = 25 ohm.
            curve.y_total_y0.push_back(series ? circuit::kZ0 * (1.0 / g.y.device + 1.0 / g.y.load) : g.y.total);
        }
        // Each crossing carries the marks the text report gives it, by the same exact comparisons,
        // so the picture and the report name the same point as the oscillation.
        for (const circuit::Crossing& x : u.admittance_crossings)
            curve.crossings.push_back({x.f_ghz, x.conductance, x.slope, x.can_start(),
                                       u.located_by_admittance && u.oscillation_ghz == x.f_ghz,
                                       spurious_at(u, x.f_ghz)});
        // start_words adds the reason to a verdict that is not a start, which can be long, so the
        // plot takes the bare verdict there.
        curve.verdict = circuit::starts(u) ? start_words(u) : std::string(verdict_words(u.verdict));
        curve.judged = u.verdict != Verdict::cannot_judge;
        curve.dense_from_ghz = u.resonance_from_ghz;
        curve.dense_to_ghz = u.resonance_to_ghz;
        // A design without a load has no network, and the pointer is then null; its curves are
        // drawn without a matching path.
        if (const circuit::LoadNetworks* load = d.load_networks()) {
            const circuit::Match& m = load->match();
            curve.match_title = m.title();
            // The path is taken at f0 alone, one step for each element passed. Each step's
            // admittances become reflections, the quantity the chart is drawn in, and step.element
            // leads back to the part for its label.
            for (const circuit::PathStep& step : m.path_at(run.f0_ghz, 0.01)) {
                const circuit::MatchElement& e = m.elements[step.element];
                plot::ChartStep drawn{element_label(e), element_words(e), {}};
                for (Complex y : step.admittances) drawn.gamma.push_back(circuit::reflection(y));
                curve.match_path.push_back(std::move(drawn));
            }
        }
        if (k < run.assessments.size() && run.assessments[k] && run.assessments[k]->monte_carlo)
            curve.histograms = histograms(*run.assessments[k]->monte_carlo, loop_words(u.form));
        // The noise curve needs a noise figure; in-use results without one leave the noise vectors
        // empty.
        if (k < run.in_use.size() && run.in_use[k] && run.in_use[k]->phase_noise.noise_figure_db) {
            const circuit::PhaseNoise& pn = run.in_use[k]->phase_noise;
            curve.noise_offsets_hz = circuit::curve_offsets_hz();
            for (double fm : curve.noise_offsets_hz) curve.noise_dbc_per_hz.push_back(pn.at(fm));
            curve.noise_note = phase_noise_note(pn);
            // When the flicker corner is known only as a range, a second curve is drawn for its
            // lower end, with one value per offset as in the first. The labels give the upper end
            // to the main curve and the lower end to this one.
            if (pn.flicker_from == circuit::PhaseNoise::FlickerFrom::range) {
                for (double fm : curve.noise_offsets_hz)
                    curve.noise_low_corner_dbc_per_hz.push_back(pn.at(fm, pn.flicker_range_hz.first));
                curve.noise_corner = hertz(pn.flicker_range_hz.second);
                curve.noise_low_corner = hertz(pn.flicker_range_hz.first);
            }
        }
        curves.push_back(std::move(curve));
    }
    std::ostringstream out;
    plot::write_circuit_svg(out, netlist_title(run), curves);
    return out.str();
}

}  // namespace mirdal::cli
