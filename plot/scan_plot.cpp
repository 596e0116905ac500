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
#include "text/numbers.h"

namespace mirdal::plot {
namespace {

constexpr std::size_t kQuantities = 9;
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
    &PlotPoint::k,   &PlotPoint::gnmax_port2, &PlotPoint::gnmax_port1, &PlotPoint::dist_port2, &PlotPoint::dist_port1,
    &PlotPoint::gav, &PlotPoint::gmaxl_bc,    &PlotPoint::gmaxl_ec,    &PlotPoint::gmaxl_be};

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

// The ranges of a file where a condition holds, closed as the points
// arrive. Beyond kMaxRanges, ranges closer than 1/512 of the file's span
// join: at most 513 remain.
struct Ranges {
    std::vector<FrequencyRange> closed;
    std::optional<double> open_from;  // the start of the range still open

    void close(double to, double span) {
        closed.push_back({*open_from, to});
        open_from.reset();
        if (closed.size() <= kMaxRanges) return;
        const double near = span / (kMaxRanges / 2);
        std::size_t kept = 0;
        for (const FrequencyRange& r : closed) {
            if (kept > 0 && r.first - closed[kept - 1].second < near)
                closed[kept - 1].second = r.second;
            else
                closed[kept++] = r;
        }
        closed.resize(kept);
    }
    std::vector<FrequencyRange> all(double last_freq) const {
        std::vector<FrequencyRange> out = closed;
        if (open_from) out.push_back({*open_from, last_freq});
        return out;
    }
};

}  // namespace

struct ScanPlot::File {
    std::string name;
    std::size_t points = 0;
    double first_freq = 0, last_freq = 0;
    double bucket_width = 0;  // GHz; 0 while every point has a column of its own
    std::vector<Column> columns;
    Ranges below_one, no_design, fragile;
    std::optional<double> last_k;
    bool any_k_above = false;  // a point with K >= 1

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

