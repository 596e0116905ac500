/*
 * Runs sessions in-process on memory streams or as a child process in a temporary directory, and
 * prepares the resulting text for comparison. run_program and run_command share run_in_directory,
 * which writes the input, runs the setup, starts the binary, waits for it and only then reads its
 * files into a SessionResult. The text helpers work on plain strings, except that
 * with_current_version starts the binary once to learn its version.
 */
#include "session_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dialogue/run.h"

namespace mirdal::testing {

// A call gives at most chunk bytes, whatever size asks for: with chunk 3 and 5 bytes of data,
// successive calls return 3, 2 and then 0.
long MemorySource::read(char* out, std::size_t size) {
    const std::size_t n = std::min(std::min(size, chunk), data.size() - pos);
    data.copy(out, n, pos);
    pos += n;
    return static_cast<long>(n);
}

SessionResult run_in_memory(const std::string& input) {
    MemorySource in(input);
    MemorySink out, prn;
    run(in, out, prn);
    // The exit status is a fixed 0 and report_exists stays false even when prn received bytes, so
    // judge an in-memory run by its two texts.
    return {out.bytes, prn.bytes, 0, {}, false};
}

// A file that cannot be opened reads as an empty string; run_in_directory relies on this where PRN
// or the error file was not made.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string example(const std::string& name) { return read_file(source_path("examples/" + name)); }

// Text after the last LF is left out: "a\nb" gives only "a", while "a\n\n" gives "a" and an empty
// line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

std::string joined(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A break at the very end, or before a line that starts in the first column, is kept, so
        // separate paragraphs stay apart.
        if (text[i] != '\n' || i + 1 == text.size() || text[i + 1] != ' ') {
            out += text[i];
            continue;
        }
        out += ' ';
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

std::vector<std::string> overlong_lines(const std::string& text, std::size_t width) {
    std::vector<std::string> out;
    for (const std::string& l : split_lines(text)) {
        const std::size_t word = l.find_first_not_of(' ');
        if (l.size() > width && word != std::string::npos && l.find(' ', word) != std::string::npos) out.push_back(l);
    }
    return out;
}

std::vector<std::string> session_names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(source_path("tests/sessions")))
        if (e.path().extension() == ".in") names.push_back(e.path().stem().string());
    // Directory iteration has no set order; sorting keeps the list the same between runs.
    std::sort(names.begin(), names.end());
    return names;
}

std::string source_path(const std::string& relative) { return std::string(MIRDAL_SOURCE_DIR) + "/" + relative; }

std::string with_current_version(const std::string& text) {
    // Set on the first call and kept, so the program is started once however many texts are
    // converted.
    static const std::string version = [] {
        std::string v = run_command({"--version"}).console;  // "mirdal 1.1.0\n"
        return v.substr(0, v.find('\n'));
    }();
    auto in_version = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".+~-", c); };
    std::string out;
    std::size_t done = 0;
    for (std::size_t at; (at = text.find("mirdal ", done)) != std::string::npos;) {
        std::size_t end = at + 7;
        // Only a digit after the name marks a version: "mirdal 1.1.0" is replaced whole, while
        // "mirdal circuit" is copied as it stands.
        if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            while (end < text.size() && in_version(text[end])) ++end;
            out += text.substr(done, at - done) + version;
        } else {
            out += text.substr(done, end - done);
        }
        done = end;
    }
    return out + text.substr(done);
}

namespace {

SessionResult run_in_directory(const std::vector<std::string>& args, const std::string& input,
                               const std::string& setup, const std::string& stdout_path, bool capture_errors) {
    char dir_template[] = "/tmp/mirdal-test-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string in_path = dir + "/.input", out_path = dir + "/.console", err_path = dir + "/.errors";
    std::ofstream(in_path, std::ios::binary) << input;
    if (!setup.empty()) {
        const std::string cmd = "cd '" + dir + "' && " + setup;
        // A setup that fails gives the default result, whose exit status of -1 tells it from a run
        // of the program.
        if (std::system(cmd.c_str()) != 0) return {};
    }
    // The pointers borrow from args, which outlives the child's start; execv needs the null at the
    // end.
    std::vector<char*> argv{const_cast<char*>("mirdal")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int in = open(in_path.c_str(), O_RDONLY);
        // Opened after the chdir, so a relative stdout_path lies in the temporary directory. When
        // one is given, .console is not created and the console text stays empty.
        const int out = open(stdout_path.empty() ? out_path.c_str() : stdout_path.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        if (capture_errors) {
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
        }
        execv(MIRDAL_BINARY, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers the
        // child copied from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    SessionResult r;
    r.console = read_file(out_path);
    r.report = read_file(dir + "/PRN");
    r.report_exists = std::filesystem::exists(dir + "/PRN");
    r.errors = read_file(err_path);
    // A program ended by a signal reports 128 plus its number, as a shell does: a segmentation
    // fault, signal 11, gives 139.
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Write permission comes back first, since rm cannot empty a directory that a setup made
    // read-only.
    const std::string cleanup = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) return r;
    return r;
}

}  // namespace

SessionResult run_program(const std::string& input, const std::string& setup, const std::string& stdout_path) {
    // Standard error is not captured here: it goes where the test's own goes, and errors stays
    // empty.
    return run_in_directory({}, input, setup, stdout_path, false);
}

SessionResult run_command(const std::vector<std::string>& args, const std::string& input,
                          const std::string& setup, const std::string& stdout_path) {
    return run_in_directory(args, input, setup, stdout_path, true);
}

// Only the first argument is looked at, so a command name after an option gets the general line.
std::string try_help(const std::vector<std::string>& args) {
    for (const char* command : {"design", "scan", "circuit", "feedback"})
        if (!args.empty() && args.front() == command) return std::string("Try 'mirdal ") + command + " --help'.\n";
    return "Try 'mirdal --help'.\n";
}

}  // namespace mirdal::testing
