#include "circuit/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "circuit/embedding.h"
#include "text/numbers.h"

namespace mirdal::circuit {

const char* verdict_name(Verdict v) {
    switch (v) {
        case Verdict::starts: return "starts";
        case Verdict::starts_with_spurious: return "starts-with-spurious";
        case Verdict::does_not_start: return "does-not-start";
        case Verdict::oscillates_elsewhere: return "oscillates-not-as-designed";
        case Verdict::cannot_judge: return "cannot-judge";
    }
    return "cannot-judge";
}

bool new_between(double a, double m, double b) {
    return a < m && m < b && !touchstone::same_frequency(a, m) && !touchstone::same_frequency(m, b);
}

namespace {

// D and Y_T at one frequency, and the loop's quantity whose crossings
// locate a start: Y_T and the device's admittance (the parallel form), or
// Z_T = 1/Y_dev + 1/Y_load and the device's impedance (the series form).
struct Sample {
    double f;
    Complex d;
    Admittances y;
    Complex loop{}, loop_device{};
};

int sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// det(I - S_dev S_emb) for a diagonal embedding: reflection g1 at port 1,
// g2 at port 2.
Complex determinant(const Scattering& s, Complex g1, Complex g2) {
    return 1.0 - s.s11 * g1 - s.s22 * g2 + (s.s11 * s.s22 - s.s12 * s.s21) * g1 * g2;
}

}  // namespace

Scattering embedding_scattering(const Matrix3& m, int config) {
    const auto [one, two] = port_terminals(config);
    const Complex y11 = m[one][one], y12 = m[one][two], y21 = m[two][one], y22 = m[two][two];
    // S = (I + Y)^-1 (I - Y)
    const Complex den = (1.0 + y11) * (1.0 + y22) - y12 * y21;
    return {((1.0 - y11) * (1.0 + y22) + y12 * y21) / den, -2.0 * y12 / den, -2.0 * y21 / den,
            ((1.0 + y11) * (1.0 - y22) + y12 * y21) / den};
}

Complex characteristic(const Scattering& d, const Scattering& e) {
    // I - S_dev S_emb
    const Complex a11 = 1.0 - (d.s11 * e.s11 + d.s12 * e.s21), a12 = -(d.s11 * e.s12 + d.s12 * e.s22);
    const Complex a21 = -(d.s21 * e.s11 + d.s22 * e.s21), a22 = 1.0 - (d.s21 * e.s12 + d.s22 * e.s22);
    return a11 * a22 - a12 * a21;
}

std::vector<std::size_t> net_turns(const std::vector<DeterminantCrossing>& all) {
    std::vector<std::size_t> net;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!net.empty() && all[net.back()].direction != all[i].direction) net.pop_back();
        else net.push_back(i);
    }
    return net;
}

namespace {

// The circuit of a design at any frequency of the band. Y_T is the
// device's own, D the counted device's with the rest as its embedding.
struct ResonatorCircuit {
    const Device& device;
    const ResonatorDesign& design;
    Sample at(double f) const {
        // The device's S-parameters once, for its admittances and for D.
        const twoport::SParameters sp = twoport::s_parameters(device.point_at(f));
        Sample s{f, {}, admittances_at(sp, design, f)};
        // Port q sees the resonator line, port p the load with its tuning
        // part (open where there is none).
        const bool out_on_two = design.output_port == 2;
        if (const feedback::Feedback* lead = device.lead()) {
            const Matrix3 around = port_terminations(device.config(), out_on_two ? s.y.termination : s.y.load,
                                                     out_on_two ? s.y.load : s.y.termination);
            s.d = characteristic(s_parameters(device.counted().point_at(f)),
                                 embedding_scattering(through_lead(around, *lead, f), lead->config));
            return s;
        }
        const Complex gq = reflection(s.y.termination), gp = reflection(s.y.load);
        s.d = determinant(scattering(sp), out_on_two ? gq : gp, out_on_two ? gp : gq);
        return s;
    }
};

struct NetworkCircuit {
    const Device& device;
    const NetworkDesign& design;
    Sample at(double f) const {
        const twoport::SParameters sp = twoport::s_parameters(device.point_at(f));
        Sample s{f, {}, admittances_at(sp, device.config(), design, f)};
        // The branches and the load as the two-port between the device's
        // ports (the common terminal the reference), in 50 ohm.
        const Matrix3 m = network_matrix(design, f, true);
        if (const feedback::Feedback* lead = device.lead())
            s.d = characteristic(s_parameters(device.counted().point_at(f)),
                                 embedding_scattering(through_lead(m, *lead, f), lead->config));
        else
            s.d = characteristic(scattering(sp), embedding_scattering(m, device.config()));
        return s;
    }
};

// The device alone, 50 ohm at both of its ports: D alone, no Y_T.
struct AloneCircuit {
    const Device& device;
    Sample at(double f) const {
        Sample s{f, {}, {}};
        const feedback::Feedback& lead = *device.lead();
        s.d = characteristic(s_parameters(device.counted().point_at(f)),
                             embedding_scattering(through_lead(port_terminations(device.config(), 1, 1), lead, f),
                                                  lead.config));
        return s;
    }
};

// Whether the turn from a to b is small: at most 10 degrees, on the same
// side of 0.
bool small_turn(Complex a, Complex b) {
    const Complex r = b * std::conj(a);
    return r.real() > 0 && std::fabs(r.imag()) <= 0.17632698 * r.real();  // tan 10 deg
}

// Where the sign of a value changes along the grid: between neighbours of
// opposite sign, or at a point (or a run of points) where it is zero with
// opposite signs on both sides. A zero touched from one side is no change.
struct SignChange {
    std::size_t below, above;  // the bracket's grid points
    std::optional<std::size_t> zero;  // the grid point it is zero at
    int direction;             // +1 rising
};

// With at_edges, a zero at either end of the grid is a change too, its
// direction from the one side there is.
template <class Value>
std::vector<SignChange> sign_changes(const std::vector<Sample>& grid, Value value, bool at_edges = false) {
    std::vector<SignChange> out;
    std::optional<std::size_t> last;  // the last point with a value that is not zero
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const int s = sign(value(grid[i]));
        if (s == 0) continue;
        if (!last && i > 0 && at_edges) out.push_back({0, i, std::size_t{0}, s});
        if (last && sign(value(grid[*last])) != s) {
            SignChange c{*last, i, std::nullopt, s};
            if (i > *last + 1) c.zero = (*last + 1 + i - 1) / 2;
            out.push_back(c);
        }
        last = i;
    }
    if (at_edges && last && *last + 1 < grid.size())
        out.push_back({*last, grid.size() - 1, grid.size() - 1, -sign(value(grid[*last]))});
    return out;
}

