// The scan's plot: the reduced curves of each file, and their drawing as SVG.
#include "plot/scan_plot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "plot/svg.h"

namespace mirdal::plot {
namespace {

constexpr std::size_t kQuantities = 5;
// A file keeps at most this many columns. Up to that many points each point
// is a column of its own and is drawn as it is; beyond, a column is a
// frequency bucket (half a pixel or less), and buckets merge pairwise
// whenever the span outgrows them.
constexpr std::int64_t kMaxColumns = 2048;
// A file keeps at most this many K < 1 ranges; beyond, ranges closer than
// about a pixel join.
constexpr std::size_t kMaxRanges = 1024;
// Points are stored as floats: values beyond this magnitude are held at it
// (far off any scale), frequencies beyond it are refused.
constexpr double kMagnitudeBound = 1e30;

constexpr std::optional<double> PlotPoint::*kFields[kQuantities] = {
    &PlotPoint::k, &PlotPoint::gnmax_port2, &PlotPoint::gnmax_port1, &PlotPoint::dist_port2, &PlotPoint::dist_port1};

// A stored point: frequency as an offset from the file's first frequency, so
// that a narrow sweep at a high frequency keeps its resolution.
struct Sample {
    float df, v;
};

// The points of a stretch without a gap, reduced to the first, lowest,
// highest and last: the line through these four in frequency order covers
// the pixels the line through all of them covers, within one column.
struct Piece {
    bool filled = false;
    Sample first{}, low{}, high{}, last{};

    void append(const Piece& later) {
        if (!later.filled) return;
        if (!filled) {
            *this = later;
            return;
        }
        if (later.low.v < low.v) low = later.low;
        if (later.high.v > high.v) high = later.high;
        last = later.last;
    }
    void put(PlotRun& run, double base) const {
        if (!filled) return;
        Sample s[4] = {first, low, high, last};
        if (s[2].df < s[1].df) std::swap(s[1], s[2]);
        for (const Sample& x : s) {
            const DrawnPoint p{base + x.df, x.v};
            if (run.empty() || run.back().freq_ghz != p.freq_ghz || run.back().value != p.value) run.push_back(p);
        }
    }
};

// One quantity within one column: the stretch before its first gap, the
// points between its first and last gap (drawn on their own), the stretch
// after its last gap. A stretch continues into the neighbouring columns.
struct Track {
    Piece head;
    bool gap = false;
    Piece middle, tail;

    void append(const Track& later) {
        if (!gap) {
            head.append(later.head);
            gap = later.gap;
            middle = later.middle;
            tail = later.tail;
        } else if (!later.gap) {
            tail.append(later.head);
        } else {
            middle.append(tail);
            middle.append(later.head);
            middle.append(later.middle);
            tail = later.tail;
        }
    }
};

struct Column {
    double freq;  // of its first point
    std::int64_t bucket = 0;
    std::array<Track, kQuantities> tracks;

    void append(const Column& later) {
        for (std::size_t q = 0; q < kQuantities; ++q) tracks[q].append(later.tracks[q]);
    }
};

// The frequency where the straight line from (f1, k1) to (f2, k2) crosses K = 1.
double k_crossing(double f1, double k1, double f2, double k2) { return f1 + (f2 - f1) * ((k1 - 1) / (k1 - k2)); }

}  // namespace

struct ScanPlot::File {
    std::string name;
    std::size_t points = 0;
    double first_freq = 0, last_freq = 0;
    double bucket_width = 0;  // GHz; 0 while every point has a column of its own
    std::vector<Column> columns;
    std::vector<FrequencyRange> below_one;  // closed K < 1 ranges
    std::optional<double> below_one_from;   // start of the range still open
    std::optional<double> last_k;

    std::int64_t bucket_of(double f) const {
        return static_cast<std::int64_t>(std::floor((f - first_freq) / bucket_width));
    }

    void rebucket(double width) {
        bucket_width = width;
        std::size_t kept = 0;
        for (Column& c : columns) {
            c.bucket = bucket_of(c.freq);
            if (kept > 0 && columns[kept - 1].bucket == c.bucket)
                columns[kept - 1].append(c);
            else
                columns[kept++] = c;
        }
        columns.resize(kept);
    }

