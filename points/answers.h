#pragma once
// The answers a careful engineer would type for a device point of a file:
// each value as the text of its field, within the field's columns, whose
// value read by the program's own field rules is nearest the file's value.
#include <string>
#include <string_view>
#include <vector>

#include "numeric/real.h"
#include "touchstone/touchstone.h"

namespace mirdal::points {

// The columns and implied decimals of the program's Real fields.
struct RealField {
    int width, digits;
};
inline constexpr RealField kFrequencyField{6, 3};  // "(F6.3)"
inline constexpr RealField kBiasField{6, 3};       // each of "(2F6.3)"
inline constexpr RealField kParameterField{8, 3};  // " (F8.3)"
inline constexpr RealField kSweepField{6, 3};      // each Real of "(2F6.3,I2)"

// The text for x: of the fixed and exponent forms that fit the field, the one
// read nearest x; among those read alike, the shortest, fixed before exponent.
std::string field_text(double x, RealField field);
// The Real that field_text's text reads as, found without writing it.
Real field_value(double x, RealField field);

struct DeviceAnswers {
    std::string type;                 // at most 10 characters
    bool has_bias = false;
    double vce = 0, ic = 0;           // V and mA
    int config = 2;                   // common emitter or source
};

// The values of the dialogue's answers for the point, one list per read
// statement, in order: type (none), bias (none when blank), frequency,
// configuration, then amplitude and phase of S11, S21, S12 and S22.
std::vector<std::vector<double>> answer_values(const touchstone::NetworkPoint& p, const DeviceAnswers& device);
// The answer lines that read as them, one per read statement.
std::vector<std::string> answer_lines(const touchstone::NetworkPoint& p, const DeviceAnswers& device);

// A line of field texts in fields of these widths: a comma after each text
// that leaves columns of its field free, so that the next field starts
// after it.
std::string line_of_fields(const std::vector<std::string>& texts, const int* widths);

// The sweep line of "(2F6.3,I2)": RHO from max down to min in `intervals`
// intervals (1 to 99).
std::string sweep_line(double max, double min, int intervals);
// A trial line that ends the trials: a negative RHO.
inline constexpr const char* kEndOfTrials = "-1.,0.";

// The design's default type: the file's name without folder and extension,
// its first 10 characters, control characters shown as '?'.
std::string type_from_path(const std::string& path);

}  // namespace mirdal::points
