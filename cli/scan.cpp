#include "cli/scan.h"

#include "dialogue/design_state.h"

namespace mirdal::cli {

namespace {

Real answered(double x, RealField field) { return read_field(field_text(x, field), field); }

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

ScanRow design_row(const touchstone::NetworkPoint& p, int config, const MicrostripLine* line) {
    DesignState s;
    s.FREQ = answered(p.freq_ghz, kFrequencyField);
    s.ICONF = config;
    s.A11 = answered(p.s11.mag, kParameterField);
    s.P11 = answered(p.s11.deg, kParameterField);
    s.A21 = answered(p.s21.mag, kParameterField);
    s.P21 = answered(p.s21.deg, kParameterField);
    s.A12 = answered(p.s12.mag, kParameterField);
    s.P12 = answered(p.s12.deg, kParameterField);
    s.A22 = answered(p.s22.mag, kParameterField);
    s.P22 = answered(p.s22.deg, kParameterField);

    ScanRow row;
    row.FREQ = s.FREQ;
    auto keep_port = [&](PortResult& r) { r = {true, s.GNMAX, s.BG, s.B0, s.DIST}; };
    bool three_admittances = false;
    try {
        guide_wavelength(s, line);
        row.has_wavelength = true;
        row.WLG = s.WLG;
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

std::string status_text(const ScanRow& row) {
    if (row.fault)
        return "error " + std::to_string(row.code) + " at statement " + std::to_string(row.statement) + ": " +
               row.message;
    if (row.inactive) return "inactive device";
    return "ok";
}

}  // namespace mirdal::cli
