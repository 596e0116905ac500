#include "cli/answers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace mirdal::cli {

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
    int count = 1;
    for (; n >= 10; n /= 10) ++count;
    return count;
}

// The ways of writing a number into a field: fixed ("-.5", "4.", "120.25",
// the point always written), or an exponent after a letter ("1.2E-5") or
// after the sign alone ("1.2-5"), which the field rules also read so.
enum class Form { fixed, exponent_letter, exponent_sign };

int exponent_of(const Decimal& d) { return d.scale + digit_count(d.M) - 1; }

// The columns of an exponent e written after the mantissa: "E-12", "-12".
int exponent_length(int e, Form form) {
    return digit_count(static_cast<std::uint64_t>(std::abs(e))) +
           (form == Form::exponent_letter ? 1 + (e < 0 ? 1 : 0) : 1);
}

int length_of(const Decimal& d, Form form) {
    const int sign = d.negative ? 1 : 0;
    if (d.M == 0) return form == Form::fixed ? sign + 2 : 1000;  // "0."
    const int n = digit_count(d.M);
    if (form == Form::fixed) {
        if (d.scale >= 0) return sign + n + d.scale + 1;
        const int fraction = -d.scale;
        return sign + std::max(n - fraction, 0) + 1 + fraction;
    }
    return sign + 2 + (n - 1) + exponent_length(exponent_of(d), form);
}

std::string text_of(const Decimal& d, Form form) {
    const std::string digits = std::to_string(d.M);
    std::string t = d.negative ? "-" : "";
    if (form == Form::fixed) {
        if (d.scale >= 0) {
            t += digits;
            t.append(static_cast<std::size_t>(d.scale), '0');
            t += '.';
        } else {
            const std::size_t fraction = static_cast<std::size_t>(-d.scale);
            if (digits.size() <= fraction) {
                t += '.';
                t.append(fraction - digits.size(), '0');
                t += digits;
            } else {
                t += digits.substr(0, digits.size() - fraction);
                t += '.';
                t += digits.substr(digits.size() - fraction);
            }
        }
        return t;
    }
    const int e = exponent_of(d);
    t += digits[0];
    t += '.';
    t += digits.substr(1);
    if (form == Form::exponent_letter) {
        t += 'E';
        if (e < 0) t += '-';
    } else {
        t += e < 0 ? '-' : '+';
    }
    t += std::to_string(std::abs(e));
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

struct Candidate {
    Decimal d;
    Form form;
    float value;
    int length;
};

struct Candidates {
    Candidate list[24];
    int count = 0;
    void add(const Decimal& d, Form form, int width) {
        const int length = length_of(d, form);
        float value;
        if (length > width || count == 24 || !read_as(d, value)) return;
        list[count++] = {d, form, value, length};
    }
};

// The decimals nearest x on the finest grid a form allows in the field, and
// their neighbours one unit above and below: the Real nearest a decimal is
// not always the Real nearest x.
// The scale of the last digit of the finest grid the form allows in the
// field for a number whose first digit has the exponent e; false when the
// form does not fit at all.
bool grid_scale(int e, bool negative, int width, Form form, int& scale) {
    const int sign = negative ? 1 : 0;
    if (form == Form::fixed) {
        const int whole = e >= 0 ? e + 1 : 0;
        const int decimals = std::min(width - sign - whole - 1, 17 - std::max(e + 1, 0));
        scale = -decimals;
        return decimals >= 0;
    }
    const int digits = std::min(width - sign - 1 - exponent_length(e, form), 17);
    scale = e - digits + 1;
    return digits >= 1;
}

void add_nearest(double x, int scale, int width, Form form, Candidates& out) {
    const bool negative = std::signbit(x);
    const double ax = std::fabs(x);
    // The grid point nearest x; an error of one unit in this rounding is
    // covered by the neighbours.
    const double scaled = scale <= 0 ? ax * power_of_ten(-scale) : ax / power_of_ten(scale);
    const auto M = static_cast<std::uint64_t>(scaled + 0.5);
    for (std::uint64_t m : {M - 1, M, M + 1}) {
        if (M == 0 && m != M) continue;
        out.add(normalized(negative, m, scale), form, width);
    }
}

// The candidates of every form. An exponent form whose grid is no finer than
// the fixed form's adds nothing: its decimals are fixed decimals too, and
// the Reals they read lie between those of the fixed grid's neighbours.
void add_candidates(double x, int width, Candidates& out) {
    if (x == 0) {
        out.add({std::signbit(x), 0, 0}, Form::fixed, width);
        return;
    }
    const int e = decimal_exponent(std::fabs(x));
    int fixed_scale = 0;
    const bool fixed = grid_scale(e, std::signbit(x), width, Form::fixed, fixed_scale);
    if (fixed) add_nearest(x, fixed_scale, width, Form::fixed, out);
    for (Form form : {Form::exponent_letter, Form::exponent_sign}) {
        int scale;
        if (grid_scale(e, std::signbit(x), width, form, scale) && (!fixed || scale < fixed_scale))
            add_nearest(x, scale, width, form, out);
    }
}

// Whether x lies exactly half-way between two Reals.
bool halfway(double x, float f) {
    if (static_cast<double>(f) == x) return false;
    // The other Real next to x: f's neighbour away from zero when x lies
    // beyond f, towards zero otherwise.
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = std::fabs(x) > std::fabs(static_cast<double>(f)) ? bits + 1 : bits - 1;
    float other;
    std::memcpy(&other, &bits, sizeof other);
    return std::fabs(x - static_cast<double>(f)) == std::fabs(static_cast<double>(other) - x);
}

// When the Real nearest x can be written in fixed form within the field:
// nothing is read nearer, and its shortest text is the text.
bool nearest_fits_fixed(double x, float f, int width) {
    if (!std::isfinite(f) || halfway(x, f)) return false;
    if (f == 0) return true;  // "0."
    const double af = std::fabs(static_cast<double>(f));
    int scale;
    if (!grid_scale(decimal_exponent(af), std::signbit(f), width, Form::fixed, scale)) return false;
    // f times a power of ten up to 10^17: the nearest grid point, or its
    // neighbours where that product is rounded.
    const auto N = static_cast<std::uint64_t>(af * power_of_ten(-scale) + 0.5);
    for (std::uint64_t m : {N, N - 1, N + 1}) {
        float v;
        if (m != 0 && read_as({std::signbit(f), m, scale}, v) && v == f) return true;
    }
    return false;
}

// Of the texts that read as v, the one a careful engineer would type: fixed
// before exponent form, then the shortest.
struct Written {
    Decimal d;
    Form form;
    int length;
};

bool preferred(Form a_form, int a_length, Form b_form, int b_length) {
    const bool a_fixed = a_form == Form::fixed, b_fixed = b_form == Form::fixed;
    if (a_fixed != b_fixed) return a_fixed;
    return a_length < b_length;
}

Written written(float v, const Candidates& c, int width) {
    Written best{{false, 0, 0}, Form::fixed, 0};
    bool found = false;
    auto consider = [&](const Decimal& d, Form form) {
        const int length = length_of(d, form);
        if (length > width || (found && !preferred(form, length, best.form, best.length))) return;
        best = {d, form, length};
        found = true;
    };
    const Decimal s = shortest(v);
    for (Form form : {Form::fixed, Form::exponent_letter, Form::exponent_sign})
        if (s.M != 0 || form == Form::fixed) consider(s, form);
    for (int i = 0; i < c.count; ++i)
        if (c.list[i].value == v) consider(c.list[i].d, c.list[i].form);
    return best;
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
    if (nearest_fits_fixed(x, f, w)) {
        choice.found = true;
        choice.value = f;
        if (with_text) choice.text = {shortest(f), Form::fixed, 0};
        return choice;
    }
    Candidates c;
    add_candidates(x, w, c);
    const Candidate* best = nullptr;
    long double best_distance = 0;
    for (int i = 0; i < c.count; ++i) {
        const Candidate& k = c.list[i];
        const long double distance = std::fabs(static_cast<long double>(k.value) - static_cast<long double>(x));
        bool better = !best || distance < best_distance;
        if (best && distance == best_distance && k.value != best->value) {
            // Two Reals equally near: the one written the preferred way.
            const Written a = written(k.value, c, w), b = written(best->value, c, w);
            better = preferred(a.form, a.length, b.form, b.length);
        }
        if (better) {
            best = &k;
            best_distance = distance;
        }
    }
    if (!best) return choice;
    choice.found = true;
    choice.value = best->value;
    if (with_text) choice.text = written(best->value, c, w);
    return choice;
}

// With room before the point, a leading zero reads more naturally: "0.8".
void add_leading_zero(std::string& t, int width) {
    if (static_cast<int>(t.size()) >= width) return;
    const std::size_t at = t[0] == '-' ? 1 : 0;
    if (t[at] == '.') t = t.substr(0, at) + '0' + t.substr(at);
}

}  // namespace

