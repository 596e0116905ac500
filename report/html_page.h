#pragma once
// The pages of `circuit --html` and `scan --html`: one self-contained HTML
// document each (the pictures inline as SVG, no script, no file or address
// beside it) for a browser and for printing on A4 or Letter.
#include <string>

#include "report/circuit_report.h"

namespace mirdal::cli {

// The verdict and the ranking first; then each design: its parts, the
// match, its picture (Smith chart, Y_T, the Monte Carlo's histograms, the
// phase noise), the count's crossings, the sensitivities and the design's
// whole report (the estimates of use with every assumption); then the
// file's provenance and the settings.
std::string circuit_html(const CircuitRun& run);

// The scan: how it was made, the picture and the text table.
std::string scan_html(const std::string& title, const std::string& provenance, const std::string& table,
                      const std::string& svg);

}  // namespace mirdal::cli
