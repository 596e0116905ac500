#pragma once
// The picture of `mirdal circuit --plot`: per design a Smith chart of the
// load's reflection and of the inverted reflection of the device side (and
// the same zoomed on f0), and the total admittance Y_T at the load's
// terminals over frequency, with the frequencies where Im Y_T crosses zero
// marked. One self-contained SVG.
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "plot/histogram.h"

namespace mirdal::plot {

struct CircuitCrossing {
    double freq_ghz;
    double conductance_y0;  // Re Y_T at the crossing (Re Z_T in ohm for a series-form design)
    int slope;              // sign of d(Im Y_T)/df there: +1 or -1
    bool can_start;         // Re Y_T < 0
    bool is_oscillation;    // the crossing named as the oscillation
    bool is_spurious = false;  // the crossing that locates a spurious start of the count
};

// One element of the load's network on the chart.
struct ChartStep {
    std::string label;  // short, on the chart: "line 2.157 mm", "shunt L 1.829 nH"
    std::string words;  // in full, its tooltip
    std::vector<std::complex<double>> gamma;  // the reflections (50 ohm) along it, at least two
};

struct CircuitCurve {
    std::string output;  // "port 2", "port 1", "B-C", "E-C", "B-E"
    double f0_ghz;
    std::vector<double> freq_ghz;                        // the check's grid, increasing
    std::vector<std::complex<double>> gamma_load;        // the load's reflection at each grid point (50 ohm)
    std::vector<std::complex<double>> inv_gamma_device;  // 1/Gamma of the device side at the same terminals
    std::vector<std::complex<double>> y_total_y0;        // Y_T in units of Y0 (Z_T in ohm, series form)
    std::vector<CircuitCrossing> crossings;
    double dense_from_ghz = 0, dense_to_ghz = 0;  // K < 1: the resonance's dense grid (0, 0 if none)
    std::vector<Histogram> histograms{};  // a Monte Carlo's, drawn below the crossings
    // The start-up count's verdict in words ("starts at 4 GHz", "cannot
    // judge: ..."), which the heading gives and the crossings' words follow;
    // empty: the heading judges by the crossings alone.
    std::string verdict{};
    bool judged = true;  // false: the count cannot judge the design
    // The phase-noise estimate over offset from the carrier, increasing
    // offsets in Hz and L(fm) in dBc/Hz; none drawn when empty.
    std::vector<double> noise_offsets_hz{}, noise_dbc_per_hz{};
    std::string noise_note{};  // its inputs, said beside it
    // Where the flicker corner is a range: the curve at its low end, dashed
    // (empty where there is none), and the corners of both curves.
    std::vector<double> noise_low_corner_dbc_per_hz{};
    std::string noise_corner{}, noise_low_corner{};
    // The load's network at f0, from the 50 ohm load resistor (the chart's
    // centre) to the load at the port, an element at a time, and its name
    // ("single stub, solution 1"); none drawn when empty.
    std::vector<ChartStep> match_path{};
    std::string match_title{};
    // The loop's quantity drawn and its unit: Y_T in Y0, or for a design in
    // the series form Z_T = 1/Y_dev + 1/Y_load in ohm, whose crossings the
    // count's explanation takes there.
    std::string quantity{"Y_T"}, unit{"Y0"};
};

// The whole picture: per design a Smith chart of gamma_load and
// inv_gamma_device with markers at f0 and at every crossing, below it the
// chart zoomed on the markers near f0, and beside it Re Y_T and Im Y_T over
// frequency with the crossings marked; on the chart the load's network at
// f0 from the 50 ohm resistor, each element labelled; where the design has
// a dense grid, a second view of Y_T zoomed on the resonance within it (f0
// plus and minus a twentieth of the grid's span, or four times the farthest
// crossing in the grid where that is more, kept on the grid's points). The
// markers' and the elements' labels lie apart; the Y_T scales hold Y_T at f0 and every crossing that can
// start; below them, where a design has one, its phase noise over offset on
// log axes. Reflections outside the unit circle are not drawn (the chart
// notes how many). Throws std::invalid_argument when a design's vectors differ in
// length, its frequencies are not finite and increasing, or a step of its
// network has fewer than two finite reflections.
void write_circuit_svg(std::ostream& out, const std::string& title, const std::vector<CircuitCurve>& designs);

}  // namespace mirdal::plot