    // The ranges as the point at f arrives, before last_freq moves to f.
    void note_ranges(double f, std::optional<double> k, bool no_three_admittance, bool is_fragile) {
        const double span = last_freq - first_freq;
        const bool below = k && *k < 1;
        if (below && !below_one.open_from)
            below_one.open_from = last_k && *last_k >= 1 ? k_crossing(last_freq, *last_k, f, *k) : f;
        else if (!below && below_one.open_from)
            below_one.close(k ? k_crossing(last_freq, *last_k, f, *k) : last_freq, span);
        last_k = k;
        any_k_above = any_k_above || (k && *k >= 1);
        const double midway = points > 0 ? (last_freq + f) / 2 : f;
        if (no_three_admittance && !no_design.open_from)
            no_design.open_from = midway;
        else if (!no_three_admittance && no_design.open_from)
            no_design.close(midway, span);
        if (is_fragile && !fragile.open_from)
            fragile.open_from = midway;
        else if (!is_fragile && fragile.open_from)
            fragile.close(midway, span);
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
    if (!std::isfinite(f) || std::abs(f) > kMagnitudeBound)
        return "its frequency " + text::shortest(f) + " GHz lies beyond the plot's range (at most " + text::shortest(kMagnitudeBound) +
               " GHz)";
    if (!files_.empty() && files_.back().points > 0 && !(f > files_.back().last_freq))
        return "its frequency " + text::shortest(f) + " GHz is " + (f == files_.back().last_freq ? "the same as" : "below") +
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
    file.note_ranges(f, p.k && std::isfinite(*p.k) ? p.k : std::nullopt, p.no_three_admittance, p.fragile);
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

std::vector<FrequencyRange> ScanPlot::k_below_one(std::size_t file) const {
    return files_.at(file).below_one.all(files_.at(file).last_freq);
}

std::vector<FrequencyRange> ScanPlot::no_three_admittance(std::size_t file) const {
    return files_.at(file).no_design.all(files_.at(file).last_freq);
}

std::vector<FrequencyRange> ScanPlot::fragile(std::size_t file) const {
    return files_.at(file).fragile.all(files_.at(file).last_freq);
}

void ScanPlot::set_provenance(std::string text) { provenance_ = std::move(text); }

void ScanPlot::set_frequency_range(std::optional<double> from_ghz, std::optional<double> to_ghz) {
    from_ghz_ = from_ghz;
    to_ghz_ = to_ghz;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 88, kRight = kWidth - 24;  // the panels' edges
constexpr double kFirstTop = 60, kPanelHeight = 200, kPanelGap = 14;
// With several files the ranges are strips under their panel, one per file.
constexpr double kStripHeight = 6, kStripGap = 2;
// A curve whose points lie this many pixels apart or more, on average,
// shows a marker at each.
constexpr double kMarkedSpacing = 8;
constexpr const char* kReferenceLine = "stroke=\"#555555\" stroke-dasharray=\"6 4\"";  // K = 1
constexpr const char* kShade = "#e6ecf3";                                            // the K < 1 ranges
constexpr const char* kNoDesignShade = "#efe9df";  // no three-admittance design
constexpr const char* kBeyondShade = "#f6e7d4";    // beyond the line model
constexpr const char* kNoDesignText = "the three-admittance design does not apply";

// The quantities' names, ids and line styles: port 1 and load E-C dashed
// with hollow markers, load B-E dotted, GAV dash-dotted; the rest solid.
struct QuantityStyle {
    const char* name;
    const char* id;
    const char* dashes;
    bool hollow;
};
constexpr QuantityStyle kStyles[kQuantities] = {
    {"K", "k", "", false},
    {"GNMAX, output on port 2", "gnmax-port2", "", false},
    {"GNMAX, output on port 1", "gnmax-port1", " stroke-dasharray=\"7 4\"", true},
    {"DIST, output on port 2", "dist-port2", "", false},
    {"DIST, output on port 1", "dist-port1", " stroke-dasharray=\"7 4\"", true},
    {"GAV, the average auto-conductance", "three-admittance-gav", " stroke-dasharray=\"9 3 2 3\"", false},
    {"GMAXL, load B-C", "three-admittance-gmaxl-bc", "", false},
    {"GMAXL, load E-C", "three-admittance-gmaxl-ec", " stroke-dasharray=\"7 4\"", true},
    {"GMAXL, load B-E", "three-admittance-gmaxl-be", " stroke-dasharray=\"2 3\"", false},
};
const QuantityStyle& style_of(PlotQuantity q) { return kStyles[static_cast<std::size_t>(q)]; }

struct Curve {
    std::size_t file;
    PlotQuantity quantity;
    std::vector<PlotRun> runs;
};

// The panels, top to bottom. K with its dashed K = 1 line; GNMAX and DIST
// from 0 when 0 is near their values, GNMAX with a line at 0 (below it the
// device can oscillate); the K >= 1 results with a line at 0 (GMAXL above
// it: a passive load can oscillate there).
enum class Shading { none, k_below_one, no_three_admittance };
struct Panel {
    const char* id;
    const char* label;
    std::array<PlotQuantity, 4> quantities;
    std::size_t count;
    std::optional<double> reference;
    bool zero_if_near, zero_line;
    Shading shading;
};
const Panel kPanels[] = {
    {"k", "K", {PlotQuantity::k}, 1, 1.0, false, false, Shading::k_below_one},
    {"gnmax", "GNMAX (normalised to 50 \xce\xa9)", {PlotQuantity::gnmax_port2, PlotQuantity::gnmax_port1}, 2,
     std::nullopt, true, true, Shading::none},
    {"dist", "DIST (mm)", {PlotQuantity::dist_port2, PlotQuantity::dist_port1}, 2, std::nullopt, true, false,
     Shading::none},
    {"three-admittance", "GMAXL, GAV (normalised)",
     {PlotQuantity::gmaxl_bc, PlotQuantity::gmaxl_ec, PlotQuantity::gmaxl_be, PlotQuantity::gav}, 4, std::nullopt,
     true, true, Shading::no_three_admittance},
};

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

// A range as the pixels it covers, at least 2 wide so that a narrow one stays visible.
std::pair<double, double> range_pixels(const FrequencyRange& r, const Axis& axis) {
    double a = axis.at(r.first), b = axis.at(r.second);
    if (b - a < 2) {
        const double mid = (a + b) / 2;
        a = std::max(kLeft, mid - 1);
        b = std::min(kRight, mid + 1);
    }
    return {a, b};
}

void put_ranges(std::string& out, const std::string& id, const char* fill, const std::vector<FrequencyRange>& ranges,
                const Axis& axis, double top, double height) {
    out += "<g id=\"" + id + "\" fill=\"" + fill + "\">\n";
    for (const FrequencyRange& r : ranges) {
        const auto [a, b] = range_pixels(r, axis);
        put_rect(out, a, top, b - a, height, "");
    }
    out += "</g>\n";
}

// What a panel draws beyond its curves: the ranges shaded over its height
// (one file), where the line model's range ends (DIST), and why an empty
// panel is empty; whether the counts of values off its scale are exact (no
// file reduced).
struct PanelContext {
    std::vector<FrequencyRange> shaded;
    bool strips_below = false;  // several files: the ranges are strips under the panel
    std::optional<double> beyond_from;
    std::string_view empty;
    bool exact_counts;
};

// One panel from `top`: shading, grid, reference lines, its notes, the
// curves with their markers, the frame, its ticks and labels.
void put_panel(std::string& out, const Panel& panel, double top, const Axis& axis, const std::vector<Curve>& curves,
               const std::vector<std::string>& names, const PanelContext& context) {
    const Box box{kLeft, top, kRight, top + kPanelHeight};
    const double middle = top + kPanelHeight / 2;
    std::vector<std::vector<double>> values;  // per curve
    for (const Curve& c : curves) {
        values.emplace_back();
        for (const PlotRun& r : c.runs)
            for (const DrawnPoint& p : r) values.back().push_back(p.value);
    }
    std::vector<double> shown;
    if (panel.reference) shown.push_back(*panel.reference);
    const Scale scale = value_scale(values, shown, panel.zero_if_near);
    const Axis y{scale.lo, scale.hi, scale.step, box.bottom, box.top};

    const bool no_design = panel.shading == Shading::no_three_admittance;
    if (!context.shaded.empty())
        put_ranges(out, no_design ? "no-three-admittance" : "k-below-one", no_design ? kNoDesignShade : kShade,
                   context.shaded, axis, top, kPanelHeight);
    if (context.beyond_from) {
        const double a = std::max(kLeft, axis.at(*context.beyond_from));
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

    // The notes before the curves, so that no note hides a point near
    // the panel's edge: a curve runs over a note's halo, not under it.
    if (!has_values)
        put_text(out, (kLeft + kRight) / 2, middle + 5,
                 "text-anchor=\"middle\" font-size=\"14\" font-style=\"italic\" fill=\"#777777\"", context.empty);
    if (no_design && context.strips_below)
        put_text(out, kLeft + 6, top + 15, kNote, std::string("strips below: ") + kNoDesignText);
    if (no_design && !context.shaded.empty()) {
        // Said over the widest range where it fits, else as a note.
        const auto widest = std::max_element(context.shaded.begin(), context.shaded.end(), [&](auto& a, auto& b) {
            return range_pixels(a, axis).second - range_pixels(a, axis).first <
                   range_pixels(b, axis).second - range_pixels(b, axis).first;
        });
        const auto [a, b] = range_pixels(*widest, axis);
        if (b - a >= text_width(kNoDesignText, 12) + 12)
            put_text(out, (a + b) / 2, middle - 20,
                     "text-anchor=\"middle\" font-style=\"italic\" fill=\"#6b5f4b\" stroke=\"#ffffff\" "
                     "stroke-width=\"3\" paint-order=\"stroke\"",
                     kNoDesignText);
        else
            put_text(out, kLeft + 6, top + 15, kNote, std::string("shaded: ") + kNoDesignText);
    }
    put_off_scale_notes(out, box, scale, context.exact_counts, kMagnitudeBound);
    if (context.beyond_from) {
        const double a = std::max(kLeft, axis.at(*context.beyond_from));
        const std::string note = "beyond the line model (above " + num(*context.beyond_from) + " GHz): not physical";
        const bool room = kRight - a >= text_width(note, 10) + 12;
        put_text(out, room ? a + 6 : kRight - 6, box.bottom - 8, room ? kNote : kNoteRight, note);
    }

    for (const Curve& c : curves) {
        std::string d;
        std::vector<Point> dots;
        std::size_t count = 0;
        for (const PlotRun& r : c.runs) count += r.size();
        const bool sparse =
            count > 1 && axis.at(c.runs.back().back().freq_ghz) - axis.at(c.runs.front().front().freq_ghz) >=
                             kMarkedSpacing * static_cast<double>(count - 1);
        for (const PlotRun& r : c.runs) {
            std::vector<Point> points;
            points.reserve(r.size());
            for (const DrawnPoint& p : r) points.push_back({axis.at(p.freq_ghz), y.at(p.value)});
            put_run(d, dots, points, box.top, box.bottom);
            if (sparse && points.size() > 1)  // a lone point is a dot already
                for (const Point& p : points)
                    if (p.y >= box.top && p.y <= box.bottom) dots.push_back(p);
        }
        const QuantityStyle& style = style_of(c.quantity);
        const std::string colour = palette(c.file);
        out += "<path id=\"" + std::string(style.id) + "-f" + std::to_string(c.file) + "\" fill=\"none\" stroke=\"" +
               colour + "\" " + kCurveWidth + " stroke-linejoin=\"round\"" + style.dashes + " d=\"" + d +
               "\"><title>";
        put_escaped(out, names[c.file] + ": " + style.name);
        out += "</title></path>\n";
        put_dots(out, dots, colour, style.hollow);
    }

    put_frame(out, "panel-" + std::string(panel.id), box);
    put_vertical_text(out, 24, middle, 13, panel.label);
}

// The ranges of several files as strips under a panel, one per file in its
// colour, with their caption at the left. Returns the strips' bottom.
double put_strips(std::string& out, const char* id, const char* caption,
                  const std::vector<std::vector<FrequencyRange>>& per_file, const Axis& axis, double top) {
    for (std::size_t i = 0; i < per_file.size(); ++i)
        put_ranges(out, std::string(id) + "-f" + std::to_string(i), palette(i), per_file[i], axis,
                   top + static_cast<double>(i) * (kStripHeight + kStripGap), kStripHeight);
    const double bottom = top + static_cast<double>(per_file.size()) * (kStripHeight + kStripGap) - kStripGap;
    put_text(out, kLeft - 8, (top + bottom) / 2 + 3, "text-anchor=\"end\" font-size=\"10\"", caption);
    return bottom;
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

// The legend rows of keys above the files': two, and one more for the
// end of the line model's range.
double legend_keys_height(bool beyond_line_model) { return beyond_line_model ? 78 : 58; }

// The legend: the line styles and the ranges of the K < 1 panels, those of
// the K >= 1 panel, the line model's end, then a colour per file.
void put_legend(std::string& out, const std::vector<LegendEntry>& entries, double top, double bottom,
                bool beyond_line_model) {
    out += "<g id=\"legend\">\n";
    put_rect(out, kLeft - 8.5, top - 0.5, kRight - kLeft + 16, bottom - top, "fill=\"none\" stroke=\"#cccccc\"");
    const bool strips = entries.size() > 1;
    double x = kLeft, y = top + 17;
    auto key = [&](std::string_view text) {
        put_text(out, x + 34, y, "", text);
        x += 34 + text_width(text, 12) + 28;
    };
    auto line_key = [&](PlotQuantity q, std::string_view text) {
        put_line(out, x, y - 4, x + 28, y - 4,
                 std::string("stroke=\"#444444\" ") + kCurveWidth + style_of(q).dashes);
        key(text);
    };
    auto range_key = [&](const char* fill, std::string_view text) {
        if (strips)
            put_rect(out, x, y - 7, 28, kStripHeight, std::string("fill=\"") + palette(0) + '"');
        else
            put_rect(out, x, y - 11, 28, 13, std::string("fill=\"") + fill + "\" stroke=\"#c8d0da\"");
        key(text);
    };
    line_key(PlotQuantity::gnmax_port2, "output on port 2");
    line_key(PlotQuantity::gnmax_port1, "output on port 1");
    put_line(out, x, y - 4, x + 28, y - 4, kReferenceLine);
    key("K = 1");
    range_key(kShade, strips ? "K < 1 (a strip per file)" : "K < 1");
    x = kLeft;
    y += 20;
    line_key(PlotQuantity::gmaxl_bc, "GMAXL B-C");
    line_key(PlotQuantity::gmaxl_ec, "GMAXL E-C");
    line_key(PlotQuantity::gmaxl_be, "GMAXL B-E");
    line_key(PlotQuantity::gav, "GAV");
    range_key(kNoDesignShade, "no three-admittance design (GAV < 0)");
    if (beyond_line_model) {
        x = kLeft;
        y += 20;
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
    bool any_point = false, any_k_above = false, exact_counts = true;
    std::vector<std::vector<FrequencyRange>> below_one, no_design, fragile_ranges;  // per file
    bool any_below_one = false, any_no_design = false, any_fragile = false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const File& f = files_[i];
        names.push_back(clean_text(f.name));
        below_one.push_back(k_below_one(i));
        no_design.push_back(no_three_admittance(i));
        fragile_ranges.push_back(fragile(i));
        any_fragile = any_fragile || !fragile_ranges.back().empty();
        any_below_one = any_below_one || !below_one.back().empty();
        any_no_design = any_no_design || !no_design.back().empty();
        any_k_above = any_k_above || f.any_k_above;
        exact_counts = exact_counts && f.bucket_width == 0;
        if (f.points == 0) continue;
        axis.lo = any_point ? std::min(axis.lo, f.first_freq) : f.first_freq;
        axis.hi = any_point ? std::max(axis.hi, f.last_freq) : f.last_freq;
        any_point = true;
    }
    // The range asked for, where given; never less than the points' span.
    if (from_ghz_) axis.lo = any_point ? std::min(axis.lo, *from_ghz_) : *from_ghz_;
    if (to_ghz_) axis.hi = any_point ? std::max(axis.hi, *to_ghz_) : *to_ghz_;
    if (!any_point && !(from_ghz_ && to_ghz_)) axis.lo = 0, axis.hi = 1;
    const bool has_axis = any_point || (from_ghz_ && to_ghz_);
    if (has_axis) {
        widen_if_flat(axis.lo, axis.hi);
        axis.step = nice_step(axis.hi - axis.lo, 9);
    }
    const bool strips = files_.size() > 1;
    // The line model's end, where the frequency axis passes it.
    std::optional<double> beyond_from;
    if (has_axis && line_model_end_ && *line_model_end_ < axis.hi) beyond_from = line_model_end_;

    std::string body;
    double top = kFirstTop;
    for (const Panel& panel : kPanels) {
        std::vector<Curve> curves;
        for (std::size_t i = 0; i < files_.size(); ++i)
            for (std::size_t j = 0; j < panel.count; ++j) {
                const PlotQuantity q = panel.quantities[j];
                curves.push_back({i, q, files_[i].runs(static_cast<std::size_t>(q))});
            }
        PanelContext context{{}, false, std::nullopt, "no value computed", exact_counts};
        if (std::string_view(panel.id) == "dist") context.beyond_from = beyond_from;
        const auto& ranges = panel.shading == Shading::k_below_one ? below_one : no_design;
        if (!any_point) context.empty = "no points";
        else if (panel.shading == Shading::k_below_one) context.empty = "no point could be computed";
        else if (panel.shading == Shading::none && !any_below_one) context.empty = "no point with K < 1";
        else if (panel.shading == Shading::no_three_admittance && !any_k_above) context.empty = "no point with K \xe2\x89\xa5 1";
        if (panel.shading != Shading::none && !strips && !ranges.empty()) context.shaded = ranges.front();
        context.strips_below = strips && panel.shading == Shading::no_three_admittance && any_no_design;
        put_panel(body, panel, top, axis, curves, names, context);
        top += kPanelHeight;
        if (strips && panel.shading == Shading::k_below_one && any_below_one)
            top = put_strips(body, "k-below-one", "K < 1", below_one, axis, top + 6);
        if (strips && panel.shading == Shading::no_three_admittance && any_no_design)
            top = put_strips(body, "no-three-admittance", "no design", no_design, axis, top + 6);
        top += kPanelGap;
    }
    // Where the circuits are fragile (scan --fragile): a strip per file
    // below the panels.
    if (any_fragile)
        top = put_strips(body, "fragile", "fragile", fragile_ranges, axis, top - kPanelGap + 6) + kPanelGap;
    const double panels_bottom = top - kPanelGap;
    put_x_labels(body, axis, panels_bottom);
    put_text(body, (kLeft + kRight) / 2, panels_bottom + 38, "text-anchor=\"middle\" font-size=\"13\"",
             "Frequency (GHz)");

    const double legend_top = panels_bottom + 50;
    const double keys = legend_keys_height(beyond_from.has_value());
    const std::vector<LegendEntry> entries = legend_layout(names, legend_top + keys);
    const double legend_bottom = (entries.empty() ? legend_top + keys - 18 : entries.back().y) + 12;
    const double height = std::ceil(legend_bottom + 14);

    std::string title = "mirdal scan: ";
    for (std::size_t i = 0; i < names.size(); ++i) title += (i ? ", " : "") + names[i];
    std::string out;
    open_svg(out, kWidth, height, title);
    put_text(out, kWidth / 2, 28, "text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"", title_of(names));
    if (!provenance_.empty())
        put_text(out, kWidth / 2, 46, "id=\"how-made\" text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\"",
                 shortened(clean_text(provenance_), static_cast<std::size_t>((kWidth - 40) / (11 * kCharWidth))));
    out += body;
    put_legend(out, entries, legend_top, legend_bottom, beyond_from.has_value());
    close_svg(out);
    write_out(os, out);
}

}  // namespace mirdal::plot
