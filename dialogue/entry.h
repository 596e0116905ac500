#pragma once
#include "rf/design_state.h"

namespace mirdal {

// Statements 42 to 62: transistor type, bias and operating frequency.
void operating_point_entry(DesignState& s);
// Statements 84 to 121: configuration code and S11, S21, S12, S22.
void parameter_entry(DesignState& s);

}  // namespace mirdal
