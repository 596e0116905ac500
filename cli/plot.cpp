// The scan's plot: the reduced curves of each file, and their drawing as SVG.
#include "cli/plot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace mirdal::cli {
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

void ScanPlot::add(const PlotPoint& p) {
    if (files_.empty()) throw std::logic_error("plot: a point before the first file");
    File& file = files_.back();
    const double f = p.freq_ghz;
    if (!std::isfinite(f) || std::abs(f) > kMagnitudeBound || (file.points > 0 && !(f > file.last_freq)))
        throw std::invalid_argument("plot: the frequencies of a file must be finite and increasing");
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
constexpr double kCharWidth = 0.6;  // a sans-serif character's width, in font sizes, for layout

// Files by colour: the ten-colour cycle common to plotting tools.
constexpr const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                    "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};
const char* file_colour(std::size_t i) { return kPalette[i % std::size(kPalette)]; }
constexpr const char* kCurveWidth = "stroke-width=\"1.8\"";
constexpr const char* kPort1Dashes = " stroke-dasharray=\"7 4\"";  // output on port 1; port 2 is solid
constexpr const char* kReferenceLine = "stroke=\"#555555\" stroke-dasharray=\"6 4\"";  // K = 1
constexpr const char* kAxis = "stroke=\"#404040\"";
constexpr const char* kShade = "#e6ecf3";  // the K < 1 ranges
// Small grey notes inside a panel, on a white halo over the curves.
constexpr const char* kNote =
    "font-size=\"10\" fill=\"#555555\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"";
constexpr const char* kGrid = "stroke=\"#dadada\"";

// Text as well-formed XML content from any bytes: bytes that are not part
// of a valid UTF-8 encoding of an XML character become U+FFFD.
std::string clean_text(std::string_view s) {
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t j = 1; ok && j < len; ++j) {
            const auto c = static_cast<unsigned char>(s[i + j]);
            ok = (c & 0xc0) == 0x80;
            cp = cp << 6 | (c & 0x3f);
        }
        ok = ok && cp >= kShortest[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) &&
             (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') && cp != 0xfffe && cp != 0xffff;
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

std::size_t code_points(std::string_view clean) {
    return static_cast<std::size_t>(std::count_if(clean.begin(), clean.end(), starts_code_point));
}

// A long name shortened to an ellipsis and its last characters, where file
// names differ.
std::string shortened(const std::string& clean, std::size_t max_chars) {
    if (code_points(clean) <= max_chars) return clean;
    std::size_t i = clean.size();
    for (std::size_t kept = 0; kept < max_chars - 1; --i) kept += starts_code_point(clean[i - 1]);
    return "\xe2\x80\xa6" + clean.substr(i);
}

double text_width(std::string_view clean, double font_size) {
    return static_cast<double>(code_points(clean)) * font_size * kCharWidth;
}

void put_escaped(std::string& out, std::string_view clean) {
    for (char c : clean) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
}

// A number with at most `decimals` decimals, trailing zeros dropped.
void put_num(std::string& out, double v, int decimals = 2) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    if (s.find('.') != std::string_view::npos && s.find('e') == std::string_view::npos) {
        s.remove_suffix(s.size() - 1 - s.find_last_not_of('0'));
        if (s.back() == '.') s.remove_suffix(1);
    }
    if (s == "-0") s = "0";
    out += s;
}

std::string num(double v, int decimals = 2) {
    std::string s;
    put_num(s, v, decimals);
    return s;
}

std::string general(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return {buf, r.ptr};
}

// An extreme off the scale; a value held at the storage bound may have been larger.
std::string off_scale(const char* side, const char* extreme, double v) {
    const char* bound = std::abs(v) >= kMagnitudeBound ? "\xe2\x89\xa4 " : "";
    if (v > 0 && *bound) bound = "\xe2\x89\xa5 ";
    return std::string("off scale ") + side + ", " + extreme + " " + bound + general(v);
}

// Tick spacing of 1, 2 or 5 times a power of ten, about `target` ticks over span.
double nice_step(double span, double target) {
    if (!(span > 0) || !std::isfinite(span)) return 0;
    const double raw = span / target;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / magnitude;
    return (n < 1.5 ? 1 : n < 3 ? 2 : n < 7 ? 5 : 10) * magnitude;
}

std::vector<double> ticks(double lo, double hi, double step) {
    std::vector<double> out;
    if (step <= 0) return out;
    for (double i = std::ceil(lo / step - 1e-9); i * step <= hi + step * 1e-9 && out.size() < 50; ++i)
        out.push_back(std::abs(i) < 0.5 ? 0.0 : i * step);
    return out;
}

std::string tick_label(double v, double step) {
    if (std::max(std::abs(v), step) >= 1e6 || step < 1e-5) return general(v);
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    return num(v, decimals);
}

// A range and its ticks: lo..hi drawn, the extremes that lie beyond it.
struct Scale {
    double lo = 0, hi = 1, step = 0;
    std::optional<double> above, below;
};

// A span too small to show is widened around its value.
void widen_if_flat(double& lo, double& hi) {
    if (hi - lo > 1e-9 * std::max({1.0, std::abs(lo), std::abs(hi)})) return;
    const double mid = (lo + hi) / 2, pad = mid != 0 ? std::abs(mid) * 0.1 : 1;
    lo = mid - pad;
    hi = mid + pad;
}

// The value range of a panel: every value but the few (2% and 2 on a side)
// that lie more than the bulk's own span beyond the bulk, which would squash
// the curves and are marked instead; the reference value; 0 if asked and no
// further from the values than their span; 5% margins.
Scale value_scale(std::vector<double> v, std::optional<double> reference, bool zero_if_near) {
    Scale s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double lo = v.front(), hi = v.back();
    const std::size_t cut = v.size() < 20 ? 0 : v.size() / 50 + 2;
    double bulk_lo = v[cut], bulk_hi = v[v.size() - 1 - cut];
    widen_if_flat(bulk_lo, bulk_hi);
    const double bulk = bulk_hi - bulk_lo;
    const auto top = std::upper_bound(v.begin(), v.end(), bulk_hi + bulk);
    if (top != v.end()) {
        s.above = v.back();
        hi = *(top - 1);
    }
    const auto bottom = std::lower_bound(v.begin(), v.end(), bulk_lo - bulk);
    if (bottom != v.begin()) {
        s.below = v.front();
        lo = *bottom;
    }
    if (reference) {
        lo = std::min(lo, *reference);
        hi = std::max(hi, *reference);
    }
    if (zero_if_near && std::max(lo, -hi) <= hi - lo) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    widen_if_flat(lo, hi);
    const double margin = (hi - lo) * 0.05;
    s.lo = lo - margin;
    s.hi = hi + margin;
    s.step = nice_step(s.hi - s.lo, 5);
    if (s.above && *s.above <= s.hi) s.above.reset();
    if (s.below && *s.below >= s.lo) s.below.reset();
    return s;
}

struct Point {
    double x, y;
};

// A run as path data, cut where it leaves the panel at its top or bottom;
// a lone point inside the panel becomes a dot.
void put_run(std::string& d, std::vector<Point>& dots, const std::vector<Point>& run, double top, double bottom) {
    if (run.size() == 1) {
        if (run[0].y >= top && run[0].y <= bottom) dots.push_back(run[0]);
        return;
    }
    bool drawing = false;
    auto put = [&](char op, Point p) {
        d += op;
        put_num(d, p.x);
        d += ' ';
        put_num(d, p.y);
    };
    for (std::size_t i = 1; i < run.size(); ++i) {
        const Point p = run[i - 1], q = run[i];
        // The part of the segment between top and bottom; where it is cut,
        // its end lies on the edge (not computed from a far-off end).
        double t0 = 0, t1 = 1, y0 = p.y, y1 = q.y;
        const double dy = q.y - p.y;
        if (dy == 0) {
            if (p.y < top || p.y > bottom) t0 = 2;
        } else {
            const double at_top = (top - p.y) / dy, at_bottom = (bottom - p.y) / dy;
            const double enter = dy > 0 ? at_top : at_bottom, leave = dy > 0 ? at_bottom : at_top;
            if (enter > 0) {
                t0 = enter;
                y0 = dy > 0 ? top : bottom;
            }
            if (leave < 1) {
                t1 = leave;
                y1 = dy > 0 ? bottom : top;
            }
        }
        if (t0 > t1) {
            drawing = false;
            continue;
        }
        if (!drawing) put('M', {p.x + t0 * (q.x - p.x), y0});
        put('L', {p.x + t1 * (q.x - p.x), y1});
        drawing = t1 == 1;
    }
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

// Each element's own attributes, then `attrs`: styles such as text-anchor or fill.
void put_attrs(std::string& out, std::string_view attrs) {
    if (attrs.empty()) return;
    out += ' ';
    out += attrs;
}

void put_text(std::string& out, double x, double y, std::string_view attrs, std::string_view clean) {
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y) + '"';
    put_attrs(out, attrs);
    out += '>';
    put_escaped(out, clean);
    out += "</text>\n";
}

void put_line(std::string& out, double x1, double y1, double x2, double y2, std::string_view attrs) {
    out += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + '"';
    put_attrs(out, attrs);
    out += "/>\n";
}

void put_rect(std::string& out, double x, double y, double width, double height, std::string_view attrs) {
    out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) + "\" height=\"" + num(height) + '"';
    put_attrs(out, attrs);
    out += "/>\n";
}

