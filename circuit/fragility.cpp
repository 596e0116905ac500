/*
 * Changes the quantities of an oscillator design one at a time, builds the changed board and
 * solves its start-up again, to see how far the oscillation moves or whether it stops. quantities
 * fixes the list and its order; a vector of changes in that same order goes with it into Board,
 * which applies them to the design and the device. sensitivities uses the list's own small steps,
 * while fragility uses the given tolerances and weighs the shifts against half the loaded
 * bandwidth. Shifts are formed only from solutions that pass starts, since the oscillation
 * frequency is optional. The functions at the end move a resonator along its line, by half waves
 * or to the distance that suits a wanted frequency.
 */
#include "circuit/fragility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "circuit/in_use.h"
#include "microstrip/line.h"
#include "text/numbers.h"

namespace mirdal::circuit {

namespace {

const char* const kSNames[4] = {"S11", "S21", "S12", "S22"};

std::string part_name(const Reactive& r, const std::string& where) {
    return std::string(r.capacitor() ? "capacitor" : "inductor") + " " + where;
}

// A part's value (pF or nH) changed by percent: a capacitor's susceptance
// grows with it, an inductor's shrinks.
void change_part(Reactive& r, double percent) {
    // The change acts on the susceptance b, not on the value itself: at +5 % a capacitor's b is
    // multiplied by 1.05 and an inductor's divided by 1.05.
    const double k = 1 + percent / 100;
    r.b = r.capacitor() ? r.b * k : r.b / k;
}

// A strip as etched, W/H u on the substrate of strip, on that substrate
// with ER and H changed by their percentages: its impedance and static
// permittivity move as the line model moves them from the design's values.
void etch_on_changed(MicrostripLine& strip, double& ohm, double u, double er_percent, double h_percent) {
    const double er = strip.ER, h = strip.H;
    // The etched width stays fixed, so W/H falls as the substrate thickens: u = 2.2 with H up 10 %
    // becomes 2.0.
    const double er2 = er * (1 + er_percent / 100), h2 = h * (1 + h_percent / 100), u2 = u * h / h2;
    const microstrip::QuasiStatic before = microstrip::quasi_static(er, u), after = microstrip::quasi_static(er2, u2);
    // Only the ratio of the model's two results is applied to the design's figures, so with both
    // percentages zero the strip and its impedance stay as they were, even where the design's
    // values came from a finer model than the quasi-static one.
    strip = {static_cast<Real>(er2),
             static_cast<Real>(strip.EEFF0 * after.effective_permittivity / before.effective_permittivity),
             static_cast<Real>(h2)};
    ohm *= after.impedance / before.impedance;
}

// The lines of the load's network on the changed substrate.
void change_substrate(Match& m, double er_percent, double h_percent) {
    // The ratio u is worked out from the design's H before the call overwrites e.strip; width_mm
    // itself is left alone, being what was etched.
    for (MatchElement& e : m.elements)
        if (e.is_line()) etch_on_changed(e.strip, e.impedance_ohm, e.width_mm / e.strip.H, er_percent, h_percent);
}

// The board's substrate with ER and H changed: the resonator's 50 ohm line
// as etched for the design, and the load's lines.
void change_substrate(ResonatorDesign& r, double er_percent, double h_percent) {
    // The width ratio has to be taken from the design's ER, before the next line changes it: the
    // line was laid out for 50 ohm on the nominal substrate and keeps that width on the changed
    // one.
    const double u = microstrip::width_ratio_for(r.substrate.line.ER, kZ0);
    etch_on_changed(r.substrate.line, r.line_ohm, u, er_percent, h_percent);
    // The load's lines carry their own strip data, so changing the resonator's substrate does not
    // reach them.
    if (r.has_load()) change_substrate(r.load.match(), er_percent, h_percent);
}

// Tells quantities whether ER and H can matter to a network design, whose substrate enters through
// the load's lines.
bool has_lines(const Match& m) {
    return std::any_of(m.elements.begin(), m.elements.end(), [](const MatchElement& e) { return e.is_line(); });
}

// The lines and parts of a load's network as quantities, the resistor as
// the load.
void match_quantities(std::vector<Quantity>& q, const Match& m) {
    // The index stored with each quantity is the element's position in m.elements, which
    // Board::element uses to find it again; the elements must therefore not be reordered between
    // listing and applying.
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
        const MatchElement& e = m.elements[i];
        const int index = static_cast<int>(i);
        const std::string name =
            std::string(connection_name(e.connection)) + " " + element_kind_words(e.kind) + " of the load's network";
        if (e.kind == ElementKind::resistor) q.push_back({QuantityKind::load, index, "load", 1, "%"});
        else if (e.is_line()) q.push_back({QuantityKind::match_length, index, name, 10, "um"});
        else q.push_back({QuantityKind::match_part, index, name, 1, "%"});
    }
}

// How far a board's oscillation lies from the design's, less the shift of
// the board's puck: what the resonator does not hold.
double held_shift_mhz(const StartUp& s, const StartUp& nominal, const Board& board, const Design& design) {
    // With a puck moved from 10 GHz to 10.01 GHz and an oscillation that follows by 9.8 MHz, the
    // result is 9.8 - 10 = -0.2 MHz. Both solutions must have an oscillation frequency, which the
    // caller ensures through starts.
    const double puck_mhz =
        board.resonator() ? (board.resonator()->resonator.f0_ghz - design.resonator->resonator.f0_ghz) * 1e3 : 0;
    return (*s.oscillation_ghz - *nominal.oscillation_ghz) * 1e3 - puck_mhz;
}

std::string number_text(double x) { return text::significant(x, 4); }

// "+-25 um", "+-5 %", "+-0.01"
std::string tolerance_text(double t, const char* unit) {
    return "+-" + number_text(t) + (*unit ? std::string(" ") + unit : std::string());
}

}  // namespace