std::string field_text(double x, RealField field) {
    const Choice choice = choose(x, field, true);
    if (!choice.found) {
        // Beyond the Real range: as many digits as fit, rounded away from
        // zero, so that the text reads beyond it too.
        const int e = decimal_exponent(std::fabs(x));
        Decimal d{};
        for (int p = 2; p >= 1; --p) {
            const auto M = static_cast<std::uint64_t>(std::ceil(std::fabs(x) / power_of_ten(e - p + 1)));
            d = normalized(std::signbit(x), M, e - p + 1);
            if (length_of(d, Form::exponent_letter) <= field.width) break;
        }
        return text_of(d, Form::exponent_letter);
    }
    std::string text = text_of(choice.text.d, choice.text.form);
    if (choice.text.form == Form::fixed) add_leading_zero(text, field.width);
    return text;
}

Real field_value(double x, RealField field) {
    const Choice choice = choose(x, field, false);
    return choice.found ? choice.value : HUGE_VALF;
}

std::vector<std::string> answer_lines(const touchstone::NetworkPoint& p, const DeviceAnswers& device) {
    std::vector<std::string> lines;
    lines.reserve(12);
    lines.push_back(device.type);
    if (device.has_bias) {
        // A comma ends the first field early; a first text of all six
        // columns needs none.
        const std::string vce = field_text(device.vce, kBiasField);
        const std::string ic = field_text(device.ic, kBiasField);
        lines.push_back(vce + (static_cast<int>(vce.size()) < kBiasField.width ? "," : "") + ic);
    } else {
        lines.emplace_back();
    }
    lines.push_back(field_text(p.freq_ghz, kFrequencyField));
    lines.push_back(std::to_string(device.config));
    for (const touchstone::MagAngle* s : {&p.s11, &p.s21, &p.s12, &p.s22}) {
        lines.push_back(field_text(s->mag, kParameterField));
        lines.push_back(field_text(s->deg, kParameterField));
    }
    return lines;
}

std::string sweep_line(double max, double min, int intervals) {
    // A comma ends a Real field that does not fill its columns.
    std::string line;
    for (const double rho : {max, min}) {
        const std::string text = field_text(rho, kSweepField);
        line += text + (static_cast<int>(text.size()) < kSweepField.width ? "," : "");
    }
    return line + std::to_string(intervals);
}

std::string type_from_path(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name = name.substr(0, 10);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return name;
}

}  // namespace mirdal::cli
