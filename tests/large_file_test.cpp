// Files far larger than memory, fed through a named pipe so that no disk
// holds them: `design --at` needs only the two neighbouring points, and a
// scan streams its rows; the peak resident memory of the program must not
// grow with the file.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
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
constexpr long kLimitKib = 256 * 1024;           // and have shadow memory of their own
#else
constexpr long long kDesignBytes = 1ll << 30;
constexpr long kLimitKib = 16 * 1024;
#endif
constexpr long long kScanBytes = 16ll << 20;

// Writes a two-port file of at least bytes bytes into path, a point per
// hertz from 1 MHz up, and returns the writer's pid.
pid_t write_file_into(const std::string& path, long long bytes) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    std::string block = "! a very long measurement\n# Hz S MA R 50\n";
    long long written = 0;
    for (long long hz = 1000000; written < bytes; ++hz) {
        char number[24];
        block.append(number, std::to_chars(number, number + sizeof number, hz).ptr);
        block += " 0.8 -120 2 70 0.1 30 0.5 -60\n";
        if (block.size() >= 1 << 16) {
            if (write(fd, block.data(), block.size()) != static_cast<long>(block.size())) _exit(0);
            written += static_cast<long long>(block.size());
            block.clear();
        }
    }
    _exit(0);
}

struct Finished {
    int status;
    long peak_rss_kib;
    std::string out;
};

// The program with args in a fresh directory holding the named pipe big.s2p
// that the writer fills.
Finished run_on_pipe(std::vector<std::string> args, long long bytes) {
    char dir_template[] = "/tmp/mirdal-large-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string fifo = dir + "/big.s2p", out = dir + "/out";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = write_file_into(fifo, bytes);
    std::vector<char*> argv{const_cast<char*>("mirdal")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_RDWR);
        dup2(n, 0);
        dup2(o, 1);
        dup2(n, 2);
        execv(MIRDAL_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, text};
}

TEST(LargeFile, DesignAtReadsItInBoundedMemory) {
    // Between the points at 1,000,004 and 1,000,005 Hz.
    const Finished f = run_on_pipe({"design", "big.s2p", "--at", "1000004.5Hz", "--answers"}, kDesignBytes);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "big\n\n0.001\n2\n0.8\n-120.\n2.\n70.\n0.1\n30.\n0.5\n-60.\n");
    EXPECT_LT(f.peak_rss_kib, kLimitKib);
}

TEST(LargeFile, ScanStreamsItsRows) {
    const Finished f = run_on_pipe({"scan", "big.s2p", "--csv"}, kScanBytes);
    EXPECT_EQ(f.status, 0);
    EXPECT_GT(f.out.size(), static_cast<std::size_t>(kScanBytes));
    EXPECT_LT(f.peak_rss_kib, kLimitKib);
}

}  // namespace
}  // namespace mirdal::testing