// A 1 px line on a pixel's middle, so it stays sharp.
double crisp(double v) { return std::floor(v) + 0.5; }

// The frequency axis that all panels share.
struct FrequencyAxis {
    double lo = 0, hi = 1, step = 0;
    double x(double f) const { return kLeft + (f - lo) / (hi - lo) * (kRight - kLeft); }
};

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

void put_dots(std::string& out, const std::vector<Point>& dots, const std::string& colour, bool hollow) {
    const std::string paint =
        hollow ? "fill=\"#ffffff\" stroke=\"" + colour + "\" stroke-width=\"1.5\"" : "fill=\"" + colour + '"';
    for (const Point& p : dots)
        out += "<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"2.6\" " + paint + "/>\n";
}

// One panel from `top`: shading, grid, reference lines, the curves, the
// frame, its ticks and labels; `empty` says why a panel without values is
// empty.
void put_panel(std::string& out, const Panel& panel, double top, const FrequencyAxis& axis,
               const std::vector<Curve>& curves, const std::vector<std::string>& names,
               const std::vector<FrequencyRange>& shaded, std::string_view empty) {
    const double bottom = top + kPanelHeight, middle = top + kPanelHeight / 2;
    std::vector<double> values;
    for (const Curve& c : curves)
        for (const PlotRun& r : c.runs)
            for (const DrawnPoint& p : r) values.push_back(p.value);
    const Scale scale = value_scale(std::move(values), panel.reference, panel.zero_if_near);
    auto y_of = [&](double v) { return bottom - (v - scale.lo) / (scale.hi - scale.lo) * kPanelHeight; };

    if (!shaded.empty()) {
        out += std::string("<g id=\"k-below-one\" fill=\"") + kShade + "\">\n";
        for (const FrequencyRange& r : shaded) {
            double a = axis.x(r.first), b = axis.x(r.second);
            if (b - a < 2) {  // narrow ranges stay visible
                const double mid = (a + b) / 2;
                a = std::max(kLeft, mid - 1);
                b = std::min(kRight, mid + 1);
            }
            put_rect(out, a, top, b - a, kPanelHeight, "");
        }
        out += "</g>\n";
    }
    for (double t : ticks(axis.lo, axis.hi, axis.step)) {
        const double x = crisp(axis.x(t));
        put_line(out, x, top, x, bottom, kGrid);
        put_line(out, x, bottom, x, bottom - 5, kAxis);
    }
    for (double t : ticks(scale.lo, scale.hi, scale.step)) {
        const double y = crisp(y_of(t));
        put_line(out, kLeft, y, kRight, y, kGrid);
        put_line(out, kLeft - 5, y, kLeft, y, kAxis);
        put_text(out, kLeft - 8, y + 4, "text-anchor=\"end\" font-size=\"11\"", tick_label(t, scale.step));
    }
    const bool has_values = scale.step > 0;
    if (has_values && panel.reference) {
        const double y = y_of(*panel.reference);
        put_line(out, kLeft, y, kRight, y, kReferenceLine);
        put_text(out, kLeft + 6, y - 4, kNote, "K = 1");
    }
    if (has_values && panel.zero_line && scale.lo <= 0 && scale.hi >= 0)
        put_line(out, kLeft, y_of(0), kRight, y_of(0), "stroke=\"#9a9a9a\"");

    for (const Curve& c : curves) {
        std::string d;
        std::vector<Point> dots;
        for (const PlotRun& r : c.runs) {
            std::vector<Point> points;
            points.reserve(r.size());
            for (const DrawnPoint& p : r) points.push_back({axis.x(p.freq_ghz), y_of(p.value)});
            put_run(d, dots, points, top, bottom);
        }
        const auto q = static_cast<std::size_t>(c.quantity);
        const std::string colour = file_colour(c.file);
        out += "<path id=\"" + std::string(kQuantityIds[q]) + "-f" + std::to_string(c.file) +
               "\" fill=\"none\" stroke=\"" + colour + "\" " + kCurveWidth + " stroke-linejoin=\"round\"";
        if (on_port1(c.quantity)) out += kPort1Dashes;
        out += " d=\"" + d + "\"><title>";
        put_escaped(out, names[c.file] + ": " + kQuantityNames[q]);
        out += "</title></path>\n";
        put_dots(out, dots, colour, on_port1(c.quantity));  // port 1 hollow
    }

    out += "<rect id=\"panel-" + std::string(panel.id) + "\" x=\"" + num(kLeft + 0.5) + "\" y=\"" + num(top + 0.5) +
           "\" width=\"" + num(kRight - kLeft - 1) + "\" height=\"" + num(kPanelHeight - 1) +
           "\" fill=\"none\" stroke=\"#404040\"/>\n";
    out += "<text transform=\"translate(24 " + num(middle) + ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">";
    put_escaped(out, panel.label);
    out += "</text>\n";
    if (!has_values)
        put_text(out, (kLeft + kRight) / 2, middle + 5,
                 "text-anchor=\"middle\" font-size=\"14\" font-style=\"italic\" fill=\"#777777\"", empty);
    const std::string note_right = std::string("text-anchor=\"end\" ") + kNote;
    if (scale.above) put_text(out, kRight - 6, top + 15, note_right, off_scale("above", "max", *scale.above));
    if (scale.below) put_text(out, kRight - 6, bottom - 8, note_right, off_scale("below", "min", *scale.below));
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
void put_legend(std::string& out, const std::vector<LegendEntry>& entries, double top, double bottom) {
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
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        put_line(out, e.x, e.y - 4, e.x + 28, e.y - 4,
                 std::string("stroke=\"") + file_colour(i) + "\" stroke-width=\"2.5\"");
        put_text(out, e.x + 34, e.y, "", e.text);
    }
    out += "</g>\n";
}

}  // namespace

