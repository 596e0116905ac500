// The pieces of the program's SVG pictures.
#include "plot/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <tuple>
#include <utility>

namespace mirdal::plot {

// Decodes the UTF-8 by hand and copies only what XML 1.0 may hold. A byte that starts no valid
// character becomes U+FFFD and the scan resumes at the very next byte, so in "\xe2A" the A
// survives.
std::string clean_text(std::string_view s) {
    // The lowest code point that needs each length, indexed by len; it rejects overlong forms such
    // as C0 80, which decodes to 0 but claims two bytes.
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
        // Surrogates, control characters other than tab, newline and carriage return, and U+FFFE
        // and U+FFFF are well-formed bit patterns that XML still forbids.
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

namespace {
bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }
}  // namespace

// Counts the bytes that are not continuation bytes, which equals the number of characters only for
// valid UTF-8 such as clean_text returns.
std::size_t code_points(std::string_view clean) {
    return static_cast<std::size_t>(std::count_if(clean.begin(), clean.end(), starts_code_point));
}

// Keeps the end of the text behind an ellipsis that counts as one character: "abcdef" with
// max_chars 4 gives the ellipsis and "def". max_chars must be at least 1.
std::string shortened(const std::string& clean, std::size_t max_chars) {
    if (code_points(clean) <= max_chars) return clean;
    std::size_t i = clean.size();
    // Walks back byte by byte but counts only lead bytes, so the cut falls at the start of a
    // character.
    for (std::size_t kept = 0; kept < max_chars - 1; --i) kept += starts_code_point(clean[i - 1]);
    return "\xe2\x80\xa6" + clean.substr(i);
}

// An estimate from the character count alone, as the viewer picks the actual sans-serif font.
double text_width(std::string_view clean, double font_size) {
    return static_cast<double>(code_points(clean)) * font_size * kCharWidth;
}

// Greedy wrapping at spaces. A word wider than width gets a line of its own and sticks out rather
// than being split.
std::vector<std::string> wrapped(const std::string& clean, double font_size, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t from = 0;
    // from may equal size(), so empty text still passes through once; from = end + 1 then exceeds
    // size() and ends the loop.
    while (from <= clean.size()) {
        std::size_t end = clean.find(' ', from);
        if (end == std::string::npos) end = clean.size();
        const std::string word = clean.substr(from, end - from);
        if (!line.empty() && text_width(line + ' ' + word, font_size) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
        from = end + 1;
    }
    // Empty text yields one empty line, so the result has at least one element.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// Escapes both quote characters too, so the result fits attribute values as well as element text.
// Multi-byte characters pass through unchanged.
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

std::string off_scale(const char* side, const char* extreme, double v, std::optional<std::size_t> count,
                      double bound) {
    // A value whose size reaches bound is shown as a limit, with the sign for "at most" when
    // negative and "at least" when positive.
    const char* held = std::abs(v) >= bound ? "\xe2\x89\xa4 " : "";
    if (v > 0 && *held) held = "\xe2\x89\xa5 ";
    std::string note = count ? std::to_string(*count) + (*count == 1 ? " point " : " points ") : "";
    return note + "off scale " + side + ", " + extreme + " " + held + general(v);
}

// Rounds span / target to 1, 2, 5 or 10 times a power of ten: span 1.1 with target 5 gives 0.22,
// hence 0.2. A zero, negative, NaN or infinite span gives 0, for which ticks returns nothing.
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
    // Each tick is a multiple of step rather than a running sum, so errors don't build up. The
    // 1e-9 keeps a tick that rounding puts just outside an end, and the cap of 50 bounds the
    // output.
    for (double i = std::ceil(lo / step - 1e-9); i * step <= hi + step * 1e-9 && out.size() < 50; ++i)
        out.push_back(std::abs(i) < 0.5 ? 0.0 : i * step);
    return out;
}

std::string tick_label(double v, double step) {
    if (std::max(std::abs(v), step) >= 1e6 || step < 1e-5) return general(v);
    // As many decimals as the step needs: 0.2 gives 1, 0.05 gives 2, 20 gives 0. The 1e-9 stops a
    // logarithm just under a whole number from adding a decimal.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    return num(v, decimals);
}

// Gives a range of almost no height some room, so that scaling doesn't divide by zero: 50 to 50
// becomes 45 to 55, and 0 to 0 becomes -1 to 1.
void widen_if_flat(double& lo, double& hi) {
    if (hi - lo > 1e-9 * std::max({1.0, std::abs(lo), std::abs(hi)})) return;
    const double mid = (lo + hi) / 2, pad = mid != 0 ? std::abs(mid) * 0.1 : 1;
    lo = mid - pad;
    hi = mid + pad;
}

namespace {
// The values from the one at fraction p of the sorted values to the one at
// 1 - p, rounded inwards: of a handful of values the outermost stay out.
std::pair<double, double> inner_range(const std::vector<double>& sorted, double p) {
    // sorted must not be empty. With p = 0.1, five values give indices 1 and 3, eleven give 1 and
    // 9.
    const double last = static_cast<double>(sorted.size() - 1);
    return {sorted[static_cast<std::size_t>(std::ceil(p * last - 1e-9))],
            sorted[static_cast<std::size_t>(std::floor((1 - p) * last + 1e-9))]};
}
}  // namespace

// Chooses an axis range that a few extreme values can't stretch until the rest looks flat. It
// starts from the inner 80 % of the pooled values, widens that to each curve's median and to
// shown, then lets in nearby outer values. What stays outside is counted for the off-scale notes.
Scale value_scale(const std::vector<std::vector<double>>& curves, const std::vector<double>& shown,
                  bool zero_if_near) {
    Scale s;
    std::vector<double> v;
    for (const std::vector<double>& c : curves) v.insert(v.end(), c.begin(), c.end());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    double lo = v.front(), hi = v.back();
    if (v.size() >= 5) {
        std::tie(lo, hi) = inner_range(v, 0.1);
        // The pool is dominated by long curves; taking in each median keeps a short curve at
        // another level in view. With 1000 values at 1 and 10 at 5, the inner range alone would
        // end at 1.
        for (const std::vector<double>& c : curves) {
            if (c.size() < 5) continue;
            std::vector<double> sorted = c;
            const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
            std::nth_element(sorted.begin(), middle, sorted.end());
            lo = std::min(lo, *middle);
            hi = std::max(hi, *middle);
        }
    }
    for (double x : shown) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    if (v.size() >= 5) {
        // Only copies are widened, to get a usable span from a flat bulk; lo and hi stay tight.
        double bulk_lo = lo, bulk_hi = hi;
        widen_if_flat(bulk_lo, bulk_hi);
        // A side whose values lie within the bulk's span of it stays whole;
        // else the values within half that span are kept.
        const double span = bulk_hi - bulk_lo;
        // For a bulk from 1 to 3 the span is 2: a maximum of 4.5 is taken in whole, while with a
        // maximum of 100 hi becomes the largest value up to 4. hi is not below the smallest value,
        // so upper_bound can't return begin() and the - 1 is valid.
        hi = v.back() - hi <= span ? std::max(hi, v.back())
                                   : std::max(hi, *(std::upper_bound(v.begin(), v.end(), hi + span / 2) - 1));
        lo = lo - v.front() <= span ? std::min(lo, v.front())
                                    : std::min(lo, *std::lower_bound(v.begin(), v.end(), lo - span / 2));
    }
    // The left side is the distance to zero, negative if the range already spans it. A range of 2
    // to 5 is extended to 0, one of 8 to 10 is not.
    if (zero_if_near && std::max(lo, -hi) <= hi - lo) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    widen_if_flat(lo, hi);
    const double margin = (hi - lo) * 0.05;
    s.lo = lo - margin;
    s.hi = hi + margin;
    s.step = nice_step(s.hi - s.lo, 5);
    // Counted against the final limits, margin included, so a value in the margin or exactly on a
    // limit is not off scale. Both searches rely on v still being sorted.
    s.above_count = static_cast<std::size_t>(v.end() - std::upper_bound(v.begin(), v.end(), s.hi));
    s.below_count = static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), s.lo) - v.begin());
    if (s.above_count > 0) s.above = v.back();
    if (s.below_count > 0) s.below = v.front();
    return s;
}

