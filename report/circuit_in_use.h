#pragma once
// What `mirdal circuit` shows of a design's estimates of use (phase noise,
// output power, pulling, drift): the report's section and the JSON's keys.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "circuit/in_use.h"

namespace mirdal::cli {

// The report's section, lines wrapped at 80 columns; resonator: K < 1.
void in_use_block(std::string& out, const circuit::InUse& u, bool resonator, int config);
// A frequency in Hz, kHz, MHz or GHz: "100 kHz".
std::string hertz(double f);
// The phase noise's inputs in one line, for the picture.
std::string phase_noise_note(const circuit::PhaseNoise& pn);
// The design's keys phase_noise, output_power_dbm, load_power_dbm, load_power, power_gain, drive_dbm,
// pulling and temperature (all null for a design without estimates).
void add_in_use_json(nlohmann::json& design, const circuit::InUse* u);

}  // namespace mirdal::cli
