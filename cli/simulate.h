#pragma once
// --simulate: a design's deck run by ngspice, where it is installed, and
// what it did read back.
#include <optional>
#include <ostream>
#include <string>

#include "circuit/simulation.h"

namespace mirdal::cli {

// The deck of design x run in a scratch folder; progress on `progress`
// (a line at the start and the end, and the seconds as they pass where
// on_terminal). A library named relative to the working folder is named
// absolutely in the deck it runs.
circuit::Simulation simulate(const circuit::Device& d, const circuit::Design& x, const circuit::DeviceFit& fit,
                             const circuit::NaturalFrequencies& natural, std::optional<circuit::UserModel> model,
                             const std::string& title, std::ostream& progress, bool on_terminal);

}  // namespace mirdal::cli
