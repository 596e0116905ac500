#include "cli/scan.h"

#include <cmath>

#include "microstrip/line.h"
#include "recio/stream.h"

namespace mirdal::cli {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The read of one supplied answer at its statement: the Real its text reads
// as, or, for a text beyond the Real range, the data format error the typed
// run stops with there.
void answer(Real& q, double x, RealField field, int statement) {
    at(statement);
    q = field_value(x, field);
    if (std::isinf(q)) raise_stream_error(14, 1236, "USER");
}

void answer_s_parameters(DesignState& s, const touchstone::NetworkPoint& p) {
    answer(s.A11, p.s11.mag, kParameterField, 100);
    answer(s.P11, p.s11.deg, kParameterField, 101);
    answer(s.A21, p.s21.mag, kParameterField, 107);
    answer(s.P21, p.s21.deg, kParameterField, 108);
    answer(s.A12, p.s12.mag, kParameterField, 113);
    answer(s.P12, p.s12.deg, kParameterField, 114);
    answer(s.A22, p.s22.mag, kParameterField, 119);
    answer(s.P22, p.s22.deg, kParameterField, 120);
}

// The steps in the typed run's order: the frequency is read, the wavelength
// computed, then the rest is read, so that a row ends where the run ends.
// With p null the state holds the answers already.
ScanRow scan_row(DesignState& s, const touchstone::NetworkPoint* p, const MicrostripLine* line) {
    ScanRow row;
    auto keep_port = [&](PortResult& r) { r = {true, s.GNMAX, s.BG, s.B0, s.DIST}; };
    bool three_admittances = false;
    try {
        if (p) answer(s.FREQ, p->freq_ghz, kFrequencyField, 59);
        row.has_frequency = true;
        row.FREQ = s.FREQ;
        row.beyond_line_model = !microstrip::within_dispersion_range(line ? *line : kBuiltinLine, s.FREQ);
        guide_wavelength(s, line);
        row.has_wavelength = true;
        row.WLG = s.WLG;
        if (p) answer_s_parameters(s, *p);
        reduce_s_parameters(s);
        at(174);
        if (s.K < 1.0f) {
            one_susceptance_entry(s);
            one_susceptance_design(s, 2);
            keep_port(row.port2);
            one_susceptance_design(s, 1);
            keep_port(row.port1);
        } else {
            three_admittances = true;
            admittance_matrix(s);
            three_admittance_design(s, &row.loads);
            row.inactive = s.GAV < 0;
        }
    } catch (const RunError& e) {
        row.fault = true;
        row.message = trimmed(e.message);
        row.code = e.code;
        row.statement = Session::current().statement;
    }
    // K is set at 143; a fault in the admittance parameters after it leaves
    // it standing.
    row.has_k = !row.fault || row.statement > 143;
    row.K = s.K;
    if (three_admittances) {
        // GAV is set at 394 and the base susceptances at 413 to 415; a fault
        // after them leaves them standing.
        row.has_gav = !row.fault || row.statement > 394;
        row.has_network = !row.inactive && (!row.fault || row.statement > 415);
        row.GAV = s.GAV;
        row.BBC = s.BBC;
        row.BEC = s.BEC;
        row.BEB = s.BEB;
    }
    return row;
}

}  // namespace

DesignState answered_state(const touchstone::NetworkPoint& p, int config, int& refused) {
    DesignState s;
    s.ICONF = config;
    refused = 0;
    try {
        answer(s.FREQ, p.freq_ghz, kFrequencyField, 59);
        answer_s_parameters(s, p);
    } catch (const RunError&) {
        refused = Session::current().statement;
    }
    return s;
}

ScanRow run_steps(DesignState& s, const MicrostripLine* line) { return scan_row(s, nullptr, line); }

ScanRow design_row(const touchstone::NetworkPoint& p, int config, const MicrostripLine* line) {
    DesignState s;
    s.ICONF = config;
    return scan_row(s, &p, line);
}

std::string status_text(const ScanRow& row) {
    const std::string mark = row.beyond_line_model ? kBeyondLineModel : "";
    if (row.fault)
        return "error " + std::to_string(row.code) + " at statement " + std::to_string(row.statement) + ": " +
               row.message + mark;
    if (row.inactive) return "inactive device" + mark;
    return "ok" + mark;
}

}  // namespace mirdal::cli