// The order of this list is the order of the values given to Board, so both must come from the
// same device and design. The number in each entry is the step for sensitivities, in the unit
// beside it; fragility takes its change from tolerance_of instead. A new kind also needs a case in
// Board's constructor and in tolerance_of.
std::vector<Quantity> quantities(const Device& device, const Design& d) {
    std::vector<Quantity> q;
    if (d.resonator) {
        const ResonatorDesign& r = *d.resonator;
        q.push_back({QuantityKind::distance, 0, "DIST", 10, "um"});
        if (r.has_load()) match_quantities(q, r.load.match());
        q.push_back({QuantityKind::er, 0, "ER", 1, "%"});
        q.push_back({QuantityKind::h, 0, "H", 1, "%"});
        q.push_back({QuantityKind::rho, 0, "RHO", 0.001, ""});
        q.push_back({QuantityKind::q0, 0, "Q0", 10, "%"});
        q.push_back({QuantityKind::dr, 0, "DR frequency", 0.1, "%"});
    } else if (d.network && d.network->has_parts) {
        const NetworkDesign& n = *d.network;
        for (int i = 0; i < 3; ++i) {
            const Reactive& r = n.branches[static_cast<std::size_t>(i)];
            // A branch with b = 0 holds no part, and a percentage of it would change nothing. The
            // index kept is the branch's own, not its place among the parts found.
            if (r.b != 0) q.push_back({QuantityKind::part, i, part_name(r, pair_name(static_cast<Pair>(i))), 1, "%"});
        }
        match_quantities(q, n.load.match());
        if (has_lines(n.load.match())) {
            q.push_back({QuantityKind::er, 0, "ER", 1, "%"});
            q.push_back({QuantityKind::h, 0, "H", 1, "%"});
        }
    }
    // The index follows kSNames, S11, S21, S12, S22, and Board uses it unchanged as the index into
    // the scale and turn arrays of SChange.
    for (int i = 0; i < 4; ++i)
        q.push_back({QuantityKind::s_magnitude, i, std::string("|") + kSNames[i] + "|", 0.1, "dB"});
    for (int i = 0; i < 4; ++i) q.push_back({QuantityKind::s_phase, i, std::string("angle ") + kSNames[i], 1, "deg"});
    // Listed only for a device derived with a real part in its common lead; Board relies on this
    // when it dereferences device.lead().
    if (const feedback::Feedback* lead = device.lead(); lead && lead->lead.kind != feedback::Part::Kind::none)
        q.push_back({QuantityKind::lead, 0, "the part in the common lead", 1, "%"});
    return q;
}

