// Fuzz target: one read statement of the program on one console line. The
// first byte chooses the format specification, the rest is the typed line.
// A read either stores its values or ends with the "Data format" error of its
// field kind; a Real read is always finite; and where the first field is a
// plain decimal number (digits with or without one point, and a sign), the
// value is the nearest Real to it, the point implied d digits from the right
// when none is typed. A Real that a field with its point typed reads as is
// one the field's answer text reads as again, within its columns.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "points/answers.h"
#include "recio/edit.h"
#include "recio/statement.h"
#include "tests/support/session_runner.h"

namespace {

using namespace mirdal;
using mirdal::testing::MemorySink;
using mirdal::testing::MemorySource;

// The items of a read statement, and its first field.
enum class Items { text, real, two_reals, integer, two_reals_and_integer };

struct Case {
    const char* format;
    Items items;
    char first;  // 'A', 'F' or 'I'
    int w, d;
};

constexpr Case kReads[] = {
    {"(A)", Items::text, 'A', 10, 0},
    {"(2F6.3)", Items::two_reals, 'F', 6, 3},
    {"(F6.3)", Items::real, 'F', 6, 3},
    {"(I2)", Items::integer, 'I', 2, 0},
    {" (F8.3)", Items::real, 'F', 8, 3},
    {"(2F6.3,I2)", Items::two_reals_and_integer, 'F', 6, 3},
};

[[noreturn]] void broken(const char* what, const Case& c, std::string_view line) {
    std::fprintf(stderr, "broken: %s\nformat %s, line |%.*s|\n", what, c.format, static_cast<int>(line.size()),
                 line.data());
    std::abort();
}

// The first field's text when it is a plain decimal number, otherwise empty:
// sign, digits, at most one point, within the field's columns and before a
// comma, and nothing after it on the line inside those columns.
std::string plain_number(std::string_view line, int w, bool point_allowed) {
    std::string_view field = line.substr(0, static_cast<std::size_t>(w));
    field = field.substr(0, field.find(','));
    std::size_t i = (!field.empty() && (field[0] == '+' || field[0] == '-')) ? 1 : 0;
    int digits = 0, points = 0;
    for (; i < field.size(); ++i) {
        if (field[i] >= '0' && field[i] <= '9') ++digits;
        else if (field[i] == '.' && point_allowed) ++points;
        else return {};
    }
    if (digits == 0 || points > 1) return {};
    return std::string(field);
}

bool same_real(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Case& c = kReads[data[0] % (sizeof kReads / sizeof kReads[0])];
    // The line as the console reader delivers it: no line end, no Ctrl-Z, at
    // most 131 characters.
    std::string line;
    for (std::size_t i = 1; i < size && line.size() < 131; ++i)
        if (data[i] != '\n' && data[i] != 26) line += static_cast<char>(data[i]);
    while (!line.empty() && line.back() == '\r') line.pop_back();

    MemorySource in(line + "\n");
    MemorySink console_out, report_out;
    Session session(in, console_out, report_out);
    Text text{};
    Real x = 0, y = 0;
    int n = 0;
    try {
        switch (c.items) {
            case Items::text: read(c.format, text); break;
            case Items::real: read(c.format, x); break;
            case Items::two_reals: read(c.format, x, y); break;
            case Items::integer: read(c.format, n); break;
            case Items::two_reals_and_integer: read(c.format, x, y, n); break;
        }
    } catch (const RunError& e) {
        const int expected_code = c.first == 'I' ? 1274 : 1236;
        if (e.message != "Data format error in file USER" || e.status != 14) broken("not a data format error", c, line);
        // An Integer error can only come from the Integer field of "(2F6.3,I2)"
        // once both Reals have been read.
        if (e.code != expected_code && !(e.code == 1274 && c.items == Items::two_reals_and_integer))
            broken("wrong error code", c, line);
        const bool single_field = c.items == Items::real || c.items == Items::integer;
        if (single_field && !plain_number(line, c.w, c.first == 'F').empty()) broken("a plain number was refused", c, line);
        return 0;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) broken("a Real read is not finite", c, line);
    if (c.first == 'F') {
        const std::string_view first = std::string_view(line).substr(0, static_cast<std::size_t>(c.w));
        if (first.substr(0, first.find(',')).find('.') != std::string_view::npos) {
            const std::string answer = points::field_text(x, {c.w, c.d});
            FieldCursor cursor(answer);
            float back = 0;
            if (static_cast<int>(answer.size()) > c.w || !read_real_field(cursor, c.w, c.d, back) || !same_real(back, x))
                broken("the answer text of a Real a field reads does not read as it", c, line);
        }
    }

    if (c.first == 'A') {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (text[k] != (k < line.size() ? line[k] : ' ')) broken("text is not the first 10 columns", c, line);
        return 0;
    }
    const std::string plain = plain_number(line, c.w, c.first == 'F');
    if (plain.empty()) return 0;
    if (c.first == 'I') {
        if (n != std::stoi(plain)) broken("integer field misread", c, line);
        return 0;
    }
    std::string decimal = plain;
    if (plain.find('.') == std::string::npos) decimal += "e-" + std::to_string(c.d);
    if (!same_real(x, std::strtof(decimal.c_str(), nullptr))) broken("real field misread", c, line);
    return 0;
}