template <class Circuit>
class Counter {
public:
    Counter(const Circuit& c, const Device& d, double f0, bool series = false)
        : circuit_(c), device_(d), f0_(f0), series_(series), max_added_(grid_refinement_bound(d.points().size())) {}

    // The grid: the seeds, each interval halved until D turns little over
    // it, then every interval halved `halvings` more times.
    std::vector<Sample> grid(std::vector<double> seeds, int halvings) {
        // Distinct frequencies only: seeds within rounding of each other are one.
        std::sort(seeds.begin(), seeds.end());
        seeds.erase(std::unique(seeds.begin(), seeds.end(), touchstone::same_frequency), seeds.end());
        std::vector<Sample> g;
        Sample a = at(seeds.front());
        g.push_back(a);
        for (std::size_t i = 1; i < seeds.size(); ++i) {
            const Sample b = at(seeds[i]);
            refine(g, a, b, 0);
            g.push_back(b);
            a = b;
        }
        for (int h = 0; h < halvings && added_ + g.size() <= max_added_; ++h) {
            std::vector<Sample> finer{g.front()};
            for (std::size_t i = 1; i < g.size(); ++i) {
                const double m = (g[i - 1].f + g[i].f) / 2;
                if (new_between(g[i - 1].f, m, g[i].f)) finer.push_back(at(m));
                finer.push_back(g[i]);
            }
            added_ += finer.size() - g.size();
            g = std::move(finer);
        }
        return g;
    }

    Sample at(double f) const {
        Sample s = circuit_.at(f);
        // At f0 the design makes Im Y_T (Im Z_T) zero: what is left is rounding.
        if (series_) {
            s.loop_device = 1.0 / s.y.device;
            const Complex load = 1.0 / s.y.load;
            s.loop = s.loop_device + load;
            if (f == f0_ && std::fabs(s.loop.imag()) <= 1e-9 * (std::abs(s.loop_device) + std::abs(load)))
                s.loop.imag(0);
            return s;
        }
        if (f == f0_ && std::fabs(s.y.total.imag()) <= 1e-9 * (std::abs(s.y.device) + std::abs(s.y.load)))
            s.y.total.imag(0);
        s.loop = s.y.total;
        s.loop_device = s.y.device;
        return s;
    }

    // Where value(at(f)) changes sign within the bracket, to 1e-9 relative.
    template <class Value>
    Sample bisect(Sample lo, Sample hi, Value value) const {
        const int s_lo = sign(value(lo));
        while (hi.f - lo.f > 1e-9 * hi.f) {
            const double m = lo.f + (hi.f - lo.f) / 2;
            if (m <= lo.f || m >= hi.f) break;
            const Sample mid = at(m);
            const int s = sign(value(mid));
            if (s == 0) return mid;
            (s == s_lo ? lo : hi) = mid;
        }
        return std::fabs(value(lo)) <= std::fabs(value(hi)) ? lo : hi;
    }

