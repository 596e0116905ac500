// One-susceptance oscillator design for K < 1: the negative-conductance design
// for an output on port 2 and on port 1, and the analysis of the real
// dielectric resonator that terminates the other port.
#include "rf/steps.h"

namespace mirdal {

namespace {

// What differs between the two output ports: the statement numbers, the
// texts, and which port is terminated (t) and which is the output (o).
struct PortDesign {
    Real DesignState::*Gt;
    Real DesignState::*Bt;
    Real DesignState::*Go;
    Real DesignState::*Bo;
    Real DesignState::*bg_first;
    Real DesignState::*gn_first;
    Real DesignState::*bg_second;
    Real DesignState::*gn_second;
    int bg_first_at, gn_first_at, bg_second_at, gn_second_at;
    const char* candidates;
    int candidates_at[2];
    int choice_at;
    const char* second_wins;
    int second_at[4];  // GNMAX, BG, message console, message report
    const char* first_wins;
    int first_at[4];
    const char* heading;
    int heading_at[2];
    int b0_at;
    int gnmax_line_at[2];
    int arctangent_at, add_pi_at, dist_at;
    int dist_line_at[2];
};

const PortDesign kPort2 = {
    &DesignState::G11, &DesignState::B11, &DesignState::G22, &DesignState::B22,
    &DesignState::BG1, &DesignState::GN1, &DesignState::BG2, &DesignState::GN2,
    185, 186, 187, 188,
    "(1H0,'NEG. CONDUCTANCES :GN1= ',F8.3,'  GN2=',F8.3)", {189, 190},
    192,
    "(1H0,'GN2 MORE NEG. THAN GN1, GNMAX=GN2')", {193, 194, 195, 196},
    "(1H0,'GN1 MORE NEG. THAN  GN2, GNMAX=GN1')", {199, 200, 201, 202},
    "(1H0,'CIRCUIT PARAMETERS FOR AN OUTPUT ON PORT 2')", {204, 205},
    207, {208, 209}, 211, 212, 213, {214, 215}};

const PortDesign kPort1 = {
    &DesignState::G22, &DesignState::B22, &DesignState::G11, &DesignState::B11,
    &DesignState::BG3, &DesignState::GN3, &DesignState::BG4, &DesignState::GN4,
    275, 276, 277, 278,
    "(///,1H0,'NEGATIVE CONDUCTANCES: GN3=',F8.3,5X,'GN4=',F8.3)", {279, 280},
    282,
    "(1H0,'GN4 MORE NEG. THAN GN3, GNMAX=GN4')", {283, 284, 285, 286},
    "(1H0,'GN3 MORE NEG. THAN GN4, GNMAX=GN3')", {288, 289, 290, 291},
    "(1H0,'CIRCUIT PARAMETERS FOR AN OUTPUT ON PORT 1')", {293, 294},
    296, {297, 298}, 299, 300, 301, {302, 303}};

// Statement numbers of one resonator pass. A point evaluation runs ZL,
// tangent, ZIN, YIN, Q, BOUT and GNEG at seven consecutive numbers.
struct PortAnalysis {
    int heading_at[2];  // report, console
    int prompt_at, read_at, step_at, loop_at, rho_at;
    int sweep_point_at;
    int sweep_line_at[2];  // console, report
    int sweep_zin_at;
    int trial_prompt_at, trial_read_at, trial_test_at;
    int trial_point_at;
    int trial_line_at[2];
    int trial_zin_at;
};

const PortAnalysis kAnalysis2 = {{236, 237}, 239, 241, 243, 244, 245, 246, {253, 254}, 256,
                                 259,        261, 263, 264, {271, 272}, 273};
const PortAnalysis kAnalysis1 = {{309, 310}, 311, 312, 313, 314, 315, 316, {323, 324}, 325,
                                 327,        328, 329, 330, {337, 338}, 339};

// The point evaluation for a reflection magnitude RHO at the distance d.
void evaluate_point(DesignState& s, int output_port, Real d, int first_at) {
    const Complex Yt = output_port == 2 ? s.Y11 : s.Y22;
    at(first_at);
    s.ZL = rnd((((Ext(100) * s.RHO) / (Ext(1) - s.RHO)) + 50) / 50);
    at(first_at + 1);
    const Real t = tangent(rnd((Ext(d) * 6.2832f) / s.WLG));
    at(first_at + 2);
    s.ZIN = cdiv(Complex{s.ZL, t}, Complex{1, rnd(Ext(t) * s.ZL)});
    at(first_at + 3);
    s.YIN = cdiv(Complex{1, 0}, s.ZIN);
    at(first_at + 4);
    const Complex Q = cdiv(cmul(s.Y21, s.Y12), rnd(CExt(Yt) + s.YIN));
    at(first_at + 5);
    s.BOUT = rnd(Ext(output_port == 2 ? s.B22 : s.B11) - Q.im);
    at(first_at + 6);
    s.GNEG = rnd(Ext(output_port == 2 ? s.G22 : s.G11) - Q.re);
}

constexpr const char* kRhoLine = "(/,' RHO=',F6.3,3X,'GNEG=',F6.3,3X,'BOUT=',F6.3)";

}  // namespace

void one_susceptance_entry(DesignState& s) {
    write_both(175, 176, "(1H0,'ONE SUSCEPTANCE NETWORK CALCULATION')");
    at(178);
    s.G11 = s.Y11.re;
    at(179);
    s.G22 = s.Y22.re;
    at(180);
    s.B11 = s.Y11.im;
    at(181);
    s.B22 = s.Y22.im;
    at(182);
    const Complex product = cmul(s.Y21, s.Y12);
    s.YPR = product.re;
    at(183);
    s.YPM = cabs(product);
    at(184);
    s.YPI = product.im;
}

void one_susceptance_design(DesignState& s, int output_port) {
    const PortDesign& p = output_port == 2 ? kPort2 : kPort1;
    const Real Gt = s.*p.Gt, Bt = s.*p.Bt, Go = s.*p.Go, Bo = s.*p.Bo;
    at(p.bg_first_at);
    s.*p.bg_first = rnd(-Ext(Bt) + (Ext(Gt) * s.YPI) / (Ext(s.YPR) + s.YPM));
    at(p.gn_first_at);
    s.*p.gn_first = rnd(Ext(Go) - (Ext(s.YPR) + s.YPM) / (Ext(2) * Gt));
    at(p.bg_second_at);
    s.*p.bg_second = rnd(-Ext(Bt) + (Ext(Gt) * s.YPI) / (Ext(s.YPR) - s.YPM));
    at(p.gn_second_at);
    s.*p.gn_second = rnd(Ext(Go) - (Ext(s.YPR) - s.YPM) / (Ext(2) * Gt));
    write_both(p.candidates_at[0], p.candidates_at[1], p.candidates, s.*p.gn_first, s.*p.gn_second);

    at(p.choice_at);
    if (s.*p.gn_second < s.*p.gn_first) {
        at(p.second_at[0]);
        s.GNMAX = s.*p.gn_second;
        at(p.second_at[1]);
        s.BG = s.*p.bg_second;
        write_both(p.second_at[2], p.second_at[3], p.second_wins);
    } else {
        at(p.first_at[0]);
        s.GNMAX = s.*p.gn_first;
        at(p.first_at[1]);
        s.BG = s.*p.bg_first;
        write_both(p.first_at[2], p.first_at[3], p.first_wins);
    }
    write_both(p.heading_at[0], p.heading_at[1], p.heading);

    // B0: the output susceptance with BG at the terminated port, whose
    // admittance is Yt + i BG.
    at(p.b0_at);
    const Complex Yt = output_port == 2 ? s.Y11 : s.Y22;
    // Y21 Y12 is YPR + i YPI, as the entry computed it.
    s.B0 = rnd(Ext(Bo) - cdiv(Complex{s.YPR, s.YPI}, Complex{Yt.re, rnd(Ext(Yt.im) + s.BG)}).im);
    write_both(p.gnmax_line_at[0], p.gnmax_line_at[1], "(1H0,5X,'GNMAX=',F8.3,'  BG=',F8.3,'  B0=',F8.3)", s.GNMAX, s.BG, s.B0);

    // The distance at which tan(6.2832 DIST / WLG) = BG, between 0 and half
    // a guide wavelength.
    at(p.arctangent_at);
    Real angle = arctangent(s.BG);
    at(p.add_pi_at);
    if (angle < 0) angle = rnd(Ext(angle) + 3.1416f);
    at(p.dist_at);
    s.DIST = rnd((Ext(angle) * s.WLG) / 6.2832f);
    write_both(p.dist_line_at[0], p.dist_line_at[1], "(1H0,'THE DISTANCE BETWEEN DR AND TRANS.=',F6.3,' MM')", s.DIST);
}

void resonator_analysis(DesignState& s, int output_port) {
    const PortAnalysis& p = output_port == 2 ? kAnalysis2 : kAnalysis1;
    at(p.heading_at[0]);
    write(report, "(/,1H0,'ADMITTANCES WITH REAL DR')");
    at(p.heading_at[1]);
    write(console, "(/,1H0,'ADMITTANCES WITH REAL DR')");

    // The sweep: NCOMP + 1 points from S11MIN in steps towards S11MAX, at the
    // distance the design has just computed.
    at(p.prompt_at);
    write(console, "(1H0,' ENTER S11 MAX, S11 MIN AND # OF COMPUTATIONS')");
    at(p.read_at);
    read("(2F6.3,I2)", s.S11MAX, s.S11MIN, s.NCOMP);
    at(p.step_at);
    s.STEP = rnd((Ext(s.S11MAX) - s.S11MIN) / s.NCOMP);
    at(p.loop_at);
    const int points = iadd(s.NCOMP, 1);
    for (int i = 1; i <= points; ++i) {
        at(p.rho_at);
        s.RHO = rnd(Ext(isub(i, 1)) * s.STEP + s.S11MIN);
        evaluate_point(s, output_port, s.DIST, p.sweep_point_at);
        write_both(p.sweep_line_at[0], p.sweep_line_at[1], kRhoLine, s.RHO, s.GNEG, s.BOUT);
        at(p.sweep_zin_at);
        write(report, "(' ZIN=',2F6.3,5X,'XIN=',2F6.3)", s.ZIN, s.YIN);
    }

    // The trial loop: typed RHO and DIST until a negative RHO.
    for (;;) {
        at(p.trial_prompt_at);
        write(console, "(1H0,'ENTER S11 AND DIST(MM),(S11<0 ==>FIN)')");
        at(p.trial_read_at);
        read("(2F6.3)", s.RHO, s.DIST);
        at(p.trial_test_at);
        if (s.RHO < 0) return;
        evaluate_point(s, output_port, s.DIST, p.trial_point_at);
        write_both(p.trial_line_at[0], p.trial_line_at[1], kRhoLine, s.RHO, s.GNEG, s.BOUT);
        at(p.trial_zin_at);
        write(report, "(' ZIN=',2F6.3,5X,'XIN=',2F6.3,3X,'DIST=',F6.3)", s.ZIN, s.YIN, s.DIST);
    }
}

}  // namespace mirdal
