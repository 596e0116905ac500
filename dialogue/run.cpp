// The run driver: title, banner, data entry, characterisation, the branch on
// K into one of the two oscillator designs, and the stop message.
#include "dialogue/run.h"

#include "rf/design_state.h"
#include "dialogue/entry.h"
#include "rf/steps.h"

namespace mirdal {

namespace {

constexpr const char* kTitle = "(' *     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * ')";
constexpr const char* kStars = "(' *****************************************************')";
constexpr const char* kSides = "(' *                                                   *')";
constexpr const char* kThreeAdmittances = "(///,1H0,'THREE ADMITTANCES NETWORK CALCULATION')";

void drive(Session& session, DesignState& s, const RunOptions& options) {
    at(32);
    write(console, kTitle);
    at(33);
    session.open_report();
    at(34);
    write(report, kStars);
    at(36);
    write(report, kSides);
    at(38);
    write(report, kTitle);
    at(40);
    write(report, kSides);
    at(41);
    write(report, kStars);

    operating_point_entry(s);
    guide_wavelength(s, options.line);
    parameter_entry(s);
    reduce_s_parameters(s);

    at(174);
    if (s.K < 1.0f) {
        one_susceptance_entry(s);
        one_susceptance_design(s, 2);
        resonator_analysis(s, 2);
        one_susceptance_design(s, 1);
        resonator_analysis(s, 1);
    }
    at(340);
    write(console, kThreeAdmittances);
    at(341);
    if (1.0f <= s.K) {
        at(342);
        write(report, kThreeAdmittances);
        admittance_matrix(s);
        three_admittance_design(s);
    }

    // The end of the run. The report stream's last line end is written
    // before the stop message, so that a report that cannot take it is
    // reported instead of a normal end.
    at(468);
    session.stream(Unit::console).end_owed_line();
    session.stream(Unit::report).end_owed_line();
    session.stream(Unit::console).put("Stop - Program terminated.\r\n");
}

}  // namespace

RunEnd run(ByteSource& console_in, ByteSink& console_out, ByteSink& report_out, const RunOptions& options) {
    Session session(console_in, console_out, report_out);
    session.observer = options.observer;
    DesignState state;
    RunEnd end = RunEnd::normal;
    try {
        drive(session, state, options);
    } catch (const RunError& e) {
        session.report_error(e);
        end = RunEnd::error_report;
        if (options.ending) *options.ending = {e, session.statement};
    }
    session.close();
    return end;
}

}  // namespace mirdal
