#pragma once
// Two-port networks in double precision: the S, Y, Z and chain (ABCD)
// forms and their conversions, the indefinite admittance matrix of a
// three-terminal device and its change of common terminal, and an element
// in series with the common lead. S, Y and Z are normalised to the
// reference impedance z0 (Y in units of 1/z0, Z in units of z0) unless a
// function says otherwise.
#include <array>
#include <complex>

#include "touchstone/touchstone.h"

namespace mirdal::twoport {

using Complex = std::complex<double>;
// m[i][j], port i + 1 and port j + 1.
using Matrix2 = std::array<std::array<Complex, 2>, 2>;
using Matrix3 = std::array<std::array<Complex, 3>, 3>;
// The scattering parameters in a z0 system.
using SParameters = Matrix2;

Matrix2 operator+(const Matrix2& a, const Matrix2& b);
Matrix2 operator*(const Matrix2& a, const Matrix2& b);
Matrix2 operator*(Complex k, const Matrix2& a);
Matrix2 inverse(const Matrix2& a);
// The conjugate transpose.
Matrix2 adjoint(const Matrix2& a);
// The same network with its ports exchanged.
Matrix2 turned(const Matrix2& a);

// The file's point as complex S-parameters, and back.
SParameters s_parameters(const touchstone::NetworkPoint& p);
touchstone::MagAngle mag_angle(Complex c);

// The normalised admittance parameters of a two-port.
struct TwoPort {
    Complex y11, y12, y21, y22;
    Matrix2 matrix() const { return {{{y11, y12}, {y21, y22}}}; }
};
TwoPort two_port(const Matrix2& y);
TwoPort y_parameters(const touchstone::NetworkPoint& p);

Matrix2 y_from_s(const SParameters& s);
SParameters s_from_y(const Matrix2& y);
Matrix2 z_from_s(const SParameters& s);
SParameters s_from_z(const Matrix2& z);
// The chain form [[A, B], [C, D]] (V1 = A V2 + B I2, I1 = C V2 + D I2, I2
// flowing out of port 2) from the admittance form, and back; in whatever
// units the admittances are given.
Matrix2 chain_from_y(const Matrix2& y);
Matrix2 y_from_chain(const Matrix2& a);

// Rollett's stability factor K of S-parameters, (1 + |D|^2 - |S11|^2 -
// |S22|^2) / (2 |S12 S21|), D = S11 S22 - S12 S21: J. M. Rollett, "Stability
// and Power-Gain Invariants of Linear Twoports", IRE Transactions on
// Circuit Theory, vol. CT-9, no. 1, 1962, pp. 29-32.
double stability_factor(const SParameters& s);

// The one-susceptance design with the output on port output_port (1 or
// 2): the more negative of the two stationary values of the output
// conductance over a susceptance at the other port (gnmax, Y0), and that
// susceptance (bg, Y0).
struct OneSusceptance {
    double gnmax, bg;
};
OneSusceptance one_susceptance(const TwoPort& y, int output_port);

// The three terminals of the device, and the indefinite admittance matrix
// indexed by them.
enum Terminal { emitter = 0, base = 1, collector = 2 };
// The common terminal of configuration config (1 or less common base, 2
// common emitter, 3 or more common collector), and the terminals of ports
// 1 and 2 there: common base emitter and collector, common emitter base and
// collector, common collector base and emitter.
Terminal grounded_terminal(int config);
std::array<Terminal, 2> port_terminals(int config);
// The configuration whose common terminal is t.
int configuration_of(Terminal t);
// "e", "b", "c"
const char* terminal_name(Terminal t);

// The 3 x 3 indefinite matrix of a two-port matrix m measured in
// configuration config: m's elements at the ports' terminals, the common
// terminal's row and column completing zero sums. Admittance matrices and
// the noise correlation matrices of their current sources extend alike.
Matrix3 indefinite_matrix(const Matrix2& m, int config);
inline Matrix3 indefinite_matrix(const TwoPort& y, int config) { return indefinite_matrix(y.matrix(), config); }
// The two-port of an indefinite matrix with the common terminal of
// configuration config grounded.
Matrix2 grounded(const Matrix3& m, int config);

// An impedance z_lead in the lead from the common terminal to ground: in
// the impedance form, Z' = Z + z_lead [[1, 1], [1, 1]].
Matrix2 with_series_lead(const Matrix2& z, Complex z_lead);

}  // namespace mirdal::twoport
