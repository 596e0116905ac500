#pragma once
// The pieces every picture of the program is drawn with: a self-contained
// SVG document, text that XML can hold, number texts, nice ticks, value
// scales that leave the far-off few aside, the elements of a panel and the
// dots of lone points. Everything appends to a std::string; the pictures
// write the string out once.
#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text/numbers.h"

namespace mirdal::plot {

// ---- Text
// Text as well-formed XML content from any bytes: bytes that are not part
// of a valid UTF-8 encoding of an XML character become U+FFFD.
std::string clean_text(std::string_view s);
std::size_t code_points(std::string_view clean);
// A long text shortened to an ellipsis and its last characters (where file
// names differ).
std::string shortened(const std::string& clean, std::size_t max_chars);
// A sans-serif character's width, in font sizes, for layout.
constexpr double kCharWidth = 0.6;
double text_width(std::string_view clean, double font_size);
// Clean text broken at spaces into lines no wider than `width` (a word
// wider than that stands on a line of its own).
std::vector<std::string> wrapped(const std::string& clean, double font_size, double width);
// Clean text with the XML markup characters escaped.
void put_escaped(std::string& out, std::string_view clean);

// ---- Numbers (their texts' home is text/numbers.h)
// A number with at most `decimals` decimals, trailing zeros dropped.
inline void put_num(std::string& out, double v, int decimals = 2) { text::put_decimals(out, v, decimals); }
inline std::string num(double v, int decimals = 2) { return text::decimals(v, decimals); }
// `digits` significant digits, in the shortest of fixed and exponent form.
inline std::string general(double v, int digits = 4) { return text::significant(v, digits); }

// ---- Scales
// Tick spacing of 1, 2 or 5 times a power of ten, about `target` ticks over span.
double nice_step(double span, double target);
std::vector<double> ticks(double lo, double hi, double step);
std::string tick_label(double v, double step);
// A span too small to show is widened around its value.
void widen_if_flat(double& lo, double& hi);

// A range and its ticks: lo..hi drawn, the extremes that lie beyond it and
// how many values do.
struct Scale {
    double lo = 0, hi = 1, step = 0;
    std::optional<double> above, below;
    std::size_t above_count = 0, below_count = 0;
};
// The value range of a panel, from the values of its curves: the bulk of
// all values (from the tenth lowest to the tenth highest of them) and the
// middle (median) of every curve of five values or more, so that one
// curve's far-off extremes neither rule the scale nor push another curve
// out of view. A side whose values reach no further beyond the bulk than
// its span stays whole; on a side that reaches further, the values within
// half the span are drawn and the rest lie off the scale, noted instead.
// The values in `shown` (a reference line, the oscillation) always lie on
// the scale; 0 too if asked and no further from the values than their
// span; 5% margins.
Scale value_scale(const std::vector<std::vector<double>>& curves, const std::vector<double>& shown,
                  bool zero_if_near);
// The same for the values of one curve and a reference value.
Scale value_scale(std::vector<double> v, std::optional<double> reference, bool zero_if_near);
// The note for the values off the scale on one side ("3 points off scale
// above, max 600"), without their number where it is not known exactly; a
// value at `bound` or beyond was held there and may have been larger.
std::string off_scale(const char* side, const char* extreme, double v, std::optional<std::size_t> count,
                      double bound = std::numeric_limits<double>::infinity());

// A linear map of the values lo..hi onto the pixels from..to, with its tick step.
struct Axis {
    double lo = 0, hi = 1, step = 0;
    double from = 0, to = 1;
    double at(double v) const { return from + (v - lo) / (hi - lo) * (to - from); }
};

// ---- Elements
struct Point {
    double x, y;
};
struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Each element's own attributes come first, then `attrs` (styles such as
// text-anchor or fill).
void put_text(std::string& out, double x, double y, std::string_view attrs, std::string_view clean);
void put_line(std::string& out, double x1, double y1, double x2, double y2, std::string_view attrs);
void put_rect(std::string& out, double x, double y, double width, double height, std::string_view attrs);
// Text turned to read upwards, centred on (x, y).
void put_vertical_text(std::string& out, double x, double y, double font_size, std::string_view clean);
// A 1 px line on a pixel's middle, so it stays sharp.
double crisp(double v);
// Small filled dots, or hollow ones (white inside a ring of the colour).
void put_dots(std::string& out, const std::vector<Point>& dots, const std::string& colour, bool hollow);
// A run of points as path data ("M x y L x y ..."), cut where it leaves the
// band top..bottom; a lone point inside the band becomes a dot.
void put_run(std::string& d, std::vector<Point>& dots, const std::vector<Point>& run, double top, double bottom);

// The vertical grid lines and tick marks of `x` inside `box`, then the
// horizontal grid lines of `y` with their tick marks and labels on the left.
void put_grid(std::string& out, const Box& box, const Axis& x, const Axis& y);
// The tick marks below a panel's bottom edge at `y`, and their labels.
void put_x_labels(std::string& out, const Axis& x, double y);
// A panel's frame, by id.
void put_frame(std::string& out, std::string_view id, const Box& box);
// The notes of the values off a panel's scale, at its right edge: those
// above at the top, those below at the bottom; their number where it is
// exact, and `bound` as for off_scale.
void put_off_scale_notes(std::string& out, const Box& box, const Scale& scale, bool exact_counts,
                         double bound = std::numeric_limits<double>::infinity());
// Right-aligned notes.
inline constexpr const char* kNoteRight =
    "text-anchor=\"end\" font-size=\"10\" fill=\"#555555\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"";

// ---- Colours and styles
// Curves by colour: the ten-colour cycle common to plotting tools.
const char* palette(std::size_t i);
inline constexpr const char* kCurveWidth = "stroke-width=\"1.8\"";
inline constexpr const char* kAxisStroke = "stroke=\"#404040\"";
inline constexpr const char* kGridStroke = "stroke=\"#dadada\"";
// Small grey notes inside a panel, on a white halo over the curves.
inline constexpr const char* kNote =
    "font-size=\"10\" fill=\"#555555\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"";

// ---- The document
// The XML declaration, the svg element with its size, the title (clean
// text) and a white background.
void open_svg(std::string& out, double width, double height, std::string_view clean_title);
void close_svg(std::string& out);
void write_out(std::ostream& os, const std::string& svg);

}  // namespace mirdal::plot
