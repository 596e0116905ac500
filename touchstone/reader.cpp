// The Touchstone reader: the line rules of versions 1 and 2, the option line,
// the keywords of version 2, and the data sets of network and noise data.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>

#include "touchstone/convert.h"
#include "touchstone/lines.h"
#include "text/numbers.h"
#include "touchstone/text.h"
#include "touchstone/touchstone.h"

namespace mirdal::touchstone {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed_front(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

// The blank-separated tokens of a line.
class Tokens {
public:
    explicit Tokens(std::string_view text) : rest_(text) {}
    bool next(std::string_view& token) {
        rest_ = trimmed_front(rest_);
        if (rest_.empty()) return false;
        std::size_t end = 0;
        while (end < rest_.size() && !is_blank(rest_[end])) ++end;
        token = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return true;
    }
    std::size_t count() const {
        Tokens copy = *this;
        std::size_t n = 0;
        for (std::string_view t; copy.next(t);) ++n;
        return n;
    }

private:
    std::string_view rest_;
};

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// A keyword as written, "[Name]", in lower case with single blanks, for
// matching.
std::string key_of(std::string_view written) {
    std::string key;
    for (char c : lower(written)) {
        if (is_blank(c)) c = ' ';
        if (c == ' ' && (key.empty() || key.back() == ' ' || key.back() == '[')) continue;
        if (c == ']' && !key.empty() && key.back() == ' ') key.pop_back();
        key += c;
    }
    return key;
}

// Text of the file as a message shows it: at most 40 characters, bytes
// other than printable ASCII as \xHH.
std::string printable(std::string_view token) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (i == 40) {
            r += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f) {
            r += static_cast<char>(c);
        } else {
            r += "\\x";
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

std::string quoted(std::string_view token) { return "'" + printable(token) + "'"; }

// The keyword a line begins with, "[Name]"; without its ']', the first word.
std::string_view keyword_of(std::string_view text) {
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos) return text.substr(0, close + 1);
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    return text.substr(0, end);
}

bool whole_number(std::string_view token, long& n) {
    const auto r = std::from_chars(token.data(), token.data() + token.size(), n);
    return r.ec == std::errc() && r.ptr == token.data() + token.size();
}

// The numbers of a data set: a frequency and four pairs (two-port, full
// matrix), three pairs (lower or upper triangle), or the five noise numbers.
constexpr int kFullSet = 9, kTriangleSet = 7, kNoiseSet = 5;
// A row of one-port data: a frequency and one pair.
constexpr std::size_t kOnePortRow = 3;

enum class Version { unknown, v1, v2 };
// Where the file is: before the network data (version 2: before [Network
// Data]), in it, in the noise data, inside [Begin Information], past [End].
enum class Section { header, network, noise, information, end };
enum class MatrixFormat { full, lower, upper };

struct Unit {
    const char* name;
    double per_ghz;  // file units per GHz
};
constexpr Unit kUnits[] = {{"Hz", 1e9}, {"kHz", 1e6}, {"MHz", 1e3}, {"GHz", 1}};

}  // namespace

struct Reader::State {
    State(std::string_view file_name, std::ostream& out) : name(printable_name(file_name)), messages(out) {}

    std::string name;
    std::ostream& messages;
    std::optional<LineSource> lines;

    Version version = Version::unknown;
    Section section = Section::header;
    bool any_content = false;  // a line that is not blank
    bool finished = false;
    std::string failure;  // the error raised, raised again by every later call
    long failure_line = 0;
    int failure_errno = 0;

    // The option line and what it sets.
    long option_line = 0;
    Unit unit = kUnits[3];
    DataKind kind;

    // Version 2 keywords.
    bool version_keyword = false;
    int ports = 0;
    bool order_given = false, order_12_21 = false;
    long frequencies = 0, noise_frequencies = 0;  // 0: not given
    long reference_line = 0;
    int references_read = 0;  // of the 2 impedances of [Reference]
    bool matrix_format_given = false;
    MatrixFormat matrix_format = MatrixFormat::full;
    bool network_keyword = false, noise_keyword = false;

