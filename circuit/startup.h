#pragma once
// Whether a circuit starts, and where: the count of its growing natural
// frequencies over the file's band. Everything that judges a circuit (the
// verdict of `circuit`, its sensitivities, a Monte Carlo over tolerances,
// pulling by the load) judges it here.
//
// The natural frequencies are the zeros of the characteristic determinant
//   D(f) = det(I - S_dev(f) S_emb(f))
// of the device (its S-parameters in the file's 50 ohm: a device that could
// be measured is stable there) and its passive embedding (as the two-port
// its ports see, in 50 ohm). Neither factor has a pole in the right
// half-plane, so the growing natural frequencies are the clockwise turns of
// D about 0 over all frequencies; since D(-f) = conj D(f), that is twice the
// signed count of D's crossings of the negative real axis over f > 0 (Im D
// rising +1, falling -1). Over the band the count is exact when D makes no
// turn about 0 outside it.
//
// The crossings of Im Y_T through zero at the load's terminals explain the
// verdict (a crossing with Re Y_T < 0 and Im Y_T rising is where a
// parallel-type start shows) and locate the oscillations; they never decide.
// A design in the series form takes the total loop impedance at the port,
// Z_T = 1/Y_dev + 1/Y_load, in its place: a rising crossing of Im Z_T with
// Re Z_T < 0 is where a series-type start shows. The count itself is the
// same in either form.
//
// Cost of a call: D and Y_T at the file's points the device keeps (all of
// a file of a few dozen points; of a dense file of a smooth device, those
// its interpolation needs, see Device::kept) and their midpoints, some 30
// frequencies around a resonator, more only where D turns fast, every file
// point where D comes near 0, and about 30 more per crossing located to
// 1e-9; about 0.5 us per frequency, so some 0.4 ms on a 200-point file
// (bench/startup_bench, about 900 frequencies). A few vectors per call,
// none per frequency. No global state: calls on different threads are
// independent, and the same input gives the same answer.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "circuit/model.h"

namespace mirdal::circuit {

// oscillates_elsewhere: natural frequencies grow, none of them the
// design's (K < 1 none within the resonance's bandwidth f0/Q_L of f0;
// K >= 1 none within kNetworkReach f0 of it).
enum class Verdict { starts, starts_with_spurious, does_not_start, cannot_judge, oscillates_elsewhere };
inline constexpr double kNetworkReach = 0.2;
// "starts", "starts-with-spurious", "does-not-start", "cannot-judge",
// "oscillates-not-as-designed"
const char* verdict_name(Verdict v);
// Whether the circuit starts: its own oscillation, with or without spurious ones.
inline bool starts(Verdict v) { return v == Verdict::starts || v == Verdict::starts_with_spurious; }

// Where D crosses the negative real axis: direction +1 where Im D rises
// (a turn clockwise about 0), -1 where it falls; real is Re D there.
struct DeterminantCrossing {
    double f_ghz;
    int direction;
    double real;
};

// Where Im Y_T passes through zero at the load's terminals (Im Z_T in the
// series form: then the values are Re Z_T and the device's in ohm).
struct Crossing {
    double f_ghz;
    double conductance;         // Re Y_T there
    double device_conductance;  // Re of the device side there
    int slope;                  // the sign of d(Im Y_T)/df: +1 or -1
    bool can_start() const { return conductance < 0; }
    // Where a parallel-type start shows: Re Y_T < 0 and Im Y_T rising.
    bool shows_start() const { return conductance < 0 && slope > 0; }
};

// A growing pair of the count beyond the design's own.
struct SpuriousStart {
    double f_ghz;
    std::optional<double> conductance_y0;  // Re Y_T where an admittance crossing locates it (Re Z_T, ohm)
    double nearest_measured_ghz;           // the file's frequency nearest it
    bool between_measured;                 // not at a file point
    // One of the counted device's own pairs (P): it oscillates there alone
    // with 50 ohm at its ports.
    bool device_own = false;
};

struct StartUp {
    Verdict verdict = Verdict::cannot_judge;
    std::string reason;  // why cannot-judge or does-not-start, in plain words
    int growing = 0;     // growing natural frequencies counted over the band (even)
    std::vector<DeterminantCrossing> determinant_crossings;
    Complex d_low, d_high;   // D at both band edges
    bool edge_doubt = false;  // a start beyond the band cannot be ruled out
    std::string edge_why;     // where and why, when edge_doubt

