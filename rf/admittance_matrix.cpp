// The 3 x 3 indefinite admittance matrix Y of the device, node 1 = emitter
// (source), node 2 = base (gate), node 3 = collector (drain), formed from the
// two-port parameters for the configuration ICONF.
#include "rf/steps.h"

namespace mirdal {

namespace {

// -(A + B), part by part.
Complex negated_sum(Complex a, Complex b) { return rnd(-(CExt(a) + b)); }

}  // namespace

void admittance_matrix(DesignState& s) {
    auto& Y = s.Y;  // Y[I-1][J-1]
    at(344);
    const int sign = isub(s.ICONF, 2);
    const char* heading;
    int heading_at[2];
    // Each assignment bears the next statement number from first_at on.
    int n;
    auto next = [&n] { at(n++); };
    if (sign < 0) {  // common base: port 1 the emitter, port 2 the collector
        n = 351;
        next(); Y[0][0] = s.Y11;
        next(); Y[2][0] = s.Y21;
        next(); Y[1][0] = negated_sum(s.Y11, s.Y21);
        next(); Y[0][2] = s.Y12;
        next(); Y[0][1] = negated_sum(s.Y12, s.Y11);
        next(); Y[2][2] = s.Y22;
        next(); Y[1][2] = negated_sum(s.Y22, s.Y12);
        next(); Y[2][1] = negated_sum(s.Y22, s.Y21);
        next(); Y[1][1] = negated_sum(Y[2][1], Y[0][1]);
        heading = "(1H0,15X,'Y(I,J) MATRIX FROM CB OR CG')";
        heading_at[0] = 360;
    } else if (sign == 0) {  // common emitter: port 1 the base, port 2 the collector
        n = 364;
        next(); Y[1][1] = s.Y11;
        next(); Y[1][2] = s.Y12;
        next(); Y[2][1] = s.Y21;
        next(); Y[2][2] = s.Y22;
        next(); Y[1][0] = negated_sum(s.Y11, s.Y12);
        next(); Y[2][0] = negated_sum(s.Y21, s.Y22);
        next(); Y[0][1] = negated_sum(s.Y11, s.Y21);
        next(); Y[0][2] = negated_sum(s.Y12, s.Y22);
        next(); Y[0][0] = negated_sum(Y[0][1], Y[0][2]);
        heading = "(1H0,15X,'Y(I,J) MATRIX FROM CE OR CS')";
        heading_at[0] = 373;
    } else {  // common collector: port 1 the base, port 2 the emitter
        n = 377;
        next(); Y[0][0] = s.Y22;
        next(); Y[0][1] = s.Y21;
        next(); Y[1][0] = s.Y12;
        next(); Y[1][1] = s.Y11;
        next(); Y[0][2] = negated_sum(s.Y22, s.Y21);
        next(); Y[1][2] = negated_sum(s.Y12, s.Y11);
        next(); Y[2][0] = negated_sum(s.Y22, s.Y12);
        next(); Y[2][1] = negated_sum(s.Y21, s.Y11);
        next(); Y[2][2] = negated_sum(Y[2][0], Y[2][1]);
        heading = "(1H0,15X,'Y(I,J) MATRIX FROM CC OR CD')";
        heading_at[0] = 386;
    }
    heading_at[1] = heading_at[0] + 1;
    at(heading_at[0]);
    write(console, heading);
    at(heading_at[1]);
    write(report, heading);

    at(389);
    for (const auto& row : Y) {
        at(390);
        write(console, "(1H0,3(4X,2(F8.3)))", row[0], row[1], row[2]);
        at(391);
        write(report, "(1H0,3(4X,2(F8.3)))", row[0], row[1], row[2]);
    }
}

}  // namespace mirdal
