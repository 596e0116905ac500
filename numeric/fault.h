#pragma once
// The one error type of a run. Every fault, malformed input, end of input or
// failed write is raised as a RunError at the point where it arises and
// unwinds to the top of the run, which writes the error report.
#include <string>

namespace mirdal {

struct RunError {
    std::string message;  // at most 78 characters
    int code;             // error number, printed in decimal
    int status;           // stream error class; 0 for numeric faults
};

// Numeric faults: message and code of the run-time error report, no status.
[[noreturn]] void fault_invalid();           // 2136, 0/0 and the like
[[noreturn]] void fault_divide_by_zero();    // 2100, nonzero / 0
[[noreturn]] void fault_overflow();          // 2101, beyond the Real range
[[noreturn]] void fault_argument_range();    // 2102, SIN or COS argument range
[[noreturn]] void fault_negative_power();    // 2133, negative REAL to REAL power
[[noreturn]] void fault_integer_overflow();  // 2201, long integer math overflow

}  // namespace mirdal
