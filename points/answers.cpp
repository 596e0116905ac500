#include "points/answers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "touchstone/text.h"

namespace mirdal::points {

namespace {

// A decimal number (-1)^negative * M * 10^scale, M without trailing zeros.
struct Decimal {
    bool negative;
    std::uint64_t M;
    int scale;
};

Decimal normalized(bool negative, std::uint64_t M, int scale) {
    if (M == 0) return {negative, 0, 0};
    while (M % 10 == 0) {
        M /= 10;
        ++scale;
    }
    return {negative, M, scale};
}

int digit_count(std::uint64_t n) {
    static constexpr std::uint64_t kPowers[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                                10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                                100000000000ull, 1000000000000ull, 10000000000000ull,
                                                100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                                100000000000000000ull, 1000000000000000000ull,
                                                10000000000000000000ull};
    // From the bit length: floor(bits * log10(2)), then one comparison.
    const int guess = ((64 - std::countl_zero(n | 1)) * 1233) >> 12;
    return guess + (n >= kPowers[guess] ? 1 : 0);
}

int exponent_digits(int e) { return digit_count(static_cast<std::uint64_t>(std::abs(e))); }

// The ways of writing a number into a field: fixed ("-.5", "4.", "120.25",
// the point always written), or with an exponent after the mantissa, which
// the field rules read after a letter ("1.2E5") or after the sign alone
// ("1.2-5"). The point of an exponent form may stand anywhere among the
// digits ("12.3E9", ".123-9"), the exponent making up for it.
enum class Form { fixed, exponent };

int exponent_of(const Decimal& d) { return d.scale + digit_count(d.M) - 1; }

// The columns of d in fixed form.
int fixed_length(const Decimal& d) {
    const int sign = d.negative ? 1 : 0;
    if (d.M == 0) return sign + 2;  // "0."
    const int n = digit_count(d.M);
    if (d.scale >= 0) return sign + n + d.scale + 1;
    return sign + std::max(n, -d.scale) + 1;
}

// The nonzero exponent nearest zero from lo to hi (lo < hi): the one of
// fewest digits.
int least_exponent(int lo, int hi) { return lo > 0 ? lo : hi < 0 ? hi : 1; }

// The exponent E of d's exponent form: with n digits the point stands
// after n - (E - scale) of them, so E runs from scale to scale + n. The one
// of fewest digits, then the one nearest the first digit's exponent (one
// digit before the point), then the smaller. Zero is the fixed form.
int placed_exponent(const Decimal& d) {
    const int e = exponent_of(d), n = digit_count(d.M);
    const int digits = exponent_digits(least_exponent(d.scale, d.scale + n));
    int best = 0;
    for (int E = d.scale; E <= d.scale + n; ++E)
        if (E != 0 && exponent_digits(E) == digits && (best == 0 || std::abs(E - e) < std::abs(best - e))) best = E;
    return best;
}

// The columns of d in exponent form: sign, digits, point, and the exponent
// after a letter or a sign ("E5" or "+5", "-5").
int exponent_length(const Decimal& d) {
    if (d.M == 0) return 1000;
    const int n = digit_count(d.M);
    return (d.negative ? 1 : 0) + n + 2 + exponent_digits(least_exponent(d.scale, d.scale + n));
}

bool fits(const Decimal& d, int width) { return fixed_length(d) <= width || exponent_length(d) <= width; }

std::string text_of(const Decimal& d, Form form) {
    const std::string digits = std::to_string(d.M);
    const int n = static_cast<int>(digits.size());
    std::string t = d.negative ? "-" : "";
    if (form == Form::fixed) {
        if (d.scale >= 0) {
            t += digits;
            t.append(static_cast<std::size_t>(d.scale), '0');
            t += '.';
        } else {
            const int fraction = -d.scale;
            if (n <= fraction) {
                t += '.';
                t.append(static_cast<std::size_t>(fraction - n), '0');
                t += digits;
            } else {
                t += digits.substr(0, static_cast<std::size_t>(n - fraction));
                t += '.';
                t += digits.substr(static_cast<std::size_t>(n - fraction));
            }
        }
        return t;
    }
    const int E = placed_exponent(d);
    const auto before = static_cast<std::size_t>(n - (E - d.scale));
    t += digits.substr(0, before);
    t += '.';
    t += digits.substr(before);
    // A positive exponent after its letter, a negative one after its sign
    // alone, the shorter.
    t += E < 0 ? "-" : "E";
    t += std::to_string(std::abs(E));
    return t;
}

// The Real the field rules read for d: the Real nearest its value. False
// when the value is beyond the Real range.
bool read_as(const Decimal& d, float& value) {
    static constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    float magnitude;
    if (d.M == 0) {
        magnitude = 0;
    } else if (d.M <= (1u << 24) && d.scale >= -10 && d.scale <= 10) {
        // The digits and the power of ten are exact Reals: one rounding.
        const float digits = static_cast<float>(d.M);
        magnitude = d.scale >= 0 ? digits * kPow10f[d.scale] : digits / kPow10f[-d.scale];
    } else {
        char buf[48];
        char* end = std::to_chars(buf, buf + 24, d.M).ptr;
        *end++ = 'e';
        end = std::to_chars(end, buf + sizeof buf - 1, d.scale).ptr;
        *end = '\0';
        magnitude = std::strtof(buf, nullptr);
        if (std::isinf(magnitude)) return false;
    }
    value = d.negative ? -magnitude : magnitude;
    return true;
}

// The shortest decimal that reads back as f.
Decimal shortest(float f) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific);
    std::uint64_t M = 0;
    int digits = 0;
    const char* c = buf;
    for (; c < r.ptr && *c != 'e'; ++c)
        if (*c != '.') {
            M = M * 10 + static_cast<std::uint64_t>(*c - '0');
            ++digits;
        }
    int exponent = 0;
    std::from_chars(c + (c[1] == '+' ? 2 : 1), r.ptr, exponent);
    return normalized(std::signbit(f), M, exponent - (digits - 1));
}

