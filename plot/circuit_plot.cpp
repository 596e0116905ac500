// The circuit's picture: a block per design, the Smith chart on the left
// and below it the chart zoomed on f0, Re Y_T above Im Y_T on the right
// (over the band, and zoomed on the resonance where there is one), the
// crossings listed beside the zoomed chart.
#include "plot/circuit_plot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "plot/svg.h"

namespace mirdal::plot {
namespace {

using Complex = std::complex<double>;

constexpr double kWidth = 1200;
constexpr double kChartX = 230, kChartRadius = 170;  // the chart's centre and radius, from the block's top:
constexpr double kChartTop = 50;                     // its centre lies kChartTop + kChartRadius down
constexpr double kPanelsTop = 40, kPanelHeight = 150, kPanelGap = 14;
constexpr double kBandLeft = 510, kBandRightAlone = 1176, kBandRightBeside = 806;  // without, with a zoom
constexpr double kZoomLeft = 880, kZoomRight = 1176;
constexpr double kBlockBody = 404;  // the chart and the panels with their axis titles
// Below them the chart zoomed on f0, a square, and beside it from kListLeft
// the notes and the crossings.
constexpr double kZoomSide = 300, kZoomBlock = 30 + kZoomSide + 30, kListLeft = 440;
constexpr double kLineHeight = 15;
constexpr std::size_t kListedCrossings = 12;
// Reflections beyond this magnitude (an admittance at a pole) are gaps.
constexpr double kFarOff = 1e6;

constexpr const char* kLoadColour = "#1f77b4";
constexpr const char* kDeviceColour = "#d62728";
constexpr const char* kReColour = "#9467bd";
constexpr const char* kImColour = "#ff7f0e";
constexpr const char* kMatchColour = "#0f8b8d";  // the load's network on the chart
constexpr const char* kStartsColour = "#2ca02c";     // a crossing that can start
constexpr const char* kNoStartColour = "#7f7f7f";    // one that cannot
constexpr const char* kChartGrid = "fill=\"none\" stroke=\"#cfcfcf\" stroke-width=\"0.8\"";
constexpr const char* kDenseShade = "#eef3e6";
constexpr const char* kSmallText = "font-size=\"9\" fill=\"#666666\"";

bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// A value of the grid linearly interpolated at frequency f (held at the ends).
template <class V>
V at_frequency(const std::vector<double>& freq, const std::vector<V>& v, double f) {
    const auto it = std::lower_bound(freq.begin(), freq.end(), f);
    if (it == freq.begin()) return v.front();
    if (it == freq.end()) return v.back();
    const auto i = static_cast<std::size_t>(it - freq.begin());
    if (freq[i] == f) return v[i];
    const double t = (f - freq[i - 1]) / (freq[i] - freq[i - 1]);
    return v[i - 1] + (v[i] - v[i - 1]) * t;
}

void check(const CircuitCurve& c) {
    const std::size_t n = c.freq_ghz.size();
    if (c.gamma_load.size() != n || c.inv_gamma_device.size() != n || c.y_total_y0.size() != n)
        throw std::invalid_argument("circuit plot: the curves of " + c.output + " differ in length");
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(c.freq_ghz[i]) || (i > 0 && !(c.freq_ghz[i] > c.freq_ghz[i - 1])))
            throw std::invalid_argument("circuit plot: the frequencies of " + c.output +
                                        " must be finite and increasing");
    const std::vector<double>& fm = c.noise_offsets_hz;
    if (c.noise_dbc_per_hz.size() != fm.size() ||
        !(c.noise_low_corner_dbc_per_hz.empty() || c.noise_low_corner_dbc_per_hz.size() == fm.size()))
        throw std::invalid_argument("circuit plot: the phase noise of " + c.output + " differs in length");
    for (const ChartStep& step : c.match_path)
        if (step.gamma.size() < 2 || !std::all_of(step.gamma.begin(), step.gamma.end(), finite))
            throw std::invalid_argument("circuit plot: a step of the load's network of " + c.output +
                                        " needs two or more finite reflections");
    for (std::size_t i = 0; i < fm.size(); ++i)
        if (!(fm[i] > 0 && std::isfinite(fm[i])) || (i > 0 && !(fm[i] > fm[i - 1])))
            throw std::invalid_argument("circuit plot: the offsets of " + c.output +
                                        " must be positive, finite and increasing");
}

std::string ghz(double f) { return general(f, 7) + " GHz"; }

std::string heading_of(const CircuitCurve& c) {
    std::string h = (c.output.rfind("port", 0) == 0 ? "Output on " : "Load across ") + c.output;
    h += ", f0 = " + ghz(c.f0_ghz);
    const auto osc = std::find_if(c.crossings.begin(), c.crossings.end(),
                                  [](const CircuitCrossing& x) { return x.is_oscillation; });
    if (!c.verdict.empty())
        h += ": " + c.verdict;
    else if (osc != c.crossings.end())
        h += ": oscillates at " + ghz(osc->freq_ghz);
    else if (!c.freq_ghz.empty())
        h += ": does not start (no crossing with Re " + c.quantity + " < 0)";
    return h;
}

std::string crossing_text(std::size_t n, const CircuitCrossing& x, const CircuitCurve& c) {
    const std::string& q = c.quantity;
    std::string s = std::to_string(n) + ": " + ghz(x.freq_ghz) + ", Re " + q + " = " + general(x.conductance_y0, 4) +
                    " " + c.unit + ", Im " + q + " " + (x.slope > 0 ? "rising" : "falling") + ", ";
    if (!x.can_start) return s + "cannot start (Re " + q + " \xe2\x89\xa5 0)";
    if (x.is_oscillation) return s + "can start: the oscillation";
    // With the count's verdict, a crossing is a spurious start only where
    // the count has one.
    if (c.verdict.empty() || x.is_spurious) return s + "can start: a spurious oscillation";
    return s + (c.judged ? "can start (Re " + q + " < 0), but the count has no start here"
                         : "can start (Re " + q + " < 0); the count cannot judge");
}

// ---- Markers

void put_f0_marker(std::string& out, Point p, const std::string& tip) {
    out += "<rect x=\"" + num(p.x - 4.5) + "\" y=\"" + num(p.y - 4.5) +
           "\" width=\"9\" height=\"9\" fill=\"none\" stroke=\"#222222\" stroke-width=\"1.8\"><title>";
    put_escaped(out, tip);
    out += "</title></rect>\n";
}

void put_crossing_marker(std::string& out, Point p, const CircuitCrossing& x, const std::string& tip) {
    if (x.is_oscillation)
        out += "<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"8\" fill=\"none\" stroke=\"" +
               kStartsColour + "\" stroke-width=\"2\"/>\n";
    out += "<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"4.5\" ";
    out += x.can_start ? std::string("fill=\"") + kStartsColour + "\" stroke=\"#ffffff\" stroke-width=\"1\""
                       : std::string("fill=\"#ffffff\" stroke=\"") + kNoStartColour + "\" stroke-width=\"1.5\"";
    out += "><title>";
    put_escaped(out, tip);
    out += "</title></circle>\n";
}

bool drawable(const CircuitCrossing& x) { return std::isfinite(x.freq_ghz) && std::isfinite(x.conductance_y0); }

// The indices of the crossings that can be drawn, in drawing order: those
// that cannot start first, the oscillation last, so that where markers
// overlap the one that matters shows.
std::vector<std::size_t> drawing_order(const std::vector<CircuitCrossing>& crossings) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < crossings.size(); ++i)
        if (drawable(crossings[i])) order.push_back(i);
    auto rank = [&](std::size_t i) { return crossings[i].is_oscillation ? 2 : crossings[i].can_start ? 1 : 0; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    return order;
}

