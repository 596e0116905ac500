// The Touchstone reader: each rule of the two versions on a small file of
// tests/touchstone/, the conversions to S in a 50 ohm system against networks
// worked out from their definitions, and the lookup of one frequency.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_runner.h"
#include "touchstone/touchstone.h"

namespace mirdal::touchstone {
namespace {

using mirdal::testing::read_file;
using mirdal::testing::source_path;

struct Read {
    std::vector<NetworkPoint> points;
    std::vector<NoisePoint> noise;
    std::string messages;
    std::string error;  // empty when the file read
};

// Every point of a file given as bytes; a failed read also checks that the
// reader raises the same error again when asked once more.
Read read_bytes(const std::string& name, const std::string& bytes) {
    Read r;
    std::ostringstream messages;
    Reader reader(name, bytes, messages);
    reader.on_noise([&r](const NoisePoint& n) { r.noise.push_back(n); });
    NetworkPoint p{};
    try {
        while (reader.next(p)) r.points.push_back(p);
        EXPECT_FALSE(reader.next(p)) << name;
    } catch (const Error& e) {
        r.error = e.what();
        try {
            reader.next(p);
            ADD_FAILURE() << name << ": no error the second time";
        } catch (const Error& again) {
            EXPECT_EQ(again.what(), r.error);
        }
    }
    r.messages = messages.str();
    return r;
}

std::string fixture(const std::string& file) { return read_file(source_path("tests/touchstone/" + file)); }
Read read_fixture(const std::string& file) { return read_bytes(file, fixture(file)); }

// The four S-parameters of most fixtures, as the file gives them in MA.
struct Four {
    MagAngle s11, s21, s12, s22;
};
constexpr Four kA{{0.95, -30.5}, {3.2, 150.2}, {0.05, 70.1}, {0.6, -20.3}};
constexpr Four kB{{0.9, -60}, {2.8, 130}, {0.07, 60}, {0.55, -35}};
constexpr Four kC{{0.85, -90}, {2.4, 110}, {0.09, 50}, {0.5, -50}};

struct Expected {
    double freq_ghz;
    Four s;
    long line;
};

void expect_same(const MagAngle& got, const MagAngle& want, const std::string& where) {
    EXPECT_EQ(got.mag, want.mag) << where;
    EXPECT_EQ(got.deg, want.deg) << where;
}

void expect_points(const Read& r, const std::vector<Expected>& want, const std::string& file) {
    ASSERT_EQ(r.points.size(), want.size()) << file;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const NetworkPoint& p = r.points[i];
        const std::string where = file + " point " + std::to_string(i);
        EXPECT_EQ(p.freq_ghz, want[i].freq_ghz) << where;
        expect_same(p.s11, want[i].s.s11, where + " S11");
        expect_same(p.s21, want[i].s.s21, where + " S21");
        expect_same(p.s12, want[i].s.s12, where + " S12");
        expect_same(p.s22, want[i].s.s22, where + " S22");
        EXPECT_EQ(p.line, want[i].line) << where;
    }
}

// Files that read: S in MA at 50 ohm, so the points are the file's numbers
// exactly, whatever the layout around them.
TEST(TouchstoneLayout, FilesThatRead) {
    struct Case {
        const char* file;
        std::vector<Expected> points;
        std::size_t noise_points;
        const char* messages;
    };
    const Case cases[] = {
        {"options_any_order.s2p", {{1, kA, 3}, {2.5005, kB, 4}}, 0, ""},
        {"option_defaults.s2p", {{1, kA, 3}}, 0, ""},
        {"second_option_line.s2p",
         {{1, kA, 3}},
         0,
         "second_option_line.s2p:2: warning: second option line ignored (the first is line 1)\n"},
        {"comments.s2p", {{1, kA, 6}, {2, kB, 7}}, 0, ""},
        {"wrapped.s2p", {{1, kA, 3}, {2, kB, 6}, {3, kC, 9}}, 0, ""},
        {"crlf_tabs_bom.s2p", {{1, kA, 3}, {2, kB, 4}}, 0, ""},
        {"noise.s2p", {{2, kA, 4}, {4, kB, 5}, {6, kC, 6}}, 3, ""},
        {"version2.ts", {{1, kA, 14}, {2, kB, 15}}, 2, ""},
        {"version2_21_12.s2p", {{1, kA, 7}}, 0, ""},
        {"version2_warnings.ts",
         {{1, kA, 8}},
         0,
         "version2_warnings.ts:6: warning: unknown keyword '[Future Keyword]' ignored\n"
         "version2_warnings.ts:8: warning: no [End] at the end of the file\n"},
    };
    for (const Case& c : cases) {
        const Read r = read_fixture(c.file);
        EXPECT_EQ(r.error, "") << c.file;
        expect_points(r, c.points, c.file);
        EXPECT_EQ(r.noise.size(), c.noise_points) << c.file;
        EXPECT_EQ(r.messages, c.messages) << c.file;
    }
}

// Rows of one-port data (a frequency and one pair) in a file whose name does
// not give its port count are read as the two-port data sets they make, as a
// wrapped set may look the same, with one warning at the first such set:
// when its lines go on into the next one alike, or the data end with it.
TEST(TouchstoneLayout, RowsOfOnePortDataAreNamed) {
    const char* const warning =
        ":3: warning: lines 3 to 5 are read as one two-port data set but look like rows of one-port data (a "
        "frequency and one pair each, frequencies rising)\n";
    const Read six = read_fixture("one_port_rows.txt");
    EXPECT_EQ(six.error, "");
    EXPECT_EQ(six.points.size(), 2u);
    EXPECT_EQ(six.messages, std::string("one_port_rows.txt") + warning);
    const Read three = read_bytes("x.dat", "# GHz S DB\n!\n1 -0.5 -30\n2 -0.7 -50\n3 -0.9 -70\n");
    EXPECT_EQ(three.messages, std::string("x.dat") + warning);
    // The same shape followed by a set of another shape: a wrapped file.
    EXPECT_EQ(read_bytes("x.dat", "# GHz S DB\n!\n1 -0.5 -30\n2 -0.7 -50\n3 -0.9 -70\n4 -1 0 -1 0 -1 0 -1 0\n")
                  .messages,
              "");
    EXPECT_EQ(read_bytes("x.dat", "# GHz S DB\n!\n1 -0.5 -30\n2 -0.7 -50\n3 -0.9 -70\n2.5 -1 0\n-1 0 -1 0 -1 0\n")
                  .messages,
              "");
    // Version 2 names its ports, so no row is taken for one-port data.
    EXPECT_EQ(read_bytes("x.ts", "[Version] 2.0\n# GHz S DB\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                                 "[Number of Frequencies] 1\n[Network Data]\n1 -0.5 -30\n2 -0.7 -50\n3 -0.9 -70\n[End]\n")
                  .messages,
              "");
}

// The noise parameters are kept as the file gives them, frequencies in GHz.
TEST(TouchstoneLayout, NoiseParametersAreKept) {
    const Read v1 = read_fixture("noise.s2p");
    ASSERT_EQ(v1.noise.size(), 3u);
    const NoisePoint& n = v1.noise[2];
    EXPECT_EQ(n.freq_ghz, 8);
    EXPECT_EQ(n.nfmin_db, 1.1);
    EXPECT_EQ(n.gopt_mag, 0.5);
    EXPECT_EQ(n.gopt_deg, 130);
    EXPECT_EQ(n.rn, 0.2);
    EXPECT_EQ(n.line, 10);

    const Read v2 = read_fixture("version2.ts");
    ASSERT_EQ(v2.noise.size(), 2u);
    EXPECT_EQ(v2.noise[1].freq_ghz, 3);  // 3000 MHz
    EXPECT_EQ(v2.noise[1].rn, 12.5);
    EXPECT_EQ(v2.noise[1].line, 18);
}

// A noise line that no two-port can have is left out with a warning that
// names its line and the rule; the lines around it are kept.
TEST(TouchstoneLayout, UnphysicalNoiseLinesAreLeftOut) {
    const Read r = read_fixture("unphysical_noise.s2p");
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.noise.size(), 2u);
    EXPECT_EQ(r.noise[0].freq_ghz, 2);
    EXPECT_EQ(r.noise[1].freq_ghz, 9);
    const std::string left = ": warning: the noise line at ";
    EXPECT_EQ(r.messages,
              "unphysical_noise.s2p:7" + left + "3 GHz is not physical and is left out: Rn >= 0, but its normalised Rn "
              "is -0.383\n"
              "unphysical_noise.s2p:8" + left + "4 GHz is not physical and is left out: 0 <= |Gamma_opt| < 1, but its "
              "|Gamma_opt| is 1\n"
              "unphysical_noise.s2p:9" + left + "5 GHz is not physical and is left out: 0 <= |Gamma_opt| < 1, but its "
              "|Gamma_opt| is -0.1\n"
              "unphysical_noise.s2p:10" + left + "6 GHz is not physical and is left out: Fmin >= 0 dB, but its NFmin is "
              "-0.2 dB\n"
              "unphysical_noise.s2p:11" + left + "7 GHz is not physical and is left out: 4 Rn Gopt >= Fmin - 1 (Rn and "
              "Gopt normalised), as the noise correlation matrix is positive semidefinite, but its 4 Rn Gopt is 0.4081 "
              "and its Fmin - 1 is above 1e308\n"
              "unphysical_noise.s2p:12" + left + "8 GHz is not physical and is left out: 4 Rn Gopt >= Fmin - 1 (Rn and "
              "Gopt normalised), as the noise correlation matrix is positive semidefinite, but its 4 Rn Gopt is "
              "0.01085 and its Fmin - 1 is 0.2023\n");
    // The reader counts them, and says nothing of the lines that hold.
    std::ostringstream messages;
    const std::string bytes = fixture("unphysical_noise.s2p");
    Reader reader("unphysical_noise.s2p", bytes, messages);
    for (NetworkPoint p{}; reader.next(p);) {
    }
    EXPECT_EQ(reader.noise_left_out().size(), 6u);
    EXPECT_EQ(reader.noise_left_out()[5].line, 12);
    for (const char* kept : {"noise.s2p", "version2.ts"}) EXPECT_EQ(read_fixture(kept).messages.find("not physical"),
                                                                   std::string::npos) << kept;
}

// Numbers are converted once, correctly rounded, with a sign and an exponent
// as files write them; MHz become GHz by one division.
TEST(TouchstoneLayout, NumbersAreTheFilesNumbers) {
    const Read r = read_fixture("exact_numbers.s2p");
    ASSERT_EQ(r.points.size(), 1u) << r.error;
    const NetworkPoint& p = r.points[0];
    EXPECT_EQ(p.freq_ghz, std::strtod("1.000000000000000111", nullptr));
    EXPECT_EQ(p.s11.mag, std::strtod("0.123456789012345678", nullptr));
    EXPECT_EQ(p.s11.deg, std::strtod("-179.99999999999999", nullptr));
    EXPECT_EQ(p.s21.mag, 3.2);
    EXPECT_EQ(p.s12.mag, 0.05);

    const Read mhz = read_bytes("x.s2p", "# MHz\n1234.567 1 0 1 0 1 0 1 0\n");
    ASSERT_EQ(mhz.points.size(), 1u);
    EXPECT_EQ(mhz.points[0].freq_ghz, 1234.567 / 1e3);
    const Read hz = read_bytes("x.s2p", "# HZ\n1234567891 1 0 1 0 1 0 1 0\n");
    EXPECT_EQ(hz.points.at(0).freq_ghz, 1234567891 / 1e9);
    const Read khz = read_bytes("x.s2p", "# khz\n7 1 0 1 0 1 0 1 0\n");
    EXPECT_EQ(khz.points.at(0).freq_ghz, 7 / 1e6);
}

// Every malformed file is one error naming its line; nothing is read from it.
TEST(TouchstoneErrors, EachNamesItsLine) {
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"empty.s2p", "empty.s2p:1: empty file"},
        {"no_network_data.s2p", "no_network_data.s2p:3: no network data"},
        {"not_a_number.s2p", "not_a_number.s2p:3: not a number '13O'"},
        {"not_finite.s2p", "not_finite.s2p:2: not a number 'nan'"},
        {"out_of_range.s2p", "out_of_range.s2p:2: number out of range '1e400'"},
        {"cut_short.s2p", "cut_short.s2p:3: data set cut short: 7 of 9 numbers"},
        {"too_many_numbers.s2p", "too_many_numbers.s2p:2: 10 numbers on the line, a network data set has 9"},
        {"wrapped_overflow.s2p",
         "wrapped_overflow.s2p:3: the data set of line 2 needs 2 more numbers, this line has 9"},
        {"one_more_number.s2p", "one_more_number.s2p:3: the data set of line 2 needs 1 more number, this line has 3"},
        {"four_port.s4p", "four_port.s4p:1: not a two-port file: the name ends in .s4p"},
        {"one_port.S1P", "one_port.S1P:1: not a two-port file: the name ends in .S1P"},
        {"duplicate_frequency.s2p",
         "duplicate_frequency.s2p:3: frequency 1000 MHz repeats the one on line 2"},
        {"step_down.s2p", "step_down.s2p:4: frequency 2 GHz is below 3 GHz on line 3"},
        {"noise_step_down.s2p", "noise_step_down.s2p:6: noise frequency 2 GHz is below 3 GHz on line 5"},
        {"noise_cut_short.s2p", "noise_cut_short.s2p:5: noise data set cut short: 3 of 5 numbers"},
        {"negative_frequency.s2p", "negative_frequency.s2p:2: negative frequency '-1'"},
        {"negative_magnitude.s2p", "negative_magnitude.s2p:2: negative magnitude '-3.2'"},
        {"unknown_option.s2p", "unknown_option.s2p:1: unknown option 'FAST'"},
        {"two_units.s2p", "two_units.s2p:1: second frequency unit 'MHz' on the option line"},
        {"reference_missing.s2p", "reference_missing.s2p:1: R without a reference impedance on the option line"},
        {"reference_zero.s2p", "reference_zero.s2p:1: reference impedance '0' is not positive"},
        {"option_after_data.s2p", "option_after_data.s2p:3: option line after the network data"},
        {"keyword_in_version1.s2p",
         "keyword_in_version1.s2p:2: keyword '[Number of Ports]' in a file without [Version]"},
        {"version_not_first.ts", "version_not_first.ts:2: [Version] must come before everything else"},
        {"unsupported_version.ts", "unsupported_version.ts:1: unsupported version '3.0'"},
        {"four_ports.ts", "four_ports.ts:3: not a two-port file: [Number of Ports] is 4"},
        {"missing_data_order.ts", "missing_data_order.ts:5: [Network Data] without [Two-Port Data Order] before it"},
        {"bad_data_order.ts", "bad_data_order.ts:3: [Two-Port Data Order] must be 12_21 or 21_12, not '12-21'"},
        {"mixed_mode.ts", "mixed_mode.ts:5: [Mixed-Mode Order] does not apply to a plain two-port"},
        {"fewer_frequencies.ts", "fewer_frequencies.ts:9: [Number of Frequencies] is 3, the network data has 2"},
        {"more_frequencies.ts", "more_frequencies.ts:8: more frequencies than [Number of Frequencies] 1"},
        {"noise_count.ts", "noise_count.ts:11: [Number of Noise Frequencies] is 2, the noise data has 1"},
        {"noise_without_count.ts", "noise_without_count.ts:8: [Noise Data] without [Number of Noise Frequencies]"},
        {"reference_short.ts", "reference_short.ts:7: [Reference] needs 2 impedances, line 6 gives 1"},
        {"data_before_network_data.ts", "data_before_network_data.ts:6: data before [Network Data]"},
        {"keyword_after_network_data.ts", "keyword_after_network_data.ts:8: [Reference] after [Network Data]"},
        {"cut_short_by_keyword.ts", "cut_short_by_keyword.ts:7: data set cut short: 5 of 9 numbers"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_fixture(c.file).error, c.error);
}

