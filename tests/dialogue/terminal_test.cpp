// The program as a user meets it in a real terminal: tmux runs it in a
// detached pane, send-keys types each answer once the program waits for it,
// and capture-pane reads the screen back. The screen must show the records'
// line control (a record with control "0" leaves one blank line below the
// typed line) and no trace of the CR LF line ends. Skipped without tmux.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

// A screen line; typed lines are the user's answers, shown by the terminal's
// echo, the others are written by the program.
struct ScreenLine {
    std::string text;
    bool typed = false;
};
using Screen = std::vector<ScreenLine>;

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// A tmux server on a private socket with one pane running the program in a
// fresh directory; the pane is 100 columns by 200 rows, so that a whole
// session stays on the screen and the cursor row is the screen line number.
class Terminal {
public:
    explicit Terminal(const std::string& options = "") {
        char dir_template[] = "/tmp/mirdal-term-XXXXXX";
        dir_ = mkdtemp(dir_template);
        tmux_ = "tmux -f /dev/null -S " + shell_quoted(dir_ + "/tmux.sock") + " ";
        const std::string program =
            "cd " + shell_quoted(dir_) + " && " + shell_quoted(MIRDAL_BINARY) + options + "; exec sleep 600";
        const std::string start = tmux_ + "new-session -d -s mirdal -x 100 -y 200 " + shell_quoted(program);
        started_ = std::system(start.c_str()) == 0;
    }
    ~Terminal() {
        std::system((tmux_ + "kill-server 2>/dev/null").c_str());
        std::filesystem::remove_all(dir_);
    }
    bool started() const { return started_; }

    void type(const std::string& answer) {
        const std::string keys = tmux_ + "send-keys -t mirdal -l -- " + shell_quoted(answer) + " && " + tmux_ +
                                 "send-keys -t mirdal Enter";
        ASSERT_EQ(std::system(keys.c_str()), 0);
    }

    // What the screen shows: its rows down to the last one written, then
    // where the cursor stands.
    std::vector<std::string> shown() const {
        std::vector<std::string> lines = lines_of(output_of(
            tmux_ + "display -p -t mirdal 'cursor at column #{cursor_x} of row #{cursor_y}' \\; "
                    "capture-pane -p -N -t mirdal"));
        if (!lines.empty()) std::rotate(lines.begin(), lines.begin() + 1, lines.end());
        return lines;
    }

    // Waits, at most ten seconds, until the screen shows expected; returns
    // what it showed last.
    std::vector<std::string> wait_for(const std::vector<std::string>& expected) const {
        std::vector<std::string> screen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((screen = shown()) != expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return screen;
    }

private:
    std::string dir_, tmux_;
    bool started_ = false;
};

// The first count lines of a screen, with the cursor at the start of the
// line below them.
std::vector<std::string> rows(const Screen& screen, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) lines.push_back(screen[i].text);
    lines.push_back("cursor at column 0 of row " + std::to_string(count));
    return lines;
}

// Types each answer once the screen above it is as expected and the program
// waits on the line below, then waits for the whole screen.
void play(const Screen& expected, const std::string& options = "") {
    Terminal terminal(options);
    ASSERT_TRUE(terminal.started());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!expected[i].typed) continue;
        const std::vector<std::string> before = rows(expected, i);
        ASSERT_EQ(terminal.wait_for(before), before) << "before typing " << expected[i].text;
        terminal.type(expected[i].text);
    }
    const std::vector<std::string> all = rows(expected, expected.size());
    EXPECT_EQ(terminal.wait_for(all), all);
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    }
};

const std::string title = "*     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * ";

// The start of a run in which the user answers the type prompt with ABC123.
const Screen type_answered = {{title},
                              {""},
                              {"TRANSISTOR TYPE?"},
                              {"ABC123", true},
                              {""},
                              {"THE TRANSISTOR USED IS ABC123    "},
                              {""},
                              {"BIAS CONDITIONS (VCE,IC) OR (VDS,ID)?"}};

TEST_F(TerminalTest, TypedTypeStandsBelowItsPromptAndAboveABlankLineAndTheEcho) { play(type_answered); }

