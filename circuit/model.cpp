/*
 * Turns a device's measured S-parameters into oscillator designs and evaluates the resulting
 * circuits over frequency. A Device holds the shared file points, the changes laid over them and
 * the thinned list of indices the start-up count begins from. The two design functions read the
 * device at f0, derive the ideal values and attach the load networks made for them. The admittance
 * functions then combine a design with the device's S-parameters at f and reduce both to the
 * load's terminals. The embedding's functions of f have counterparts in s that agree with them at
 * s = j f, so a change to one belongs in the other too.
 */
#include "circuit/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "microstrip/line.h"
#include "text/numbers.h"
#include "touchstone/text.h"

namespace mirdal::circuit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Complex kJ{0, 1};

double omega(double f_ghz) { return 2 * kPi * f_ghz * 1e9; }

// The admittance at port q of the 50 ohm line of electrical length theta
// ended in the normalised impedance z.
Complex line_admittance(Complex z, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    // At theta = 0 this is 1/z, the termination itself; at a quarter wave it is z, the inverted
    // termination. As z grows without bound it tends to j tan(theta), the open stub that
    // resonator_design places the resonator by.
    return (c + kJ * s * z) / (z * c + kJ * s);
}

// The output admittance at port p with admittance y_term on port q.
Complex output_admittance(const TwoPort& y, int output_port, Complex y_term) {
    const Complex ypp = output_port == 2 ? y.y22 : y.y11;
    const Complex yqq = output_port == 2 ? y.y11 : y.y22;
    // Port q closed by y_term adds its feedback through y21 y12. The product is the same seen from
    // either port, so only ypp and yqq swap. Where yqq + y_term is zero the result has a pole.
    return ypp - y.y21 * y.y12 / (yqq + y_term);
}

// The resonator line at f: DIST of the line (50 ohm as designed), the
// resonator in series, then 50 ohm.
Complex termination_at(const ResonatorDesign& r, double f_ghz) {
    const double zc = r.line_ohm / kZ0;
    const double theta = 2 * kPi * r.dist_mm / microstrip::guide_wavelength_mm(r.substrate.line, f_ghz, r.line_ohm);
    // The termination is normalised to the line's own impedance for the line formula, and the
    // result divided by zc to bring it back to units of Y0. With a 25 ohm line of zero length, zc
    // = 0.5 and 1/(2 (1 + z)) / 0.5 gives back 1/(1 + z).
    return line_admittance((1.0 + r.resonator.impedance_at(f_ghz)) / zc, theta) / zc;
}

// The indefinite matrix of a network's branches (each part's admittance
// from `admittance`) and the load's admittance across its pair.
template <class Admittance>
Matrix3 branches_matrix(const NetworkDesign& n, Complex load, const Admittance& admittance) {
    Matrix3 m{};
    // Adding y on both diagonal entries and subtracting it on both off-diagonal ones keeps each
    // row and column summing to zero, as an indefinite matrix must.
    auto branch = [&](std::array<Terminal, 2> t, Complex y) {
        m[t[0]][t[0]] += y;
        m[t[1]][t[1]] += y;
        m[t[0]][t[1]] -= y;
        m[t[1]][t[0]] -= y;
    };
    for (int i = 0; i < 3; ++i)
        branch(terminals_of(static_cast<Pair>(i)), admittance(n.branches[static_cast<std::size_t>(i)]));
    // The load lands on the same four entries as the part across its pair, so the two add in
    // parallel.
    branch(terminals_of(n.pair), load);
    return m;
}

// theta(s) = -j s tau(f) with tau(f) = theta(f) / f at f = |Im s|.
Complex line_admittance_s(Complex z, Complex theta) {
    const Complex c = std::cos(theta), s = std::sin(theta);
    return (c + kJ * s * z) / (z * c + kJ * s);
}

}  // namespace

