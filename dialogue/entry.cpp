// The device data entry: prompts, reads and echoes, in their fixed order and
// on their streams. The console echoes only the type and the frequency; the
// report stream receives every entered value.
#include "dialogue/entry.h"

namespace mirdal {

namespace {

// Heading, amplitude and phase of one scattering parameter, each value from
// its own line.
void s_parameter_entry(const char* heading, int first_at, Real& amplitude, Real& phase) {
    write_both(first_at, first_at + 1, heading);
    at(first_at + 3);
    read(" (F8.3)", amplitude);
    at(first_at + 4);
    read(" (F8.3)", phase);
    at(first_at + 5);
    write(report, "(1H0,5X,2(F8.3,5X))", amplitude, phase);
}

}  // namespace

void operating_point_entry(DesignState& s) {
    at(42);
    write(console, "(1H0,'TRANSISTOR TYPE?')");
    at(44);
    read("(A)", s.TTYPE);
    write_both(46, 47, "(1H0,'THE TRANSISTOR USED IS ',A)", s.TTYPE);
    at(49);
    write(console, "(1H0,'BIAS CONDITIONS (VCE,IC) OR (VDS,ID)?')");
    at(51);
    read("(2F6.3)", s.VCE, s.IC);
    at(53);
    write(report, "(1H0,'BIAS CONDITIONS')");
    at(55);
    write(report, "(1H0,'VCE(VDS)=',F6.3,'V',3X,'IC(ID)=',F6.3,'MA')", s.VCE, s.IC);
    at(57);
    write(console, "(1H0,'OPERATING FREQUENCY (IN GHZ)')");
    at(59);
    read("(F6.3)", s.FREQ);
    write_both(61, 62, "(1H0,'THE OPERATING FREQUENCY IS ',F6.3,' GHZ')", s.FREQ);
}

void parameter_entry(DesignState& s) {
    at(84);
    write(report, "(1H0,'TRANSISTOR CONFIGURATION')");
    at(85);
    write(console, "(1H0,'TRANSISTOR CONFIGURATION')");
    write_both(87, 88, "(1H0,'1=CB,CG; 2=CE,CS; 3=CC,CD')");
    at(90);
    read("(I2)", s.ICONF);
    at(92);
    write(report, "(1H0,10X,I2)", s.ICONF);
    // In the order S11, S21, S12, S22; only the S11 heading names the unit.
    s_parameter_entry("(1H0,'S11:AMPLITUDE AND PHASE (DEGREES)')", 97, s.A11, s.P11);
    s_parameter_entry("(1H0,'S21:AMPLITUDE AND PHASE')", 104, s.A21, s.P21);
    s_parameter_entry("(1H0,'S12:AMPLITUDE AND PHASE')", 110, s.A12, s.P12);
    s_parameter_entry("(1H0,'S22:AMPLITUDE AND PHASE')", 116, s.A22, s.P22);
}

}  // namespace mirdal
