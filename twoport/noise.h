#pragma once
// The noise of a linear two-port in double precision: its four noise
// parameters, the noise factor at any source, and the noise correlation
// matrices of its Y, Z and chain forms (H. Hillbrand and P. H. Russer, "An
// Efficient Method for Computer Aided Noise Analysis of Linear Amplifier
// Networks", IEEE Transactions on Circuits and Systems, vol. CAS-23, no. 4,
// 1976, pp. 235-238), through
// which the parameters follow the network when it is turned, reconnected
// or given a series element. Correlation matrices are in units of 2kT0
// (T0 = 290 K) per hertz: the Y form in siemens, the Z form in ohm, the
// chain form [[ohm, 1], [1, siemens]]; a passive network at T0 has the
// Hermitian part of its Y (or Z) matrix as its Y (or Z) correlation matrix.
#include <optional>
#include <vector>

#include "touchstone/touchstone.h"
#include "twoport/twoport.h"

namespace mirdal::twoport {

inline constexpr double kT0 = 290;  // K

// The noise parameters of a two-port with port 1 as its input, in a z0
// system: the minimum noise factor (a ratio, not dB), the source reflection
// that gives it, the noise resistance in ohm.
struct NoiseParameters {
    double fmin;
    Complex gamma_opt;
    double rn_ohm;
};

// The noise factor (a ratio) with a source of reflection gamma_s:
// F = Fmin + 4 rn |Γs − Γopt|² / ((1 − |Γs|²) |1 + Γopt|²), rn = Rn/z0.
double noise_factor(const NoiseParameters& n, Complex gamma_s, double z0 = 50);

// The same two-port's noise parameters with port 2 as the input (the ports
// turned), through its noise correlation matrix, given its S-parameters at
// that frequency.
NoiseParameters turned_to_port2(const NoiseParameters& n, const SParameters& s, double z0 = 50);

// The chain form's correlation matrix of the noise parameters, and back.
Matrix2 chain_correlation(const NoiseParameters& n, double z0 = 50);
NoiseParameters noise_parameters(const Matrix2& chain_correlation, double z0 = 50);

// A correlation matrix c carried into another form: T c T^H.
Matrix2 transformed(const Matrix2& c, const Matrix2& t);
// The correlation matrices of one two-port in its Y, Z and chain forms; y,
// z and a are its own matrices in siemens and ohm.
Matrix2 y_correlation_from_chain(const Matrix2& ca, const Matrix2& y);
Matrix2 chain_correlation_from_y(const Matrix2& cy, const Matrix2& a);
Matrix2 z_correlation_from_chain(const Matrix2& ca, const Matrix2& z);
Matrix2 chain_correlation_from_z(const Matrix2& cz, const Matrix2& a);
// Between the Y and Z forms: C_Z = Z C_Y Z^H, C_Y = Y C_Z Y^H.
inline Matrix2 z_correlation_from_y(const Matrix2& cy, const Matrix2& z) { return transformed(cy, z); }
inline Matrix2 y_correlation_from_z(const Matrix2& cz, const Matrix2& y) { return transformed(cz, y); }
// The thermal noise at T0 of a passive network of Y (or Z) matrix m: the
// Hermitian part of m, in m's units. A lossless network adds none.
Matrix2 passive_correlation(const Matrix2& m);

// A noise line of a Touchstone file as noise parameters in a 50 ohm system
// (Γopt renormalised from the file's reference, Rn from its normalised
// value to ohm).
NoiseParameters noise_parameters(const touchstone::NoisePoint& p);
// The noise parameters at ghz: the file's line at that frequency within
// the rule of touchstone::same_frequency, between two lines their
// interpolation as touchstone::interpolated interpolates, outside the
// lines' range none.
std::optional<NoiseParameters> noise_at(const std::vector<touchstone::NoisePoint>& points, double ghz);
// A line left out of points (as not physical) that would stand between ghz
// and the lines noise_at takes there, so that noise_at would bridge it (or
// reach past the lines' range where it stands): no noise data at ghz then.
// Null where ghz is at a line of points, or no line left out is that near.
const touchstone::NoisePoint* left_out_near(const std::vector<touchstone::NoisePoint>& points,
                                            const std::vector<touchstone::NoisePoint>& left_out, double ghz);

}  // namespace mirdal::twoport
