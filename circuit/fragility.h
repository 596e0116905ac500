#pragma once
// How fragile a design is: the board as built with one or all of its
// quantities changed (the lengths, the parts, the load, the substrate, the
// resonator's coupling, Q and own frequency, the device's S-parameters), nothing
// redesigned, each changed board judged by the start-up count.
#include <optional>
#include <string>
#include <vector>

#include "circuit/check.h"
#include "circuit/model.h"
#include "circuit/startup.h"

namespace mirdal::circuit {

// What can differ on a board from its design.
enum class QuantityKind { distance, part, match_length, match_part, load, er, h, rho, q0, dr, s_magnitude, s_phase, lead };

struct Quantity {
    QuantityKind kind;
    // The part (K >= 1: its pair, 0 B-C, 1 E-C, 2 B-E), the element of the
    // load's network, the S-parameter (0 S11, 1 S21, 2 S12, 3 S22).
    int index = 0;
    std::string name;  // "DIST", "tuning inductor", "load", "ER", "DR frequency", "|S21|", "angle S21", ...
    double step;       // the sensitivity's step, in unit
    const char* unit;  // "um", "%", "", "dB", "deg"
};

// The quantities of a design's board: K < 1 the resonator's distance, the
// lines and parts of the load's network, the load resistor, ER and H, RHO
// and Q0; K >= 1 the three branch parts, the load's network and resistor
// (and ER and H where it has lines); both the four S-parameters in
// magnitude and phase, and on a device derived from a measured one the
// part in its common lead. A part of zero susceptance is not built, so it
// has no quantity.
std::vector<Quantity> quantities(const Device& device, const Design& d);

// A board: the device's points as measured on it and the circuit as built,
// with some quantities changed by values in their units (one value per
// quantity of the list it was made from).
class Board {
public:
    Board(const Device& device, const Design& design, const std::vector<Quantity>& q,
          const std::vector<double>& values);
    StartUp start_up() const;
    const Device& device() const { return device_ ? *device_ : *nominal_device_; }
    const std::optional<ResonatorDesign>& resonator() const { return resonator_; }
    const std::optional<NetworkDesign>& network() const { return network_; }

private:
    MatchElement& element(const Quantity& q);  // of the load's network

    const Device* nominal_device_;
    std::optional<Device> device_;  // only where an S-parameter changed
    std::optional<ResonatorDesign> resonator_;
    std::optional<NetworkDesign> network_;
};

// The board as designed.
StartUp nominal_start_up(const Device& device, const Design& design);

// Whether a verdict is a start of the design's oscillation (with or without
// a spurious one beside it).
bool starts(const StartUp& s);

// How the oscillation moves when one quantity moves by its step: the
// central difference of the boards changed by - and + the step, each solved
// by the count again; one-sided where only one of them starts, none where
// neither does.
struct Sensitivity {
    Quantity quantity;
    std::optional<double> delta_f0_mhz;
    std::optional<double> delta_net_conductance;  // of Re Y_T(f0) / G_L
    bool still_starts = false;                    // both changed boards start
};
std::vector<Sensitivity> sensitivities(const Device& device, const Design& design, const StartUp& nominal);
// The same with the steps scaled by factor (for checking them).
std::vector<Sensitivity> sensitivities(const Device& device, const Design& design, const StartUp& nominal,
                                       double factor);
// Largest first by one measure, the f0 shift or the net conductance's
// change: those that stop the start lead, then by the size of the change
// (a larger change of one never hides a larger change of the other, as a
// ranking by both at once would).
enum class Shift { f0, net_conductance };
std::vector<std::size_t> largest(const std::vector<Sensitivity>& s, Shift by);

// The tolerances of a board: each quantity lies within +- its tolerance.
struct Tolerances {
    double length_um = 25;
    double part_percent = 5, load_percent = 5;
    double er_percent = 2, h_percent = 2;
    double rho = 0.01;
    double q0_percent = 0;
    // The puck's own resonant frequency: +-0.5 % is the usual figure makers
    // give for a dielectric resonator as supplied, untuned.
    double dr_percent = 0.5;
    double s_db = 0.2, s_deg = 2;
    static Tolerances none() {
        Tolerances t;
        t.length_um = t.part_percent = t.load_percent = t.er_percent = t.h_percent = 0;
        t.rho = t.q0_percent = t.dr_percent = t.s_db = t.s_deg = 0;
        return t;
    }
};
double tolerance_of(const Tolerances& t, const Quantity& q);
// The resonator's terms (rho, q0, dr, as --tolerance names them) that are
// not zero but have nothing to move on a design without a resonator
// (K >= 1): said in a note, not refused.
std::vector<std::string> resonator_terms_unused(const Design& d, const Tolerances& t);

// A design is fragile where a quantity within its tolerance (each alone, at
// both ends) moves f0 by more than the half bandwidth or stops the start,
// or where the shifts together (their root sum of squares) do. A shift is
// measured from where the board's puck resonates: an oscillation that
// follows the puck's own frequency is held by the resonator as designed.
struct Fragility {
    bool judged = false;  // the design starts as built; else nothing is said
    bool fragile = false;
    std::vector<std::string> because;  // in plain words
    double loaded_q = 0, half_bandwidth_mhz = 0;  // the design's operating Q, f0/(2 Q)
    double combined_shift_mhz = 0;  // the root sum of squares of the largest shifts
};
Fragility fragility(const Device& device, const Design& design, const StartUp& nominal, const Tolerances& t);

// Where the resonator can go: DIST + k lambda_g/2 presents the same
// termination at f0, but the longer line adds its own phase slope.
struct Position {
    int half_waves;
    double dist_mm;
    StartUp start_up;
};
Position position(const Device& device, const ResonatorDesign& r, int half_waves);
// The first k at which a puck of diameter_mm, its centre at DIST + k
// lambda_g/2, clears the device's reference plane by gap_mm.
int clearing_half_waves(const ResonatorDesign& r, double diameter_mm, double gap_mm);

// The distance change (mm) nearest zero at which the board's Im Y_T at f
// passes through zero with Re Y_T < 0 there: the retuning that brings the
// oscillation back to f; none within a quarter of a guide wavelength.
std::optional<double> retune_distance_mm(const Device& device, const ResonatorDesign& r, double f_ghz);

}  // namespace mirdal::circuit
