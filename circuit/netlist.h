#pragma once
// The designs as an ngspice include file: one subcircuit per design with
// every part but the transistor, the transistor's terminals as its pins.
#include <string>
#include <vector>

#include "circuit/check.h"

namespace mirdal::circuit {

// The subcircuit's name: osc_port2, osc_port1, osc_bc, osc_ec, osc_be.
std::string subcircuit_name(const Design& d);
// The largest difference in degrees, over the file's band, between the
// line's electrical length with dispersion and that of its delay at f0.
double dispersion_degrees(const Device& device, const ResonatorDesign& r);
// One design's subcircuit; a line with a delay below min_delay_s becomes an
// LC ladder (0: every line a T element).
void design_subcircuit(std::string& out, const Device& device, const Design& d, double min_delay_s);
// The load's network as netlist lines: from node `port` through its
// elements to the load resistor, shunt elements and lines returning to
// node `ground`; names end in `suffix`, inner nodes are m<suffix>_1, ...;
// a line with a delay below min_delay_s becomes an LC ladder good to ten
// times top_ghz (0: every line a T element).
std::string match_netlist(const Match& m, double f0_ghz, const std::string& port, const std::string& ground,
                          const std::string& suffix, double min_delay_s = 0, double top_ghz = 0);
// The same largest difference for the lines of a load's network.
double dispersion_degrees(const Device& device, const Match& m, double f0_ghz);
std::string netlist(const Device& device, const std::vector<Design>& designs, const std::string& title);

}  // namespace mirdal::circuit
