#pragma once
// Running whole sessions for tests: in-process on memory streams, or the
// built program in a fresh temporary directory.
#include <string>
#include <vector>

#include "recio/stream.h"

// Builds under AddressSanitizer: slower, and with shadow memory of their own.
#if defined(__SANITIZE_ADDRESS__)
#define MIRDAL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRDAL_SANITIZED 1
#endif
#endif

namespace mirdal::testing {

struct MemorySource : ByteSource {
    explicit MemorySource(std::string bytes, std::size_t chunk_size = 4096)
        : data(std::move(bytes)), chunk(chunk_size) {}
    long read(char* out, std::size_t size) override;
    std::string data;
    std::size_t chunk;
    std::size_t pos = 0;
};

struct MemorySink : ByteSink {
    long write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        ++writes;
        return static_cast<long>(size);
    }
    std::string bytes;
    int writes = 0;
};

struct SessionResult {
    std::string console;
    std::string report;
    int exit_status = -1;
    std::string errors;  // standard error, where captured
    bool report_exists = false;
};

// The run on memory streams.
SessionResult run_in_memory(const std::string& input);

// The built program with input on standard input, in a fresh temporary
// directory; report is the content of PRN afterwards. setup runs in that
// directory before the program starts (a shell command, may be empty);
// stdout_path, when given, replaces the captured standard output.
SessionResult run_program(const std::string& input, const std::string& setup = "",
                          const std::string& stdout_path = "");

// The built program with arguments, input on standard input, in a fresh
// temporary directory (setup and stdout_path as above); standard error is
// captured too.
SessionResult run_command(const std::vector<std::string>& args, const std::string& input = "",
                          const std::string& setup = "", const std::string& stdout_path = "");

// The line that ends a usage error: the pointer to the help of the command
// the arguments name ("Try 'mirdal circuit --help'.\n"), or to the
// program's where they name none.
std::string try_help(const std::vector<std::string>& args);

std::string read_file(const std::string& path);
// The bytes of examples/NAME.
std::string example(const std::string& name);
// The lines of a text, without their LF (a CR before it stays).
std::vector<std::string> split_lines(const std::string& text);
// A report's words with its lines joined where a sentence wraps (a line
// break followed by the continuation's indent reads as one blank).
std::string joined(const std::string& text);
// The lines of a report wider than width columns, but for a line that is one
// word after its indent: the wrapper puts a word longer than the line (a
// file's path in a deep folder) on a line of its own.
std::vector<std::string> overlong_lines(const std::string& text, std::size_t width = 80);
// The names NAME of the scripted sessions tests/sessions/NAME.in, sorted.
std::vector<std::string> session_names();
std::string source_path(const std::string& relative);
// The committed outputs name the version that made them ("mirdal 1.1.0"):
// the text with each such name as the program under test gives its own.
std::string with_current_version(const std::string& text);

}  // namespace mirdal::testing
