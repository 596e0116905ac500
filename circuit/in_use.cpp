#include "circuit/in_use.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace mirdal::circuit {

namespace {

constexpr double kPi = std::numbers::pi;

double dbm_to_w(double dbm) { return std::pow(10.0, dbm / 10) * 1e-3; }
double w_to_dbm(double w) { return 10 * std::log10(w * 1e3); }

// The parts of the estimates that do not depend on the branch.
PhaseNoise phase_noise_settings(const InUseInputs& in, double f0_ghz) {
    PhaseNoise pn;
    pn.f0_hz = f0_ghz * 1e9;
    pn.power_dbm = in.power_dbm.value_or(kAssumedPowerDbm);
    if (in.flicker_hz) {
        pn.flicker_hz = *in.flicker_hz;
    } else if (in.device_kind) {
        const FlickerOfKind& k = flicker_of(*in.device_kind);
        pn.flicker_from = PhaseNoise::FlickerFrom::device_kind;
        pn.flicker_hz = k.corner_hz;
        pn.flicker_range_hz = {k.low_hz, k.high_hz};
        pn.device_kind = in.device_kind;
        pn.device_kind_from = in.device_kind_from;
    } else {
        pn.flicker_from = PhaseNoise::FlickerFrom::range;
        pn.flicker_range_hz = kFlickerRangeOfTransistorsHz;
        pn.flicker_hz = pn.flicker_range_hz.second;
    }
    if (!in.power_dbm) pn.assumed.push_back("power_dbm");
    if (!in.flicker_hz) pn.assumed.push_back("flicker_hz");
    pn.noise_figure_db = in.nf_db;
    return pn;
}

// The curve at the report's offsets, once F is known.
void finish(PhaseNoise& pn) {
    if (!pn.noise_figure_db) return;
    pn.offsets_hz = report_offsets_hz();
    for (double fm : pn.offsets_hz) pn.dbc_per_hz.push_back(pn.at(fm));
    if (pn.flicker_from == PhaseNoise::FlickerFrom::range)
        for (double fm : pn.offsets_hz) pn.low_corner_dbc_per_hz.push_back(pn.at(fm, pn.flicker_range_hz.first));
}

// margin: the design's M; load_ohm: its load's resistance; swing: how port 2
// swings in the design.
OutputPower output_power(const Device& d, double f0, double margin, double load_ohm, const PortSwing& swing,
                         const InUseInputs& in) {
    OutputPower o;
    o.gain = power_gain(d.point_at(f0));
    o.psat_dbm = in.psat_dbm;
    o.margin = margin;
    o.load_ohm = load_ohm;
    o.swing = swing;
    o.current_saturates = !in.device_kind || *in.device_kind == DeviceKind::fet || *in.device_kind == DeviceKind::phemt;
    o.current_assumed = !in.device_kind;
    if (!in.psat_dbm) {
        o.missing = "the device's saturated output power (from its data sheet), --psat DBM";
        return o;
    }
    const double psat_w = dbm_to_w(*in.psat_dbm);
    o.load = load_power(psat_w, o.gain.ratio, margin, load_ohm, swing);
    if (o.trusted()) o.load_power_dbm = w_to_dbm(o.load->w);
    if (!(o.gain.ratio > 1)) {
        o.missing = "a power gain above 1, which the device does not have at f0";
    } else if (!std::isfinite(o.gain.ratio)) {
        o.missing = "a finite power gain: the device's is unbounded at f0";
    } else {
        const Johnson j = johnson(psat_w, o.gain.ratio);
        o.output_power_dbm = w_to_dbm(j.posc_w);
        o.drive_dbm = w_to_dbm(j.drive_w);
    }
    return o;
}

template <class Design>
Pulling pulling(const Device& d, const Design& design, const InUseInputs& in) {
    Pulling p;
    p.vswr = in.vswr.value_or(kAssumedVswr);
    if (!in.vswr) p.assumed.push_back("vswr");
    // VSWR 1.5 gives 0.5 / 2.5 = 0.2. The 72 phases below then go round that circle in steps of 5
    // degrees.
    p.gamma = (p.vswr - 1) / (p.vswr + 1);
    p.all_start = true;
    for (int k = 0; k < kPullingPhases; ++k) {
        const double degrees = 360.0 * k / kPullingPhases;
        const StartUp s = start_up(d, with_load_reflection(design, std::polar(p.gamma, degrees * kPi / 180)));
        const bool started = starts(s.verdict) && s.oscillation_ghz;
        // A frequency is kept only for a phase that counts as started, which is what
        // Pulling::starting counts.
        p.phases.push_back({degrees, s.verdict, started ? s.oscillation_ghz : std::nullopt});
        if (!started) {
            p.all_start = false;
            continue;
        }
        // The first phase that starts seeds both ends of the range; if none does, both stay unset.
        p.f0_min_ghz = std::min(p.f0_min_ghz.value_or(*s.oscillation_ghz), *s.oscillation_ghz);
        p.f0_max_ghz = std::max(p.f0_max_ghz.value_or(*s.oscillation_ghz), *s.oscillation_ghz);
    }
    return p;
}

// A three-admittance design's swing at f0: the common terminal at 0 V,
// port 2's terminal at 1 V, port 1's from the current law at its terminal,
// which the compressed transconductance does not enter (the law at port 2
// is the one it satisfies by compressing); port 2's current the one the
// network, its load included, draws there.
PortSwing port_swing(const Device& d, const NetworkDesign& n) {
    const twoport::SParameters s = twoport::s_parameters(d.point_at(n.f0_ghz));
    const Matrix3 dev = indefinite_matrix(twoport::two_port(twoport::y_from_s(s)), d.config());
    const Matrix3 net = network_matrix(n, n.f0_ghz, true);
    const auto [in, out] = twoport::port_terminals(d.config());
    std::array<Complex, 3> v{};
    v[static_cast<std::size_t>(out)] = 1;
    v[static_cast<std::size_t>(in)] = -(dev[in][out] + net[in][out]) / (dev[in][in] + net[in][in]);
    Complex i_out = 0;
    for (std::size_t j = 0; j < 3; ++j) i_out += net[out][j] * v[j];
    const auto [x, g] = terminals_of(n.pair);
    return {std::abs(v[static_cast<std::size_t>(x)] - v[static_cast<std::size_t>(g)]), kZ0 / std::abs(i_out)};
}

// K < 1. The load on port 2: port 2 sees the load, which at the oscillation
// is the device's port turned about, G_L - i BOUT (in the series form
// 1/(R_L - i XOUT)). The load on port 1: port
// 2 sees the resonator side, Gamma_s, and v1/v2 = (1 + Gamma_1)(1 - S22
// Gamma_s)/(S21 (1 + Gamma_s)), Gamma_1 = S11 + S12 S21 Gamma_s/(1 - S22
// Gamma_s) port 1 looking in.
PortSwing port_swing(const Device& d, const ResonatorDesign& r) {
    if (r.output_port == 2) {
        const Complex load = r.form == CircuitForm::series ? r.y_load : Complex(r.g_load, -r.y_out.imag());
        return {1, kZ0 / std::abs(load)};
    }
    const twoport::SParameters s = twoport::s_parameters(d.point_at(r.resonator.f0_ghz));
    const Complex gs = reflection(r.termination);
    const Complex gamma_1 = s[0][0] + s[0][1] * s[1][0] * gs / (1.0 - s[1][1] * gs);
    return {std::abs((1.0 + gamma_1) * (1.0 - s[1][1] * gs) / (s[1][0] * (1.0 + gs))), kZ0 / std::abs(r.termination)};
}

Temperature temperature_settings(const InUseInputs& in) {
    Temperature t;
    t.tauf_ppm_per_k = in.tauf_ppm_per_k.value_or(kAssumedTaufPpmPerK);
    t.range_c = in.temp_c.value_or(kAssumedTempC);
    if (!in.tauf_ppm_per_k) t.assumed.push_back("tauf_ppm_per_k");
    if (!in.temp_c) t.assumed.push_back("range_c");
    return t;
}

}  // namespace