// ---- The window around f0

// Where the design has a dense grid (K < 1, the resonance), the range the
// zoomed views show: f0 plus and minus the larger of a twentieth of the
// dense grid's span (the grid spans ten resonance widths f0/Q_L on each
// side) and four times the farthest crossing within the grid, so that the
// resonance fills the view and its crossings lie apart. Where f0 lies near
// an end of the points, the window keeps its width and lies on the points
// there are, not beyond them; where f0 lies outside the dense grid, the
// window is the grid.
std::optional<std::pair<double, double>> resonance_window(const CircuitCurve& c) {
    if (c.freq_ghz.empty() || !(c.dense_from_ghz < c.dense_to_ghz)) return std::nullopt;
    const double from = std::max(c.freq_ghz.front(), c.dense_from_ghz),
                 to = std::min(c.freq_ghz.back(), c.dense_to_ghz);
    if (!(from < to)) return std::nullopt;
    if (!(c.f0_ghz >= from && c.f0_ghz <= to)) return std::pair{from, to};
    double half = (c.dense_to_ghz - c.dense_from_ghz) / 20;
    for (const CircuitCrossing& x : c.crossings)
        if (x.freq_ghz >= from && x.freq_ghz <= to) half = std::max(half, 4 * std::abs(x.freq_ghz - c.f0_ghz));
    if (2 * half >= to - from) return std::pair{from, to};
    const double lo = std::clamp(c.f0_ghz - half, from, to - 2 * half);
    return std::pair{lo, lo + 2 * half};
}

// ---- The Smith chart

// A map of reflections onto pixels: the full chart (centre and radius of
// the unit circle), or a part of it zoomed, where what lies outside `clip`
// is not drawn.
struct Chart {
    double cx, cy, r;
    std::optional<Box> clip;
    Point at(Complex g) const { return {cx + r * g.real(), cy - r * g.imag()}; }
    bool shows(Point p) const {
        return !clip || (p.x >= clip->left && p.x <= clip->right && p.y >= clip->top && p.y <= clip->bottom);
    }
};

// The runs of a curve of reflections inside the unit circle, as pixels: a
// segment that leaves the chart ends on the rim; points that are not
// finite, or far off (an admittance at a pole), end a run.
std::vector<std::vector<Point>> chart_runs(const Chart& c, const std::vector<Complex>& g) {
    std::vector<std::vector<Point>> runs;
    bool drawing = false;
    for (std::size_t i = 1; i < g.size(); ++i) {
        const Complex p = g[i - 1], q = g[i];
        if (!finite(p) || !finite(q) || std::abs(p) > kFarOff || std::abs(q) > kFarOff) {
            drawing = false;
            continue;
        }
        // |p + t (q - p)| <= 1 for t in [t0, t1].
        const Complex dz = q - p;
        const double a = std::norm(dz), b = (p * std::conj(dz)).real(), cc = std::norm(p) - 1;
        double t0 = 0, t1 = 1;
        if (a == 0) {
            if (cc > 0) t0 = 2;
        } else {
            const double disc = b * b - a * cc;
            if (disc < 0) {
                t0 = 2;
            } else {
                t0 = std::max(0.0, (-b - std::sqrt(disc)) / a);
                t1 = std::min(1.0, (-b + std::sqrt(disc)) / a);
            }
        }
        if (t0 > t1) {
            drawing = false;
            continue;
        }
        if (!drawing || t0 > 0) runs.push_back({c.at(p + t0 * dz)});
        runs.back().push_back(c.at(p + t1 * dz));
        drawing = t1 == 1;
    }
    return runs;
}

// The part of the segment a..b inside `box` as fractions [t0, t1] of it,
// or nothing.
std::optional<std::pair<double, double>> inside_box(Point a, Point b, const Box& box) {
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y}, from[2] = {a.x, a.y};
    const double lo[2] = {box.left, box.top}, hi[2] = {box.right, box.bottom};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (from[k] < lo[k] || from[k] > hi[k]) return std::nullopt;
            continue;
        }
        double enter = (lo[k] - from[k]) / d[k], leave = (hi[k] - from[k]) / d[k];
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    }
    if (t0 > t1) return std::nullopt;
    return std::pair{t0, t1};
}

// Runs of pixels as path data, within the chart's clip where it has one.
std::string path_of(const Chart& c, const std::vector<std::vector<Point>>& runs) {
    std::string d, last;
    bool moved = false;  // an M without its first L yet
    auto put = [&](char op, Point p) {
        const std::string xy = num(p.x) + ' ' + num(p.y);
        // A point within a hundredth of a pixel of the last is left out, but
        // for the first after an M: a curve that stays at one point is then
        // a segment of no length, which the round caps show as a dot.
        if (op == 'L' && xy == last && !moved) return;
        moved = op == 'M';
        d += op;
        d += xy;
        last = xy;
    };
    for (const std::vector<Point>& run : runs) {
        if (!c.clip) {
            for (std::size_t i = 0; i < run.size(); ++i) put(i == 0 ? 'M' : 'L', run[i]);
            continue;
        }
        bool drawing = false;
        for (std::size_t i = 1; i < run.size(); ++i) {
            const Point p = run[i - 1], q = run[i];
            const auto part = inside_box(p, q, *c.clip);
            if (!part) {
                drawing = false;
                continue;
            }
            auto along = [&](double t) { return Point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)}; };
            if (!drawing || part->first > 0) put('M', along(part->first));
            put('L', along(part->second));
            drawing = part->second == 1;
        }
    }
    return d;
}

// A circle of the grid (centre and radius as reflections), its part inside
// the unit circle, as path data.
std::string grid_circle(const Chart& c, Complex centre, double radius) {
    constexpr int kSteps = 720;
    std::vector<Complex> g;
    for (int i = 0; i <= kSteps; ++i) g.push_back(centre + std::polar(radius, 2 * std::numbers::pi * i / kSteps));
    return path_of(c, chart_runs(c, g));
}

