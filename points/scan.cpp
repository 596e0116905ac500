#include "points/scan.h"

#include <cmath>

#include "microstrip/line.h"
#include "recio/stream.h"

namespace mirdal::points {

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
PointDesign scan_row(DesignState& s, const touchstone::NetworkPoint* p, const MicrostripLine* line) {
    PointDesign row;
    auto keep_port = [&](PortResult& r) { r = {true, s.GNMAX, s.BG, s.B0, s.DIST}; };
    bool three_admittances = false;
    try {
        if (p) answer(s.FREQ, p->freq_ghz, kFrequencyField, 59);
        row.has_frequency = true;
        row.FREQ = s.FREQ;
        guide_wavelength(s, line);
        row.has_wavelength = true;
        row.WLG = s.WLG;
        // A wavelength the formula gives beyond its physical range; where it
        // gives none, the fault says why.
        row.beyond_line_model = !microstrip::within_dispersion_range(line ? *line : kBuiltinLine, s.FREQ);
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

PointDesign run_steps(DesignState& s, const MicrostripLine* line) { return scan_row(s, nullptr, line); }

PointDesign design_point(const touchstone::NetworkPoint& p, int config, const MicrostripLine* line) {
    DesignState s;
    s.ICONF = config;
    return scan_row(s, &p, line);
}

namespace {

// The steps of a design by their statements, for a fault the table below
// does not name more closely.
struct Step {
    int first, last;
    const char* name;
};

constexpr Step kSteps[] = {
    {51, 51, "the bias answer"},
    {59, 59, "the frequency answer"},
    {68, 79, "the guide wavelength"},
    {90, 120, "the S-parameter answers"},
    {126, 167, "the stability factor and the admittance parameters"},
    {175, 215, "the one-susceptance design for an output on port 2"},
    {236, 274, "the resonator analysis for an output on port 2"},
    {275, 303, "the one-susceptance design for an output on port 1"},
    {309, 339, "the resonator analysis for an output on port 1"},
    {344, 393, "the indefinite admittance matrix"},
    {394, 467, "the three-admittance design"},
};

// The answers by the statements that read them, for a refusal.
struct AnswerRead {
    int statement;
    const char* name;
};

constexpr AnswerRead kAnswerReads[] = {
    {51, "bias"},           {59, "frequency"},      {100, "S11 amplitude"}, {101, "S11 phase"},
    {107, "S21 amplitude"}, {108, "S21 phase"},     {113, "S12 amplitude"}, {114, "S12 phase"},
    {119, "S22 amplitude"}, {120, "S22 phase"},
};

// What a fault means for the engineer: by its code and the statements where
// it arises (up to four ranges), the first that applies; kZeroDivisor is
// either division fault (a nonzero or a zero over zero).
struct Meaning {
    int code;
    struct {
        int first, last;
    } at[4];
    const char* words;
};

constexpr int kDataFormat = 1236, kDivide = 2100, kOverflow = 2101, kSine = 2102, kPower = 2133,
              kIndefinite = 2136, kZeroDivisor = -1;

constexpr Meaning kMeanings[] = {
    // The guide wavelength.
    {kDivide, {{74, 74}}, "the line model's dispersion term is zero at this frequency: no guide wavelength"},
    {kDivide, {{76, 76}}, "frequency 0: no guide wavelength and no design"},
    {kPower, {{76, 76}},
     "the line model's effective permittivity is negative at this frequency: no guide wavelength and no design"},
    {kOverflow, {{68, 75}}, "frequency too high for the line model: its dispersion term overflows"},
    {kOverflow, {{76, 76}}, "frequency too low: the guide wavelength is beyond the Real range"},
    // The characterisation.
    {kSine, {{134, 137}}, "a phase beyond the range of the sine (about 7.7E9 degrees): no S-parameters"},
    {kZeroDivisor, {{143, 143}}, "S21 or S12 is zero (no transmission one way): no stability factor K and no design"},
    {kOverflow, {{141, 143}}, "S-parameters too large or S21 S12 too small: K is beyond the Real range"},
    {kZeroDivisor, {{153, 156}},
     "(1 + S11)(1 + S22) = S12 S21 (a matched through line, for one): no admittance parameters and no design"},
    // The one-susceptance design.
    {kZeroDivisor, {{185, 185}},
     "Y21 Y12 is real and negative (to Real precision): the first candidate for an output on port 2 needs an "
     "infinite BG"},
    {kZeroDivisor, {{187, 187}},
     "Y21 Y12 is real and positive (to Real precision): the second candidate for an output on port 2 needs an "
     "infinite BG"},
    {kZeroDivisor, {{186, 188}}, "Y11 has no real part: no candidate conductance for the output on port 2"},
    {kZeroDivisor, {{275, 275}},
     "Y21 Y12 is real and negative (to Real precision): the first candidate for an output on port 1 needs an "
     "infinite BG"},
    {kZeroDivisor, {{277, 277}},
     "Y21 Y12 is real and positive (to Real precision): the second candidate for an output on port 1 needs an "
     "infinite BG"},
    {kZeroDivisor, {{276, 278}}, "Y22 has no real part: no candidate conductance for the output on port 1"},
    {kZeroDivisor, {{207, 207}}, "the terminated port's admittance with BG is zero: no output susceptance B0 on port 2"},
    {kZeroDivisor, {{296, 296}}, "the terminated port's admittance with BG is zero: no output susceptance B0 on port 1"},
    // The lines typed to design: the sweep and the trials.
    {1298, {{0, 9999}}, "the input ended while an answer was awaited"},
    {1273, {{0, 9999}}, "a line of 132 characters or more"},
    {kDataFormat, {{241, 241}, {312, 312}}, "the sweep line is not S11 MAX, S11 MIN and a count, such as 0.9,0.,3"},
    {kDataFormat, {{261, 261}, {328, 328}}, "the trial line is not RHO and a distance, such as 0.5,3.778"},
    {1274, {{241, 241}, {312, 312}}, "the sweep count is not a whole number"},
    // The resonator analysis (design only).
    {kZeroDivisor, {{243, 243}, {313, 313}}, "sweep count 0: the sweep has no step"},
    {kZeroDivisor, {{246, 246}, {264, 264}, {316, 316}, {330, 330}}, "RHO = 1: the resonator's resistance is infinite"},
    {kSine, {{247, 247}, {265, 265}, {317, 317}, {331, 331}},
     "a distance of millions of wavelengths: beyond the range of the tangent"},
    // The three-admittance design.
    {kIndefinite, {{409, 409}}, "reciprocal device (Y12 = Y21): no three-admittance design"},
    {kDivide, {{409, 409}}, "Y12 - Y21 is a real number: no three-admittance design"},
    {kZeroDivisor, {{432, 440}},
     "the emitter's auto-conductance Y(1,1) is zero: no load design between base and collector nor after it"},
    {kZeroDivisor, {{447, 447}},
     "the base's auto-conductance Y(2,2) is zero: no load design between emitter and collector nor after it"},
    {kZeroDivisor, {{459, 459}}, "the collector's auto-conductance Y(3,3) is zero: no load design between base and emitter"},
};

bool applies(const Meaning& m, int code, int statement) {
    if (m.code != code && !(m.code == kZeroDivisor && (code == kDivide || code == kIndefinite))) return false;
    for (const auto& span : m.at)
        if (span.last > 0 && statement >= span.first && statement <= span.last) return true;
    return false;
}

const char* step_of(int statement) {
    for (const Step& s : kSteps)
        if (statement >= s.first && statement <= s.last) return s.name;
    return nullptr;
}

}  // namespace

std::string fault_text(int code, int statement, const std::string& message) {
    std::string words;
    if (code == kDataFormat)
        for (const AnswerRead& a : kAnswerReads)
            if (a.statement == statement)
                words = std::string(a.name) + " beyond the Real range (about 3.4E38): its field refuses the answer";
    for (const Meaning& m : kMeanings)
        if (words.empty() && applies(m, code, statement)) words = m.words;
    if (words.empty()) {
        // The run's own message, and for a numeric fault the step it ended:
        // "REAL math overflow in the three-admittance design".
        words = trimmed(message);
        if (const char* step = step_of(statement); step && code >= 2000) words += std::string(" in ") + step;
    }
    return words + " (error " + std::to_string(code) + " at " + std::to_string(statement) + ")";
}

std::string status_text(const PointDesign& row) {
    const std::string mark = row.beyond_line_model ? kBeyondLineModel : "";
    if (row.fault) return fault_text(row.code, row.statement, row.message) + mark;
    if (row.inactive) return "average auto-conductance below zero: the three-admittance design does not apply" + mark;
    return "ok" + mark;
}

plot::PlotPoint plot_point(const touchstone::NetworkPoint& p, const PointDesign& row) {
    plot::PlotPoint q{};
    q.freq_ghz = p.freq_ghz;
    // What the design computed before a fault stands; the rest is a gap.
    if (row.has_k) q.k = row.K;
    if (row.port2.done) {
        q.gnmax_port2 = row.port2.GNMAX;
        q.dist_port2 = row.port2.DIST;
    }
    if (row.port1.done) {
        q.gnmax_port1 = row.port1.GNMAX;
        q.dist_port1 = row.port1.DIST;
    }
    if (row.has_gav) q.gav = row.GAV;
    q.no_three_admittance = row.inactive;
    q.fragile = row.fragile == FragileMark::fragile;
    std::optional<double> plot::PlotPoint::*const gmaxl[] = {&plot::PlotPoint::gmaxl_bc, &plot::PlotPoint::gmaxl_ec,
                                                           &plot::PlotPoint::gmaxl_be};
    for (int load = 0; load < row.loads.done; ++load) q.*gmaxl[load] = row.loads.GMAXL[load];
    return q;
}

}  // namespace mirdal::points