Complex termination_at_s(const ResonatorDesign& r, Complex s) {
    // On the real axis Im s is zero, and the delay theta_f / f below would divide by zero; the
    // delay at f0 stands in there.
    const double f = std::fabs(s.imag()) > 0 ? std::fabs(s.imag()) : r.resonator.f0_ghz;
    const double zc = r.line_ohm / kZ0;
    const double theta_f = 2 * kPi * r.dist_mm / microstrip::guide_wavelength_mm(r.substrate.line, f, r.line_ohm);
    // At s = j f the product -j s is f, so theta is exactly theta_f and the result is
    // termination_at's. A real part in s makes theta complex, which is the line's growth or decay.
    const Complex theta = -kJ * s * (theta_f / f);
    return line_admittance_s((1.0 + r.resonator.impedance_at_s(s)) / zc, theta) / zc;
}

Complex load_at_s(const ResonatorDesign& r, Complex s) {
    return r.has_load() ? r.load.match().admittance_at_s(s) : 0;
}

Matrix3 network_matrix_at_s(const NetworkDesign& n, Complex s, bool with_load) {
    // The same stamping as network_matrix; only the function that gives each part's admittance
    // differs, so the branch layout cannot drift between the two.
    return branches_matrix(n, with_load ? n.load.match().admittance_at_s(s) : 0,
                           [&](const Reactive& part) { return part.admittance_at_s(s); });
}

const char* circuit_form_name(CircuitForm f) { return f == CircuitForm::series ? "series" : "parallel"; }

std::optional<CircuitForm> circuit_form_named(const std::string& name) {
    for (CircuitForm f : {CircuitForm::parallel, CircuitForm::series})
        if (name == circuit_form_name(f)) return f;
    return std::nullopt;
}

std::string SettingRange::words() const { return touchstone::shortest(low) + " to " + touchstone::shortest(high); }

// The matrix is indexed by row and column, so s[0][1] is s12. Scattering lists s12 before s21,
// while NetworkPoint's parameters are handled here in the order s11, s21, s12, s22.
Scattering scattering(const twoport::SParameters& s) { return {s[0][0], s[0][1], s[1][0], s[1][1]}; }

Scattering s_parameters(const touchstone::NetworkPoint& p) { return scattering(twoport::s_parameters(p)); }

namespace {

// The shorter turn from a to b in degrees (the remainder only where needed:
// it costs more than the rest of the check).
double turn_deg(double a, double b) {
    const double turn = b - a;
    // From 170 to -170 degrees the plain difference is -340, and the remainder gives the 20 degree
    // turn across the cut.
    return std::fabs(turn) <= 180 ? turn : std::remainder(turn, 360.0);
}

// |a - b| bounded from above from the polar forms: the change of magnitude
// plus the arc at the larger magnitude.
double polar_distance(double a_mag, double a_deg, const touchstone::MagAngle& b) {
    // The first term also carries a magnitude that is not a number: fmax alone would drop it and
    // let the point pass as close.
    return std::fabs(a_mag - b.mag) + std::fmax(std::fabs(a_mag), std::fabs(b.mag)) * std::fabs(turn_deg(a_deg, b.deg)) * (kPi / 180);
}

// Whether the interpolation between a and b in magnitude and angle gives x
// at t within tolerance (a number that is not one gives nothing).
bool within(const touchstone::MagAngle& a, const touchstone::MagAngle& b, double t, const touchstone::MagAngle& x,
            double tolerance) {
    // The angle runs along the shorter turn from a, so two points either side of the 180 degree
    // cut are interpolated across it and not the long way round.
    return polar_distance(a.mag + t * (b.mag - a.mag), a.deg + t * turn_deg(a.deg, b.deg), x) <= tolerance;
}

// Whether every point strictly between below and above is what the
// interpolation between those two gives, within tolerance.
bool interpolates(const std::vector<touchstone::NetworkPoint>& p, std::size_t below, std::size_t above,
                  double tolerance) {
    const touchstone::NetworkPoint &a = p[below], &b = p[above];
    // With no point between the two the loop does not run and the answer is true.
    for (std::size_t k = below + 1; k < above; ++k) {
        const double t = (p[k].freq_ghz - a.freq_ghz) / (b.freq_ghz - a.freq_ghz);
        if (!(within(a.s11, b.s11, t, p[k].s11, tolerance) && within(a.s21, b.s21, t, p[k].s21, tolerance) &&
              within(a.s12, b.s12, t, p[k].s12, tolerance) && within(a.s22, b.s22, t, p[k].s22, tolerance)))
            return false;
    }
    return true;
}

}  // namespace

