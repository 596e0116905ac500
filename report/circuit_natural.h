#pragma once
// What `mirdal circuit` shows of a design's natural frequencies off the
// axis: the report's section and the JSON's keys.
#include <string>
#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "circuit/natural.h"
#include "circuit/simulation.h"

namespace mirdal::cli {

// The report's section, lines wrapped at 80 columns.
void natural_block(std::string& out, const circuit::NaturalFrequencies& n, const circuit::DeviceFit& fit);
// The design's keys natural_frequencies, growth_60db_ns, fastest_spurious_ghz
// and fit_count (empty or null for a design without them).
void add_natural_json(nlohmann::json& design, const circuit::NaturalFrequencies* n);
// --simulate's section beside the design's estimates (load_power_dbm: the
// estimate for its load, where there is one), and its JSON key simulation.
void simulation_block(std::string& out, const circuit::Simulation& s, std::optional<double> load_power_dbm);
nlohmann::json simulation_json(const circuit::Simulation& s);
// The run's key device_fit: the order and errors of the device's fit.
nlohmann::json device_fit_json(const circuit::DeviceFit& fit);

}  // namespace mirdal::cli
