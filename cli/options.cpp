/*
 * Turns the text typed for a command-line option into a checked value, or throws a UsageError that
 * says what the option takes. Numbers go through parse_number, which accepts a text only as a
 * whole; lists are split at commas, their items freed of blanks, and names are looked up in small
 * tables. Range checks follow the parsing, so a returned value already lies within the limits
 * tested here. Nothing is kept between calls; parse_dr_diameter takes the frequency as an
 * argument, so that has to be parsed first.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "circuit/model.h"
#include "points/ordered_scan.h"
#include "microstrip/line.h"
#include "touchstone/text.h"
#include "text/numbers.h"

namespace mirdal::cli {

using namespace mirdal::points;

namespace {

// Succeeds only when from_chars takes the whole text: a leading blank or plus sign, trailing
// characters and an overflow all fail. isfinite is there because from_chars reads "inf" and "nan"
// as floating-point numbers. After a failure value may still have changed, as "4x" stores 4, so
// callers must go by the result.
template <class Number>
bool parse_number(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

// Compares without regard to case. The sizes are compared first, which keeps b[i] in range; the
// casts are needed because tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A name of an open descriptor, as a shell gives one for >(command).
bool descriptor_name(std::string_view path) {
    // Something must follow the folder and be digits only: /dev/fd/63 is a descriptor, /dev/fd/
    // and /dev/fd/x are not.
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"})
        if (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
            path.find_first_not_of("0123456789", folder.size()) == std::string_view::npos)
            return true;
    return path == "/dev/stdout" || path == "/dev/stderr";
}

// A number of an option's value, blanks around it allowed.
std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Parses one number without trimming it, so blanks around it are refused. Only the form is checked
// here; parse_setting and parse_estimate test the range afterwards.
double parse_real(std::string_view text, std::string_view option, std::string_view what) {
    double v = 0;
    if (!parse_number(text, v)) throw UsageError(std::string(option) + " needs " + std::string(what) + ", not " + quoted(text));
    return v;
}

}  // namespace

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Shows the number in its shortest form, not as typed: 5.0 appears as '5' in a message.
std::string quoted(double v) { return quoted(touchstone::shortest(v)); }

// The speed of light in mm GHz: the wavelength in free space in mm is this
// over the frequency in GHz.
constexpr double kLightMmGhz = 299.792458;

std::string ghz_text(double f) { return text::shortest(f) + " GHz"; }

// Compares whole texts, so "01" and "1 " are refused. After that the text is a single digit, and
// subtracting '0' gives the code 1, 2 or 3.
int parse_config(std::string_view text) {
    if (text != "1" && text != "2" && text != "3")
        throw UsageError("--config needs 1 (common base or gate), 2 (common emitter or source) or 3 (common "
                         "collector or drain), not " + quoted(text));
    return text[0] - '0';
}

// Takes "-", a descriptor name or a name ending in .svg in either case. Descriptor names have no
// ending to test, so they must be let through before the suffix rule can refuse them.
std::string parse_plot(std::string_view path) {
    constexpr std::string_view kSvg = ".svg";
    if (path != "-" && !descriptor_name(path) &&
        !(path.size() >= kSvg.size() && iequals(path.substr(path.size() - kSvg.size()), kSvg)))
        throw UsageError("--plot needs a file name ending in .svg, or - for standard output, not " + quoted(path));
    return std::string(path);
}

std::string parse_html(std::string_view path) {
    // Asks for more than the ending itself, so ".html" alone is refused. The size test also keeps
    // the subtraction from wrapping below zero.
    auto ends_in = [&](std::string_view end) {
        return path.size() > end.size() && iequals(path.substr(path.size() - end.size()), end);
    };
    if (!descriptor_name(path) && !ends_in(".html") && !ends_in(".htm"))
        throw UsageError("--html needs a file name ending in .html, not " + quoted(path));
    return std::string(path);
}

// Reading into an unsigned number makes from_chars refuse a minus sign, so "-1" is an error and
// not a huge count. Zero is refused as well.
unsigned parse_jobs(std::string_view text) {
    unsigned n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1 || n > kMaxJobs)
        throw UsageError("--jobs needs a number of threads from 1 to " + std::to_string(kMaxJobs) + ", not " +
                         quoted(text));
    return n;
}

std::string parse_type(std::string_view text) {
    // The whole text is checked before it is cut, so a control character after the tenth position
    // is refused too. Without the cast, bytes from 0x80 up would be negative where char is signed
    // and be refused as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw UsageError("--type must be printable text on one line");
    return std::string(text.substr(0, 10));
}

std::string parse_path(std::string_view path, std::string_view option) {
    if (path.empty()) throw UsageError(std::string(option) + " needs a file name");
    return std::string(path);
}

// Takes only the full words, unlike terminal_of, which knows the single letters as well. The names
// of a field-effect device map onto the bipolar ones: gate to base, source to emitter, drain to
// collector.
twoport::Terminal parse_common(std::string_view v) {
    if (iequals(v, "base") || iequals(v, "gate")) return twoport::base;
    if (iequals(v, "emitter") || iequals(v, "source")) return twoport::emitter;
    if (iequals(v, "collector") || iequals(v, "drain")) return twoport::collector;
    throw UsageError("--common needs the new common terminal, base, emitter or collector (gate, source or drain), "
                     "not " + quoted(v));
}

namespace {

// Finds a terminal by letter or word, case aside, and gives nullopt for an unknown name so that
// the caller can word the error for its own option.
std::optional<twoport::Terminal> terminal_of(std::string_view v) {
    for (auto [names, t] : {std::pair{"b base g gate", twoport::base}, std::pair{"c collector d drain", twoport::collector},
                            std::pair{"e emitter s source", twoport::emitter}}) {
        // Walks through the names one blank at a time. At the last name blank is npos, so substr
        // takes the remainder and rest becomes empty, which ends the loop. Names must stand one
        // blank apart, or an empty text would match.
        std::string_view rest = names;
        while (!rest.empty()) {
            const std::size_t blank = rest.find(' ');
            if (iequals(rest.substr(0, blank), v)) return t;
            rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        }
    }
    return std::nullopt;
}

// The comma-separated items of a list.
std::vector<std::string_view> items(std::string_view text) {
    // Empty items are kept: "b,,e" gives three items and an empty text gives one. The callers look
    // each item up as a terminal, so a doubled or trailing comma ends in their error message.
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t comma = text.find(',');
        out.push_back(without_blanks(text.substr(0, comma)));
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

// Splits FILE.lib:SUBCKT into a model; it does not look for the file.
circuit::UserModel parse_model(std::string_view text) {
    // The last colon separates, so a path may contain colons itself: "C:/x.lib:NPN" gives the
    // library "C:/x.lib" and the subcircuit "NPN". A colon at either end would leave one part
    // empty and is refused below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        throw UsageError("--model needs the library and the subcircuit as FILE.lib:SUBCKT, not " + quoted(text));
    circuit::UserModel m;
    m.library = std::string(text.substr(0, colon));
    m.subcircuit = std::string(text.substr(colon + 1));
    for (char c : m.library + m.subcircuit)
        if (c == '\'' || c == '\n' || c == '\r')
            throw UsageError("--model cannot name a file or subcircuit with a quote or a line end in it");
    // The text says nothing about pins, so each model starts with the order base, collector,
    // emitter; parse_pins reads an order typed by the user.
    m.pins = {twoport::base, twoport::collector, twoport::emitter};
    return m;
}

// Returns the terminals in the order typed. Unknown and repeated names are refused in the loop, so
// three entries are a permutation of the three terminals.
std::vector<twoport::Terminal> parse_pins(std::string_view text) {
    std::vector<twoport::Terminal> pins;
    for (std::string_view item : items(text)) {
        const auto t = terminal_of(item);
        if (!t) throw UsageError("--pins needs terminals b, c, e (or g, d, s), not " + quoted(item));
        // Compares terminals, not spellings: in "b,g,s" the g is the base again and is refused as
        // named twice.
        if (std::find(pins.begin(), pins.end(), *t) != pins.end())
            throw UsageError("--pins names " + quoted(item) + " twice");
        pins.push_back(*t);
    }
    if (pins.size() != 3) throw UsageError("--pins needs the subcircuit's three pins in order, as b,c,e");
    return pins;
}

// Reads terminal=volts items and returns them in the order typed, so "c=5,b=0.8" gives the
// collector at 5 and then the base at 0.8.
std::vector<std::pair<twoport::Terminal, double>> parse_bias(std::string_view text) {
    std::vector<std::pair<twoport::Terminal, double>> bias;
    for (std::string_view item : items(text)) {
        const std::size_t eq = item.find('=');
        // Without an equals sign t stays empty and the next line throws, so eq is a real position
        // wherever it is used further down.
        const auto t = eq == std::string_view::npos ? std::nullopt : terminal_of(without_blanks(item.substr(0, eq)));
        if (!t) throw UsageError("--bias needs terminals with volts, as c=5,b=0.8, not " + quoted(item));
        double v = 0;
        std::string_view number = without_blanks(item.substr(eq + 1));
        // One V at the end is optional: "c=5V" and "c=5" both give 5.
        if (!number.empty() && (number.back() == 'V' || number.back() == 'v')) number.remove_suffix(1);
        if (!parse_number(number, v) || std::fabs(v) > 1000)
            throw UsageError("--bias needs volts from -1000 to 1000 on each terminal, not " + quoted(item));
        bias.emplace_back(*t, v);
    }
    return bias;
}

int parse_port(std::string_view v) {
    if (v != "1" && v != "2") throw UsageError("--port needs the output port, 1 or 2, not " + quoted(v));
    return v == "1" ? 1 : 2;
}

// The numbers 0, 1 and 2 stand for the pairs B-C, E-C and B-E. Case is ignored but the order
// within a pair counts: "C-B" is refused.
int parse_load(std::string_view v) {
    if (iequals(v, "B-C")) return 0;
    if (iequals(v, "E-C")) return 1;
    if (iequals(v, "B-E")) return 2;
    throw UsageError("--load needs the loaded pair of terminals, B-C, E-C or B-E, not " + quoted(v));
}

circuit::DeviceKind parse_device_kind(std::string_view v) {
    // The name is put in lower case before the lookup, while the error message quotes it as typed.
    std::string lower(v);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const auto k = circuit::device_kind_named(lower)) return *k;
    throw UsageError("--device-kind needs the device's kind, bjt, hbt, fet or phemt, not " + quoted(v));
}

// Reads into a whole number, so "1e3" and "2.5" are refused: from_chars stops at the e or the
// point and text is left over.
long parse_trials(std::string_view v) {
    long n = 0;
    if (!parse_number(v, n) || n < 1 || n > kMaxTrials)
        throw UsageError("--trials needs a whole number of trials from 1 to " + std::to_string(kMaxTrials) +
                         ", not " + quoted(v));
    return n;
}

// The full unsigned 64-bit range is allowed, zero included. A larger number fails as out of range
// and a minus sign is not read at all, so neither can wrap to another seed.
std::uint64_t parse_seed(std::string_view v) {
    std::uint64_t seed = 0;
    if (!parse_number(v, seed))
        throw UsageError("--seed needs a whole number from 0 to 18446744073709551615, not " + quoted(v));
    return seed;
}

// Returns the diameter and the gap, both in mm. An at_ghz of zero or less lifts the upper limit;
// the lower limits stay.
std::pair<double, double> parse_dr_diameter(std::string_view v, double at_ghz) {
    // The default gap stands when only a diameter is typed; with a comma parse_pair replaces both
    // numbers.
    std::pair<double, double> d{0, kDefaultPuckGapMm};
    const bool with_gap = v.find(',') != std::string_view::npos;
    if (with_gap) d = parse_pair(v, "--dr-diameter");
    else if (!parse_number(without_blanks(v), d.first)) d.first = -1;
    // A dielectric resonator is smaller than the wavelength in free space at
    // its resonance; a gap longer than that only moves the puck whole
    // wavelengths further out along the line.
    const double most = at_ghz > 0 ? kLightMmGhz / at_ghz : HUGE_VAL;
    // At 10 GHz most is about 29.98 mm, so "6,1" passes and "35" is refused. A diameter that could
    // not be read was set to -1 above and fails here, which gives it the same message as one out
    // of range.
    if (!(d.first > 0 && d.first <= most && d.second >= 0 && d.second <= most)) {
        const std::string at_most = touchstone::shortest(most);
        throw UsageError("--dr-diameter needs the resonator puck's diameter in mm, above 0" +
                         (at_ghz > 0 ? " and at most " + at_most + " (the wavelength in free space at " +
                                           ghz_text(at_ghz) + ": a larger puck is no dielectric resonator there)"
                                     : std::string()) +
                         ", and after a comma the gap it keeps from the device, " +
                         (at_ghz > 0 ? "from 0 to " + at_most + " mm" : std::string("0 or more")) + " (default " +
                         touchstone::shortest(kDefaultPuckGapMm) + " mm), not " + quoted(v));
    }
    return d;
}

circuit::MatchForm parse_match_form(std::string_view v) {
    const std::optional<circuit::MatchForm> form = circuit::match_form_named(std::string(v));
    if (!form)
        throw UsageError("--match needs the form of the load's network, stub, lumped or quarter-wave, not " +
                         quoted(v));
    return *form;
}

// An empty result means "auto" and is not a failure; an unknown form throws.
std::optional<circuit::CircuitForm> parse_circuit_form(std::string_view v) {
    if (v == "auto") return std::nullopt;
    const std::optional<circuit::CircuitForm> form = circuit::circuit_form_named(std::string(v));
    if (!form)
        throw UsageError("--form needs the form of the load at the port, parallel, series or auto, not " + quoted(v));
    return form;
}

// parse_frequency lets negative numbers through, so the sign is tested here. Zero is allowed as
// the end of a band.
double parse_band_end(std::string_view text, std::string_view option) {
    const double f = parse_frequency(text, option);
    if (f < 0) throw UsageError(std::string(option) + " needs a frequency of 0 GHz or more, not " + quoted(text));
    return f;
}

std::pair<double, double> parse_reactance_range(std::string_view text) {
    std::pair<double, double> x{NAN, NAN};  // not numbers: refused with the range below
    // The error of parse_pair is dropped on purpose: x keeps its NaNs, and the test below then
    // throws the fuller message with limits and units.
    try {
        x = parse_pair(text, "--range");
    } catch (const UsageError&) {
    }
    constexpr double most = feedback::kMaxSweptReactanceOhm;
    // Written as a negated condition because a comparison with NaN is false: unreadable text fails
    // here just as a range too wide, too narrow or reversed does.
    if (!(x.first >= -most && x.second <= most && x.second - x.first >= feedback::kMinSweepWidthOhm))
        throw UsageError("--range needs XMIN below XMAX, the reactances in ohm, both from " + touchstone::shortest(-most) +
                         " to " + touchstone::shortest(most) + " (beyond, a lead is an open circuit to within about 1 %) and at "
                         "least " + touchstone::shortest(feedback::kMinSweepWidthOhm) + " ohm apart, not " + quoted(text));
    return x;
}

// Both temperatures must lie in the range and differ: equal values are refused, as is a pair in
// falling order.
std::pair<double, double> parse_temperatures(std::string_view text) {
    const std::pair<double, double> t = parse_pair(text, "--temp");
    const circuit::SettingRange& r = circuit::kTempRangeC;
    if (!r.holds(t.first) || !r.holds(t.second) || !(t.first < t.second))
        throw UsageError("--temp needs T1,T2 in degrees C with T1 below T2, both from " + r.words() +
                         ", not " + quoted(text));
    return t;
}

// Puts the range into both messages, so a user who typed no number learns the limits too. The
// out-of-range message shows the parsed value, where parse_estimate repeats the typed text.
double parse_setting(std::string_view text, std::string_view option, std::string_view what,
                     const circuit::SettingRange& range) {
    const std::string range_text = range.words();
    const double v = parse_real(text, option, std::string(what) + ", a number from " + range_text);
    if (!range.holds(v))
        throw UsageError(std::string(option) + " must lie from " + range_text + ", where the start-up check's " +
                         "numbers hold, not " + quoted(v));
    return v;
}

// As parse_setting, but with the unit after the range and without the limits in the message for an
// unreadable number.
double parse_estimate(std::string_view text, std::string_view option, std::string_view what,
                      const circuit::SettingRange& range, std::string_view unit) {
    const double v = parse_real(text, option, what);
    if (!range.holds(v))
        throw UsageError(std::string(option) + " must lie from " + range.words() + std::string(unit) + ", not " +
                         quoted(text));
    return v;
}

// Tries the forms in table order and takes the first whose prefix and unit both fit: "short:3.2mm"
// loses its prefix and unit and leaves 3.2. Only a reactance may be zero or negative; the other
// parts must be above 0.
feedback::Part parse_part(std::string_view text) {
    using Kind = feedback::Part::Kind;
    // Each form by its prefix and unit, case aside; the ideal reactance's
    // before the resistor's, which ends in ohm too.
    static constexpr struct {
        std::string_view prefix, unit;
        Kind kind;
        // Used only in the message for a value not above 0. It is empty for a reactance, which
        // returns before that test.
        const char* quantity;
    } kForms[] = {{"short:", "mm", Kind::short_stub, "stub's length"}, {"open:", "mm", Kind::open_stub, "stub's length"},
                  {"-j", "ohm", Kind::reactance, ""},  {"+j", "ohm", Kind::reactance, ""},
                  {"j", "ohm", Kind::reactance, ""},   {"", "nH", Kind::inductor, "inductance"},
                  {"", "pF", Kind::capacitor, "capacitance"}, {"", "ohm", Kind::resistor, "resistance"}};
    const std::string_view t = without_blanks(text);
    for (const auto& f : kForms) {
        const std::size_t p = f.prefix.size(), u = f.unit.size();
        // At least one character must remain between prefix and unit, which also keeps both substr
        // calls in range. "j25ohm" stops at the "j" form with 25; "10ohm" passes over the three
        // reactance forms and ends at the resistor.
        if (t.size() <= p + u || !iequals(t.substr(0, p), f.prefix) || !iequals(t.substr(t.size() - u), f.unit))
            continue;
        double v = 0;
        // Once the form fits, a bad number ends the search, and the general message after the loop
        // lists the forms.
        if (!parse_number(without_blanks(t.substr(p, t.size() - p - u)), v)) break;
        // The sign comes from the prefix, since parse_number sees only what follows the j:
        // "-j25ohm" gives -25.
        if (f.kind == Kind::reactance) return {f.kind, f.prefix[0] == '-' ? -v : v};
        if (!(v > 0))
            throw UsageError(std::string("--lead: the ") + f.quantity + " must be above 0 " + std::string(f.unit) +
                             ", not " + quoted(text));
        return {f.kind, v};
    }
    throw UsageError("--lead needs a part: 5nH (an inductor), 1.2pF (a capacitor), 10ohm (a resistor), j25ohm or "
                     "-j25ohm (an ideal reactance), short:3.2mm or open:3.2mm (a stub on the 50 ohm line), not " +
                     quoted(text));
}

// Words the range so that it can end a sentence; with neither end set it says "at all".
std::string ScanRange::text() const {
    if (from_ghz && to_ghz) return "between " + ghz_text(*from_ghz) + " and " + ghz_text(*to_ghz);
    if (from_ghz) return "from " + ghz_text(*from_ghz) + " on";
    if (to_ghz) return "up to " + ghz_text(*to_ghz);
    return "at all";
}

// Works from the texts as typed, because the parsed values no longer show whether a unit was
// given.
std::string ScanRange::hint() const {
    return unit_hint("--from", from_text) + unit_hint("--to", to_text);
}

// Gives advice for a bare number so large that GHz is unlikely, and nothing otherwise. "4500"
// brings the advice to write 4500MHz, and from a million on the unit suggested is Hz. A text with
// a unit is not a plain number and gets no hint.
std::string unit_hint(std::string_view option, std::string_view text) {
    double value = 0;
    if (!parse_number(text, value) || !(std::fabs(value) >= 1e3)) return {};
    const std::string unit = std::fabs(value) >= 1e6 ? "Hz" : "MHz", typed(text);
    return "; " + std::string(option) + " takes a number without a unit as GHz: for " + typed + " " + unit +
           " write " + std::string(option) + " " + typed + unit;
}

// Returns GHz; a number without a unit is taken as GHz. The sign is not checked here, which is why
// parse_band_end does so.
double parse_frequency(std::string_view text, std::string_view option) {
    static constexpr struct {
        const char* unit;
        double ghz;
    } kUnits[] = {{"GHz", 1}, {"MHz", 1e-3}, {"kHz", 1e-6}, {"Hz", 1e-9}};
    std::string_view number = text;
    double scale = 1;
    for (const auto& u : kUnits) {
        const std::size_t n = std::string_view(u.unit).size();
        if (text.size() > n && iequals(text.substr(text.size() - n), u.unit)) {
            number = text.substr(0, text.size() - n);
            while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
            // The scale only marks which unit was found. It is copied from the table's literals,
            // so the exact comparisons in the return hold, and the division there turns 4500MHz
            // into 4.5.
            scale = u.ghz;
            break;
        }
    }
    double value = 0;
    if (!parse_number(number, value))
        throw UsageError(std::string(option) + " needs a frequency such as 4.5, 4500MHz or 4.5GHz, not " +
                         quoted(text));
    // One correctly rounded operation from the typed number, as for the file's.
    return scale == 1 ? value : scale == 1e-3 ? value / 1e3 : scale == 1e-6 ? value / 1e6 : value / 1e9;
}

// Splits at the first comma. Any further comma stays in the second number and makes it unreadable,
// so "1,2,3" is refused.
std::pair<double, double> parse_pair(std::string_view text, std::string_view option) {
    const std::size_t comma = text.find(',');
    std::pair<double, double> p;
    if (comma == std::string_view::npos || !parse_number(without_blanks(text.substr(0, comma)), p.first) ||
        !parse_number(without_blanks(text.substr(comma + 1)), p.second))
        throw UsageError(std::string(option) + " needs two numbers separated by a comma, not " + quoted(text));
    return p;
}

// Rounds down to one decimal so that the limit shown never exceeds the real one: 12.37 would
// appear as 12.3, where rounding to 12.4 would name a value that is refused.
std::string max_line_permittivity() {
    char limit[16];
    std::snprintf(limit, sizeof limit, "%.1f", std::floor(microstrip::max_permittivity_for_50_ohm() * 10) / 10);
    return limit;
}

std::string line_heights() {
    return touchstone::shortest(kLineHeightsMm.first) + " to " + touchstone::shortest(kLineHeightsMm.second);
}

// Checks the permittivity before the height, so with both wrong the message is about the first.
// The line is computed only after both have passed.
MicrostripLine parse_line(std::string_view text) {
    const std::size_t comma = text.find(',');
    float er = 0, h = 0;
    const std::string_view er_text = without_blanks(text.substr(0, comma)),
                           h_text = comma == std::string_view::npos ? "" : without_blanks(text.substr(comma + 1));
    if (comma == std::string_view::npos || !parse_number(er_text, er) || !parse_number(h_text, h))
        throw UsageError("--line needs ER,H: the substrate's relative permittivity and its height in mm, not " +
                         quoted(text));
    if (!(er > 1)) throw UsageError("--line: the relative permittivity must be above 1, not " + quoted(er_text));
    // Tests the strip width itself and not the rounded limit of the message, so a value between
    // the two is still accepted. It comes after the test for above 1, so a width is asked for only
    // with such a permittivity.
    if (!microstrip::within_quasi_static_range(er, microstrip::width_for_50_ohm(er))) {
        throw UsageError("--line: the relative permittivity must be at most " + max_line_permittivity() +
                         " (there the 50 ohm strip narrows to W/H = 0.01, the end of the line model's range), not " +
                         quoted(er_text));
    }
    // The range holds for H as typed (0.005 itself, though its float lies below it).
    double typed = 0;
    // The result needs no test: the same text has already been read as a float above.
    parse_number(h_text, typed);
    if (!(typed >= kLineHeightsMm.first && typed <= kLineHeightsMm.second)) {
        // A height typed in micrometres reads a thousand times too thick.
        const bool micrometres = typed / 1000 >= kLineHeightsMm.first && typed / 1000 <= kLineHeightsMm.second;
        // A height of 254 is 0.254 mm if micrometres were meant. The message offers the converted
        // number only when that would itself lie in the range.
        throw UsageError("--line: the substrate height H is in mm and must lie from " + line_heights() +
                         " mm, from thin films to the thickest microwave boards, not " + quoted(h_text) +
                         (micrometres ? "; for " + std::string(h_text) + " um write " +
                                            touchstone::shortest(typed / 1000)
                                      : std::string()));
    }
    return microstrip::line_on_substrate(er, h);
}

Sweep parse_sweep(std::string_view text) {
    // Without a first comma, second is npos as well, so the one test of second below covers both
    // missing commas. A third comma stays in the last number and makes it unreadable.
    const std::size_t first = text.find(','), second = text.find(',', first == text.npos ? first : first + 1);
    Sweep s;
    if (second == std::string_view::npos || !parse_number(without_blanks(text.substr(0, first)), s.max) ||
        !parse_number(without_blanks(text.substr(first + 1, second - first - 1)), s.min) ||
        !parse_number(without_blanks(text.substr(second + 1)), s.intervals) || s.intervals < 1 || s.intervals > 99)
        throw UsageError("--sweep needs MAX,MIN,N: the largest and smallest RHO and a whole number of intervals from "
                         "1 to 99, not " + quoted(text));
    return s;
}

// Starts from the default tolerances, or from zero with "none", and overwrites those named.
// "none,er=2%" therefore leaves only the permittivity's tolerance.
circuit::Tolerances parse_tolerances(std::string_view text) {
    circuit::Tolerances t;
    // Returns the error and leaves the throw to the caller, so each place that gives up shows it.
    auto bad = [&](std::string_view term, const std::string& why) {
        return UsageError("--tolerance: " + quoted(term) + " " + why +
                          " (the terms: none, length=25um, part=5%, load=5%, er=2%, h=2%, rho=0.01, q0=0%, "
                          "dr=0.5%, s=0.2dB/2deg)");
    };
    // A number with its unit, at least 0 and at most most.
    auto value = [&](std::string_view term, std::string_view v, std::string_view unit, double most) {
        // Something must stand before the unit. An empty unit, as for rho, removes nothing and
        // takes the plain number.
        if (unit.empty() || (v.size() > unit.size() && iequals(v.substr(v.size() - unit.size()), unit)))
            v.remove_suffix(unit.size());
        else
            throw bad(term, "needs its unit, " + std::string(unit));
        double x = 0;
        if (!parse_number(without_blanks(v), x)) throw bad(term, "needs a number");
        if (x < 0 || x > most) throw bad(term, "must lie from 0 to " + touchstone::shortest(most) + std::string(unit));
        return x;
    };
    std::vector<std::string_view> terms;
    // The <= gives the empty term after a trailing comma its turn, and it is then refused as not
    // NAME=VALUE. At the last term find returns npos, min makes that the size, and start moves
    // past the end.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        terms.push_back(without_blanks(text.substr(start, end - start)));
        start = end + 1;
    }
    // "none" sets every tolerance to zero before the other terms, wherever it stands.
    if (std::find(terms.begin(), terms.end(), "none") != terms.end()) t = circuit::Tolerances::none();
    std::vector<std::pair<std::string_view, std::string_view>> given;  // each name with its term
    for (const std::string_view term : terms) {
        if (term == "none") continue;
        const std::size_t eq = term.find('=');
        if (eq == std::string_view::npos) throw bad(term, "is not NAME=VALUE");
        const std::string_view name = without_blanks(term.substr(0, eq)), v = without_blanks(term.substr(eq + 1));
        // Names are compared exactly, so "er=2%,er=3%" is refused and the later value cannot
        // silently replace the earlier.
        for (const auto& [other, first] : given)
            if (other == name)
                throw bad(term, "gives " + std::string(name) + " again, after " + quoted(first) + ": give each once");
        given.emplace_back(name, term);
        if (name == "length") {
            // Kept in micrometres whichever unit is typed: "0.025mm" becomes 25. The limits agree,
            // 1 mm being 1000 um.
            t.length_um = v.size() > 2 && iequals(v.substr(v.size() - 2), "mm") ? 1000 * value(term, v, "mm", 1)
                                                                                 : value(term, v, "um", 1000);
        } else if (name == "part") {
            t.part_percent = value(term, v, "%", 50);
        } else if (name == "load") {
            t.load_percent = value(term, v, "%", 50);
        } else if (name == "er") {
            t.er_percent = value(term, v, "%", 50);
        } else if (name == "h") {
            t.h_percent = value(term, v, "%", 50);
        } else if (name == "q0") {
            t.q0_percent = value(term, v, "%", 50);
        } else if (name == "dr") {
            t.dr_percent = value(term, v, "%", 50);
        } else if (name == "rho") {
            // An absolute amount without a unit, at most 0.5, where the terms above are
            // percentages.
            t.rho = value(term, v, "", 0.5);
        } else if (name == "s") {
            // XdB/Ydeg, or either alone.
            const std::size_t slash = v.find('/');
            const std::string_view after = slash == v.npos ? std::string_view() : v.substr(slash + 1);
            // Each part is known by its unit, not its place: "0.2dB/2deg" sets s_db to 0.2 and
            // s_deg to 2.
            for (std::string_view part : {v.substr(0, slash), after}) {
                part = without_blanks(part);
                // Without a slash the second part is empty and is passed over, so "s=2deg" leaves
                // s_db as it was. With a slash an empty part is an error.
                if (part.empty() && slash == v.npos) continue;
                if (part.size() > 2 && iequals(part.substr(part.size() - 2), "dB"))
                    t.s_db = value(term, part, "dB", 3);
                else if (part.size() > 3 && iequals(part.substr(part.size() - 3), "deg"))
                    t.s_deg = value(term, part, "deg", 30);
                else
                    throw bad(term, "needs the magnitude in dB and the phase in deg, as s=0.2dB/2deg");
            }
        } else {
            // Reached by names in another case too: the names must be typed in lower case, though
            // units may be in either.
            throw bad(term, "names no tolerance");
        }
    }
    return t;
}

}  // namespace mirdal::cli
