#pragma once
// The computing steps of a run, each over the design state.
#include "rf/design_state.h"

namespace mirdal {

// The microstrip line of the guide wavelength: the substrate's relative
// permittivity, the static effective permittivity of its 50 ohm line and the
// substrate height in mm.
struct MicrostripLine {
    Real ER, EEFF0, H;
};
inline constexpr MicrostripLine kBuiltinLine{9.8f, 6.53f, 0.635f};

// Statements 68 to 78: the guide wavelength WLG at FREQ on the built-in line,
// or on the user's own line, which the report then names (statement 79).
void guide_wavelength(DesignState& s, const MicrostripLine* own_line = nullptr);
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
// The three load designs of the three-admittance network, in the order
// base-collector, emitter-collector, base-emitter; done counts the finished.
struct LoadResults {
    int done = 0;
    Real BADD[3]{}, BTOT[3]{}, GMAXL[3]{};
};
// Statements 394 to 467: the three-admittance network; loads, when given,
// receives each load design as it is finished.
void three_admittance_design(DesignState& s, LoadResults* loads = nullptr);

}  // namespace mirdal