    // The form whose crossings locate the starts: Y_T's (parallel), Z_T's
    // (series; then the figures below are Re Z_T / R_L, Re Z_T in ohm and
    // -Re Z_dev / R_L).
    CircuitForm form = CircuitForm::parallel;
    std::optional<double> oscillation_ghz;  // the design's growing pair, located
    bool located_by_admittance = false;     // at a rising Im Y_T crossing with Re Y_T < 0 (else D's)
    double net_conductance = 0;             // Re Y_T / G_L at the oscillation
    double conductance_y0 = 0;              // Re Y_T there
    double margin = 0;                      // -Re Y_dev / G_L there
    bool stable = false;  // the count's oscillation lies where Im Y_T rises through zero
    std::vector<SpuriousStart> spurious;

    std::vector<Crossing> admittance_crossings;  // the Im Y_T crossings, as explanation
    std::vector<double> admittance_poles_ghz;    // where Im Y_T changes sign through a pole
    // Where the admittance crossings and the count tell different stories,
    // which holds and why, in plain words.
    std::vector<std::string> notes;

    // What the count rests on.
    double band_from_ghz = 0, band_to_ghz = 0;
    double resonance_from_ghz = 0, resonance_to_ghz = 0;  // K < 1: the window around f0
    int file_points = 0;          // the file's points on the grid
    int interpolated_points = 0;  // the grid's points between them
    std::vector<double> grid_ghz;  // every frequency where D and Y_T were taken, increasing
    // How far from f0 the design's pair may lie, and the rule in words.
    double design_reach_ghz = 0;
    std::string reach_rule;
};

// The most frequencies the count adds to the file's points and their
// midpoints, f0 and the resonance's: 100 for each of the file's points and
// 10,000 more, never more than 2^20. Where D turns faster than that many
// follow (a line far longer than the band calls for, a band to a frequency no
// line can mean), the count cannot judge: its time and memory grow with the
// file, not with the line. The grid's frequencies increase strictly, none
// within 1e-12 relative of its neighbour.
inline constexpr std::size_t kMaxGridRefinements = std::size_t{1} << 20;
constexpr std::size_t grid_refinement_bound(std::size_t file_points) {
    return std::min(kMaxGridRefinements, 100 * (file_points + 100));
}
// Whether a grid between neighbours a < b takes m: strictly between them,
// and neither within 1e-12 relative of it.
bool new_between(double a, double m, double b);

// The count for the circuit as built. halvings > 0 halves every spacing of
// the final grid that many times more (to show that the answer holds).
StartUp start_up(const Device& d, const ResonatorDesign& r, int halvings = 0);
StartUp start_up(const Device& d, const NetworkDesign& n, int halvings = 0);

// The crossings that add a turn, as indices into `all`: neighbouring ones
// of opposite direction cancel.
std::vector<std::size_t> net_turns(const std::vector<DeterminantCrossing>& all);

// The parts of D: a network's embedding (its indefinite matrix, the load
// included) as the two-port the device's ports see in configuration
// config, in 50 ohm; and D of a device and an embedding.
Scattering embedding_scattering(const Matrix3& network, int config);
Complex characteristic(const Scattering& device, const Scattering& embedding);

// The growing natural frequencies of the device alone, with 50 ohm at both
// of its ports. A device derived from a measured one: counted on the
// measured device with the part and the two terminations as its embedding
// (the three terminals each tied to ground through its own admittance), the
// measured device's own added; any other: what its file says or assumes.
OwnFrequencies alone(const Device& d);

// D at f alone.
Complex determinant_at(const Device& d, const ResonatorDesign& r, double f_ghz);
Complex determinant_at(const Device& d, const NetworkDesign& n, double f_ghz);

}  // namespace mirdal::circuit
