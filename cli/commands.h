#pragma once
// The commands of the program, each returning its exit status.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "touchstone/touchstone.h"

namespace mirdal::cli {

// The whole command line, argv[0] left out.
int run_command_line(const std::vector<std::string_view>& args);

int interactive_command(bool guided);
int design_command(const DesignOptions& options);

// Where a command reads its files, says what it has to say and puts its
// listing: by default each FILE from its path, standard error and standard
// output. The Python module hands in networks it holds and takes the rest.
struct Channels {
    // The reader of the command's file of that index (scan's FILE...), its
    // warnings and notes to the stream given; none: from the file's path.
    std::function<std::unique_ptr<touchstone::Reader>(std::size_t file, std::ostream& messages)> open;
    std::ostream* messages = nullptr;  // none: standard error
    std::string* output = nullptr;     // none: standard output
    // Where given, a file's error is kept here instead of said.
    std::vector<touchstone::Error>* file_errors = nullptr;
    // Where given, a usage error found once the command runs is kept here
    // instead of said.
    std::string* usage = nullptr;
    // feedback: where given, the new device's file is kept here instead of
    // written (with --best, the device of the part it chose).
    std::string* device = nullptr;

    // The reader of the file of that index and path.
    std::unique_ptr<touchstone::Reader> reader(std::size_t file, const std::string& path, std::ostream& said) const;
    std::ostream& say() const;
    // A file's error: kept, or said.
    void refused(const touchstone::Error& e, const std::string& hint = "") const;
    // A usage error found once the command runs: kept, or said as
    // usage_refused says it; exit status 2.
    int usage_refused(const std::string& message, std::string_view command) const;
    // The listing, to standard output or kept; the exit status of writing it.
    int list(const std::string& text) const;
};

int scan_command(const ScanOptions& options, const Channels& channels = {});
int circuit_command(const CircuitOptions& options, const Channels& channels = {});
int feedback_command(const FeedbackOptions& options, const Channels& channels = {});

}  // namespace mirdal::cli