    // The data set being read.
    double set[kFullSet] = {};
    int set_count = 0, set_size = 0;
    bool set_is_noise = false;
    long set_line = 0;
    // Version 1: every line of the set so far is a row of one-port data (a
    // frequency and one pair), each first number above the line before.
    bool set_like_one_port_rows = false;
    double set_line_first = 0;
    // A set of such lines, from line one_port_from to one_port_to: a warning
    // once the next line goes on like them or the data end there.
    long one_port_from = 0, one_port_to = 0;
    bool one_port_warned = false;

    // The data so far, each kind with its last frequency (in the file's unit)
    // and the line of that data set.
    long network_points = 0;
    double last_freq = 0, last_noise_freq = 0;
    long last_line = 0, last_noise_line = 0;
    long noise_points = 0;
    std::vector<NoisePoint> noise_left_out;
    NoiseHandler noise_handler;  // may be empty: the noise data are checked, not kept
    CommentHandler comment_handler;

    bool next(NetworkPoint& p);
    bool line(std::string_view text, NetworkPoint& p);
    void check_extension();
    double number(std::string_view token);
    void option(std::string_view text);
    void references(std::string_view text);
    void keyword(std::string_view text);
    void header_keyword(const std::string& key, const std::string& shown, std::string_view args);
    std::string_view one_value(const std::string& shown, std::string_view args);
    long count_value(const std::string& shown, std::string_view args);
    void begin_network_data();
    void end_network_data();
    void end_noise_data();
    void end_data();
    void finish();
    bool data(std::string_view text, NetworkPoint& p);
    void begin_set(std::string_view first, double f, std::size_t tokens);
    void increasing(const char* what, double f, double last, long last_set_line);
    void conversion_note();
    void complete_network(NetworkPoint& p);

    double ghz(double f) const { return f / unit.per_ghz; }  // exact for GHz
    std::string in_unit(double f) const { return shortest(f) + " " + unit.name; }
    bool references_pending() const { return reference_line != 0 && references_read < 2; }
    [[noreturn]] void fail(const std::string& message) { fail_at(lines->number(), message); }
    [[noreturn]] void fail_at(long line_number, const std::string& message) {
        line_number = std::max(line_number, 1L);  // an empty file's line 1
        throw Error(name + ":" + std::to_string(line_number) + ": " + message, line_number);
    }
    void warn(const std::string& message) {
        messages << name << ":" << lines->number() << ": warning: " << message << '\n';
    }
    // A two-port data set that looks like rows of one-port data is read as
    // the data set it is (a wrapped set may have this shape), with a warning
    // for the first one.
    void warn_one_port_rows() {
        messages << name << ":" << one_port_from << ": warning: lines " << one_port_from << " to " << one_port_to
                 << " are read as one two-port data set but look like rows of one-port data (a frequency and one "
                    "pair each, frequencies rising)\n";
        one_port_warned = true;
        one_port_from = 0;
    }
    void note(const std::string& message) { messages << name << ": note: " << message << '\n'; }
};

Reader::Reader(const std::string& path, std::ostream& messages) : state_(new State(path, messages)) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        throw Error(printable_name(path) + ": cannot open: " + std::strerror(e), 0, e);
    }
    state_->lines.emplace(state_->name, fd);
}

Reader::Reader(std::string name, std::string_view bytes, std::ostream& messages)
    : state_(new State(name, messages)) {
    state_->lines.emplace(state_->name, bytes);
}

Reader::~Reader() = default;

bool Reader::next(NetworkPoint& p) {
    State& s = *state_;
    if (!s.failure.empty()) throw Error(s.failure, s.failure_line, s.failure_errno);
    try {
        return s.next(p);
    } catch (const Error& e) {
        s.failure = e.what();
        s.failure_line = e.line();
        s.failure_errno = e.error_number();
        throw;
    }
}

void Reader::on_noise(NoiseHandler handler) { state_->noise_handler = std::move(handler); }
const std::vector<NoisePoint>& Reader::noise_left_out() const { return state_->noise_left_out; }