Device::Device(std::vector<touchstone::NetworkPoint> points, int config, bool every_point)
    : Device(std::move(points), config, OwnFrequencies{}, every_point) {}

Device::Device(std::vector<touchstone::NetworkPoint> points, int config, OwnFrequencies own, bool every_point)
    : points_(std::make_shared<const std::vector<touchstone::NetworkPoint>>(std::move(points))),
      config_(config),
      own_(std::move(own)) {
    // With all points kept nothing is left out, so the prefix counts are all zero and
    // thinning_error_ stays at its initial 0.
    if (every_point) {
        for (std::size_t i = 0; i < points_->size(); ++i) kept_.push_back(i);
        left_out_before_.assign(points_->size() + 1, 0);
        return;
    }
    // Thinning comes first: the bound returns early or not by comparing the number of kept points
    // with the total.
    thin();
    bound_thinning_error(1);
}

Device::Device(const Device& like, const SChange& change, double scale)
    : points_(like.points_),
      changes_(like.changes_),
      config_(like.config_),
      own_(like.own_),
      kept_(like.kept_),
      left_out_before_(like.left_out_before_) {
    // The change must be in the list before the bound is taken, because bound_thinning_error reads
    // the magnitudes through point(), which applies it.
    changes_.push_back(change);
    bound_thinning_error(scale);
}

touchstone::NetworkPoint SChange::applied(touchstone::NetworkPoint p) const {
    // The order must match that of SChange's arrays: s11, s21, s12, s22.
    touchstone::MagAngle* s[4] = {&p.s11, &p.s21, &p.s12, &p.s22};
    for (std::size_t i = 0; i < 4; ++i) {
        if (scale[i]) s[i]->mag *= *scale[i];
        if (turn_deg[i]) s[i]->deg += *turn_deg[i];
    }
    return p;
}

touchstone::NetworkPoint Device::point(std::size_t i) const {
    // The stored point is copied and the changes applied to the copy in the order they were made;
    // the shared points stay as read, for other devices hold them too.
    touchstone::NetworkPoint p = (*points_)[i];
    for (const SChange& c : changes_) p = c.applied(p);
    return p;
}

void Device::thin() {
    const std::vector<touchstone::NetworkPoint>& points = *points_;
    const std::size_t n = points.size();
    // From each kept point, the farthest point up to kLongest away that
    // interpolates all between (spans doubled, then halved back), so that
    // the cost is some kLongest log kLongest checks per kept point. Spans
    // shorter than kShortest keep every point: a file of a few dozen points
    // is counted on all of them.
    constexpr std::size_t kLongest = 64, kShortest = 8;
    for (std::size_t i = 0; i < n;) {
        kept_.push_back(i);
        if (i + 1 == n) break;
        std::size_t good = i + 1, span = 2;
        // Doubling stops at the first span that fails or runs past the end. If 2, 4 and 8 pass and
        // 16 fails, good is i + 8 and the next loop tries steps of 4, 2 and 1 beyond it.
        while (span <= kLongest && i + span < n && interpolates(points, i, i + span, kThinning)) {
            good = i + span;
            span *= 2;
        }
        for (std::size_t step = span / 4; step >= 1 && good > i + 1; step /= 2)
            if (good + step < std::min(n, i + span) && interpolates(points, i, good + step, kThinning)) good += step;
        // A reach of 7 moves on by one point and leaves nothing out; a reach of 8 jumps to i + 8
        // and leaves out the 7 between. As good stays below n, the last point is reached and kept.
        i = good - i >= kShortest ? good : i + 1;
    }
    // Prefix counts, one entry longer than the points so that an index past the end can be looked
    // up. With ten points of which 0 and 9 are kept, entries 9 and 10 are both 8.
    left_out_before_.assign(n + 1, 0);
    for (std::size_t i = 0, k = 0; i < n; ++i) {
        const bool is_kept = k < kept_.size() && kept_[k] == i;
        if (is_kept) ++k;
        left_out_before_[i + 1] = left_out_before_[i] + (is_kept ? 0 : 1);
    }
}

