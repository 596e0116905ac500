// F, I and A editing on output.
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "recio/edit.h"

namespace mirdal {
namespace {

// Starts from an empty string, so the result is one field and is compared whole, leading blanks
// included.
std::string F(float v, int w, int d) {
    std::string out;
    edit_real(out, v, w, d);
    return out;
}

// Expected fields are full width, eight and six characters, and a value that does not fit is all
// asterisks.
struct RealCase {
    float value;
    const char* f83;
    const char* f63;
};

TEST(EditReal, FieldsOfF83AndF63) {
    // Rounding comes before the width check: 9.9996 becomes 10.000, which just fills F6.3, while
    // -9.9996 needs a seventh character for its sign. A negative value that rounds to zero loses
    // its sign, and the exact tie 0.0625 goes up to .063.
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
        // The exact rule is held to the same table, so the random comparison below has a reference
        // checked on its own.
        std::string exact;
        edit_real_exact(exact, c.value, 8, 3);
        EXPECT_EQ(exact, c.f83) << c.value;
    }
}

TEST(EditReal, SevenSignificantDigitsAndOtherWidths) {
    EXPECT_EQ(F(12345.678f, 12, 3), "   12345.680");  // 12345.6777... kept to 7 digits
    EXPECT_EQ(F(123456789.0f, 14, 3), " 123456800.000");
    // The literal is already 10000000 as a float: the spacing there is 1, and the tie goes to the
    // even neighbour.
    EXPECT_EQ(F(9999999.5f, 12, 1), "  10000000.0");
    EXPECT_EQ(F(0.4f, 4, 0), "  0.");
    EXPECT_EQ(F(0.6f, 4, 0), "  1.");
    EXPECT_EQ(F(-0.4f, 4, 0), "  0.");
    EXPECT_EQ(F(2.5f, 3, 0), " 3.");
    // Rounds to "1.", two characters, so a width of 1 overflows.
    EXPECT_EQ(F(0.5f, 1, 0), "*");
    EXPECT_EQ(F(1.0f / 3, 12, 9), "  .333333300");  // .3333333 then zeros
    EXPECT_EQ(F(1e-20f, 30, 25), "    .0000000000000000000100000");
    EXPECT_EQ(F(1e30f, 34, 1), " 1" + std::string(30, '0') + ".0");  // 1000000015047...
}

// The fast path against the digit-by-digit rule on random Reals of every
// magnitude, in the widths and digit counts a format can name.
TEST(EditReal, FastPathAgreesWithTheExactRule) {
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<int> digits(0, 12);
    for (int k = 0; k < 300000; ++k) {
        std::uint32_t b = bits(rng);
        // Keeps the sign and fraction bits and draws the exponent field from 100 to 159, that is
        // 2**-27 to 2**32, where fields show significant digits more often than under uniform
        // bits.
        if (k % 3 == 0) b = (b & 0x807fffffu) | ((100u + b % 60u) << 23);  // near 1e-8 .. 1e9
        float v;
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        const int d = digits(rng);
        std::string fast, exact;
        // With d = 12 only seven places remain before the point, so overflowing fields are
        // compared too.
        edit_real(fast, v, 20, d);
        edit_real_exact(exact, v, 20, d);
        ASSERT_EQ(fast, exact) << v << " d=" << d;
    }
}

TEST(EditInteger, FieldsOfI2) {
    // The sign counts towards the width, so -10 overflows I2. The smallest int is written as a
    // difference because 2147483648 is no int literal.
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

}  // namespace
}  // namespace mirdal