    std::vector<double> unresolved;  // where D turns fast even on the finest spacing
    std::vector<double> undefined;   // where D has no finite value (no halving gives it one)
    int file_points_added = 0;       // points the device's thinning left out, taken where D nears 0
    std::optional<double> crowded;   // where the refinements ran out, D still turning fast
    std::size_t max_added() const { return max_added_; }

private:
    void refine(std::vector<Sample>& g, const Sample& a, const Sample& b, int depth) {
        const double m = a.f + (b.f - a.f) / 2;
        if (!new_between(a.f, m, b.f)) return;
        if (added_ >= max_added_) {
            if (!crowded) crowded = m;
            return;
        }
        ++added_;
        const Sample mid = at(m);
        if (!finite(a.d) || !finite(mid.d) || !finite(b.d)) {
            undefined.push_back(m);
            g.push_back(mid);
            return;
        }
        // Where D comes near 0, the points the thinning left out could turn
        // it: the file's every point there, and their midpoints.
        const double guard = 10 * device_.thinning_error();
        if (guard > 0 && std::fmin(std::abs(a.d), std::fmin(std::abs(mid.d), std::abs(b.d))) < guard &&
            device_.leaves_out_between(a.f, b.f)) {
            refine_through_file_points(g, a, b, depth);
            return;
        }
        auto hidden = [](double x, double y, double z) { return sign(x) == sign(z) && sign(y) != 0 && sign(y) != sign(x); };
        const bool smooth = small_turn(a.d, mid.d) && small_turn(mid.d, b.d) &&
                            !hidden(a.loop.imag(), mid.loop.imag(), b.loop.imag());
        if (!smooth && b.f - a.f > 1e-10 * b.f && depth < 60) {
            refine(g, a, mid, depth + 1);
            g.push_back(mid);
            refine(g, mid, b, depth + 1);
            return;
        }
        if (!small_turn(a.d, mid.d) || !small_turn(mid.d, b.d)) unresolved.push_back(m);
        g.push_back(mid);
    }

    // The grid between a and b as an unthinned file gives it: the file's
    // points between them and the midpoints of each interval, refined.
    void refine_through_file_points(std::vector<Sample>& g, const Sample& a, const Sample& b, int depth) {
        const auto& pts = device_.points();
        auto p = std::upper_bound(pts.begin(), pts.end(), a.f,
                                  [](double x, const touchstone::NetworkPoint& q) { return x < q.freq_ghz; });
        Sample lo = a;
        auto step_to = [&](const Sample& hi) {
            const double m = lo.f + (hi.f - lo.f) / 2;
            if (new_between(lo.f, m, hi.f)) {
                const Sample mid = at(m);
                refine(g, lo, mid, depth + 1);
                g.push_back(mid);
                refine(g, mid, hi, depth + 1);
            }
            lo = hi;
        };
        for (; p != pts.end() && p->freq_ghz < b.f; ++p) {
            // A point within rounding of the grid's (f0 is a seed, so on the
            // grid already) is that point.
            if (!new_between(lo.f, p->freq_ghz, b.f)) continue;
            const Sample s = at(p->freq_ghz);
            step_to(s);
            g.push_back(s);
            ++file_points_added;
        }
        step_to(b);
    }

    const Circuit& circuit_;
    const Device& device_;
    double f0_;
    bool series_;
    std::size_t added_ = 0;  // frequencies the refinements added to the seeds
    std::size_t max_added_;  // and the most they may add
};

// The seeds of every count: the file's points the device keeps and their
// midpoints.
// The band the count judges begins at the file's first point above 0 Hz: a
// point at 0 Hz says nothing about growing oscillations, and the lines have
// no guide wavelength there.
double band_from(const Device& d) {
    const auto& pts = d.points();
    return pts.size() > 1 && pts.front().freq_ghz == 0 ? pts[1].freq_ghz : pts.front().freq_ghz;
}

// The points the count judges: those of the band.
std::size_t band_points(const Device& d) { return d.points().size() - (band_from(d) > d.first_ghz() ? 1 : 0); }

std::vector<double> file_seeds(const Device& d) {
    std::vector<double> seeds;
    const auto& pts = d.points();
    const auto& kept = d.kept();
    const double from = band_from(d);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double f = pts[kept[i]].freq_ghz;
        if (f < from) continue;
        seeds.push_back(f);
        if (i + 1 < kept.size()) seeds.push_back(f + (pts[kept[i + 1]].freq_ghz - f) / 2);
    }
    // A point at 0 Hz may be the only kept one below the band.
    if (seeds.empty() || seeds.front() > from) seeds.insert(seeds.begin(), from);
    return seeds;
}

// D's crossings of the negative real axis over the grid.
template <class Circuit>
std::vector<DeterminantCrossing> negative_axis_crossings(const std::vector<Sample>& grid,
                                                         const Counter<Circuit>& counter) {
    auto im_d = [](const Sample& s) { return s.d.imag(); };
    std::vector<DeterminantCrossing> all;
    for (const SignChange& c : sign_changes(grid, im_d)) {
        const Sample x = c.zero ? grid[*c.zero] : counter.bisect(grid[c.below], grid[c.above], im_d);
        if (x.d.real() < 0) all.push_back({x.f, c.direction, x.d.real()});
    }
    return all;
}


