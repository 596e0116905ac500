// The feedback sweep's picture: three panels over X, a curve per quantity,
// a reference line in each (K = 1, |S| = 1, GNMAX = 0), the best X marked.
#include "plot/feedback_plot.h"

#include <cmath>
#include <limits>

#include "plot/svg.h"

namespace mirdal::plot {
namespace {

constexpr double kWidth = 900, kLeft = 80, kRight = 870;
constexpr double kTop = 70, kPanelHeight = 170, kPanelGap = 22;
constexpr const char* kBestColour = "#222222";
// GNMAX runs to a pole where the other port's conductance passes zero:
// beyond this magnitude (a negative resistance of 5 ohm) values are noted
// as off the scale, not drawn to.
constexpr double kGnmaxShown = 10;  // Y0

struct Quantity {
    const char* id;
    const char* name;
    std::size_t colour;  // in the palette
    // Returns nullopt where the quantity has no value at that point; put_panel breaks the curve
    // there. Only lambdas without captures convert to this pointer type, so each one must work
    // from the point alone.
    std::optional<double> (*value)(const FeedbackPlotPoint&);
};

struct PanelSpec {
    const char* id;
    const char* label;
    double reference;
    const char* reference_text;
    double shown;  // the largest magnitude the scale takes in
    std::vector<Quantity> quantities;
};

// The entries are positional, so their order must follow the fields of PanelSpec and Quantity. The
// panel order sets both the stacking and the legend's order. The colour indices 0 to 4 differ
// across all panels, because one legend row serves them all. An infinite kAll lets every finite
// value take part in the scale.
std::vector<PanelSpec> panels() {
    constexpr double kAll = std::numeric_limits<double>::infinity();
    return {
        {"k", "K", 1, "K = 1", kAll, {{"k", "K", 0, [](const FeedbackPlotPoint& p) { return std::optional(p.k); }}}},
        {"s",
         "|S11'|, |S22'|",
         1,
         "|S| = 1",
         kAll,
         {{"s11", "|S11'|", 1, [](const FeedbackPlotPoint& p) { return std::optional(p.s11_mag); }},
          {"s22", "|S22'|", 2, [](const FeedbackPlotPoint& p) { return std::optional(p.s22_mag); }}}},
        {"gnmax",
         "GNMAX (Y0)",
         0,
         "GNMAX = 0",
         kGnmaxShown,
         {{"gnmax-port2", "GNMAX, output on port 2", 3, [](const FeedbackPlotPoint& p) { return p.gnmax_port2; }},
          {"gnmax-port1", "GNMAX, output on port 1", 4, [](const FeedbackPlotPoint& p) { return p.gnmax_port1; }}}}};
}

// Works in two passes over the points: the first gathers the finite values and settles the y
// scale, the second turns the points into pixel runs on that scale. The x axis is passed in, so
// that one X falls on the same pixel column in each panel.
void put_panel(std::string& out, const PanelSpec& panel, const FeedbackPlot& plot, const Axis& x, double top) {
    const Box box{kLeft, top, kRight, top + kPanelHeight};
    // Each curve's values within the panel's magnitude; the reference and
    // the best X's values always on the scale.
    std::vector<std::vector<double>> curves;
    // values takes every finite value, for the off-scale notes and the empty test; shown holds
    // those the scale has to include, starting with the reference line's.
    std::vector<double> values, shown{panel.reference};
    auto within = [&](const std::optional<double>& v) { return v && std::isfinite(*v) && std::fabs(*v) <= panel.shown; };
    for (const Quantity& q : panel.quantities) {
        curves.emplace_back();
        for (const FeedbackPlotPoint& p : plot.points)
            if (const auto v = q.value(p); v && std::isfinite(*v)) {
                values.push_back(*v);
                if (within(v)) curves.back().push_back(*v);
            }
        // The best X's value is also held to the panel's limit: a GNMAX of -40 there is not forced
        // onto the scale, since one value near the pole would flatten the rest of the curve.
        if (plot.best && within(q.value(*plot.best))) shown.push_back(*q.value(*plot.best));
    }
    Scale scale = value_scale(curves, shown, true);
    // The notes count every value beyond the scale, those left out of it too.
    scale.above_count = scale.below_count = 0;
    scale.above = scale.below = std::nullopt;
    // The increment comes first in each condition and is never zero, so every value beyond the
    // scale is counted, while the assignment runs only for a new extreme. With lo at -10, the
    // values -12, -15 and -11 give below_count 3 and below -15.
    for (double v : values) {
        if (v > scale.hi && ++scale.above_count && (!scale.above || v > *scale.above)) scale.above = v;
        if (v < scale.lo && ++scale.below_count && (!scale.below || v < *scale.below)) scale.below = v;
    }
    // The lower end maps to box.bottom and the upper to box.top, because SVG's y grows downwards.
    const Axis y{scale.lo, scale.hi, scale.step, box.bottom, box.top};
    put_grid(out, box, x, y);
    if (scale.step > 0 && panel.reference >= scale.lo && panel.reference <= scale.hi) {
        const double at = y.at(panel.reference);
        put_line(out, kLeft, at, kRight, at, "stroke=\"#9a9a9a\" stroke-dasharray=\"6 3\"");
        put_text(out, kLeft + 6, at - 4, kNote, panel.reference_text);
    }
    if (values.empty())
        put_text(out, (kLeft + kRight) / 2, top + kPanelHeight / 2 + 5,
                 "text-anchor=\"middle\" font-size=\"14\" font-style=\"italic\" fill=\"#777777\"",
                 "no reactance gives K < 1");
    put_off_scale_notes(out, box, scale, true);
    for (const Quantity& q : panel.quantities) {
        std::string d;
        std::vector<Point> dots, run;
        // Ends the current stretch: put_run adds it to the path data or the dots, and clearing run
        // keeps the next stretch from being joined to it across a gap.
        auto flush = [&] {
            put_run(d, dots, run, box.top, box.bottom);
            run.clear();
        };
        for (const FeedbackPlotPoint& p : plot.points) {
            const auto v = q.value(p);
            // Tests only for a finite value, not within(): a point past the panel's limit stays in
            // the run, so the curve heads off the scale instead of breaking as if the value were
            // missing.
            if (v && std::isfinite(*v))
                run.push_back({x.at(p.x_ohm), y.at(*v)});
            else
                flush();
        }
        // The loop flushes only at gaps, so the last stretch still has to be put out here.
        flush();
        const std::string colour = palette(q.colour);
        out += "<path id=\"" + std::string(q.id) + "\" fill=\"none\" stroke=\"" + colour + "\" " + kCurveWidth +
               " stroke-linejoin=\"round\" d=\"" + d + "\"><title>" + q.name + "</title></path>\n";
        put_dots(out, dots, colour, false);
    }
    put_frame(out, std::string("panel-") + panel.id, box);
    put_vertical_text(out, 26, top + kPanelHeight / 2, 13, panel.label);
}

}  // namespace

// Draws the panels, mark, axis and legend into body first, because the picture's height, which
// open_svg needs, is known only once the legend is placed. The points must be in rising X, as the
// first and last give the axis range; without points it runs from -1 to 1.
std::string feedback_svg(const FeedbackPlot& plot) {
    double lo = plot.points.empty() ? -1 : plot.points.front().x_ohm;
    double hi = plot.points.empty() ? 1 : plot.points.back().x_ohm;
    // A single point gives lo equal to hi, so the range is widened before the step and the axis
    // are derived from it.
    widen_if_flat(lo, hi);
    const Axis x{lo, hi, nice_step(hi - lo, 8), kLeft, kRight};
    std::string body;
    double top = kTop;
    const auto specs = panels();
    for (const PanelSpec& panel : specs) {
        put_panel(body, panel, plot, x, top);
        top += kPanelHeight + kPanelGap;
    }
    // The loop adds a gap after the last panel too, which is taken off again: 70 + 3 * (170 + 22)
    // - 22 = 624.
    const double bottom = top - kPanelGap;
    if (plot.best && plot.best->x_ohm >= lo && plot.best->x_ohm <= hi) {
        const double at = crisp(x.at(plot.best->x_ohm));
        body += "<g id=\"most-unstable\">\n";
        put_line(body, at, kTop, at, bottom,
                 std::string("stroke=\"") + kBestColour + "\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\"");
        // The label goes to the side with more room: right of the mark when it lies left of the
        // middle at 475, otherwise left of it and anchored at its end.
        const bool right = at < (kLeft + kRight) / 2;
        put_text(body, right ? at + 6 : at - 6, kTop + 14,
                 std::string(right ? "" : "text-anchor=\"end\" ") + "font-size=\"11\" fill=\"" + kBestColour +
                     "\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"",
                 clean_text(plot.best_text));
        body += "</g>\n";
    }
    put_x_labels(body, x, bottom);
    put_text(body, (kLeft + kRight) / 2, bottom + 38, "text-anchor=\"middle\" font-size=\"13\"",
             "Reactance X in the common lead (ohm)");
    // The legend: one row of every curve.
    double lx = kLeft;
    const double ly = bottom + 62;
    for (const PanelSpec& panel : specs)
        for (const Quantity& q : panel.quantities) {
            put_line(body, lx, ly - 4, lx + 22, ly - 4,
                     std::string("stroke=\"") + palette(q.colour) + "\" stroke-width=\"2\"");
            put_text(body, lx + 28, ly, "font-size=\"11\"", q.name);
            // Steps past the line sample and its space (28), the estimated text width and a space
            // of 22. The row does not wrap, so all the names together have to fit the width.
            lx += 28 + text_width(q.name, 11) + 22;
        }
    std::string out;
    const std::string title = clean_text(plot.title);
    open_svg(out, kWidth, std::ceil(ly + 20), title);
    // open_svg gets the full title; only the visible heading is cut, to the characters estimated
    // to fit at this font size with 20 pixels free on each side.
    put_text(out, kWidth / 2, 28, "text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"",
             shortened(title, static_cast<std::size_t>((kWidth - 40) / (15 * kCharWidth))));
    put_text(out, kWidth / 2, 48, "text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\"",
             shortened(clean_text(plot.subtitle), static_cast<std::size_t>((kWidth - 40) / (11 * kCharWidth))));
    out += body;
    close_svg(out);
    return out;
}

}  // namespace mirdal::plot
