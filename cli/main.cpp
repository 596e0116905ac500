// mirdal: computation of transistorized oscillators.
#include <csignal>
#include <string_view>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    // A console pipe closed by its reader and a file-size limit are write
    // errors of the run, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return mirdal::cli::run_command_line(std::vector<std::string_view>(argv + 1, argv + argc));
}
