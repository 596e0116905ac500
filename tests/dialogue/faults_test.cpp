// Failures of the system around the program, as a user meets them: a console
// that refuses writes or is closed by its reader, a PRN that cannot be
// written, is a named pipe or meets a file-size limit, and an endless input
// line. The built program runs in a fresh directory; whatever happens, it
// exits with status 0 and leaves PRN ending with CR LF where the file can
// still take it.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fuzz/run_end.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "*     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * ";

std::string session_file(const std::string& name) { return read_file(source_path("tests/sessions/" + name)); }

// The first n lines of the K < 1 session, line ends included.
std::string first_lines(std::size_t n) {
    const std::string input = session_file("k_below_one.in");
    std::size_t end = 0;
    for (std::size_t k = 0; k < n; ++k) end = input.find('\n', end) + 1;
    return input.substr(0, end);
}

struct Exit {
    int status = -1;          // the exit status, or 128 + the signal
    long peak_rss_kib = 0;
};

// A fresh directory: the program runs in work/, which holds PRN; the console
// and the input files stand beside it.
class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/mirdal-fault-XXXXXX";
        root_ = mkdtemp(name);
        fs::create_directory(work());
    }
    ~Scratch() {
        fs::permissions(work(), fs::perms::owner_all, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string work() const { return root_ + "/work"; }
    std::string prn() const { return work() + "/PRN"; }
    std::string file(const std::string& name) const { return root_ + "/" + name; }

    // Starts the program in work/ with the given standard input and output,
    // and a limit on the size of the files it writes as `ulimit -f` sets it.
    pid_t start(int in_fd, int out_fd, rlim_t file_size_limit = RLIM_INFINITY) const {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work().c_str()) != 0) _exit(127);
            dup2(in_fd, 0);
            dup2(out_fd, 1);
            for (int fd = 3; fd < 256; ++fd) close(fd);
            const rlimit limit{file_size_limit, file_size_limit};
            if (file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
            signal(SIGPIPE, SIG_DFL);  // the program decides for itself
            signal(SIGXFSZ, SIG_DFL);
            execl(MIRDAL_BINARY, "mirdal", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // Runs it with input from a file and the console into a file (or path).
    Exit run(const std::string& input, const std::string& console_path = "") const {
        const std::string in_path = file("input");
        std::ofstream(in_path, std::ios::binary) << input;
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(console_path.empty() ? file("console").c_str() : console_path.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const Exit e = wait(start(in, out));
        close(in);
        close(out);
        return e;
    }
    static Exit wait(pid_t pid) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
    }
    std::string console() const { return read_file(file("console")); }

private:
    std::string root_;
};

// Ignores SIGPIPE in the test while it writes to a program that may be gone.
struct IgnoreSigpipe {
    IgnoreSigpipe() { previous = signal(SIGPIPE, SIG_IGN); }
    ~IgnoreSigpipe() { signal(SIGPIPE, previous); }
    void (*previous)(int);
};

void write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Reads fd until the bytes read end with marker; false after 10 s without it.
bool read_until(int fd, const std::string& marker, std::string& got) {
    while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(Console, RefusingEveryWriteEndsTheRunQuietlyWithStatusZero) {
    Scratch dir;
    const Exit e = dir.run(session_file("k_below_one.in"), "/dev/full");
    EXPECT_EQ(e.status, 0);
    // The title already fails, before the report stream is opened.
    EXPECT_FALSE(fs::exists(dir.prn()));
}

TEST(Console, ClosedByItsReaderStillClosesTheReportWithItsLineEnd) {
    Scratch dir;
    IgnoreSigpipe ignore;
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = dir.start(in[0], out[1]);
    close(in[0]);
    close(out[1]);
    // The reader goes away while the program waits for the frequency, so the
    // frequency echo on the console (statement 61) is the write that fails.
    write_all(in[1], first_lines(2));
    std::string shown;
    const bool prompted = read_until(out[0], "OPERATING FREQUENCY (IN GHZ)\r\n", shown);
    close(out[0]);
    if (prompted) write_all(in[1], session_file("k_below_one.in").substr(first_lines(2).size()));
    close(in[1]);
    const Exit e = Scratch::wait(pid);
    ASSERT_TRUE(prompted) << shown;
    EXPECT_EQ(e.status, 0);
    const std::string full = session_file("k_below_one.prn");
    const std::size_t echo = full.find("\r\n\nTHE OPERATING FREQUENCY IS");
    ASSERT_NE(echo, std::string::npos);
    EXPECT_EQ(read_file(dir.prn()), full.substr(0, echo) + "\r\n");
}

struct PrnFailure {
    const char* name;
    const char* message;
    int code, status;
};

void PrintTo(const PrnFailure& f, std::ostream* os) { *os << f.name; }

class UnwritablePrn : public ::testing::TestWithParam<PrnFailure> {};

TEST_P(UnwritablePrn, EndsTheRunAtTheFirstReportRecord) {
    const PrnFailure& f = GetParam();
    Scratch dir;
    if (std::string(f.name) == "directory") {
        fs::create_directory(dir.prn());
    } else {
        if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
        fs::permissions(dir.work(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    const Exit e = dir.run(session_file("k_below_one.in"));
    EXPECT_EQ(e.status, 0);
    // The title, the report for the first banner record, and the line end the
    // title still owed.
    EXPECT_EQ(dir.console(), kTitle + error_report(f.message, f.code, f.status, 34) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Prn, UnwritablePrn,
                         ::testing::Values(PrnFailure{"directory", "File name error in file PRN", 1030 + EISDIR, 7},
                                           PrnFailure{"read_only_directory", "Protected file error in file PRN",
                                                      1030 + EACCES, 11}),
                         [](const ::testing::TestParamInfo<PrnFailure>& p) { return std::string(p.param.name); });

TEST(Prn, NamedPipeWithAReaderReceivesTheReport) {
    Scratch dir;
    ASSERT_EQ(mkfifo(dir.prn().c_str(), 0644), 0);
    std::string received;
    std::atomic<bool> opened{false};
    std::thread reader([&] {
        const int fd = open(dir.prn().c_str(), O_RDONLY);
        opened = true;
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        close(fd);
    });
    const Exit e = dir.run(session_file("k_below_one.in"));
    if (!opened) close(open(dir.prn().c_str(), O_WRONLY | O_NONBLOCK));  // the program never opened it
    reader.join();
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(dir.console(), session_file("k_below_one.console"));
    EXPECT_EQ(received, session_file("k_below_one.prn"));
}

struct SizeLimit {
    const char* name;
    rlim_t bytes;
    const char* message;
    int code, status;
};

void PrintTo(const SizeLimit& l, std::ostream* os) { *os << l.name; }

class FileSizeLimit : public ::testing::TestWithParam<SizeLimit> {};

// The report's write from its byte 507 to 543 is the S11 headline (statement
// 98). A limit there refuses the whole write (EFBIG); a limit of 512 bytes,
// a whole number of blocks as a shell's `ulimit -f` sets it, takes that write
// in part, which is "Device full". Either way the run ends with the report of
// that statement, not with SIGXFSZ, and PRN keeps every byte the limit
// allows; the line end of the close no longer fits.
TEST_P(FileSizeLimit, EndsTheRunAtTheRefusedReportWrite) {
    const SizeLimit& l = GetParam();
    Scratch dir;
    const std::string in_path = dir.file("input");
    std::ofstream(in_path, std::ios::binary) << session_file("k_below_one.in");
    const int in = open(in_path.c_str(), O_RDONLY);
    int out[2];
    ASSERT_EQ(pipe(out), 0);  // a console file would meet the limit too
    const pid_t pid = dir.start(in, out[1], l.bytes);
    close(in);
    close(out[1]);
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    const Exit e = Scratch::wait(pid);

    EXPECT_EQ(e.status, 0);
    const std::string console = session_file("k_below_one.console");
    const std::string heading = "S11:AMPLITUDE AND PHASE (DEGREES)";
    const std::size_t headline_end = console.find(heading) + heading.size();
    EXPECT_EQ(shown, console.substr(0, headline_end) + error_report(l.message, l.code, l.status, 98) + "\r\n");
    EXPECT_EQ(read_file(dir.prn()), session_file("k_below_one.prn").substr(0, l.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Prn, FileSizeLimit,
    ::testing::Values(SizeLimit{"at_a_record_boundary", 507, "File system error in file PRN", 1030 + EFBIG, 4},
                      SizeLimit{"one_block_inside_a_record", 512, "Device full error in file PRN", 1028, 8}),
    [](const ::testing::TestParamInfo<SizeLimit>& p) { return std::string(p.param.name); });

struct LongLineAt {
    const char* read;
    std::size_t lines_before;  // lines of the K < 1 session typed first
    int statement;
};

void PrintTo(const LongLineAt& at, std::ostream* os) { *os << at.read; }

class EndlessLine : public ::testing::TestWithParam<LongLineAt> {};

TEST_P(EndlessLine, IsTheLineLengthErrorInBoundedMemory) {
    const LongLineAt& at = GetParam();
    Scratch dir;
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const std::string typed = first_lines(at.lines_before);
    // The generator types the lines before, then 1 GiB without a line end;
    // it ends when the program stops reading.
    const pid_t generator = fork();
    if (generator == 0) {
        close(in[0]);
        write_all(in[1], typed);
        const std::string block(1 << 16, '7');
        for (int k = 0; k < (1 << 14); ++k) write_all(in[1], block);
        _exit(0);
    }
    close(in[1]);
    const int out = open(dir.file("console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const Exit e = Scratch::wait(dir.start(in[0], out));
    close(out);
    close(in[0]);
    kill(generator, SIGKILL);
    waitpid(generator, nullptr, 0);

    EXPECT_EQ(e.status, 0);
    const auto end = run_end(dir.console());
    ASSERT_TRUE(end.has_value()) << dir.console();
    EXPECT_EQ(end->message, "Data format error in file USER");
    EXPECT_EQ(end->code, 1273);
    EXPECT_EQ(end->status, 14);
    EXPECT_EQ(end->statement, at.statement);
    EXPECT_FALSE(end->owed_line_end);
    EXPECT_TRUE(report_closed_properly(read_file(dir.prn())));
#ifdef MIRDAL_SANITIZED
    const long limit_kib = 256 * 1024;  // the sanitizers' own shadow memory
#else
    const long limit_kib = 8 * 1024;
#endif
    EXPECT_LT(e.peak_rss_kib, limit_kib);
}

INSTANTIATE_TEST_SUITE_P(EachKindOfRead, EndlessLine,
                         ::testing::Values(LongLineAt{"type", 0, 44}, LongLineAt{"bias", 1, 51},
                                           LongLineAt{"frequency", 2, 59}, LongLineAt{"configuration", 3, 90},
                                           LongLineAt{"s_parameter", 4, 100}, LongLineAt{"sweep", 12, 241},
                                           LongLineAt{"trial", 13, 261}),
                         [](const ::testing::TestParamInfo<LongLineAt>& p) { return std::string(p.param.read); });

}  // namespace
}  // namespace mirdal::testing