// Lines are bounded: a longer one is an error, never unbounded memory. A
// token that is not text shows its bytes escaped, not as they are.
TEST(TouchstoneErrors, LongLinesAndControlBytes) {
    // 65,536 bytes of content, whatever ends the line; one more is too long.
    for (const char* end : {"\n", "\r\n", ""}) {
        const std::string longest = "! " + std::string(65534, 'x') + end;
        EXPECT_EQ(read_bytes("x.s2p", "#\n1 1 0 1 0 1 0 1 0\n" + longest).error, "") << end;
        EXPECT_EQ(read_bytes("x.s2p", "#\n1 1 0 1 0 1 0 1 0\n!" + longest).error,
                  "x.s2p:3: line longer than 65536 bytes")
            << end;
    }
    EXPECT_EQ(read_bytes("x.s2p", "#\n! " + std::string(65534, 'x') + "\r\r\n1 1 0 1 0 1 0 1 0\n").error,
              "x.s2p:2: line longer than 65536 bytes");
    EXPECT_EQ(read_bytes("x.s2p", "1 1 0 1 0 1 0 1 0" + std::string(100000, ' ')).error,
              "x.s2p:1: line longer than 65536 bytes");
    EXPECT_EQ(read_bytes("x.s2p", "1 1 0 1\x1b[2J 0 1 0 1 0\n").error, "x.s2p:1: not a number '1\\x1B[2J'");
    EXPECT_EQ(read_bytes("x.ts", "[Version\v] 2.0 2.1\n").error, "x.ts:1: [Version\\x0B] needs one value");
}

