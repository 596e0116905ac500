#pragma once
// The passive network around the device whose S-parameters the count takes,
// as an indefinite admittance matrix on its three terminals (Y0).
//
// The count rests on that device having no growing natural frequency of its
// own with 50 ohm at its ports: true of a measured device, false of one
// computed from it. A device derived from a measured one (another common
// terminal, a part from it to ground) is therefore judged on the measured
// device, the part moved into the embedding: the circuit's network on the
// derived device's terminals (its common terminal standing for the far end
// of the part), the part from the device's own common terminal to that end,
// and the end eliminated. What is left is passive wherever the circuit's
// network and the part are.
#include "circuit/model.h"
#include "feedback/feedback.h"

namespace mirdal::circuit {

// The admittances y1 and y2 from the ports of configuration config to its
// common terminal.
Matrix3 port_terminations(int config, Complex y1, Complex y2);

// The network `around`, on the terminals of the device fb derives, as the
// measured device's terminals see it with fb's part in the common lead.
Matrix3 through_lead(const Matrix3& around, const feedback::Feedback& fb, double f_ghz);
// The same with the part's impedance z (in units of 50 ohm) given.
Matrix3 through_lead(const Matrix3& around, const feedback::Feedback& fb, Complex z);

}  // namespace mirdal::circuit