    void add_column(Column c) {
        if (bucket_width == 0) {
            columns.push_back(c);
            if (columns.size() > static_cast<std::size_t>(kMaxColumns))
                rebucket((last_freq - first_freq) / (kMaxColumns / 2));
            return;
        }
        while (bucket_of(c.freq) >= kMaxColumns) rebucket(2 * bucket_width);
        c.bucket = bucket_of(c.freq);
        if (columns.back().bucket == c.bucket)
            columns.back().append(c);
        else
            columns.push_back(c);
    }

    // The K < 1 ranges run from where the line of K crosses 1 to where it
    // crosses back; next to a point without K, from or to that point.
    // Called before last_freq moves to f.
    void note_k(double f, std::optional<double> k) {
        const bool below = k && *k < 1;
        if (below && !below_one_from) {
            below_one_from = last_k && *last_k >= 1 ? k_crossing(last_freq, *last_k, f, *k) : f;
        } else if (!below && below_one_from) {
            close_range(*below_one_from, k ? k_crossing(last_freq, *last_k, f, *k) : last_freq);
            below_one_from.reset();
        }
        last_k = k;
    }

    void close_range(double from, double to) {
        below_one.push_back({from, to});
        if (below_one.size() <= kMaxRanges) return;
        // Join ranges closer than 1/512 of the span: at most 513 remain.
        const double close = (last_freq - first_freq) / (kMaxRanges / 2);
        std::size_t kept = 0;
        for (const FrequencyRange& r : below_one) {
            if (kept > 0 && r.first - below_one[kept - 1].second < close)
                below_one[kept - 1].second = r.second;
            else
                below_one[kept++] = r;
        }
        below_one.resize(kept);
    }

    std::vector<PlotRun> runs(std::size_t q) const {
        std::vector<PlotRun> out;
        PlotRun run;
        auto end_run = [&] {
            if (!run.empty()) out.push_back(std::move(run));
            run.clear();
        };
        for (const Column& c : columns) {
            const Track& t = c.tracks[q];
            t.head.put(run, first_freq);
            if (!t.gap) continue;
            end_run();
            t.middle.put(run, first_freq);
            end_run();
            t.tail.put(run, first_freq);
        }
        end_run();
        return out;
    }

