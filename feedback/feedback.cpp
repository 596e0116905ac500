/*
 * Computes what a transistor's S-parameters and noise become when another terminal is made common
 * and a part is put between it and ground. The device's admittances are extended to three
 * terminals, grounded at the new common one, and the lead is added in impedance form; the noise
 * correlation matrices take the same path. The sweeps and the search for the most unstable lead
 * repeat that calculation with an ideal reactance as the lead, and a reactance can then be turned
 * into an inductor or capacitor.
 */
#include "feedback/feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "microstrip/line.h"
#include "touchstone/text.h"
#include "text/numbers.h"

namespace mirdal::feedback {

using namespace mirdal::twoport;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kZ0 = 50;  // ohm
constexpr Complex kJ{0, 1};

bool finite(const Matrix2& m) {
    for (const auto& row : m)
        for (Complex c : row)
            if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
    return true;
}

}  // namespace

// With w in rad/ns, nH gives ohms directly and pF needs the factor 1e3. At 5 GHz w is 31.42, so 2
// nH is 62.8 ohm and 1 pF is -31.8 ohm.
Complex Part::impedance_ohm(double f_ghz, const MicrostripLine& line) const {
    const double w = 2 * kPi * f_ghz;  // rad/ns
    switch (kind) {
        case Kind::none:
            return 0;
        case Kind::inductor:
            return kJ * (w * value);
        case Kind::capacitor:
            return -kJ * (1e3 / (w * value));
        case Kind::resistor:
            return value;
        case Kind::reactance:
            return kJ * value;
        case Kind::short_stub:
        case Kind::open_stub: {
            // The electrical length is 2 pi times the length over the guide wavelength. At an
            // eighth of a wavelength t is 1, so the shorted stub gives +50 ohm and the open one
            // -50 ohm.
            const double t = std::tan(2 * kPi * value / microstrip::guide_wavelength_mm(line, f_ghz));
            return kind == Kind::short_stub ? kJ * (kZ0 * t) : -kJ * (kZ0 / t);
        }
    }
    return 0;
}

std::string Part::text(int digits) const {
    const std::string v = digits > 0 ? text::significant(value, digits) : text::shortest(value);
    switch (kind) {
        case Kind::none:
            return "none (the common terminal grounded directly)";
        case Kind::inductor:
            return "a " + v + " nH inductor";
        case Kind::capacitor:
            return "a " + v + " pF capacitor";
        case Kind::resistor:
            return "a " + v + " ohm resistor";
        case Kind::reactance:
            return "an ideal reactance of " + v + " ohm at every frequency";
        case Kind::short_stub:
            return "a short-circuited stub of " + v + " mm on the 50 ohm line";
        case Kind::open_stub:
            return "an open stub of " + v + " mm on the 50 ohm line";
    }
    return "";
}

const char* terminal_words(Terminal t) {
    return t == emitter ? "emitter (source)" : t == base ? "base (gate)" : "collector (drain)";
}

std::string Feedback::words() const {
    return std::string("with the ") + terminal_words(common) + " common and " +
           (lead.kind == Part::Kind::none ? std::string("grounded directly") : lead.text() + " from it to ground");
}

std::optional<SParameters> with_feedback(const SParameters& s, const Feedback& fb, double f_ghz) {
    // These admittances are in units of 1/50 siemens, as y_from_s gives them.
    const Matrix2 y = grounded(indefinite_matrix(y_from_s(s), fb.config), fb.new_config());
    SParameters result{};
    // Without a lead the admittances go straight to S, which spares an inversion that a singular
    // matrix would not survive.
    if (fb.lead.kind == Part::Kind::none) {
        result = s_from_y(y);
    } else {
        // The lead must be in the matrix's units: 25 ohm becomes 0.5. It carries the currents of
        // both ports, which is why it is added in the Z form.
        const Complex z_lead = fb.lead.impedance_ohm(f_ghz, fb.line) / kZ0;
        result = s_from_z(with_series_lead(inverse(y), z_lead));
    }
    // A singular conversion shows up as infinities or NaN, and the caller then gets no value
    // instead of those.
    if (!finite(result)) return std::nullopt;
    return result;
}

