// The answer texts a file's values become: within the field's columns, read
// by the field rules nearest the value, and as short as that allows.
#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "cli/answers.h"
#include "recio/edit.h"

namespace mirdal::cli {
namespace {

// The Real the program's field rules read from text in that field.
Real read_field(std::string_view text, RealField field) {
    FieldCursor cursor(text);
    float value = 0;
    if (!read_real_field(cursor, field.width, field.digits, value)) return HUGE_VALF;
    return value;
}

struct TextCase {
    double value;
    RealField field;
    const char* text;
};

class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, IsTheShortestNearestText) {
    EXPECT_EQ(field_text(GetParam().value, GetParam().field), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldText,
    ::testing::Values(TextCase{4.0, kFrequencyField, "4."},                 // the point written, not implied
                      TextCase{10.0, kFrequencyField, "10."},
                      TextCase{4.5, kFrequencyField, "4.5"},
                      TextCase{0.8, kParameterField, "0.8"},                // a leading zero where it fits
                      TextCase{0.8123456, kParameterField, ".8123456"},     // and dropped where it does not
                      TextCase{-120.54321, kParameterField, "-120.543"},
                      TextCase{-0.5, kParameterField, "-0.5"},
                      TextCase{0.00012345678, kParameterField, "1.2346-4"},  // the sign alone starts the exponent
                      TextCase{123456789.0, kFrequencyField, "1.23E8"},
                      TextCase{12.3456789, kFrequencyField, "12.346"},
                      TextCase{0.0, kParameterField, "0."}));

// Whether some text a user could type within the columns, in fixed or
// exponent form, reads as g.
bool typable(float g, RealField field) {
    char buf[64];
    auto reads_g = [&](std::string t) {
        if (t.find('.') == std::string::npos) return false;
        if (t.rfind("0.", 0) == 0) t = t.substr(1);
        if (t.rfind("-0.", 0) == 0) t = "-" + t.substr(2);
        return static_cast<int>(t.size()) <= field.width && read_field(t, field) == g;
    };
    for (int k = 0; k <= field.width; ++k) {
        std::snprintf(buf, sizeof buf, "%.*f", k, static_cast<double>(g));
        if (reads_g(std::string(buf) + (k == 0 ? "." : ""))) return true;
    }
    for (int m = 0; m < field.width; ++m) {
        std::snprintf(buf, sizeof buf, "%.*e", m, static_cast<double>(g));
        const std::string t = buf;
        const std::size_t e = t.find('e');
        std::string mantissa = t.substr(0, e);
        if (mantissa.find('.') == std::string::npos) mantissa += '.';
        const int exponent = std::atoi(t.c_str() + e + 1);
        if (reads_g(mantissa + "E" + std::to_string(exponent)) ||
            reads_g(mantissa + (exponent < 0 ? "" : "+") + std::to_string(exponent)))
            return true;
    }
    return false;
}

// The distance from x of the nearest Real some typable text reads as, found
// by walking the Reals outwards from x.
double nearest_typable_distance(double x, RealField field) {
    float below = static_cast<float>(x), above = below;
    if (static_cast<double>(below) > x) below = std::nextafter(below, -INFINITY);
    else above = std::nextafter(above, INFINITY);
    for (int step = 0; step < 5000; ++step) {
        const double d_below = x - static_cast<double>(below), d_above = static_cast<double>(above) - x;
        if (d_below <= d_above) {
            if (typable(below, field)) return d_below;
            below = std::nextafter(below, -INFINITY);
        } else {
            if (typable(above, field)) return d_above;
            above = std::nextafter(above, INFINITY);
        }
    }
    return INFINITY;
}

TEST(FieldText, NoTypableTextReadsNearer) {
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> decade(-3, 3);
    for (int i = 0; i < 120; ++i) {
        const double x = mantissa(random) * std::pow(10.0, decade(random));
        for (RealField field : {kFrequencyField, kParameterField}) {
            const std::string t = field_text(x, field);
            ASSERT_LE(static_cast<int>(t.size()), field.width) << x;
            const double chosen = std::fabs(static_cast<double>(read_field(t, field)) - x);
            EXPECT_LE(chosen, nearest_typable_distance(x, field)) << x << " as " << t;
        }
    }
}

// The scan takes the value without the text: it must be the value the text
// reads as, for values of every size.
TEST(FieldText, ValueWithoutTheTextIsTheTextsValue) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> decade(-45, 40);
    for (int i = 0; i < 100000; ++i) {
        const double x = i % 7 == 0 ? std::round(mantissa(random) * 1e4) / 1e4 : mantissa(random) * std::pow(10.0, decade(random));
        for (RealField field : {kFrequencyField, kParameterField}) {
            const Real v = field_value(x, field);
            const Real read = read_field(field_text(x, field), field);
            ASSERT_TRUE(v == read || (std::isinf(v) && std::isinf(read))) << x << " " << field_text(x, field);
        }
    }
}

TEST(AnswerLines, ArePerReadInDialogueOrder) {
    const touchstone::NetworkPoint p{4.0, {0.8, -120}, {2.0, 70}, {0.1, 30}, {0.5, -60}, 7};
    DeviceAnswers device;
    device.type = "FET-X10";
    device.has_bias = true;
    device.vce = 3;
    device.ic = 10;
    const std::vector<std::string> expected{"FET-X10", "3.,10.", "4.",  "2",   "0.8", "-120.",
                                            "2.",      "70.",    "0.1", "30.", "0.5", "-60."};
    EXPECT_EQ(answer_lines(p, device), expected);

    // A first bias text of all six columns needs no comma to end it.
    device.vce = 3.14159;
    EXPECT_EQ(answer_lines(p, device)[1], "3.141610.");
    device.has_bias = false;
    EXPECT_EQ(answer_lines(p, device)[1], "");
}

TEST(TypeFromPath, IsTheFileNameWithoutFolderAndExtension) {
    EXPECT_EQ(type_from_path("/data/lab/NE3210S01.s2p"), "NE3210S01");
    EXPECT_EQ(type_from_path("very_long_device_name.s2p"), "very_long_");
    EXPECT_EQ(type_from_path("dir.v2/amp"), "amp");
    EXPECT_EQ(type_from_path(".hidden"), ".hidden");
    EXPECT_EQ(type_from_path("a\nb.s2p"), "a?b");
}

}  // namespace
}  // namespace mirdal::cli