// The impedance grid: circles of constant resistance, arcs of constant
// reactance (each the part of its circle inside the unit circle, from the
// open-circuit point to where it meets the rim), the real axis, the rim;
// on the full chart with their values, whose boxes are added to `taken`.
void put_smith_grid(std::string& out, const Chart& c, const std::string& id, std::vector<Box>& taken) {
    static constexpr double kValues[] = {0.2, 0.5, 1, 2, 5};
    static constexpr double kZoomedValues[] = {0.1, 0.2, 0.3, 0.5, 0.7, 1, 1.5, 2, 3, 5, 10};
    out += "<g id=\"" + id + "-grid\">\n";
    if (c.clip) {
        auto put_path = [&](const std::string& d, const char* style) {
            if (!d.empty()) out += "<path d=\"" + d + "\" " + style + "/>\n";
        };
        for (double v : kZoomedValues) {
            put_path(grid_circle(c, {v / (1 + v), 0}, 1 / (1 + v)), kChartGrid);
            for (int sign : {1, -1}) put_path(grid_circle(c, {1, sign / v}, 1 / v), kChartGrid);
        }
        put_path(path_of(c, chart_runs(c, {-1.0, 1.0})), kChartGrid);
        out += "</g>\n";
        out += "<path id=\"" + id + "\" d=\"" + grid_circle(c, 0, 1) +
               "\" fill=\"none\" stroke=\"#404040\" stroke-width=\"1.2\"/>\n";
        return;
    }
    for (double r : kValues) {
        const Point centre = c.at({r / (1 + r), 0});
        out += "<circle cx=\"" + num(centre.x) + "\" cy=\"" + num(centre.y) + "\" r=\"" + num(c.r / (1 + r)) + "\" " +
               kChartGrid + "/>\n";
    }
    for (double x : kValues)
        for (int sign : {1, -1}) {
            const double xs = sign * x;
            const Complex meet{(xs * xs - 1) / (xs * xs + 1), 2 * xs / (xs * xs + 1)};
            const Point a = c.at({1, 0}), b = c.at(meet);
            out += "<path d=\"M" + num(a.x) + ' ' + num(a.y) + " A" + num(c.r / x) + ' ' + num(c.r / x) + " 0 0 " +
                   (sign > 0 ? "0 " : "1 ") + num(b.x) + ' ' + num(b.y) + "\" " + kChartGrid + "/>\n";
            const Point label = c.at(meet * (1 + 14 / c.r));
            const std::string text = (sign > 0 ? "j" : "\xe2\x88\x92j") + general(x);
            put_text(out, label.x, label.y + 3, std::string("text-anchor=\"middle\" ") + kSmallText, text);
            const double w = text_width(text, 9);
            taken.push_back({label.x - w / 2, label.y - 4, label.x + w / 2, label.y + 5});
        }
    put_line(out, c.cx - c.r, c.cy, c.cx + c.r, c.cy, "stroke=\"#cfcfcf\" stroke-width=\"0.8\"");
    for (double r : kValues) {
        const Point left = c.at({(r - 1) / (r + 1), 0});
        put_text(out, left.x + 2, left.y - 3, kSmallText, general(r));
        taken.push_back({left.x + 2, left.y - 10, left.x + 2 + text_width(general(r), 9), left.y - 1});
    }
    out += "</g>\n";
    out += "<circle id=\"" + id + "\" cx=\"" + num(c.cx) + "\" cy=\"" + num(c.cy) + "\" r=\"" + num(c.r) +
           "\" fill=\"none\" stroke=\"#404040\" stroke-width=\"1.2\"/>\n";
}

// Where a curve lies outside the chart: how many points, between which frequencies.
std::optional<std::string> outside_note(const std::string& name, const std::string& reason,
                                        const std::vector<double>& freq, const std::vector<Complex>& g) {
    std::size_t n = 0;
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < g.size(); ++i)
        if (!finite(g[i]) || std::abs(g[i]) > 1 + 1e-9) {
            if (n++ == 0) lo = freq[i];
            hi = freq[i];
        }
    if (n == 0) return std::nullopt;
    const std::string where = lo == hi ? "at " + ghz(lo) : "between " + general(lo, 7) + " and " + ghz(hi);
    return name + " lies outside the chart at " + std::to_string(n) + " of " + std::to_string(g.size()) +
           " points (" + reason + "), " + where + ": not drawn there";
}

void put_chart_curve(std::string& out, const Chart& c, const std::string& id, const char* colour,
                     const std::string& tip, const std::vector<Complex>& g) {
    // Round caps: a curve that stays at one point (a constant load) shows as a dot.
    out += "<path id=\"" + id + "\" fill=\"none\" stroke=\"" + colour + "\" " + kCurveWidth +
           " stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"" + path_of(c, chart_runs(c, g)) + "\"><title>";
    put_escaped(out, tip);
    out += "</title></path>\n";
}

bool inside(Complex g) { return finite(g) && std::abs(g) <= 1 + 1e-9; }

// ---- Markers and their labels

// A marker on a chart curve: at f0 (crossing empty) or at a crossing.
struct ChartMarker {
    Complex at;
    const char* curve;  // its name
    std::optional<std::size_t> crossing;
};

// Where the markers of a chart lie: f0 and every crossing that can be
// drawn, on both curves where they are inside the chart; those that cannot
// start first, the oscillation last (drawing_order).
std::vector<ChartMarker> chart_markers(const CircuitCurve& c) {
    std::vector<ChartMarker> out;
    for (const auto* curve : {&c.gamma_load, &c.inv_gamma_device}) {
        const char* name = curve == &c.gamma_load ? "\xce\x93_L" : "1/\xce\x93_dev";
        const Complex at_f0 = at_frequency(c.freq_ghz, *curve, c.f0_ghz);
        if (std::isfinite(c.f0_ghz) && inside(at_f0)) out.push_back({at_f0, name, std::nullopt});
        for (std::size_t i : drawing_order(c.crossings)) {
            const Complex g = at_frequency(c.freq_ghz, *curve, c.crossings[i].freq_ghz);
            if (inside(g)) out.push_back({g, name, i});
        }
    }
    return out;
}

