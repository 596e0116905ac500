#include "recio/edit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace mirdal {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int kMaxSignificant = 7;

// |value| = M * 2**e with M an integer below 2**24, from the bits of the
// binary32 format.
void split(float value, std::uint32_t& M, int& e) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>(bits >> 23) & 0xff;
    M = bits & 0x7fffffu;
    if (biased == 0) {
        e = -149;  // zero and denormal numbers
    } else {
        M |= 0x800000u;
        e = biased - 150;
    }
}

// Appends the decimal digits of n, at least min_digits of them.
void append_digits(std::string& out, std::uint64_t n, int min_digits) {
    char buf[24];
    int len = 0;
    while (n != 0 || len < min_digits) {
        buf[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    out.append(buf, static_cast<std::size_t>(len));
    std::reverse(out.end() - len, out.end());
}

// Writes exactly count decimal digits of n at p (leading zeros included) and
// returns the end.
template <class Unsigned>
char* put_digits(char* p, Unsigned n, int count) {
    for (int k = count; k-- > 0; n /= 10) p[k] = static_cast<char>('0' + n % 10);
    return p + count;
}

int digit_count(std::uint64_t n) {
    int count = 1;
    for (; n >= 10; n /= 10) ++count;
    return count;
}

void asterisks(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

// Lays out a field from its sign, its I integer digits and d fraction digits,
// given by digit(k) for k = 0 .. I+d-1 from the left.
template <class DigitAt>
void lay_out(std::string& out, bool negative, int I, int w, int d, DigitAt digit) {
    const int needed = (negative ? 1 : 0) + I + 1 + d;
    if (needed > w) return asterisks(out, w);
    out.append(static_cast<std::size_t>(w - needed), ' ');
    if (negative) out += '-';
    for (int k = 0; k < I; ++k) out += digit(k);
    out += '.';
    for (int k = I; k < I + d; ++k) out += digit(k);
}

// The exact decimal expansion |value| = 0.D1 D2 ... x 10**E: count digits
// in all, no leading zero. Only the leading ones are written, at least the
// first kMaxSignificant + 1 (all of them when fewer), which is all that the
// rounding reads. Zero is "0" with E = 0.
struct ExactDecimal {
    char digits[40];  // an integer below 2**128 has 39
    int count;
    int E;
};

void exact_decimal(float value, ExactDecimal& x) {
    if (value == 0) {
        x.digits[0] = '0';
        x.count = 1;
        x.E = 0;
        return;
    }
    std::uint32_t M;
    int e;
    split(value, M, e);
    char* p = x.digits;
    if (e >= 0) {
        // An integer below 2**128: its digits in two halves of 19.
        const u128 n = static_cast<u128>(M) << e;
        constexpr std::uint64_t kTen19 = 10000000000000000000ull;
        const std::uint64_t high = static_cast<std::uint64_t>(n / kTen19);
        const std::uint64_t low = static_cast<std::uint64_t>(n % kTen19);
        if (high != 0) p = put_digits(put_digits(p, high, digit_count(high)), low, 19);
        else p = put_digits(p, low, digit_count(low));
        x.count = static_cast<int>(p - x.digits);
        x.E = x.count;
        return;
    }
    // M * 2**e = (M * 5**-e) * 10**e: the digits of M * 5**-e, in limbs of
    // 10**9, least significant first.
    constexpr int kMaxLimbs = 13;  // M * 5**149 < 2**24 * 5**149 < 10**112
    std::uint32_t limbs[kMaxLimbs] = {M % 1000000000u, M / 1000000000u};
    int used = 2;
    for (int k = -e; k > 0;) {
        const int step = k < 13 ? k : 13;  // 5**13 fits in 32 bits
        std::uint64_t factor = 1;
        for (int j = 0; j < step; ++j) factor *= 5;
        std::uint64_t carry = 0;
        for (int j = 0; j < used; ++j) {
            const std::uint64_t t = limbs[j] * factor + carry;
            limbs[j] = static_cast<std::uint32_t>(t % 1000000000u);
            carry = t / 1000000000u;
        }
        while (carry) {
            limbs[used++] = static_cast<std::uint32_t>(carry % 1000000000u);
            carry /= 1000000000u;
        }
        k -= step;
    }
    while (used > 1 && limbs[used - 1] == 0) --used;
    const int top = digit_count(limbs[used - 1]);
    x.count = top + 9 * (used - 1);
    x.E = x.count + e;
    p = put_digits(p, limbs[used - 1], top);
    for (int k = used - 1; k-- > 0 && p - x.digits <= kMaxSignificant;) p = put_digits(p, limbs[k], 9);
}

}  // namespace

void edit_real_exact(std::string& out, float value, int w, int d) {
    ExactDecimal x;
    exact_decimal(value, x);
    int E = x.E;
    bool negative = std::signbit(value);
    // Keep N significant digits; the first dropped digit decides the rounding.
    const int N = std::min(d + E, kMaxSignificant);
    char kept[kMaxSignificant];
    int kept_count = 0;
    if (N < 0 || (x.count == 1 && x.digits[0] == '0')) {
        // nothing kept
    } else if (N == 0) {
        if (x.digits[0] >= '5') {
            kept[kept_count++] = '1';
            ++E;
        }
    } else {
        kept_count = std::min(N, x.count);
        std::memcpy(kept, x.digits, static_cast<std::size_t>(kept_count));
        if (N < x.count && x.digits[N] >= '5') {
            int k = N - 1;
            while (k >= 0 && kept[k] == '9') kept[k--] = '0';
            if (k >= 0) {
                ++kept[k];
            } else {
                kept[0] = '1';
                kept_count = 1;
                ++E;
            }
        }
    }
    if (std::all_of(kept, kept + kept_count, [](char c) { return c == '0'; })) {  // prints as zero
        kept_count = 0;
        E = 0;
        negative = false;
    }
    int I = E > 0 ? E : 0;
    if (d == 0 && I == 0) I = 1;
    // Field position k (from the left) holds the digit of 10**(I-1-k); the
    // kept digit j stands for 10**(E-1-j).
    lay_out(out, negative, I, w, d, [&](int k) {
        const int j = E - I + k;
        return j >= 0 && j < kept_count ? kept[j] : '0';
    });
}

void edit_real(std::string& out, float value, int w, int d) {
    // Fast path: while |value| * 10**d stays below 10**7 no more than 7
    // significant digits are kept, and the field is round-half-up of
    // |value| * 10**d = M * 10**d * 2**e, exact in 64 bits for d <= 11 and
    // |value| below 2**23.
    static constexpr std::uint64_t kPow10[] = {1ull,          10ull,          100ull,         1000ull,
                                               10000ull,      100000ull,      1000000ull,     10000000ull,
                                               100000000ull,  1000000000ull,  10000000000ull, 100000000000ull};
    std::uint32_t M;
    int e;
    split(value, M, e);
    if (d > 11 || e >= 0) return edit_real_exact(out, value, w, d);
    const std::uint64_t X = M * kPow10[d];  // below 2**61
    const std::uint64_t K = -e >= 62 ? 0 : (X + (std::uint64_t{1} << (-e - 1))) >> -e;
    if (K > kPow10[kMaxSignificant]) return edit_real_exact(out, value, w, d);
    auto n = static_cast<std::uint32_t>(K);
    const bool negative = std::signbit(value) && n != 0;
    // The field from the right: d fraction digits, the point, I integer
    // digits and no zero before the point unless d is 0, the sign, and as
    // many of the leading blanks as the buffer holds, so that a field is
    // mostly one append.
    char field[32];
    char* const end = field + sizeof field;
    char* p = end;
    for (int j = 0; j < d; ++j, n /= 10) *--p = static_cast<char>('0' + n % 10);
    *--p = '.';
    if (n == 0 && d == 0) *--p = '0';
    for (; n != 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
    if (negative) *--p = '-';
    if (end - p > w) return asterisks(out, w);
    while (p > field && end - p < w) *--p = ' ';
    if (end - p < w) out.append(static_cast<std::size_t>(w - (end - p)), ' ');
    out.append(p, static_cast<std::size_t>(end - p));
}

void edit_integer(std::string& out, int value, int w) {
    const long long v = value;
    const unsigned long long magnitude = v < 0 ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
    std::string digits;
    append_digits(digits, magnitude, 1);
    const int needed = static_cast<int>(digits.size()) + (v < 0 ? 1 : 0);
    if (needed > w) return asterisks(out, w);
    out.append(static_cast<std::size_t>(w - needed), ' ');
    if (v < 0) out += '-';
    out += digits;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The next character of a numeric field as the field rules see it: a blank
// or a tab is '0' while blanks count as zeros and nothing (kNothing)
// otherwise; a comma ends the field.
constexpr int kNothing = -1;
int next_numeric(FieldCursor& c) {
    const char ch = c.next();
    if (ch != ' ' && ch != '\t') return ch;
    return c.blanks_are_zeros() ? '0' : kNothing;
}

// The number text of a real field: sign, digits with at most one point,
// optional exponent letter, its sign and at least one digit.
struct NumberText {
    bool negative = false;
    std::string digits;  // mantissa digits without the point
    int fraction_digits = 0;
    bool has_point = false;
    long exponent = 0;
};

bool parse_number_text(const std::string& t, NumberText& n) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.negative = t[i++] == '-';
    for (; i < t.size() && (is_digit(t[i]) || t[i] == '.'); ++i) {
        if (t[i] == '.') {
            if (n.has_point) return false;
            n.has_point = true;
        } else {
            n.digits += t[i];
            if (n.has_point) ++n.fraction_digits;
        }
    }
    if (i == t.size()) return true;
    if (t[i++] != 'E') return false;
    bool exponent_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponent_negative = t[i++] == '-';
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return false;
        if (n.exponent < 1000000) n.exponent = n.exponent * 10 + (t[i] - '0');
    }
    if (exponent_negative) n.exponent = -n.exponent;
    return true;
}

}  // namespace

bool read_real_field(FieldCursor& c, int w, int d, float& value, FieldFacts* facts) {
    std::string t;
    bool significant = false;  // a character other than the sign is in t
    // Blanks read as zeros that stay in the number: before the point they
    // always change its value, after it only when a digit follows.
    bool blank_zero_counts = false, blank_zero_in_fraction = false;
    const std::size_t begin = c.position();
    bool comma = false;
    for (int k = 0; k < w; ++k) {
        const bool blank = c.blank_next();
        const int next = next_numeric(c);
        if (next == ',') {
            comma = true;
            break;
        }
        if (next == kNothing) continue;
        char ch = static_cast<char>(next);
        if (ch == '0' && (!significant || t.back() == 'E')) continue;
        if (ch == '+' || ch == '-') {
            // The sign of the number, the sign of an exponent, or the start
            // of an exponent after a significant character.
            if (significant && t.back() != 'E') t += 'E';
            t += ch;
            continue;
        }
        if (ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') ch = 'E';
        if (facts) {
            const bool in_fraction = t.find('.') != std::string::npos && t.find('E') == std::string::npos;
            if (blank) {
                if (in_fraction) blank_zero_in_fraction = true;
                else blank_zero_counts = true;
            } else if (in_fraction && is_digit(ch) && blank_zero_in_fraction) {
                blank_zero_counts = true;
            }
        }
        t += ch;
        significant = true;
    }
    if (facts) {
        facts->begin = begin;
        facts->end = c.position();
        facts->empty = !significant;
        facts->implied_point = significant && t.find('.') == std::string::npos;
        facts->blanks_as_zeros = blank_zero_counts;
        facts->ended_by_comma = comma;
    }
    if (!significant || t.back() == '+' || t.back() == '-' || t.back() == 'E') t += '0';

    NumberText n;
    if (!parse_number_text(t, n)) return false;
    const std::size_t first = n.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = n.negative ? -0.0f : 0.0f;
        return true;
    }
    // The exact decimal value, scaled by 10**-d when the point is implied,
    // converted to the nearest Real once.
    const long scale = n.exponent - n.fraction_digits - (n.has_point ? 0 : d);
    if (n.digits.size() - first <= 8 && scale >= -10 && scale <= 10) {
        // Both the digits (below 2**24) and 10**|scale| are exact Reals, so
        // one binary32 operation rounds the exact value once.
        static constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        std::uint32_t D = 0;
        for (std::size_t i = first; i < n.digits.size(); ++i) D = D * 10 + static_cast<std::uint32_t>(n.digits[i] - '0');
        if (D <= (1u << 24)) {
            const float digits = static_cast<float>(D);
            const float magnitude = scale >= 0 ? digits * kPow10f[scale] : digits / kPow10f[-scale];
            value = n.negative ? -magnitude : magnitude;
            return true;
        }
    }
    std::string text = n.digits.substr(first);
    text += 'e';
    text += std::to_string(scale);
    const float magnitude = std::strtof(text.c_str(), nullptr);
    if (std::isinf(magnitude)) return false;
    value = n.negative ? -magnitude : magnitude;
    return true;
}

bool read_integer_field(FieldCursor& c, int w, int& value, FieldFacts* facts) {
    std::string t;
    const std::size_t begin = c.position();
    bool comma = false, blank_zero_counts = false;
    for (int k = 0; k < w; ++k) {
        const bool blank = c.blank_next();
        const int ch = next_numeric(c);
        if (ch == ',') {
            comma = true;
            break;
        }
        if (ch == kNothing || (ch == '0' && t.empty())) continue;
        if (blank) blank_zero_counts = true;
        t += static_cast<char>(ch);
    }
    if (facts) {
        facts->begin = begin;
        facts->end = c.position();
        facts->empty = t.empty();
        facts->blanks_as_zeros = blank_zero_counts;
        facts->ended_by_comma = comma;
    }
    if (t.empty()) {
        value = 0;
        return true;
    }
    long long v = 0;
    const std::size_t hash = t.find('#');
    if (hash == std::string::npos) {
        std::size_t i = 0;
        const bool negative = t[0] == '-';
        if (t[0] == '+' || t[0] == '-') ++i;
        if (i == t.size()) return false;
        for (; i < t.size(); ++i) {
            if (!is_digit(t[i])) return false;
            v = v * 10 + (t[i] - '0');
            if (v > 2147483648ll) return false;
        }
        if (negative) v = -v;
    } else {
        // r#digits: a radix from 2 to 36, letters standing for digits above 9.
        int radix = 0;
        if (hash == 0) return false;
        for (std::size_t i = 0; i < hash; ++i) {
            if (!is_digit(t[i])) return false;
            radix = radix * 10 + (t[i] - '0');
            if (radix > 36) return false;
        }
        if (radix < 2) return false;
        for (std::size_t i = hash + 1; i < t.size(); ++i) {
            const char ch = t[i];
            int digit;
            if (is_digit(ch)) digit = ch - '0';
            else if (ch >= 'A' && ch <= 'Z') digit = ch - 'A' + 10;
            else if (ch >= 'a' && ch <= 'z') digit = ch - 'a' + 10;
            else return false;
            if (digit >= radix) return false;
            v = v * radix + digit;
            if (v > 2147483647ll) return false;
        }
    }
    if (v > 2147483647ll || v < -2147483648ll) return false;
    value = static_cast<int>(v);
    return true;
}

void read_text_field(FieldCursor& c, char* text, std::size_t length, FieldFacts* facts) {
    const std::size_t begin = c.position();
    for (std::size_t k = 0; k < length; ++k) text[k] = c.next();
    if (facts) {
        facts->begin = begin;
        facts->end = c.position();
        facts->empty = false;
    }
}

}  // namespace mirdal