TEST_F(TerminalTest, MalformedFrequencyShowsTheErrorReportBelowABlankLineAndEndsAtOnce) {
    Screen screen = type_answered;
    screen.insert(screen.end(), {{"10.,5.", true},
                                 {""},
                                 {"OPERATING FREQUENCY (IN GHZ)"},
                                 {"2.4 GHZ", true},
                                 {""},
                                 {"? Error: Data format error in file USER"},
                                 {"  Error Code 1236, Status  000E"},
                                 {" Line    59 In MAIN   Of MIRDAL"}});
    play(screen);
}

// The guided run's notes stand between the typed line and the program's next
// record, on the same screen.
TEST_F(TerminalTest, GuidedNotesStandBelowEachTypedLine) {
    const Screen screen = {{title},
                           {""},
                           {"TRANSISTOR TYPE?"},
                           {"ABC123", true},
                           {"  read: TTYPE = 'ABC123    '"},
                           {""},
                           {"THE TRANSISTOR USED IS ABC123    "},
                           {""},
                           {"BIAS CONDITIONS (VCE,IC) OR (VDS,ID)?"},
                           {"3.,10.", true},
                           {"  read: VCE = 3.000 V, IC = 10.000 mA"},
                           {""},
                           {"OPERATING FREQUENCY (IN GHZ)"},
                           {"10", true},
                           {"  read: FREQ = .010 GHz"},
                           {"  hint: no decimal point in FREQ: the field's implied point applies; type 10. for 10 GHz"},
                           {""},
                           {"THE OPERATING FREQUENCY IS   .010 GHZ"},
                           {""},
                           {"TRANSISTOR CONFIGURATION"},
                           {""},
                           {"1=CB,CG; 2=CE,CS; 3=CC,CD"}};
    play(screen, " --guided");
}

// The console lines after which the program reads answers, and how many
// lines it reads there (an amplitude and a phase after each S-parameter
// heading).
const std::map<std::string, int> answers_after = {
    {"TRANSISTOR TYPE?", 1},
    {"BIAS CONDITIONS (VCE,IC) OR (VDS,ID)?", 1},
    {"OPERATING FREQUENCY (IN GHZ)", 1},
    {"1=CB,CG; 2=CE,CS; 3=CC,CD", 1},
    {"S11:AMPLITUDE AND PHASE (DEGREES)", 2},
    {"S21:AMPLITUDE AND PHASE", 2},
    {"S12:AMPLITUDE AND PHASE", 2},
    {"S22:AMPLITUDE AND PHASE", 2},
    {" ENTER S11 MAX, S11 MIN AND # OF COMPUTATIONS", 1},
    {"ENTER S11 AND DIST(MM),(S11<0 ==>FIN)", 1},
};

// The screen of examples/NAME: its console lines with the typed answers of
// NAME.in echoed below the prompts that read them.
Screen example_screen(const std::string& name) {
    const std::string base = source_path("examples/" + name);
    const std::vector<std::string> answers = lines_of(read_file(base + ".in"));
    Screen screen;
    std::size_t next = 0;
    for (const std::string& line : lines_of(read_file(base + ".console"))) {
        screen.push_back({line});
        const auto reads = answers_after.find(line);
        for (int i = 0; reads != answers_after.end() && i < reads->second && next < answers.size(); ++i)
            screen.push_back({answers[next++], true});
    }
    EXPECT_EQ(next, answers.size()) << name << ": answers left over";
    return screen;
}

