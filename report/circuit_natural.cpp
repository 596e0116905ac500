// The natural frequencies in the report and in the JSON of `mirdal circuit`.
#include "report/circuit_natural.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "report/circuit_report.h"
#include "report/wrap.h"

namespace mirdal::cli {

namespace {

using nlohmann::json;

// The growth comes in per microsecond and is scaled to per second, so 0.5 per us reads 5e5 /s. The
// frequency stays an ordinary one in GHz with 2 pi written out beside it, so neither part may be
// converted again.
std::string s_words(const circuit::NaturalFrequency& n) {
    return "s = " + number(n.growth_per_us() * 1e6, 5) + " /s + j 2 pi " + number(n.f_ghz(), 9) + " GHz";
}

}  // namespace

void natural_block(std::string& out, const circuit::NaturalFrequencies& n, const circuit::DeviceFit& fit) {
    // The section is dropped when there is nothing at all to tell. A non-zero fit_count without a
    // growing root still prints it, because the disagreement with the file's count below may be
    // the whole message.
    if (n.growing.empty() && n.notes.empty() && n.fit_count == 0) return;
    line(out, "  Natural frequencies off the axis, s = sigma + j 2 pi f (the device as a rational fit of its "
            "S-parameters, order " + std::to_string(fit.model.order()) + ", largest error " +
                number(fit.model.max_error) + " in S over the band; each root by Newton's method on D(s) from a "
                "crossing of the count):");
    if (fit.model.max_error > circuit::kFitTolerance)
        line(out, "    The fit's error is above " + number(circuit::kFitTolerance) +
                      ": the file's S-parameters are not those of a stable network to that accuracy (noisy or "
                      "made-up data), and the roots below are estimates.");
    // This test is independent of the error test above: a fit within tolerance can still count
    // differently, and both warnings can appear together.
    if (!n.fit_agrees)
        line(out, "    The fit's own count of D's turns over the band is " + std::to_string(n.fit_count) +
                    ", not the file's: the fit cannot be trusted there, and the roots below are shown as it finds "
                    "them.");
    const circuit::NaturalFrequency* design = n.design();
    for (const circuit::NaturalFrequency& f : n.growing) {
        std::string s = "    " + s_words(f) + ": " + (f.is_design ? "the design's" : "spurious") + ", grows " +
                        number(f.growth_per_us()) + " per us";
        // The 60 dB time is read without a test, so design_60db_ns() must hold a value whenever a
        // growing pair is marked is_design. As 60 dB is a factor of 1000 in amplitude, a growth of
        // 1 per ns needs about 6.9 ns.
        if (f.is_design)
            s += " (60 dB, from noise to its working level, in " + number(*n.design_60db_ns()) + " ns)";
        line(out, s);
    }
    // The full stop is added here, so a note must come without one.
    for (const std::string& note : n.notes) line(out, "    Note: " + note + ".");
    const circuit::NaturalFrequency* fast = n.fastest_spurious();
    if (!fast) return;
    std::string s = "    The fastest-growing spurious pair is at " + number(fast->f_ghz(), 9) + " GHz";
    // Both real parts are in the same unit, so the ratio has none: 3e8 against 1e8 reads 3 times.
    // Without a design pair among the roots there is nothing to divide by and the phrase is left
    // out.
    if (design)
        s += ", " + number(fast->s.real() / design->s.real()) + " times the design's growth rate";
    s += ": the fastest-growing mode often, but not always, takes over; a transient shows which.";
    line(out, s);
}

void add_natural_json(json& design, const circuit::NaturalFrequencies* n) {
    // Each key is set before the early return, so a design without this analysis carries the same
    // keys as one with it, holding an empty array and nulls.
    design["natural_frequencies"] = json::array();
    design["growth_60db_ns"] = nullptr;
    design["fastest_spurious_ghz"] = nullptr;
    design["fit_count"] = nullptr;
    design["fit_agrees"] = nullptr;
    if (!n) return;
    for (const circuit::NaturalFrequency& f : n->growing)
        design["natural_frequencies"].push_back({{"f_ghz", f.f_ghz()},
                                                 {"growth_per_us", f.growth_per_us()},
                                                 {"is_design", f.is_design},
                                                 {"from_crossing_ghz", f.crossing_ghz}});
    // The 60 dB time and the spurious frequency can be missing even after an analysis; their keys
    // then keep the null set above.
    if (const auto t = n->design_60db_ns()) design["growth_60db_ns"] = *t;
    if (const circuit::NaturalFrequency* fast = n->fastest_spurious()) design["fastest_spurious_ghz"] = fast->f_ghz();
    design["fit_count"] = n->fit_count;
    design["fit_agrees"] = n->fit_agrees;
}

void simulation_block(std::string& out, const circuit::Simulation& s, std::optional<double> load_power_dbm) {
    // The exits run from least to most known: not run, run without usable figures, run on the
    // linear fit, and the full set of figures. Each prints what holds at its stage and returns.
    if (!s.ran) {
        line(out, "  Simulation: " + s.why_not + ".");
        return;
    }
    line(out, "  Simulated in ngspice, the deck of " + s.design + " with " + s.model + ":");
    // After a run, a non-empty why_not means that the figures below are not to be shown, so the
    // reason stands in their place.
    if (!s.why_not.empty()) {
        line(out, "    " + s.why_not + ".");
        return;
    }
    // The simulated rate is set against the predicted one as a ratio: 9.5e7 against 1e8 reads 0.95
    // of it. Both frequencies hang on the same test, so a measured one and an expected one appear
    // together or not at all.
    if (s.growth_per_s)
        line(out, "    start-up: grows " + number(*s.growth_per_s, 5) + " per s" +
                      (s.start_frequency_hz ? " at " + number(*s.start_frequency_hz / 1e9, 7) + " GHz" : std::string()) +
                      ", against the natural frequency's " + number(s.expected_growth_per_s, 5) + " (" +
                      number(*s.growth_per_s / s.expected_growth_per_s, 4) + " of it)" +
                      (s.start_frequency_hz ? " at " + number(s.expected_ghz, 7) + " GHz" : std::string()));
    if (s.frequency_hz)
        line(out, std::string("    ") + (s.fitted ? "frequency" : "steady frequency") + " " +
                      number(*s.frequency_hz / 1e9, 7) + " GHz, against the natural frequency's " +
                      number(s.expected_ghz, 7) + " GHz");
    // A linear model has no limiting, so its swing has no final level; returning here keeps power,
    // settling and harmonics from being printed for it.
    if (s.fitted) {
        line(out, "    (the linear fit grows without bound: no steady state, power or harmonics)");
        return;
    }
    // The logarithm needs a power above zero. Watts become milliwatts first: 0.01 W is 10 mW,
    // which reads 10 dBm.
    if (s.load_power_w && *s.load_power_w > 0) {
        line(out, "    load power " + number(10 * std::log10(*s.load_power_w * 1e3)) + " dBm over the last part" +
                      (load_power_dbm ? ", against the estimate's " + number(*load_power_dbm) + " dBm" : std::string()));
        // The sign of the change picks the words and fabs drops it from the number, so -0.5 reads
        // "still falls 0.5 dB". Only a growing swing allows the remark that the power is below the
        // working level.
        if (s.load_growth_db && !s.settled())
            line(out, std::string("    not settled: the load's swing ") +
                          (*s.load_growth_db > 0 ? "still grows " : "still falls ") +
                          number(std::fabs(*s.load_growth_db)) + " dB from the first half of the last part to the "
                          "second, so that power is not the working level" +
                          (*s.load_growth_db > 0 ? " but below it" : std::string()) +
                          "; a longer .tran in the deck shows where it settles");
        // The bias has its own test beside the swing's: a load can look steady over the last part
        // while the power has moved since three quarters of the run.
        if (s.bias_change_db)
            line(out, s.bias_settled()
                          ? "    read after the bias settled: within " + number(s.kSettledDb) +
                                " dB of the power over as long a window at three quarters of the run"
                          : "    read before the bias settled: " + number(*s.bias_change_db) +
                                " dB from the power over as long a window at three quarters of the run (the bias "
                                "feeds still relax, or the swing still rises), so that power is not the working level's");
    }
    if (s.second_dbc && s.third_dbc)
        line(out, "    harmonics of the load voltage: 2nd " + number(*s.second_dbc) + " dBc, 3rd " + number(*s.third_dbc) +
                      " dBc");
}

json simulation_json(const circuit::Simulation& s) {
    // An absent figure becomes null rather than a missing key or a zero, which a reader could take
    // for a measured value.
    auto optional = [](const std::optional<double>& x) { return x ? json(*x) : json(nullptr); };
    // The keys are the same whatever the run reached. The two settled flags are null when their
    // change in dB is absent, so false means "judged and not settled", and the load power repeats
    // the text report's guard and conversion to dBm.
    return {{"ran", s.ran},
            {"why_not", s.why_not.empty() ? json(nullptr) : json(s.why_not)},
            {"design", s.design},
            {"model", s.model},
            {"fitted", s.fitted},
            {"growth_per_s", optional(s.growth_per_s)},
            {"expected_growth_per_s", s.expected_growth_per_s},
            {"start_frequency_ghz", s.start_frequency_hz ? json(*s.start_frequency_hz / 1e9) : json(nullptr)},
            {"frequency_ghz", s.frequency_hz ? json(*s.frequency_hz / 1e9) : json(nullptr)},
            {"expected_ghz", s.expected_ghz},
            {"load_power_dbm", s.load_power_w && *s.load_power_w > 0 ? json(10 * std::log10(*s.load_power_w * 1e3))
                                                                      : json(nullptr)},
            {"load_growth_db", optional(s.load_growth_db)},
            {"load_settled", s.load_growth_db ? json(s.settled()) : json(nullptr)},
            {"bias_change_db", optional(s.bias_change_db)},
            {"bias_settled", s.bias_change_db ? json(s.bias_settled()) : json(nullptr)},
            {"second_harmonic_dbc", optional(s.second_dbc)},
            {"third_harmonic_dbc", optional(s.third_dbc)}};
}

json device_fit_json(const circuit::DeviceFit& fit) {
    // The tolerance goes out beside the errors so that a reader of the JSON can make the
    // comparison natural_block makes for its warning.
    return {{"order", fit.model.order()},
            {"max_error", fit.model.max_error},
            {"rms_error", fit.model.rms_error},
            {"tolerance", circuit::kFitTolerance}};
}

}  // namespace mirdal::cli