// values[i] is the change of q[i] in that quantity's unit, so values must be at least as long as
// q. The address of device is kept, so the device must outlive the board.
Board::Board(const Device& device, const Design& design, const std::vector<Quantity>& q,
             const std::vector<double>& values)
    : nominal_device_(&device), resonator_(design.resonator), network_(design.network) {
    // Changes of ER, H and the lead are gathered here and applied after the loop: ER and H have to
    // pass through the line model together, and the lead has to be set on top of any S-parameter
    // change.
    double er = 0, h = 0, lead_percent = 0;
    SChange s_change;
    bool s_changed = false;
    double scale = 1;  // the largest factor of a magnitude
    for (std::size_t i = 0; i < q.size(); ++i) {
        const double v = values[i];
        // A zero skips the quantity entirely, so its design value is not even clamped to a range.
        if (v == 0) continue;
        switch (q[i].kind) {
            // Lengths change in um while the design holds mm: 10 um adds 0.01.
            case QuantityKind::distance: resonator_->dist_mm += v / 1000; break;
            case QuantityKind::part: change_part(network_->branches[static_cast<std::size_t>(q[i].index)], v); break;
            case QuantityKind::match_length: element(q[i]).value += v / 1000; break;
            case QuantityKind::match_part:
            case QuantityKind::load: element(q[i]).value *= 1 + v / 100; break;
            case QuantityKind::er: er = v; break;
            case QuantityKind::h: h = v; break;
            case QuantityKind::rho: {
                // RHO and Q0 stay where the count resolves the circuit.
                double& rho = resonator_->resonator.rho;
                // Near an end of the range the change actually made is smaller than the one asked
                // for, and at the end itself it is none.
                rho = std::clamp(rho + v, kRhoRange.low, kRhoRange.high);
                break;
            }
            case QuantityKind::q0: {
                double& q0 = resonator_->resonator.q0;
                q0 = std::clamp(q0 * (1 + v / 100), kQ0Range.low, kQ0Range.high);
                break;
            }
            case QuantityKind::dr:
                // The puck resonates elsewhere; the line, the parts and the
                // load stay as designed for f0.
                resonator_->resonator.f0_ghz *= 1 + v / 100;
                break;
            case QuantityKind::lead: lead_percent = v; break;
            case QuantityKind::s_magnitude:
            case QuantityKind::s_phase:
                // The S-parameters of the device as measured.
                s_changed = true;
                if (q[i].kind == QuantityKind::s_magnitude) {
                    // Decibels of a magnitude become an amplitude factor: +0.1 dB gives about
                    // 1.0116 and -0.1 dB about 0.9886.
                    s_change.scale[static_cast<std::size_t>(q[i].index)] = std::pow(10.0, v / 20);
                    // Starting from 1, this stays 1 when the magnitudes only shrink, so it is an
                    // upper bound on the factors of changed and unchanged S-parameters alike.
                    scale = std::fmax(scale, std::pow(10.0, v / 20));
                } else {
                    s_change.turn_deg[static_cast<std::size_t>(q[i].index)] = v;
                }
                break;
        }
    }
    // Without a resonator the substrate is found only in the lines of the load's network, and
    // quantities lists ER and H there only if such lines exist.
    if (er != 0 || h != 0) {
        if (resonator_) change_substrate(*resonator_, er, h);
        else change_substrate(network_->load.match(), er, h);
    }
    // Each S-parameter scaled and turned alike at every point: the nominal
    // device's thinning holds, within the largest scale.
    // (A derived device with no finite S-parameters at a point is left as
    // designed.)
    if (s_changed) device_ = device.with_counted_change(s_change, scale);
    if (lead_percent != 0) {
        // The part's value (its length, for a stub) changed by the percentage.
        feedback::Part part = device.lead()->lead;
        part.value *= 1 + lead_percent / 100;
        // Starts from the device with its S-parameters already changed, if there is one, so that
        // both changes hold together; starting from the nominal device would drop the first.
        device_ = (device_ ? *device_ : device).with_lead(part);
    }
}