void Device::bound_thinning_error(double scale) {
    if (kept_.size() == points_->size()) return;
    // D's change, a first-order bound with its square term: det(A + dA) -
    // det(A) for A = I - S E, |E| <= 1, every S-parameter moved by e.
    double largest = 0;
    // The sum is taken over every point, those left out included, with this device's changes
    // applied.
    for (std::size_t i = 0; i < points_->size(); ++i) {
        const touchstone::NetworkPoint p = point(i);
        largest = std::fmax(largest, std::fabs(p.s11.mag) + std::fabs(p.s21.mag) + std::fabs(p.s12.mag) + std::fabs(p.s22.mag));
    }
    const double e = kThinning * scale * (1 + 1e-9);  // the rounding of the scaled points too
    // For the unscaled file, e is about 0.001; with a largest sum of 5 the bound is 0.001 * 13 +
    // 0.000004, about 0.013.
    thinning_error_ = e * (3 + 2 * largest) + 4 * e * e;
}

bool Device::leaves_out_between(double a, double b) const {
    const std::vector<touchstone::NetworkPoint>& points = *points_;
    if (kept_.size() == points.size()) return false;
    auto first_above = [&](double f) {
        return static_cast<std::size_t>(
            std::upper_bound(points.begin(), points.end(), f,
                             [](double x, const touchstone::NetworkPoint& p) { return x < p.freq_ghz; }) -
            points.begin());
    };
    auto first_at_or_above = [&](double f) {
        return static_cast<std::size_t>(
            std::lower_bound(points.begin(), points.end(), f,
                             [](const touchstone::NetworkPoint& p, double x) { return p.freq_ghz < x; }) -
            points.begin());
    };
    // Indices lo to hi - 1 are the points strictly between a and b, so the prefix counts at hi and
    // lo differ by the number left out there. Where nothing lies between, hi is not above lo. The
    // binary searches need the points in increasing frequency.
    const std::size_t lo = first_above(a), hi = first_at_or_above(b);
    return hi > lo && left_out_before_[hi] > left_out_before_[lo];
}

std::optional<Device> Device::derived(const Device& measured, const feedback::Feedback& fb) {
    std::vector<touchstone::NetworkPoint> points;
    for (std::size_t i = 0; i < measured.points().size(); ++i) {
        // The measured device is read through point(), so its changes enter the derived points
        // already applied.
        const auto q = feedback::with_feedback(measured.point(i), fb);
        if (!q) return std::nullopt;
        points.push_back(*q);
    }
    // The count's D is the measured device's: it starts from the measured
    // device's points, within its bound.
    Device d(std::move(points), fb.new_config(), true);
    // The derived device has one point per measured point, so the measured indices and counts fit
    // it unchanged. They replace the keep-all lists the constructor made.
    d.kept_ = measured.kept_;
    d.left_out_before_ = measured.left_out_before_;
    d.thinning_error_ = measured.thinning_error_;
    // A copy is held, so the derived device does not depend on the caller's object living on; the
    // file points inside it are still shared.
    d.measured_ = std::make_shared<const Device>(measured);
    d.lead_ = fb;
    return d;
}

std::optional<Device> Device::with_counted_change(const SChange& change, double scale) const {
    // The change goes to the device the count takes, not to the derived points. Where there is a
    // lead the derivation is then done again, and can fail at a point and give none.
    Device measured(counted(), change, scale);
    if (!lead_) return measured;
    return derived(measured, *lead_);
}

std::optional<Device> Device::with_lead(const feedback::Part& part) const {
    if (!lead_) return *this;
    feedback::Feedback fb = *lead_;
    fb.lead = part;
    // Derived afresh from the measured device, so the new part replaces the old one and does not
    // add to it.
    return derived(*measured_, fb);
}

touchstone::NetworkPoint Device::point_at(double f) const {
    if (changes_.empty()) return touchstone::point_at(*points_, f);
    const touchstone::Bracket b = touchstone::bracket_of(*points_, f);
    // The changes are applied to the two bracketing points before interpolating between them.
    // Equal bracket indices name a single point, returned without interpolation.
    return b.below == b.above ? point(b.below) : touchstone::interpolated(point(b.below), point(b.above), f);
}