std::optional<touchstone::NetworkPoint> with_feedback(const touchstone::NetworkPoint& p, const Feedback& fb) {
    const auto s = with_feedback(s_parameters(p), fb, p.freq_ghz);
    if (!s) return std::nullopt;
    // The point takes S11, S21, S12, S22 in that order, so [1][0] comes before [0][1].
    return touchstone::NetworkPoint{
        p.freq_ghz, mag_angle((*s)[0][0]), mag_angle((*s)[1][0]), mag_angle((*s)[0][1]), mag_angle((*s)[1][1]), p.line};
}

std::optional<NoiseParameters> noise_with_feedback(const NoiseParameters& n, const SParameters& s, const Feedback& fb,
                                                   double f_ghz) {
    // The device's noise as current sources at its ports, extended to the
    // three terminals as its admittances are, and taken at the new ports.
    const Matrix2 y = Complex(1 / kZ0) * y_from_s(s);
    const Matrix2 cy = y_correlation_from_chain(chain_correlation(n, kZ0), y);
    const Matrix2 y_new = grounded(indefinite_matrix(y, fb.config), fb.new_config());
    const Matrix2 cy_new = grounded(indefinite_matrix(cy, fb.config), fb.new_config());
    Matrix2 ca{};
    if (fb.lead.kind == Part::Kind::none) {
        ca = chain_correlation_from_y(cy_new, chain_from_y(y_new));
    } else {
        // In the Z form the lead's thermal noise adds as its impedance does:
        // its resistance, in units of 2kT0 (none from a lossless part).
        const Complex z_lead = fb.lead.impedance_ohm(f_ghz, fb.line);
        const Matrix2 z = inverse(y_new);
        // The correlation is converted with the matrix z without the lead, since cy_new describes
        // the device alone. The chain matrix on the next line must include the lead.
        const Matrix2 cz = with_series_lead(z_correlation_from_y(cy_new, z), z_lead.real());
        ca = chain_correlation_from_z(cz, chain_from_y(inverse(with_series_lead(z, z_lead))));
    }
    if (!finite(ca)) return std::nullopt;
    const NoiseParameters result = noise_parameters(ca, kZ0);
    if (!std::isfinite(result.fmin) || !std::isfinite(result.rn_ohm) || !std::isfinite(std::abs(result.gamma_opt)))
        return std::nullopt;
    return result;
}

touchstone::NoisePoint noise_line(const NoiseParameters& n, double f_ghz) {
    const touchstone::MagAngle g = mag_angle(n.gamma_opt);
    // The noise factor goes out in dB and the noise resistance in units of 50 ohm: a factor of 2
    // is 3.01 dB, and 25 ohm is 0.5.
    return {f_ghz, 10 * std::log10(n.fmin), g.mag, g.deg, n.rn_ohm / kZ0, 0, kZ0};
}

std::optional<SweepPoint> sweep_point(const SParameters& s, const Feedback& fb, double f_ghz, double x_ohm) {
    Feedback with_x = fb;
    // The reactance takes the place of the lead in fb, whatever that was; the common terminal
    // stays.
    with_x.lead = {Part::Kind::reactance, x_ohm};
    const auto s_new = with_feedback(s, with_x, f_ghz);
    if (!s_new) return std::nullopt;
    SweepPoint p{x_ohm, stability_factor(*s_new), std::abs((*s_new)[0][0]), std::abs((*s_new)[1][1]), {}, {}};
    if (p.k < 1) {
        const TwoPort y = two_port(y_from_s(*s_new));
        p.gnmax_port2 = one_susceptance(y, 2).gnmax;
        p.gnmax_port1 = one_susceptance(y, 1).gnmax;
    }
    return p;
}

