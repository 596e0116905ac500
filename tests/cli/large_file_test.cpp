// Files far larger than memory, fed through a named pipe so that no disk
// holds them: `design --at` needs only the two neighbouring points, a scan
// streams its rows, and a noise block is checked and dropped line by line;
// the peak resident memory of the program must not grow with the file.
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

#ifdef MIRDAL_SANITIZED
constexpr long long kDesignBytes = 64ll << 20;  // the sanitizers are too slow for 1 GiB
constexpr long kLimitKib = 512 * 1024;           // and have shadow memory of their own
#else
constexpr long long kDesignBytes = 1ll << 30;
constexpr long kLimitKib = 16 * 1024;
#endif
constexpr long long kScanBytes = 16ll << 20;

// What a generated file holds: network points a hertz apart from 1 MHz up;
// or two network points, at 1 and 2 MHz, and then a block of noise
// parameters, in version 1 or 2, ending with a noise line that steps down
// where `bad_end` is set.
enum class Layout { network, noise_v1, noise_v2 };

// A noise line of the generated files is at most this long.
constexpr long long kNoiseLineBytes = 26;

// Writes a two-port file of at least bytes bytes (the noise block: about
// that many) into path, and returns the writer's pid.
pid_t write_file_into(const std::string& path, long long bytes, Layout layout = Layout::network,
                      bool bad_end = false) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    std::string block;
    long long written = 0;
    const auto put_number = [&block](long long n) {
        char number[24];
        block.append(number, std::to_chars(number, number + sizeof number, n).ptr);
    };
    const auto send = [&](bool all) {
        if (!all && block.size() < 1 << 16) return;
        if (write(fd, block.data(), block.size()) != static_cast<long>(block.size())) _exit(0);
        written += static_cast<long long>(block.size());
        block.clear();
    };
    if (layout == Layout::network) {
        block = "! a very long measurement\n# Hz S MA R 50\n";
        // send() counts what it has written.
        long long hz = 1000000;
        while (written < bytes) {
            put_number(hz++);
            block += " 0.8 -120 2 70 0.1 30 0.5 -60\n";
            send(false);
        }
        _exit(0);
    }
    const long long lines = bytes / kNoiseLineBytes;
    if (layout == Layout::noise_v2) {
        block = "[Version] 2.0\n# Hz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                "[Number of Frequencies] 2\n[Number of Noise Frequencies] ";
        put_number(lines + (bad_end ? 1 : 0));
        block += "\n[Network Data]\n";
    } else {
        block = "# Hz S MA R 50\n";
    }
    block += "1000000 0.8 -120 2 70 0.1 30 0.5 -60\n2000000 0.9 -110 2 70 0.1 30 0.5 -60\n";
    if (layout == Layout::noise_v2) block += "[Noise Data]\n";
    for (long long hz = 1; hz <= lines; ++hz) {
        put_number(hz);
        block += " 0.5 0.3 20 0.4\n";
        send(false);
    }
    if (bad_end) block += "1 0.5 0.3 20 0.4\n";
    if (layout == Layout::noise_v2) block += "[End]\n";
    send(true);
    _exit(0);
}

struct Finished {
    int status;
    long peak_rss_kib;
    std::string out, errors;
};

// The program with args in a fresh directory holding the named pipe big.s2p
// that the writer fills.
Finished run_on_pipe(std::vector<std::string> args, long long bytes, Layout layout = Layout::network,
                     bool bad_end = false) {
    char dir_template[] = "/tmp/mirdal-large-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string fifo = dir + "/big.s2p", out = dir + "/out", errors = dir + "/errors";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = write_file_into(fifo, bytes, layout, bad_end);
    std::vector<char*> argv{const_cast<char*>("mirdal")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_RDWR);
        const int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(MIRDAL_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    Finished f{WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, read_file(out), read_file(errors)};
    std::filesystem::remove_all(dir);
    return f;
}

TEST(LargeFile, DesignAtReadsItInBoundedMemory) {
    // Between the points at 1,000,004 and 1,000,005 Hz.
    const Finished f = run_on_pipe({"design", "big.s2p", "--at", "1000004.5Hz", "--answers"}, kDesignBytes);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "big\n\n0.001\n2\n0.8\n-120.\n2.\n70.\n0.1\n30.\n0.5\n-60.\n");
    EXPECT_LT(f.peak_rss_kib, kLimitKib);
}

// On the default number of threads (one per processor), on one, and on far
// more threads than processors: a fixed number of blocks of points per thread.
TEST(LargeFile, ScanStreamsItsRows) {
    for (const std::vector<std::string>& jobs :
         {std::vector<std::string>{}, std::vector<std::string>{"--jobs", "1"}, std::vector<std::string>{"--jobs", "64"}}) {
        std::vector<std::string> args = {"scan", "big.s2p", "--csv"};
        args.insert(args.end(), jobs.begin(), jobs.end());
        const Finished f = run_on_pipe(args, kScanBytes);
        SCOPED_TRACE(jobs.empty() ? "default jobs" : jobs[1] + " jobs");
        EXPECT_EQ(f.status, 0);
        EXPECT_GT(f.out.size(), static_cast<std::size_t>(kScanBytes));
        EXPECT_LT(f.peak_rss_kib, kLimitKib);
    }
}

// The noise parameters after the network data: neither command uses them,
// so they are checked as they stream and nothing of them is kept.
class LongNoiseBlock : public ::testing::TestWithParam<Layout> {};

TEST_P(LongNoiseBlock, IsReadInBoundedMemory) {
    const Finished design =
        run_on_pipe({"design", "big.s2p", "--at", "1500000Hz", "--answers"}, kScanBytes, GetParam());
    EXPECT_EQ(design.status, 0);
    EXPECT_EQ(design.out, "big\n\n0.0015\n2\n0.85\n-115.\n2.\n70.\n0.1\n30.\n0.5\n-60.\n");
    EXPECT_EQ(design.errors, "big.s2p: note: 0.0015 GHz lies between the file's points at 0.001 and 0.002 GHz (lines " +
                                 std::string(GetParam() == Layout::noise_v1 ? "2 and 3" : "8 and 9") +
                                 "): S-parameters interpolated linearly in magnitude and phase\n");
    EXPECT_LT(design.peak_rss_kib, kLimitKib);

    const Finished scan = run_on_pipe({"scan", "big.s2p", "--csv"}, kScanBytes, GetParam());
    EXPECT_EQ(scan.status, 0);
    EXPECT_EQ(split_lines(scan.out).size(), 3u) << scan.out.substr(0, 1000);
    EXPECT_LT(scan.peak_rss_kib, kLimitKib);
}

TEST_P(LongNoiseBlock, IsCheckedToItsEnd) {
    const long long lines = kScanBytes / kNoiseLineBytes;
    const long long last_line = lines + (GetParam() == Layout::noise_v1 ? 4 : 11);
    const Finished scan = run_on_pipe({"scan", "big.s2p", "--csv"}, kScanBytes, GetParam(), true);
    EXPECT_EQ(scan.status, 1);
    const std::string message = "big.s2p:" + std::to_string(last_line) + ": noise frequency 1 Hz is below " +
                                std::to_string(lines) + " Hz on line " + std::to_string(last_line - 1) + "\n";
    EXPECT_EQ(scan.errors, message);
}

INSTANTIATE_TEST_SUITE_P(Versions, LongNoiseBlock, ::testing::Values(Layout::noise_v1, Layout::noise_v2),
                         [](const auto& test) { return test.param == Layout::noise_v1 ? "version1" : "version2"; });

}  // namespace
}  // namespace mirdal::testing