// The file's frequency nearest f.
double nearest_measured(const Device& d, double f) {
    double best = d.points().front().freq_ghz;
    for (const auto& p : d.points())
        if (std::fabs(p.freq_ghz - f) < std::fabs(best - f)) best = p.freq_ghz;
    return best;
}

bool at_file_point(const Device& d, double f) {
    return std::any_of(d.points().begin(), d.points().end(),
                       [&](const touchstone::NetworkPoint& p) { return touchstone::same_frequency(p.freq_ghz, f); });
}

std::string ghz_words(double f) { return text::significant(f, 9) + " GHz"; }

std::string y0_words(double y) { return text::significant(y, 4) + " Y0"; }

// What the design needs of the count: f0, the load, and for K < 1 the
// resonator's window.
struct Frame {
    // g_load: the load's G_L (Y0), or in the series form its R_L (50 ohm).
    double f0 = 0, g_load = 0;
    bool series = false;
    double unit = 1;  // the crossings' values: Y0, or ohm in the series form
    // The loop's quantity in words.
    std::string name = "Y_T", im = "Im Y_T", re = "Re Y_T", type = "parallel-type";
    std::string value_words(double x) const { return series ? text::significant(x, 4) + " ohm" : y0_words(x); }
    double window = 0;    // the design's own oscillation lies within f0 +- window
    // A growing pair farther than this from f0 is not the design's: the rule in words.
    double design_reach = 0;
    std::string reach_rule;
    double edge_gap = 0;  // f0 closer than this to an edge of the band: at the edge
    std::vector<double> extra_seeds;
    double seed_from = 0, seed_to = 0;
};

