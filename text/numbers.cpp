/*
 * Formats floating-point values into small stack buffers and keeps no state between calls. The
 * shortest overloads leave the digit count to std::to_chars. number and put_decimals print a set
 * count of digits first, then trim zeros.
 */
#include "text/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace mirdal::text {

std::string shortest(double v) {
    // to_chars writes no terminator, so its end pointer bounds the string; a double needs at most
    // 24 characters.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string shortest(float v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string significant(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

std::string number(double x, int sig) {
    if (x == 0) return "0";
    if (std::isnan(x)) return "undefined";
    if (std::isinf(x)) return x > 0 ? "infinite" : "-infinite";
    char text[64];
    // Decimal exponent, which sets the decimals: 0.1173 gives e = -1, so sig 4 prints 4 decimals.
    // Zero must have returned already.
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    const bool exponent = e < -4 || e >= 9;
    if (exponent) std::snprintf(text, sizeof text, "%.*e", sig - 1, x);
    else std::snprintf(text, sizeof text, "%.*f", std::max(0, sig - 1 - e), x);
    std::string s = text;
    // Trailing zeros of the digits dropped, and a point left alone.
    const std::size_t end = exponent ? s.find('e') : s.size();
    std::string digits = s.substr(0, end);
    // Without a point the zeros are part of the value, as in "1200".
    if (digits.find('.') != std::string::npos) {
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    s = digits + s.substr(end);
    return s == "-0" ? "0" : s;
}

void put_decimals(std::string& out, double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Fixed form overflows the buffer for values like 1e80.
    if (r.ec != std::errc{}) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    if (s.find('.') != std::string_view::npos && s.find('e') == std::string_view::npos) {
        s.remove_suffix(s.size() - 1 - s.find_last_not_of('0'));
        if (s.back() == '.') s.remove_suffix(1);
    }
    // -0.001 at 2 decimals is trimmed from "-0.00" to "-0".
    if (s == "-0") s = "0";
    out += s;
}

std::string decimals(double v, int n) {
    std::string s;
    put_decimals(s, v, n);
    return s;
}

}  // namespace mirdal::text
