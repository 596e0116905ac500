// Stream errors: a refused or partial write ends the run with the class of
// the system's error, and the report on the console names the stream.
#include <cerrno>

#include <gtest/gtest.h>

#include "dialogue/run.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

// A report stream that takes every write but the one after the first
// `accepted`, which it answers with `result` (-errno, or a byte count short
// of the request).
struct FailingSink : ByteSink {
    FailingSink(int accepted_writes, long failing_result) : accepted(accepted_writes), result(failing_result) {}
    long write(const char* data, std::size_t size) override {
        if (accepted-- == 0) return result;
        bytes.append(data, size);
        return static_cast<long>(size);
    }
    int accepted;
    long result;
    std::string bytes;
};

std::string console_of_failing_report(long result) {
    MemorySource in("");
    MemorySink out;
    FailingSink prn(0, result);
    run(in, out, prn);
    return out.bytes;
}

TEST(StreamErrors, SystemErrorsMapToTheirClasses) {
    const struct {
        int err;
        const char* text;
        int error_class;
    } cases[] = {{ENOSPC, "Device full", 8},       {EDQUOT, "Device full", 8},     {EACCES, "Protected file", 11},
                 {EPERM, "Protected file", 11},    {EROFS, "Protected file", 11},  {ENOENT, "File not found", 10},
                 {ENOTDIR, "File not found", 10},  {EISDIR, "File name", 7},       {EIO, "Hard data", 1},
                 {EBADF, "File not open", 13},     {EPIPE, "Device offline", 5},   {ENXIO, "Unknown device", 9},
                 {ENODEV, "Unknown device", 9},    {EBUSY, "File in use", 12},     {ETXTBSY, "File in use", 12},
                 {EINVAL, "File system", 4}};
    for (const auto& c : cases) {
        char code_line[64];
        std::snprintf(code_line, sizeof code_line, "  Error Code%5d, Status  %04X\r\n", 1030 + c.err, c.error_class);
        const std::string expected = "*     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * \r\n? Error: " +
                                     std::string(c.text) + " error in file PRN\r\n" + code_line +
                                     " Line    34 In MAIN   Of MIRDAL\r\n\r\n";
        EXPECT_EQ(console_of_failing_report(-c.err), expected) << c.text;
    }
}

TEST(StreamErrors, PartialWriteIsDeviceFull) {
    EXPECT_EQ(console_of_failing_report(3),
              "*     COMPUTATION OF TRANSISTORIZED OSCILLATORS     * \r\n"
              "? Error: Device full error in file PRN\r\n"
              "  Error Code 1028, Status  0008\r\n"
              " Line    34 In MAIN   Of MIRDAL\r\n\r\n");
}

// A report that fails after the banner: the records delivered before stay
// delivered, and the close still ends the last one.
TEST(StreamErrors, RecordsBeforeTheFailureStayAndAreClosed) {
    MemorySource in("ABC\n");
    MemorySink out;
    FailingSink prn(5, -ENOSPC);
    run(in, out, prn);
    EXPECT_NE(out.bytes.find(" Line    47 In MAIN   Of MIRDAL\r\n"), std::string::npos) << out.bytes;
    EXPECT_EQ(prn.bytes.substr(0, 2), "\r\n");
    const std::string stars(53, '*');
    EXPECT_EQ(prn.bytes.substr(prn.bytes.size() - 57), "\r\n" + stars + "\r\n");
}

}  // namespace
}  // namespace mirdal::testing
