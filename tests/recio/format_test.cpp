// The format notation: parsing, and the records a write statement delivers.
#include <gtest/gtest.h>

#include "fixture.h"
#include "recio/format.h"

namespace mirdal::testing {
namespace {

TEST(FormatParser, EveryFormatOfTheProgramParses) {
    const char* formats[] = {
        "(' *     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * ')",
        "(' *****************************************************')",
        "(1H0,'TRANSISTOR TYPE?')", "(A)", "(1H0,'THE TRANSISTOR USED IS ',A)", "(2F6.3)", "(F6.3)",
        "(1H0,'VCE(VDS)=',F6.3,'V',3X,'IC(ID)=',F6.3,'MA')", "(I2)", "(1H0,10X,I2)", " (F8.3)",
        "(1H0,5X,2(F8.3,5X))", "(1H0,'STABILITY FACTOR K=',F8.3,)", "(///,1H0,'Y11=',2(F8.3,3X))",
        "(1H0,15X,'Y(I,J) MATRIX FROM CB OR CG')", "(1H0,3(4X,2(F8.3)))", "(2F6.3,I2)",
        "(/,' RHO=',F6.3,3X,'GNEG=',F6.3,3X,'BOUT=',F6.3)", "(' ZIN=',2F6.3,5X,'XIN=',2F6.3,3X,'DIST=',F6.3)",
        "(//,1H0,'BBC=',2X,F8.3)", "(1H0,' ENTER S11 MAX, S11 MIN AND # OF COMPUTATIONS')",
        "(1H0,'ENTER S11 AND DIST(MM),(S11<0 ==>FIN)')",
        // blanks, case, optional commas, doubled apostrophes, deep groups
        "  ( f 6 . 3 , i2 a )", "(1h02x'IT''S'/)", "(1(1(1(1(1(1(1(F6.3))))))))", "(F6.3) trailing",
    };
    for (const char* text : formats) EXPECT_TRUE(parse_format(text).valid) << text;
}

TEST(FormatParser, MalformedTextsAreRejected) {
    const char* formats[] = {"F6.3",     "(F6.3",  "(F0.3)", "(F6)",       "(F6.)",  "(I)",     "(I0)",
                             "(E6.3)",   "(2'X')", "(2/)",   "('OPEN)",    "(3H12)", "(0F6.3)", "(5)",
                             "(Q)",      "(1(1(1(1(1(1(1(1(F6.3)))))))))",  "",      "(F6.3))("};
    for (const char* text : formats) {
        if (std::string(text) == "(F6.3))(") {
            EXPECT_TRUE(parse_format(text).valid);  // text after the final parenthesis is ignored
            continue;
        }
        EXPECT_FALSE(parse_format(text).valid) << text;
    }
}

// The report bytes of one write statement.
template <class... Items>
std::string report_of(const char* format, const Items&... items) {
    StatementFixture t;
    write(report, format, items...);
    return t.prn.bytes;
}

TEST(WriteStatement, RecordsAndLineControl) {
    EXPECT_EQ(report_of("(1H0,'STABILITY FACTOR K=',F8.3,)", 0.706f), "\r\n\nSTABILITY FACTOR K=    .706");
    EXPECT_EQ(report_of("(1H0,'VCE(VDS)=',F6.3,'V',3X,'IC(ID)=',F6.3,'MA')", 10.0f, 5.0f),
              "\r\n\nVCE(VDS)=10.000V   IC(ID)= 5.000MA");
    EXPECT_EQ(report_of("(1H0,'Y12=',2(F8.3,3X))", Complex{0.024f, -0.14f}), "\r\n\nY12=    .024      -.140   ");
    EXPECT_EQ(report_of("(///,1H0,'Y11=',2(F8.3,3X))", Complex{1, 2}),
              "\r\n\r\n\r\n\r\n\nY11=   1.000      2.000   ");
    EXPECT_EQ(report_of("(1H0,3(4X,2(F8.3)))", Complex{1, 0}, Complex{2, 0}, Complex{3, 0}).size(), 3u + 60u);
    EXPECT_EQ(report_of("(' ZIN=',2F6.3,5X,'XIN=',2F6.3)", Complex{1, 0}, Complex{1, 0}),
              "\r\nZIN= 1.000  .000     XIN= 1.000  .000");
    EXPECT_EQ(report_of("(/,1H0,'ADMITTANCES WITH REAL DR')"), "\r\n\r\n\nADMITTANCES WITH REAL DR");
    EXPECT_EQ(report_of("(1H0,10X,I2)", 2), "\r\n\n           2");
    EXPECT_EQ(report_of("('1PAGE')"), "\r\n\f\b \rPAGE");
    EXPECT_EQ(report_of("('+OVER')"), "\rOVER");
    EXPECT_EQ(report_of("('XOTHER')"), "\r\nOTHER");
    EXPECT_EQ(report_of("()"), "\r\n");
    // After the last item: text goes on until the next data descriptor.
    EXPECT_EQ(report_of("(' A=',F6.3,' B=',F6.3,' C')", 1.0f), "\r\nA= 1.000 B=");
    EXPECT_EQ(report_of("(' X',F6.3,'Y')"), "\r\nX");
    // Items left at the final parenthesis: a new record from the last group
    // that holds a descriptor, or from the start.
    EXPECT_EQ(report_of("(' A',2(' B',F6.3))", 1.0f, 2.0f, 3.0f), "\r\nA B 1.000 B 2.000\r\nB 3.000 B");
    EXPECT_EQ(report_of("(' N',F6.3)", 1.0f, 2.0f), "\r\nN 1.000\r\nN 2.000");
    EXPECT_EQ(report_of("(' ',A)", Text{'A', 'B', 'C', ' ', ' ', ' ', ' ', ' ', ' ', ' '}), "\r\nABC       ");
    const std::string long_record(300, 'x');
    EXPECT_EQ(report_of(("(' " + long_record + "')").c_str()), "\r\n" + long_record);
}

TEST(WriteStatement, ProgramErrorsAreDataFormatErrors) {
    const struct {
        const char* format;
    } cases[] = {{"(F6)"}, {"(I2)"}, {"(A)"}, {"(1H0)"}};
    for (const auto& c : cases) {
        StatementFixture t;
        const RunError e = t.error_of([&] { write(report, c.format, 1.0f); });
        EXPECT_EQ(e.message, "Data format error in file PRN") << c.format;
        EXPECT_EQ(e.status, 14);
    }
}

// The console's fresh line: after an input line, control blank writes
// nothing and "0" writes one line end.
TEST(WriteStatement, ConsoleAtAFreshLine) {
    StatementFixture t("ABC123\n");
    write(console, "(' *     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * ')");
    write(console, "(1H0,'TRANSISTOR TYPE?')");
    read("(A)", t.s.TTYPE);
    write(console, "(1H0,'THE TRANSISTOR USED IS ',A)", t.s.TTYPE);
    EXPECT_EQ(t.out.bytes,
              "*     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * \r\n\nTRANSISTOR TYPE?\r\n"
              "\r\nTHE TRANSISTOR USED IS ABC123    ");
    EXPECT_EQ(t.out.writes, 4);  // one write per record, one for the owed line end

    StatementFixture u("0.5\n");
    read("(F6.3)", u.s.RHO);
    write(console, "(/,' RHO=',F6.3)", u.s.RHO);
    EXPECT_EQ(u.out.bytes, "\r\nRHO=  .500");  // directly below the typed line
}

}  // namespace
}  // namespace mirdal::testing
