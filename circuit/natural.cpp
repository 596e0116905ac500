#include "circuit/natural.h"
#include "text/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "circuit/embedding.h"
#include "microstrip/line.h"

namespace mirdal::circuit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Complex kJ{0, 1};

std::string ghz_words(double f) { return text::significant(f, 9) + " GHz"; }

// The fit's own count: D with the fitted device on the count's grid, twice
// the signed crossings of the negative real axis (Re D there by linear
// interpolation between the grid's neighbours).
int fit_count(const DeviceFit& fit, const Device& d, const Design& x, const std::vector<double>& grid) {
    int signed_count = 0;
    Complex last{};
    bool have = false;
    for (double f : grid) {
        const Complex z = determinant_at_s(fit, d, x, kJ * f);
        if (z.imag() == 0) continue;
        if (have && (last.imag() < 0) != (z.imag() < 0)) {
            const double t = last.imag() / (last.imag() - z.imag());
            if (last.real() + t * (z.real() - last.real()) < 0) signed_count += z.imag() > 0 ? 1 : -1;
        }
        last = z;
        have = true;
    }
    return 2 * signed_count;
}

// Newton's method on D(s) from s0, the derivative by a central difference
// along the real axis (D is analytic in s); each step is halved until |D|
// falls. The root, or none where it does not converge.
std::optional<Complex> newton(const DeviceFit& fit, const Device& d, const Design& x, Complex s) {
    auto dd = [&](Complex z) { return determinant_at_s(fit, d, x, z); };
    Complex value = dd(s);
    for (int it = 0; it < 100; ++it) {
        const double h = 1e-7 * std::abs(s);
        const Complex slope = (dd(s + h) - dd(s - h)) / (2 * h);
        Complex step = -value / slope;
        if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) return std::nullopt;
        const double most = 0.05 * std::abs(s);
        if (std::abs(step) > most) step *= most / std::abs(step);
        Complex next = s + step;
        Complex v = dd(next);
        for (int k = 0; k < 40 && !(std::abs(v) < std::abs(value)); ++k) {
            step /= 2;
            next = s + step;
            v = dd(next);
        }
        if (!(std::abs(v) < std::abs(value)) && std::abs(value) > 1e-12) return std::nullopt;
        s = next;
        value = v;
        if (std::abs(step) <= 1e-13 * std::abs(s) || std::abs(value) <= 1e-14) return s;
    }
    return std::abs(value) <= 1e-9 ? std::optional<Complex>(s) : std::nullopt;
}

// The lead's part at s in units of 50 ohm: L, C and R continued as they
// are; a stub as the embedding's lines are, the delay its dispersion gives
// at f = |Im s| (j tan of the electrical length, continued); a constant
// reactance, which no element has at every frequency, as at f = |Im s|.
Complex lead_impedance_at_s(const feedback::Feedback& fb, Complex s) {
    using Kind = feedback::Part::Kind;
    const feedback::Part& part = fb.lead;
    const Complex w = 2 * kPi * s;  // in units of 1e9 rad/s
    switch (part.kind) {
        case Kind::inductor: return w * part.value / kZ0;                // nH
        case Kind::capacitor: return 1.0 / (w * 1e-3 * part.value) / kZ0;  // pF
        case Kind::resistor: return part.value / kZ0;
        case Kind::short_stub:
        case Kind::open_stub: {
            const double f = std::fabs(s.imag());
            const Complex t = std::tan(-kJ * w * (part.value / microstrip::guide_wavelength_mm(fb.line, f) / f));
            return part.kind == Kind::short_stub ? kJ * t : -kJ / t;
        }
        default: return part.impedance_ohm(std::fabs(s.imag()), fb.line) / kZ0;
    }
}

}  // namespace

Scattering DeviceFit::at(Complex s) const { return {model.at(0, s), model.at(1, s), model.at(2, s), model.at(3, s)}; }