template <class Circuit>
StartUp count(const Device& d, const Circuit& circuit, const Frame& frame, int halvings) {
    StartUp u;
    u.design_reach_ghz = frame.design_reach;
    u.reach_rule = frame.reach_rule;
    u.form = frame.series ? CircuitForm::series : CircuitForm::parallel;
    u.band_from_ghz = band_from(d);
    u.band_to_ghz = d.last_ghz();
    u.resonance_from_ghz = frame.seed_from;
    u.resonance_to_ghz = frame.seed_to;
    u.file_points = static_cast<int>(band_points(d));
    Counter<Circuit> counter(circuit, d, frame.f0, frame.series);
    if (u.band_from_ghz > d.first_ghz())
        u.notes.push_back("the file's point at 0 Hz is set aside: a DC point says nothing about growing "
                          "oscillations, so the band is judged from " + ghz_words(u.band_from_ghz));

    if (band_points(d) < 2) {
        const Sample s = counter.at(frame.f0);
        u.d_low = u.d_high = s.d;
        u.grid_ghz = {frame.f0};
        u.reason = "the file has a single point in the band: one point has no slope, and no count rests on it";
        return u;
    }

    // The seeds: the file's points the device keeps and their midpoints,
    // f0, and the design's own (the resonance's). A seed within rounding
    // of f0 is f0, with the design's values.
    std::vector<double> seeds = file_seeds(d);
    const auto& kept = d.kept();
    seeds.push_back(frame.f0);
    for (double f : frame.extra_seeds) {
        if (!(f > u.band_from_ghz && f < u.band_to_ghz)) continue;
        // One within rounding of a file point is that point.
        const auto above = std::lower_bound(d.points().begin(), d.points().end(), f, [](const touchstone::NetworkPoint& p, double x) {
            return p.freq_ghz < x;
        });
        if (touchstone::same_frequency(above->freq_ghz, f)) f = above->freq_ghz;
        else if (touchstone::same_frequency(std::prev(above)->freq_ghz, f)) f = std::prev(above)->freq_ghz;
        seeds.push_back(f);
    }
    for (double& f : seeds)
        if (touchstone::same_frequency(f, frame.f0)) f = frame.f0;
    const std::vector<Sample> grid = counter.grid(std::move(seeds), halvings);
    u.grid_ghz.reserve(grid.size());
    for (const Sample& s : grid) u.grid_ghz.push_back(s.f);
    // Every kept file point is on the grid (f0 in place of one within
    // rounding of it), and those the count took where D nears 0.
    u.file_points = static_cast<int>(kept.size() - (d.points().size() - band_points(d))) + counter.file_points_added;
    u.interpolated_points = static_cast<int>(grid.size()) - u.file_points;
    u.d_low = grid.front().d;
    u.d_high = grid.back().d;

    const std::vector<DeterminantCrossing> all = negative_axis_crossings(grid, counter);
    u.determinant_crossings = all;
    int signed_count = 0;
    for (const auto& x : all) signed_count += x.direction;
    // Z = N + P: the counted device's own growing pairs add to D's turns.
    const OwnFrequencies& own = d.own();
    const int own_pairs = own.counted ? own.growing / 2 : 0;
    u.growing = 2 * (signed_count + own_pairs);

    // Im Y_T's crossings, and its poles (a change of sign through infinity).
    auto im_y = [](const Sample& s) { return s.loop.imag(); };
    for (const SignChange& c : sign_changes(grid, im_y, true)) {
        const Sample &lo = grid[c.below], &hi = grid[c.above];
        const Sample x = c.zero ? grid[*c.zero] : counter.bisect(lo, hi, im_y);
        if (!c.zero && std::fabs(x.loop.imag()) > std::fabs(lo.loop.imag()) + std::fabs(hi.loop.imag())) {
            u.admittance_poles_ghz.push_back(x.f);
            continue;
        }
        // The design's own crossing is at f0, with the design's values. Where
        // Y_T has no finite value there is no crossing to tell of.
        const Sample at = std::fabs(x.f - frame.f0) <= 1e-9 * frame.f0 ? counter.at(frame.f0) : x;
        if (!finite(at.loop)) continue;
        u.admittance_crossings.push_back(
            {at.f, at.loop.real() * frame.unit, at.loop_device.real() * frame.unit, c.direction});
    }

    // At the edges: a start beyond the band cannot be ruled out where D is
    // near 0 or near the negative real axis there.
    auto doubtful = [](Complex z) {
        return std::abs(z) < 0.1 || (z.real() < 0 && std::fabs(z.imag()) < 0.57735 * -z.real());
    };
    const bool low = doubtful(u.d_low), high = doubtful(u.d_high);
    if (low || high) {
        u.edge_doubt = true;
        u.edge_why = std::string("D lies near 0 or near the negative real axis at the band's ") +
                     (low && high ? "both ends" : low ? "lower end" : "upper end") +
                     ": a turn just beyond the band would change the count";
    }

    // The cases that cannot be judged.
    const double edge_gap = frame.edge_gap;
    if (frame.f0 < u.band_from_ghz) {
        // Only where a point at 0 Hz was set aside: f0 lies between it and the band.
        u.reason = "f0 " + ghz_words(frame.f0) + " lies below the band judged, which begins at " +
                   ghz_words(u.band_from_ghz) + ": whether the oscillation there grows rests on data below it";
        return u;
    }
    if (touchstone::same_frequency(frame.f0, u.band_from_ghz) || touchstone::same_frequency(frame.f0, u.band_to_ghz) ||
        frame.f0 - u.band_from_ghz < edge_gap || u.band_to_ghz - frame.f0 < edge_gap) {
        u.reason = "f0 " + ghz_words(frame.f0) +
                   (edge_gap > 0 ? " lies within the resonance's bandwidth f0/Q_L (" + ghz_words(edge_gap) + ") of"
                                 : std::string(" lies at")) +
                   " the edge of the band: whether the oscillation there grows rests on data beyond it";
        return u;
    }
    if (!counter.undefined.empty()) {
        u.reason = "D has no finite value near " + ghz_words(counter.undefined.front()) +
                   ", where the line model gives no guide wavelength: the count is not determined";
        return u;
    }
    if (counter.crowded) {
        u.reason = "D turns too fast near " + ghz_words(*counter.crowded) + " to be followed on a grid of " +
                   std::to_string(counter.max_added()) + " frequencies beyond the file's: the count is not determined";
        return u;
    }
    if (!counter.unresolved.empty()) {
        u.reason = "the grid cannot resolve D near " + ghz_words(counter.unresolved.front()) +
                   " (D passes through 0 there on the finest spacing): the count is not determined";
        return u;
    }
    if (!own.counted) {
        u.reason = "the device's own natural frequencies were not counted when its file was written (" + own.why_not +
                   "): the count N + P has no P";
        return u;
    }
    if (signed_count + own_pairs < 0) {
        u.reason = "D turns anticlockwise over the band (" + std::to_string(signed_count) +
                   "): the count rests on turns outside the band";
        return u;
    }

    const std::vector<std::size_t> net = net_turns(all);
    // Each admittance crossing where a start shows, with the D crossing
    // nearest it.
    auto nearest_d = [&](double f) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!best || std::fabs(all[i].f_ghz - f) < std::fabs(all[*best].f_ghz - f)) best = i;
        return best;
    };
    auto in_net = [&](std::size_t i) { return std::find(net.begin(), net.end(), i) != net.end(); };
    std::vector<std::size_t> shows;  // indices into admittance_crossings
    for (std::size_t i = 0; i < u.admittance_crossings.size(); ++i)
        if (u.admittance_crossings[i].shows_start()) shows.push_back(i);
    auto backed_by = [&](std::size_t c) {
        const auto n = nearest_d(u.admittance_crossings[c].f_ghz);
        return n && in_net(*n) ? n : std::nullopt;
    };

    // The design's pair: at the crossing that shows a start nearest f0
    // (for K < 1 within the resonance), else at D's crossing nearest f0.
    std::vector<bool> used_net(all.size(), false), used_shows(shows.size(), false);
    bool elsewhere = false;  // every growing pair lies beyond the design's reach
    if (signed_count > 0) {
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < shows.size(); ++k) {
            const Crossing& c = u.admittance_crossings[shows[k]];
            if (!backed_by(shows[k])) continue;
            if (std::fabs(c.f_ghz - frame.f0) > frame.window) continue;
            if (!best || std::fabs(c.f_ghz - frame.f0) < std::fabs(u.admittance_crossings[shows[*best]].f_ghz - frame.f0))
                best = k;
        }
        if (best) {
            const Crossing& c = u.admittance_crossings[shows[*best]];
            used_shows[*best] = true;
            used_net[*backed_by(shows[*best])] = true;
            u.oscillation_ghz = c.f_ghz;
            u.located_by_admittance = true;
            u.conductance_y0 = c.conductance;
            u.margin = -c.device_conductance / frame.unit / frame.g_load;
        }
        // Else D's growing crossing nearest f0, if within the design's reach.
        std::size_t n = net.front();
        for (std::size_t i : net)
            if (std::fabs(all[i].f_ghz - frame.f0) < std::fabs(all[n].f_ghz - frame.f0)) n = i;
        elsewhere = !best && std::fabs(all[n].f_ghz - frame.f0) > frame.design_reach;
        if (elsewhere) {
            u.notes.push_back("no growing pair lies within " + ghz_words(frame.design_reach) + " of f0 (" +
                              frame.reach_rule + "): the circuit oscillates, but not as designed");
        } else if (!best) {
            used_net[n] = true;
            const Sample s = counter.at(all[n].f_ghz);
            u.oscillation_ghz = all[n].f_ghz;
            u.conductance_y0 = s.loop.real() * frame.unit;
            u.margin = -s.loop_device.real() / frame.g_load;
            std::string near;
            for (std::size_t k = 0; k < shows.size(); ++k)
                if (backed_by(shows[k]) == std::optional<std::size_t>(n)) {
                    used_shows[k] = true;
                    near = "; " + frame.im + " rises through zero with " + frame.re + " < 0 near it, at " +
                           ghz_words(u.admittance_crossings[shows[k]].f_ghz);
                }
            u.notes.push_back("D counts the design's growing pair at " + ghz_words(all[n].f_ghz) + ", away from f0" +
                              (near.empty() ? ", where " + frame.im + " does not rise through zero with " + frame.re + " < 0" : near));
        }
        if (!elsewhere) u.net_conductance = u.conductance_y0 / frame.unit / frame.g_load;
        u.stable = u.located_by_admittance;
        // Every further pair: a spurious oscillation.
        for (std::size_t i : net) {
            if (used_net[i]) continue;
            used_net[i] = true;
            SpuriousStart sp{all[i].f_ghz, std::nullopt, 0, false};
            std::optional<std::size_t> best_c;
            for (std::size_t k = 0; k < shows.size(); ++k) {
                if (used_shows[k] || backed_by(shows[k]) != std::optional<std::size_t>(i)) continue;
                if (!best_c || std::fabs(u.admittance_crossings[shows[k]].f_ghz - all[i].f_ghz) <
                                   std::fabs(u.admittance_crossings[shows[*best_c]].f_ghz - all[i].f_ghz))
                    best_c = k;
            }
            if (best_c) {
                used_shows[*best_c] = true;
                sp.f_ghz = u.admittance_crossings[shows[*best_c]].f_ghz;
                sp.conductance_y0 = u.admittance_crossings[shows[*best_c]].conductance;
            }
            sp.nearest_measured_ghz = nearest_measured(d, sp.f_ghz);
            sp.between_measured = !at_file_point(d, sp.f_ghz);
            u.spurious.push_back(sp);
        }
    }
    // The counted device's own pairs: where it oscillates alone. Where D
    // turns anticlockwise the circuit damps as many of them, and the count
    // does not tell which.
    std::vector<double> own_near(own.near_ghz.begin(),
                                 own.near_ghz.begin() + std::max(0, own_pairs + std::min(signed_count, 0)));
    if (signed_count < 0)
        u.notes.push_back("D turns anticlockwise " + std::to_string(-signed_count) +
                          " times over the band: the circuit damps as many of the device's own growing pairs, and "
                          "the count does not tell which");
    if (!own_near.empty() && !u.oscillation_ghz) {
        // The design's own pair is not among D's turns: the device's own
        // pairs move in the circuit, and where Im Y_T rises through zero
        // with Re Y_T < 0 within the design's window one of them grows
        // there, as a count on the device as measured finds it.
        std::optional<std::size_t> at;
        for (std::size_t k = 0; k < shows.size(); ++k) {
            const Crossing& c = u.admittance_crossings[shows[k]];
            if (used_shows[k] || std::fabs(c.f_ghz - frame.f0) > frame.window) continue;
            if (!at || std::fabs(c.f_ghz - frame.f0) < std::fabs(u.admittance_crossings[shows[*at]].f_ghz - frame.f0))
                at = k;
        }
        const double near_f = at ? u.admittance_crossings[shows[*at]].f_ghz : frame.f0;
        const auto nearest = std::min_element(own_near.begin(), own_near.end(), [&](double x, double y) {
            return std::fabs(x - near_f) < std::fabs(y - near_f);
        });
        if (at) {
            const Crossing& c = u.admittance_crossings[shows[*at]];
            used_shows[*at] = true;
            u.oscillation_ghz = c.f_ghz;
            u.located_by_admittance = u.stable = true;
            u.conductance_y0 = c.conductance;
            u.margin = -c.device_conductance / frame.unit / frame.g_load;
            u.net_conductance = u.conductance_y0 / frame.unit / frame.g_load;
            u.notes.push_back("the design's pair is one of the device's own (alone with 50 ohm at its ports it grows "
                              "near " + ghz_words(*nearest) + "), moved by the circuit to where " + frame.im + " rises through "
                              "zero with " + frame.re + " < 0 at " + ghz_words(c.f_ghz));
            own_near.erase(nearest);
            elsewhere = false;
        } else if (std::fabs(*nearest - frame.f0) <= frame.design_reach) {
            const Sample s = counter.at(*nearest);
            u.oscillation_ghz = *nearest;
            u.conductance_y0 = s.loop.real() * frame.unit;
            u.margin = -s.loop_device.real() / frame.g_load;
            u.net_conductance = u.conductance_y0 / frame.unit / frame.g_load;
            u.notes.push_back("the design's own pair does not grow (D makes no net turn about 0 near f0): the "
                              "growing pair nearest f0 is the device's own, near " + ghz_words(*nearest) +
                              ", where it oscillates alone with 50 ohm at its ports");
            own_near.erase(nearest);
            elsewhere = false;
        } else if (!elsewhere) {
            elsewhere = true;
            u.notes.push_back("no growing pair lies within " + ghz_words(frame.design_reach) + " of f0 (" +
                              frame.reach_rule + "): the circuit oscillates, but not as designed");
        }
    }
    for (double f : own_near) u.spurious.push_back({f, std::nullopt, nearest_measured(d, f), !at_file_point(d, f), true});


    // The admittance crossings that show a start the count does not take,
    // and why.
    for (std::size_t k = 0; k < shows.size(); ++k) {
        if (used_shows[k]) continue;
        const Crossing& c = u.admittance_crossings[shows[k]];
        std::string why;
        const auto n = nearest_d(c.f_ghz);
        double pole = std::numeric_limits<double>::infinity();
        for (double p : u.admittance_poles_ghz)
            if (std::fabs(p - c.f_ghz) < std::fabs(pole - c.f_ghz)) pole = p;
        if (std::isfinite(pole) && (!n || std::fabs(pole - c.f_ghz) < std::fabs(all[*n].f_ghz - c.f_ghz)))
            why = "it lies next to a pole of " + frame.name + " at " + ghz_words(pole) + ", where " + frame.im + " changes sign through infinity";
        else if (n && !in_net(*n))
            why = "D's crossings there form a pair that cancels, adding no turn about 0";
        else if (n && in_net(*n))
            why = "the growing pair there is located at another crossing";
        else
            why = "D makes no turn about 0 there";
        u.notes.push_back(frame.im + " rises through zero at " + ghz_words(c.f_ghz) + " with " + frame.re + " " +
                          frame.value_words(c.conductance) + ", yet no natural frequency grows there: " + why);
    }
    // A falling crossing with Re Y_T < 0 looks like a start on a list of
    // crossings, and is none of a parallel type.
    for (const Crossing& c : u.admittance_crossings)
        if (c.can_start() && c.slope < 0)
            u.notes.push_back(frame.im + " falls through zero at " + ghz_words(c.f_ghz) + " with " + frame.re + " " +
                              frame.value_words(c.conductance) +
                              ": no " + frame.type + " start shows there; the count says whether one grows");

    if (u.growing == 0) {
        u.verdict = Verdict::does_not_start;
        u.reason = all.empty() ? "D does not cross the negative real axis in the band: no natural frequency grows"
                               : "D's crossings of the negative real axis cancel: no natural frequency grows";
    } else if (elsewhere) {
        u.verdict = Verdict::oscillates_elsewhere;
        u.reason = "every growing pair lies beyond " + ghz_words(frame.design_reach) + " of f0 (" + frame.reach_rule +
                   "): the circuit oscillates, but not at the design's frequency";
    } else {
        u.verdict = u.spurious.empty() ? Verdict::starts : Verdict::starts_with_spurious;
    }
    return u;
}

}  // namespace

