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
std::string netlist(const Device& device, const std::vector<Design>& designs, const std::string& title);

}  // namespace mirdal::circuit