    std::vector<FrequencyRange> ranges() const {
        std::vector<FrequencyRange> out = below_one;
        if (below_one_from) out.push_back({*below_one_from, last_freq});
        return out;
    }
};

ScanPlot::ScanPlot() = default;
ScanPlot::~ScanPlot() = default;
ScanPlot::ScanPlot(ScanPlot&&) noexcept = default;
ScanPlot& ScanPlot::operator=(ScanPlot&&) noexcept = default;

void ScanPlot::begin_file(std::string name) {
    files_.emplace_back();
    files_.back().name = std::move(name);
}

std::string ScanPlot::refusal(double f) const {
    const auto text = [](double v) {
        char buf[32];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    if (!std::isfinite(f) || std::abs(f) > kMagnitudeBound)
        return "its frequency " + text(f) + " GHz lies beyond the plot's range (at most " + text(kMagnitudeBound) +
               " GHz)";
    if (!files_.empty() && files_.back().points > 0 && !(f > files_.back().last_freq))
        return "its frequency " + text(f) + " GHz is " + (f == files_.back().last_freq ? "the same as" : "below") +
               " the one before it in GHz";
    return {};
}

void ScanPlot::add(const PlotPoint& p) {
    if (files_.empty()) throw std::logic_error("plot: a point before the first file");
    File& file = files_.back();
    const double f = p.freq_ghz;
    if (const std::string why = refusal(f); !why.empty()) throw std::invalid_argument("plot: " + why);
    if (file.points == 0) file.first_freq = f;

    Column c{f, 0, {}};
    for (std::size_t q = 0; q < kQuantities; ++q) {
        const std::optional<double>& v = p.*kFields[q];
        Track& t = c.tracks[q];
        if (v && std::isfinite(*v)) {
            const Sample s{static_cast<float>(f - file.first_freq),
                           static_cast<float>(std::clamp(*v, -kMagnitudeBound, kMagnitudeBound))};
            t.head = {true, s, s, s, s};
        } else {
            t.gap = true;
        }
    }
    file.note_k(f, p.k && std::isfinite(*p.k) ? p.k : std::nullopt);
    file.last_freq = f;
    ++file.points;
    file.add_column(c);
}

void ScanPlot::drop_file() {
    if (!files_.empty()) files_.pop_back();
}

std::vector<PlotRun> ScanPlot::runs(std::size_t file, PlotQuantity q) const {
    return files_.at(file).runs(static_cast<std::size_t>(q));
}

std::vector<FrequencyRange> ScanPlot::k_below_one(std::size_t file) const { return files_.at(file).ranges(); }

// ---------------------------------------------------------------------------
// Drawing

namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 88, kRight = kWidth - 24;  // the panels' edges
constexpr double kFirstTop = 48, kPanelHeight = 200, kPanelGap = 14;
constexpr const char* kPort1Dashes = " stroke-dasharray=\"7 4\"";  // output on port 1; port 2 is solid
constexpr const char* kReferenceLine = "stroke=\"#555555\" stroke-dasharray=\"6 4\"";  // K = 1
constexpr const char* kShade = "#e6ecf3";  // the K < 1 ranges
constexpr const char* kBeyondShade = "#f6e7d4";  // beyond the line model
// An extreme off the scale; a value held at the storage bound may have been larger.
std::string off_scale(const char* side, const char* extreme, double v) {
    return plot::off_scale(side, extreme, v, kMagnitudeBound);
}

struct Curve {
    std::size_t file;
    PlotQuantity quantity;
    std::vector<PlotRun> runs;
};

// The panels, top to bottom. K with its dashed K = 1 line; GNMAX and DIST
// from 0 when 0 is near their values, GNMAX with a line at 0 (below it the
// device can oscillate).
struct Panel {
    const char* id;
    const char* label;
    std::array<PlotQuantity, 2> quantities;
    std::size_t count;
    std::optional<double> reference;
    bool zero_if_near, zero_line;
};
constexpr const char* kGnmaxLabel = "GNMAX (normalised to 50 \xce\xa9)";
const Panel kPanels[] = {
    {"k", "K", {PlotQuantity::k}, 1, 1.0, false, false},
    {"gnmax", kGnmaxLabel, {PlotQuantity::gnmax_port2, PlotQuantity::gnmax_port1}, 2, std::nullopt, true, true},
    {"dist", "DIST (mm)", {PlotQuantity::dist_port2, PlotQuantity::dist_port1}, 2, std::nullopt, true, false},
};
constexpr const char* kQuantityNames[kQuantities] = {"K", "GNMAX, output on port 2", "GNMAX, output on port 1",
                                                     "DIST, output on port 2", "DIST, output on port 1"};
constexpr const char* kQuantityIds[kQuantities] = {"k", "gnmax-port2", "gnmax-port1", "dist-port2", "dist-port1"};
bool on_port1(PlotQuantity q) { return q == PlotQuantity::gnmax_port1 || q == PlotQuantity::dist_port1; }

// Overlapping ranges joined, in frequency order.
std::vector<FrequencyRange> joined(std::vector<FrequencyRange> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (const FrequencyRange& r : ranges) {
        if (kept > 0 && r.first <= ranges[kept - 1].second)
            ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
        else
            ranges[kept++] = r;
    }
    ranges.resize(kept);
    return ranges;
}

// The title: the file names, as many as fit on the line.
std::string title_of(const std::vector<std::string>& names) {
    const auto fit = static_cast<std::size_t>((kWidth - 60) / (15 * kCharWidth));
    if (names.empty()) return "mirdal scan: no files";
    std::string title = "mirdal scan: " + shortened(names[0], fit - 24);
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::string next = ", " + names[i];
        const std::size_t after = names.size() - i - 1;
        if (code_points(title + next + (after ? " and " + std::to_string(after) + " more" : "")) > fit)
            return title + " and " + std::to_string(after + 1) + " more";
        title += next;
    }
    return title;
}

// One panel from `top`: shading, grid, reference lines, the curves, the
// frame, its ticks and labels; `empty` says why a panel without values is
// empty.
void put_panel(std::string& out, const Panel& panel, double top, const Axis& axis, const std::vector<Curve>& curves,
               const std::vector<std::string>& names, const std::vector<FrequencyRange>& shaded,
               std::optional<double> beyond_from, std::string_view empty) {
    const Box box{kLeft, top, kRight, top + kPanelHeight};
    const double middle = top + kPanelHeight / 2;
    std::vector<double> values;
    for (const Curve& c : curves)
        for (const PlotRun& r : c.runs)
            for (const DrawnPoint& p : r) values.push_back(p.value);
    const Scale scale = value_scale(std::move(values), panel.reference, panel.zero_if_near);
    const Axis y{scale.lo, scale.hi, scale.step, box.bottom, box.top};

    if (!shaded.empty()) {
        out += std::string("<g id=\"k-below-one\" fill=\"") + kShade + "\">\n";
        for (const FrequencyRange& r : shaded) {
            double a = axis.at(r.first), b = axis.at(r.second);
            if (b - a < 2) {  // narrow ranges stay visible
                const double mid = (a + b) / 2;
                a = std::max(kLeft, mid - 1);
                b = std::min(kRight, mid + 1);
            }
            put_rect(out, a, top, b - a, kPanelHeight, "");
        }
        out += "</g>\n";
    }
    if (beyond_from) {
        const double a = std::max(kLeft, axis.at(*beyond_from));
        out += std::string("<g id=\"beyond-line-model\" fill=\"") + kBeyondShade + "\">\n";
        put_rect(out, a, top, kRight - a, kPanelHeight, "");
        out += "</g>\n";
    }
    put_grid(out, box, axis, y);
    const bool has_values = scale.step > 0;
    if (has_values && panel.reference) {
        const double at = y.at(*panel.reference);
        put_line(out, kLeft, at, kRight, at, kReferenceLine);
        put_text(out, kLeft + 6, at - 4, kNote, "K = 1");
    }
    if (has_values && panel.zero_line && scale.lo <= 0 && scale.hi >= 0)
        put_line(out, kLeft, y.at(0), kRight, y.at(0), "stroke=\"#9a9a9a\"");

    for (const Curve& c : curves) {
        std::string d;
        std::vector<Point> dots;
        for (const PlotRun& r : c.runs) {
            std::vector<Point> points;
            points.reserve(r.size());
            for (const DrawnPoint& p : r) points.push_back({axis.at(p.freq_ghz), y.at(p.value)});
            put_run(d, dots, points, box.top, box.bottom);
        }
        const auto q = static_cast<std::size_t>(c.quantity);
        const std::string colour = palette(c.file);
        out += "<path id=\"" + std::string(kQuantityIds[q]) + "-f" + std::to_string(c.file) +
               "\" fill=\"none\" stroke=\"" + colour + "\" " + kCurveWidth + " stroke-linejoin=\"round\"";
        if (on_port1(c.quantity)) out += kPort1Dashes;
        out += " d=\"" + d + "\"><title>";
        put_escaped(out, names[c.file] + ": " + kQuantityNames[q]);
        out += "</title></path>\n";
        put_dots(out, dots, colour, on_port1(c.quantity));  // port 1 hollow
    }

    put_frame(out, "panel-" + std::string(panel.id), box);
    put_vertical_text(out, 24, middle, 13, panel.label);
    if (!has_values)
        put_text(out, (kLeft + kRight) / 2, middle + 5,
                 "text-anchor=\"middle\" font-size=\"14\" font-style=\"italic\" fill=\"#777777\"", empty);
    const std::string note_right = std::string("text-anchor=\"end\" ") + kNote;
    if (scale.above) put_text(out, kRight - 6, top + 15, note_right, off_scale("above", "max", *scale.above));
    if (scale.below) put_text(out, kRight - 6, box.bottom - 8, note_right, off_scale("below", "min", *scale.below));
    if (beyond_from) {
        const double a = std::max(kLeft, axis.at(*beyond_from));
        const std::string note = "beyond the line model (above " + num(*beyond_from) + " GHz): not physical";
        const bool room = kRight - a >= text_width(note, 10) + 12;
        put_text(out, room ? a + 6 : kRight - 6, box.bottom - 8, room ? kNote : note_right, note);
    }
}

// The legend's file entries, laid out in rows from `y`.
struct LegendEntry {
    std::string text;
    double x, y;
};
std::vector<LegendEntry> legend_layout(const std::vector<std::string>& names, double y) {
    std::vector<LegendEntry> entries;
    double x = kLeft;
    for (const std::string& name : names) {
        std::string text = shortened(name, 50);
        const double width = 34 + text_width(text, 12) + 26;
        if (x > kLeft && x + width > kRight) {
            x = kLeft;
            y += 20;
        }
        entries.push_back({std::move(text), x, y});
        x += width;
    }
    return entries;
}

// The legend: the line styles and the shading, then a colour per file.
void put_legend(std::string& out, const std::vector<LegendEntry>& entries, double top, double bottom,
                bool beyond_line_model) {
    out += "<g id=\"legend\">\n";
    put_rect(out, kLeft - 8.5, top - 0.5, kRight - kLeft + 16, bottom - top, "fill=\"none\" stroke=\"#cccccc\"");
    double x = kLeft;
    const double y = top + 17;
    auto key = [&](std::string_view text) {
        put_text(out, x + 34, y, "", text);
        x += 34 + text_width(text, 12) + 28;
    };
    put_line(out, x, y - 4, x + 28, y - 4, std::string("stroke=\"#444444\" ") + kCurveWidth);
    key("output on port 2");
    put_line(out, x, y - 4, x + 28, y - 4, std::string("stroke=\"#444444\" ") + kCurveWidth + kPort1Dashes);
    key("output on port 1");
    put_line(out, x, y - 4, x + 28, y - 4, kReferenceLine);
    key("K = 1");
    put_rect(out, x, y - 11, 28, 13, std::string("fill=\"") + kShade + "\" stroke=\"#c8d0da\"");
    key(entries.size() > 1 ? "K < 1 (any file)" : "K < 1");
    if (beyond_line_model) {
        put_rect(out, x, y - 11, 28, 13, std::string("fill=\"") + kBeyondShade + "\" stroke=\"#dcc6a8\"");
        key("beyond the line model");
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        put_line(out, e.x, e.y - 4, e.x + 28, e.y - 4,
                 std::string("stroke=\"") + palette(i) + "\" stroke-width=\"2.5\"");
        put_text(out, e.x + 34, e.y, "", e.text);
    }
    out += "</g>\n";
}

}  // namespace

