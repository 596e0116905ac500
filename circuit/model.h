#pragma once
// The oscillator as a circuit, in double precision: the device from its
// measured S-parameters at any frequency of the file, the parts of each
// design with values a person can build, and the admittances the circuit
// presents at the load's terminals at any frequency. Admittances are in
// units of Y0 = 1/(50 ohm), impedances in units of 50 ohm.
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "circuit/match.h"
#include "circuit/own.h"
#include "feedback/feedback.h"
#include "rf/steps.h"
#include "touchstone/touchstone.h"
#include "twoport/twoport.h"

namespace mirdal::circuit {

using twoport::Complex;
inline constexpr double kZ0 = 50;  // ohm

// The two-port algebra of twoport/: the normalised admittance parameters,
// the indefinite admittance matrix and the device's terminals (port 1's and
// port 2's, and the grounded one, of each configuration).
using twoport::indefinite_matrix;
using twoport::Matrix3;
using twoport::TwoPort;
using twoport::y_parameters;
using twoport::grounded_terminal;
using twoport::port_terminals;
using twoport::terminal_name;
using twoport::Terminal;
using twoport::emitter;
using twoport::base;
using twoport::collector;
// The scattering parameters in 50 ohm, as complex numbers.
struct Scattering {
    Complex s11, s12, s21, s22;
};
Scattering s_parameters(const touchstone::NetworkPoint& p);
Scattering scattering(const twoport::SParameters& s);

// Each S-parameter's magnitude scaled and its angle turned alike at every
// point, by S-parameter in the order s11, s21, s12, s22; none where not
// given. A device with such a change shares the points it changes.
struct SChange {
    std::array<std::optional<double>, 4> scale, turn_deg;
    touchstone::NetworkPoint applied(touchstone::NetworkPoint p) const;
};

// The device over the file's band: the file's points, and between them the
// S-parameters interpolated as `mirdal design --at` interpolates them.
// A device derived from a measured one keeps the measured one: its designs
// are made on its own points, its counts on the measured device with the
// part in the embedding.
class Device {
public:
    // every_point: the count starts from all of the file's points (for
    // comparing with the thinned count).
    Device(std::vector<touchstone::NetworkPoint> points, int config, bool every_point = false);
    // The points of `like` changed, every magnitude scaled by at most
    // `scale` (>= 1): the thinning of `like` holds for them within scale
    // kThinning. The points themselves are shared, not copied.
    Device(const Device& like, const SChange& change, double scale);
    // The same with what is known of the device's own growing natural
    // frequencies (its file's line).
    Device(std::vector<touchstone::NetworkPoint> points, int config, OwnFrequencies own, bool every_point = false);
    // The device fb derives from `measured`, at the measured points; none
    // where it has no finite S-parameters at one of them.
    static std::optional<Device> derived(const Device& measured, const feedback::Feedback& fb);
    touchstone::NetworkPoint point_at(double f_ghz) const;
    TwoPort y_at(double f_ghz) const { return y_parameters(point_at(f_ghz)); }
    int config() const { return config_; }
    double first_ghz() const { return points_->front().freq_ghz; }
    double last_ghz() const { return points_->back().freq_ghz; }
    // The file's points as read: their frequencies are this device's, their
    // S-parameters point(i)'s before any change.
    const std::vector<touchstone::NetworkPoint>& points() const { return *points_; }
    // The device's own point i, its change applied.
    touchstone::NetworkPoint point(std::size_t i) const;

    // The file's points the start-up count starts from: every point but
    // those that the interpolation between the kept points on either side
    // gives within kThinning in each S-parameter, so that a dense file of a
    // smooth device costs the count what its band's structure needs, not
    // what its length is. Increasing indices into points(), the first and
    // the last always kept.
    static constexpr double kThinning = 1e-3;
    const std::vector<std::size_t>& kept() const { return kept_; }
    // Whether a point left out lies strictly between frequencies a < b.
    bool leaves_out_between(double a, double b) const;
    // How far D = det(I - S_dev S_emb) can move, for any passive embedding,
    // where the S-parameters move by kThinning: the bound on what a point
    // left out can change between the kept ones.
    double thinning_error() const { return thinning_error_; }

