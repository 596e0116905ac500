#include "recio/edit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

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

// Writes exactly count decimal digits of n at p (leading zeros included) and
// returns the end.
template <class Unsigned>
char* put_digits(char* p, Unsigned n, int count) {
    for (int k = count; k-- > 0; n /= 10) p[k] = static_cast<char>('0' + n % 10);
    return p + count;
}

// The number of decimal digits of n, 0 having one.
int digit_count(std::uint64_t n) {
    int count = 1;
    for (std::uint64_t bound = 10; count < 20 && n >= bound; bound *= 10) ++count;
    return count;
}

// The two-digit pairs "00" to "99".
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Puts the count lowest decimal digits of n in front of p, two at a time,
// takes them from n and returns the new front.
char* digits_in_front(char* p, std::uint32_t& n, int count) {
    for (; count >= 2; count -= 2, n /= 100) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * (n % 100)], 2);
    }
    if (count == 1) {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return p;
}

void asterisks(char* field, int w) { std::memset(field, '*', static_cast<std::size_t>(w)); }

// Lays out a field from its sign, its I integer digits and d fraction digits,
// given by digit(k) for k = 0 .. I+d-1 from the left.
template <class DigitAt>
void lay_out(char* field, bool negative, int I, int w, int d, DigitAt digit) {
    const int needed = (negative ? 1 : 0) + I + 1 + d;
    if (needed > w) return asterisks(field, w);
    char* p = field;
    for (int k = 0; k < w - needed; ++k) *p++ = ' ';
    if (negative) *p++ = '-';
    for (int k = 0; k < I; ++k) *p++ = digit(k);
    *p++ = '.';
    for (int k = I; k < I + d; ++k) *p++ = digit(k);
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
        // An integer below 2**128: its digits in pieces of 19, least
        // significant first, at most three of them.
        constexpr std::uint64_t kTen19 = 10000000000000000000ull;
        std::uint64_t pieces[3];
        int used = 0;
        for (u128 rest = static_cast<u128>(M) << e; used == 0 || rest != 0; rest /= kTen19)
            pieces[used++] = static_cast<std::uint64_t>(rest % kTen19);
        p = put_digits(p, pieces[used - 1], digit_count(pieces[used - 1]));
        for (int k = used - 1; k-- > 0;) p = put_digits(p, pieces[k], 19);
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

void edit_real_exact(char* field, float value, int w, int d) {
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
    lay_out(field, negative, I, w, d, [&](int k) {
        const int j = E - I + k;
        return j >= 0 && j < kept_count ? kept[j] : '0';
    });
}

void edit_real(char* field, float value, int w, int d) {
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
    if (d > 11 || e >= 0) return edit_real_exact(field, value, w, d);
    const std::uint64_t X = M * kPow10[d];  // below 2**61
    const std::uint64_t K = -e >= 62 ? 0 : (X + (std::uint64_t{1} << (-e - 1))) >> -e;
    if (K > kPow10[kMaxSignificant]) return edit_real_exact(field, value, w, d);
    auto n = static_cast<std::uint32_t>(K);
    const bool negative = std::signbit(value) && n != 0;
    // No zero before the point unless d is 0 (n = 0 has one digit).
    const int integer_digits = std::max(digit_count(n) - d, 0);
    if ((negative ? 1 : 0) + integer_digits + 1 + d > w) return asterisks(field, w);
    // From the right: the fraction digits, the point, the integer digits,
    // the sign and blanks.
    char* p = digits_in_front(field + w, n, d);
    *--p = '.';
    p = digits_in_front(p, n, integer_digits);
    if (negative) *--p = '-';
    while (p > field) *--p = ' ';
}

void edit_integer(char* field, int value, int w) {
    const bool negative = value < 0;
    auto magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const int digits = digit_count(magnitude);
    if ((negative ? 1 : 0) + digits > w) return asterisks(field, w);
    char* p = digits_in_front(field + w, magnitude, digits);
    if (negative) *--p = '-';
    while (p > field) *--p = ' ';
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

// The characters that a field keeps. A field keeps at most two for each
// character of the line it covers (a sign may bring an exponent letter) and
// one more, so the buffer is sized from the field and the line: on the stack
// for any field of a typed line but the longest, on the heap beyond.
class FieldText {
public:
    FieldText(int w, const FieldCursor& c) {
        const std::size_t capacity = 2 * std::min(static_cast<std::size_t>(w), c.left()) + 1;
        if (capacity > sizeof small_) {
            large_ = std::make_unique<char[]>(capacity);
            data_ = large_.get();
        }
    }
    FieldText(const FieldText&) = delete;
    FieldText& operator=(const FieldText&) = delete;
    void push(char ch) { data_[size_++] = ch; }
    bool empty() const { return size_ == 0; }
    char back() const { return data_[size_ - 1]; }
    std::string_view view() const { return {data_, size_}; }

private:
    char small_[48];
    std::unique_ptr<char[]> large_;
    char* data_ = small_;
    std::size_t size_ = 0;
};

// The number text of a real field: sign, digits with at most one point,
// optional exponent letter, its sign and at least one digit.
struct NumberText {
    bool negative = false;
    std::string_view mantissa;  // the digits and the point
    int fraction_digits = 0;
    bool has_point = false;
    long exponent = 0;
};

bool parse_number_text(std::string_view t, NumberText& n) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.negative = t[i++] == '-';
    const std::size_t mantissa_begin = i;
    for (; i < t.size() && (is_digit(t[i]) || t[i] == '.'); ++i) {
        if (t[i] == '.') {
            if (n.has_point) return false;
            n.has_point = true;
        } else if (n.has_point) {
            ++n.fraction_digits;
        }
    }
    n.mantissa = t.substr(mantissa_begin, i - mantissa_begin);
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
    FieldText t(w, c);
    bool significant = false;  // a character other than the sign is in t
    // Blanks read as zeros that stay in the number: before the point they
    // always change its value, after it only when a digit follows.
    bool blank_zero_counts = false, blank_zero_in_fraction = false;
    const std::size_t begin = c.position();
    bool comma = false;
    for (int k = 0; k < w; ++k) {
        const bool blank = facts && c.blank_next();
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
            if (significant && t.back() != 'E') t.push('E');
            t.push(ch);
            continue;
        }
        if (ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') ch = 'E';
        if (facts) {
            const bool in_fraction =
                t.view().find('.') != std::string_view::npos && t.view().find('E') == std::string_view::npos;
            if (blank) {
                if (in_fraction) blank_zero_in_fraction = true;
                else blank_zero_counts = true;
            } else if (in_fraction && is_digit(ch) && blank_zero_in_fraction) {
                blank_zero_counts = true;
            }
        }
        t.push(ch);
        significant = true;
    }
    if (facts) {
        facts->begin = begin;
        facts->end = c.position();
        facts->implied_point = significant && t.view().find('.') == std::string_view::npos;
        facts->blanks_as_zeros = blank_zero_counts;
        facts->ended_by_comma = comma;
    }
    if (!significant || t.back() == '+' || t.back() == '-' || t.back() == 'E') t.push('0');

    NumberText n;
    if (!parse_number_text(t.view(), n)) return false;
    // The significant digits: from the first digit that is not zero.
    const std::string_view m = n.mantissa;
    std::size_t first = 0;
    while (first < m.size() && (m[first] == '0' || m[first] == '.')) ++first;
    if (first == m.size()) {
        value = n.negative ? -0.0f : 0.0f;
        return true;
    }
    std::size_t significant_digits = 0;
    std::uint32_t D = 0;  // the digits while there are at most 8
    for (std::size_t i = first; i < m.size(); ++i) {
        if (m[i] != '.' && ++significant_digits <= 8) D = D * 10 + static_cast<std::uint32_t>(m[i] - '0');
    }
    // The exact decimal value, scaled by 10**-d when the point is implied,
    // converted to the nearest Real once.
    const long scale = n.exponent - n.fraction_digits - (n.has_point ? 0 : d);
    if (significant_digits <= 8 && scale >= -10 && scale <= 10 && D <= (1u << 24)) {
        // Both the digits (below 2**24) and 10**|scale| are exact Reals, so
        // one binary32 operation rounds the exact value once.
        static constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        const float digits = static_cast<float>(D);
        const float magnitude = scale >= 0 ? digits * kPow10f[scale] : digits / kPow10f[-scale];
        value = n.negative ? -magnitude : magnitude;
        return true;
    }
    std::string text;
    for (std::size_t i = first; i < m.size(); ++i)
        if (m[i] != '.') text += m[i];
    text += 'e';
    text += std::to_string(scale);
    const float magnitude = std::strtof(text.c_str(), nullptr);
    if (std::isinf(magnitude)) return false;
    value = n.negative ? -magnitude : magnitude;
    return true;
}

bool read_integer_field(FieldCursor& c, int w, int& value, FieldFacts* facts) {
    FieldText text(w, c);
    const std::size_t begin = c.position();
    bool comma = false, blank_zero_counts = false;
    for (int k = 0; k < w; ++k) {
        const bool blank = facts && c.blank_next();
        const int ch = next_numeric(c);
        if (ch == ',') {
            comma = true;
            break;
        }
        if (ch == kNothing || (ch == '0' && text.empty())) continue;
        if (blank) blank_zero_counts = true;
        text.push(static_cast<char>(ch));
    }
    if (facts) {
        facts->begin = begin;
        facts->end = c.position();
        facts->blanks_as_zeros = blank_zero_counts;
        facts->ended_by_comma = comma;
    }
    const std::string_view t = text.view();
    if (t.empty()) {
        value = 0;
        return true;
    }
    long long v = 0;
    const std::size_t hash = t.find('#');
    if (hash == std::string_view::npos) {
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
    }
}

}  // namespace mirdal