TEST(TouchstoneErrors, FilesThatCannotBeRead) {
    std::ostringstream messages;
    try {
        Reader r("/nonexistent/x.s2p", messages);
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/x.s2p: cannot open: No such file or directory");
        EXPECT_EQ(e.line(), 0);
    }
    const std::string folder = source_path("tests/touchstone");
    Reader r(folder, messages);
    NetworkPoint p;
    try {
        r.next(p);
        ADD_FAILURE() << "read a folder";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), folder + ": cannot read: Is a directory");
    }
}

// A file read from disk is the same as its bytes.
TEST(TouchstoneLayout, FileOnDiskReadsLikeItsBytes) {
    const std::string path = source_path("tests/touchstone/noise.s2p");
    std::ostringstream messages;
    Reader r(path, messages);
    long noise = 0;
    r.on_noise([&noise](const NoisePoint&) { ++noise; });
    NetworkPoint p;
    std::vector<NetworkPoint> points;
    while (r.next(p)) points.push_back(p);
    const Read bytes = read_fixture("noise.s2p");
    ASSERT_EQ(points.size(), bytes.points.size());
    EXPECT_EQ(points.back().s22.deg, bytes.points.back().s22.deg);
    EXPECT_EQ(noise, 3);
    EXPECT_EQ(r.name(), path);
}