double leeson_dbc_per_hz(double f_ratio, double ps_w, double f0_hz, double q, double fc_hz, double fm_hz) {
    // For f0 = 10 GHz, Q = 100 and fm = 100 kHz this is 50 MHz / 100 kHz = 500, which raises the
    // noise by about 54 dB over the floor.
    const double resonator = f0_hz / (2 * q * fm_hz);
    return 10 * std::log10(f_ratio * kBoltzmann * kT0 / (2 * ps_w) * (1 + resonator * resonator) * (1 + fc_hz / fm_hz));
}

double PhaseNoise::at(double fm_hz, double fc_hz) const {
    return leeson_dbc_per_hz(std::pow(10.0, *noise_figure_db / 10), dbm_to_w(power_dbm), f0_hz, operating_q.q,
                             fc_hz, fm_hz);
}

// The usual corners, in order of magnitude: silicon bipolar 1 to 10 kHz;
// HBTs from SiGe (1 to 10 kHz) to GaAs and InP (10 to 100 kHz); GaAs
// MESFETs and pHEMTs 10 to 100 MHz. The corner taken is the kind's
// typical one, the figures resting on it.
const FlickerOfKind& flicker_of(DeviceKind k) {
    static constexpr FlickerOfKind kinds[] = {
        {DeviceKind::bjt, "bjt", "a silicon bipolar transistor", 1e3, 10e3, 5e3},
        {DeviceKind::hbt, "hbt", "a SiGe, GaAs or InP HBT", 1e3, 100e3, 10e3},
        {DeviceKind::fet, "fet", "a GaAs FET", 10e6, 100e6, 10e6},
        {DeviceKind::phemt, "phemt", "a pHEMT", 10e6, 100e6, 10e6}};
    return kinds[static_cast<int>(k)];
}