StartUp start_up(const Device& d, const ResonatorDesign& r, int halvings) {
    const double f0 = r.resonator.f0_ghz;
    Frame frame;
    frame.f0 = f0;
    frame.g_load = r.form == CircuitForm::series ? r.form_load : r.g_load;
    frame.series = r.form == CircuitForm::series;
    frame.unit = frame.series ? kZ0 : 1;
    if (frame.series) {
        frame.name = "Z_T";
        frame.im = "Im Z_T";
        frame.re = "Re Z_T";
        frame.type = "series-type";
    }
    const double bandwidth = f0 / r.resonator.loaded_q();
    frame.window = frame.edge_gap = bandwidth;
    frame.design_reach = bandwidth;
    frame.reach_rule = "the resonance's bandwidth f0/Q_L";
    // The resonance: points at f0 +- 2^k f0/(2 Q0) out to ten bandwidths.
    const double half = 10 * bandwidth;
    for (double step = f0 / (2 * r.resonator.q0); step < half; step *= 2) {
        frame.extra_seeds.push_back(f0 - step);
        frame.extra_seeds.push_back(f0 + step);
    }
    frame.seed_from = std::max(f0 - half, band_from(d));
    frame.seed_to = std::min(f0 + half, d.last_ghz());
    frame.extra_seeds.push_back(frame.seed_from);
    frame.extra_seeds.push_back(frame.seed_to);
    StartUp u = count(d, ResonatorCircuit{d, r}, frame, halvings);
    if (!r.has_load()) {
        // No oscillator is built: the grid alone, to show the device side.
        StartUp none;
        none.verdict = Verdict::does_not_start;
        none.reason = "GNEG is not negative at this RHO, so no load is attached";
        none.band_from_ghz = u.band_from_ghz;
        none.band_to_ghz = u.band_to_ghz;
        none.resonance_from_ghz = u.resonance_from_ghz;
        none.resonance_to_ghz = u.resonance_to_ghz;
        none.file_points = u.file_points;
        none.interpolated_points = u.interpolated_points;
        none.grid_ghz = std::move(u.grid_ghz);
        none.d_low = u.d_low;
        none.d_high = u.d_high;
        return none;
    }
    return u;
}

