// The answer texts a file's values become: within the field's columns, read
// by the field rules nearest the value, and as short as that allows.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "points/answers.h"
#include "recio/edit.h"

namespace mirdal::points {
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
                      TextCase{0.0, kParameterField, "0."},
                      TextCase{-0.0, kParameterField, "-0."},
                      // A rounding carry past the fixed form's last column.
                      TextCase{99999.7, kBiasField, "1.E5"},
                      TextCase{-9999.97, kBiasField, "-1.E4"},
                      TextCase{9999999.5, kParameterField, "1.E7"},
                      TextCase{-999999.5, kParameterField, "-1.E6"},
                      // The point placed where the digits need it.
                      TextCase{1.2345253e-10, kParameterField, ".12345-9"},
                      TextCase{1.2345679e10, kParameterField, "12.346E9"},
                      // At the end of the Real range, and beyond it: a text
                      // the field refuses, in every width.
                      TextCase{3.4028e38, kFrequencyField, "3.4E38"},
                      TextCase{3.4028e38, kParameterField, "3.402E38"},
                      TextCase{3.5e38, kFrequencyField, "3.5E38"},
                      TextCase{3.5e38, kParameterField, "3.5E38"},
                      TextCase{1e39, kParameterField, "1.E39"},
                      TextCase{-1e200, kBiasField, "-9.E99"},
                      TextCase{-1e200, kParameterField, "-1.E200"},
                      TextCase{-1e-200, kParameterField, "-0."}));

// Every text of a field: its characters are digits, one point, signs and
// the exponent letter (blanks and other letters only repeat these).
template <class Each>
void every_text(int width, std::string& t, bool has_point, Each& each) {
    if (has_point) each(t);
    if (static_cast<int>(t.size()) == width) return;
    for (char c : std::string_view("0123456789.-+E")) {
        if (c == '.' && has_point) continue;
        t.push_back(c);
        every_text(width, t, has_point || c == '.', each);
        t.pop_back();
    }
}

// The decimal value of a number text as the field rules read it, in C's
// notation; NaN for a text that is not a number.
double decimal_value(std::string t) {
    for (std::size_t i = 1; i < t.size(); ++i)
        if ((t[i] == '+' || t[i] == '-') && t[i - 1] != 'E') t.insert(i++, 1, 'E');
    if (t.back() == 'E' || t.back() == '+' || t.back() == '-') t += '0';
    if (t.find_first_of("0123456789") >= t.find('E')) return NAN;
    char* end;
    const double v = std::strtod(t.c_str(), &end);
    return *end == '\0' ? v : NAN;
}

// What every text of six columns reads as, and the values of those the
// field refuses: the whole domain of the six-column fields, ordered.
struct SixColumns {
    std::vector<float> reads;
    std::vector<double> refused;
};

const SixColumns& six_columns() {
    static const SixColumns all = [] {
        SixColumns s;
        std::string t;
        auto each = [&](const std::string& text) {
            FieldCursor cursor(text);
            float value;
            if (read_real_field(cursor, 6, 3, value)) s.reads.push_back(value);
            else if (const double d = decimal_value(text); !std::isnan(d))  // a number beyond the range
                s.refused.push_back(d);
        };
        every_text(6, t, false, each);
        for (auto* v : {&s.reads}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
        std::sort(s.refused.begin(), s.refused.end());
        return s;
    }();
    return all;
}

// Values of every size: mantissas at random, rounding carries (just below
// a power of ten), Reals and the points half-way between them, the end of
// the Real range and beyond it.
std::vector<double> values_of_every_size(int count) {
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> decade(-47, 40), sign(0, 1);
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const double p = std::pow(10.0, decade(random));
        double x = mantissa(random) * p;
        switch (i % 5) {
            case 1: x = p * (1 - std::ldexp(mantissa(random), -14 - i % 30)); break;  // 9999.97, 99999.7 and the like
            case 2: {
                const float f = static_cast<float>(x);
                if (f < FLT_MAX) x = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
                break;
            }
            case 3: x = 3.4028234663852886e38 * (1 + (mantissa(random) - 5.5) * 1e-3); break;
            default: break;
        }
        out.push_back(sign(random) ? -x : x);
    }
    return out;
}