// A file far larger than the reader's blocks: every point, in order, with
// lines and values intact across the block boundaries.
TEST(TouchstoneLayout, ManyPointsAcrossBlocks) {
    std::string file = "! many points\r\n# MHz S MA R 50\r\n";
    constexpr int kPoints = 100001;
    char line[160];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(line, sizeof line, "%d.5 0.%06d -30.5 3.2 150.2 0.05 70.1 0.6 %d\r\n", 1000 + i, i, -i % 180);
        file += line;
    }
    const Read r = read_bytes("many.s2p", file);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.points.size(), static_cast<std::size_t>(kPoints));
    for (int i = 0; i < kPoints; i += 997) {
        std::snprintf(line, sizeof line, "0.%06d", i);
        EXPECT_EQ(r.points[i].freq_ghz, (1000 + i + 0.5) / 1e3);
        EXPECT_EQ(r.points[i].s11.mag, std::strtod(line, nullptr));
        EXPECT_EQ(r.points[i].s22.deg, -i % 180);
        EXPECT_EQ(r.points[i].line, i + 3);
    }
}

// ---- Conversions to S in a 50 ohm system.

using Cx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

Cx complex_of(const MagAngle& v) { return std::polar(v.mag, v.deg * kPi / 180); }

void expect_near(const MagAngle& got, Cx want, const std::string& where) {
    EXPECT_LT(std::abs(complex_of(got) - want), 1e-12) << where << ": got " << got.mag << " at " << got.deg
                                                       << " deg, want " << want;
}

