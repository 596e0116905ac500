#pragma once
// The start-up check of a design over the file's band: Y_T on a grid of
// frequencies, the crossings of Im Y_T through zero, and the verdict.
#include <optional>
#include <string>
#include <vector>

#include "circuit/model.h"
#include "circuit/startup.h"

namespace mirdal::circuit {

struct GridPoint {
    double f_ghz;
    Admittances y;
};


// Where Im Y_T changes sign between neighbouring grid points (or is zero at
// one), by linear interpolation.
std::vector<Crossing> crossings_of(const std::vector<GridPoint>& grid);

struct Check {
    double band_from_ghz, band_to_ghz;      // the file's band, all that is known
    double dense_from_ghz = 0, dense_to_ghz = 0;  // K < 1: around the resonance
    std::vector<GridPoint> grid;
    std::vector<Crossing> crossings;
    // The crossing that can start nearest f0, and the other ones that can.
    std::optional<std::size_t> oscillation;
    std::vector<std::size_t> spurious;
    std::string why_not;  // when it does not start
    // -Re Y_dev / G_L at the oscillation.
    double margin = 0;
};

// The grid: every file frequency, up to 99 evenly spaced points between
// neighbouring ones (20000 in all at most) and f0; for K < 1 also 4001
// points evenly over f0 +- 10 f0/Q_L, clipped to the band.
Check check(const Device& d, const ResonatorDesign& r);
Check check(const Device& d, const NetworkDesign& n);

// One design of the run at f0 with its check: K < 1 the output on a port,
// K >= 1 the load across a pair.
struct Design {
    std::string output;  // "port 2", "port 1", "B-C", "E-C", "B-E"
    std::optional<ResonatorDesign> resonator;
    std::optional<NetworkDesign> network;
    std::optional<Check> check;  // none for a network without parts
    bool starts() const { return check && check->oscillation.has_value(); }
    double g_load() const { return resonator ? resonator->g_load : network->g_load; }
};

// Which designs: K < 1 output ports (0 both, else 1 or 2); K >= 1 loads (all
// three, or the one given, 0 B-C, 1 E-C, 2 B-E).
struct Selection {
    bool below_one;
    int port = 0;
    std::optional<int> load;
};
std::vector<Design> designs(const Device& d, double f0_ghz, const Selection& which, const Settings& s);
// The designs that start, best first: those without a spurious crossing,
// then by margin.
std::vector<std::size_t> ranking(const std::vector<Design>& designs);

}  // namespace mirdal::circuit
