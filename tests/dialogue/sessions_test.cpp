// Scripted sessions: each tests/sessions/NAME.in is typed into the built
// program in a fresh directory, and the console bytes and the PRN bytes must
// equal NAME.console and NAME.prn exactly.
#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

class Session : public ::testing::TestWithParam<std::string> {};

TEST_P(Session, ProgramWritesExpectedConsoleAndReportBytes) {
    const std::string base = source_path("tests/sessions/" + GetParam());
    const SessionResult r = run_program(read_file(base + ".in"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.console, read_file(base + ".console"));
    EXPECT_EQ(r.report, read_file(base + ".prn"));
}

TEST_P(Session, InProcessRunMatchesTheProgram) {
    const std::string base = source_path("tests/sessions/" + GetParam());
    const SessionResult r = run_in_memory(read_file(base + ".in"));
    EXPECT_EQ(r.console, read_file(base + ".console"));
    EXPECT_EQ(r.report, read_file(base + ".prn"));
}

INSTANTIATE_TEST_SUITE_P(All, Session, ::testing::ValuesIn(session_names()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
}  // namespace mirdal::testing
