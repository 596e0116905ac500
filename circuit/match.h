#pragma once
// The load's network: what stands between the device's port and the 50 ohm
// load resistor so that the port sees the design's load (G_L and the
// tuning) at f0, in the forms an engineer builds on the board's substrate,
// each with whether it can be etched and bought. Admittances in Y0.
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "rf/steps.h"

namespace mirdal::circuit {

using Complex = std::complex<double>;

// The forms, in the order the default takes the first buildable one.
enum class MatchForm { stub, lumped, quarter_wave };
const char* match_form_name(MatchForm f);  // "stub", "lumped", "quarter-wave"
std::optional<MatchForm> match_form_named(const std::string& name);

enum class ElementKind { line, open_stub, short_stub, capacitor, inductor, resistor };
enum class Connection { series, shunt };
const char* element_kind_name(ElementKind k);  // "line", "open_stub", ...
std::string element_kind_words(ElementKind k);  // "line", "open stub", ...
const char* connection_name(Connection c);     // "series", "shunt"

struct MatchElement {
    ElementKind kind;
    Connection connection;
    double value;  // mm for a line or stub, pF, nH, ohm
    // A line or stub: its strip on the substrate, the impedance and the
    // guide wavelength at f0, and the strip whose dispersion gives its
    // wavelength at other frequencies.
    double impedance_ohm = 0, width_mm = 0, guide_wavelength_mm = 0;
    MicrostripLine strip{};
    // Whether the line model has a strip of that impedance at all (W/H from
    // 1e-4 to 1e4): without one, width_mm is no strip's.
    bool strip_found = true;
    double f0_ghz = 0;  // where a line's length was designed
    bool is_line() const {
        return kind == ElementKind::line || kind == ElementKind::open_stub || kind == ElementKind::short_stub;
    }
    const char* unit() const;  // "mm", "pF", "nH", "ohm"
    double degrees() const { return is_line() ? 360 * value / guide_wavelength_mm : 0; }
    // A lumped part's or a stub's admittance at f (Y0; a series part is
    // taken as 1 over it), and off the frequency axis at s in units of
    // 2 pi GHz (s = j f on the axis): a stub keeps the delay its dispersion
    // gives at f = |Im s|.
    Complex admittance_at(double f_ghz) const { return admittance_at_s({0, f_ghz}); }
    Complex admittance_at_s(Complex s) const;
    // A line's or stub's electrical length at s: -j s tau(f), tau(f) its
    // length at f over f, f = |Im s| (f0 on the real axis).
    Complex theta_at_s(Complex s) const;
    double guide_wavelength_at(double f_ghz) const;
};

// One element's part of a network's path on the Smith chart: the
// admittances (Y0) along it, from where the element meets the side of the
// resistor (the first) to its other end (the last).
struct PathStep {
    std::size_t element;  // its index in Match::elements
    std::vector<Complex> admittances;
};

struct Match {
    MatchForm form = MatchForm::stub;
    int solution = 1;  // which of the form's solutions (stub and lumped have two)
    std::vector<MatchElement> elements;  // from the device's port to the load resistor, the resistor last
    bool buildable = true;
    std::string why_not_buildable;  // every element that cannot be built, and why; empty when buildable
    // The same in brief, for a line of the ranking: "the line of 176.6 ohm:
    // 0.004443 mm wide, etched from 0.1 mm".
    std::string why_not_buildable_brief;
    // The load beyond the network as a reflection in 50 ohm: 0, the 50 ohm
    // resistor itself; another where pulling puts a mismatched load there.
    Complex load_reflection = 0;
    // What the network presents at the device's port at f, and at s.
    Complex admittance_at(double f_ghz) const { return admittance_at_s({0, f_ghz}); }
    Complex admittance_at_s(Complex s) const;
    // The path from the 50 ohm resistor (the chart's centre) to the port at
    // f, element by element in that order, each element's admittances
    // closer together than max_step as reflections in 50 ohm: a line on a
    // circle of constant reflection about its own impedance, a shunt part or
    // stub on one of constant conductance, a series part on one of constant
    // resistance. The last step ends at admittance_at(f).
    std::vector<PathStep> path_at(double f_ghz, double max_step) const;
    // "single stub, solution 1", "lumped L-section, solution 2", "quarter-wave line"
    std::string title() const;

private:
    Complex through(const MatchElement& e, Complex y, Complex s, double t) const;
};

// The networks of a design's load and the one it builds.
struct LoadNetworks {
    std::vector<Match> all;
    std::size_t chosen = 0;
    bool empty() const { return all.empty(); }
    const Match& match() const { return all[chosen]; }
    Match& match() { return all[chosen]; }
};

// What can be etched and bought.
struct BuildRules {
    double min_width_mm = 0.1;
    double min_capacitor_pf = 0.1, max_inductor_nh = 100;
    // Whether the load's terminals include the grounded one: a microstrip
    // line needs the ground plane as its return.
    bool grounded = true;
    std::string floating_why;  // why not, when not grounded
};
inline constexpr double kDefaultMinWidthMm = 0.1;

// The part of susceptance b (Y0) at f0 in shunt, or of reactance x (in
// 50 ohm) in series: a capacitor or an inductor.
MatchElement shunt_part(double b, double f0_ghz);
MatchElement series_part(double x, double f0_ghz);

// The networks that present y_load (Y0) at the port at f0 from the 50 ohm
// resistor, on the substrate of line: both single-stub solutions on 50 ohm
// line (the shorter first), both lumped L-sections, and the quarter-wave
// line with the tuning part at the port (in shunt, or in series when
// series_tuning: the line then makes Re 1/y_load and the part Im 1/y_load).
std::vector<Match> match_networks(Complex y_load, bool series_tuning, const MicrostripLine& line, double f0_ghz,
                                  const BuildRules& rules);
// The load without a network: the resistor of 1/Re y and the part of
// Im y at f0 at the port itself.
LoadNetworks direct_load(Complex y, double f0_ghz);

// The network a design builds: the first buildable one of the form asked
// for (of any form when none is asked), else the first of that form, or of
// all.
std::size_t chosen_match(const std::vector<Match>& matches, std::optional<MatchForm> form);

// The widest strip the line model holds on a substrate of height h: W/H 100.
double widest_strip_mm(const MicrostripLine& line);
// "lines from 0.1 mm wide and W/H 0.01 to W/H 100, capacitors from 0.1 pF,
// inductors up to 100 nH": W/H 0.01 to 100 the strips the line model holds.
std::string build_rules_words(const BuildRules& rules);

}  // namespace mirdal::circuit
