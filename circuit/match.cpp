#include "circuit/match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "microstrip/line.h"

namespace mirdal::circuit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOhm = 50;  // the load resistor and the lines' reference
constexpr Complex kJ{0, 1};

double omega(double f_ghz) { return 2 * kPi * f_ghz * 1e9; }

std::string brief(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

// An angle in [0, pi) whose tangent is num/den (den may be 0).
double angle_of_tangent(double num, double den) {
    double a = std::atan2(num, den);
    if (a < 0) a += kPi;
    if (a >= kPi) a -= kPi;
    return a;
}

// A strip of z_ohm on the substrate, length_mm long.
MatchElement strip_element(ElementKind kind, Connection c, double length_mm, double z_ohm,
                           const MicrostripLine& line, double f0) {
    MatchElement e{kind, c, length_mm};
    e.impedance_ohm = z_ohm;
    const double u = microstrip::width_ratio_for(line.ER, z_ohm);
    e.width_mm = u * line.H;
    e.strip_found = std::fabs(microstrip::quasi_static(line.ER, u).impedance - z_ohm) <= 1e-6 * z_ohm;
    // The 50 ohm line is the substrate's own line, as the resonator's is.
    e.strip = z_ohm == kOhm ? line : microstrip::strip_on(line, z_ohm);
    e.guide_wavelength_mm = e.guide_wavelength_at(f0);
    e.f0_ghz = f0;
    return e;
}

// The shorter stub of susceptance b (Y0) on the 50 ohm line: open for
// b >= 0 (B = tan theta), short below (B = -cot theta).
MatchElement stub_element(double b, const MicrostripLine& line, double f0) {
    const double theta = b >= 0 ? std::atan(b) : std::atan(-1 / b);
    MatchElement e = strip_element(b >= 0 ? ElementKind::open_stub : ElementKind::short_stub, Connection::shunt, 0,
                                   kOhm, line, f0);
    e.value = theta / (2 * kPi) * e.guide_wavelength_mm;
    return e;
}

MatchElement load_resistor() { return {ElementKind::resistor, Connection::shunt, kOhm}; }

std::string element_words(const MatchElement& e) {
    const char* how = e.connection == Connection::series ? "series " : "shunt ";
    switch (e.kind) {
        case ElementKind::line: return "the line of " + brief(e.impedance_ohm) + " ohm";
        case ElementKind::open_stub: return "the open stub";
        case ElementKind::short_stub: return "the short stub";
        case ElementKind::capacitor: return std::string("the ") + how + "capacitor of " + brief(e.value) + " pF";
        case ElementKind::inductor: return std::string("the ") + how + "inductor of " + brief(e.value) + " nH";
        case ElementKind::resistor: return "the load resistor";
    }
    return "";
}

// Why an element cannot be built, in full and in brief ("the line of 176.6
// ohm: 0.004443 mm wide, etched from 0.1 mm"); empty when it can.
struct WhyNot {
    std::string full, brief;
};
WhyNot why_not(const MatchElement& e, const MicrostripLine& line, const BuildRules& rules) {
    const std::string what = element_words(e);
    if (e.is_line()) {
        if (!rules.grounded) return {what + ": " + rules.floating_why, what + ": its pair touches no ground"};
        if (!e.strip_found)
            return {what + ": the line model has no strip of that impedance on this substrate",
                    what + ": no strip of that impedance"};
        const std::string wide = brief(e.width_mm) + " mm wide";
        if (e.width_mm < rules.min_width_mm)
            return {what + " is " + wide + ", narrower than the " + brief(rules.min_width_mm) + " mm that can be etched",
                    what + ": " + wide + ", etched from " + brief(rules.min_width_mm) + " mm"};
        if (e.width_mm < microstrip::kMinWidthRatio * line.H)
            return {what + " is " + wide + ", narrower than the line model holds (" +
                        brief(microstrip::kMinWidthRatio * line.H) + " mm, W/H " + brief(microstrip::kMinWidthRatio) +
                        ")",
                    what + ": " + wide + ", the line model's narrowest " + brief(microstrip::kMinWidthRatio * line.H) +
                        " mm"};
        if (e.width_mm > widest_strip_mm(line))
            return {what + " is " + wide + ", wider than the line model holds (" + brief(widest_strip_mm(line)) +
                        " mm, W/H " + brief(microstrip::kMaxWidthRatio) + ")",
                    what + ": " + wide + ", the line model's widest " + brief(widest_strip_mm(line)) + " mm"};
        return {};
    }
    if (e.kind == ElementKind::capacitor && !(e.value >= rules.min_capacitor_pf))
        return {what + " is below " + brief(rules.min_capacitor_pf) + " pF, the smallest that can be bought",
                what + ": bought from " + brief(rules.min_capacitor_pf) + " pF"};
    if (e.kind == ElementKind::inductor && !(e.value <= rules.max_inductor_nh))
        return {what + " is above " + brief(rules.max_inductor_nh) + " nH, the largest that can be bought",
                what + ": bought up to " + brief(rules.max_inductor_nh) + " nH"};
    return {};
}

Match finished(MatchForm form, int solution, std::vector<MatchElement> elements, const MicrostripLine& line,
               const BuildRules& rules) {
    Match m;
    m.form = form;
    m.solution = solution;
    m.elements = std::move(elements);
    for (const MatchElement& e : m.elements) {
        const WhyNot why = why_not(e, line, rules);
        if (why.full.empty()) continue;
        const char* between = m.why_not_buildable.empty() ? "" : "; ";
        m.why_not_buildable += between + why.full;
        m.why_not_buildable_brief += between + why.brief;
    }
    m.buildable = m.why_not_buildable.empty();
    return m;
}

// The single stub: from the port a 50 ohm line of electrical length theta,
// then the stub, then the resistor. At the stub the resistor and stub make
// 1 + i bs; the line turns it into y at the port, so turned back along the
// line y must have real part 1:
//   t^2 (g - g^2 - b^2) - 2 b t + (g - 1) = 0,  t = tan theta,
// whose discriminant 4 g (b^2 + (1 - g)^2) is never negative.
std::vector<Match> single_stubs(Complex y, const MicrostripLine& line, double f0, const BuildRules& rules) {
    const double g = y.real(), b = y.imag();
    const double a = g - g * g - b * b, c = g - 1;
    const double s = std::sqrt(g * (b * b + (1 - g) * (1 - g)));
    const double q = b + (b < 0 ? -s : s);  // b + sign(b) s: no cancellation
    // The roots q/a and c/q, as angles (a or q may be 0).
    std::vector<double> thetas = {angle_of_tangent(q, a), angle_of_tangent(c, q)};
    std::vector<Match> out;
    for (double theta : thetas) {
        const double t = std::tan(theta);
        const Complex at_stub = (y - kJ * t) / (1.0 - kJ * y * t);
        std::vector<MatchElement> e;
        MatchElement l = strip_element(ElementKind::line, Connection::series, 0, kOhm, line, f0);
        l.value = theta / (2 * kPi) * l.guide_wavelength_mm;
        if (l.value > 0) e.push_back(l);
        if (at_stub.imag() != 0) e.push_back(stub_element(at_stub.imag(), line, f0));
        e.push_back(load_resistor());
        out.push_back(finished(MatchForm::stub, 0, std::move(e), line, rules));
    }
    auto length = [](const Match& m) {
        double sum = 0;
        for (const MatchElement& e : m.elements)
            if (e.is_line()) sum += e.value;
        return sum;
    };
    if (length(out[1]) < length(out[0])) std::swap(out[0], out[1]);
    out[0].solution = 1;
    out[1].solution = 2;
    return out;
}

// The L-section of two parts. Where g < 1 (a load above 50 ohm): a shunt
// part at the port and a series part at the resistor, 1/(1 + i x) having
// real part g. Else a series part at the port and a shunt part at the
// resistor, 1/(1 + i b) having real part r = Re 1/y. First the solution
// whose part beside the resistor makes a low-pass section (a series
// inductor, a shunt capacitor).
std::vector<Match> l_sections(Complex y, const MicrostripLine& line, double f0, const BuildRules& rules) {
    std::vector<Match> out;
    const double g = y.real();
    for (int sign : {1, -1}) {
        std::vector<MatchElement> e;
        if (g < 1) {
            const double x = sign * std::sqrt(1 / g - 1);
            const double b = y.imag() + x * g;  // y less the series branch's 1/(1 + i x)
            if (b != 0) e.push_back(shunt_part(b, f0));
            if (x != 0) e.push_back(series_part(x, f0));
        } else {
            const Complex z = 1.0 / y;
            const double bs = sign * std::sqrt(1 / z.real() - 1);
            const double x = z.imag() + bs * z.real();  // z less the shunt branch's 1/(1 + i bs)
            if (x != 0) e.push_back(series_part(x, f0));
            if (bs != 0) e.push_back(shunt_part(bs, f0));
        }
        e.push_back(load_resistor());
        out.push_back(finished(MatchForm::lumped, sign > 0 ? 1 : 2, std::move(e), line, rules));
    }
    return out;
}

// The quarter-wave line of sqrt(50 R) that makes R = 50/g from the
// resistor, with the tuning part at the port.
Match quarter_wave(Complex y, bool series_tuning, const MicrostripLine& line, double f0, const BuildRules& rules) {
    std::vector<MatchElement> e;
    double resistance_y0;  // what the line makes, in 50 ohm
    if (series_tuning) {
        const Complex z = 1.0 / y;
        resistance_y0 = z.real();
        if (z.imag() != 0) e.push_back(series_part(z.imag(), f0));
    } else {
        resistance_y0 = 1 / y.real();
        if (y.imag() != 0) e.push_back(shunt_part(y.imag(), f0));
    }
    MatchElement l = strip_element(ElementKind::line, Connection::series, 0, kOhm * std::sqrt(resistance_y0), line, f0);
    l.value = l.guide_wavelength_mm / 4;
    e.push_back(l);
    e.push_back(load_resistor());
    return finished(MatchForm::quarter_wave, 1, std::move(e), line, rules);
}

}  // namespace