// The radius a marker takes around its place.
double marker_radius(const CircuitCurve& c, const ChartMarker& m) {
    return m.crossing && c.crossings[*m.crossing].is_oscillation ? 9 : 5.5;
}

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
double overlap_area(const Box& a, const Box& b) {
    if (!overlap(a, b)) return 0;
    return (std::min(a.right, b.right) - std::max(a.left, b.left)) * (std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
}

constexpr double kLabelSize = 10;
// The box a label of the chart covers, from its left end and baseline.
Box label_box(double x, double baseline, std::string_view text) {
    return {x, baseline - 0.8 * kLabelSize, x + text_width(text, kLabelSize), baseline + 0.25 * kLabelSize};
}

// A label for the markers that lie on one another: "f0, 1, 2"; where two
// labels of a chart would read the same (the same frequencies on both
// curves, apart), each names its curves: "Γ_L: f0, 1".
struct MarkerLabel {
    Point anchor;
    double radius;
    bool f0 = false;
    std::vector<std::size_t> crossings;
    std::vector<std::string> curves;
    bool named = false;
    std::string marks() const {
        std::string t = f0 ? "f0" : "";
        for (std::size_t i : crossings) t += (t.empty() ? "" : ", ") + std::to_string(i + 1);
        return t;
    }
    std::string text() const {
        if (!named) return marks();
        std::string t;
        for (const std::string& c : curves) t += (t.empty() ? "" : ", ") + c;
        return t + ": " + marks();
    }
};

// The labels of the markers, those within a few pixels of one another
// joined, the one that matters most first: the oscillation, f0, the
// crossings that can start, the rest.
std::vector<MarkerLabel> marker_labels(const CircuitCurve& c, const Chart& chart, const std::vector<ChartMarker>& ms) {
    auto rank = [&](const ChartMarker& m) {
        if (!m.crossing) return 1;
        const CircuitCrossing& x = c.crossings[*m.crossing];
        return x.is_oscillation ? 0 : x.can_start ? 2 : 3;
    };
    std::vector<const ChartMarker*> order;
    for (const ChartMarker& m : ms) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return rank(*a) < rank(*b); });
    std::vector<MarkerLabel> labels;
    for (const ChartMarker* m : order) {
        const Point p = chart.at(m->at);
        if (!chart.shows(p)) continue;
        auto near = std::find_if(labels.begin(), labels.end(), [&](const MarkerLabel& l) {
            return std::hypot(l.anchor.x - p.x, l.anchor.y - p.y) < 4;
        });
        if (near == labels.end()) near = labels.insert(labels.end(), MarkerLabel{p, 0, false, {}, {}});
        if (std::find(near->curves.begin(), near->curves.end(), m->curve) == near->curves.end())
            near->curves.push_back(m->curve);
        near->radius = std::max(near->radius, marker_radius(c, *m) + std::hypot(near->anchor.x - p.x, near->anchor.y - p.y));
        if (!m->crossing)
            near->f0 = true;
        else if (std::find(near->crossings.begin(), near->crossings.end(), *m->crossing) == near->crossings.end())
            near->crossings.push_back(*m->crossing);
    }
    for (MarkerLabel& l : labels) std::sort(l.crossings.begin(), l.crossings.end());
    for (MarkerLabel& l : labels)
        l.named = std::count_if(labels.begin(), labels.end(),
                                [&](const MarkerLabel& o) { return o.marks() == l.marks(); }) > 1;
    return labels;
}

// A label to place on a chart: its text, and the point and the radius
// around it that it names.
struct PlacedLabel {
    Point anchor;
    double radius;
    std::string text;
};

// Puts each label beside its point where it covers no other label, marker,
// drawn network or grid value and stays within `bounds`: in one of eight
// directions, on rings further out (with a leader line) where the nearer
// ones are taken; where none is free, where it covers least. What it
// covers, the labels' points and the labels, goes into `taken`.
void put_labels(std::string& out, const std::vector<PlacedLabel>& labels, const Box& bounds,
                std::vector<Box>& taken, const std::string& id) {
    static constexpr double kDirections[][2] = {{1, -0.6}, {1, 0.6}, {-1, -0.6}, {-1, 0.6}, {0, -1},
                                                {0, 1},    {1, 0},   {-1, 0}};
    for (const PlacedLabel& l : labels)
        taken.push_back({l.anchor.x - l.radius, l.anchor.y - l.radius, l.anchor.x + l.radius, l.anchor.y + l.radius});
    out += "<g id=\"" + id + "\" font-size=\"10\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\">\n";
    for (const PlacedLabel& l : labels) {
        const std::string& text = l.text;
        const double w = text_width(text, kLabelSize), h = 1.05 * kLabelSize;
        Box best{};
        double best_cover = INFINITY;
        int best_ring = 0;
        for (int ring = 0; ring < 5 && best_cover > 0; ++ring)
            for (const auto& u : kDirections) {
                const double d = l.radius + 2 + ring * 11;
                // The box's centre, so that its near edge lies d from the anchor.
                const double x = l.anchor.x + u[0] * (d + w / 2), y = l.anchor.y + u[1] * (d + h / 2);
                const Box box = label_box(x - w / 2, y + 0.3 * kLabelSize, text);
                if (box.left < bounds.left || box.right > bounds.right || box.top < bounds.top ||
                    box.bottom > bounds.bottom)
                    continue;
                double cover = 0;
                for (const Box& t : taken) cover += overlap_area(box, t);
                if (cover < best_cover) {
                    best_cover = cover;
                    best = box;
                    best_ring = ring;
                }
                if (cover == 0) break;
            }
        if (!std::isfinite(best_cover)) best = label_box(l.anchor.x + l.radius, l.anchor.y - l.radius, text);
        if (best_ring > 0) {  // a leader from the markers' edge to the label
            const double bx = std::clamp(l.anchor.x, best.left, best.right),
                         by = std::clamp(l.anchor.y, best.top, best.bottom);
            const double dx = bx - l.anchor.x, dy = by - l.anchor.y, len = std::hypot(dx, dy);
            if (len > l.radius)
                put_line(out, l.anchor.x + dx / len * l.radius, l.anchor.y + dy / len * l.radius, bx, by,
                         "stroke=\"#888888\" stroke-width=\"0.8\"");
        }
        put_text(out, best.left, best.bottom - 0.25 * kLabelSize, "", text);
        taken.push_back(best);
    }
    out += "</g>\n";
}

// The markers of a chart, then their labels. f0's square goes over the
// crossings' discs, which may lie on it.
void put_chart_markers(std::string& out, const CircuitCurve& c, const Chart& chart, const std::string& id,
                       const Box& bounds, std::vector<Box>& taken) {
    const std::vector<ChartMarker> ms = chart_markers(c);
    out += "<g id=\"" + id + "\">\n";
    for (const bool f0_pass : {false, true}) {
        for (const ChartMarker& m : ms) {
            const Point p = chart.at(m.at);
            if (!chart.shows(p) || f0_pass == m.crossing.has_value()) continue;
            if (f0_pass)
                put_f0_marker(out, p, std::string(m.curve) + " at f0 = " + ghz(c.f0_ghz));
            else
                put_crossing_marker(
                    out, p, c.crossings[*m.crossing],
                    std::string(m.curve) + ", crossing " + crossing_text(*m.crossing + 1, c.crossings[*m.crossing], c));
        }
    }
    out += "</g>\n";
    std::vector<PlacedLabel> labels;
    for (const MarkerLabel& l : marker_labels(c, chart, ms)) labels.push_back({l.anchor, l.radius, l.text()});
    put_labels(out, labels, bounds, taken, id + "-labels");
}

