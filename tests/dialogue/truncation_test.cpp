// Truncated input: every scripted session cut after each of its lines, and
// inside each line. A run whose input ends while a read statement waits ends
// with the end-of-input report naming that statement; the console and the
// report hold exactly what the whole run had written up to that read, and
// the report closes with the CR LF its last record still owed.
#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue/run.h"
#include "fuzz/run_end.h"
#include "recio/statement.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

// Where the whole run stood when a read statement asked for a line: the
// statement, and how many bytes each stream had received.
// Every read statement of the program: type, bias, frequency, configuration,
// amplitude and phase of S11, S21, S12 and S22, the sweep and the trial of
// port 2, then of port 1.
const std::set<int> kReadStatements = {44,  51,  59,  90,  100, 101, 107, 108,
                                       113, 114, 119, 120, 241, 261, 312, 328};

struct ReadPoint {
    int statement;
    std::size_t console, report;
};

// Hands the input over one byte at a time and notes a read point whenever
// the program asks for the first byte of a line.
struct RecordingSource : ByteSource {
    RecordingSource(const std::string& input, const MemorySink& console_sink, const MemorySink& report_sink)
        : data(input), console(console_sink), report(report_sink) {}
    long read(char* out, std::size_t) override {
        if (pos == 0 || data[pos - 1] == '\n')
            points.push_back({Session::current().statement, console.bytes.size(), report.bytes.size()});
        if (pos == data.size()) return 0;
        *out = data[pos++];
        return 1;
    }
    const std::string& data;
    const MemorySink& console;
    const MemorySink& report;
    std::size_t pos = 0;
    std::vector<ReadPoint> points;
};

struct FullRun {
    SessionResult result;
    std::vector<ReadPoint> points;  // points[j]: the read of line j (from 0)
};

FullRun run_recording(const std::string& input) {
    MemorySink console, report;
    RecordingSource in(input, console, report);
    run(in, console, report);
    return {{console.bytes, report.bytes, 0, {}, false}, in.points};
}

std::vector<std::size_t> line_starts(const std::string& input) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < input.size(); i = input.find('\n', i) + 1) {
        starts.push_back(i);
        if (input.find('\n', i) == std::string::npos) break;
    }
    return starts;
}

// The run as it must end when the input runs out at the read of point p.
SessionResult ended_at(const FullRun& full, const ReadPoint& p) {
    return {full.result.console.substr(0, p.console) +
                error_report("Operation error in file USER", 1298, 3, p.statement),
            full.result.report.substr(0, p.report) + "\r\n", 0, {}, false};
}

std::string read_session(const std::string& name) {
    return read_file(source_path("tests/sessions/" + name + ".in"));
}

void expect_same(const SessionResult& got, const SessionResult& want, const std::string& what) {
    EXPECT_EQ(got.console, want.console) << what;
    EXPECT_EQ(got.report, want.report) << what;
}

TEST(ReadPoints, OfTheKBelowOneSessionAreItsReadStatementsInOrder) {
    // Type, bias, frequency, configuration, four amplitude-and-phase pairs,
    // the port-2 sweep and three trials, the port-1 sweep and two trials.
    const std::vector<int> expected = {44,  51,  59,  90,  100, 101, 107, 108, 113, 114,
                                       119, 120, 241, 261, 261, 261, 312, 328, 328};
    for (int statement : expected) EXPECT_EQ(kReadStatements.count(statement), 1u) << statement;
    const FullRun full = run_recording(read_session("k_below_one"));
    std::vector<int> statements;
    for (const ReadPoint& p : full.points) statements.push_back(p.statement);
    EXPECT_EQ(statements, expected);
    EXPECT_EQ(full.result.console, read_file(source_path("tests/sessions/k_below_one.console")));
}

class Truncated : public ::testing::TestWithParam<std::string> {};

TEST_P(Truncated, AfterEveryLineEndsAtTheReadWaitingForTheNext) {
    const std::string input = read_session(GetParam());
    const FullRun full = run_recording(input);
    const std::vector<std::size_t> starts = line_starts(input);
    for (std::size_t j = 0; j < starts.size(); ++j) {
        const std::string kept = input.substr(0, starts[j]);
        const SessionResult got = run_in_memory(kept);
        if (j >= full.points.size()) {  // the whole run never read this line
            expect_same(got, full.result, "cut after line " + std::to_string(j));
            continue;
        }
        const SessionResult want = ended_at(full, full.points[j]);
        expect_same(got, want, "cut after line " + std::to_string(j));
        // The same end when the user types Ctrl-Z there, whatever follows.
        expect_same(run_in_memory(kept + "\x1a" + input.substr(starts[j])), want,
                    "Ctrl-Z at line " + std::to_string(j));
    }
}

TEST_P(Truncated, AfterEveryLineEndsTheSameWithCrLfLineEnds) {
    const std::string input = read_session(GetParam());
    std::string crlf;
    for (char c : input) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<std::size_t> starts = line_starts(input), crlf_starts = line_starts(crlf);
    ASSERT_EQ(starts.size(), crlf_starts.size());
    for (std::size_t j = 0; j < starts.size(); ++j)
        expect_same(run_in_memory(crlf.substr(0, crlf_starts[j])), run_in_memory(input.substr(0, starts[j])),
                    "cut after line " + std::to_string(j));
}

TEST_P(Truncated, InsideEveryLineKeepsWhatWasWrittenBeforeItsRead) {
    const std::string input = read_session(GetParam());
    const FullRun full = run_recording(input);
    const std::vector<std::size_t> starts = line_starts(input);
    for (std::size_t j = 0; j < starts.size() && j < full.points.size(); ++j) {
        const std::size_t end = input.find('\n', starts[j]);
        const std::size_t line_end = end == std::string::npos ? input.size() : end;
        const ReadPoint& p = full.points[j];
        for (std::size_t cut = starts[j] + 1; cut < line_end; ++cut) {
            // A last line without its line end is still a line: it is read as
            // far as it goes, and the run goes its own way from there.
            const SessionResult got = run_in_memory(input.substr(0, cut));
            const std::string what = "cut at byte " + std::to_string(cut);
            EXPECT_EQ(got.console.substr(0, p.console), full.result.console.substr(0, p.console)) << what;
            EXPECT_EQ(got.report.substr(0, p.report), full.result.report.substr(0, p.report)) << what;
            EXPECT_TRUE(report_closed_properly(got.report)) << what;
            const auto run_ended = run_end(got.console);
            ASSERT_TRUE(run_ended.has_value()) << what;
            if (run_ended->code == 1298) {
                EXPECT_EQ(kReadStatements.count(run_ended->statement), 1u) << what;
            }
        }
        // Only the line end cut off: the line reads whole, and the run ends
        // at the next read, as when the input is cut after the line.
        if (line_end < input.size())
            expect_same(run_in_memory(input.substr(0, line_end)), run_in_memory(input.substr(0, line_end + 1)),
                        "line end of line " + std::to_string(j) + " cut off");
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, Truncated, ::testing::ValuesIn(session_names()),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
}  // namespace mirdal::testing