// 10^n as a double: exact up to 10^22, the nearest double elsewhere.
double power_of_ten(int n) {
    static constexpr double kPowers[] = {
        1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27,
        1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
        1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4,
        1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
        1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38,
        1e39, 1e40};
    if (n >= -40 && n <= 40) return kPowers[n + 40];
    return std::pow(10.0, n);
}

// The decimal exponent of the first digit of |x| > 0: from the binary
// exponent, then corrected against the powers of ten.
int decimal_exponent(double ax) {
    std::uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int binary = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int e = (binary * 78913) >> 18;  // floor(binary * log10(2))
    while (e < 308 && ax >= power_of_ten(e + 1)) ++e;
    while (e > -324 && ax < power_of_ten(e)) --e;
    return e;
}

// The scale of the last digit of the finest grid on which every number
// whose first digit has the exponent e fits the field in some form: the
// most significant digits the fixed form or an exponent form holds, at most
// 17 (a double holds no more). False when no form fits such a number.
bool finest_scale(int e, bool negative, int width, int& scale) {
    const int columns = width - (negative ? 1 : 0);
    // Fixed: "ddd.ddd", or ".000ddd" below one.
    const int fixed = e >= 0 ? (e + 2 <= columns ? columns - 1 : 0) : columns + e;
    // Exponent: m digits, a point and the shortest exponent their places
    // allow, "-9" for a number below one; fixed holds more digits from
    // 10^-3 up, exponents of the large numbers excepted.
    int exponent = 0;
    if (e < -3) {
        exponent = columns - 2 - exponent_digits(e + 1);
    } else if (fixed == 0) {
        exponent = std::min(columns - 3, e);
        while (exponent >= 1 && exponent + 2 + exponent_digits(least_exponent(e - exponent + 1, e + 1)) > columns)
            --exponent;
    }
    const int digits = std::min(std::max(fixed, exponent), 17);
    if (digits < 1) return false;
    scale = e - digits + 1;
    return true;
}

// The decimals of the grid of that scale next to |x|, with x's sign: the
// grid point nearest, and one unit each way, which covers an error of one
// unit in that rounding and the floor and ceiling of x on the grid. Each
// returns true to stop.
template <class Each>
void grid_points(double x, int scale, Each each) {
    const double ax = std::fabs(x);
    const double power = power_of_ten(std::abs(scale));
    // Beyond the double range of the powers (the subnormal values), in the
    // extended format.
    const long double scaled = std::isinf(power) ? ax * std::pow(10.0L, -scale)
                               : scale <= 0      ? ax * power
                                                 : ax / power;
    const auto M = static_cast<std::uint64_t>(scaled + 0.5L);
    for (std::uint64_t m : {M, M - 1, M + 1})
        if ((M != 0 || m == 0 || m == 1) && each(normalized(std::signbit(x), m, scale))) return;
}

// Of the texts that read as v within the field, the one a careful engineer
// would type: fixed before exponent form, then the fewest digits, which
// shortest(v) has.
struct Written {
    Decimal d;
    Form form;
    int length;
};

Written written(float v, int width) {
    const Decimal s = shortest(v);
    if (fixed_length(s) <= width || s.M == 0) return {s, Form::fixed, fixed_length(s)};
    return {s, Form::exponent, exponent_length(s)};
}

// The choice of the value, and of its text where wanted.
struct Choice {
    bool found = false;
    float value = 0;
    Written text{};
};