double Reactive::picofarad() const { return b / kZ0 / omega(f0_ghz) * 1e12; }
double Reactive::nanohenry() const { return 1 / (std::fabs(b) / kZ0 * omega(f0_ghz)) * 1e9; }
bool Reactive::too_small() const { return b != 0 && (capacitor() ? picofarad() < 0.1 : nanohenry() < 0.2); }
Complex Reactive::admittance_at(double f) const {
    if (b == 0) return 0;
    // Both laws give b at f0. At 2 f0 a capacitor's 0.5 becomes 1, and an inductor's -0.5 becomes
    // -0.25.
    return kJ * (capacitor() ? b * f / f0_ghz : b * f0_ghz / f);
}

Complex Reactive::admittance_at_s(Complex s) const {
    if (b == 0) return 0;
    // At s = j f the inductor's -b f0 / (j f) is j b f0 / f, as in admittance_at; off the axis it
    // has its pole at s = 0.
    return capacitor() ? b * s / f0_ghz : -b * f0_ghz / s;
}

Stub shunt_stub(double b, double wavelength_mm) {
    // Open: B = tan(theta); short: B = -cot(theta); the shorter of the two.
    const double theta = b >= 0 ? std::atan(b) : std::atan(-1 / b);
    return {b >= 0, theta * 180 / kPi, theta / (2 * kPi) * wavelength_mm};
}

double Substrate::width_mm(double z0) const { return microstrip::width_ratio_for(line.ER, z0) * line.H; }

double Substrate::guide_wavelength_mm(double f) const { return microstrip::guide_wavelength_mm(line, f); }


// From Q0 = R / (omega L) = omega C R, so L and C resonate at f0. With RHO 0.9, R is 900 ohm; at
// Q0 5000 and 10 GHz that makes 0.00286 nH and 88.4 pF.
double Resonator::nanohenry() const { return parallel_ohm() / (omega(f0_ghz) * q0) * 1e9; }
double Resonator::picofarad() const { return q0 / (omega(f0_ghz) * parallel_ohm()) * 1e12; }
double Resonator::transmission_db() const { return 20 * std::log10(transmission()); }
Complex Resonator::impedance_at(double f) const {
    // At f0 this is real: 18 for RHO 0.9, that is 900 ohm. The detuning is linear in f - f0, and
    // at f0 / (2 Q0) away from f0 the magnitude is down by the square root of 2.
    return 2 * rho / (1 - rho) / (1.0 + kJ * (2 * q0 * (f - f0_ghz) / f0_ghz));
}

Complex Resonator::impedance_at_s(Complex s) const {
    // The pole is at s = -f0 / (2 Q0) + j f0, left of the axis. There is no mirrored pole at -j
    // f0, so the form describes the resonance on the positive frequency side.
    return 2 * rho / (1 - rho) / (1.0 + 2 * q0 * (s - kJ * f0_ghz) / f0_ghz);
}

namespace {

LoadNetworks load_networks(Complex y, bool series_tuning, const Settings& s, double f0, const BuildRules& rules) {
    LoadNetworks n{match_networks(y, series_tuning, s.substrate.line, f0, rules)};
    n.chosen = chosen_match(n.all, s.match_form);
    return n;
}

std::string conductance_words(double y) { return text::significant(y, 4); }

// The form of a port's load: the one asked for, else by its |GNEG|.
std::pair<CircuitForm, std::string> form_of(Complex y_out, const Settings& s) {
    // A form asked for wins over the rule, whatever the conductance.
    if (s.form) return {*s.form, "asked for (--form)"};
    const double g = std::fabs(y_out.real());
    const std::string limit = conductance_words(kSeriesFormConductance) + " Y0";
    // The limit itself stays parallel. A |GNEG| of 12 Y0, 4.17 ohm, goes to the series form.
    if (g > kSeriesFormConductance)
        return {CircuitForm::series, "|GNEG| " + conductance_words(g) + " Y0 is above " + limit +
                                         ": a low-impedance port (|1/GNEG| below 5 ohm), a series-type negative "
                                         "resistance"};
    return {CircuitForm::parallel, "|GNEG| " + conductance_words(g) + " Y0 is not above " + limit +
                                       " (the series form's rule)"};
}

}  // namespace

