// Numeric faults reached from typed input, end to end: each row is what a
// user types, and the run must end with the run-time error report of that
// fault at the statement of the failing formula, exit with status 0, and
// leave the report stream closed with its CR LF. The console still owes a
// line end, and receives it after the report, when a console record was
// written after the last input line.
#include <gtest/gtest.h>

#include "fuzz/run_end.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

constexpr const char* kInvalid = "REAL Indefinite (uninitialized or previous error)";
constexpr const char* kDivideByZero = "REAL divide by zero ";
constexpr const char* kOverflow = "REAL math overflow ";
constexpr const char* kArgumentRange = "SIN or COS argument range ";
constexpr const char* kNegativePower = "negative REAL to REAL power ";

// Type and bias, then the frequency line.
const std::string kOperatingPoint = "T\n10.,5.\n";
// The worked K < 1 device at 10 GHz in common emitter.
const std::string kBelowOne = kOperatingPoint + "10.\n2\n0.8\n-120.\n2.0\n70.\n0.1\n30.\n0.5\n-60.\n";
// S11 = S22 = 0, S21 = 1 at 0 degrees, S12 = 0.1 at -175 degrees: K > 1, and
// the auto-conductance of the common terminal, the sum of the four Y
// parameters, comes out exactly zero. ICONF picks the common terminal and so
// the load design that does not touch it: base (1), emitter (2), collector (3).
std::string unit_s21(int iconf) {
    return kOperatingPoint + "10.\n" + std::to_string(iconf) + "\n0.\n0.\n1.\n0.\n0.10\n-175.\n0.\n0.\n";
}
// S22 = -1 at 0 degrees makes Y11 exactly -1 + 0i; S11 = 0 keeps K < 1.
const std::string kY11MinusOne = kOperatingPoint + "10.\n2\n0.\n0.\n2.\n70.\n0.1\n30.\n-1.\n0.\n";

struct TypedFault {
    const char* name;
    std::string input;
    const char* message;
    int code;
    int statement;
    bool console_owes_line_end;
};

void PrintTo(const TypedFault& f, std::ostream* os) { *os << f.name; }

class TypedFaults : public ::testing::TestWithParam<TypedFault> {};

TEST_P(TypedFaults, EndTheRunWithTheFaultAtItsStatement) {
    const TypedFault& f = GetParam();
    const SessionResult r = run_program(f.input);
    EXPECT_EQ(r.exit_status, 0);
    const auto end = run_end(r.console);
    ASSERT_TRUE(end.has_value()) << r.console;
    EXPECT_FALSE(end->stopped);
    EXPECT_EQ(end->message, f.message);
    EXPECT_EQ(end->code, f.code);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(end->statement, f.statement);
    EXPECT_EQ(end->owed_line_end, f.console_owes_line_end);
    EXPECT_TRUE(report_closed_properly(r.report));
}

const TypedFault kFaults[] = {
    // Guide wavelength: 298 / (EEFF**0.5 * 0); EEFF < 0 between about 55.7
    // and 58.6 GHz; the cube of 1E13 beyond the Real range.
    {"zero_frequency", kOperatingPoint + "0.\n", kDivideByZero, 2100, 76, true},
    {"negative_permittivity", kOperatingPoint + "57.\n", kNegativePower, 2133, 76, true},
    {"frequency_overflow", kOperatingPoint + "1.E13\n", kOverflow, 2101, 68, true},
    // S-parameter reduction: a zero |S21| in the divisor of K; the matched
    // through connection makes DEN = 0; a phase of 1E10 degrees is beyond the
    // cosine's range at S11.
    {"zero_s21_in_k", kOperatingPoint + "10.\n2\n0.8\n-120.\n0.\n70.\n0.1\n30.\n0.5\n-60.\n", kDivideByZero, 2100,
     143, false},
    {"zero_den", kOperatingPoint + "10.\n2\n0.\n0.\n1.\n0.\n1.\n0.\n0.\n0.\n", kInvalid, 2136, 153, true},
    {"phase_beyond_cosine_range", kOperatingPoint + "10.\n2\n0.8\n1.E10\n2.\n70.\n0.1\n30.\n0.5\n-60.\n",
     kArgumentRange, 2102, 134, false},
    // Negative-conductance design. All phases 0 make Y21*Y12 real (YPI = 0):
    // with YPR < 0 the first candidate susceptance is 0/0, with YPR > 0 the
    // second. S21 = 0.71 at 1 degree, S12 = 0.71 at -1 degree (a real product
    // p) and S11 = 1 + p make G11 exactly 0 for the candidate conductance.
    {"first_candidate_susceptance", kOperatingPoint + "10.\n2\n0.9\n0.\n2.\n0.\n-0.1\n0.\n-0.9\n0.\n", kInvalid,
     2136, 185, true},
    {"second_candidate_susceptance", kOperatingPoint + "10.\n2\n0.9\n0.\n2.\n0.\n0.1\n0.\n0.9\n0.\n", kInvalid,
     2136, 187, true},
    {"zero_g11", kOperatingPoint + "10.\n2\n1.504100\n0.\n0.71\n1.\n0.71\n-1.\n0.\n0.\n", kDivideByZero, 2100, 186,
     true},
    // Resonator analysis: NCOMP = 0 in the step (0.9/0, and 0/0 for equal
    // ends); RHO = 1 typed, and reached by the sweep 0 to 1 in ten steps at
    // its eleventh point; Y11 = -1 with RHO = 0 (YIN = 1) makes Yt + YIN = 0.
    {"ncomp_zero", kBelowOne + "0.9,0.,0\n", kDivideByZero, 2100, 243, false},
    {"ncomp_zero_equal_ends", kBelowOne + "0.5,0.5,0\n", kInvalid, 2136, 243, false},
    {"rho_one_typed", kBelowOne + "0.9,0.,3\n1.,12.\n", kDivideByZero, 2100, 264, false},
    {"rho_one_swept", kBelowOne + "1.,0.,10\n", kDivideByZero, 2100, 246, true},
    {"termination_cancels_y11_in_sweep", kY11MinusOne + "0.,0.,1\n", kInvalid, 2136, 250, false},
    {"termination_cancels_y11_in_trial", kY11MinusOne + "0.5,0.5,1\n0.,5.\n", kInvalid, 2136, 268, false},
    // Three-admittance network: all phases 0 give real Y parameters, so
    // Im YA = 0 (0/0 with S21 = S12, a nonzero Re YA otherwise); G = 0 in
    // each load design.
    {"reciprocal_im_ya", kOperatingPoint + "10.\n2\n0.\n0.\n0.5\n0.\n0.5\n0.\n0.\n0.\n", kInvalid, 2136, 409, true},
    {"real_im_ya", kOperatingPoint + "10.\n2\n0.\n0.\n0.5\n0.\n0.25\n0.\n0.\n0.\n", kDivideByZero, 2100, 409, true},
    {"zero_g_base_collector_load", unit_s21(2), kDivideByZero, 2100, 432, true},
    {"zero_g_emitter_collector_load", unit_s21(1), kDivideByZero, 2100, 447, true},
    {"zero_g_base_emitter_load", unit_s21(3), kDivideByZero, 2100, 459, true},
};

INSTANTIATE_TEST_SUITE_P(FromTypedInput, TypedFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<TypedFault>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mirdal::testing