DeviceFit fit_device(const Device& d) {
    fit::Samples data;
    data.responses.resize(4);
    // A derived device is judged on the measured one it comes from: its
    // points that the device keeps (the rest lie within its thinning of the
    // interpolation between them), at most kFitSamples of them spread
    // evenly, the last among them: the fit's cost grows as its samples
    // times its order squared, and a dense file's neighbours add nothing.
    const Device& measured = d.counted();
    constexpr std::size_t kFitSamples = 500;
    const std::vector<std::size_t>& kept = measured.kept();
    const std::size_t step = (kept.size() + kFitSamples - 1) / kFitSamples;
    std::vector<std::size_t> chosen;
    for (std::size_t k = 0; k < kept.size(); k += step) chosen.push_back(kept[k]);
    if (!kept.empty() && chosen.back() != kept.back()) chosen.push_back(kept.back());
    for (std::size_t i : chosen) {
        const touchstone::NetworkPoint p = measured.point(i);
        const Scattering s = s_parameters(p);
        data.f_ghz.push_back(p.freq_ghz);
        data.responses[0].push_back(s.s11);
        data.responses[1].push_back(s.s12);
        data.responses[2].push_back(s.s21);
        data.responses[3].push_back(s.s22);
    }
    return {fit::fit_by_error(data, kFitTarget, kFitMaxOrder)};
}

Complex determinant_at_s(const DeviceFit& fit, const Device& d, const Design& x, Complex s) {
    const Scattering dev = fit.at(s);
    Matrix3 around{};
    if (x.network) {
        around = network_matrix_at_s(*x.network, s, true);
    } else {
        const ResonatorDesign& r = *x.resonator;
        const Complex yq = termination_at_s(r, s), yp = load_at_s(r, s);
        const bool out_on_two = r.output_port == 2;
        if (!d.lead()) {
            const Complex gq = reflection(yq), gp = reflection(yp);
            return characteristic(dev, {out_on_two ? gq : gp, 0, 0, out_on_two ? gp : gq});
        }
        around = port_terminations(d.config(), out_on_two ? yq : yp, out_on_two ? yp : yq);
    }
    const feedback::Feedback* lead = d.lead();
    if (!lead) return characteristic(dev, embedding_scattering(around, d.config()));
    return characteristic(dev, embedding_scattering(through_lead(around, *lead, lead_impedance_at_s(*lead, s)),
                                                    lead->config));
}

void judge_by_roots(Design& x, const NaturalFrequencies& n) {
    if (!n.oscillates_elsewhere || !x.startup) return;
    StartUp& u = *x.startup;
    u.verdict = Verdict::oscillates_elsewhere;
    u.reason = "every growing root lies beyond " + ghz_words(u.design_reach_ghz) + " of f0 (" + u.reach_rule +
               "): the circuit oscillates, but not at the design's frequency";
}

double NaturalFrequency::growth_per_us() const { return s.real() * 2 * kPi * 1e3; }

const NaturalFrequency* NaturalFrequencies::design() const {
    for (const NaturalFrequency& n : growing)
        if (n.is_design) return &n;
    return nullptr;
}

const NaturalFrequency* NaturalFrequencies::fastest_spurious() const {
    const NaturalFrequency* best = nullptr;
    for (const NaturalFrequency& n : growing)
        if (!n.is_design && (!best || n.s.real() > best->s.real())) best = &n;
    return best;
}

std::optional<double> NaturalFrequencies::design_60db_ns() const {
    const NaturalFrequency* n = design();
    if (!n) return std::nullopt;
    return std::log(1000.0) / (2 * kPi * n->s.real());
}