// The load's network on the full chart, under the markers: a path for each
// element with its words as the tooltip, a dot where two meet and at the
// 50 ohm resistor. Its points go into `taken`, so that no label covers it;
// returns the labels it asks for, the resistor's and one at the middle of
// each element.
std::vector<PlacedLabel> put_match_path(std::string& out, const CircuitCurve& c, const Chart& chart,
                                        const std::string& d, std::vector<Box>& taken) {
    std::vector<PlacedLabel> labels;
    if (c.match_path.empty()) return labels;
    out += "<g id=\"match-path-" + d + "\">\n";
    std::vector<Point> joints{chart.at(c.match_path.front().gamma.front())};
    labels.push_back({joints.front(), 3.5, "50 \xce\xa9"});
    for (std::size_t k = 0; k < c.match_path.size(); ++k) {
        const ChartStep& step = c.match_path[k];
        out += "<path id=\"match-step-" + d + "-" + std::to_string(k) + "\" fill=\"none\" stroke=\"" + kMatchColour +
               "\" " + kCurveWidth + " stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"" +
               path_of(chart, chart_runs(chart, step.gamma)) + "\"><title>";
        put_escaped(out, step.words);
        out += "</title></path>\n";
        std::vector<Point> points;
        double length = 0;
        for (Complex g : step.gamma) {
            const Point p = chart.at(g);
            if (!points.empty()) length += std::hypot(p.x - points.back().x, p.y - points.back().y);
            points.push_back(p);
            taken.push_back({p.x - 1.5, p.y - 1.5, p.x + 1.5, p.y + 1.5});
        }
        // The label at the middle of the element as drawn.
        Point middle = points.back();
        double along = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double piece = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
            if (along + piece >= length / 2 && piece > 0) {
                const double t = (length / 2 - along) / piece;
                middle = {points[i - 1].x + t * (points[i].x - points[i - 1].x),
                          points[i - 1].y + t * (points[i].y - points[i - 1].y)};
                break;
            }
            along += piece;
        }
        joints.push_back(points.back());
        labels.push_back({middle, 2.5, step.label});
    }
    for (const Point& p : joints)
        out += "<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"2.5\" fill=\"" + kMatchColour + "\"/>\n";
    out += "</g>\n";
    return labels;
}

// The frequencies the zoomed views show around f0: the resonance's window
// of the Y_T panels where there is one, else a twentieth of the band.
std::pair<double, double> near_f0(const CircuitCurve& c, std::optional<std::pair<double, double>> resonance) {
    if (resonance) return *resonance;
    const double half = (c.freq_ghz.back() - c.freq_ghz.front()) / 40;
    return {c.f0_ghz - half, c.f0_ghz + half};
}

// The square of the chart zoomed on f0 (centre and half its side, as
// reflections): around the markers within the window around f0 (or, where
// there are none, the curves' points within a quarter of the window's
// width from f0), a little wider; at most the whole chart, at least a
// twenty-fifth of it.
std::optional<std::pair<Complex, double>> zoom_square(const CircuitCurve& c, std::pair<double, double> window) {
    std::vector<Complex> points;
    for (const ChartMarker& m : chart_markers(c)) {
        const double f = m.crossing ? c.crossings[*m.crossing].freq_ghz : c.f0_ghz;
        if (f >= window.first && f <= window.second) points.push_back(m.at);
    }
    const double reach = (window.second - window.first) / 4;
    for (std::size_t i = 0; i < c.freq_ghz.size() && points.empty(); ++i)
        if (std::abs(c.freq_ghz[i] - c.f0_ghz) <= reach)
            for (Complex g : {c.gamma_load[i], c.inv_gamma_device[i]})
                if (inside(g)) points.push_back(g);
    if (points.empty()) return std::nullopt;
    double lo_re = INFINITY, hi_re = -INFINITY, lo_im = INFINITY, hi_im = -INFINITY;
    for (Complex g : points) {
        lo_re = std::min(lo_re, g.real());
        hi_re = std::max(hi_re, g.real());
        lo_im = std::min(lo_im, g.imag());
        hi_im = std::max(hi_im, g.imag());
    }
    const Complex centre{(lo_re + hi_re) / 2, (lo_im + hi_im) / 2};
    const double half = std::clamp(0.7 * std::max(hi_re - lo_re, hi_im - lo_im), 0.04, 1.05);
    return std::pair{half >= 1.05 ? Complex{} : centre, half};
}

// The chart, and below it the chart zoomed on f0 where there is a part of
// the curves near f0 to zoom on; whether there is.
bool put_chart(std::string& out, const CircuitCurve& c, const std::string& d, double top,
               std::vector<std::string>& notes, std::optional<std::pair<double, double>> resonance) {
    const Chart chart{kChartX, top + kChartTop + kChartRadius, kChartRadius, std::nullopt};
    std::vector<Box> taken;
    put_smith_grid(out, chart, "smith-" + d, taken);
    if (c.freq_ghz.empty()) {
        put_text(out, chart.cx, chart.cy - 8, "text-anchor=\"middle\" font-style=\"italic\" fill=\"#777777\"",
                 "no points");
        return false;
    }
    put_chart_curve(out, chart, "gamma-load-" + d, kLoadColour, "\xce\x93_L, the load's reflection", c.gamma_load);
    put_chart_curve(out, chart, "inv-gamma-device-" + d, kDeviceColour,
                    "1/\xce\x93_dev, the device side's reflection inverted", c.inv_gamma_device);
    if (auto n = outside_note("\xce\x93_L", "load conductance below zero", c.freq_ghz, c.gamma_load)) notes.push_back(*n);
    if (auto n = outside_note("1/\xce\x93_dev", "device conductance not negative", c.freq_ghz, c.inv_gamma_device))
        notes.push_back(*n);

    const std::pair<double, double> window = near_f0(c, resonance);
    const auto square = zoom_square(c, window);
    if (square) {  // where the zoomed view lies
        const Point a = chart.at(square->first + Complex(-square->second, square->second));
        const double side = 2 * square->second * chart.r;
        put_rect(out, a.x, a.y, side, side,
                 "id=\"zoom-square-" + d + "\" fill=\"none\" stroke=\"#555555\" stroke-dasharray=\"3 2\"");
    }
    const std::vector<PlacedLabel> path_labels = put_match_path(out, c, chart, d, taken);
    const Box bounds{30, top + kChartTop - 20, kBandLeft - 80, top + kBlockBody};
    put_chart_markers(out, c, chart, "chart-markers-" + d, bounds, taken);
    if (!path_labels.empty()) {
        // The network's labels keep off the two curves too, where they can.
        for (const auto* curve : {&c.gamma_load, &c.inv_gamma_device})
            for (Complex g : *curve)
                if (inside(g)) {
                    const Point p = chart.at(g);
                    taken.push_back({p.x - 1.5, p.y - 1.5, p.x + 1.5, p.y + 1.5});
                }
        put_labels(out, path_labels, bounds, taken, "match-path-" + d + "-labels");
        notes.push_back("The load's network at f0, the " + c.match_title +
                        ": from the 50 \xce\xa9 load resistor at the chart's centre to the port, \xce\x93_L at f0.");
    }
    if (!square) return false;

    // The zoomed view below the chart.
    const Box box{kChartX - kZoomSide / 2, top + kBlockBody + 30, kChartX + kZoomSide / 2,
                  top + kBlockBody + 30 + kZoomSide};
    const double r = kZoomSide / (2 * square->second);
    const Chart zoom{(box.left + box.right) / 2 - r * square->first.real(),
                     (box.top + box.bottom) / 2 + r * square->first.imag(), r, box};
    put_text(out, box.left, box.top - 8, "font-size=\"12\" font-weight=\"bold\"",
             "Zoomed on f0 (\xc3\x97" + general(r / chart.r, 3) + ", the dashed square above)");
    put_rect(out, box.left, box.top, box.width(), box.height(), "fill=\"#ffffff\"");
    std::vector<Box> zoom_taken;
    put_smith_grid(out, zoom, "smith-zoom-" + d, zoom_taken);
    put_chart_curve(out, zoom, "gamma-load-zoom-" + d, kLoadColour, "\xce\x93_L, the load's reflection", c.gamma_load);
    put_chart_curve(out, zoom, "inv-gamma-device-zoom-" + d, kDeviceColour,
                    "1/\xce\x93_dev, the device side's reflection inverted", c.inv_gamma_device);
    put_chart_markers(out, c, zoom, "zoom-markers-" + d, {box.left + 2, box.top + 2, box.right - 2, box.bottom - 2},
                      zoom_taken);
    put_frame(out, "panel-smith-zoom-" + d, box);
    put_text(out, box.left, box.bottom + 14, kSmallText,
             "around the markers from " + general(window.first, 7) + " to " + ghz(window.second));
    return true;
}