MatchElement shunt_part(double b, double f0) {
    if (b > 0) return {ElementKind::capacitor, Connection::shunt, b / kOhm / omega(f0) * 1e12};
    return {ElementKind::inductor, Connection::shunt, kOhm / (-b * omega(f0)) * 1e9};
}

MatchElement series_part(double x, double f0) {
    if (x > 0) return {ElementKind::inductor, Connection::series, x * kOhm / omega(f0) * 1e9};
    return {ElementKind::capacitor, Connection::series, 1 / (-x * kOhm * omega(f0)) * 1e12};
}

const char* match_form_name(MatchForm f) {
    switch (f) {
        case MatchForm::stub: return "stub";
        case MatchForm::lumped: return "lumped";
        case MatchForm::quarter_wave: return "quarter-wave";
    }
    return "stub";
}

std::optional<MatchForm> match_form_named(const std::string& name) {
    for (MatchForm f : {MatchForm::stub, MatchForm::lumped, MatchForm::quarter_wave})
        if (name == match_form_name(f)) return f;
    return std::nullopt;
}

const char* element_kind_name(ElementKind k) {
    switch (k) {
        case ElementKind::line: return "line";
        case ElementKind::open_stub: return "open_stub";
        case ElementKind::short_stub: return "short_stub";
        case ElementKind::capacitor: return "capacitor";
        case ElementKind::inductor: return "inductor";
        case ElementKind::resistor: return "resistor";
    }
    return "line";
}