NaturalFrequencies natural_frequencies(const Device& d, const DeviceFit& fit, const Design& x) {
    NaturalFrequencies out;
    if (!x.startup || x.startup->verdict == Verdict::cannot_judge) return out;
    const StartUp& u = *x.startup;
    // Against D's own turns, N: the count adds the device's own pairs (P) to them.
    int turns = 0;
    for (const DeterminantCrossing& c : u.determinant_crossings) turns += c.direction;
    out.fit_count = fit_count(fit, d, x, u.grid_ghz);
    out.fit_agrees = out.fit_count == 2 * turns;
    if (turns <= 0) return out;
    for (std::size_t i : net_turns(u.determinant_crossings)) {
        const DeterminantCrossing& c = u.determinant_crossings[i];
        const std::optional<Complex> root = newton(fit, d, x, kJ * c.f_ghz);
        if (!root) {
            out.notes.push_back("Newton's method finds no root from the crossing at " + ghz_words(c.f_ghz));
            continue;
        }
        if (!(root->real() > 0) || root->imag() <= 0) {
            out.notes.push_back("from the crossing at " + ghz_words(c.f_ghz) +
                                ", Newton's method reaches a root that does not grow, at " + ghz_words(root->imag()));
            continue;
        }
        const bool again = std::any_of(out.growing.begin(), out.growing.end(), [&](const NaturalFrequency& n) {
            return std::abs(n.s - *root) <= 1e-8 * std::abs(*root);
        });
        if (again) {
            out.notes.push_back("from the crossing at " + ghz_words(c.f_ghz) +
                                ", Newton's method reaches a root already found, at " + ghz_words(root->imag()));
            continue;
        }
        out.growing.push_back({*root, false, c.f_ghz});
    }
    // The design's pair: the root nearest f0 within the design's reach (for
    // K < 1 the resonance's bandwidth), by the root's own frequency, since
    // D's crossing can lie far from it: a pair that grows away from the
    // resonance is not the design's, though an Im Y_T crossing within it
    // takes D's only turn. Where the fit cannot be trusted (its count or its
    // error), or Newton's method found no growing root, the one found from
    // the crossing nearest the count's oscillation.
    const double f0 = x.network ? x.network->f0_ghz : x.resonator ? x.resonator->resonator.f0_ghz : 0;
    const bool trusted = out.fit_agrees && fit.model.max_error <= kFitTolerance && !out.growing.empty();
    if ((x.network || x.resonator) && trusted && (starts(u.verdict) || u.verdict == Verdict::oscillates_elsewhere)) {
        NaturalFrequency* nearest = nullptr;
        for (NaturalFrequency& n : out.growing) {
            const double off = std::fabs(n.f_ghz() - f0);
            if (off <= u.design_reach_ghz && (!nearest || off < std::fabs(nearest->f_ghz() - f0))) nearest = &n;
        }
        if (nearest) nearest->is_design = true;
        if (!nearest && starts(u.verdict)) {
            out.oscillates_elsewhere = true;
            out.notes.push_back("no growing root lies within " + ghz_words(u.design_reach_ghz) + " of f0 (" +
                                u.reach_rule + "), though the count's start" +
                                (u.oscillation_ghz ? " at " + ghz_words(*u.oscillation_ghz) : std::string()) +
                                " does: the circuit oscillates, but not as designed");
        }
        if (nearest && !starts(u.verdict))
            out.notes.push_back("the root at " + ghz_words(nearest->f_ghz()) + " lies within " +
                                ghz_words(u.design_reach_ghz) + " of f0 (" + u.reach_rule +
                                "), though D's crossing it was found from does not");
    } else if (starts(u.verdict) && u.oscillation_ghz && !out.growing.empty()) {
        auto distance = [&](const NaturalFrequency& n) { return std::fabs(n.crossing_ghz - *u.oscillation_ghz); };
        std::min_element(out.growing.begin(), out.growing.end(),
                         [&](const NaturalFrequency& a, const NaturalFrequency& b) { return distance(a) < distance(b); })
            ->is_design = true;
    }
    std::sort(out.growing.begin(), out.growing.end(),
              [](const NaturalFrequency& a, const NaturalFrequency& b) { return a.s.imag() < b.s.imag(); });
    return out;
}

}  // namespace mirdal::circuit
