#pragma once
// What a design that starts will do in use, estimated from small-signal
// data: its phase noise by Leeson's model, its output power by Johnson's,
// its pulling by a mismatched load (each load judged by the start-up count)
// and the resonator's drift with temperature. Every input that the user did
// not give is taken by default and listed as assumed.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "circuit/model.h"
#include "circuit/startup.h"
#include "twoport/noise.h"

namespace mirdal::circuit {

inline constexpr double kBoltzmann = 1.380649e-23;  // J/K
using twoport::kT0;  // the noise figure's reference temperature

// The kinds of device whose flicker corner is known in order of magnitude,
// and that corner: the usual range of the kind, and the corner taken for it
// where the device's own is not given.
enum class DeviceKind { bjt, hbt, fet, phemt };
struct FlickerOfKind {
    DeviceKind kind;
    const char* name;   // as --device-kind takes it
    const char* words;  // what it is
    double low_hz, high_hz, corner_hz;
};
const FlickerOfKind& flicker_of(DeviceKind k);
std::optional<DeviceKind> device_kind_named(std::string_view name);  // "bjt", "hbt", "fet", "phemt"
// The kind a file's comment names, by its words (case aside): "pHEMT";
// "HBT" or "SiGe"; "FET" or "MESFET"; "BJT" or "bipolar"; none where it
// names none.
std::optional<DeviceKind> device_kind_in(std::string_view comment);
// Without any kind: the range of the microwave transistors, silicon
// bipolar to GaAs FETs and pHEMTs.
inline constexpr std::pair<double, double> kFlickerRangeOfTransistorsHz{1e3, 100e6};

// What the user may give; what is not given is assumed as below.
struct InUseInputs {
    std::optional<double> nf_db;           // the device's noise figure, in place of the file's noise data
    std::optional<double> power_dbm;       // Ps, the power at the device
    std::optional<double> flicker_hz;      // fc, the flicker corner
    std::optional<double> psat_dbm;        // the device's saturated output power (no default)
    std::optional<double> vswr;            // the load's mismatch for pulling
    std::optional<double> tauf_ppm_per_k;  // the resonator's temperature coefficient of frequency
    std::optional<std::pair<double, double>> temp_c;  // the temperature range, in degrees Celsius
    // The device's kind, for its flicker corner where --flicker is not given,
    // and where it was said ("--device-kind", or the file's comment).
    std::optional<DeviceKind> device_kind;
    std::string device_kind_from;
};
inline constexpr double kAssumedPowerDbm = 10;
inline constexpr double kAssumedVswr = 1.5;
inline constexpr double kAssumedTaufPpmPerK = 0;
inline constexpr std::pair<double, double> kAssumedTempC{-40, 85};
inline constexpr int kPullingPhases = 72;
// The ranges each input is taken from, where every estimate is a finite
// number; the command refuses the rest.
inline constexpr SettingRange kNfRangeDb{0, 100};
inline constexpr SettingRange kPowerRangeDbm{-100, 100};  // --power and --psat
inline constexpr SettingRange kFlickerRangeHz{0, 1e12};
inline constexpr SettingRange kVswrRange{1, 1000};
inline constexpr SettingRange kTaufRangePpmPerK{-1000, 1000};
inline constexpr SettingRange kTempRangeC{-273.15, 1000};

// Leeson's form: L(fm) = 10 log10[(F k T0 / (2 Ps)) (1 + (f0 / (2 Q fm))^2)
// (1 + fc / fm)] in dBc/Hz; F a ratio, Ps in W, frequencies in Hz. D. B.
// Leeson, "A Simple Model of Feedback Oscillator Noise Spectrum",
// Proceedings of the IEEE, vol. 54, no. 2, 1966, pp. 329-330.
double leeson_dbc_per_hz(double f_ratio, double ps_w, double f0_hz, double q, double fc_hz, double fm_hz);

// Johnson's estimate for a gain that compresses exponentially, Pout =
// Psat (1 - exp(-G Pin / Psat)): the most the oscillator gives, Posc =
// Psat (1 - 1/G - ln G / G), at the drive Pin = Psat ln G / G. Powers in W;
// G > 1. K. M. Johnson, "Large Signal GaAs MESFET Oscillator Design", IEEE
// Transactions on Microwave Theory and Techniques, vol. MTT-27, no. 3,
// 1979, pp. 217-227.
struct Johnson {
    double posc_w, drive_w;
};
Johnson johnson(double psat_w, double g);

// The device's small-signal power gain at f0 in the configuration of the
// file, as the tuned amplifier at the heart of the oscillator: its maximum
// available gain |S21/S12| (K - sqrt(K^2 - 1)) where it is unconditionally
// stable (K >= 1, |Delta| < 1), else its maximum stable gain |S21/S12|.
struct PowerGain {
    double ratio;
    bool available;  // MAG, not MSG
};
PowerGain power_gain(const touchstone::NetworkPoint& p);

// The design's operating Q, one definition for every design: the loaded Q
// of the circuit's resonance, Q = (f0/(2 G)) dB/df at f0, B the susceptance
// that resonates and G every conductance that loads it once the oscillation
// has settled (the device's negative conductance then just cancels them, so
// it is left out). K < 1 the dielectric resonator, loaded by its own loss
// and the 50 ohm line on either side: Q0/(1 + beta). K >= 1 the susceptance
// across the load's terminals, Im Y_T, loaded by G_L: the network's own.
// The Q of the phase noise, of the half bandwidth that decides fragility and
// of anything else that needs the design's Q.
struct OperatingQ {
    double q = 0;
    bool dielectric = false;  // K < 1: the resonator's; else the network's own
    // Below kLeastResonatorQ the half bandwidth f0/(2 Q) passes 5 % of f0: no
    // resonator worth the name holds the frequency, and Leeson's form, which
    // assumes one, is a rough guide only.
    bool worth_the_name() const;
};
inline constexpr double kLeastResonatorQ = 10;
OperatingQ operating_q(const ResonatorDesign& r);
OperatingQ operating_q(const Device& d, const NetworkDesign& n);

// The design with the 50 ohm load resistor beyond its load's network
// replaced by a load of reflection gamma in 50 ohm.
ResonatorDesign with_load_reflection(const ResonatorDesign& r, Complex gamma);
NetworkDesign with_load_reflection(const NetworkDesign& n, Complex gamma);

struct PhaseNoise {
    std::vector<double> offsets_hz, dbc_per_hz;  // empty when F is not known
    std::optional<double> noise_figure_db;
    std::string missing;      // why F is not known, when it is not
    std::optional<Complex> source_reflection;       // K < 1: the resonator side at f0, in 50 ohm
    std::optional<twoport::NoiseParameters> noise;  // as used, with the source's port as the input
    bool turned_to_port2 = false;
    OperatingQ operating_q;
    std::optional<double> loaded_q;  // K < 1: Q0 / (1 + beta), the operating Q
    double power_dbm = 0;
    // The flicker corner of dbc_per_hz: given; else the device kind's; else,
    // with no kind, the top of the transistors' range, and low_corner_dbc_per_hz
    // the curve at its bottom. Without a given corner the figures rest on
    // that assumption.
    enum class FlickerFrom { given, device_kind, range };
    FlickerFrom flicker_from = FlickerFrom::given;
    double flicker_hz = 0;
    std::optional<DeviceKind> device_kind;
    std::string device_kind_from;
    std::pair<double, double> flicker_range_hz{};  // the kind's, or the transistors'; not where given
    std::vector<double> low_corner_dbc_per_hz;     // FlickerFrom::range only
    double f0_hz = 0;
    std::vector<std::string> assumed;  // the inputs taken by default, by their JSON names
    // L(fm) in dBc/Hz by Leeson's form, at the corner fc; only where F is known.
    double at(double fm_hz) const { return at(fm_hz, flicker_hz); }
    double at(double fm_hz, double fc_hz) const;
};

// The power the design's own load takes, a large-signal estimate by
// Kurokawa's condition (K. Kurokawa, "Some Basic Characteristics of
// Broadband Negative Resistance Oscillator Circuits", Bell System Technical
// Journal, vol. 48, no. 6, 1969, pp. 1937-1955): the oscillation settles at the amplitude where the
// device's negative conductance, compressed as its gain compresses in
// Johnson's form, has fallen from its small-signal M G_L to the load's G_L.
// The negative conductance stands for the device's net power Pout - Pin, so
// it compresses as (G_eff - 1)/(G - 1), G_eff = Psat (1 - exp(-G Pin/Psat))
// / Pin; settling where that is 1/M, the load takes the net power
// (G_eff - 1) Pin. Over all M the largest is Johnson's Posc (at
// johnson_margin(G)), the upper bound for an optimally loaded device. An
// unbounded G saturates at once: the net power is Psat. Psat is the
// device's saturated output power as an amplifier into 50 ohm, and with it
// the voltage and current swings at its port 2, the amplifier's output: the
// load gets no more than they allow. The voltage: Psat (50/R_L) r^2, r the
// load's volts for each volt at port 2 (1 where the load is on that port).
// The current, where the circuit gives port 2 an impedance |Z2| below 50
// ohm: port 2's volts fall to |Z2|/50 of the voltage's, so the load gets
// (|Z2|/50)^2 of that; a device whose current saturates (a FET's at about
// Idss) holds to it, one whose current grows with the drive (a bipolar fed
// through chokes) may not. Never more than Psat.
struct LoadPower {
    double w = 0;
    double compression_w = 0;    // by the compression alone
    double swing_limit_w = 0;    // Psat min(1, (50/R_L) r^2 min(1, |Z2|/50)^2)
    bool swing_limited = false;  // the limit is the smaller
    std::optional<double> drive_w;  // Pin where the gain compresses (none without a finite G > 1)
    // The same with port 2's current free to grow: the voltage's bound alone.
    double voltage_limit_w = 0;  // Psat min(1, (50/R_L) r^2)
    double free_current_w = 0;
};
// The swing at f0 of a design at the device's port 2, where Psat is measured.
struct PortSwing {
    double load_per_port2_volt = 1;  // r, the load's volts for each volt at port 2
    double port2_ohm = kZ0;          // |Z2| = |V2/I2|, the impedance the circuit gives port 2
};
LoadPower load_power(double psat_w, double g, double margin, double load_ohm, const PortSwing& swing = {});
// The margin at which the load takes Johnson's Posc: there G_eff = (G - 1)/ln G,
// so M = (G - 1) ln G/(G - 1 - ln G).
double johnson_margin(double g);

struct OutputPower {
    PowerGain gain{};
    std::optional<double> psat_dbm, output_power_dbm, drive_dbm;  // Johnson's upper bound and its drive
    std::string missing;  // why there is no estimate
    double margin = 0, load_ohm = 0;  // the design's own: M and its load's resistance, as the port sees it in parallel
    std::optional<double> series_load_ohm;  // a series-form design's R_L, in series with its tuning part
    PortSwing swing;
    std::optional<double> load_power_dbm;  // the estimate for the design's own load, where trusted
    std::optional<LoadPower> load;
    // Whether port 2's current saturates as in 50 ohm: a FET's or pHEMT's
    // does, a bipolar's or HBT's may grow with the drive; assumed so where
    // no kind is said.
    bool current_saturates = true;
    bool current_assumed = false;
    // Port 2's current bound lowers the figure by more than kTrustedSpreadDb:
    // the load then gets load->w where the current saturates, and up to
    // load->free_current_w where it grows with the drive.
    bool current_decides() const;
    // The estimate holds where the current saturates or does not decide it;
    // else there is no one figure to give.
    bool trusted() const { return current_saturates || !current_decides(); }
};
inline constexpr double kTrustedSpreadDb = 3;

struct PullingPhase {
    double degrees;
    Verdict verdict;
    std::optional<double> oscillation_ghz;
};
struct Pulling {
    double vswr = 0, gamma = 0;  // |Gamma| = (VSWR - 1) / (VSWR + 1)
    std::vector<PullingPhase> phases;
    std::optional<double> f0_min_ghz, f0_max_ghz;  // over the phases that start
    bool all_start = false;
    std::optional<double> q_ext;         // K < 1: Q0 / beta
    std::optional<double> estimate_mhz;  // 2 f0 |Gamma| / Q_ext
    std::vector<std::string> assumed;
    double range_mhz() const { return f0_min_ghz ? (*f0_max_ghz - *f0_min_ghz) * 1e3 : 0; }
    int starting() const;
};

struct Temperature {
    double tauf_ppm_per_k = 0;
    std::pair<double, double> range_c{};
    std::optional<double> drift_mhz;  // K < 1: f0 tau_f (T2 - T1); none without a resonator
    std::vector<std::string> assumed;
};

struct InUse {
    PhaseNoise phase_noise;
    OutputPower output_power;
    Pulling pulling;
    Temperature temperature;
};

// The offsets of the report, 100 Hz to 10 MHz by decades, and the picture's
// curve over them, ten points a decade.
std::vector<double> report_offsets_hz();
std::vector<double> curve_offsets_hz();

// The file's noise parameters at f0, port 1 as the input, or none.
using NoiseAtF0 = std::optional<twoport::NoiseParameters>;

// The estimates for a design that starts. noise_missing says why noise is
// none (the file has no noise data, or none at f0).
InUse in_use(const Device& d, const ResonatorDesign& r, const NoiseAtF0& noise, const std::string& noise_missing,
             const InUseInputs& in);
InUse in_use(const Device& d, const NetworkDesign& n, const InUseInputs& in);

}  // namespace mirdal::circuit