std::string element_kind_words(ElementKind k) {
    std::string words = element_kind_name(k);
    std::replace(words.begin(), words.end(), '_', ' ');
    return words;
}

const char* connection_name(Connection c) { return c == Connection::series ? "series" : "shunt"; }

const char* MatchElement::unit() const {
    switch (kind) {
        case ElementKind::capacitor: return "pF";
        case ElementKind::inductor: return "nH";
        case ElementKind::resistor: return "ohm";
        default: return "mm";
    }
}

double MatchElement::guide_wavelength_at(double f) const {
    return microstrip::guide_wavelength_mm(strip, f, impedance_ohm);
}

Complex MatchElement::theta_at_s(Complex s) const {
    const double f = std::fabs(s.imag()) > 0 ? std::fabs(s.imag()) : f0_ghz;
    return -kJ * s * (2 * kPi * value / guide_wavelength_at(f) / f);
}

Complex MatchElement::admittance_at_s(Complex s) const {
    const Complex w = 2 * kPi * 1e9 * s;  // j omega on the axis
    switch (kind) {
        case ElementKind::capacitor: return w * (value * 1e-12 * kOhm);
        case ElementKind::inductor: return kOhm / (w * (value * 1e-9));
        case ElementKind::resistor: return kOhm / value;
        case ElementKind::open_stub:
        case ElementKind::short_stub: {
            const Complex t = std::tan(theta_at_s(s));
            const double yc = kOhm / impedance_ohm;
            return kind == ElementKind::open_stub ? kJ * yc * t : -kJ * yc / t;
        }
        case ElementKind::line: break;
    }
    return 0;
}