// Networks worked out from their definitions; each file holds one point at
// 1 GHz, and these are the S-parameters in 50 ohm.
TEST(TouchstoneConversions, HandWorkedFiles) {
    struct Case {
        const char* file;
        Cx s11, s21, s12, s22;
        const char* messages;
    };
    const Case cases[] = {
        {"shunt_25_ohm_z.s2p", -0.5, 0.5, 0.5, -0.5,
         "shunt_25_ohm_z.s2p: note: Z-parameters converted to S-parameters in a 50 ohm system\n"},
        {"series_100_ohm_y.s2p", 0.5, 0.5, 0.5, 0.5,
         "series_100_ohm_y.s2p: note: Y-parameters converted to S-parameters in a 50 ohm system\n"},
        {"series_100_ohm_at_75.s2p", 0.5, 0.5, 0.5, 0.5,
         "series_100_ohm_at_75.s2p: note: S-parameters renormalised from 75 ohm to 50 ohm\n"},
        {"thru_50_100.ts", 0, 1, 1, 0,
         "thru_50_100.ts: note: S-parameters renormalised from 50 ohm (port 1) and 100 ohm (port 2) to 50 ohm\n"},
    };
    for (const Case& c : cases) {
        const Read r = read_fixture(c.file);
        ASSERT_EQ(r.points.size(), 1u) << c.file << ": " << r.error;
        expect_near(r.points[0].s11, c.s11, std::string(c.file) + " S11");
        expect_near(r.points[0].s21, c.s21, std::string(c.file) + " S21");
        expect_near(r.points[0].s12, c.s12, std::string(c.file) + " S12");
        expect_near(r.points[0].s22, c.s22, std::string(c.file) + " S22");
        EXPECT_EQ(r.messages, c.messages);
    }
}

// DB is 20 log10 of the magnitude, the file's angle kept; RI gives the
// magnitude and angle of the complex value.
TEST(TouchstoneConversions, DbAndRi) {
    const Read db = read_fixture("db.s2p");
    ASSERT_EQ(db.points.size(), 1u) << db.error;
    EXPECT_DOUBLE_EQ(db.points[0].s11.mag, 0.1);
    EXPECT_EQ(db.points[0].s11.deg, 45);
    EXPECT_DOUBLE_EQ(db.points[0].s21.mag, 2);
    EXPECT_EQ(db.points[0].s21.deg, -90);
    EXPECT_DOUBLE_EQ(db.points[0].s12.mag, 0.01);
    EXPECT_EQ(db.points[0].s22.mag, 1);
    EXPECT_EQ(db.points[0].s22.deg, 180);

    const Read ri = read_fixture("ri.s2p");
    ASSERT_EQ(ri.points.size(), 1u) << ri.error;
    const NetworkPoint& p = ri.points[0];
    EXPECT_DOUBLE_EQ(p.s11.mag, 1);
    EXPECT_DOUBLE_EQ(p.s11.deg, std::atan2(0.8, 0.6) * 180 / kPi);  // 53.13...
    EXPECT_EQ(p.s21.mag, 3);
    EXPECT_EQ(p.s21.deg, 180);
    EXPECT_DOUBLE_EQ(p.s12.mag, 0.05);
    EXPECT_EQ(p.s12.deg, -90);
    EXPECT_DOUBLE_EQ(p.s22.mag, 0.5);
    EXPECT_DOUBLE_EQ(p.s22.deg, std::atan2(-0.4, -0.3) * 180 / kPi);  // -126.87...
}