// The six-column fields against every text they can hold: the text read
// nearest the value, or beyond the Real range the refused text nearest it.
TEST(FieldText, NoSixColumnTextReadsNearer) {
    const SixColumns& all = six_columns();
    for (double x : values_of_every_size(20000)) {
        const std::string t = field_text(x, kFrequencyField);
        ASSERT_LE(t.size(), 6u) << x;
        FieldCursor cursor(t);
        float read;
        const bool reads = read_real_field(cursor, 6, 3, read);
        if (std::isinf(static_cast<float>(x))) {
            ASSERT_FALSE(reads) << x << " as " << t;
            const auto above = std::lower_bound(all.refused.begin(), all.refused.end(), x);
            double nearest = INFINITY;
            if (above != all.refused.end()) nearest = *above - x;
            if (above != all.refused.begin()) nearest = std::min(nearest, x - *(above - 1));
            EXPECT_EQ(std::fabs(decimal_value(t) - x), nearest) << x << " as " << t;
            continue;
        }
        ASSERT_TRUE(reads) << x << " as " << t;
        const auto above = std::lower_bound(all.reads.begin(), all.reads.end(), x,
                                            [](float r, double v) { return static_cast<double>(r) < v; });
        double nearest = INFINITY;
        if (above != all.reads.end()) nearest = static_cast<double>(*above) - x;
        if (above != all.reads.begin()) nearest = std::min(nearest, x - static_cast<double>(*(above - 1)));
        EXPECT_EQ(std::fabs(static_cast<double>(read) - x), nearest) << x << " as " << t;
    }
}

// The texts of m significant digits next to x, in every form: fixed, and
// with the point after each digit and the exponent after a letter or a
// sign.
std::vector<std::string> texts_next_to(double x, int width) {
    std::vector<std::string> out;
    const double ax = std::fabs(x);
    const int e = static_cast<int>(std::floor(std::log10(ax)));
    char buf[64];
    for (int m = 1; m <= width; ++m)
        for (int first = e - 1; first <= e + 1; ++first)
            for (int step = -1; step <= 2; ++step) {
                const double unit = std::pow(10.0, first - m + 1);
                const double digits = std::floor(ax / unit) + step;
                if (digits < 1) continue;
                std::snprintf(buf, sizeof buf, "%.0f", digits);
                const std::string D = buf;
                const int scale = first - m + 1;
                for (std::size_t point = 0; point <= D.size(); ++point) {
                    const std::string mantissa = (x < 0 ? "-" : "") + D.substr(0, point) + "." + D.substr(point);
                    const int E = scale + static_cast<int>(D.size() - point);
                    if (E == 0) out.push_back(mantissa);
                    out.push_back(mantissa + "E" + std::to_string(E));
                    out.push_back(mantissa + (E < 0 ? "" : "+") + std::to_string(E));
                }
            }
    return out;
}

// The eight-column fields against every placement of the point and every
// exponent form of the decimals next to the value.
TEST(FieldText, NoEightColumnTextNextToTheValueReadsNearer) {
    for (double x : values_of_every_size(8000)) {
        if (std::isinf(static_cast<float>(x)) || std::fabs(x) < 1e-46) continue;
        const std::string t = field_text(x, kParameterField);
        ASSERT_LE(t.size(), 8u) << x;
        const double chosen = std::fabs(static_cast<double>(read_field(t, kParameterField)) - x);
        for (const std::string& other : texts_next_to(x, 8)) {
            if (other.size() > 8) continue;
            const Real r = read_field(other, kParameterField);
            if (std::isinf(r)) continue;
            ASSERT_LE(chosen, std::fabs(static_cast<double>(r) - x)) << x << " as " << t << ", not " << other;
        }
    }
}

// The scan takes the value without the text: it must be the value the text
// reads as, for values of every size, and every text fits its field.
TEST(FieldText, ValueWithoutTheTextIsTheTextsValue) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> decade(-320, 305);
    std::vector<double> values = values_of_every_size(50000);
    for (int i = 0; i < 50000; ++i)
        values.push_back(i % 7 == 0 ? std::round(mantissa(random) * 1e4) / 1e4
                                    : mantissa(random) * std::pow(10.0, decade(random)));
    for (double x : values) {
        for (RealField field : {kFrequencyField, kParameterField}) {
            const std::string t = field_text(x, field);
            ASSERT_LE(static_cast<int>(t.size()), field.width) << x << " as " << t;
            const Real v = field_value(x, field);
            const Real read = read_field(t, field);
            ASSERT_TRUE(v == read || (std::isinf(v) && std::isinf(read))) << x << " " << t;
            ASSERT_EQ(std::isinf(read), std::isinf(static_cast<float>(x))) << x << " " << t;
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
    // Beyond the Real range, a text the field refuses, within its columns.
    device.vce = -1e200;
    EXPECT_EQ(answer_lines(p, device)[1], "-9.E9910.");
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
}  // namespace mirdal::points