// ---- The Y_T panels

// One view of Y_T: the band, or the dense grid around f0 in MHz from f0.
struct View {
    std::string suffix;  // of the ids: "" or "-zoom"
    double offset = 0, scale = 1;
    std::vector<double> x;
    std::vector<Complex> y;
    Axis axis;
    std::string axis_title;
    double to_x(double f_ghz) const { return (f_ghz - offset) * scale; }
};

// The grid's points from `from` to `to`, with the ends interpolated.
View windowed(const CircuitCurve& c, double from, double to, double offset, double scale) {
    View v;
    v.offset = offset;
    v.scale = scale;
    auto put = [&](double f, Complex y) {
        v.x.push_back(v.to_x(f));
        v.y.push_back(y);
    };
    put(from, at_frequency(c.freq_ghz, c.y_total_y0, from));
    for (std::size_t i = 0; i < c.freq_ghz.size(); ++i)
        if (c.freq_ghz[i] > from && c.freq_ghz[i] < to) put(c.freq_ghz[i], c.y_total_y0[i]);
    put(to, at_frequency(c.freq_ghz, c.y_total_y0, to));
    return v;
}

// The values a panel's scale is taken from: the lowest and highest in each
// pixel column, so that a few thousand points of a narrow resonance weigh
// no more than the width they are drawn on.
std::vector<double> column_extremes(const View& v, double (*part)(Complex)) {
    std::vector<double> out;
    long column = 0;
    std::optional<std::pair<double, double>> range;
    auto flush = [&] {
        if (!range) return;
        out.push_back(range->first);
        if (range->second != range->first) out.push_back(range->second);
        range.reset();
    };
    for (std::size_t i = 0; i < v.x.size(); ++i) {
        const double y = part(v.y[i]);
        if (!std::isfinite(y)) continue;
        const auto at = static_cast<long>(std::floor(v.axis.at(v.x[i])));
        if (at != column) flush();
        column = at;
        range = range ? std::pair{std::min(range->first, y), std::max(range->second, y)} : std::pair{y, y};
    }
    flush();
    return out;
}

// A run reduced to the first, lowest, highest and last point of each pixel
// column, in order: the line through them covers the pixels the whole run
// covers.
std::vector<Point> thinned(const std::vector<Point>& run) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < run.size();) {
        const double column = std::floor(run[i].x);
        std::size_t j = i, low = i, high = i;
        for (; j < run.size() && std::floor(run[j].x) == column; ++j) {
            if (run[j].y > run[low].y) low = j;  // screen y grows downwards
            if (run[j].y < run[high].y) high = j;
        }
        std::size_t keep[] = {i, std::min(low, high), std::max(low, high), j - 1};
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1]) out.push_back(run[keep[k]]);
        i = j;
    }
    return out;
}

double real_part(Complex z) { return z.real(); }
double imag_part(Complex z) { return z.imag(); }

void put_yt_panel(std::string& out, const CircuitCurve& c, const View& v, const std::string& d, const Box& box,
                  bool real, bool label_crossings, std::optional<std::pair<double, double>> shaded) {
    double (*part)(Complex) = real ? real_part : imag_part;
    // The scale holds 0, Y_T at f0 and every crossing that can start.
    std::vector<double> shown = {0};
    const double f0 = v.to_x(c.f0_ghz);
    if (f0 >= v.x.front() && f0 <= v.x.back()) shown.push_back(part(at_frequency(v.x, v.y, f0)));
    for (const CircuitCrossing& x : c.crossings) {
        const double at = v.to_x(x.freq_ghz);
        if (drawable(x) && x.can_start && at >= v.x.front() && at <= v.x.back() && real) shown.push_back(x.conductance_y0);
    }
    std::erase_if(shown, [](double s) { return !std::isfinite(s); });
    const Scale scale = value_scale({column_extremes(v, part)}, shown, false);
    const Axis y{scale.lo, scale.hi, scale.step, box.bottom, box.top};
    const std::string id = std::string(real ? "re-yt" : "im-yt") + v.suffix + "-" + d;

    if (shaded) {
        const double a = std::max(box.left, v.axis.at(shaded->first)), b = std::min(box.right, v.axis.at(shaded->second));
        put_rect(out, a, box.top, std::max(2.0, b - a), box.height(), std::string("fill=\"") + kDenseShade + '"');
    }
    put_grid(out, box, v.axis, y);
    put_line(out, box.left, y.at(0), box.right, y.at(0), "stroke=\"#9a9a9a\"");
    if (f0 >= v.axis.lo && f0 <= v.axis.hi) {
        const double at = v.axis.at(f0);
        put_line(out, at, box.top, at, box.bottom, "stroke=\"#222222\" stroke-width=\"1\"");
        if (label_crossings) put_text(out, at, box.top - 4, "text-anchor=\"middle\" font-size=\"10\"", "f0");
    }
    // A dashed line at each crossing; their numbers at the top, those
    // closer than a label's width joined ("2, 3").
    std::vector<std::pair<double, std::string>> labels;
    for (std::size_t i = 0; i < c.crossings.size(); ++i) {
        const double at = v.to_x(c.crossings[i].freq_ghz);
        if (!drawable(c.crossings[i]) || at < v.axis.lo || at > v.axis.hi) continue;
        const double px = v.axis.at(at);
        put_line(out, px, box.top, px, box.bottom, "stroke=\"#888888\" stroke-dasharray=\"3 3\"");
        const std::string n = std::to_string(i + 1);
        if (!labels.empty() && px - labels.back().first < 6 + text_width(labels.back().second, 10) / 2)
            labels.back().second += ", " + n;
        else
            labels.push_back({px, n});
    }
    if (label_crossings)
        for (const auto& [px, text] : labels)
            put_text(out, px, box.top + 12, std::string("text-anchor=\"middle\" ") + kNote, text);

    std::string path;
    std::vector<Point> dots, run;
    auto end_run = [&] {
        put_run(path, dots, thinned(run), box.top, box.bottom);
        run.clear();
    };
    for (std::size_t i = 0; i < v.x.size(); ++i) {
        const double value = part(v.y[i]);
        if (std::isfinite(value))
            run.push_back({v.axis.at(v.x[i]), y.at(value)});
        else
            end_run();
    }
    end_run();
    const char* colour = real ? kReColour : kImColour;
    out += "<path id=\"" + id + "\" fill=\"none\" stroke=\"" + colour + "\" " + kCurveWidth +
           " stroke-linejoin=\"round\" d=\"" + path + "\"><title>" + (real ? "Re " : "Im ") + c.quantity + "</title></path>\n";
    put_dots(out, dots, colour, false);

    out += "<g id=\"" + id + "-markers\">\n";
    for (std::size_t i : drawing_order(c.crossings)) {
        const CircuitCrossing& x = c.crossings[i];
        const double at = v.to_x(x.freq_ghz), value = real ? x.conductance_y0 : 0;
        if (at < v.axis.lo || at > v.axis.hi || value < scale.lo || value > scale.hi) continue;
        const Point p{v.axis.at(at), y.at(value)};
        put_crossing_marker(out, p, x, "crossing " + crossing_text(i + 1, x, c));
    }
    out += "</g>\n";

    put_frame(out, "panel-" + id, box);
    put_off_scale_notes(out, box, scale, true);
}