// A 2x2 matrix [[m11, m12], [m21, m22]].
struct Matrix {
    Cx m11, m12, m21, m22;
};

Matrix product(const Matrix& a, const Matrix& b) {
    return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
            a.m21 * b.m12 + a.m22 * b.m22};
}
Cx det(const Matrix& m) { return m.m11 * m.m22 - m.m12 * m.m21; }
Matrix inverse(const Matrix& m) {
    const Cx d = det(m);
    return {m.m22 / d, -m.m12 / d, -m.m21 / d, m.m11 / d};
}

// Chain matrices, [V1; I1] = [[A, B], [C, D]] [V2; -I2].
Matrix series(Cx z) { return {1, z, 0, 1}; }
Matrix shunt(Cx y) { return {1, 0, y, 1}; }

// The chain matrix from I1 = y11 V1 + y12 V2, I2 = y21 V1 + y22 V2, solved
// for (V1, I1) in terms of (V2, -I2).
Matrix chain_of_y(const Matrix& y) { return {-y.m22 / y.m21, -1.0 / y.m21, -det(y) / y.m21, -y.m11 / y.m21}; }

// S of a chain matrix at real reference impedances z1 and z2.
Matrix s_of_chain(const Matrix& t, double z1, double z2) {
    const Cx a = t.m11, b = t.m12, c = t.m21, d = t.m22;
    const Cx den = a * z2 + b + c * z1 * z2 + d * z1;
    const double root = std::sqrt(z1 * z2);
    return {(a * z2 + b - c * z1 * z2 - d * z1) / den, 2.0 * (a * d - b * c) * root / den, 2.0 * root / den,
            (-a * z2 + b - c * z1 * z2 + d * z1) / den};
}

// H and G from Z, by solving V1 = z11 I1 + z12 I2, V2 = z21 I1 + z22 I2 for
// (V1, I2) and for (I1, V2).
Matrix h_of_z(const Matrix& z) { return {det(z) / z.m22, z.m12 / z.m22, -z.m21 / z.m22, 1.0 / z.m22}; }
Matrix g_of_z(const Matrix& z) { return {1.0 / z.m11, -z.m12 / z.m11, z.m21 / z.m11, det(z) / z.m11}; }

struct Network {
    const char* name;
    Matrix z;      // from the circuit
    Matrix chain;  // from its elements in cascade
};

std::vector<Network> networks() {
    const Cx za(20, 30), zb(40, -10), zc(15, -60);  // tee: series za, shunt zc, series zb
    const Cx y1(0.01, 0.005), y2(0.02, -0.01), zs(30, 40);  // pi: shunt y1, series zs, shunt y2
    // A transconductance amplifier, I2 = gm V1, with input and output
    // impedances and a feedback admittance yf from output to input.
    const Cx zin(80, 20), zout(120, -50), gm = std::polar(0.05, kPi / 6), yf(1e-4, 2e-4);
    const Matrix pi_y{y1 + 1.0 / zs, -1.0 / zs, -1.0 / zs, y2 + 1.0 / zs};
    const Matrix amplifier_y{1.0 / zin + yf, -yf, gm - yf, 1.0 / zout + yf};
    return {
        {"tee", {za + zc, zc, zc, zb + zc}, product(product(series(za), shunt(1.0 / zc)), series(zb))},
        {"pi", inverse(pi_y), product(product(shunt(y1), series(zs)), shunt(y2))},
        {"amplifier", inverse(amplifier_y), chain_of_y(amplifier_y)},
    };
}

// The four values N11, N21, N12, N22 of a parameter in the file's order.
std::string data_line(const Matrix& m, const char* format) {
    std::string line = "1";
    char pair[80];
    for (Cx v : {m.m11, m.m21, m.m12, m.m22}) {
        const std::string f = format;
        if (f == "RI") std::snprintf(pair, sizeof pair, " %.17g %.17g", v.real(), v.imag());
        else if (f == "MA") std::snprintf(pair, sizeof pair, " %.17g %.17g", std::abs(v), std::arg(v) * 180 / kPi);
        else std::snprintf(pair, sizeof pair, " %.17g %.17g", 20 * std::log10(std::abs(v)), std::arg(v) * 180 / kPi);
        line += pair;
    }
    return line + "\n";
}