    // The device whose S-parameters the count takes: this one, or the
    // measured one it derives from, with the part that derives it.
    const Device& counted() const { return measured_ ? *measured_ : *this; }
    const feedback::Feedback* lead() const { return lead_ ? &*lead_ : nullptr; }
    // What is known of the counted device's own growing natural frequencies.
    const OwnFrequencies& own() const { return counted().own_; }
    // The same device with the counted device's S-parameters (or the part)
    // changed. (The change as for the constructor from `like`: magnitudes
    // scaled by at most `scale`.)
    std::optional<Device> with_counted_change(const SChange& change, double scale) const;
    std::optional<Device> with_lead(const feedback::Part& part) const;

private:
    // Shared by the devices changed from this one (a Monte Carlo's boards),
    // whose changes are applied where a point is read.
    std::shared_ptr<const std::vector<touchstone::NetworkPoint>> points_;
    std::vector<SChange> changes_;  // in the order made
    int config_;
    OwnFrequencies own_;
    std::vector<std::size_t> kept_;
    std::vector<std::size_t> left_out_before_;  // [i]: points left out below index i
    double thinning_error_ = 0;
    void thin();
    void bound_thinning_error(double scale);
    std::shared_ptr<const Device> measured_;
    std::optional<feedback::Feedback> lead_;
};

// A susceptance b (Y0) at f0 built as a capacitor (b > 0) or an inductor
// (b < 0), and its admittance at another frequency.
struct Reactive {
    double b;      // Y0 at f0
    double f0_ghz;
    bool capacitor() const { return b > 0; }
    double picofarad() const;
    double nanohenry() const;
    // Below about 0.1 pF or 0.2 nH: no lumped part is that small.
    bool too_small() const;
    Complex admittance_at(double f_ghz) const;
    // The same continued off the axis, at s in units of 2 pi GHz (s = j f
    // on it): b s / f0 or -b f0 / s.
    Complex admittance_at_s(Complex s) const;
};

// The shortest ideal shunt stub on the 50 ohm line with susceptance b at
// f0: an open stub for b > 0, a short stub for b < 0.
struct Stub {
    bool open;
    double degrees, mm;
};
Stub shunt_stub(double b, double guide_wavelength_mm);

// The substrate of the lines: the guide wavelength's line, and the strip
// width of any impedance on it.
struct Substrate {
    MicrostripLine line;
    double width_mm(double z0_ohm) const;
    double guide_wavelength_mm(double f_ghz) const;  // the 50 ohm line
};

// The range of a setting, both ends included.
struct SettingRange {
    double low, high;
    bool holds(double x) const { return x >= low && x <= high; }
    std::string words() const;  // "10 to 1e+07"
};
// Where every number of a circuit's report is finite and the start-up
// count resolves the circuit. Q0: above 1e7 the resonance's half bandwidth
// f0/(2 Q0) nears the 1e-9 relative resolution of the count's crossings
// (and 2 Q0 overflows long before 1e308); below 10 the resonance is wider
// than any band it could be judged in. RHO: within 1e-6 of 0 or 1 the
// resonator's parallel L or C, its series resistance and beta leave the
// range of numbers a part can have. M: at 1 the oscillation sits on the
// axis, Re Y_T(f0) = (1 - M) G_L = 0, and the count cannot resolve it;
// above 1e6 the load leaves every line model behind.
inline constexpr SettingRange kQ0Range{10, 1e7};
inline constexpr SettingRange kRhoRange{1e-6, 1 - 1e-6};
inline constexpr SettingRange kMarginRange{1.001, 1e6};
// --min-width in mm: from a micrometre to a metre.
inline constexpr SettingRange kMinWidthRange{1e-3, 1e3};

// The form of a K < 1 design's load at its output port. Parallel: the port
// as its admittance GNEG + i BOUT, the load G_L = |GNEG|/M with the tuning
// susceptance -BOUT beside it. Series: the port as its impedance
// RNEG + i XOUT = 1/(GNEG + i BOUT), the load R_L = |RNEG|/M with the
// tuning reactance -XOUT in series. A port of large |GNEG| is a
// low-impedance (series-type) negative resistance: above
// kSeriesFormConductance Y0, |1/GNEG| below 5 ohm, the form left to the
// program is the series one. (The K >= 1 networks are admittance designs:
// GMAXL across a pair, always the parallel form.)
enum class CircuitForm { parallel, series };
inline constexpr double kSeriesFormConductance = 10;
const char* circuit_form_name(CircuitForm f);  // "parallel", "series"
std::optional<CircuitForm> circuit_form_named(const std::string& name);

struct Settings {
    Substrate substrate{kBuiltinLine};
    double rho = 0.9;     // the resonator's reflection at resonance
    double q0 = 5000;     // its unloaded Q
    double margin = 3;    // the load is the available negative conductance / margin
    BuildRules rules;     // what the load's network may be built of
    std::optional<MatchForm> match_form;  // the form asked for; none: the first buildable
    std::optional<CircuitForm> form;      // --form; none: by the port's |GNEG|
};

// The dielectric resonator coupled to the line: what RHO and Q0 make of it.
struct Resonator {
    double rho, q0, f0_ghz;
    double beta() const { return rho / (1 - rho); }
    double series_ohm() const { return 100 * rho / (1 - rho); }  // at resonance
    double loaded_q() const { return q0 / (1 + beta()); }
    // The equivalent parallel R, L, C in series with the line.
    double parallel_ohm() const { return series_ohm(); }
    double nanohenry() const;
    double picofarad() const;
    // On a matched line at resonance: the transmission 1/(1 + beta).
    double transmission() const { return 1 / (1 + beta()); }
    double transmission_db() const;
    // Its series impedance at f, in units of 50 ohm, and continued off the
    // axis at s (units of 2 pi GHz, s = j f on it).
    Complex impedance_at(double f_ghz) const;
    Complex impedance_at_s(Complex s) const;
};

// K < 1: the output on port p, the resonator on the other port q at DIST
// along the 50 ohm line, the line beyond it ended in 50 ohm.
struct ResonatorDesign {
    int output_port;
    int resonator_port() const { return 3 - output_port; }
    // The ideal design: the chosen candidate, its susceptance and B0.
    double gnmax, bg, b0;
    // Port q lossless at f0 (Re Y_qq = 0): the susceptance BG resonates it,
    // and GNMAX and B0 grow without bound there (not finite).
    bool ideal_unbounded() const { return !std::isfinite(gnmax) || !std::isfinite(b0); }
    double dist_mm, dist_degrees;
    Substrate substrate;
    // The resonator line's impedance on that substrate: 50 ohm as designed;
    // another where the board's substrate differs from the design's, the
    // strip's width staying as etched.
    double line_ohm = kZ0;
    double width_mm, wavelength_mm;  // the 50 ohm line at f0
    Resonator resonator;
    Complex y_out;                       // GNEG + i BOUT at f0
    Complex termination;                 // the resonator line's admittance at port q at f0
    std::optional<double> threshold_rho;  // the smallest RHO with GNEG < 0, if any
    bool has_load() const { return y_out.real() < 0; }
    // The form of the load, and why: asked for, or by the rule.
    CircuitForm form = CircuitForm::parallel;
    std::string form_why;
    Complex z_out() const { return 1.0 / y_out; }  // RNEG + i XOUT, in 50 ohm
    // The load's own: G_L = |GNEG|/M (parallel) or R_L = |RNEG|/M in 50 ohm
    // (series), the figure the start-up margin is taken of.
    double form_load = 0;
    // The load's admittance at port p at f0: G_L - i BOUT, or 1/(R_L - i XOUT).
    Complex y_load = 0;
    double g_load = 0;    // Re of y_load: the load's conductance at the port
    Reactive tuning{0, 0};  // -BOUT at port p (parallel form)
    // From the 50 ohm load resistor, the networks that present G_L and the
    // tuning at port p at f0; the circuit is built with the chosen one.
    LoadNetworks load;
};

// K >= 1: the three-admittance network with the load across one pair.
enum class Pair { base_collector = 0, emitter_collector = 1, base_emitter = 2 };
struct NetworkDesign {
    Pair pair;
    double f0_ghz;
    Terminal grounded;
    // Always the parallel form: why (and, where the series form was asked
    // for, that it applies to K < 1 only).
    std::string form_why;
    bool active = false;   // the average auto-conductance is not below zero: BBC to GMAXL computed
    bool has_parts = false;
    std::string why_not;   // when there are none
    double bbc = 0, bec = 0, beb = 0, badd = 0, btot = 0, gmaxl = 0;
    double g_load = 0;     // GMAXL / margin
    double wavelength_mm = 0;
    // The part across each pair at f0 (BTOT on the loaded one), in the order
    // B-C, E-C, B-E.
    std::array<Reactive, 3> branches{};
    // From the 50 ohm load resistor, the networks that present G_L across
    // the pair at f0; the circuit is built with the chosen one.
    LoadNetworks load;
};
// The terminals of a pair, and its name "B-C", "E-C", "B-E".
std::array<Terminal, 2> terminals_of(Pair p);
const char* pair_name(Pair p);
// The part across a pair: its name (BTOT on the loaded pair, else BBC, BEC
// or BEB), and the stub it equals where one of its terminals is grounded.
const char* branch_name(const NetworkDesign& n, Pair p);
std::optional<Stub> branch_stub(const NetworkDesign& n, Pair p);

// The smallest RHO in (0, 1) at which gneg(RHO) < 0, if any: a fine grid
// (denser towards 1, where the coupling grows without bound), then
// bisection between the last grid point with gneg >= 0 and the first with
// gneg < 0; 0 when gneg(0) < 0 too. gneg may pass through a pole: no
// monotonicity is assumed.
std::optional<double> threshold_coupling(const std::function<double(double)>& gneg);

// The designs at f0.
ResonatorDesign resonator_design(const Device& d, double f0_ghz, int output_port, const Settings& s);
NetworkDesign network_design(const Device& d, double f0_ghz, Pair pair, const Settings& s);

// What the circuit presents at the load's terminals at f: the device with
// its network, the load (with the tuning part), and their sum Y_T; for
// K < 1 also the resonator line's admittance at port q.
struct Admittances {
    Complex device, load, total, termination;
};
Admittances admittances_at(const Device& d, const ResonatorDesign& r, double f_ghz);
Admittances admittances_at(const Device& d, const NetworkDesign& n, double f_ghz);
// The same from the device's point at f (measured in configuration config).
Admittances admittances_at(const touchstone::NetworkPoint& p, const ResonatorDesign& r, double f_ghz);
Admittances admittances_at(const touchstone::NetworkPoint& p, int config, const NetworkDesign& n, double f_ghz);
// The same from the device's S-parameters at f, for a caller that needs them too.
Admittances admittances_at(const twoport::SParameters& s, const ResonatorDesign& r, double f_ghz);
Admittances admittances_at(const twoport::SParameters& s, int config, const NetworkDesign& n, double f_ghz);
// The external network of a three-admittance design at f as an indefinite
// matrix (the branch parts, and the load when with_load).
Matrix3 network_matrix(const NetworkDesign& n, double f_ghz, bool with_load);

// The embedding off the frequency axis, at s in units of 2 pi GHz (s = j f
// on the axis, where these equal the functions above): its parts are
// analytic in s; a line keeps the delay its dispersion gives at f = |Im s|,
// exp(-s tau(f)), so that on the axis it is the dispersive line itself.
// K < 1: the resonator line's admittance at port q and the load's at port p;
// K >= 1: the network's indefinite matrix.
Complex termination_at_s(const ResonatorDesign& r, Complex s);
Complex load_at_s(const ResonatorDesign& r, Complex s);
Matrix3 network_matrix_at_s(const NetworkDesign& n, Complex s, bool with_load);

// The admittance at `port` (1 or 2) of the two-port with y_other across its
// other port.
Complex port_admittance(const TwoPort& y, int port, Complex y_other);

// The reflection coefficient, in 50 ohm, of an admittance in Y0.
inline Complex reflection(Complex y) { return (1.0 - y) / (1.0 + y); }

}  // namespace mirdal::circuit