// What the element e makes, over the fraction t of it, of the admittance y
// beyond it (on the resistor's side): a line turns y about its own
// impedance, a shunt part or stub adds to it, a series part adds to its
// impedance; the resistor is in place of the load the pulling puts there.
Complex Match::through(const MatchElement& e, Complex y, Complex s, double t) const {
    if (e.kind == ElementKind::line) {
        const Complex tn = std::tan(t * e.theta_at_s(s));
        const double yc = kOhm / e.impedance_ohm;
        return yc * (y + kJ * yc * tn) / (yc + kJ * y * tn);
    }
    if (e.kind == ElementKind::resistor) return y + t * e.admittance_at_s(s) * (1.0 - load_reflection) / (1.0 + load_reflection);
    if (e.connection == Connection::shunt) return y + t * e.admittance_at_s(s);
    return 1.0 / (1.0 / y + t / e.admittance_at_s(s));
}

Complex Match::admittance_at_s(Complex s) const {
    // From the resistor's end towards the port.
    Complex y = 0;
    for (auto e = elements.rbegin(); e != elements.rend(); ++e) y = through(*e, y, s, 1);
    return y;
}

std::vector<PathStep> Match::path_at(double f_ghz, double max_step) const {
    const Complex s{0, f_ghz};
    auto gamma = [](Complex y) { return (1.0 - y) / (1.0 + y); };
    std::vector<PathStep> out;
    Complex y = 0;
    for (std::size_t i = elements.size(); i-- > 0;) {
        const MatchElement& e = elements[i];
        if (e.kind == ElementKind::resistor) {
            y = through(e, y, s, 1);
            continue;
        }
        // Halve each piece of the element whose ends lie further apart on
        // the chart than max_step (at most 2^16 pieces).
        PathStep step{i, {y}};
        const Complex from = y;
        std::vector<std::pair<double, Complex>> todo = {{1.0, through(e, from, s, 1)}};
        double t = 0;
        while (!todo.empty()) {
            const auto [t1, y1] = todo.back();
            const double mid = (t + t1) / 2;
            if (std::abs(gamma(y1) - gamma(step.admittances.back())) > max_step && t1 - t > 0x1p-16) {
                todo.push_back({mid, through(e, from, s, mid)});
                continue;
            }
            step.admittances.push_back(y1);
            t = t1;
            todo.pop_back();
        }
        y = step.admittances.back();
        out.push_back(std::move(step));
    }
    return out;
}

std::string Match::title() const {
    switch (form) {
        case MatchForm::stub: return "single stub, solution " + std::to_string(solution);
        case MatchForm::lumped: return "lumped L-section, solution " + std::to_string(solution);
        case MatchForm::quarter_wave: return "quarter-wave line";
    }
    return "";
}

std::vector<Match> match_networks(Complex y, bool series_tuning, const MicrostripLine& line, double f0,
                                  const BuildRules& rules) {
    std::vector<Match> out = single_stubs(y, line, f0, rules);
    for (Match& m : l_sections(y, line, f0, rules)) out.push_back(std::move(m));
    out.push_back(quarter_wave(y, series_tuning, line, f0, rules));
    return out;
}

LoadNetworks direct_load(Complex y, double f0) {
    Match m;
    if (y.imag() != 0) m.elements.push_back(shunt_part(y.imag(), f0));
    m.elements.push_back({ElementKind::resistor, Connection::shunt, kOhm / y.real()});
    return {{m}};
}

std::size_t chosen_match(const std::vector<Match>& matches, std::optional<MatchForm> form) {
    auto first = [&](bool need_buildable) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < matches.size(); ++i)
            if ((!form || matches[i].form == *form) && (!need_buildable || matches[i].buildable)) return i;
        return std::nullopt;
    };
    return first(true).value_or(first(false).value_or(0));
}

double widest_strip_mm(const MicrostripLine& line) { return microstrip::kMaxWidthRatio * line.H; }

std::string build_rules_words(const BuildRules& r) {
    return "lines from " + brief(r.min_width_mm) + " mm wide and W/H " + brief(microstrip::kMinWidthRatio) +
           " to W/H " + brief(microstrip::kMaxWidthRatio) +
           ", capacitors from " + brief(r.min_capacitor_pf) + " pF, inductors up to " + brief(r.max_inductor_nh) +
           " nH";
}

}  // namespace mirdal::circuit
