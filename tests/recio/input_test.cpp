// Input records: the line reader and the field rules of read statements.
#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "fixture.h"

namespace mirdal::testing {
namespace {

// The number of values also picks the read: one value reads a single variable, two read a pair, so
// a row must hold one or two.
struct RealsCase {
    const char* format;
    const char* line;
    std::vector<float> values;
};

TEST(ReadStatement, RealFields) {
    // Without a typed point the last three digits are decimals: 24 reads as 0.024. A comma ends a
    // field early. Blanks after a digit count as zeros: "5     10" gives 500000, so 500.000, then
    // 0.010, and "1.5E1 " has the exponent 10. A sign after the digits starts an exponent even
    // without E: the eight columns "0.891 -1" are 0.8910 times 10 to the -1, or 0.0891.
    const RealsCase cases[] = {
        {"(2F6.3)", "5.0,10.0", {5.0f, 10.0f}},
        {"(2F6.3)", "5,10", {0.005f, 0.010f}},
        {"(2F6.3)", "  5.0   10.0", {5.0f, 10.0f}},
        {"(2F6.3)", "5     10", {500.0f, 0.010f}},
        {"(2F6.3)", "5", {0.005f, 0.0f}},
        {"(2F6.3)", "", {0.0f, 0.0f}},
        {"(F6.3)", "2.4", {2.4f}},
        {"(F6.3)", "1.5E1", {15.0f}},
        {"(F6.3)", "-.5", {-0.5f}},
        {"(F6.3)", "1 5", {0.105f}},
        {"(F6.3)", "24", {0.024f}},
        {"(F6.3)", "15E1", {0.15f}},
        {"(F6.3)", "1.5-3", {1.5e-3f}},
        {"(F6.3)", "1.5E", {1.5f}},
        {"(F6.3)", "2 .4", {20.4f}},
        {"(F6.3)", "1.5E1 ", {1.5e10f}},
        {"(F6.3)", "1.5d1", {15.0f}},
        {"(F6.3)", "1.5e+1", {15.0f}},
        {"(F6.3)", "10.", {10.0f}},
        {"(F6.3)", "10.000", {10.0f}},
        {"(F6.3)", "\t\t2.4", {2.4f}},
        {"(F6.3)", ".", {0.0f}},
        {"(F6.3)", "E5", {0.0f}},
        {"(F6.3)", "+", {0.0f}},
        {"(F6.3)", "1E-50", {0.0f}},
        {"(F6.3)", "00012", {0.012f}},
        {" (F8.3)", "5", {0.005f}},
        {" (F8.3)", "0.891 -160.5", {0.0891f}},
        {" (F8.3)", "-120.", {-120.0f}},
        {" (F8.3)", "4E38", {4e35f}},  // the implied point applies to the exponent form too
        {"(2F6.3)", "10.,5.", {10.0f, 5.0f}},
        {"(2F6.3)", "10,5", {0.010f, 0.005f}},
        {"(F6.3)", "1.0000001234", {1.0f}},  // the rest of the line is not read
    };
    for (const auto& c : cases) {
        StatementFixture t(std::string(c.line) + "\n");
        std::vector<float> v(c.values.size());
        if (v.size() == 1) read(c.format, v[0]);
        else read(c.format, v[0], v[1]);
        // The values must match exactly, but 0.0 equals -0.0, so a wrong sign of zero passes here;
        // SignOfZero looks at the sign bit instead.
        EXPECT_EQ(v, c.values) << c.format << " |" << c.line << "|";
    }
}

// Typed numbers with their point read as the nearest Real to their decimal
// value, whatever the number of digits and the exponent.
TEST(ReadStatement, RealFieldIsTheNearestReal) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int k = 0; k < 200000; ++k) {
        std::string text;
        const int digits = 1 + static_cast<int>(rng() % 12);
        // Runs from 0, a point before the first digit, to digits, a point after the last one. The
        // loop does not reach that last position, so the point is then added after it.
        const int point = static_cast<int>(rng() % (digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (point == digits) text += '.';
        // The remainder is unsigned, so it is cast before 40 is taken off. The exponents run from
        // -40 to 25: .5E-40 lies below the smallest normal Real, while twelve digits with E25 stay
        // under 1E37 and cannot overflow.
        if (rng() % 2) text += "E" + std::to_string(static_cast<int>(rng() % 66) - 40);
        StatementFixture t(text + "\n");
        float v = -1;
        // The longest text, twelve digits, a point and E-40, has 17 characters and fits the 24
        // columns. The point is always typed, so the .3 of the format has no effect.
        read("(F24.3)", v);
        ASSERT_EQ(v, std::strtof(text.c_str(), nullptr)) << text;
    }
}

TEST(ReadStatement, SignOfZero) {
    for (const char* line : {"-", "-0", "-.", "-0.000", "-E5"}) {
        StatementFixture t(std::string(line) + "\n");
        float v = 1;
        read("(F6.3)", v);
        EXPECT_EQ(v, 0.0f) << line;
        // -0.0 compares equal to 0.0, so the sign needs a look at the bit itself.
        EXPECT_TRUE(std::signbit(v)) << line;
        EXPECT_FALSE(v < 0) << line;
    }
}

TEST(ReadStatement, TwoRealsAndAnInteger) {
    // In the blank-separated row each number starts at its column: 0.9 and three blanks fill the
    // first six. With single blanks the first field would be "0.9 0.", whose second point is an
    // error, as the table of errors below shows.
    const struct {
        const char* line;
        float a, b;
        int n;
    } cases[] = {{"0.9,0.1,10", 0.9f, 0.1f, 10}, {"0.9   0.1   10", 0.9f, 0.1f, 10}, {"1.,0.,-3", 1, 0, -3}};
    for (const auto& c : cases) {
        StatementFixture t(std::string(c.line) + "\n");
        float a, b;
        int n;
        read("(2F6.3,I2)", a, b, n);
        EXPECT_EQ(a, c.a) << c.line;
        EXPECT_EQ(b, c.b) << c.line;
        EXPECT_EQ(n, c.n) << c.line;
    }
}

TEST(ReadStatement, IntegerFields) {
    // The field is two columns wide, so 123 gives 12, and "2 " gives 20 because the trailing blank
    // counts as a zero.
    const struct {
        const char* line;
        int value;
    } cases[] = {{"2", 2}, {" 2", 2}, {"2 ", 20}, {"", 0}, {"-0", 0}, {"-5", -5}, {"7#", 0},
                 {"02", 2}, {"2,9", 2}, {",9", 0}, {"- ", 0}, {"123", 12}};
    for (const auto& c : cases) {
        StatementFixture t(std::string(c.line) + "\n");
        // No row expects 99, so a read that stores nothing is noticed.
        int n = 99;
        read("(I2)", n);
        EXPECT_EQ(n, c.value) << "|" << c.line << "|";
    }
    // The prefix 16# makes the digits hexadecimal. The field's eleven columns end with the last F,
    // so the minus sign in column 12 is not read.
    StatementFixture t("16#7FFFFFFF-\n");
    int n = 0;
    read("(I11)", n);
    EXPECT_EQ(n, 0x7FFFFFFF);
}

TEST(ReadStatement, TextField) {
    // (A) names no width, so the field takes the ten characters compared here: longer lines are
    // cut, shorter ones filled with blanks. A comma or tab is text and does not end the field.
    const struct {
        const char* line;
        const char* text;
    } cases[] = {{"ABC", "ABC       "}, {"NE71083-LONGER", "NE71083-LO"}, {"a,b\tc", "a,b\tc     "}, {"", "          "}};
    for (const auto& c : cases) {
        StatementFixture t(std::string(c.line) + "\n");
        Text text;
        read("(A)", text);
        EXPECT_EQ(std::string(text.data(), 10), c.text) << c.line;
    }
}

struct ErrorCase {
    const char* format;
    // Holds the whole input with its line ends, so that an empty string means no line at all. A
    // std::string can also carry a NUL.
    std::string input;
    int code;
};

TEST(ReadStatement, DataFormatAndEndOfInputErrors) {
    // 1236 stands for a bad Real, 1274 for a bad integer, 1273 for a line too long and 1298 for
    // the end of input. Literals are split after \0 and \x1a because the escape would otherwise
    // swallow the digit that follows.
    const ErrorCase cases[] = {
        {"(2F6.3,I2)", "0.9 0.1 10\n", 1236},
        {"(F6.3)", "2.4 GHZ\n", 1236},
        {"(F6.3)", "1..5\n", 1236},
        {"(F6.3)", "--5\n", 1236},
        {"(F6.3)", "1E5E3\n", 1236},
        {"(F6.3)", std::string("1\0" "5\n", 4), 1236},  // a NUL is a character like any other
        {" (F8.3)", "4.0E38\n", 1236},
        {"(I2)", "1.\n", 1274},
        {"(I2)", "-\n", 1274},
        {"(I2)", "+\n", 1274},
        {"(I2)", "1#\n", 1274},
        {"(I2)", "A\n", 1274},
        {"(F6.3)", "", 1298},
        {"(F6.3)", "\x1a" "2.4\n", 1298},
        {"(F6.3)", std::string(132, '1') + "\n", 1273},
    };
    for (const auto& c : cases) {
        StatementFixture t(c.input);
        float x;
        int n;
        const RunError e = t.error_of([&] {
            // The format decides the types of the variables, so a new format with other fields
            // needs its own branch.
            if (std::string(c.format) == "(I2)") read(c.format, n);
            else if (std::string(c.format) == "(2F6.3,I2)") read(c.format, x, x, n);
            else read(c.format, x);
        });
        EXPECT_EQ(e.code, c.code) << c.format << " |" << c.input << "|";
        EXPECT_EQ(e.message, c.code == 1298 ? "Operation error in file USER" : "Data format error in file USER");
        EXPECT_EQ(e.status, c.code == 1298 ? 3 : 14);
    }
}

// Lines as the reader cuts them: LF or CR LF, a CR elsewhere kept, Ctrl-Z,
// a last line without line end, and the 131-character limit.
TEST(LineReader, CutsLines) {
    const std::string long_line(131, 'x');
    // Ctrl-Z ends the input as well as its line: what follows it is not returned, and as the first
    // character it leaves no line at all. The line end does not count towards the 131 characters.
    const struct {
        std::string input;
        std::vector<std::string> lines;  // then the end of input
    } cases[] = {
        {"a\nb\r\nc", {"a", "b", "c"}},
        {"\n\r\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},
        {"a\r", {"a\r"}},
        {"2.4\x1a" "5\n6\n", {"2.4"}},
        {"\x1a\n7\n", {}},
        {long_line + "\r\n" + long_line, {long_line, long_line}},
    };
    for (const auto& c : cases) {
        // Chunks of one byte put CR and LF into separate reads; 4096 delivers each of these inputs
        // in one piece.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
            MemorySource source(c.input, chunk);
            LineReader reader(source);
            for (const auto& line : c.lines) EXPECT_EQ(reader.next_line(), line);
            try {
                reader.next_line();
                ADD_FAILURE() << "no end of input after " << c.lines.size() << " lines";
            } catch (const RunError& e) {
                EXPECT_EQ(e.code, 1298);
            }
        }
    }
}

TEST(LineReader, LongLineIsTheLineLengthError) {
    // The second input is too long because its first CR is not followed by LF: it counts as a
    // character, the 132nd.
    for (const std::string& input : {std::string(132, 'x'), std::string(131, 'x') + "\r\r\n"}) {
        MemorySource source(input);
        LineReader reader(source);
        try {
            reader.next_line();
            ADD_FAILURE();
        } catch (const RunError& e) {
            EXPECT_EQ(e.code, 1273);
            EXPECT_EQ(e.status, 14);
        }
    }
}

// Feeds an endless line without ever holding it: the reader stops at the
// 132nd character.
TEST(LineReader, EndlessLineReadsOnlyWhatItNeeds) {
    // Fills whatever is asked for and never reports an end, so the reader has to stop by itself.
    // The total shows how much it took.
    struct Endless : ByteSource {
        long read(char* data, std::size_t size) override {
            std::fill(data, data + size, '5');
            total += size;
            return static_cast<long>(size);
        }
        std::size_t total = 0;
    } source;
    LineReader reader(source);
    EXPECT_THROW(reader.next_line(), RunError);
    // The reader may fetch a block ahead of the 132 characters it needs, but no more than 4096
    // bytes in all.
    EXPECT_LE(source.total, 4096u);
}

}  // namespace
}  // namespace mirdal::testing