// Each network written in each parameter and format, as version 1 (data
// normalised to R) and as version 2 (Y, Z, H, G in ohm and siemens, S at
// the ports' own references), read back as S in 50 ohm.
TEST(TouchstoneConversions, EveryParameterAndFormat) {
    struct Reference {
        bool version2;
        double z1, z2;
    };
    const Reference references[] = {{false, 50, 50}, {false, 75, 75}, {true, 50, 50}, {true, 35, 90}};
    for (const Network& n : networks()) {
        const Matrix want = s_of_chain(n.chain, 50, 50);
        for (const Reference& ref : references) {
            // In version 1 the reference divides impedances and multiplies
            // admittances: H has h11/R and h22*R, G has g11*R and g22/R.
            const double r = ref.version2 ? 1 : ref.z1;
            const Matrix z = n.z, y = inverse(n.z), h = h_of_z(n.z), g = g_of_z(n.z);
            const struct {
                const char* parameter;
                Matrix values;
            } parameters[] = {
                {"S", s_of_chain(n.chain, ref.z1, ref.z2)},
                {"Z", {z.m11 / r, z.m12 / r, z.m21 / r, z.m22 / r}},
                {"Y", {y.m11 * r, y.m12 * r, y.m21 * r, y.m22 * r}},
                {"H", {h.m11 / r, h.m12, h.m21, h.m22 * r}},
                {"G", {g.m11 * r, g.m12, g.m21, g.m22 / r}},
            };
            for (const auto& p : parameters) {
                for (const char* format : {"MA", "DB", "RI"}) {
                    std::string file;
                    char option[64];
                    std::snprintf(option, sizeof option, "# GHz %s %s R %g\n", p.parameter, format, ref.z1);
                    if (ref.version2) {
                        char reference[64];
                        std::snprintf(reference, sizeof reference, "[Reference] %g %g\n", ref.z1, ref.z2);
                        file = std::string("[Version] 2.0\n") + option +
                               "[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of Frequencies] 1\n" +
                               reference + "[Network Data]\n" + data_line(p.values, format) + "[End]\n";
                    } else {
                        file = option + data_line(p.values, format);
                    }
                    const Read got = read_bytes("x.s2p", file);
                    const std::string where = std::string(n.name) + " " + (ref.version2 ? "v2 " : "v1 ") + option;
                    ASSERT_EQ(got.points.size(), 1u) << where << got.error;
                    expect_near(got.points[0].s11, want.m11, where + "S11");
                    expect_near(got.points[0].s21, want.m21, where + "S21");
                    expect_near(got.points[0].s12, want.m12, where + "S12");
                    expect_near(got.points[0].s22, want.m22, where + "S22");
                }
            }
        }
    }
}

// Version 2 may give a symmetric matrix as its lower or upper triangle.
TEST(TouchstoneConversions, TrianglesOfSymmetricMatrices) {
    const Four symmetric{{0.4, 10}, {0.6, 20}, {0.6, 20}, {0.3, 30}};
    for (const char* file : {"version2_lower.ts", "version2_upper.ts"}) {
        const Read r = read_fixture(file);
        EXPECT_EQ(r.error, "") << file;
        expect_points(r, {{1, symmetric, 9}}, file);
    }
}

// ---- One frequency of a file.

struct At {
    NetworkPoint point{};
    std::string messages;
    std::string error;
};

bool same_point(const NetworkPoint& a, const NetworkPoint& b) {
    auto same = [](const MagAngle& x, const MagAngle& y) { return x.mag == y.mag && x.deg == y.deg; };
    return a.freq_ghz == b.freq_ghz && same(a.s11, b.s11) && same(a.s21, b.s21) && same(a.s12, b.s12) &&
           same(a.s22, b.s22) && a.line == b.line;
}

// The point streaming through the file, and again from the file read
// whole: the same point, messages and error both ways.
At at(const std::string& name, const std::string& bytes, double ghz) {
    At r, whole;
    std::ostringstream messages, whole_messages;
    Reader reader(name, bytes, messages);
    try {
        r.point = point_at(reader, ghz, messages);
    } catch (const Error& e) {
        r.error = e.what();
    }
    r.messages = messages.str();
    try {
        whole.point = point_at(touchstone::read_file(name, bytes, whole_messages), ghz, whole_messages);
    } catch (const Error& e) {
        whole.error = e.what();
    }
    EXPECT_EQ(whole.error, r.error);
    EXPECT_EQ(whole_messages.str(), r.messages);
    EXPECT_TRUE(same_point(whole.point, r.point)) << name << " at " << ghz;
    return r;
}

