/*
 * Reads the log and waveform of an ngspice run into one result. The log's measurements come first,
 * because the waveform's harmonics are taken at the frequency measured there. A fitted deck, or a
 * log without that frequency, ends the work before the waveform is read.
 */
#include "circuit/simulation.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <vector>

namespace mirdal::circuit {

// Fourier integral by the trapezoidal rule over uneven time steps, giving the peak amplitude of
// harmonic k. Over whole periods the constant part and the other harmonics integrate to nearly
// zero. At 1 GHz, from 0 to 10.5 ns gives 10 periods, starting at 0.5 ns. Less than one period
// gives 0; t and v must be equally long.
double harmonic_amplitude(const std::vector<double>& t, const std::vector<double>& v, double f, int k, double from,
                          double to) {
    // Whole periods ending at `to`.
    const double periods = std::floor((to - from) * f);
    if (periods < 1) return 0;
    const double start = to - periods / f;
    std::complex<double> sum = 0;
    double span = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i] <= start || t[i - 1] >= to) continue;
        const double a = std::max(t[i - 1], start), b = std::min(t[i], to);
        // Also skips repeated time points, which would divide by zero in the interpolation below.
        if (!(b > a)) continue;
        auto at = [&](double x) {
            const double w = (x - t[i - 1]) / (t[i] - t[i - 1]);
            const double value = v[i - 1] + w * (v[i] - v[i - 1]);
            return value * std::polar(1.0, -2 * std::numbers::pi * k * f * x);
        };
        sum += (at(a) + at(b)) * ((b - a) / 2);
        span += b - a;
    }
    return span > 0 ? 2 * std::abs(sum) / span : 0;
}

Simulation read_simulation(const Deck& deck, const std::string& log, const std::string& waveform) {
    Simulation s;
    s.fitted = deck.fitted;
    s.expected_growth_per_s = deck.expected_growth_per_s;
    s.expected_ghz = deck.expected_ghz;
    s.ran = true;
    std::optional<double> check_power_w;
    // ngspice writes each measurement as a line "name = value".
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
        std::size_t i = 0;
        while (i < l.size() && (std::isalnum(static_cast<unsigned char>(l[i])) || l[i] == '_')) ++i;
        const std::string name = l.substr(0, i);
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
        if (name.empty() || i == l.size() || l[i] != '=') continue;
        // std::from_chars takes no leading plus sign, so it is skipped with the blanks.
        ++i;
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == '+')) ++i;
        double value = 0;
        const auto [end, error] = std::from_chars(l.data() + i, l.data() + l.size(), value);
        // A failed or non-finite measurement leaves its field empty, which the tests below rely
        // on.
        if (error != std::errc() || !std::isfinite(value)) continue;
        if (name == "growth_per_s") s.growth_per_s = value;
        else if (name == "frequency_hz") s.frequency_hz = value;
        else if (name == "start_frequency_hz") s.start_frequency_hz = value;
        else if (name == "load_power_w") s.load_power_w = value;
        else if (name == "check_power_w") check_power_w = value;
    }
    // A ratio of powers, hence 10 log10: 2 mW against a check of 1 mW gives about 3 dB.
    if (s.load_power_w && check_power_w && *s.load_power_w > 0 && *check_power_w > 0)
        s.bias_change_db = 10 * std::log10(*s.load_power_w / *check_power_w);
    // One of the two measurements is enough to go on.
    if (!s.growth_per_s && !s.frequency_hz) {
        s.why_not = "ngspice gave no measurement of the deck (its log says why)";
        return s;
    }
    if (deck.fitted || !s.frequency_hz) return s;
    std::vector<double> t, v;
    std::istringstream in(waveform);
    double a = 0, b = 0;
    while (in >> a >> b)
        if (a >= deck.measure_from_s) {
            t.push_back(a);
            v.push_back(b);
        }
    const double one = harmonic_amplitude(t, v, *s.frequency_hz, 1, deck.measure_from_s, deck.stop_s);
    // The same whole number of periods ending at the middle of the last part
    // and at its end (half a period spare, so that rounding keeps them all).
    const double middle = (deck.measure_from_s + deck.stop_s) / 2;
    // With the last part from 100 to 200 ns at 1 GHz, the middle is 150 ns, periods is 50 and the
    // window 50.5 ns, which harmonic_amplitude cuts back to 50 periods.
    const double periods = std::floor((deck.stop_s - middle) * *s.frequency_hz), spare = 0.5 / *s.frequency_hz;
    const double window = periods / *s.frequency_hz + spare;
    const double first_half = harmonic_amplitude(t, v, *s.frequency_hz, 1, middle - window, middle),
                 second_half = harmonic_amplitude(t, v, *s.frequency_hz, 1, deck.stop_s - window, deck.stop_s);
    if (periods >= 1 && first_half > 0 && second_half > 0)
        s.load_growth_db = 20 * std::log10(second_half / first_half);
    // Both levels are relative to the fundamental, so it must not be zero; a harmonic of a tenth
    // its amplitude reads -20.
    if (one > 0) {
        s.second_dbc = 20 * std::log10(harmonic_amplitude(t, v, *s.frequency_hz, 2, deck.measure_from_s, deck.stop_s) / one);
        s.third_dbc = 20 * std::log10(harmonic_amplitude(t, v, *s.frequency_hz, 3, deck.measure_from_s, deck.stop_s) / one);
    }
    return s;
}

}  // namespace mirdal::circuit