// With a single curve the median lies inside the inner range already, so only the reference can
// widen the bulk.
Scale value_scale(std::vector<double> v, std::optional<double> reference, bool zero_if_near) {
    return value_scale(std::vector<std::vector<double>>{std::move(v)},
                       reference ? std::vector<double>{*reference} : std::vector<double>{}, zero_if_near);
}

// Appends the run to the path data d, clipped to the band from top to bottom, where y grows
// downwards. A single point makes no line and goes to dots if it is inside the band; an empty run
// adds nothing.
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
        // t0 and t1 are the fractions of the way from p to q where the visible part starts and
        // ends. With a band of 0 to 100 and y going from 50 to 150, t1 is 0.5 and y1 is 100.
        const Point p = run[i - 1], q = run[i];
        // The part of the segment between top and bottom; where it is cut,
        // its end lies on the edge (not computed from a far-off end).
        double t0 = 0, t1 = 1, y0 = p.y, y1 = q.y;
        const double dy = q.y - p.y;
        if (dy == 0) {
            // A level segment outside the band gets t0 above t1, the same mark as a sloping one
            // that misses it, and avoids the division by dy.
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
        // A move is needed only if the previous segment did not end at p; otherwise the line
        // continues and its joins stay connected.
        if (!drawing) put('M', {p.x + t0 * (q.x - p.x), y0});
        put('L', {p.x + t1 * (q.x - p.x), y1});
        // The exact comparison works because t1 differs from 1 only when the segment was cut at
        // its far end.
        drawing = t1 == 1;
    }
}