// Re Y_T above Im Y_T, from left to right, with the axis below them.
void put_view(std::string& out, const CircuitCurve& c, View& v, const std::string& d, double top, double left,
              double right, bool first, std::optional<std::pair<double, double>> shaded) {
    v.axis.from = left;
    v.axis.to = right;
    const Box re{left, top + kPanelsTop, right, top + kPanelsTop + kPanelHeight};
    const Box im{left, re.bottom + kPanelGap, right, re.bottom + kPanelGap + kPanelHeight};
    put_yt_panel(out, c, v, d, re, true, true, shaded);
    put_yt_panel(out, c, v, d, im, false, false, shaded);
    if (first) {
        put_vertical_text(out, left - 72, (re.top + re.bottom) / 2, 13, "Re " + c.quantity + " (" + c.unit + ")");
        put_vertical_text(out, left - 72, (im.top + im.bottom) / 2, 13, "Im " + c.quantity + " (" + c.unit + ")");
    }
    put_x_labels(out, v.axis, im.bottom);
    put_text(out, (left + right) / 2, im.bottom + 38, "text-anchor=\"middle\" font-size=\"13\"", v.axis_title);
}

void put_panels(std::string& out, const CircuitCurve& c, const std::string& d, double top,
                std::optional<std::pair<double, double>> resonance) {
    if (c.freq_ghz.empty()) return;
    View band;
    band.x = c.freq_ghz;
    band.y = c.y_total_y0;
    band.axis = {c.freq_ghz.front(), c.freq_ghz.back(), 0, 0, 1};
    widen_if_flat(band.axis.lo, band.axis.hi);
    band.axis.step = nice_step(band.axis.hi - band.axis.lo, resonance ? 5 : 9);
    band.axis_title = "Frequency (GHz)";
    put_view(out, c, band, d, top, kBandLeft, resonance ? kBandRightBeside : kBandRightAlone, true, resonance);
    if (!resonance) return;

    View near = windowed(c, resonance->first, resonance->second, c.f0_ghz, 1000);
    near.suffix = "-zoom";
    near.axis = {near.to_x(resonance->first), near.to_x(resonance->second), 0, 0, 1};
    near.axis.step = nice_step(near.axis.hi - near.axis.lo, 5);
    near.axis_title = "f \xe2\x88\x92 f0 (MHz), around the resonance";
    put_view(out, c, near, d, top, kZoomLeft, kZoomRight, false, std::nullopt);
    const double x = (kBandLeft + kBandRightBeside) / 2;
    put_text(out, x, top + kPanelsTop + kPanelHeight + kPanelGap - 3, std::string("text-anchor=\"middle\" ") + kNote,
             "shaded: drawn zoomed at right");
}

// ---- The legend

constexpr double kLegendHeight = 58;

// Where a design is drawn in the series form, its curves are Z_T's.
void put_legend(std::string& out, double top, bool networks, bool any_series) {
    out += "<g id=\"legend\">\n";
    put_rect(out, 15.5, top + 0.5, kWidth - 31, kLegendHeight - 1, "fill=\"none\" stroke=\"#cccccc\"");
    double x = 30, y = top + 20;
    auto key = [&](std::string_view text) {
        put_text(out, x + 34, y, "", text);
        x += 34 + text_width(text, 12) + 26;
    };
    auto line_key = [&](const char* colour, std::string_view text) {
        put_line(out, x, y - 4, x + 28, y - 4, std::string("stroke=\"") + colour + "\" " + kCurveWidth);
        key(text);
    };
    line_key(kLoadColour, "\xce\x93_L, the load's reflection");
    line_key(kDeviceColour, "1/\xce\x93_dev, the device side's, inverted");
    line_key(kReColour, any_series ? "Re Y_T or Re Z_T" : "Re Y_T");
    line_key(kImColour, any_series ? "Im Y_T or Im Z_T" : "Im Y_T");
    if (networks) line_key(kMatchColour, "the load's network at f0, from 50 \xce\xa9");
    x = 30;
    y += 24;
    const CircuitCrossing starts{0, 0, 1, true, false}, oscillation{0, 0, 1, true, true}, no_start{0, 0, 1, false, false};
    put_f0_marker(out, {x + 14, y - 4}, "f0");
    key("the design frequency f0");
    put_crossing_marker(out, {x + 14, y - 4}, oscillation, "the oscillation");
    key("the oscillation");
    put_crossing_marker(out, {x + 14, y - 4}, starts, "can start");
    key(any_series ? "a crossing (Im Y_T or Im Z_T = 0) that can start" : "a crossing (Im Y_T = 0) that can start");
    put_crossing_marker(out, {x + 14, y - 4}, no_start, "cannot start");
    key("one that cannot");
    out += "</g>\n";
}

// ---- The phase noise

constexpr double kNoiseLeft = 110, kNoiseRight = 700, kNoiseHeight = 180;
constexpr const char* kNoiseColour = "#8c564b";

std::string offset_label(double hz) {
    static const char* kUnits[] = {"Hz", "kHz", "MHz", "GHz"};
    int unit = 0;
    while (hz >= 1000 && unit < 3) {
        hz /= 1000;
        ++unit;
    }
    return general(hz, 3) + " " + kUnits[unit];
}