class ExampleOnScreen : public TerminalTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleOnScreen, ScreenShowsTheConsoleLinesWithTheAnswersBelowTheirPrompts) {
    play(example_screen(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleOnScreen, ::testing::Values("k_below_one", "k_above_one"));

// The dialogue's page shows each example as what is typed and what the screen shows.
TEST(Readme, ShowsEachExampleAsTypedAndAsOnScreen) {
    const std::string readme = read_file(source_path("docs/dialogue.md"));
    for (const std::string name : {"k_below_one", "k_above_one"}) {
        std::string typed = "```\n" + read_file(source_path("examples/" + name + ".in")) + "```\n";
        std::string screen = "```\n";
        for (const ScreenLine& line : example_screen(name)) screen += line.text + "\n";
        screen += "```\n";
        EXPECT_NE(readme.find(typed), std::string::npos) << name << ".in as typed";
        EXPECT_NE(readme.find(screen), std::string::npos) << name << " on screen:\n" << screen;
    }
}

// A scan that takes a while shows on the terminal how many points it has
// designed, on threads as on one, while its rows go to a file; the line is
// cleared when it ends. The file comes through a named pipe, a few thousand
// points at a time.
TEST_F(TerminalTest, LongScanShowsItsProgressThenClearsTheLine) {
    char dir_template[] = "/tmp/mirdal-slow-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string fifo = dir + "/slow.s2p";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Terminal terminal(" scan " + shell_quoted(fifo) + " --csv --jobs 3 >/dev/null");
    ASSERT_TRUE(terminal.started());
    std::thread writer([&] {
        std::ofstream f(fifo);
        f << "# GHz S MA R 50\n";
        for (int k = 0; k < 40000; ++k) {
            f << 1 + k * 1e-4 << " 0.8 -120 2 70 0.1 30 0.5 -60\n";
            if (k % 2000 == 1999) {
                f.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    std::string progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress.empty() && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> screen = terminal.shown();
        if (screen.size() == 2 && screen[0].rfind("scanning " + fifo + ": ", 0) == 0) progress = screen[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writer.join();
    EXPECT_NE(progress, "");
    const std::string count = progress.substr(progress.rfind(": ") + 2);
    EXPECT_EQ(count.substr(count.find(' ')), " points");
    EXPECT_EQ(std::stol(count) % 1024, 0) << progress;
    EXPECT_EQ(terminal.wait_for({"cursor at column 0 of row 0"}), std::vector<std::string>{"cursor at column 0 of row 0"});
    std::filesystem::remove_all(dir);
}

// The fragile marks of a scan, which judge a few dozen circuits at every
// point before the first row, show how many points are done, then clear
// the line.
TEST_F(TerminalTest, FragileScanShowsItsProgressThenClearsTheLine) {
    char dir_template[] = "/tmp/mirdal-fragile-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string file = dir + "/dense.s2p";
    {
        std::ofstream f(file);
        f << "# GHz S MA R 50\n";
        for (int k = 0; k < 300; ++k) {
            const double u = k / 299.0, w = 0.01 * std::sin(37 * (2 + 16 * u));
            f << 2 + 16 * u << " " << 0.92 - 0.3 * u + w << " " << -55 - 115 * u << " " << 4.2 - 2.9 * u << " "
              << 125 - 100 * u << " " << 0.045 + 0.06 * u << " " << 62 - 45 * u << " " << 0.62 - 0.2 * u << " "
              << -28 - 80 * u << "\n";
        }
    }
    Terminal terminal(" scan " + shell_quoted(file) + " --fragile --jobs 2 >/dev/null");
    ASSERT_TRUE(terminal.started());
    std::string progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (progress.empty() && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> screen = terminal.shown();
        if (screen.size() == 2 && screen[0].rfind("judging the circuits of " + file + ": ", 0) == 0) progress = screen[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(progress, "");
    const std::string count = progress.substr(progress.rfind(": ") + 2);
    EXPECT_EQ(count.substr(count.find(' ')), " of 300 points") << progress;
    std::vector<std::string> screen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((screen = terminal.shown()) != std::vector<std::string>{"cursor at column 0 of row 0"} &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(screen, std::vector<std::string>{"cursor at column 0 of row 0"});
    std::filesystem::remove_all(dir);
}

// A long Monte Carlo shows on the terminal how many trials are done, and
// clears the line when it ends, while the report goes to a file.
TEST_F(TerminalTest, MonteCarloShowsItsProgressThenClearsTheLine) {
    Terminal terminal(" circuit " + shell_quoted(source_path("examples/demo_fet.s2p")) +
                      " --at 4 --rho 0.95 --port 1 --trials 12000 --seed 1 --jobs 1 >/dev/null");
    ASSERT_TRUE(terminal.started());
    std::string progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (progress.empty() && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> screen = terminal.shown();
        if (screen.size() == 2 && screen[0].rfind("Monte Carlo, port 1: ", 0) == 0) progress = screen[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(progress, "");
    const std::string count = progress.substr(progress.rfind(": ") + 2);
    EXPECT_EQ(count.substr(count.find(' ')), " of 12000 trials") << progress;
    EXPECT_GT(std::stol(count), 0);
    std::vector<std::string> screen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((screen = terminal.shown()) != std::vector<std::string>{"cursor at column 0 of row 0"} &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(screen, std::vector<std::string>{"cursor at column 0 of row 0"});
}

}  // namespace
}  // namespace mirdal::testing
