// Three-admittance oscillator design for K >= 1, from the indefinite
// admittance matrix Y: activity check, branch admittances, base
// susceptances and the three maximum-load designs.
#include "rf/steps.h"

namespace mirdal {

namespace {

// Hands a finished load design to the caller who asked for it.
void record_load(const DesignState& s, LoadResults* loads) {
    if (!loads) return;
    loads->BADD[loads->done] = s.BADD;
    loads->BTOT[loads->done] = s.BTOT;
    loads->GMAXL[loads->done] = s.GMAXL;
    ++loads->done;
}

// A load between emitter and collector or between base and emitter, at
// statements first_at (heading) to first_at + 11: GMAXL, BADD and BTOT
// after the heading, then their three lines.

void load_design(DesignState& s, const char* heading, int first_at, Real G, Real base_susceptance,
                 LoadResults* loads) {
    write_both(first_at, first_at + 1, heading);
    at(first_at + 3);
    s.GMAXL = rnd(Ext(s.DD) / G);
    at(first_at + 4);
    s.BADD = rnd(-(Ext(s.RR) * s.GMAXL));
    at(first_at + 5);
    s.BTOT = rnd(Ext(s.BADD) + base_susceptance);
    write_both(first_at + 6, first_at + 7, "(1H0,'ADDITIONAL SUSCEPTANCE=',F8.3)", s.BADD);
    write_both(first_at + 8, first_at + 9, "(1H0,'TOTAL SUSCEPTANCE=',F8.3)", s.BTOT);
    write_both(first_at + 10, first_at + 11, "(1H0,'MAXIMUM CONDUCTANCE=',F8.3)", s.GMAXL);
    record_load(s, loads);
}

}  // namespace

void three_admittance_design(DesignState& s, LoadResults* loads) {
    const auto& Y = s.Y;
    at(394);
    s.GAV = rnd((Ext(Y[0][0].re) + Y[1][1].re + Y[2][2].re) / 3);
    at(395);
    if (s.GAV < 0) {
        write_both(396, 397, "(1H0,2X,'AVERAGE AUTO-CONDUCTANCE <0, INACTIVE DEVICE')");
        at(399);
        return;
    }

    const Complex half{0.5f, 0.0f};
    at(400);
    s.YBC = cmul(rnd((CExt(Y[1][1]) + Y[2][2]) - Y[0][0]), half);
    at(401);
    s.YCE = cmul(rnd((CExt(Y[2][2]) + Y[0][0]) - Y[1][1]), half);
    at(402);
    s.YBE = cmul(rnd((CExt(Y[0][0]) + Y[1][1]) - Y[2][2]), half);
    at(403);
    s.YA = cmul(rnd(CExt(Y[0][1]) - Y[1][0]), half);
    const Real GBC = s.YBC.re, GCE = s.YCE.re, GBE = s.YBE.re;
    at(404);
    s.DD = ipow(s.YA.im, 2);
    at(405);
    s.DD = rnd(Ext(s.DD) - ((Ext(GBC) * GCE + Ext(GBE) * GCE) + Ext(GBE) * GBC));
    at(409);
    s.RR = rnd(Ext(s.YA.re) / s.YA.im);

    write_both(410, 411, "(//,1H0,'BASE SUSCEPTANCES OF THE NETWORK')");
    at(413);
    s.BBC = rnd(-(Ext(s.RR) * GBC) - s.YBC.im);
    at(414);
    s.BEC = rnd(-(Ext(s.RR) * GCE) - s.YCE.im);
    at(415);
    s.BEB = rnd(-(Ext(s.RR) * GBE) - s.YBE.im);
    write_both(416, 417, "(//,1H0,'BBC=',2X,F8.3)", s.BBC);
    write_both(419, 420, "(1H0,'BEC=',2X,F8.3)", s.BEC);
    write_both(422, 423, "(1H0,'BEB=',2X,F8.3)", s.BEB);

    // Load between base and collector; G is the auto-conductance of the
    // emitter. Its heading goes to the report first.
    at(429);
    write(report, "(//,1H0,'MAXIMUM LOAD BETWEEN BASE AND COLLECTOR (G AND D)')");
    at(430);
    write(console, "(//,1H0,'MAXIMUM LOAD BETWEEN BASE AND COLLECTOR (G AND D)')");
    at(432);
    s.BADD = rnd(-((Ext(s.DD) / Y[0][0].re) * s.RR));
    at(433);
    s.BTOT = rnd(Ext(s.BBC) + s.BADD);
    write_both(434, 435, "(1H0,'ADDITIONAL SUSCEPTANCE=',F8.3)", s.BADD);
    write_both(437, 438, "(1H0,'TOTAL SUSCEPTANCE=',F8.3)", s.BTOT);
    at(440);
    s.GMAXL = rnd(Ext(s.DD) / Y[0][0].re);
    write_both(441, 442, "(1H0,'MAXIMUM CONDUCTANCE=',F8.3)", s.GMAXL);
    record_load(s, loads);

    // Loads between emitter and collector (G of the base) and between base
    // and emitter (G of the collector).
    load_design(s, "(1H0,'MAXIMUM LOAD BETWEEN  EMITTER AND COLL. (S AND D)')", 444, Y[1][1].re, s.BEC, loads);
    load_design(s, "(1H0,'MAXIMUM LOAD BETWEEN BASE AND EMITTER (G AND S)')", 456, Y[2][2].re, s.BEB, loads);
}

}  // namespace mirdal
