/*
 * Finds ngspice on PATH, writes the deck into a fresh folder under /tmp, runs the program there as
 * a child process and reads its log and waveform back. Where ngspice is absent, the folder cannot
 * be made or the run ends with a nonzero status, the result says so in why_not. Once the run is
 * over, the folder is removed whichever way it ended.
 */
#include "cli/simulate.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mirdal::cli {

namespace {

// ngspice on PATH, or empty.
std::string find_ngspice() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/ngspice";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs `ngspice -b deck.cir` in dir, its output into log.txt; the exit
// status, or -1 where it could not be started.
int run_ngspice(const std::string& ngspice, const std::string& dir, std::ostream& progress, bool on_terminal) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    // The child leaves by _exit, so that it does not flush stream buffers copied from the parent a
    // second time. A failed chdir, open or exec ends it with 127, which the parent sees as an exit
    // status.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int log = open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = open("/dev/null", O_RDONLY);
        if (log < 0 || none < 0) _exit(127);
        dup2(none, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execl(ngspice.c_str(), "ngspice", "-b", "deck.cir", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    long shown = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop can report the
    // seconds between polls, at most once a second.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        if (on_terminal && seconds > shown) {
            shown = seconds;
            progress << "\rmirdal: ngspice running, " << seconds << " s" << std::flush;
        }
    }
    if (on_terminal && shown > 0) progress << "\r\033[K" << std::flush;
    // A child ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

circuit::Simulation simulate(const circuit::Device& d, const circuit::Design& x, const circuit::DeviceFit& fit,
                             const circuit::NaturalFrequencies& natural, std::optional<circuit::UserModel> model,
                             const std::string& title, std::ostream& progress, bool on_terminal) {
    circuit::Simulation s;
    s.design = x.output;
    s.fitted = !model;
    s.model = model ? "the model " + model->subcircuit + " of " + model->library
                    : "the rational fit of the file's S-parameters (linear: the start-up only)";
    const std::string ngspice = find_ngspice();
    if (ngspice.empty()) {
        s.why_not = "ngspice is not installed (Debian's package ngspice): nothing was simulated";
        return s;
    }
    // ngspice runs in the scratch folder, where a relative name would not resolve. The wording in
    // s.model is already made and keeps the name as given.
    if (model) model->library = std::filesystem::absolute(model->library).string();
    char name[] = "/tmp/mirdal-simulate-XXXXXX";
    if (!mkdtemp(name)) {
        s.why_not = "no scratch folder for the deck could be made";
        return s;
    }
    const std::string dir = name;
    const circuit::Deck deck = circuit::deck(d, x, fit, natural, model, title, "wave.txt");
    // The temporary stream closes at the end of this statement, so the deck is written out before
    // the child starts.
    std::ofstream(dir + "/deck.cir") << deck.text;
    progress << "mirdal: simulating " << x.output << " in ngspice with " << s.model << ": "
             << static_cast<long>(deck.stop_s / deck.step_s) << " steps to " << deck.stop_s * 1e9 << " ns\n"
             << std::flush;
    const auto start = std::chrono::steady_clock::now();
    const int status = run_ngspice(ngspice, dir, progress, on_terminal);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        s.why_not = "ngspice ended with status " + std::to_string(status) + " on the deck";
    } else {
        const circuit::Simulation read = circuit::read_simulation(deck, read_all(dir + "/log.txt"), read_all(dir + "/wave.txt"));
        // The assignment replaces the whole result, so the design's name and the model's wording
        // are kept aside and put back.
        const std::string design = s.design, words = s.model;
        s = read;
        s.design = design;
        s.model = words;
    }
    progress << "mirdal: ngspice done in " << static_cast<long>(seconds + 0.5) << " s\n" << std::flush;
    std::filesystem::remove_all(dir);
    return s;
}

}  // namespace mirdal::cli
