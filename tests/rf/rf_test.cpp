// The computing steps from given design states, checked by their printed
// digits.
#include <cmath>

#include <gtest/gtest.h>

#include "fixture.h"
#include "recio/edit.h"
#include "rf/steps.h"

namespace mirdal::testing {
namespace {

// Edits v with three decimals in w columns and strips the leading blanks, so a test can compare
// digits without counting columns. A value below one shows no zero before its point, as in ".957".
std::string f(float v, int w = 8) {
    std::string out;
    edit_real(out, v, w, 3);
    return out.substr(out.find_first_not_of(' '));
}

// The first two texts are compared in eight columns and the last in six, so a wavelength may have
// digits in wlg and asterisks in field.
struct Wavelength {
    float freq;
    const char* eeff;
    const char* wlg;
    const char* field;  // as the report's F6.3 field prints it
};

TEST(GuideWavelength, PrintsTheModelsValues) {
    // Six columns hold 99.971 but not 100.057, so the last two frequencies, 1.165 and 1.166, lie
    // on either side of the point where the report turns to asterisks. The minus sign takes a
    // column too: -11.286 needs seven. A negative frequency is computed like any other.
    const Wavelength cases[] = {{10, "6.833", "11.400", "11.400"}, {4, "6.591", "29.019", "29.019"},
                                {18, "7.207", "6.167", " 6.167"},  {1, "6.534", "116.580", "******"},
                                {60, "26.959", ".957", "  .957"},  {-10, "6.972", "-11.286", "******"},
                                {1.165f, "6.536", "100.057", "******"}, {1.166f, "6.536", "99.971", "99.971"}};
    for (const auto& c : cases) {
        StatementFixture t;
        t.s.FREQ = c.freq;
        guide_wavelength(t.s);
        EXPECT_EQ(f(t.s.EEFF), c.eeff) << c.freq;
        EXPECT_EQ(f(t.s.WLG), c.wlg) << c.freq;
        EXPECT_EQ(t.prn.bytes, "\r\n\nTHE WAVELENGTH IS " + std::string(c.field) + " MM") << c.freq;
        // The same value is expected at all of these frequencies.
        EXPECT_NEAR(t.s.HFAC, 0.003006, 0.0000005);
    }
}

// The statement is the number the session holds when the run stops, so a test pins the place of a
// fault as well as its code.
struct Fault {
    float freq;
    int code;
    int statement;
};

TEST(GuideWavelength, FaultsAtItsStatements) {
    const Fault cases[] = {{0, 2100, 76}, {56.0f, 2133, 76}, {58.0f, 2133, 76}};
    for (const auto& c : cases) {
        StatementFixture t;
        t.s.FREQ = c.freq;
        const RunError e = t.error_of([&] { guide_wavelength(t.s); });
        EXPECT_EQ(e.code, c.code) << c.freq;
        EXPECT_EQ(t.session.statement, c.statement) << c.freq;
        // The fault comes before the output, so not even the start of the line may be printed.
        EXPECT_EQ(t.prn.bytes, "") << "no wavelength line at " << c.freq;
    }
}

TEST(GuideWavelength, DenominatorZeroBetween58556And58557) {
    // Search the Reals between the two frequencies for the sign change of the
    // denominator of statement 74: one of them divides by zero there, or the
    // denominator steps over zero.
    bool found_sign_change = false;
    // Zero means that there is no earlier denominator to compare with yet.
    float previous_disp = 0;
    // Steps from one Real to the next. Near 58 they lie about 0.0000038 apart, so the range holds
    // some 260 values and none is passed over.
    for (float freq = 58.556f; freq <= 58.557f; freq = std::nextafter(freq, 100.0f)) {
        StatementFixture t;
        t.s.FREQ = freq;
        const RunError e = t.error_of([&] { guide_wavelength(t.s); });
        // The first way to succeed: the denominator is exactly zero at this frequency, and the
        // division itself faults.
        if (t.session.statement == 74 && e.code == 2100) {
            found_sign_change = true;
            break;
        }
        // Recompute the denominator as stored before statement 74.
        const float disp = t.s.DISP;
        // The second way: two neighbouring Reals give denominators of opposite sign, so the zero
        // lies between them.
        if (previous_disp != 0 && (previous_disp < 0) != (disp < 0)) found_sign_change = true;
        previous_disp = disp;
    }
    EXPECT_TRUE(found_sign_change);
}

// The K < 1 design from the given admittance parameters.
struct OneSusceptance : ::testing::Test {
    StatementFixture t;
    // The entry has to run before either design, since it forms the product of Y12 and Y21 that
    // the tests check first. WLG is set by hand because guide_wavelength is not called here.
    void SetUp() override {
        t.s.Y11 = {0.2f, 0.45f};
        t.s.Y12 = {-0.05f, 0.025f};
        t.s.Y21 = {2.1f, -1.4f};
        t.s.Y22 = {0.12f, 0.28f};
        t.s.WLG = 25;
        one_susceptance_entry(t.s);
    }
};

TEST_F(OneSusceptance, Port2Design) {
    // YPR and YPI are the real and imaginary parts of Y12 times Y21: -0.05 * 2.1 + 0.025 * 1.4 =
    // -0.070, and 0.05 * 1.4 + 0.025 * 2.1 = 0.1225.
    EXPECT_EQ(f(t.s.YPR), "-.070");
    EXPECT_NEAR(t.s.YPI, 0.1225f, 1e-6f);
    one_susceptance_design(t.s, 2);
    EXPECT_EQ(f(t.s.GN1), "-.058");
    EXPECT_EQ(f(t.s.GN2), ".648");
    // GNMAX is the more negative of the two conductances, here -.058 against .648, and must be the
    // same Real, not just the same digits.
    EXPECT_EQ(t.s.GNMAX, t.s.GN1);
    EXPECT_EQ(f(t.s.BG), "-.105");
    EXPECT_EQ(f(t.s.B0), "-.026");
    EXPECT_EQ(f(t.s.DIST), "12.082");
    // The printer has not been cleared since SetUp, so this is the output of the entry and the
    // design together.
    const std::string expected =
        "\r\n\nONE SUSCEPTANCE NETWORK CALCULATION"
        "\r\n\nNEG. CONDUCTANCES :GN1=    -.058  GN2=    .648"
        "\r\n\nGN1 MORE NEG. THAN  GN2, GNMAX=GN1"
        "\r\n\nCIRCUIT PARAMETERS FOR AN OUTPUT ON PORT 2"
        "\r\n\n     GNMAX=   -.058  BG=   -.105  B0=   -.026"
        "\r\n\nTHE DISTANCE BETWEEN DR AND TRANS.=12.082 MM";
    EXPECT_EQ(t.prn.bytes, expected);
    // Dropping three characters removes CR LF LF, and CR LF takes their place. The console thus
    // differs from the printer by one line feed at the very start.
    EXPECT_EQ(t.out.bytes, "\r\n" + expected.substr(3));  // the console starts at a fresh line
}

TEST_F(OneSusceptance, Port1Design) {
    // Port 1 is designed straight after the entry, so it must not depend on a port 2 design having
    // run before.
    one_susceptance_design(t.s, 1);
    EXPECT_EQ(f(t.s.GN3), "-.096");
    EXPECT_EQ(f(t.s.GN4), "1.080");
    EXPECT_EQ(f(t.s.BG), "-.073");
    EXPECT_EQ(f(t.s.B0), "-.060");
    EXPECT_EQ(f(t.s.DIST), "12.209");
    EXPECT_NE(t.prn.bytes.find("\r\n\r\n\r\n\r\n\nNEGATIVE CONDUCTANCES: GN3=   -.096     GN4=   1.080"
                               "\r\n\nGN3 MORE NEG. THAN GN4, GNMAX=GN3"
                               "\r\n\nCIRCUIT PARAMETERS FOR AN OUTPUT ON PORT 1"),
              std::string::npos);
}

TEST_F(OneSusceptance, ResonatorPointsOfBothPorts) {
    one_susceptance_design(t.s, 2);
    // The first line is the sweep: its largest and smallest RHO and the number of steps, here the
    // points .5 and .8. Then come typed pairs of RHO and distance, and a RHO of -1 ends them.
    t.in.data = "0.8,0.5,1\n0.5,12.082\n-1,0\n";
    t.prn.bytes.clear();
    resonator_analysis(t.s, 2);
    EXPECT_NE(t.prn.bytes.find("\r\n\r\nRHO=  .500   GNEG=  .105   BOUT=  .061"
                               "\r\nZIN= 2.758  .766     XIN=  .337 -.094"),
              std::string::npos)
        << t.prn.bytes;
    EXPECT_NE(t.prn.bytes.find("\r\n\r\nRHO=  .800   GNEG=  .026   BOUT= -.008"), std::string::npos);
    EXPECT_NE(t.prn.bytes.find("XIN=  .337 -.094   DIST=12.082"), std::string::npos);
    // The last point is the typed RHO of .5, and (1 + .5) / (1 - .5) = 3. A RHO of .8 would have
    // left 9.
    EXPECT_EQ(f(t.s.ZL), "3.000");

    // The port-1 sweep uses the port-1 design's distance, not the typed one.
    one_susceptance_design(t.s, 1);
    t.s.DIST = 12.209f;
    t.prn.bytes.clear();
    // The earlier lines have been read by now, so what is appended becomes the input of the second
    // analysis.
    t.in.data += "0.5,0.5,1\n-1,0\n";
    resonator_analysis(t.s, 1);
    EXPECT_NE(t.prn.bytes.find("RHO=  .500   GNEG=  .222   BOUT=  .170"), std::string::npos) << t.prn.bytes;
}

TEST_F(OneSusceptance, SweepSteps) {
    one_susceptance_design(t.s, 2);
    struct Sweep {
        const char* line;
        std::vector<std::string> rhos;
    };
    // A sweep of n steps has n + 1 points and starts at the second number. For "0.8,0.2,3" the
    // step is (0.8 - 0.2) / 3 = 0.2, which gives .2, .4, .6 and .8. With equal ends the step is
    // zero and the same point comes twice.
    const Sweep sweeps[] = {
        {"0.8,0.2,3", {".200", ".400", ".600", ".800"}},
        {"0.2,0.8,2", {".800", ".500", ".200"}},  // S11MAX below S11MIN descends
        {"0.5,0.1,-3", {}},                       // a negative NCOMP gives no point
        {"0.5,0.5,1", {".500", ".500"}},
    };
    for (const auto& sw : sweeps) {
        // The pair -1,0 ends the typed points at once, so every RHO found below comes from the
        // sweep.
        t.in.data += std::string(sw.line) + "\n-1,0\n";
        t.prn.bytes.clear();
        resonator_analysis(t.s, 2);
        std::vector<std::string> rhos;
        // Moving four characters on skips the label just found; without that the search would find
        // it again forever. The value is the six columns after the label, less its leading blanks.
        for (std::size_t p = 0; (p = t.prn.bytes.find("RHO=", p)) != std::string::npos; p += 4)
            rhos.push_back(t.prn.bytes.substr(p + 4, 6).substr(t.prn.bytes.substr(p + 4, 6).find_first_not_of(' ')));
        EXPECT_EQ(rhos, sw.rhos) << sw.line;
    }
}

struct ResonatorFault {
    const char* input;
    int code;
    int statement;
    // A row may leave this out; the last one sets 0 to bring the impedance to zero.
    float dist = 12.082f;  // the designed distance
};

TEST_F(OneSusceptance, ResonatorFaults) {
    one_susceptance_design(t.s, 2);
    // Statement 243 divides the span of the sweep by NCOMP: (0.5 - 0.5) / 0 is 2136 and (0.9 -
    // 0.1) / 0 is 2100. The fourth row uses a negative NCOMP to skip the sweep and reach the typed
    // RHO.
    const ResonatorFault cases[] = {
        {"0.5,0.5,0\n", 2136, 243},                    // NCOMP = 0 with equal ends: 0/0
        {"0.9,0.1,0\n", 2100, 243},                    // NCOMP = 0
        {"1.,0.,10\n", 2100, 246},                     // the eleventh point is exactly 1
        {"0.5,0.5,-1\n1.,5.\n", 2100, 264},            // a typed RHO of 1
        {"-1.,-1.,1\n", 2136, 249, 0},                 // RHO = -1 at d = 0: ZIN = 0
    };
    for (const auto& c : cases) {
        StatementFixture u(c.input);
        // Each case starts from a copy of the same finished design, so what one fault leaves
        // behind cannot reach the next.
        u.s = t.s;
        u.s.DIST = c.dist;
        const RunError e = u.error_of([&] { resonator_analysis(u.s, 2); });
        EXPECT_EQ(e.code, c.code) << c.input;
        EXPECT_EQ(u.session.statement, c.statement) << c.input;
    }
}

TEST(OneSusceptanceFaults, RealProductFaultsBeforeAnyLine) {
    StatementFixture t;
    t.s.Y11 = {0.2f, 0.45f};
    // With Y21 = 2 the product is 0.1 + 0i, a positive real number, where the fixture above has
    // -.070.
    t.s.Y12 = {0.05f, 0};
    t.s.Y21 = {2.0f, 0};
    t.s.Y22 = {0.12f, 0.28f};
    t.s.WLG = 25;
    one_susceptance_entry(t.s);
    // Taken after the entry, so that the comparison covers just what the design prints.
    const std::size_t before = t.prn.bytes.size();
    const RunError e = t.error_of([&] { one_susceptance_design(t.s, 2); });
    EXPECT_EQ(e.code, 2136);  // YPR > 0: BG2 divides 0 by 0
    EXPECT_EQ(t.session.statement, 187);
    EXPECT_EQ(t.prn.bytes.size(), before);
}

// Y11 = 1, Y12 = 0.1, Y21 = 2, Y22 = 0.5: the real parts of the rows.
struct Matrix {
    int iconf;
    const char* heading;
    // Only real parts are listed; the imaginary parts are all zero because the four parameters are
    // real.
    float rows[3][3];
};

TEST(AdmittanceMatrix, RowsForEachConfiguration) {
    // Every row and column sums to zero. The common terminal holds the sum of all four parameters,
    // 1 + 0.1 + 2 + 0.5 = 3.6, and ICONF moves it: second place for 1, first for 2, third for 3.
    // Values below 1 act as 1 and values above 3 as 3.
    const Matrix cases[] = {
        {1, "CB OR CG", {{1, -1.1f, 0.1f}, {-3, 3.6f, -0.6f}, {2, -2.5f, 0.5f}}},
        {2, "CE OR CS", {{3.6f, -3, -0.6f}, {-1.1f, 1, 0.1f}, {-2.5f, 2, 0.5f}}},
        {3, "CC OR CD", {{0.5f, 2, -2.5f}, {0.1f, 1, -1.1f}, {-0.6f, -3, 3.6f}}},
        {0, "CB OR CG", {{1, -1.1f, 0.1f}, {-3, 3.6f, -0.6f}, {2, -2.5f, 0.5f}}},
        {-1, "CB OR CG", {{1, -1.1f, 0.1f}, {-3, 3.6f, -0.6f}, {2, -2.5f, 0.5f}}},
        {4, "CC OR CD", {{0.5f, 2, -2.5f}, {0.1f, 1, -1.1f}, {-0.6f, -3, 3.6f}}},
    };
    for (const auto& c : cases) {
        StatementFixture t;
        t.s.Y11 = {1, 0};
        t.s.Y12 = {0.1f, 0};
        t.s.Y21 = {2, 0};
        t.s.Y22 = {0.5f, 0};
        t.s.ICONF = c.iconf;
        admittance_matrix(t.s);
        std::string expected = "\r\n\n               Y(I,J) MATRIX FROM " + std::string(c.heading);
        for (const auto& row : c.rows) {
            expected += "\r\n\n";
            for (float re : row) {
                expected += "    ";
                // The expected digits come from the same editing routine, so this test checks
                // values and layout, not the rounding of digits.
                edit_real(expected, re, 8, 3);
                expected += "    .000";  // negative zeros print as zeros
            }
        }
        EXPECT_EQ(t.prn.bytes, expected) << c.iconf;
        EXPECT_EQ(t.out.bytes, "\r\n" + expected.substr(3)) << c.iconf;
    }
}

struct ThreeAdmittance : ::testing::Test {
    StatementFixture t;
    // The design reads the matrix Y, so admittance_matrix must fill it first. Its printout is then
    // cleared to leave the design's own lines.
    void SetUp() override {
        t.s.Y11 = {0.2f, 0.5f};
        t.s.Y12 = {-0.01f, -0.05f};
        t.s.Y21 = {1.5f, -1.0f};
        t.s.Y22 = {0.12f, 0.3f};
        t.s.ICONF = 2;
        admittance_matrix(t.s);
        t.prn.bytes.clear();
    }
};

TEST_F(ThreeAdmittance, WorkedExample) {
    three_admittance_design(t.s);
    // GAV is the mean of the real parts on the diagonal: (1.81 + 0.2 + 0.12) / 3 = 0.71, where
    // 1.81 is the sum of the four parameters' real parts.
    EXPECT_EQ(f(t.s.GAV), ".710");
    EXPECT_NEAR(t.s.DD, 0.75665f, 1e-5f);
    EXPECT_NEAR(t.s.RR, -1.58947f, 1e-5f);
    // Each total is the base susceptance plus the additional one: -1.709 + .664 = -1.045 for base
    // and collector, and 1.600 + 6.013 = 7.613 for emitter and collector.
    EXPECT_EQ(t.prn.bytes,
              "\r\n\r\n\r\n\nBASE SUSCEPTANCES OF THE NETWORK"
              "\r\n\r\n\r\n\nBBC=    -1.709"
              "\r\n\nBEC=     1.600"
              "\r\n\nBEB=     1.527"
              "\r\n\r\n\r\n\nMAXIMUM LOAD BETWEEN BASE AND COLLECTOR (G AND D)"
              "\r\n\nADDITIONAL SUSCEPTANCE=    .664"
              "\r\n\nTOTAL SUSCEPTANCE=  -1.045"
              "\r\n\nMAXIMUM CONDUCTANCE=    .418"
              "\r\n\nMAXIMUM LOAD BETWEEN  EMITTER AND COLL. (S AND D)"
              "\r\n\nADDITIONAL SUSCEPTANCE=   6.013"
              "\r\n\nTOTAL SUSCEPTANCE=   7.613"
              "\r\n\nMAXIMUM CONDUCTANCE=   3.783"
              "\r\n\nMAXIMUM LOAD BETWEEN BASE AND EMITTER (G AND S)"
              "\r\n\nADDITIONAL SUSCEPTANCE=  10.022"
              "\r\n\nTOTAL SUSCEPTANCE=  11.549"
              "\r\n\nMAXIMUM CONDUCTANCE=   6.305");
}

TEST_F(ThreeAdmittance, FaultsOfTheDesign) {
    // Im YA = 0: Y(1,2) and Y(2,1) with equal imaginary parts.
    t.s.Y[0][1].im = t.s.Y[1][0].im;
    RunError e = t.error_of([&] { three_admittance_design(t.s); });
    EXPECT_EQ(e.code, 2100);
    EXPECT_EQ(t.session.statement, 409);
    // The division comes before the first heading, so nothing is printed.
    EXPECT_EQ(t.prn.bytes, "");
}

TEST(ThreeAdmittanceFaults, ZeroAutoConductanceFaultsAfterItsHeading) {
    const struct {
        int node;
        int statement;
        const char* last_heading;
    } cases[] = {{0, 432, "BASE AND COLLECTOR"}, {1, 447, "EMITTER AND COLL."}, {2, 459, "BASE AND EMITTER"}};
    for (const auto& c : cases) {
        StatementFixture t;
        t.s.Y[0][0] = {1, 0};
        t.s.Y[1][1] = {1, 0};
        t.s.Y[2][2] = {1, 0};
        // One zero on the diagonal leaves the mean at 2/3, so the device still counts as active
        // and the design reaches the load of that node.
        t.s.Y[c.node][c.node] = {0, 0};
        // Unequal imaginary parts in Y(1,2) and Y(2,1) keep the earlier division at statement 409
        // from faulting first.
        t.s.Y[0][1] = {0.5f, 1};
        const RunError e = t.error_of([&] { three_admittance_design(t.s); });
        EXPECT_EQ(e.code, 2100) << c.node;
        EXPECT_EQ(t.session.statement, c.statement);
        // Starts at the last load heading printed. It must name the faulting load and have no
        // result after it, which shows that the heading goes out before the division.
        const std::string tail = t.prn.bytes.substr(t.prn.bytes.rfind("MAXIMUM LOAD"));
        EXPECT_NE(tail.find(c.last_heading), std::string::npos) << tail;
        EXPECT_EQ(tail.find("ADDITIONAL"), std::string::npos) << tail;
    }
}

TEST(ThreeAdmittanceFaults, InactiveDeviceEndsTheDesign) {
    StatementFixture t;
    t.s.Y[0][0] = {-1, 0};
    // An inactive device is a normal end with a message, not a fault, so no error is caught here.
    three_admittance_design(t.s);
    EXPECT_EQ(t.prn.bytes, "\r\n\n  AVERAGE AUTO-CONDUCTANCE <0, INACTIVE DEVICE");
    StatementFixture zero;  // GAV = 0 is not inactive
    // The diagonal 1, 2, -3 has the mean zero, and the design must go on to its results.
    zero.s.Y[0][0] = {1, 0};
    zero.s.Y[1][1] = {2, 0};
    zero.s.Y[2][2] = {-3, 0};
    zero.s.Y[0][1] = {0, 1};
    three_admittance_design(zero.s);
    EXPECT_NE(zero.prn.bytes.find("BASE SUSCEPTANCES"), std::string::npos);
}

}  // namespace
}  // namespace mirdal::testing