void ScanPlot::write_svg(std::ostream& os) const {
    std::vector<std::string> names;  // as text that XML can hold
    FrequencyAxis axis;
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

    const double panels_bottom = kFirstTop + 3 * kPanelHeight + 2 * kPanelGap;
    const double legend_top = panels_bottom + 50;
    const std::vector<LegendEntry> entries = legend_layout(names, legend_top + 38);
    const double legend_bottom = (entries.empty() ? legend_top + 20 : entries.back().y) + 12;
    const double height = std::ceil(legend_bottom + 14);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(kWidth) + "\" height=\"" +
           num(height) + "\" viewBox=\"0 0 " + num(kWidth) + ' ' + num(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222222\">\n<title>mirdal scan: ";
    for (std::size_t i = 0; i < names.size(); ++i) put_escaped(out, (i ? ", " : "") + names[i]);
    out += "</title>\n";
    put_rect(out, 0, 0, kWidth, height, "fill=\"#ffffff\"");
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
        put_panel(out, panel, top, axis, curves, names, k_panel ? below_one : std::vector<FrequencyRange>{}, empty);
    }

    for (double t : ticks(axis.lo, axis.hi, axis.step)) {
        const double x = crisp(axis.x(t));
        put_line(out, x, panels_bottom, x, panels_bottom + 5, kAxis);
        put_text(out, x, panels_bottom + 18, "text-anchor=\"middle\" font-size=\"11\"", tick_label(t, axis.step));
    }
    put_text(out, (kLeft + kRight) / 2, panels_bottom + 38, "text-anchor=\"middle\" font-size=\"13\"",
             "Frequency (GHz)");
    put_legend(out, entries, legend_top, legend_bottom);
    out += "</svg>\n";
    os.write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace mirdal::cli