// L(fm) over the offset, the offset on a log axis by decades; returns the
// height it took.
double put_phase_noise_panel(std::string& out, const CircuitCurve& c, const std::string& d, double top) {
    const std::vector<double>& fm = c.noise_offsets_hz;
    const std::vector<double>& l = c.noise_dbc_per_hz;
    put_text(out, 24, top + 14, "font-size=\"12\" font-weight=\"bold\"",
             "Phase noise by Leeson's form, an estimate from small-signal data:");
    const Box box{kNoiseLeft, top + 36, kNoiseRight, top + 36 + kNoiseHeight};
    const Axis x{std::floor(std::log10(fm.front())), std::ceil(std::log10(fm.back())), 1, box.left, box.right};
    const std::vector<double>& low = c.noise_low_corner_dbc_per_hz;
    std::vector<double> both = l;
    both.insert(both.end(), low.begin(), low.end());
    const Scale scale = value_scale(both, std::nullopt, false);
    const Axis y{scale.lo, scale.hi, scale.step, box.bottom, box.top};
    put_text(out, box.left, top + 26, "font-size=\"11\" fill=\"#555555\"", clean_text(c.noise_note));
    // The log axis's minor lines at 2 to 9 times each decade, under the grid.
    for (double decade = x.lo; decade < x.hi; ++decade)
        for (int k = 2; k <= 9; ++k) {
            const double at = crisp(x.at(decade + std::log10(k)));
            put_line(out, at, box.top, at, box.bottom, "stroke=\"#efefef\"");
        }
    put_grid(out, box, x, y);
    for (double decade : ticks(x.lo, x.hi, 1)) {
        const double at = crisp(x.at(decade));
        put_line(out, at, box.bottom, at, box.bottom + 5, kAxisStroke);
        put_text(out, at, box.bottom + 18, "text-anchor=\"middle\" font-size=\"11\"",
                 offset_label(std::pow(10.0, decade)));
    }
    // The curve, and where the corner is a range the one at its low end,
    // dashed, each named near its left end, where they lie furthest apart.
    auto curve = [&](const std::vector<double>& v, const std::string& id, const std::string& corner,
                     const char* dash) {
        std::string path;
        std::vector<Point> dots, run;
        for (std::size_t i = 0; i < fm.size(); ++i)
            if (std::isfinite(v[i])) run.push_back({x.at(std::log10(fm[i])), y.at(v[i])});
        put_run(path, dots, run, box.top, box.bottom);
        const std::string title = corner.empty() ? "L(fm)" : "L(fm) at fc " + corner;
        out += "<path id=\"" + id + "\" fill=\"none\" stroke=\"" + kNoiseColour + "\" " + kCurveWidth + dash +
               " d=\"" + path + "\"><title>" + title + "</title></path>\n";
        put_dots(out, dots, kNoiseColour, false);
        if (!corner.empty() && run.size() > 8)
            put_text(out, run[8].x, run[8].y - 6, "font-size=\"11\"", "fc " + corner);
    };
    curve(l, "phase-noise-" + d, low.empty() ? "" : c.noise_corner, "");
    if (!low.empty()) curve(low, "phase-noise-low-" + d, c.noise_low_corner, " stroke-dasharray=\"6 3\"");
    put_frame(out, "panel-phase-noise-" + d, box);
    put_off_scale_notes(out, box, scale, true);
    put_vertical_text(out, box.left - 62, (box.top + box.bottom) / 2, 13, "L(fm) (dBc/Hz)");
    put_text(out, (box.left + box.right) / 2, box.bottom + 38, "text-anchor=\"middle\" font-size=\"13\"",
             "offset from the carrier fm (log scale)");
    return 36 + kNoiseHeight + 48;
}

}  // namespace

void write_circuit_svg(std::ostream& os, const std::string& title, const std::vector<CircuitCurve>& designs) {
    for (const CircuitCurve& c : designs) check(c);

    std::string body;
    double top = 48;
    for (std::size_t n = 0; n < designs.size(); ++n) {
        const CircuitCurve& c = designs[n];
        const std::string d = "d" + std::to_string(n);
        put_text(body, 24, top + 18, "font-size=\"14\" font-weight=\"bold\"", clean_text(heading_of(c)));
        std::vector<std::string> notes;
        const std::optional<std::pair<double, double>> resonance = resonance_window(c);
        const bool zoomed = put_chart(body, c, d, top, notes, resonance);
        put_panels(body, c, d, top, resonance);
        // The notes and crossings beside the zoomed chart, or below the block.
        const double left = zoomed ? kListLeft : 24;
        double y = top + kBlockBody + 14;
        for (const std::string& note : notes) {
            // One text of as many lines as it takes, each ending in the
            // space it was broken at, so that the text reads whole.
            const std::vector<std::string> lines = wrapped(note, 11, kWidth - 24 - left);
            body += "<text x=\"" + num(left) + "\" y=\"" + num(y) + "\" font-size=\"11\" fill=\"#555555\">";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                body += "<tspan x=\"" + num(left) + "\" dy=\"" + (i ? num(kLineHeight) : "0") + "\">";
                put_escaped(body, lines[i] + (i + 1 < lines.size() ? " " : ""));
                body += "</tspan>";
            }
            body += "</text>\n";
            y += kLineHeight * static_cast<double>(lines.size());
        }
        if (!c.crossings.empty()) {
            put_text(body, left, y, "font-size=\"12\" font-weight=\"bold\"", "Crossings of Im " + c.quantity + " = 0:");
            y += kLineHeight;
        } else if (!c.freq_ghz.empty()) {
            put_text(body, left, y, "font-size=\"12\"", "Im " + c.quantity + " does not cross zero in the band checked.");
            y += kLineHeight;
        }
        for (std::size_t i = 0; i < c.crossings.size() && i < kListedCrossings; ++i) {
            put_text(body, left + 12, y, "font-size=\"12\"", crossing_text(i + 1, c.crossings[i], c));
            y += kLineHeight;
        }
        if (c.crossings.size() > kListedCrossings) {
            put_text(body, left + 12, y, "font-size=\"12\"",
                     "and " + std::to_string(c.crossings.size() - kListedCrossings) + " more (marked above)");
            y += kLineHeight;
        }
        if (zoomed) y = std::max(y, top + kBlockBody + kZoomBlock);
        if (!c.histograms.empty()) y += 16 + put_histograms(body, c.histograms, d, y + 16, 80, kWidth - 24);
        if (!c.noise_offsets_hz.empty()) y += put_phase_noise_panel(body, c, d, y + 6);
        top = y + 24;
    }
    if (designs.empty()) {
        put_text(body, kWidth / 2, top + 40,
                 "text-anchor=\"middle\" font-size=\"14\" font-style=\"italic\" fill=\"#777777\"", "no design to draw");
        top += 80;
    }
    put_text(body, 24, top, "font-size=\"11\" fill=\"#555555\"",
             "Admittances in units of Y0 = 1/50 S; reflections to 50 \xce\xa9 on an impedance grid (constant "
             "resistance and reactance).");
    put_text(body, 24, top + kLineHeight, "font-size=\"11\" fill=\"#555555\"",
             "1/\xce\x93_dev lies inside the chart where the device side's conductance is negative; the two curves "
             "meet where Y_T = 0.");
    const double legend_top = top + kLineHeight + 14;
    const double height = std::ceil(legend_top + kLegendHeight + 14);

    const std::string clean_title = clean_text(title);
    std::string out;
    open_svg(out, kWidth, height, clean_title);
    put_text(out, kWidth / 2, 30, "text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"",
             shortened(clean_title, 110));
    out += body;
    put_legend(out, legend_top,
               std::any_of(designs.begin(), designs.end(), [](const CircuitCurve& c) { return !c.match_path.empty(); }),
               std::any_of(designs.begin(), designs.end(), [](const CircuitCurve& c) { return c.quantity != "Y_T"; }));
    close_svg(out);
    write_out(os, out);
}

}  // namespace mirdal::plot
