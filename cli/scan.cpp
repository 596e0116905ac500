#include "cli/scan.h"

#include <cmath>

namespace mirdal::cli {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

DesignState answered_state(const touchstone::NetworkPoint& p, int config, int& refused) {
    DesignState s;
    refused = 0;
    auto answer = [&](Real& q, double x, RealField field, int statement) {
        q = field_value(x, field);
        if (std::isinf(q) && refused == 0) refused = statement;
    };
    answer(s.FREQ, p.freq_ghz, kFrequencyField, 59);
    s.ICONF = config;
    answer(s.A11, p.s11.mag, kParameterField, 100);
    answer(s.P11, p.s11.deg, kParameterField, 101);
    answer(s.A21, p.s21.mag, kParameterField, 107);
    answer(s.P21, p.s21.deg, kParameterField, 108);
    answer(s.A12, p.s12.mag, kParameterField, 113);
    answer(s.P12, p.s12.deg, kParameterField, 114);
    answer(s.A22, p.s22.mag, kParameterField, 119);
    answer(s.P22, p.s22.deg, kParameterField, 120);
    return s;
}

ScanRow design_row(const touchstone::NetworkPoint& p, int config, const MicrostripLine* line) {
    int refused;
    DesignState s = answered_state(p, config, refused);
    if (refused == 0) return run_steps(s, line);
    // The typed run stops at the read, with the frequency read if it was.
    ScanRow row;
    row.FREQ = refused > 59 ? s.FREQ : 0;
    row.fault = true;
    row.message = "Data format error in file USER";
    row.code = 1236;
    row.statement = refused;
    return row;
}

ScanRow run_steps(DesignState& s, const MicrostripLine* line) {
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