// Valid for quantities made by match_quantities, whose index counts the load's elements. The
// resonator's load is taken when the board has a resonator, as in quantities.
MatchElement& Board::element(const Quantity& q) {
    Match& m = resonator_ ? resonator_->load.match() : network_->load.match();
    return m.elements[static_cast<std::size_t>(q.index)];
}

StartUp Board::start_up() const {
    return resonator_ ? circuit::start_up(device(), *resonator_) : circuit::start_up(device(), *network_);
}

// Solves the design as it stands, for use as the reference of sensitivities and fragility. A
// design without a resonator must have a network.
StartUp nominal_start_up(const Device& device, const Design& design) {
    return design.resonator ? start_up(device, *design.resonator) : start_up(device, *design.network);
}

// Asks for the frequency as well as the verdict, so that callers may dereference oscillation_ghz
// once this has returned true. A spurious oscillation beside the wanted one still counts as
// starting.
bool starts(const StartUp& s) {
    return (s.verdict == Verdict::starts || s.verdict == Verdict::starts_with_spurious) && s.oscillation_ghz;
}

std::vector<Sensitivity> sensitivities(const Device& device, const Design& design, const StartUp& nominal) {
    return sensitivities(device, design, nominal, 1);
}

// Solves two boards per quantity, one step below and one above, with all others as designed. The
// factor is also written into the step returned, so each delta belongs to the step stored beside
// it. Results keep the order of quantities.
std::vector<Sensitivity> sensitivities(const Device& device, const Design& design, const StartUp& nominal,
                                       double factor) {
    const std::vector<Quantity> q = quantities(device, design);
    std::vector<Sensitivity> out;
    for (std::size_t i = 0; i < q.size(); ++i) {
        Sensitivity s{q[i], std::nullopt, std::nullopt, false};
        s.quantity.step *= factor;
        StartUp ends[2];
        for (int side = 0; side < 2; ++side) {
            std::vector<double> values(q.size(), 0);
            values[i] = side == 0 ? -s.quantity.step : s.quantity.step;
            ends[side] = Board(device, design, q, values).start_up();
        }
        const bool low = starts(ends[0]), high = starts(ends[1]);
        s.still_starts = low && high;
        // If the nominal design or both ends fail to start, the deltas stay empty, while
        // still_starts depends on the two ends alone.
        if (starts(nominal) && (low || high)) {
            // Per step: half the span between the two ends, or the one end's
            // change from the design.
            auto delta = [&](auto value) {
                // Ends at 9998 and 10004 MHz give 3 MHz per step. If only the low end starts and
                // the design is at 10000 MHz, the result is 10000 - 9998 = 2 MHz. In both cases a
                // positive delta means that the value rises with the quantity.
                if (low && high) return (value(ends[1]) - value(ends[0])) / 2;
                return low ? value(nominal) - value(ends[0]) : value(ends[1]) - value(nominal);
            };
            s.delta_f0_mhz = delta([](const StartUp& x) { return *x.oscillation_ghz * 1e3; });
            s.delta_net_conductance = delta([](const StartUp& x) { return x.net_conductance; });
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Returns indices into s, largest effect first, and leaves s itself in place.
std::vector<std::size_t> largest(const std::vector<Sensitivity>& s, Shift by) {
    auto size = [by](const Sensitivity& x) {
        // A step that stops the oscillation at either end outranks any finite shift, so these
        // quantities come first.
        if (!x.still_starts) return HUGE_VAL;
        const std::optional<double>& d = by == Shift::f0 ? x.delta_f0_mhz : x.delta_net_conductance;
        return d ? std::fabs(*d) : 0.0;
    };
    std::vector<std::size_t> order(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) order[i] = i;
    // The stable sort keeps equal sizes, including several infinite ones, in the order of
    // quantities.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return size(s[a]) > size(s[b]); });
    return order;
}

// The tolerance comes in the unit quantities gave the entry, ready to be passed to Board. Some
// kinds share one: lengths of lines go with the puck's distance, and the part in the common lead
// goes with the other parts. Zero makes fragility pass over the quantity.
double tolerance_of(const Tolerances& t, const Quantity& q) {
    switch (q.kind) {
        case QuantityKind::distance: return t.length_um;
        case QuantityKind::part:
        case QuantityKind::match_part: return t.part_percent;
        case QuantityKind::match_length: return t.length_um;
        case QuantityKind::load: return t.load_percent;
        case QuantityKind::er: return t.er_percent;
        case QuantityKind::h: return t.h_percent;
        case QuantityKind::rho: return t.rho;
        case QuantityKind::q0: return t.q0_percent;
        case QuantityKind::dr: return t.dr_percent;
        case QuantityKind::s_magnitude: return t.s_db;
        case QuantityKind::s_phase: return t.s_deg;
        case QuantityKind::lead: return t.part_percent;
    }
    return 0;
}

// Names the nonzero tolerances that have no effect on a design without a resonator, because
// quantities lists no RHO, Q0 or DR frequency for it; a term reads like "q0=10%". With a resonator
// the list is empty.
std::vector<std::string> resonator_terms_unused(const Design& d, const Tolerances& t) {
    std::vector<std::string> out;
    if (d.resonator) return out;
    if (t.rho != 0) out.push_back("rho=" + number_text(t.rho));
    if (t.q0_percent != 0) out.push_back("q0=" + number_text(t.q0_percent) + "%");
    if (t.dr_percent != 0) out.push_back("dr=" + number_text(t.dr_percent) + "%");
    return out;
}

// Puts each quantity at both ends of its tolerance, one at a time, and collects in because every
// reason found. If the nominal design does not start, the result comes back with judged left
// unset, as there is no frequency to measure shifts from.
Fragility fragility(const Device& device, const Design& design, const StartUp& nominal, const Tolerances& t) {
    Fragility out;
    if (!starts(nominal)) return out;
    out.judged = true;
    out.loaded_q = (design.resonator ? operating_q(*design.resonator) : operating_q(device, *design.network)).q;
    const double f0 = *nominal.oscillation_ghz;
    // f0 / (2 Q) in MHz: 10 GHz with a loaded Q of 500 gives 10 MHz.
    out.half_bandwidth_mhz = f0 * 1e3 / (2 * out.loaded_q);
    const std::vector<Quantity> q = quantities(device, design);
    double sum_of_squares = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const double tol = tolerance_of(t, q[i]);
        if (tol == 0) continue;
        double largest = 0;
        for (double v : {-tol, tol}) {
            std::vector<double> values(q.size(), 0);
            values[i] = v;
            const Board board(device, design, q, values);
            const StartUp s = board.start_up();
            const std::string which = q[i].name + " " + (v < 0 ? "-" : "+") + number_text(tol) +
                                      (*q[i].unit ? std::string(" ") + q[i].unit : "");
            // A board that does not start gives a reason but no shift, so it adds nothing to the
            // combined figure; the other sign is still tried.
            if (!starts(s)) {
                out.because.push_back(which + ": " +
                                      (s.verdict == Verdict::cannot_judge
                                           ? "the count cannot judge it (" + s.reason + ")"
                                           : std::string("does not start")));
                continue;
            }
            // The puck's own shift is taken off, so a DR tolerance counts only by what the
            // oscillation fails to follow.
            largest = std::max(largest, std::fabs(held_shift_mhz(s, nominal, board, design)));
        }
        // Takes the worse of the two ends once per quantity; adding both would count the same
        // tolerance twice.
        sum_of_squares += largest * largest;
        if (largest > out.half_bandwidth_mhz)
            out.because.push_back(q[i].name + " " + tolerance_text(tol, q[i].unit) + " moves f0 " +
                                  (q[i].kind == QuantityKind::dr ? "off the puck's own frequency " : "") + "by up to " +
                                  number_text(largest) + " MHz, more than the half bandwidth " +
                                  number_text(out.half_bandwidth_mhz) + " MHz");
    }
    // Combined as independent errors: shifts of 3 and 4 MHz give 5 MHz, not 7.
    out.combined_shift_mhz = std::sqrt(sum_of_squares);
    // Reported only when no single quantity gave a reason. Three shifts of 4 MHz each pass a half
    // bandwidth of 6 MHz one by one, but together make about 6.9 MHz.
    if (out.because.empty() && out.combined_shift_mhz > out.half_bandwidth_mhz)
        out.because.push_back("the tolerances together move f0 by " + number_text(out.combined_shift_mhz) +
                              " MHz (root sum of squares), more than the half bandwidth " +
                              number_text(out.half_bandwidth_mhz) + " MHz");
    out.fragile = !out.because.empty();
    return out;
}

// Moves the puck by whole half waves of the guide and solves again, because the line repeats
// itself exactly only at one frequency and without loss. With a 20 mm wavelength, one half wave
// takes 3 mm to 13 mm.
Position position(const Device& device, const ResonatorDesign& r, int half_waves) {
    ResonatorDesign moved = r;
    moved.dist_mm += half_waves * r.wavelength_mm / 2;
    return {half_waves, moved.dist_mm, start_up(device, moved)};
}

// The fewest half waves to add so that a puck centred at dist_mm clears the line's end by the gap.
// For a diameter of 6, a gap of 1, a distance of 2.5 and a half wave of 4 mm, needed is 1.5 mm and
// the result 1; a puck already clear gives 0.
int clearing_half_waves(const ResonatorDesign& r, double diameter_mm, double gap_mm) {
    const double needed = diameter_mm / 2 + gap_mm - r.dist_mm;
    return needed <= 0 ? 0 : static_cast<int>(std::ceil(needed / (r.wavelength_mm / 2)));
}

// Looks for the distance at which the total admittance at f has no imaginary part and a negative
// real part. It returns the change from r.dist_mm, not the new distance, and nothing if no such
// point is found.
std::optional<double> retune_distance_mm(const Device& device, const ResonatorDesign& r, double f) {
    const touchstone::NetworkPoint point = device.point_at(f);
    ResonatorDesign moved = r;
    auto y_at = [&](double change) {
        // Set from the design's distance on each call, so trial changes do not add up.
        moved.dist_mm = r.dist_mm + change;
        return admittances_at(point, moved, f).total;
    };
    // Outward from the design's distance, nearest first, in steps of a
    // 512th of the guide wavelength; a sign change of Im Y_T then bisected.
    const double step = r.wavelength_mm / 512;
    // The 128 steps reach a quarter wavelength to each side, together half a wavelength, after
    // which a line's behaviour nearly repeats.
    for (int k = 0; k < 128; ++k) {
        for (int side : {1, -1}) {
            double a = side * k * step, b = side * (k + 1) * step;
            double ya = y_at(a).imag(), yb = y_at(b).imag();
            // An exact zero at the near end has no sign to bisect with, so it is accepted or
            // passed over by the conductance alone.
            if (ya == 0 || (ya < 0) == (yb < 0)) {
                if (ya == 0 && y_at(a).real() < 0) return a;
                continue;
            }
            for (int i = 0; i < 60; ++i) {
                const double m = (a + b) / 2, ym = y_at(m).imag();
                // Stops once the midpoint can no longer be told from an end in double precision.
                if (m == a || m == b) break;
                if ((ym < 0) == (ya < 0)) {
                    a = m;
                    ya = ym;
                } else {
                    b = m;
                }
            }
            const double root = (a + b) / 2;
            // A sign change through a pole of Y_T, or where the circuit is
            // lossy, does not bring the oscillation back.
            const Complex y = y_at(root);
            // Near a pole the imaginary part is large on both sides of the sign change, so it
            // fails the small limit, which scales with the real part. A rejected root does not end
            // the search; the next interval is tried.
            if (y.real() < 0 && std::fabs(y.imag()) < 1e-3 * (1 + std::fabs(y.real()))) return root;
        }
    }
    return std::nullopt;
}

}  // namespace mirdal::circuit
