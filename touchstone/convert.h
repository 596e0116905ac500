#pragma once
// Network data as a Touchstone file holds it, to S-parameters in a 50 ohm
// system.
#include "touchstone/touchstone.h"

namespace mirdal::touchstone {

enum class Parameter { s, y, z, h, g };
enum class Format { ma, db, ri };

struct DataKind {
    Parameter parameter = Parameter::s;
    Format format = Format::ma;
    // Reference impedances of ports 1 and 2 in ohm (real, positive).
    double z1 = 50, z2 = 50;
    // Version 1: Y, Z, H and G data are normalised to the reference (one R
    // for both ports); version 2 gives them in ohm and siemens.
    bool normalised = true;
};

// Whether the file's numbers reach the design unchanged (S data at 50 ohm),
// so that the values need no complex arithmetic.
bool is_plain_s50(const DataKind& kind);

// n holds N11, N21, N12, N22, each as the file's pair of numbers in its
// format. False when the result is not finite (a singular matrix, a value
// out of range).
bool to_s50(const DataKind& kind, const double (&n)[4][2], MagAngle (&s)[4]);

}  // namespace mirdal::touchstone