ResonatorDesign resonator_design(const Device& d, double f0, int output_port, const Settings& s) {
    const TwoPort y = d.y_at(f0);
    const Complex ypp = output_port == 2 ? y.y22 : y.y11;
    const Complex yqq = output_port == 2 ? y.y11 : y.y22;
    const Complex p = y.y21 * y.y12;
    const twoport::OneSusceptance best = twoport::one_susceptance(y, output_port);
    ResonatorDesign r{};
    r.output_port = output_port;
    r.gnmax = best.gnmax;
    r.bg = best.bg;
    r.b0 = ypp.imag() - (p / (yqq + kJ * r.bg)).imag();
    // The line ended in an open presents j tan(a), so a is the length that gives BG. A negative
    // arctangent is moved up by half a wave to a positive length: BG = -1 gives 135 degrees, 0.375
    // of a wavelength.
    double a = std::atan(r.bg);
    if (a < 0) a += kPi;
    r.wavelength_mm = s.substrate.guide_wavelength_mm(f0);
    r.width_mm = s.substrate.width_mm(kZ0);
    r.dist_mm = a * r.wavelength_mm / (2 * kPi);
    r.dist_degrees = a * 180 / kPi;
    r.resonator = {s.rho, s.q0, f0};
    r.substrate = s.substrate;
    // Needs dist_mm, the resonator and the substrate set above. The resonator is finite, so the
    // termination and y_out differ from the ideal values in bg, b0 and gnmax.
    r.termination = termination_at(r, f0);
    r.y_out = output_admittance(y, output_port, r.termination);
    const double theta = 2 * kPi * r.dist_mm / r.wavelength_mm;
    r.threshold_rho = threshold_coupling([&](double rho) {
        // At resonance 1 + 2 rho / (1 - rho) is (1 + rho) / (1 - rho), so this is termination_at
        // at f0 for a trial rho on the 50 ohm line. The search does not depend on the setting
        // s.rho.
        return output_admittance(y, output_port, line_admittance((1 + rho) / (1 - rho), theta)).real();
    });
    // Decided by y_out, so it must follow its computation. With GNEG not negative, the form and
    // the load keep their defaults.
    if (r.has_load()) {
        std::tie(r.form, r.form_why) = form_of(r.y_out, s);
        if (r.form == CircuitForm::series) {
            const Complex z = r.z_out();
            // Re(1/y) has the sign of Re y, so RNEG is negative and R_L positive. With y_out = -12
            // and a margin of 3, RNEG is -0.0833, R_L is 0.0278 (1.39 ohm) and y_load is 36.
            r.form_load = -z.real() / s.margin;
            r.y_load = 1.0 / Complex(r.form_load, -z.imag());
        } else {
            // With y_out = -0.6 + 0.2j and a margin of 3 the load is 0.2 - 0.2j, and the sum at f0
            // is -0.4: the susceptance cancels and negative conductance is left over.
            r.form_load = -r.y_out.real() / s.margin;
            r.y_load = {r.form_load, -r.y_out.imag()};
        }
        r.g_load = r.y_load.real();
        r.tuning = {-r.y_out.imag(), f0};
        r.load = load_networks(r.y_load, r.form == CircuitForm::series, s, f0, s.rules);
    }
    return r;
}

std::optional<double> threshold_coupling(const std::function<double(double)>& gneg) {
    std::vector<double> grid;
    // Steps of 0.0001 up to 0.9999, then 1 - 1e-5 to 1 - 1e-12. A value that is not a number
    // compares false below and counts as not negative.
    for (int k = 1; k < 10000; ++k) grid.push_back(k / 1e4);
    for (int e = 5; e <= 12; ++e) grid.push_back(1 - std::pow(10.0, -e));
    double below = 0;
    for (double rho : grid) {
        if (gneg(rho) < 0) {
            // Negative already without the resonator: any coupling will do.
            if (below == 0 && gneg(0) < 0) return 0.0;
            double lo = below, hi = rho;
            for (int i = 0; i < 100 && lo < hi; ++i) {
                const double mid = (lo + hi) / 2;
                // Stops when lo and hi are neighbouring doubles. hi starts at a point with gneg <
                // 0 and moves only to such points, so the value returned is itself negative.
                if (mid <= lo || mid >= hi) break;
                if (gneg(mid) < 0) hi = mid;
                else lo = mid;
            }
            return hi;
        }
        below = rho;
    }
    return std::nullopt;
}

