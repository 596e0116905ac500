// Editing of single fields: F and I on output, and the input field readers
// on fields wider than most.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "recio/edit.h"

namespace mirdal {
namespace {

std::string F(float v, int w, int d) {
    std::string out;
    edit_real(out, v, w, d);
    return out;
}

struct RealCase {
    float value;
    const char* f83;
    const char* f63;
};

TEST(EditReal, FieldsOfF83AndF63) {
    const RealCase cases[] = {
        {0.0f, "    .000", "  .000"},       {-0.0f, "    .000", "  .000"},     {0.5f, "    .500", "  .500"},
        {-0.5f, "   -.500", " -.500"},      {0.05f, "    .050", "  .050"},     {-0.0004f, "    .000", "  .000"},
        {0.0005f, "    .001", "  .001"},    {-0.0005f, "   -.001", " -.001"},  {0.9999f, "   1.000", " 1.000"},
        {3.14159f, "   3.142", " 3.142"},   {-1.5f, "  -1.500", "-1.500"},     {9.9996f, "  10.000", "10.000"},
        {-9.9996f, " -10.000", "******"},   {99.9994f, "  99.999", "99.999"},  {99.9996f, " 100.000", "******"},
        {1234.5678f, "1234.568", "******"}, {9999.9996f, "********", "******"}, {-999.9996f, "********", "******"},
        {0.0625f, "    .063", "  .063"},    {1.0625f, "   1.063", " 1.063"},   {2.5625f, "   2.563", " 2.563"},
        {1e30f, "********", "******"},      {-1e-30f, "    .000", "  .000"},   {1.4e-45f, "    .000", "  .000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F(c.value, 8, 3), c.f83) << c.value;
        EXPECT_EQ(F(c.value, 6, 3), c.f63) << c.value;
        std::string exact;
        edit_real_exact(exact, c.value, 8, 3);
        EXPECT_EQ(exact, c.f83) << c.value;
    }
}

TEST(EditReal, SevenSignificantDigitsAndOtherWidths) {
    EXPECT_EQ(F(12345.678f, 12, 3), "   12345.680");  // 12345.6777... kept to 7 digits
    EXPECT_EQ(F(123456789.0f, 14, 3), " 123456800.000");
    EXPECT_EQ(F(9999999.5f, 12, 1), "  10000000.0");
    EXPECT_EQ(F(0.4f, 4, 0), "  0.");
    EXPECT_EQ(F(0.6f, 4, 0), "  1.");
    EXPECT_EQ(F(-0.4f, 4, 0), "  0.");
    EXPECT_EQ(F(2.5f, 3, 0), " 3.");
    EXPECT_EQ(F(0.5f, 1, 0), "*");
    EXPECT_EQ(F(1.0f / 3, 12, 9), "  .333333300");  // .3333333 then zeros
    EXPECT_EQ(F(1e-20f, 30, 25), "    .0000000000000000000100000");
    EXPECT_EQ(F(1e30f, 34, 1), " 1" + std::string(30, '0') + ".0");  // 1000000015047...
    // The largest Reals, beyond 2**64 * 10**19: 39 digits.
    EXPECT_EQ(F(3.4028235e38f, 44, 3), " 3402823" + std::string(32, '0') + ".000");
    EXPECT_EQ(F(-3e38f, 44, 3), "-3" + std::string(38, '0') + ".000");
}

// The fast path against the digit-by-digit rule on random Reals of every
// magnitude, in the widths and digit counts a format can name.
TEST(EditReal, FastPathAgreesWithTheExactRule) {
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<int> digits(0, 12);
    for (int k = 0; k < 300000; ++k) {
        std::uint32_t b = bits(rng);
        if (k % 3 == 0) b = (b & 0x807fffffu) | ((100u + b % 60u) << 23);  // near 1e-8 .. 1e9
        float v;
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        const int d = digits(rng);
        std::string fast, exact;
        edit_real(fast, v, 20, d);
        edit_real_exact(exact, v, 20, d);
        ASSERT_EQ(fast, exact) << v << " d=" << d;
    }
}

// Each editor fills exactly its w bytes, on every path: the fast path, a
// field far wider than its digits, the exact path, asterisks.
TEST(Editors, WriteExactlyTheirWidth) {
    const struct {
        char kind;  // 'F' or 'I'
        float real;
        int integer, w, d;
        const char* field;
    } cases[] = {
        {'F', 12.082f, 0, 6, 3, "12.082"},
        {'F', -0.5f, 0, 40, 3, "                                   -.500"},
        {'F', 1e30f, 0, 34, 1, " 1000000000000000000000000000000.0"},
        {'F', 0.25f, 0, 14, 12, " .250000000000"},
        {'F', 123.0f, 0, 4, 1, "****"},
        {'I', 0, -42, 5, 0, "  -42"},
        {'I', 0, 123, 2, 0, "**"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        char* const field = buffer + 8;
        if (c.kind == 'F') edit_real(field, c.real, c.w, c.d);
        else edit_integer(field, c.integer, c.w);
        EXPECT_EQ(std::string(field, static_cast<std::size_t>(c.w)), c.field);
        EXPECT_EQ(std::string(buffer, 8) + std::string(buffer + 8 + c.w, sizeof buffer - 8 - c.w),
                  std::string(sizeof buffer - c.w, '#'))
            << c.field;
    }
}

TEST(EditInteger, FieldsOfI2) {
    const struct {
        int value;
        int w;
        const char* field;
    } cases[] = {{0, 2, " 0"},  {2, 2, " 2"},   {-5, 2, "-5"},      {12, 2, "12"},
                 {100, 2, "**"}, {-10, 2, "**"}, {-2147483647 - 1, 11, "-2147483648"}, {7, 4, "   7"}};
    for (const auto& c : cases) {
        std::string out;
        edit_integer(out, c.value, c.w);
        EXPECT_EQ(out, c.field) << c.value;
    }
}

// Fields wider than most, on a long line: the field keeps its characters on
// the heap, and reads as the nearest Real or the exact Integer all the same.
TEST(FieldReaders, WideFieldsOfLongLines) {
    const std::string digits = "1234567890123456789012345678901234567890";
    for (const std::string& text : {"  -" + digits.substr(0, 30) + ".5E-20", "0." + digits + "E+12",
                                    std::string(50, ' ') + "7.25"}) {
        FieldCursor c(text);
        float value = -1;
        ASSERT_TRUE(read_real_field(c, static_cast<int>(text.size()), 3, value));
        EXPECT_EQ(value, std::strtof(text.c_str(), nullptr)) << text;
        EXPECT_EQ(c.position(), text.size());
    }
    const std::string integer = std::string(60, ' ') + "-2147483648";
    FieldCursor c(integer);
    int n = 0;
    ASSERT_TRUE(read_integer_field(c, 80, n));
    EXPECT_EQ(n, -2147483647 - 1);
}

}  // namespace
}  // namespace mirdal
