#pragma once
// A complete ngspice deck of one design that runs as exported: the
// design's parts (netlist.h), the device, a kick, the transient and its
// measurements. The device is either the rational fit of its S-parameters
// written as a subcircuit of R, C and controlled sources (a linear model:
// the oscillation grows without bound, and the deck measures its growth
// only), or the user's own model, fed through DC blocks and bias feeds
// chosen well outside the band.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "circuit/natural.h"

namespace mirdal::circuit {

// The user's model: `.include`d from a library, a subcircuit whose pins are
// the device's terminals in the given order, and DC supplies on terminals.
struct UserModel {
    std::string library, subcircuit;
    std::vector<Terminal> pins;
    std::vector<std::pair<Terminal, double>> bias;  // volts on each terminal named
};

struct Deck {
    std::string text;
    double step_s = 0, stop_s = 0;
    double measure_from_s = 0;      // the last part, where frequency and power are measured
    double check_from_s = 0, check_to_s = 0;  // the load power's earlier window: has the bias settled?
    double early_from_s = 0, early_to_s = 0, late_from_s = 0, late_to_s = 0;  // the growth's two windows
    std::string load_voltage;  // the load's voltage as ngspice names it: v(b) or v(b,c)
    double load_ohm = 0;
    double expected_ghz = 0, expected_growth_per_s = 0;  // the design's root
    bool fitted = false;  // the device is the linear fit
    // The waveform the deck writes, for --simulate: time and load voltage.
    std::string waveform_file;
};

// The deck of a design that starts (natural.design() present), the
// waveform written to waveform_file when not empty.
Deck deck(const Device& d, const Design& x, const DeviceFit& fit, const NaturalFrequencies& natural,
          const std::optional<UserModel>& model, const std::string& title, const std::string& waveform_file = "");

// The fitted device as a subcircuit `name p1 p2` of its two ports to ground.
std::string fitted_device_subcircuit(const DeviceFit& fit, const std::string& name);

}  // namespace mirdal::circuit
