#pragma once
// What a deck did in ngspice, read back from its log (the .meas results)
// and its waveform (time and load voltage): the start-up's growth and
// frequency, the steady frequency, the load's power and its harmonics.
#include <cmath>
#include <optional>
#include <string>

#include "circuit/deck.h"

namespace mirdal::circuit {

struct Simulation {
    bool ran = false;
    std::string why_not;  // when it did not run or gave nothing to read
    std::string design;   // its output, "B-E", "port 2"
    bool fitted = true;   // the device was the linear fit: growth and frequency only
    std::string model;    // the device in words
    std::optional<double> growth_per_s, frequency_hz, load_power_w;
    std::optional<double> start_frequency_hz;   // while it grows, still small
    std::optional<double> second_dbc, third_dbc;  // harmonics of the load voltage against its fundamental
    // How much the load's fundamental grows from the first half of the last
    // part to the second, in dB: beyond kSettledDb it has not reached its
    // working level, and the power read is below it.
    std::optional<double> load_growth_db;
    bool settled() const { return load_growth_db && std::fabs(*load_growth_db) <= kSettledDb; }
    // The load's power over the last part against the same over a window
    // ending at three quarters of the run, in dB: beyond kSettledDb the
    // bias feeds still relax, and the power was read before the bias settled.
    std::optional<double> bias_change_db;
    bool bias_settled() const { return bias_change_db && std::fabs(*bias_change_db) <= kSettledDb; }
    static constexpr double kSettledDb = 0.5;
    double expected_growth_per_s = 0, expected_ghz = 0;
};

// The results of a deck's run: `log` is ngspice's output, `waveform` what
// its wrdata wrote (time and load voltage per line).
Simulation read_simulation(const Deck& deck, const std::string& log, const std::string& waveform);

// The k-th harmonic's amplitude of v(t) over [from, to] at the fundamental
// f (Hz): the Fourier coefficient over whole periods, by the trapezoidal rule
// on the samples as they are spaced.
double harmonic_amplitude(const std::vector<double>& t, const std::vector<double>& v, double f, int k, double from,
                          double to);

}  // namespace mirdal::circuit
