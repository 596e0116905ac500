#pragma once
// The design state: every named quantity of one run, zeroed at the start.
// The driver owns it; each step reads and writes it by name.
#include "numeric/complex.h"
#include "recio/statement.h"

namespace mirdal {

struct DesignState {
    // Device data entry
    Text TTYPE{};
    Real VCE = 0, IC = 0, FREQ = 0;
    int ICONF = 0;
    Real A11 = 0, P11 = 0, A21 = 0, P21 = 0, A12 = 0, P12 = 0, A22 = 0, P22 = 0;
    // Guide wavelength
    Real DISP = 0, HFAC = 0, EEFF = 0, WLG = 0;
    // S-parameter reduction
    Real DEGRAD = 0;
    Complex S11, S21, S12, S22, DELTA, DEN, Y11, Y12, Y21, Y22;
    Real K = 0;
    // Negative-conductance design
    Real G11 = 0, G22 = 0, B11 = 0, B22 = 0, YPR = 0, YPM = 0, YPI = 0;
    Real BG1 = 0, BG2 = 0, BG3 = 0, BG4 = 0, GN1 = 0, GN2 = 0, GN3 = 0, GN4 = 0;
    Real GNMAX = 0, BG = 0, B0 = 0, DIST = 0;
    // Resonator termination analysis
    Real S11MAX = 0, S11MIN = 0, STEP = 0, RHO = 0, ZL = 0, GNEG = 0, BOUT = 0;
    int NCOMP = 0;
    Complex ZIN, YIN;
    // Indefinite admittance matrix, Y[I-1][J-1]
    Complex Y[3][3];
    // Three-admittance network
    Real GAV = 0;
    Complex YBC, YCE, YBE, YA;
    Real DD = 0, RR = 0, BBC = 0, BEC = 0, BEB = 0, BADD = 0, BTOT = 0, GMAXL = 0;
};

}  // namespace mirdal