namespace {
// Each element's own attributes, then `attrs`.
void put_attrs(std::string& out, std::string_view attrs) {
    if (attrs.empty()) return;
    out += ' ';
    out += attrs;
}
}  // namespace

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

double crisp(double v) { return std::floor(v) + 0.5; }

// The rotation turns the text about (x, y), which is its middle, so it reads upwards.
void put_vertical_text(std::string& out, double x, double y, double font_size, std::string_view clean) {
    out += "<text transform=\"translate(" + num(x) + ' ' + num(y) + ") rotate(-90)\" text-anchor=\"middle\" font-size=\"" +
           num(font_size) + "\">";
    put_escaped(out, clean);
    out += "</text>\n";
}

void put_dots(std::string& out, const std::vector<Point>& dots, const std::string& colour, bool hollow) {
    const std::string paint =
        hollow ? "fill=\"#ffffff\" stroke=\"" + colour + "\" stroke-width=\"1.5\"" : "fill=\"" + colour + '"';
    for (const Point& p : dots)
        out += "<circle cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"2.6\" " + paint + "/>\n";
}

// SVG paints in document order, so the tick marks lie over the grid lines. Marks on the x axis
// point into the box, those on the y axis out of it; x labels are left to put_x_labels.
void put_grid(std::string& out, const Box& box, const Axis& x, const Axis& y) {
    for (double t : ticks(x.lo, x.hi, x.step)) {
        const double at = crisp(x.at(t));
        put_line(out, at, box.top, at, box.bottom, kGridStroke);
        put_line(out, at, box.bottom, at, box.bottom - 5, kAxisStroke);
    }
    for (double t : ticks(y.lo, y.hi, y.step)) {
        const double at = crisp(y.at(t));
        put_line(out, box.left, at, box.right, at, kGridStroke);
        put_line(out, box.left - 5, at, box.left, at, kAxisStroke);
        put_text(out, box.left - 8, at + 4, "text-anchor=\"end\" font-size=\"11\"", tick_label(t, y.step));
    }
}

// Uses the same ticks and rounding as put_grid, so with the same axis the labels line up with the
// grid.
void put_x_labels(std::string& out, const Axis& x, double y) {
    for (double t : ticks(x.lo, x.hi, x.step)) {
        const double at = crisp(x.at(t));
        put_line(out, at, y, at, y + 5, kAxisStroke);
        put_text(out, at, y + 18, "text-anchor=\"middle\" font-size=\"11\"", tick_label(t, x.step));
    }
}

// The half-unit inset keeps the whole stroke inside the box, and the absent fill leaves the curves
// visible.
void put_frame(std::string& out, std::string_view id, const Box& box) {
    out += "<rect id=\"" + std::string(id) + "\" x=\"" + num(box.left + 0.5) + "\" y=\"" + num(box.top + 0.5) +
           "\" width=\"" + num(box.width() - 1) + "\" height=\"" + num(box.height() - 1) +
           "\" fill=\"none\" stroke=\"#404040\"/>\n";
}

// Without exact_counts the notes give only the extreme value.
void put_off_scale_notes(std::string& out, const Box& box, const Scale& scale, bool exact_counts, double bound) {
    auto count = [&](std::size_t n) { return exact_counts ? std::optional(n) : std::nullopt; };
    if (scale.above)
        put_text(out, box.right - 6, box.top + 15, kNoteRight,
                 off_scale("above", "max", *scale.above, count(scale.above_count), bound));
    if (scale.below)
        put_text(out, box.right - 6, box.bottom - 8, kNoteRight,
                 off_scale("below", "min", *scale.below, count(scale.below_count), bound));
}

const char* palette(std::size_t i) {
    static constexpr const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                               "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};
    // Colours repeat after the tenth: index 10 gets the first again.
    return kPalette[i % std::size(kPalette)];
}

// Leaves the root element open for close_svg to end. The white background comes first because
// everything later is painted over it, and text inherits the font and fill set here.
void open_svg(std::string& out, double width, double height, std::string_view clean_title) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width) + "\" height=\"" +
           num(height) + "\" viewBox=\"0 0 " + num(width) + ' ' + num(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222222\">\n<title>";
    put_escaped(out, clean_title);
    out += "</title>\n";
    put_rect(out, 0, 0, width, height, "fill=\"#ffffff\"");
}

void close_svg(std::string& out) { out += "</svg>\n"; }

// A failed write shows only in the state of os, which is left to the caller to check.
void write_out(std::ostream& os, const std::string& svg) { os.write(svg.data(), static_cast<std::streamsize>(svg.size())); }

}  // namespace mirdal::plot
