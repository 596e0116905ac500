#pragma once
// Numbers as text, for everything the commands print and write: one home
// for each way a number is shown.
#include <string>

namespace mirdal::text {

// The shortest text that reads back as v: a double as a double, a Real
// as a float ("9.8", not the double 9.800000190734863).
std::string shortest(double v);
std::string shortest(float v);

// v to `digits` significant digits in the shorter of fixed and exponent
// form, as printf's %.*g: "0.3183", "1.2e-16", "4.5".
std::string significant(double v, int digits);

// A number as wide as it needs, to sig significant digits, trailing zeros
// dropped: "0.1173", "-2.5", "1.2e-16"; "undefined", "infinite" and
// "-infinite" for what is no finite number.
std::string number(double x, int sig = 4);

// A number with at most `decimals` decimals, trailing zeros and a lone
// point dropped, "-0" as "0"; a number too large for that, 6 significant
// digits: the coordinates and labels of a picture.
void put_decimals(std::string& out, double v, int decimals = 2);
std::string decimals(double v, int decimals = 2);

}  // namespace mirdal::text