std::optional<DeviceKind> device_kind_named(std::string_view name) {
    for (DeviceKind k : {DeviceKind::bjt, DeviceKind::hbt, DeviceKind::fet, DeviceKind::phemt})
        if (name == flicker_of(k).name) return k;
    return std::nullopt;
}

std::optional<DeviceKind> device_kind_in(std::string_view comment) {
    static const std::pair<const char*, DeviceKind> words[] = {
        {"phemt", DeviceKind::phemt}, {"p-hemt", DeviceKind::phemt}, {"hbt", DeviceKind::hbt},
        {"sige", DeviceKind::hbt},    {"fet", DeviceKind::fet},       {"mesfet", DeviceKind::fet},
        {"bjt", DeviceKind::bjt},     {"bipolar", DeviceKind::bjt}};
    std::size_t i = 0;
    while (i < comment.size()) {
        std::string word;
        // A name such as demo_fet or p-HEMT is one word.
        for (; i < comment.size() && (std::isalnum(static_cast<unsigned char>(comment[i])) || comment[i] == '_' ||
                                      comment[i] == '-');
             ++i)
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(comment[i])));
        for (const auto& [w, k] : words)
            if (word == w) return k;
        if (word.empty()) ++i;
    }
    return std::nullopt;
}

Johnson johnson(double psat_w, double g) {
    // For G = 10, ln G / G = 0.23, so the output is 1 - 0.1 - 0.23 = 0.67 of Psat at a drive of
    // 0.23 Psat.
    return {psat_w * (1 - 1 / g - std::log(g) / g), psat_w * std::log(g) / g};
}

double johnson_margin(double g) { return (g - 1) * std::log(g) / (g - 1 - std::log(g)); }

LoadPower load_power(double psat_w, double g, double margin, double load_ohm, const PortSwing& swing) {
    LoadPower p;
    const double r = swing.load_per_port2_volt, current = std::min(1.0, swing.port2_ohm / kZ0);
    p.voltage_limit_w = psat_w * std::min(1.0, kZ0 / load_ohm * r * r);
    p.swing_limit_w = psat_w * std::min(1.0, kZ0 / load_ohm * r * r * current * current);
    if (!std::isfinite(g)) {
        p.compression_w = psat_w;
    } else if (g > 1) {
        // y = G Pin/Psat where (1 - exp(-y))/y = G_eff/G, G_eff = 1 + (G - 1)/M;
        // the left side falls from 1 to 0 as y grows, so bisection finds it.
        const double target = (1 + (g - 1) / margin) / g;
        auto ratio = [](double y) { return -std::expm1(-y) / y; };
        double lo = 0, hi = 1;
        while (ratio(hi) > target && hi < 1e300) hi *= 2;
        for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
            const double mid = (lo + hi) / 2;
            (ratio(mid) > target ? lo : hi) = mid;
        }
        const double pin = (lo + hi) / 2 * psat_w / g;
        p.drive_w = pin;
        p.compression_w = pin * (g - 1) / margin;
    }
    // Without a gain above 1 the compression says nothing: the swing alone bounds it.
    const bool compressed = !std::isfinite(g) || g > 1;
    p.swing_limited = !compressed || p.swing_limit_w < p.compression_w;
    p.w = p.swing_limited ? p.swing_limit_w : p.compression_w;
    p.free_current_w = compressed ? std::min(p.voltage_limit_w, p.compression_w) : p.voltage_limit_w;
    return p;
}

PowerGain power_gain(const touchstone::NetworkPoint& p) {
    const twoport::SParameters s = twoport::s_parameters(p);
    const double s21 = std::abs(s[1][0]), s12 = std::abs(s[0][1]);
    const double delta = std::abs(s[0][0] * s[1][1] - s[0][1] * s[1][0]);
    const double a11 = std::norm(s[0][0]), a22 = std::norm(s[1][1]);
    if (s12 == 0) {
        // Unilateral: stable wherever both reflections are below 1, the
        // available gain then that of both ports matched.
        if (a11 < 1 && a22 < 1) return {s21 * s21 / ((1 - a11) * (1 - a22)), true};
        // Unbounded gain; output_power tests for it and gives a reason instead of an estimate.
        return {INFINITY, false};
    }
    const double k = twoport::stability_factor(s);
    // K = 1.25 gives 1.25 - 0.75 = 0.5, half of |S21/S12|. At K = 1 the factor is 1, so the two
    // formulas meet there.
    if (k >= 1 && delta < 1) return {s21 / s12 * (k - std::sqrt(k * k - 1)), true};
    return {s21 / s12, false};
}