std::string unphysical_noise(const NoisePoint& n) {
    auto g = [](double v) {
        if (std::isinf(v)) return std::string(v > 0 ? "above 1e308" : "below -1e308");
        return text::significant(v, 4);
    };
    if (!(n.rn >= 0)) return "Rn >= 0, but its normalised Rn is " + g(n.rn);
    if (!(n.gopt_mag >= 0 && n.gopt_mag < 1)) return "0 <= |Gamma_opt| < 1, but its |Gamma_opt| is " + g(n.gopt_mag);
    if (!(n.nfmin_db >= 0)) return "Fmin >= 0 dB, but its NFmin is " + g(n.nfmin_db) + " dB";
    // Gopt normalised: Re (1 - Gamma)/(1 + Gamma).
    const std::complex<double> gamma = std::polar(n.gopt_mag, n.gopt_deg * std::numbers::pi / 180);
    const double gopt = (1 - std::norm(gamma)) / std::norm(1.0 + gamma);
    const double bound = 4 * n.rn * gopt, excess = std::pow(10.0, n.nfmin_db / 10) - 1;
    // Within rounding of the computation the matrix is taken as semidefinite.
    if (!(bound >= excess * (1 - 1e-12)))
        return "4 Rn Gopt >= Fmin - 1 (Rn and Gopt normalised), as the noise correlation matrix is positive "
               "semidefinite, but its 4 Rn Gopt is " + g(bound) + " and its Fmin - 1 is " + g(excess);
    return {};
}
void Reader::on_comment(CommentHandler handler) { state_->comment_handler = std::move(handler); }
const std::string& Reader::name() const { return state_->name; }

bool Reader::State::next(NetworkPoint& p) {
    if (finished) return false;
    std::string_view text;
    while (section != Section::end && lines->next(text))
        if (line(text, p)) return true;
    finish();
    finished = true;
    return false;
}

// One line; true when it completed a network data set, which is then in p.
bool Reader::State::line(std::string_view text, NetworkPoint& p) {
    text = trimmed_front(text);
    if (text.empty()) return false;
    any_content = true;
    const std::size_t bang = text.find('!');
    if (bang != std::string_view::npos && comment_handler) comment_handler(text.substr(bang + 1));
    text = text.substr(0, bang);
    if (trimmed_front(text).empty()) return false;

    if (section == Section::information) {
        if (text[0] == '[' && key_of(keyword_of(text)) == "[end information]") section = Section::header;
        return false;
    }
    if (version == Version::unknown) {
        // Version 2 begins with [Version]; anything else is version 1.
        if (key_of(keyword_of(text)) == "[version]") {
            version = Version::v2;
            kind.normalised = false;
        } else {
            version = Version::v1;
            check_extension();
        }
    }
    if (references_pending()) {
        if (text[0] != '#' && text[0] != '[') {
            references(text);
            return false;
        }
        fail("[Reference] needs 2 impedances, line " + std::to_string(reference_line) + " gives " +
             std::to_string(references_read));
    }
    if (text[0] == '#') {
        option(text.substr(1));
        return false;
    }
    if (text[0] == '[') {
        if (version == Version::v1) {
            const std::string_view written = keyword_of(text);
            if (key_of(written) == "[version]") fail("[Version] must come before everything else");
            fail("keyword " + quoted(written) + " in a file without [Version]");
        }
        keyword(text);
        return false;
    }
    return data(text, p);
}