Choice choose(double x, RealField field, bool with_text) {
    const int w = field.width;
    Choice choice;
    const float f = static_cast<float>(x);
    // The nearest Real a text reads as is what the nearest decimals below
    // and above x within the field read as: the floor and the ceiling of x
    // on the finest grid, or zero where no grid fits. The Real nearest x is
    // among them whenever a text reads as it, and then it is the answer.
    long double best_distance = 0;
    auto consider = [&](const Decimal& d) {
        float v;
        if (!fits(d, w) || !read_as(d, v)) return false;
        if (v == f) {
            choice.found = true;
            choice.value = v;
            return true;
        }
        const long double distance = std::fabs(static_cast<long double>(v) - static_cast<long double>(x));
        bool better = !choice.found || distance < best_distance;
        if (choice.found && distance == best_distance && v != choice.value) {
            // Equally near, one either side: the Real x itself reads as,
            // else the one away from zero, as digits are rounded by hand.
            better = v == f || (choice.value != f && std::fabs(v) > std::fabs(choice.value));
        }
        if (better) {
            choice.found = true;
            choice.value = v;
            best_distance = distance;
        }
        return false;
    };
    int scale;
    if (x != 0 && finest_scale(decimal_exponent(std::fabs(x)), std::signbit(x), w, scale))
        grid_points(x, scale, consider);
    else
        consider({std::signbit(x), 0, 0});
    if (with_text) choice.text = written(choice.value, w);
    return choice;
}

// Beyond the Real range: the text within the field that reads nearest x of
// those that read beyond it too, so that the field refuses it as it refuses
// x typed in full; where the field holds no number as large, the largest
// it holds.
std::string refused_text(double x, int width) {
    const bool negative = std::signbit(x);
    const double ax = std::isnan(x) ? HUGE_VAL : std::fabs(x);
    bool found = false;
    Decimal best{};
    double best_distance = 0;
    int scale;
    if (std::isfinite(ax) && finest_scale(decimal_exponent(ax), negative, width, scale))
        grid_points(x, scale, [&](const Decimal& d) {
            float v;
            if (d.M == 0 || !fits(d, width) || read_as(d, v)) return false;
            const double distance = std::fabs(static_cast<double>(d.M) * power_of_ten(d.scale) - ax);
            if (!found || distance < best_distance) {
                best = d;
                best_distance = distance;
                found = true;
            }
            return false;
        });
    if (!found) {
        // "9.E99": one digit and the widest exponent that fits.
        int digits = width - (negative ? 1 : 0) - 3;
        best = {negative, 9, 0};
        for (int k = 0; k < digits; ++k) best.scale = best.scale * 10 + 9;
    }
    return text_of(best, fixed_length(best) <= width ? Form::fixed : Form::exponent);
}

// With room before the point, a leading zero reads more naturally: "0.8".
void add_leading_zero(std::string& t, int width) {
    if (static_cast<int>(t.size()) >= width) return;
    const std::size_t at = t[0] == '-' ? 1 : 0;
    if (t[at] == '.') t = t.substr(0, at) + '0' + t.substr(at);
}

}  // namespace

std::string field_text(double x, RealField field) {
    if (!std::isfinite(static_cast<float>(x))) return refused_text(x, field.width);
    const Choice choice = choose(x, field, true);
    std::string text = text_of(choice.text.d, choice.text.form);
    if (choice.text.form == Form::fixed) add_leading_zero(text, field.width);
    return text;
}

Real field_value(double x, RealField field) {
    if (!std::isfinite(static_cast<float>(x))) return std::signbit(x) ? -HUGE_VALF : HUGE_VALF;
    return choose(x, field, false).value;
}

std::vector<std::vector<double>> answer_values(const touchstone::NetworkPoint& p, const DeviceAnswers& device) {
    std::vector<std::vector<double>> values{{}};
    values.push_back(device.has_bias ? std::vector<double>{device.vce, device.ic} : std::vector<double>{});
    values.push_back({p.freq_ghz});
    values.push_back({static_cast<double>(device.config)});
    for (const touchstone::MagAngle* s : {&p.s11, &p.s21, &p.s12, &p.s22}) {
        values.push_back({s->mag});
        values.push_back({s->deg});
    }
    return values;
}

std::string line_of_fields(const std::vector<std::string>& texts, const int* widths) {
    std::string line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        line += texts[i];
        if (i + 1 < texts.size() && static_cast<int>(texts[i].size()) < widths[i]) line += ',';
    }
    return line;
}

std::vector<std::string> answer_lines(const touchstone::NetworkPoint& p, const DeviceAnswers& device) {
    const std::vector<std::vector<double>> values = answer_values(p, device);
    auto real_line = [](const std::vector<double>& v, RealField field) {
        std::vector<std::string> texts;
        for (double x : v) texts.push_back(field_text(x, field));
        const int widths[] = {field.width, field.width};
        return line_of_fields(texts, widths);
    };
    std::vector<std::string> lines{device.type, real_line(values[1], kBiasField), real_line(values[2], kFrequencyField),
                                   std::to_string(device.config)};
    for (std::size_t k = 4; k < values.size(); ++k) lines.push_back(real_line(values[k], kParameterField));
    return lines;
}

std::string sweep_line(double max, double min, int intervals) {
    const int widths[] = {kSweepField.width, kSweepField.width, 2};
    return line_of_fields({field_text(max, kSweepField), field_text(min, kSweepField), std::to_string(intervals)},
                          widths);
}

std::string type_from_path(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return touchstone::printable_name(name.substr(0, 10));
}

}  // namespace mirdal::points
