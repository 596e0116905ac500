// The feedback sweep's picture: three panels over X, a curve per quantity,
// a reference line in each (K = 1, |S| = 1, GNMAX = 0), the best X marked.
#include "plot/feedback_plot.h"

#include <cmath>

#include "plot/svg.h"

namespace mirdal::plot {
namespace {

constexpr double kWidth = 900, kLeft = 80, kRight = 870;
constexpr double kTop = 70, kPanelHeight = 170, kPanelGap = 22;
constexpr const char* kBestColour = "#2ca02c";

struct Quantity {
    const char* id;
    const char* name;
    std::optional<double> (*value)(const FeedbackPlotPoint&);
};

struct PanelSpec {
    const char* id;
    const char* label;
    double reference;
    const char* reference_text;
    std::vector<Quantity> quantities;
};

std::vector<PanelSpec> panels() {
    return {{"k", "K", 1, "K = 1", {{"k", "K", [](const FeedbackPlotPoint& p) { return std::optional(p.k); }}}},
            {"s", "|S11'|, |S22'|", 1, "|S| = 1",
             {{"s11", "|S11'|", [](const FeedbackPlotPoint& p) { return std::optional(p.s11_mag); }},
              {"s22", "|S22'|", [](const FeedbackPlotPoint& p) { return std::optional(p.s22_mag); }}}},
            {"gnmax", "GNMAX (Y0)", 0, "GNMAX = 0",
             {{"gnmax-port2", "GNMAX, output on port 2", [](const FeedbackPlotPoint& p) { return p.gnmax_port2; }},
              {"gnmax-port1", "GNMAX, output on port 1", [](const FeedbackPlotPoint& p) { return p.gnmax_port1; }}}}};
}

void put_panel(std::string& out, const PanelSpec& panel, const std::vector<FeedbackPlotPoint>& points,
               const Axis& x, double top) {
    const Box box{kLeft, top, kRight, top + kPanelHeight};
    std::vector<double> values;
    for (const Quantity& q : panel.quantities)
        for (const FeedbackPlotPoint& p : points)
            if (const auto v = q.value(p); v && std::isfinite(*v)) values.push_back(*v);
    const Scale scale = value_scale(values, panel.reference, true);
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
    for (std::size_t i = 0; i < panel.quantities.size(); ++i) {
        const Quantity& q = panel.quantities[i];
        std::string d;
        std::vector<Point> dots, run;
        auto flush = [&] {
            put_run(d, dots, run, box.top, box.bottom);
            run.clear();
        };
        for (const FeedbackPlotPoint& p : points) {
            const auto v = q.value(p);
            if (v && std::isfinite(*v)) run.push_back({x.at(p.x_ohm), y.at(*v)});
            else flush();
        }
        flush();
        const std::string colour = palette(i);
        out += "<path id=\"" + std::string(q.id) + "\" fill=\"none\" stroke=\"" + colour + "\" " + kCurveWidth +
               " stroke-linejoin=\"round\" d=\"" + d + "\"><title>" + q.name + "</title></path>\n";
        put_dots(out, dots, colour, false);
        if (panel.quantities.size() > 1) {
            const double lx = kRight - 190, ly = top + 16 + 14 * static_cast<double>(i);
            put_line(out, lx, ly - 4, lx + 22, ly - 4, "stroke=\"" + colour + "\" stroke-width=\"2\"");
            put_text(out, lx + 28, ly, kNote, q.name);
        }
    }
    put_frame(out, std::string("panel-") + panel.id, box);
    put_vertical_text(out, 26, top + kPanelHeight / 2, 13, panel.label);
}

}  // namespace

std::string feedback_svg(const FeedbackPlot& plot) {
    double lo = plot.points.empty() ? -1 : plot.points.front().x_ohm;
    double hi = plot.points.empty() ? 1 : plot.points.back().x_ohm;
    widen_if_flat(lo, hi);
    const Axis x{lo, hi, nice_step(hi - lo, 8), kLeft, kRight};
    std::string body;
    double top = kTop;
    const auto specs = panels();
    for (const PanelSpec& panel : specs) {
        put_panel(body, panel, plot.points, x, top);
        top += kPanelHeight + kPanelGap;
    }
    const double bottom = top - kPanelGap;
    if (plot.best_x_ohm && *plot.best_x_ohm >= lo && *plot.best_x_ohm <= hi) {
        const double at = crisp(x.at(*plot.best_x_ohm));
        body += "<g id=\"most-unstable\">\n";
        put_line(body, at, kTop, at, bottom, std::string("stroke=\"") + kBestColour + "\" stroke-width=\"1.5\"");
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
    std::string out;
    const std::string title = clean_text(plot.title);
    open_svg(out, kWidth, std::ceil(bottom + 60), title);
    put_text(out, kWidth / 2, 28, "text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"",
             shortened(title, static_cast<std::size_t>((kWidth - 40) / (15 * kCharWidth))));
    put_text(out, kWidth / 2, 48, "text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\"",
             shortened(clean_text(plot.subtitle), static_cast<std::size_t>((kWidth - 40) / (11 * kCharWidth))));
    out += body;
    close_svg(out);
    return out;
}

}  // namespace mirdal::plot
