// The floor of a mirdal run: what any program asked for the same session must
// do, and nothing more. It ignores SIGPIPE and SIGXFSZ, reads standard input
// in 4096-byte blocks and takes it apart line by line with the same line
// rules, opens PRN for appending, and makes the same write calls with the
// same byte counts in the same order. It computes and formats nothing.
//
// Usage: mirdal_floor PLAN < session.in
// PLAN is the order of events taken from a traced run of mirdal, as 16-bit
// little-endian words: kOpenReport, kReadLine, or a write of n bytes
// (n < 0x8000) on the console, with kReportBit set for the report.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t kOpenReport = 0xFFFE;
constexpr std::uint16_t kReadLine = 0xFFFF;
constexpr std::uint16_t kReportBit = 0x8000;

constexpr std::size_t kMaxLine = 131;
constexpr int kCtrlZ = 26;

// Bytes written in place of the records: their content is nobody's concern
// here, only their number.
char filler[0x8000];

class Input {
public:
    // One line, copied into the line buffer as the program holds it.
    void next_line() {
        if (ended_) return;
        std::size_t n = 0;
        for (;;) {
            const int c = get();
            if (c < 0 || c == kCtrlZ) {
                ended_ = true;
                return;
            }
            if (c == '\n') return;
            if (c == '\r' && peek() == '\n') {
                get();
                return;
            }
            if (n < kMaxLine) line_[n++] = static_cast<char>(c);
        }
    }

private:
    int get() {
        if (head_ == tail_ && !fill()) return -1;
        return static_cast<unsigned char>(block_[head_++]);
    }
    int peek() {
        if (head_ == tail_ && !fill()) return -1;
        return static_cast<unsigned char>(block_[head_]);
    }
    bool fill() {
        const ssize_t n = ::read(0, block_, sizeof block_);
        if (n <= 0) return false;
        head_ = 0;
        tail_ = static_cast<std::size_t>(n);
        return true;
    }

    char block_[4096];
    std::size_t head_ = 0, tail_ = 0;
    bool ended_ = false;
    char line_[kMaxLine];
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const int plan = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (plan < 0) return 2;
    Input input;
    int report = -1;
    std::uint16_t words[8192];
    for (;;) {
        const ssize_t got = ::read(plan, words, sizeof words);
        if (got <= 0) break;
        const std::size_t count = static_cast<std::size_t>(got) / sizeof words[0];
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint16_t w = words[k];
            if (w == kReadLine) {
                input.next_line();
            } else if (w == kOpenReport) {
                report = ::open("PRN", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            } else {
                const int fd = (w & kReportBit) ? report : 1;
                if (::write(fd, filler, w & ~kReportBit) < 0) return 1;
            }
        }
    }
    ::close(plan);
    if (report >= 0) ::close(report);
    return 0;
}