std::vector<SweepPoint> sweep(const SParameters& s, const Feedback& fb, double f_ghz, double x_min, double x_max,
                              int intervals) {
    std::vector<SweepPoint> points;
    for (int i = 0; i <= intervals; ++i) {
        // The last point is x_max itself, free of rounding. From 0 to 10 in 4 intervals x is 0,
        // 2.5, 5, 7.5 and 10; points without a finite result are left out. With 0 intervals only
        // x_max is tried, and nothing is divided by zero.
        const double x = i == intervals ? x_max : x_min + (x_max - x_min) * i / intervals;
        if (const auto p = sweep_point(s, fb, f_ghz, x)) points.push_back(*p);
    }
    return points;
}

std::optional<SweepPoint> most_unstable(const SParameters& s, const Feedback& fb, double f_ghz, double x_min,
                                        double x_max, const std::function<bool(double)>& admissible) {
    // The largest reflection, where K < 1; -1 elsewhere.
    auto measure = [](const std::optional<SweepPoint>& p) {
        // Magnitudes are not negative, so -1 ranks below every point with K < 1 and also marks a
        // missing point.
        return p && p->k < 1 ? std::max(p->s11_mag, p->s22_mag) : -1.0;
    };
    auto takes = [&](const SweepPoint& p) { return !admissible || admissible(p.x_ohm); };
    // The grid finds the region of the highest peak, which a golden-section search alone could
    // miss among several. From -200 to 200 ohm its step is 0.1 ohm.
    constexpr int kGrid = 4000;
    std::vector<SweepPoint> grid;
    for (int i = 0; i <= kGrid; ++i) {
        const double x = i == kGrid ? x_max : x_min + (x_max - x_min) * i / kGrid;
        if (const auto p = sweep_point(s, fb, f_ghz, x); measure(p) >= 0) grid.push_back(*p);
    }
    // The largest first; the first admissible one is the grid's best.
    std::stable_sort(grid.begin(), grid.end(),
                     [&](const SweepPoint& a, const SweepPoint& b) { return measure(a) > measure(b); });
    // The sort is stable, so of equal reflections the one at the lower x comes first. Asking in
    // this order calls admissible only until one point passes.
    std::optional<SweepPoint> best;
    for (const SweepPoint& p : grid)
        if (takes(p)) {
            best = p;
            break;
        }
    if (!best) return std::nullopt;
    // Golden-section search for the peak between the grid's neighbours.
    const double step = (x_max - x_min) / kGrid;
    double lo = std::max(x_min, best->x_ohm - step), hi = std::min(x_max, best->x_ohm + step);
    const double r = (std::sqrt(5.0) - 1) / 2;
    // best measures at least 0, so a p that beats it holds a value and may be dereferenced.
    auto better = [&](const std::optional<SweepPoint>& p) { return measure(p) > measure(best) && takes(*p); };
    // Each pass keeps 0.618 of the interval, so a width of 0.2 ohm comes down to 1e-12 in about 55
    // passes; the limit of 100 ends the loop in any case.
    for (int i = 0; i < 100 && hi - lo > 1e-12 * std::max(1.0, std::fabs(best->x_ohm)); ++i) {
        const double a = hi - r * (hi - lo), b = lo + r * (hi - lo);
        const auto pa = sweep_point(s, fb, f_ghz, a), pb = sweep_point(s, fb, f_ghz, b);
        if (better(pa)) best = pa;
        if (better(pb)) best = pb;
        // The interval narrows by reflection alone, even towards inadmissible points. best changes
        // only for an admissible and larger one, so the result is never worse than the grid's.
        if (measure(pa) >= measure(pb))
            hi = b;
        else
            lo = a;
    }
    return best;
}

// Inverts impedance_ohm at this one frequency: at 5 GHz 62.8 ohm gives 2 nH and -31.8 ohm gives 1
// pF. Away from f_ghz the part's reactance differs from x_ohm. Zero gives a default Part.
Part part_for(double x_ohm, double f_ghz) {
    const double w = 2 * kPi * f_ghz;  // rad/ns
    if (x_ohm > 0) return {Part::Kind::inductor, x_ohm / w};
    if (x_ohm < 0) return {Part::Kind::capacitor, 1e3 / (w * -x_ohm)};
    return {};
}

}  // namespace mirdal::feedback