std::array<Terminal, 2> terminals_of(Pair p) {
    switch (p) {
        // The order within a pair matters to admittances_at, which takes the second terminal as
        // its reference.
        case Pair::base_collector: return {base, collector};
        case Pair::emitter_collector: return {emitter, collector};
        case Pair::base_emitter: return {base, emitter};
    }
    return {base, collector};
}

const char* pair_name(Pair p) {
    return p == Pair::base_collector ? "B-C" : p == Pair::emitter_collector ? "E-C" : "B-E";
}

const char* branch_name(const NetworkDesign& n, Pair p) {
    // Indexed by the enumerators' values, as are the branches and the base susceptances in
    // network_design.
    static const char* kNames[3] = {"BBC", "BEC", "BEB"};
    return p == n.pair ? "BTOT" : kNames[static_cast<int>(p)];
}

std::optional<Stub> branch_stub(const NetworkDesign& n, Pair p) {
    const auto t = terminals_of(p);
    // A shunt stub returns through the ground plane, so a branch between two ungrounded terminals
    // has none.
    if (t[0] != n.grounded && t[1] != n.grounded) return std::nullopt;
    return shunt_stub(n.branches[static_cast<std::size_t>(p)].b, n.wavelength_mm);
}

NetworkDesign network_design(const Device& d, double f0, Pair pair, const Settings& s) {
    const Matrix3 y = indefinite_matrix(d.y_at(f0), d.config());
    NetworkDesign n{};
    n.pair = pair;
    n.form_why = "the three-admittance network is an admittance design, GMAXL across a pair: the parallel form only";
    if (s.form == CircuitForm::series) n.form_why += "; --form series applies to the K < 1 designs";
    n.f0_ghz = f0;
    n.grounded = grounded_terminal(d.config());
    n.wavelength_mm = s.substrate.guide_wavelength_mm(f0);
    const double gav = (y[0][0].real() + y[1][1].real() + y[2][2].real()) / 3;
    if (gav < 0) {
        n.why_not = "the average auto-conductance is below zero: the three-admittance design does not apply";
        return n;
    }
    n.active = true;
    // The symmetric part as three branches, the antisymmetric part YA.
    const Complex ybc = (y[base][base] + y[collector][collector] - y[emitter][emitter]) / 2.0;
    const Complex yce = (y[collector][collector] + y[emitter][emitter] - y[base][base]) / 2.0;
    const Complex ybe = (y[emitter][emitter] + y[base][base] - y[collector][collector]) / 2.0;
    const Complex ya = (y[emitter][base] - y[base][emitter]) / 2.0;
    const double dd = ya.imag() * ya.imag() -
                      (ybc.real() * yce.real() + ybe.real() * yce.real() + ybe.real() * ybc.real());
    // A zero imaginary part in YA makes this infinite or not a number; the finiteness test below
    // catches it.
    const double rr = ya.real() / ya.imag();
    // The added part cancels the branch's own susceptance and leaves -rr times its conductance,
    // the same ratio in all three branches.
    n.bbc = -rr * ybc.real() - ybc.imag();
    n.bec = -rr * yce.real() - yce.imag();
    n.beb = -rr * ybe.real() - ybe.imag();
    // The conductance of the terminal the load does not touch.
    const Terminal untouched = pair == Pair::base_collector ? emitter : pair == Pair::emitter_collector ? base : collector;
    n.gmaxl = dd / y[untouched][untouched].real();
    // Once the load's conductance joins the pair, this keeps the branch's susceptance at -rr times
    // its conductance.
    n.badd = -rr * n.gmaxl;
    const double base_b[3] = {n.bbc, n.bec, n.beb};
    n.btot = base_b[static_cast<int>(pair)] + n.badd;
    // A lossless terminal or an antisymmetric part without susceptance puts
    // the design's values at a pole: there is no finite network to build.
    if (!std::isfinite(n.gmaxl) || !std::isfinite(n.btot) || !std::isfinite(n.bbc) || !std::isfinite(n.bec) ||
        !std::isfinite(n.beb)) {
        n.active = false;
        n.why_not = y[untouched][untouched].real() == 0
                        ? std::string("GMAXL grows without bound: the terminal the load does not touch, ") +
                              terminal_name(untouched) + ", is lossless at f0 (Re Y" + terminal_name(untouched) +
                              terminal_name(untouched) + " = 0)"
                        : "the three-admittance design's susceptances are not finite at f0 (the antisymmetric part "
                          "YA has no imaginary part there)";
        return n;
    }
    // Here active stays true: BBC to GMAXL are computed and finite, only the parts and the load
    // are missing.
    if (!(n.gmaxl > 0)) {
        n.why_not = "the maximum load conductance GMAXL is not positive";
        return n;
    }
    n.has_parts = true;
    n.g_load = n.gmaxl / s.margin;
    // A copy, because whether the load is grounded depends on this pair and must not reach the
    // caller's settings.
    BuildRules rules = s.rules;
    const auto touched = terminals_of(pair);
    rules.grounded = touched[0] == n.grounded || touched[1] == n.grounded;
    if (!rules.grounded)
        rules.floating_why = std::string("the load across ") + pair_name(pair) + " touches no grounded terminal (the configuration grounds " +
                             terminal_name(n.grounded) + "), and a microstrip line needs the ground plane as its return";
    // The load asked for is a pure conductance: the pair's susceptance is already in BTOT, the
    // part across it.
    n.load = load_networks(n.g_load, false, s, f0, rules);
    for (int i = 0; i < 3; ++i) n.branches[static_cast<std::size_t>(i)] = {i == static_cast<int>(pair) ? n.btot : base_b[i], f0};
    return n;
}

