#pragma once
// The picture of `mirdal feedback --best --plot`: K, |S11'| and |S22'|, and
// the one-susceptance design's GNMAX at both ports over the reactance X in
// the common lead, in three stacked panels of one self-contained SVG, the
// most unstable X marked across them.
#include <optional>
#include <string>
#include <vector>

namespace mirdal::plot {

struct FeedbackPlotPoint {
    double x_ohm, k, s11_mag, s22_mag;
    std::optional<double> gnmax_port2, gnmax_port1;  // Y0, where K < 1
};

struct FeedbackPlot {
    std::string title, subtitle;            // any bytes: drawn as clean text
    std::vector<FeedbackPlotPoint> points;  // in rising X
    std::optional<FeedbackPlotPoint> best;  // marked, and always on the scales
    std::string best_text;  // beside the mark
};

std::string feedback_svg(const FeedbackPlot& plot);

}  // namespace mirdal::plot