// A file read whole: every point, noise line and comment once, in order,
// as the reader gives them one at a time; after an error, what came
// before it.
TEST(TouchstoneReadFile, EveryPointNoiseLineAndCommentOnce) {
    for (const std::string name : {"noise.s2p", "comments.s2p"}) {
        const std::string bytes = fixture(name);
        std::ostringstream messages;
        const touchstone::File file = touchstone::read_file(name, bytes, messages);
        const Read one_by_one = read_bytes(name, bytes);
        EXPECT_EQ(file.name, name);
        ASSERT_EQ(file.points.size(), one_by_one.points.size()) << name;
        for (std::size_t k = 0; k < file.points.size(); ++k)
            EXPECT_TRUE(same_point(file.points[k], one_by_one.points[k])) << name << " point " << k;
        EXPECT_EQ(file.noise.size(), one_by_one.noise.size()) << name;
        EXPECT_EQ(messages.str(), one_by_one.messages) << name;
    }
    std::ostringstream messages;
    const touchstone::File commented = touchstone::read_file("comments.s2p", fixture("comments.s2p"), messages);
    ASSERT_GE(commented.comments.size(), 3u);
    EXPECT_EQ(commented.comments[0], " A comment on its own line");
    EXPECT_EQ(commented.comments[2], " a comment after the option line");

    const std::string cut = fixture("cut_short.s2p");
    Reader reader("cut_short.s2p", cut, messages);
    touchstone::File partial;
    EXPECT_THROW(touchstone::read_into(reader, partial), Error);
    EXPECT_EQ(partial.points.size(), 1u);
    EXPECT_THROW(touchstone::read_file("cut_short.s2p", cut, messages), Error);
}

// At a frequency of the file (within a relative 1e-12) the answer is the
// file's point, unchanged and without a note.
TEST(TouchstonePointAt, FilesOwnPoint) {
    const std::string noise = fixture("noise.s2p");
    for (double ghz : {2.0, 4.0, 4 * (1 + 0.9e-12), 4 * (1 - 0.9e-12), 6.0}) {
        const At r = at("noise.s2p", noise, ghz);
        EXPECT_EQ(r.error, "") << ghz;
        EXPECT_EQ(r.messages, "") << ghz;
        const Four& want = ghz < 3 ? kA : ghz < 5 ? kB : kC;
        EXPECT_EQ(r.point.freq_ghz, ghz < 3 ? 2 : ghz < 5 ? 4 : 6);
        expect_same(r.point.s11, want.s11, "S11");
        expect_same(r.point.s22, want.s22, "S22");
    }
}

// Between two points: linear in magnitude, and in phase the shorter way
// round, across +-180 degrees.
TEST(TouchstonePointAt, InterpolatesBetweenNeighbours) {
    const std::string file =
        "# GHz S MA R 50\n"
        "1 0.5 170 2 -170 0.1 10 0.2 -10\n"
        "3 0.7 -170 4 170 0.3 30 0.4 -30\n"
        "5 0.7 0 4 0 0.3 0 0.4 0\n";
    const At quarter = at("x.s2p", file, 1.5);
    EXPECT_EQ(quarter.error, "");
    EXPECT_EQ(quarter.messages,
              "x.s2p: note: 1.5 GHz lies between the file's points at 1 and 3 GHz (lines 2 and 3): "
              "S-parameters interpolated linearly in magnitude and phase\n");
    EXPECT_EQ(quarter.point.freq_ghz, 1.5);
    EXPECT_DOUBLE_EQ(quarter.point.s11.mag, 0.55);
    EXPECT_DOUBLE_EQ(quarter.point.s11.deg, 175);
    EXPECT_DOUBLE_EQ(quarter.point.s21.mag, 2.5);
    EXPECT_DOUBLE_EQ(quarter.point.s21.deg, -175);
    EXPECT_DOUBLE_EQ(quarter.point.s12.deg, 15);
    EXPECT_DOUBLE_EQ(quarter.point.s22.deg, -15);

    const At three_quarters = at("x.s2p", file, 2.5);
    EXPECT_DOUBLE_EQ(three_quarters.point.s11.deg, -175);  // 185 the short way round
    EXPECT_DOUBLE_EQ(three_quarters.point.s21.deg, 175);
    const At half = at("x.s2p", file, 2);
    EXPECT_DOUBLE_EQ(half.point.s11.deg, 180);
    EXPECT_DOUBLE_EQ(half.point.s21.deg, 180);
}

TEST(TouchstonePointAt, OutsideTheRangeOrMalformedLater) {
    const std::string noise = fixture("noise.s2p");
    EXPECT_EQ(at("noise.s2p", noise, 7).error, "noise.s2p: 7 GHz is outside the file's range 2 to 6 GHz");
    EXPECT_EQ(at("noise.s2p", noise, 1.999).error, "noise.s2p: 1.999 GHz is outside the file's range 2 to 6 GHz");
    // The point is found at line 2, the file breaks at line 4.
    const At broken = at("x.s2p", "# GHz\n1 1 0 1 0 1 0 1 0\n2 1 0 1 0 1 0 1 0\n3 1 0 1\n", 1.5);
    EXPECT_EQ(broken.error, "x.s2p:4: data set cut short: 4 of 9 numbers");
    EXPECT_EQ(broken.messages, "");
}

}  // namespace
}  // namespace mirdal::touchstone