Admittances admittances_at(const Device& d, const ResonatorDesign& r, double f) {
    return admittances_at(d.point_at(f), r, f);
}

Admittances admittances_at(const touchstone::NetworkPoint& p, const ResonatorDesign& r, double f) {
    return admittances_at(twoport::s_parameters(p), r, f);
}

Admittances admittances_at(const twoport::SParameters& s, const ResonatorDesign& r, double f) {
    Admittances a{};
    a.termination = termination_at(r, f);
    a.device = output_admittance(twoport::two_port(twoport::y_from_s(s)), r.output_port, a.termination);
    // Without a load the total is the device's admittance alone.
    a.load = r.has_load() ? r.load.match().admittance_at(f) : 0;
    a.total = a.device + a.load;
    return a;
}

Matrix3 network_matrix(const NetworkDesign& n, double f, bool with_load) {
    return branches_matrix(n, with_load ? n.load.match().admittance_at(f) : 0,
                           [&](const Reactive& part) { return part.admittance_at(f); });
}

Admittances admittances_at(const Device& d, const NetworkDesign& n, double f) {
    return admittances_at(d.point_at(f), d.config(), n, f);
}

Admittances admittances_at(const touchstone::NetworkPoint& p, int config, const NetworkDesign& n, double f) {
    return admittances_at(twoport::s_parameters(p), config, n, f);
}

Admittances admittances_at(const twoport::SParameters& s, int config, const NetworkDesign& n, double f) {
    const Matrix3 dev = indefinite_matrix(twoport::two_port(twoport::y_from_s(s)), config);
    // Taken without the load, which is reported on its own and added in the total; with it here it
    // would count twice.
    const Matrix3 net = network_matrix(n, f, false);
    const auto [x, g] = terminals_of(n.pair);
    // The terminals' indices are 0, 1 and 2 and sum to 3, so the one left over is 3 less the other
    // two.
    const int z = 3 - x - g;
    // Terminal g as the reference, the third terminal left floating.
    auto t = [&](int i, int j) { return dev[i][j] + net[i][j]; };
    Admittances a{};
    // No current enters the floating terminal, which fixes its voltage at -t(z, x) / t(z, z) times
    // that of x; putting this into x's row removes z. A zero t(z, z) is a pole.
    a.device = t(x, x) - t(x, z) * t(z, x) / t(z, z);
    a.load = n.load.match().admittance_at(f);
    a.total = a.device + a.load;
    return a;
}

Complex port_admittance(const TwoPort& y, int port, Complex y_other) { return output_admittance(y, port, y_other); }

}  // namespace mirdal::circuit