// Version 1 names the port count in the extension: .s1p, .s3p, .s4p... are
// not two-port data. Any other name is taken as two-port if its data fit.
void Reader::State::check_extension() {
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return;
    const std::string ext = lower(std::string_view(name).substr(dot + 1));
    if (ext.size() < 3 || ext.front() != 's' || ext.back() != 'p') return;
    const std::string_view digits = std::string_view(ext).substr(1, ext.size() - 2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    if (digits != "2") fail("not a two-port file: the name ends in " + name.substr(dot));
}

// A number of the file: the whole token, correctly rounded, finite.
double Reader::State::number(std::string_view token) {
    std::string_view t = token;
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    const bool whole = r.ptr == t.data() + t.size();
    if (r.ec == std::errc::result_out_of_range && whole) fail("number out of range " + quoted(token));
    if (r.ec != std::errc() || !whole || !std::isfinite(v)) fail("not a number " + quoted(token));
    return v;
}

// The option line, "# unit parameter format R n": tokens in any order and
// any case, each one defaulting (GHz, S, MA, R 50). Only the first one counts.
void Reader::State::option(std::string_view text) {
    if (option_line != 0) {
        warn("second option line ignored (the first is line " + std::to_string(option_line) + ")");
        return;
    }
    if (network_points > 0 || set_count > 0 || network_keyword) fail("option line after the network data");
    option_line = lines->number();
    bool unit_given = false, parameter_given = false, format_given = false, reference_given = false;
    const auto once = [this](bool& given, std::string_view token, const char* what) {
        if (given) fail("second " + std::string(what) + " " + quoted(token) + " on the option line");
        given = true;
    };
    Tokens tokens(text);
    for (std::string_view token; tokens.next(token);) {
        const std::string t = lower(token);
        const Unit* u =
            std::find_if(std::begin(kUnits), std::end(kUnits), [&t](const Unit& x) { return lower(x.name) == t; });
        if (u != std::end(kUnits)) {
            once(unit_given, token, "frequency unit");
            unit = *u;
        } else if (t.size() == 1 && std::string_view("syzhg").find(t[0]) != std::string_view::npos) {
            once(parameter_given, token, "parameter");
            const Parameter kParameters[] = {Parameter::s, Parameter::y, Parameter::z, Parameter::h, Parameter::g};
            kind.parameter = kParameters[std::string_view("syzhg").find(t[0])];
        } else if (t == "ma" || t == "db" || t == "ri") {
            once(format_given, token, "format");
            kind.format = t == "ma" ? Format::ma : t == "db" ? Format::db : Format::ri;
        } else if (t == "r") {
            once(reference_given, token, "reference");
            std::string_view value;
            if (!tokens.next(value)) fail("R without a reference impedance on the option line");
            const double r = number(value);
            if (!(r > 0)) fail("reference impedance " + quoted(value) + " is not positive");
            if (reference_line == 0) kind.z1 = kind.z2 = r;  // [Reference] has the last word
        } else {
            fail("unknown option " + quoted(token));
        }
    }
}

// Impedances of [Reference], on its line and the lines after it, one per port.
void Reader::State::references(std::string_view text) {
    Tokens tokens(text);
    for (std::string_view token; tokens.next(token);) {
        if (references_read == 2) fail("[Reference] has more than 2 impedances");
        const double z = number(token);
        if (!(z > 0)) fail("reference impedance " + quoted(token) + " is not positive");
        (references_read == 0 ? kind.z1 : kind.z2) = z;
        ++references_read;
    }
}

std::string_view Reader::State::one_value(const std::string& shown, std::string_view args) {
    Tokens tokens(args);
    std::string_view value;
    if (tokens.count() != 1) fail(shown + " needs one value");
    tokens.next(value);
    return value;
}

long Reader::State::count_value(const std::string& shown, std::string_view args) {
    const std::string_view value = one_value(shown, args);
    long n = 0;
    if (!whole_number(value, n) || n < 1) fail(shown + " needs a positive whole number, not " + quoted(value));
    return n;
}

// A version 2 keyword line, "[Name] values".
void Reader::State::keyword(std::string_view text) {
    const std::string_view written = keyword_of(text);
    if (written.back() != ']') fail("keyword " + quoted(written) + " without ']'");
    const std::string key = key_of(written), shown = printable(written);
    const std::string_view args = text.substr(written.size());
    const auto no_value = [&] {
        if (Tokens(args).count() != 0) fail(shown + " takes no value");
    };

    if (key == "[version]") {
        if (version_keyword) fail("second [Version]");
        version_keyword = true;
        const std::string_view v = one_value(shown, args);
        if (v != "2.0" && v != "2.1") fail("unsupported version " + quoted(v));
    } else if (key == "[number of ports]" || key == "[two-port data order]" || key == "[number of frequencies]" ||
               key == "[number of noise frequencies]" || key == "[reference]" || key == "[matrix format]") {
        if (section != Section::header) fail(shown + " after [Network Data]");
        header_keyword(key, shown, args);
    } else if (key == "[mixed-mode order]") {
        fail("[Mixed-Mode Order] does not apply to a plain two-port");
    } else if (key == "[begin information]") {
        no_value();
        if (section != Section::header) fail("[Begin Information] after [Network Data]");
        section = Section::information;
    } else if (key == "[end information]") {
        fail("[End Information] without [Begin Information]");
    } else if (key == "[network data]") {
        no_value();
        if (network_keyword) fail("second [Network Data]");
        begin_network_data();
    } else if (key == "[noise data]") {
        no_value();
        if (noise_keyword) fail("second [Noise Data]");
        if (!network_keyword) fail("[Noise Data] before [Network Data]");
        if (noise_frequencies == 0) fail("[Noise Data] without [Number of Noise Frequencies]");
        end_network_data();
        noise_keyword = true;
        section = Section::noise;
    } else if (key == "[end]") {
        no_value();
        end_data();
        section = Section::end;
    } else {
        warn("unknown keyword " + quoted(written) + " ignored");
    }
}

// The keywords that describe the network data, before [Network Data].
void Reader::State::header_keyword(const std::string& key, const std::string& shown, std::string_view args) {
    const auto once = [&](bool given) {
        if (given) fail("second " + shown);
    };
    if (key == "[number of ports]") {
        once(ports != 0);
        const long n = count_value(shown, args);
        if (n != 2) fail("not a two-port file: [Number of Ports] is " + std::to_string(n));
        ports = 2;
    } else if (key == "[two-port data order]") {
        once(order_given);
        order_given = true;
        const std::string_view v = one_value(shown, args);
        if (v != "12_21" && v != "21_12") fail("[Two-Port Data Order] must be 12_21 or 21_12, not " + quoted(v));
        order_12_21 = v == "12_21";
    } else if (key == "[number of frequencies]") {
        once(frequencies != 0);
        frequencies = count_value(shown, args);
    } else if (key == "[number of noise frequencies]") {
        once(noise_frequencies != 0);
        noise_frequencies = count_value(shown, args);
    } else if (key == "[reference]") {
        once(reference_line != 0);
        reference_line = lines->number();
        references(args);
    } else if (key == "[matrix format]") {
        once(matrix_format_given);
        const std::string_view v = one_value(shown, args);
        const std::string value = lower(v);
        if (value == "full") matrix_format = MatrixFormat::full;
        else if (value == "lower") matrix_format = MatrixFormat::lower;
        else if (value == "upper") matrix_format = MatrixFormat::upper;
        else fail("[Matrix Format] must be Full, Lower or Upper, not " + quoted(v));
        matrix_format_given = true;
    }
}

// [Network Data]: the keywords it needs must have come before it.
void Reader::State::begin_network_data() {
    if (ports == 0) fail("[Network Data] without [Number of Ports] before it");
    if (!order_given) fail("[Network Data] without [Two-Port Data Order] before it");
    if (frequencies == 0) fail("[Network Data] without [Number of Frequencies] before it");
    network_keyword = true;
    section = Section::network;
}

// The end of the network data: at the noise data, at [End] or at the end of
// the file.
void Reader::State::end_network_data() {
    if (set_count > 0)
        fail_at(set_line, "data set cut short: " + std::to_string(set_count) + " of " + std::to_string(set_size) +
                              " numbers");
    if (network_points == 0) fail("no network data");
    if (one_port_from != 0) warn_one_port_rows();
    if (version == Version::v2 && network_points != frequencies)
        fail("[Number of Frequencies] is " + std::to_string(frequencies) + ", the network data has " +
             std::to_string(network_points));
}

void Reader::State::end_noise_data() {
    if (set_count > 0)
        fail_at(set_line, "noise data set cut short: " + std::to_string(set_count) + " of " +
                              std::to_string(kNoiseSet) + " numbers");
    if (version == Version::v2 && noise_points != noise_frequencies)
        fail("[Number of Noise Frequencies] is " + std::to_string(noise_frequencies) + ", the noise data has " +
             std::to_string(noise_points));
}

// Version 2: the end of the data, at [End] or at the end of the file.
void Reader::State::end_data() {
    if (!network_keyword) fail("no network data");
    if (section == Section::network) end_network_data();
    else end_noise_data();
    if (!noise_keyword && noise_frequencies != 0)
        fail("[Number of Noise Frequencies] is " + std::to_string(noise_frequencies) + " but there is no [Noise Data]");
}

// The end of the file: everything the file still owes.
void Reader::State::finish() {
    if (section == Section::end) return;  // [End] has checked the data
    if (!any_content) fail("empty file");
    if (references_pending())
        fail("[Reference] needs 2 impedances, line " + std::to_string(reference_line) + " gives " +
             std::to_string(references_read));
    if (section == Section::information) fail("[Begin Information] without [End Information]");
    if (version == Version::v1) {
        if (section == Section::noise) end_noise_data();
        else end_network_data();
        return;
    }
    end_data();
    warn("no [End] at the end of the file");
}

// A line of numbers: the start of a data set, or the rest of one that began
// on an earlier line. A data set always begins on a new line.
bool Reader::State::data(std::string_view text, NetworkPoint& p) {
    if (version == Version::v2 && section == Section::header) fail("data before [Network Data]");
    // The tokens a data set can take, and how many the line has.
    std::string_view token[kFullSet];
    std::size_t n = 0;
    Tokens tokens(text);
    for (std::string_view t; tokens.next(t); ++n)
        if (n < kFullSet) token[n] = t;
    std::size_t i = 0;
    if (set_count == 0) {
        const double f = number(token[i++]);
        begin_set(token[0], f, n);
        if (n > static_cast<std::size_t>(set_size))
            fail(std::to_string(n) + " numbers on the line, a " + (set_is_noise ? "noise" : "network") +
                 " data set has " + std::to_string(set_size));
        set[set_count++] = f;
        if (one_port_from != 0) {
            if (n == kOnePortRow && f > set_line_first) warn_one_port_rows();
            one_port_from = 0;
        }
        set_like_one_port_rows = version == Version::v1 && !set_is_noise && !one_port_warned && n == kOnePortRow;
        set_line_first = f;
    } else if (n > static_cast<std::size_t>(set_size - set_count)) {
        const int more = set_size - set_count;
        fail("the data set of line " + std::to_string(set_line) + " needs " + std::to_string(more) + " more number" +
             (more == 1 ? "" : "s") + ", this line has " + std::to_string(n));
    } else if (set_like_one_port_rows) {
        const double first = number(token[0]);
        set_like_one_port_rows = n == kOnePortRow && first > set_line_first;
        set_line_first = first;
    }
    for (; i < n; ++i) {
        const double v = number(token[i]);
        // In MA the magnitudes stand at the odd places of a network data set.
        if (!set_is_noise && kind.format == Format::ma && set_count % 2 == 1 && v < 0)
            fail("negative magnitude " + quoted(token[i]));
        set[set_count++] = v;
    }
    if (set_count < set_size) return false;
    set_count = 0;
    if (set_like_one_port_rows) {
        one_port_from = set_line;
        one_port_to = lines->number();
    }
    if (set_is_noise) {
        ++noise_points;
        const NoisePoint noise{ghz(set[0]), set[1], set[2], set[3], set[4], set_line, kind.z1};
        if (const std::string rule = unphysical_noise(noise); !rule.empty()) {
            messages << name << ":" << set_line << ": warning: the noise line at " << in_unit(set[0])
                     << " is not physical and is left out: " << rule << '\n';
            noise_left_out.push_back(noise);
        } else if (noise_handler) {
            noise_handler(noise);
        }
        return false;
    }
    complete_network(p);
    return true;
}

// The first line of a data set, whose first number f is its frequency: a
// network or a noise data set, and the checks of its frequency.
void Reader::State::begin_set(std::string_view first, double f, std::size_t tokens) {
    if (f < 0) fail("negative frequency " + quoted(first));
    set_line = lines->number();
    // Version 1: the noise block begins where a frequency is not above the
    // last network frequency, on a line that can hold a noise data set.
    if (version == Version::v1 && section == Section::header && network_points > 0 && f <= last_freq &&
        tokens <= kNoiseSet) {
        end_network_data();
        section = Section::noise;
    }
    set_is_noise = section == Section::noise;
    if (set_is_noise) {
        set_size = kNoiseSet;
        if (last_noise_line != 0) increasing("noise frequency", f, last_noise_freq, last_noise_line);
        if (version == Version::v2 && noise_points == noise_frequencies)
            fail("more noise frequencies than [Number of Noise Frequencies] " + std::to_string(noise_frequencies));
        last_noise_freq = f;
        last_noise_line = set_line;
        return;
    }
    set_size = matrix_format == MatrixFormat::full ? kFullSet : kTriangleSet;
    if (network_points > 0) increasing("frequency", f, last_freq, last_line);
    if (version == Version::v2 && network_points == frequencies)
        fail("more frequencies than [Number of Frequencies] " + std::to_string(frequencies));
    if (network_points == 0) conversion_note();
    last_freq = f;
    last_line = set_line;
}

// Frequencies increase strictly, in the network data and in the noise data.
void Reader::State::increasing(const char* what, double f, double last, long last_set_line) {
    if (f > last) return;
    const std::string previous = " on line " + std::to_string(last_set_line);
    if (f == last) fail(std::string(what) + " " + in_unit(f) + " repeats the one" + previous);
    fail(std::string(what) + " " + in_unit(f) + " is below " + in_unit(last) + previous);
}

// Says how the data reach a 50 ohm system, unless they are already S there.
void Reader::State::conversion_note() {
    const std::string z1 = shortest(kind.z1), z2 = shortest(kind.z2);
    if (kind.parameter != Parameter::s) {
        const std::string what = std::string(1, "SYZHG"[static_cast<int>(kind.parameter)]) + "-parameters";
        if (kind.normalised && kind.z1 != 50)
            note(what + " normalised to " + z1 + " ohm converted to S-parameters in a 50 ohm system");
        else
            note(what + " converted to S-parameters in a 50 ohm system");
    } else if (kind.z1 != 50 || kind.z2 != 50) {
        note(kind.z1 == kind.z2 ? "S-parameters renormalised from " + z1 + " ohm to 50 ohm"
                                : "S-parameters renormalised from " + z1 + " ohm (port 1) and " + z2 +
                                      " ohm (port 2) to 50 ohm");
    }
}

void Reader::State::complete_network(NetworkPoint& p) {
    // The pairs as N11, N21, N12, N22, whatever the file's order.
    const double* v = set + 1;
    const double* pairs[4] = {v, v + 2, v + 4, v + 6};
    if (matrix_format != MatrixFormat::full) {
        // A triangle of a symmetric matrix, row by row: N11, N21 or N12, N22.
        pairs[2] = v + 2;
        pairs[3] = v + 4;
    } else if (version == Version::v2 && order_12_21) {
        std::swap(pairs[1], pairs[2]);  // the file has N11 N12 N21 N22
    }
    const double n[4][2] = {{pairs[0][0], pairs[0][1]},
                            {pairs[1][0], pairs[1][1]},
                            {pairs[2][0], pairs[2][1]},
                            {pairs[3][0], pairs[3][1]}};
    MagAngle s[4];
    if (!to_s50(kind, n, s)) fail_at(set_line, "the data set does not convert to finite S-parameters");
    p.freq_ghz = ghz(set[0]);
    p.s11 = s[0];
    p.s21 = s[1];
    p.s12 = s[2];
    p.s22 = s[3];
    p.line = set_line;
    ++network_points;
}

}  // namespace mirdal::touchstone
