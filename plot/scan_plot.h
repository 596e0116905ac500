#pragma once
// The picture of `mirdal scan --plot`: K, GNMAX and DIST over frequency and
// the K >= 1 results (GMAXL of the three loads and GAV) in four stacked
// panels of one self-contained SVG, one curve per file and quantity. The
// points arrive one at a time and may number millions: each curve keeps at
// most a few thousand of them (the first, lowest, highest and last point of
// every narrow frequency bucket), which is what a line drawn at screen
// resolution shows. Gaps (values a point lacks: after a fault, K >= 1 for
// GNMAX and DIST) and the ranges (K < 1; no three-admittance design)
// survive the reduction.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mirdal::plot {

struct PlotPoint {
    double freq_ghz;
    std::optional<double> k, gnmax_port2, gnmax_port1, dist_port2, dist_port1;  // "port2" = output on port 2
    std::optional<double> gav{}, gmaxl_bc{}, gmaxl_ec{}, gmaxl_be{};  // K >= 1
    bool no_three_admittance = false;  // K >= 1 but the average auto-conductance is below zero
    bool fragile = false;  // every circuit that starts there is fragile (scan --fragile)
};

enum class PlotQuantity { k, gnmax_port2, gnmax_port1, dist_port2, dist_port1, gav, gmaxl_bc, gmaxl_ec, gmaxl_be };

struct DrawnPoint {
    double freq_ghz, value;
    bool operator==(const DrawnPoint&) const = default;
};
// A stretch of a curve drawn as one connected line; gaps lie between runs.
using PlotRun = std::vector<DrawnPoint>;
// A frequency range [first, second] in GHz.
using FrequencyRange = std::pair<double, double>;

class ScanPlot {
public:
    ScanPlot();
    ~ScanPlot();
    ScanPlot(ScanPlot&&) noexcept;
    ScanPlot& operator=(ScanPlot&&) noexcept;

    // How the scan was made (configuration, line, program, range), shown
    // under the title.
    void set_provenance(std::string text);
    // The frequency axis spans at least [from, to] where they are given (the
    // range the scan was asked for), else the points' own span.
    void set_frequency_range(std::optional<double> from_ghz, std::optional<double> to_ghz);
    // A new file: its curves start here.
    void begin_file(std::string name);
    // Why the current file's next point cannot be drawn at freq_ghz (not
    // finite, beyond the plot's range, or not above the file's previous
    // frequency), or empty when it can.
    std::string refusal(double freq_ghz) const;
    // The next point of the current file. Throws std::logic_error before the
    // first begin_file, std::invalid_argument with the refusal's text for a
    // frequency it refuses. Values that are not finite count as missing.
    void add(const PlotPoint& p);
    // Leaves the current file out of the picture.
    void drop_file();
    // The frequency above which the line model's wavelength, and so DIST,
    // has no physical meaning: the DIST panel marks the range beyond it.
    void set_line_model_end(double ghz) { line_model_end_ = ghz; }
    // The whole picture.
    void write_svg(std::ostream& out) const;

    // What write_svg draws for file number `file` (in begin_file order).
    std::vector<PlotRun> runs(std::size_t file, PlotQuantity q) const;
    // Where K < 1: from where the line of K crosses 1 to where it crosses
    // back (next to a point without K, from or to that point).
    std::vector<FrequencyRange> k_below_one(std::size_t file) const;
    // Where the three-admittance design does not apply: from midway to the
    // point before to midway to the point after (at the file's ends, the
    // end point).
    std::vector<FrequencyRange> no_three_admittance(std::size_t file) const;
    // The ranges of fragile points, as those of no design.
    std::vector<FrequencyRange> fragile(std::size_t file) const;

    struct File;

private:
    std::vector<File> files_;
    std::string provenance_;
    std::optional<double> from_ghz_, to_ghz_;
    std::optional<double> line_model_end_;
};

}  // namespace mirdal::plot
