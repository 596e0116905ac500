#include "cli/answers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "recio/edit.h"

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

// The exponent of to_chars' scientific form, from its 'e' at c to end.
int exponent_after(const char* c, const char* end) {
    int exponent = 0;
    if (c < end && c + 1 < end) std::from_chars(c + (c[1] == '+' ? 2 : 1), end, exponent);
    return exponent;
}

// x rounded to p significant digits, M of exactly p digits (or 0).
Decimal rounded(double x, int p) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, p - 1);
    std::uint64_t M = 0;
    const char* c = buf;
    for (; c < r.ptr && *c != 'e'; ++c)
        if (*c != '.') M = M * 10 + static_cast<std::uint64_t>(*c - '0');
    const int exponent = exponent_after(c, r.ptr);
    return {std::signbit(x), M, M == 0 ? 0 : exponent - (p - 1)};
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
    return normalized(std::signbit(f), M, exponent_after(c, r.ptr) - (digits - 1));
}

// Fixed form, the point always written, no zero before it: "-.5", "4.", "120.25".
std::string fixed_text(const Decimal& d) {
    std::string digits = std::to_string(d.M);
    std::string t = d.negative ? "-" : "";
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

// Exponent form "d.ddd" then "E-5", or the sign alone ("-5", "+5"), which
// the field rules also read as the start of an exponent.
std::string exponent_text(const Decimal& d, bool letter) {
    const std::string digits = std::to_string(d.M);
    const int exponent = d.scale + static_cast<int>(digits.size()) - 1;
    std::string t = d.negative ? "-" : "";
    t += digits[0];
    t += '.';
    t += digits.substr(1);
    if (letter) {
        t += 'E';
        if (exponent < 0) t += '-';
    } else {
        t += exponent < 0 ? '-' : '+';
    }
    t += std::to_string(std::abs(exponent));
    return t;
}

struct Candidate {
    std::string text;
    bool exponent_form;
};

// The texts of d in each form that fit the field.
void add_forms(const Decimal& d, int width, std::vector<Candidate>& out) {
    auto add = [&](std::string t, bool exponent_form) {
        if (static_cast<int>(t.size()) <= width) out.push_back({std::move(t), exponent_form});
    };
    add(fixed_text(d), false);
    if (d.M != 0) {
        add(exponent_text(d, true), true);
        add(exponent_text(d, false), true);
    }
}

// The decimals nearest x on the finest grid each form allows: x rounded to
// as many digits as fit, and its neighbours one unit above and below, since
// the Real nearest a decimal need not be the Real nearest x.
void add_nearest_decimals(double x, int width, std::vector<Candidate>& out) {
    bool fixed_found = false, letter_found = false, sign_found = false;
    for (int p = std::min(width, 17); p >= 1 && !(fixed_found && letter_found && sign_found); --p) {
        const Decimal d = rounded(x, p);  // on the grid of p digits
        const bool fixed = !fixed_found && static_cast<int>(fixed_text(d).size()) <= width;
        const bool letter = !letter_found && d.M != 0 && static_cast<int>(exponent_text(d, true).size()) <= width;
        const bool sign = !sign_found && d.M != 0 && static_cast<int>(exponent_text(d, false).size()) <= width;
        if (!fixed && !letter && !sign) continue;
        fixed_found |= fixed;
        letter_found |= letter;
        sign_found |= sign;
        for (std::uint64_t m : {d.M - 1, d.M, d.M + 1}) {
            if (d.M == 0 && m != 0) continue;
            add_forms(normalized(d.negative, m, d.scale), width, out);
        }
    }
}

// Whether x lies exactly half-way between two Reals.
bool halfway(double x, float f) {
    if (static_cast<double>(f) == x) return false;
    const float other = std::nextafter(f, x > f ? HUGE_VALF : -HUGE_VALF);
    return std::fabs(x - static_cast<double>(f)) == std::fabs(static_cast<double>(other) - x);
}

// With room before the point, a leading zero reads more naturally: "0.8".
void add_leading_zero(std::string& t, int width) {
    if (static_cast<int>(t.size()) >= width) return;
    const std::size_t at = t[0] == '-' ? 1 : 0;
    if (t[at] == '.') t = t.substr(0, at) + '0' + t.substr(at);
}

}  // namespace

Real read_field(std::string_view text, RealField field) {
    FieldCursor cursor(text);
    float value = 0;
    if (!read_real_field(cursor, field.width, field.digits, value)) return HUGE_VALF;
    return value;
}

std::string field_text(double x, RealField field) {
    const int w = field.width;
    const float f = static_cast<float>(x);
    std::vector<Candidate> candidates;
    if (std::isfinite(f)) {
        // The shortest text of the Real nearest x: when its fixed form fits,
        // nothing can be read nearer or written shorter.
        std::string fixed = fixed_text(shortest(f));
        if (static_cast<int>(fixed.size()) <= w && !halfway(x, f)) {
            add_leading_zero(fixed, w);
            return fixed;
        }
    }
    add_nearest_decimals(x, w, candidates);
    // Each Real a candidate reads as, also in its own shortest texts.
    const std::size_t n = candidates.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Real v = read_field(candidates[i].text, field);
        if (std::isfinite(v)) add_forms(shortest(v), w, candidates);
    }

    const Candidate* best = nullptr;
    long double best_distance = 0;
    for (const Candidate& c : candidates) {
        const Real v = read_field(c.text, field);
        if (!std::isfinite(v)) continue;
        const long double distance = std::fabs(static_cast<long double>(v) - static_cast<long double>(x));
        const bool better = !best || distance < best_distance ||
                            (distance == best_distance &&
                             ((best->exponent_form && !c.exponent_form) ||
                              (best->exponent_form == c.exponent_form && c.text.size() < best->text.size())));
        if (better) {
            best = &c;
            best_distance = distance;
        }
    }
    if (!best) {
        // Beyond the Real range: an exponent text, which the run then refuses
        // as it refuses such a typed line.
        const Decimal d = rounded(x, 2);
        return exponent_text(normalized(d.negative, d.M, d.scale), true);
    }
    std::string text = best->text;
    if (!best->exponent_form) add_leading_zero(text, w);
    return text;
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
