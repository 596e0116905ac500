#pragma once
// Where and how fast a circuit grows: each growing natural frequency of the
// count as a complex number s = sigma + j 2 pi f. Off the frequency axis D
// needs the device there too, so the device is a rational fit of the file's
// S-parameters (fit/rational.h), and each root is found by Newton's method
// on D(s) = det(I - S_fit(s) S_emb(s)) from a crossing of the count that
// adds a turn. The fit is trusted only where its own count over the band,
// on the count's grid, equals the file's.
#include <optional>
#include <string>
#include <vector>

#include "circuit/check.h"
#include "fit/rational.h"

namespace mirdal::circuit {

// The device's fit: S11, S21, S12, S22 on common poles.
struct DeviceFit {
    fit::RationalModel model;
    Scattering at(Complex s) const;  // s in units of 2 pi GHz
};
// The order is the lowest whose largest error in any |S_ij| over the
// file's band is within kFitTarget: a design near its threshold moves its
// growth rate by per cent for every 1e-4 of error in S. Above
// kFitTolerance the roots are estimates (noisy or made-up data). The
// highest order tried is kFitMaxOrder.
inline constexpr double kFitTarget = 1e-4;
inline constexpr double kFitTolerance = 2e-3;
inline constexpr std::size_t kFitMaxOrder = 40;
DeviceFit fit_device(const Device& d);

struct NaturalFrequency {
    Complex s;            // units of 2 pi GHz: Re s 2 pi 1e9 per second, Im s GHz
    double f_ghz() const { return s.imag(); }
    double growth_per_us() const;  // sigma, in 1/us
    bool is_design = false;
    double crossing_ghz = 0;  // the count's crossing it was found from
};

struct NaturalFrequencies {
    std::vector<NaturalFrequency> growing;  // one of each pair (f > 0), by frequency
    int fit_count = 0;        // the fit's own count of D's turns over the band (N, without the device's own P)
    bool fit_agrees = false;  // it equals the file's
    std::vector<std::string> notes;          // a crossing Newton found no root from, and why
    // K >= 1: the count takes a pair as the design's by D's crossing, and no
    // root lies within the design's reach: it oscillates, but not as designed.
    bool oscillates_elsewhere = false;
    const NaturalFrequency* design() const;
    // The spurious pair that grows fastest, if any grows.
    const NaturalFrequency* fastest_spurious() const;
    // The time the design's mode takes to grow by 60 dB: ln(1000) / sigma.
    std::optional<double> design_60db_ns() const;
};

// What the count and the roots do not judge, each with what to look for in
// a simulation (a transient of the --deck with the device's own model).
struct NotJudged {
    const char* what;
    const char* look_for;
};
inline constexpr NotJudged kNotJudged[] = {
    {"the bias network below the band: feeds and DC blocks resonate far below the file's lowest frequency, where the "
     "count does not look, and the device's gain there is not measured",
     "a slow oscillation of the bias point or of the supply current, at the feeds' resonance"},
    {"squegging: the oscillation's amplitude relaxing through the bias feed (the bias shifting with the RF swing "
     "faster than the feed can follow), an envelope that pulses instead of settling",
     "bursts of the oscillation, or an envelope that swings on a time scale of the bias network's, not of the "
     "resonance's"},
};

// The roots of a design with a count (none for a design the count could not
// judge or that does not start).
NaturalFrequencies natural_frequencies(const Device& d, const DeviceFit& fit, const Design& x);

// The verdict by the roots: a design whose count starts while no growing
// root lies within its reach oscillates, but not as designed.
void judge_by_roots(Design& x, const NaturalFrequencies& n);

// D(s) of a design with the fitted device.
Complex determinant_at_s(const DeviceFit& fit, const Device& d, const Design& x, Complex s);

}  // namespace mirdal::circuit
