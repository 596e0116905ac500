#pragma once
// Histograms of a Monte Carlo's results (f0, the net conductance) for the
// circuit's picture: bars of counts over equal bins, the design's own value
// marked, and how many values lie beyond the bins.
#include <optional>
#include <string>
#include <vector>

#include "plot/svg.h"

namespace mirdal::plot {

struct Histogram {
    std::string title;        // "f0 of 10000 boards"
    std::string axis_title;   // "f \u2212 f0 (MHz)"
    double from = 0, to = 1;  // the bins' range, in the axis's units
    std::vector<long> counts;
    long below = 0, above = 0;      // values beyond the bins
    std::optional<double> nominal;  // the design's own value, marked
};

// The histograms side by side in one row across left..right from top; the
// row's height.
double put_histograms(std::string& out, const std::vector<Histogram>& histograms, const std::string& id, double top,
                      double left, double right);

}  // namespace mirdal::plot
