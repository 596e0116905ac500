#pragma once
// The computing steps of a run, each over the design state.
#include "dialogue/design_state.h"

namespace mirdal {

// Statements 68 to 78: the guide wavelength WLG at FREQ.
void guide_wavelength(DesignState& s);
// Statements 126 to 167: S parameters, K and Y11 to Y22.
void reduce_s_parameters(DesignState& s);
// Statements 175 to 184: the headline and the shared quantities of K < 1.
void one_susceptance_entry(DesignState& s);
// Statements 185 to 215 (port 2) and 275 to 303 (port 1).
void one_susceptance_design(DesignState& s, int output_port);
// Statements 236 to 274 (port 2) and 309 to 339 (port 1).
void resonator_analysis(DesignState& s, int output_port);
// Statements 344 to 393: the indefinite admittance matrix Y.
void admittance_matrix(DesignState& s);
// Statements 394 to 467: the three-admittance network.
void three_admittance_design(DesignState& s);

}  // namespace mirdal
