#pragma once
// `mirdal scan`: the design at every network point of a file, computed as a
// typed run at that frequency computes it, without its records.
#include <optional>
#include <string>

#include "points/answers.h"
#include "rf/design_state.h"
#include "plot/scan_plot.h"
#include "recio/statement.h"
#include "rf/steps.h"
#include "touchstone/touchstone.h"

namespace mirdal::points {

// The results of one output port of the one-susceptance design.
struct PortResult {
    bool done = false;
    Real GNMAX = 0, BG = 0, B0 = 0, DIST = 0;
};

// Whether the circuits of a point's designs are fragile (scan --fragile):
// the same rule as the circuit's, at the default RHO, Q0, margin and
// tolerances.
enum class FragileMark {
    no_start,    // no design starts there as built
    not_judged,  // none is shown to start, and the count cannot judge one
    fragile,   // every design that starts is fragile
    robust,    // at least one design that starts is not
};
// "no design starts", "cannot be judged", "fragile", "not fragile"
const char* fragile_words(FragileMark m);

// The design at one frequency point: what a typed run at that frequency
// computes, as the scan shows it in a row and circuit builds it.
struct PointDesign {
    bool has_frequency = false;  // false: the frequency's answer was refused
    Real FREQ = 0;
    // FREQ lies outside the line's dispersion range: WLG and DIST have no
    // physical meaning there.
    bool beyond_line_model = false;
    bool has_wavelength = false, has_k = false;
    Real WLG = 0, K = 0;
    // K < 1: output on port 2, then on port 1.
    PortResult port2, port1;
    // K >= 1
    bool has_gav = false;
    bool has_network = false;  // the base susceptances
    bool inactive = false;
    Real GAV = 0, BBC = 0, BEC = 0, BEB = 0;
    LoadResults loads;
    // A numeric fault ends the point's design: the message and statement.
    bool fault = false;
    std::string message;
    int code = 0, statement = 0;

    // With scan --fragile, where the point's design ran to its end.
    std::optional<FragileMark> fragile;

    bool below_one() const { return has_k && K < 1.0f; }
};

// The design state as the point's answers leave it: the values the field
// rules read from the texts `mirdal design` would supply. An answer beyond
// the Real range is the typed run's data format error: refused names the
// statement that refuses the first such answer, else it is 0. Call inside a
// Session, as the two below.
DesignState answered_state(const touchstone::NetworkPoint& p, int config, int& refused);
// The wavelength, the characterisation and the design of the branch that K
// selects, from a state holding every answer. Call inside a silent Session
// (ScanSession).
PointDesign run_steps(DesignState& s, const MicrostripLine* line);
// The design of one point, in the typed run's order: the frequency's answer,
// the wavelength, the other answers, the steps; a refused answer or a fault
// ends it where it ends the typed run.
PointDesign design_point(const touchstone::NetworkPoint& p, int config, const MicrostripLine* line);

// What the plot draws of a row: nothing but the frequency for a point whose
// design faulted.
plot::PlotPoint plot_point(const touchstone::NetworkPoint& p, const PointDesign& row);

// A silent session for design_point: no records are formatted or delivered,
// and nothing is read.
class ScanSession {
public:
    ScanSession() { session_.silent = true; }

private:
    struct NoInput : ByteSource {
        long read(char*, std::size_t) override { return 0; }
    } in_;
    struct NoOutput : ByteSink {
        long write(const char*, std::size_t size) override { return static_cast<long>(size); }
    } out_;
    Session session_{in_, out_, out_};
};

// The one home of the texts of a design's end in plain words, the code and
// statement beside them: "reciprocal device (Y12 = Y21): no three-admittance
// design (error 2136 at 409)"; message is the run's own, for a fault no
// closer meaning is known of.
std::string fault_text(int code, int statement, const std::string& message);
// The texts of a row's status: "ok", the three-admittance design that does
// not apply, or the fault; kBeyondLineModel after it where the row has that
// mark.
std::string status_text(const PointDesign& row);
inline constexpr const char* kBeyondLineModel = "; beyond the line model's range: WLG and DIST not physical";

}  // namespace mirdal::points