void ScanPlot::write_svg(std::ostream& os) const {
    std::vector<std::string> names;  // as text that XML can hold
    Axis axis{0, 1, 0, kLeft, kRight};
    bool any_point = false;
    std::vector<FrequencyRange> below_one;
    for (const File& f : files_) {
        names.push_back(clean_text(f.name));
        for (const FrequencyRange& r : f.ranges()) below_one.push_back(r);
        if (f.points == 0) continue;
        axis.lo = any_point ? std::min(axis.lo, f.first_freq) : f.first_freq;
        axis.hi = any_point ? std::max(axis.hi, f.last_freq) : f.last_freq;
        any_point = true;
    }
    if (any_point) {
        widen_if_flat(axis.lo, axis.hi);
        axis.step = nice_step(axis.hi - axis.lo, 9);
    }
    below_one = joined(std::move(below_one));
    // The line model's end, where the frequency axis passes it.
    std::optional<double> beyond_from;
    if (any_point && line_model_end_ && *line_model_end_ < axis.hi) beyond_from = line_model_end_;

    const double panels_bottom = kFirstTop + 3 * kPanelHeight + 2 * kPanelGap;
    const double legend_top = panels_bottom + 50;
    const std::vector<LegendEntry> entries = legend_layout(names, legend_top + 38);
    const double legend_bottom = (entries.empty() ? legend_top + 20 : entries.back().y) + 12;
    const double height = std::ceil(legend_bottom + 14);

    std::string title = "mirdal scan: ";
    for (std::size_t i = 0; i < names.size(); ++i) title += (i ? ", " : "") + names[i];
    std::string out;
    open_svg(out, kWidth, height, title);
    put_text(out, kWidth / 2, 30, "text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"", title_of(names));

    for (std::size_t n = 0; n < std::size(kPanels); ++n) {
        const Panel& panel = kPanels[n];
        std::vector<Curve> curves;
        for (std::size_t i = 0; i < files_.size(); ++i)
            for (std::size_t j = 0; j < panel.count; ++j) {
                const PlotQuantity q = panel.quantities[j];
                curves.push_back({i, q, files_[i].runs(static_cast<std::size_t>(q))});
            }
        const bool k_panel = n == 0;
        const char* empty = !any_point          ? "no points"
                            : k_panel           ? "no point could be computed"
                            : below_one.empty() ? "no point with K < 1"
                                                : "no value computed";
        const double top = kFirstTop + static_cast<double>(n) * (kPanelHeight + kPanelGap);
        const bool dist_panel = n + 1 == std::size(kPanels);
        put_panel(out, panel, top, axis, curves, names, k_panel ? below_one : std::vector<FrequencyRange>{},
                  dist_panel ? beyond_from : std::nullopt, empty);
    }

    put_x_labels(out, axis, panels_bottom);
    put_text(out, (kLeft + kRight) / 2, panels_bottom + 38, "text-anchor=\"middle\" font-size=\"13\"",
             "Frequency (GHz)");
    put_legend(out, entries, legend_top, legend_bottom, beyond_from.has_value());
    close_svg(out);
    write_out(os, out);
}

}  // namespace mirdal::plot