StartUp start_up(const Device& d, const NetworkDesign& n, int halvings) {
    Frame frame;
    frame.f0 = n.f0_ghz;
    frame.g_load = n.g_load;
    // Near f0: as far as the file's points on either side of it.
    const auto& pts = d.points();
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        if (pts[i].freq_ghz <= n.f0_ghz && n.f0_ghz <= pts[i + 1].freq_ghz) {
            const double below = i > 0 && pts[i].freq_ghz == n.f0_ghz ? pts[i - 1].freq_ghz : pts[i].freq_ghz;
            const double above = i + 2 < pts.size() && pts[i + 1].freq_ghz == n.f0_ghz ? pts[i + 2].freq_ghz : pts[i + 1].freq_ghz;
            frame.window = std::max(n.f0_ghz - below, above - n.f0_ghz);
        }
    // The network's parts are tuned at f0 and the device's phases move the
    // natural frequency some per cent away from it; farther than a fifth of
    // f0 the network resonates with another part of the device.
    frame.design_reach = std::max(frame.window, kNetworkReach * n.f0_ghz);
    frame.reach_rule = "a fifth of f0, or the file's spacing there where wider";
    return count(d, NetworkCircuit{d, n}, frame, halvings);
}

OwnFrequencies alone(const Device& d) {
    if (!d.lead()) return d.own();
    OwnFrequencies o;
    o.known = true;
    const OwnFrequencies& measured = d.own();
    if (!measured.counted) {
        o.counted = false;
        o.why_not = "those of the device it derives from were not counted (" + measured.why_not + ")";
        return o;
    }
    const AloneCircuit circuit{d};
    Counter<AloneCircuit> counter(circuit, d, -1);
    const std::vector<Sample> grid = counter.grid(file_seeds(d), 0);
    const std::vector<DeterminantCrossing> all = negative_axis_crossings(grid, counter);
    int signed_count = 0;
    for (const auto& x : all) signed_count += x.direction;
    if (band_points(d) < 2) o.why_not = "the file has a single point: no count rests on it";
    else if (!counter.undefined.empty())
        o.why_not = "D has no finite value near " + ghz_words(counter.undefined.front());
    else if (!counter.unresolved.empty())
        o.why_not = "the grid cannot resolve D near " + ghz_words(counter.unresolved.front()) +
                    " (a natural frequency on the axis)";
    else if (counter.crowded)
        o.why_not = "D turns too fast near " + ghz_words(*counter.crowded) + " to be followed";
    else if (signed_count + measured.growing / 2 < 0)
        o.why_not = "D turns anticlockwise over the band: the count rests on turns outside it";
    if (!o.why_not.empty()) {
        o.counted = false;
        return o;
    }
    o.growing = 2 * signed_count + measured.growing;
    if (signed_count >= 0)
        for (std::size_t i : net_turns(all)) o.near_ghz.push_back(all[i].f_ghz);
    o.near_ghz.insert(o.near_ghz.end(), measured.near_ghz.begin(),
                      measured.near_ghz.begin() + std::max(0, measured.growing / 2 + std::min(signed_count, 0)));
    std::sort(o.near_ghz.begin(), o.near_ghz.end());
    return o;
}

Complex determinant_at(const Device& d, const ResonatorDesign& r, double f) { return ResonatorCircuit{d, r}.at(f).d; }
Complex determinant_at(const Device& d, const NetworkDesign& n, double f) { return NetworkCircuit{d, n}.at(f).d; }

}  // namespace mirdal::circuit
