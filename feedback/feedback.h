#pragma once
// Series feedback: the device of a file, measured in one configuration,
// taken with another terminal as its common terminal and a part in series
// between that terminal and ground. Through the indefinite admittance
// matrix (the two-port with the new common terminal grounded), then the
// part: Z' = Z + Z_part [[1, 1], [1, 1]]. The noise parameters follow
// through the noise correlation matrices: a lossless part adds no noise, a
// resistor its thermal noise at T0.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rf/steps.h"
#include "touchstone/touchstone.h"
#include "twoport/noise.h"
#include "twoport/twoport.h"

namespace mirdal::feedback {

using twoport::Complex;

// The part in the common lead, each at its own frequency.
struct Part {
    enum class Kind { none, inductor, capacitor, resistor, reactance, short_stub, open_stub };
    Kind kind = Kind::none;
    // nH, pF, ohm, ohm (the same reactance at every frequency), or the
    // stub's length in mm on the 50 ohm line.
    double value = 0;
    // Its impedance in ohm at f; stubs by the line model on line.
    Complex impedance_ohm(double f_ghz, const MicrostripLine& line) const;
    // "a 5 nH inductor", "an ideal reactance of -25 ohm", "a short-circuited
    // stub of 3.2 mm on the 50 ohm line", "none (grounded directly)": the
    // value in full, or to `digits` significant digits.
    std::string text(int digits = 0) const;
    bool is_stub() const { return kind == Kind::short_stub || kind == Kind::open_stub; }
};

// "emitter (source)", "base (gate)", "collector (drain)"
const char* terminal_words(twoport::Terminal t);

// What is done to the device.
struct Feedback {
    int config = 2;  // the file's configuration
    twoport::Terminal common = twoport::emitter;
    Part lead;
    MicrostripLine line = kBuiltinLine;  // the stubs' substrate
    int new_config() const { return twoport::configuration_of(common); }
    // "with the base (gate) common and a 1 nH inductor from it to ground"
    std::string words() const;
};

// The new two-port's S-parameters in 50 ohm, from the device's at f;
// none where they are not finite (the device with its lead has a pole
// there, or the lead leaves the common terminal open).
std::optional<twoport::SParameters> with_feedback(const twoport::SParameters& s, const Feedback& fb, double f_ghz);
// The same for a file's point.
std::optional<touchstone::NetworkPoint> with_feedback(const touchstone::NetworkPoint& p, const Feedback& fb);
// The new two-port's noise parameters (port 1 its input, 50 ohm) from the
// device's noise parameters and S-parameters at f; none where they cannot
// be formed.
std::optional<twoport::NoiseParameters> noise_with_feedback(const twoport::NoiseParameters& n,
                                                            const twoport::SParameters& s, const Feedback& fb,
                                                            double f_ghz);
// Noise parameters as a version 1 file's noise line (Rn normalised to 50 ohm).
touchstone::NoisePoint noise_line(const twoport::NoiseParameters& n, double f_ghz);

// The sweep of an ideal reactance X in the common lead at one frequency.
struct SweepPoint {
    double x_ohm;
    double k;  // Rollett's stability factor
    double s11_mag, s22_mag;
    // The one-susceptance design's GNMAX (Y0) with the output on port 2 and
    // on port 1, where K < 1 (the design the run makes there).
    std::optional<double> gnmax_port2, gnmax_port1;
};
// The reactances a sweep takes: |X| up to 10 kohm (200 times 50 ohm: beyond
// that a lead is an open circuit to within about 1 %), the ends at least
// 0.01 ohm apart, so that the table's and the picture's reactances are
// distinct.
inline constexpr double kMaxSweptReactanceOhm = 1e4;
inline constexpr double kMinSweepWidthOhm = 0.01;
// none where the S-parameters are not finite at that X.
std::optional<SweepPoint> sweep_point(const twoport::SParameters& s, const Feedback& fb, double f_ghz, double x_ohm);
// The points of X from x_min to x_max in `intervals` equal steps.
std::vector<SweepPoint> sweep(const twoport::SParameters& s, const Feedback& fb, double f_ghz, double x_min,
                              double x_max, int intervals);
// The most unstable X in [x_min, x_max]: the largest of |S11'| and |S22'|
// among the reactances with K < 1 that `admissible` takes (every one
// without it): a fine grid, the largest admissible point of it, then the
// peak refined between its neighbours among admissible reactances; none
// where no reactance is both.
std::optional<SweepPoint> most_unstable(const twoport::SParameters& s, const Feedback& fb, double f_ghz, double x_min,
                                        double x_max, const std::function<bool(double x_ohm)>& admissible = {});
// The part that has reactance x at f: an inductor for x > 0, a capacitor
// for x < 0, none for x = 0.
Part part_for(double x_ohm, double f_ghz);

}  // namespace mirdal::feedback