bool OutputPower::current_decides() const {
    return load && load->free_current_w > load->w * std::pow(10.0, kTrustedSpreadDb / 10);
}

bool OperatingQ::worth_the_name() const { return q >= kLeastResonatorQ; }

OperatingQ operating_q(const ResonatorDesign& r) { return {r.resonator.loaded_q(), true}; }

OperatingQ operating_q(const Device& d, const NetworkDesign& n) {
    const double f = n.f0_ghz, h = f * 1e-6;
    const double slope =
        (admittances_at(d, n, f + h).total.imag() - admittances_at(d, n, f - h).total.imag()) / (2 * h);
    return {std::fabs(f / (2 * n.g_load) * slope), false};
}

ResonatorDesign with_load_reflection(const ResonatorDesign& r, Complex gamma) {
    ResonatorDesign out = r;
    out.load.match().load_reflection = gamma;
    return out;
}

NetworkDesign with_load_reflection(const NetworkDesign& n, Complex gamma) {
    NetworkDesign out = n;
    out.load.match().load_reflection = gamma;
    return out;
}

int Pulling::starting() const {
    return static_cast<int>(std::count_if(phases.begin(), phases.end(),
                                          [](const PullingPhase& p) { return p.oscillation_ghz.has_value(); }));
}

std::vector<double> report_offsets_hz() { return {1e2, 1e3, 1e4, 1e5, 1e6, 1e7}; }

std::vector<double> curve_offsets_hz() {
    std::vector<double> out;
    for (int k = 0; k <= 50; ++k) out.push_back(std::pow(10.0, 2 + k / 10.0));
    return out;
}

InUse in_use(const Device& d, const ResonatorDesign& r, const NoiseAtF0& noise, const std::string& noise_missing,
             const InUseInputs& in) {
    const double f0 = r.resonator.f0_ghz;
    InUse u;
    PhaseNoise& pn = u.phase_noise;
    pn = phase_noise_settings(in, f0);
    pn.operating_q = operating_q(r);
    pn.loaded_q = r.resonator.loaded_q();
    // The device's source is the resonator side: the resonator line's
    // reflection at port q, a passive termination.
    const Complex gamma_s = reflection(r.termination);
    pn.source_reflection = gamma_s;
    if (!pn.noise_figure_db && noise) {
        twoport::NoiseParameters n = *noise;
        if (r.resonator_port() == 2) {
            n = twoport::turned_to_port2(n, twoport::s_parameters(d.point_at(f0)));
            pn.turned_to_port2 = true;
        }
        pn.noise = n;
        pn.noise_figure_db = 10 * std::log10(twoport::noise_factor(n, gamma_s));
    } else if (!pn.noise_figure_db) {
        pn.missing = noise_missing;
    }
    finish(pn);
    // The design's margin M in its form (|RNEG|/R_L in series), the load's
    // resistance as the port sees it in parallel, 1/Re Y_L.
    const double margin =
        r.form == CircuitForm::series ? -r.z_out().real() / r.form_load : -r.y_out.real() / r.g_load;
    u.output_power = output_power(d, f0, margin, kZ0 / r.g_load, port_swing(d, r), in);
    if (r.form == CircuitForm::series) u.output_power.series_load_ohm = kZ0 * r.form_load;
    u.pulling = pulling(d, r, in);
    u.pulling.q_ext = r.resonator.q0 / r.resonator.beta();
    u.pulling.estimate_mhz = 2 * f0 * 1e3 * u.pulling.gamma / *u.pulling.q_ext;
    u.temperature = temperature_settings(in);
    const Temperature& t = u.temperature;
    u.temperature.drift_mhz = f0 * 1e3 * t.tauf_ppm_per_k * 1e-6 * (t.range_c.second - t.range_c.first);
    return u;
}

InUse in_use(const Device& d, const NetworkDesign& n, const InUseInputs& in) {
    InUse u;
    PhaseNoise& pn = u.phase_noise;
    pn = phase_noise_settings(in, n.f0_ghz);
    pn.operating_q = operating_q(d, n);
    if (!pn.noise_figure_db)
        pn.missing = "the file's noise data do not define it for this network, which joins the device's ports so "
                     "that no one termination is its source";
    finish(pn);
    u.output_power = output_power(d, n.f0_ghz, n.gmaxl / n.g_load, kZ0 / n.g_load, port_swing(d, n), in);
    u.pulling = pulling(d, n, in);
    u.temperature = temperature_settings(in);
    return u;
}

}  // namespace mirdal::circuit
