// Fuzz target: `mirdal circuit` and `mirdal feedback` as a user runs them,
// through the command line's own code, on an arbitrary file with options
// drawn within and just beyond their ranges.
//
// The input is the Touchstone file, then optionally a NUL byte and the
// option bytes (a file never holds a NUL, so a plain file is an input with
// every option at its default: `circuit FILE --at F`, F the file's point
// nearest the middle of its band, the report with the picture and the
// netlist as files). The option bytes pick, one byte each: the command and
// its output, --at (at, between, within rounding of and one ulp from the
// file's points, at and beyond the band's edges, 0 Hz, other units),
// --config, --rho, --q0, --margin, --port or --load, --tolerance, a few
// Monte Carlo trials with their seed and jobs, --dr-diameter, the
// estimates' inputs and --device-kind, --line, --common with --lead, --match,
// --min-width and --form, the deck (of the fitted device: it is written, not run)
// and the page beside any output, and the file's extension (.s2p or .ts);
// for feedback the common terminal, the lead's part, --best with its --range.
//
// A finding: a crash or sanitizer report; an exit status other than 0 to 3;
// "internal error" on standard error; a number that is not finite in any
// output (the text's "undefined" and "infinite", NaN or inf in the CSV, the
// picture's and the page's attributes, the netlist's and the deck's lines);
// a deck or a page without its end; a JSON document that does not
// parse or fails circuit.schema.json (python3-jsonschema); a feedback file that does not read back
// with every frequency of the input; a count whose grid exceeds
// kGridBound(N) = 200 (N + 100) frequencies on a file of N points; or a run
// longer than the campaign's -timeout (scripts/fuzz.sh: 10 s).
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "outfile/fd_stream.h"
#include "touchstone/touchstone.h"

extern "C" void __sanitizer_set_report_fd(void* fd);
extern char** environ;

namespace {

using mirdal::touchstone::NetworkPoint;

[[noreturn]] void broken(const std::string& what, const std::string& detail = "") {
    std::fprintf(stderr, "broken: %s\n%s\n", what.c_str(), detail.substr(0, 4000).c_str());
    std::abort();
}

std::size_t grid_bound(std::size_t file_points) { return 200 * (file_points + 100); }

// The option bytes, one at a time; 0 once they are used up.
class Draw {
public:
    explicit Draw(std::string_view bytes) : bytes_(bytes) {}
    unsigned byte() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : 0u; }
    // One of the texts; the first (usually "no option") at 0.
    template <std::size_t N>
    const char* pick(const char* const (&texts)[N]) { return texts[byte() % N]; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::string number(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// --at: at, between, near and beyond the file's points.
std::string frequency_for(Draw& draw, const std::vector<double>& f) {
    const unsigned kind = draw.byte(), which = draw.byte();
    if (f.empty()) return kind % 2 ? "4" : "0";
    const std::size_t n = f.size(), k = which % n, mid = n / 2;
    const double first = f.front(), last = f.back();
    switch (kind % 16) {
        case 0: return number(f[mid]);
        case 1: return number(f[k]);
        case 2: return number(k + 1 < n ? f[k] + (f[k + 1] - f[k]) / 2 : f[k]);
        case 3: return number(first);
        case 4: return number(last);
        case 5: return number(first * (1 - 1e-3));
        case 6: return number(last * (1 + 1e-3));
        case 7: return number(f[k] * (1 + 1e-12));
        case 8: return number(std::nextafter(f[k], HUGE_VAL));
        case 9: return number(std::nextafter(f[k], -HUGE_VAL));
        case 10: return number(first + (last - first) * (which / 255.0));
        case 11: return "0";
        case 12: return number(f[k] * 1e3) + "MHz";
        case 13: return number(f[k] * 1e9) + "Hz";
        case 14: return number(-f[k]);
        default: return number(f[k] * 1e-12 / 3);
    }
}

// Standard output and standard error of the commands, caught in memory
// files: the program's streams write to descriptors 1 and 2, which point
// at them while a command runs.
class Captured {
public:
    Captured() : out_(memfd_create("out", 0)), err_(memfd_create("err", 0)), saved_out_(dup(1)), saved_err_(dup(2)) {
        if (out_ < 0 || err_ < 0 || saved_out_ < 0 || saved_err_ < 0) broken("no memory files");
    }
    int run(const std::vector<std::string>& args) {
        for (int fd : {out_, err_})
            if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) broken("a memory file cannot be emptied");
        std::vector<std::string_view> views(args.begin(), args.end());
        dup2(out_, 1);
        dup2(err_, 2);
        const int status = mirdal::cli::run_command_line(views);
        mirdal::cli::standard_output().flush();
        mirdal::cli::standard_error().flush();
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        out = contents(out_);
        err = contents(err_);
        return status;
    }
    std::string out, err;

private:
    static std::string contents(int fd) {
        std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
        if (pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) broken("a memory file cannot be read");
        return s;
    }
    int out_, err_, saved_out_, saved_err_;
};

std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file of the run, whose own text the outputs quote (its comments, its
// name): a word of it with its neighbours as the file has them is not a
// number of the program's.
std::string_view g_file;

bool quoted_from_file(const std::string& text, std::size_t begin, std::size_t end) {
    const std::size_t from = begin >= 3 ? begin - 3 : 0, to = std::min(text.size(), end + 3);
    const std::string_view context = std::string_view(text).substr(from, to - from);
    return std::search(g_file.begin(), g_file.end(), context.begin(), context.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != g_file.end();
}

// A number that is not one, as the outputs would show it: the words nan,
// inf, infinite and undefined in any case ("an infinite BG" is words), but
// not where the file's own text is quoted. A scan of its own: the library's
// regular expressions recurse on every character and overflow the stack on
// a picture's long attributes.
bool shows_not_finite(const std::string& text) {
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t i = 0; i < text.size();) {
        if (!letter(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::string word;
        while (end < text.size() && letter(text[end])) word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[end++])));
        if ((word == "nan" || word == "inf" || word == "infinite" || word == "undefined") &&
            !(i >= 3 && text.compare(i - 3, 3, "an ") == 0) && !quoted_from_file(text, i, end))
            return true;
        i = end;
    }
    return false;
}

void check_text(const std::string& text, const char* what) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (shows_not_finite(line)) broken(std::string("a number that is not finite in the ") + what, line);
}

void check_csv(const std::string& csv) {
    check_text(csv, "CSV");
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            char* end = nullptr;
            const double x = std::strtod(cell.c_str(), &end);
            if (!cell.empty() && *end == '\0' && !std::isfinite(x)) broken("a CSV cell that is not finite", line);
        }
    }
}

// Every attribute of a picture or a page finite.
void check_attributes(const std::string& markup, const char* what) {
    for (std::size_t at = markup.find("=\""); at != std::string::npos; at = markup.find("=\"", at)) {
        const std::size_t end = markup.find('"', at + 2);
        if (end == std::string::npos) broken(std::string("an attribute without its end in the ") + what);
        const std::string value = markup.substr(at + 2, end - at - 2);
        if (shows_not_finite(value))
            broken(std::string("an attribute that is not finite in the ") + what, value.substr(0, 200));
        at = end + 1;
    }
}

void check_svg(const std::string& svg) {
    if (svg.find("</svg>") == std::string::npos) broken("a picture without its end");
    check_attributes(svg, "picture");
}

void check_netlist(const std::string& netlist) {
    std::istringstream lines(netlist);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '*' && shows_not_finite(line))
            broken("a netlist line that is not finite", line);
}

// The deck is a netlist that ngspice runs to its end.
void check_deck(const std::string& deck) {
    if (deck.size() < 5 || deck.compare(deck.size() - 5, 5, ".end\n") != 0) broken("a deck without its .end", deck.substr(0, 400));
    check_netlist(deck);
}

// The page: its words as the report's, its pictures' attributes as a picture's.
void check_page(const std::string& page) {
    if (page.find("</html>") == std::string::npos) broken("a page without its end");
    check_attributes(page, "page");
    check_text(page, "page");
}

// The schema's validator (Debian's python3-jsonschema) as one process for
// the whole campaign: a document a line in, its faults and "checked" out.
class SchemaCheck {
public:
    SchemaCheck() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) broken("no pipes for the schema check");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        static const char* script =
            "import json, sys, jsonschema\n"
            "schema = json.load(open(sys.argv[1]))\n"
            "validator = jsonschema.validators.validator_for(schema)(schema)\n"
            "for line in sys.stdin:\n"
            "    for e in list(validator.iter_errors(json.loads(line)))[:5]:\n"
            "        print('/'.join(map(str, e.absolute_path)) + ': ' + e.message.replace('\\n', ' ')[:300])\n"
            "    print('checked', flush=True)\n";
        const char* argv[] = {"/usr/bin/python3", "-c", script, MIRDAL_SOURCE_DIR "/circuit.schema.json", nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            broken("the schema check cannot start: it needs /usr/bin/python3 with python3-jsonschema");
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        pipes_ = identities();
    }
    std::vector<std::string> faults(const nlohmann::json& document) {
        // The pipes are the fuzzer's: a command that closed or replaced them
        // closed a descriptor it did not open.
        if (identities() != pipes_) broken("the schema check's pipes closed or replaced by a command");
        send(document.dump() + "\n");
        std::vector<std::string> out;
        for (std::string line; next_line(line);) {
            if (line == "checked") return out;
            out.push_back(line);
        }
        int status = 0;
        const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
        broken("the schema check ended: it needs /usr/bin/python3 with python3-jsonschema",
               !ended                ? "it still runs"
               : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status)));
    }

private:
    // The pipes read and written through the fuzzer's own timer signals
    // (libFuzzer's, once a second), which interrupt a read or a write that
    // waits for the checker.
    void send(const std::string& text) {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(to_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) broken("the schema check takes no more input");
            done += static_cast<std::size_t>(n);
        }
    }
    bool next_line(std::string& line) {
        for (;;) {
            if (const std::size_t end = received_.find('\n'); end != std::string::npos) {
                line = received_.substr(0, end);
                received_.erase(0, end + 1);
                return true;
            }
            char block[4096];
            const ssize_t n = read(from_, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            received_.append(block, static_cast<std::size_t>(n));
        }
    }
    std::vector<std::pair<dev_t, ino_t>> identities() const {
        std::vector<std::pair<dev_t, ino_t>> out;
        for (int fd : {to_, from_}) {
            struct stat st {};
            if (fstat(fd, &st) != 0) return {};
            out.emplace_back(st.st_dev, st.st_ino);
        }
        return out;
    }
    pid_t pid_ = 0;
    int to_ = -1, from_ = -1;
    std::string received_;
    std::vector<std::pair<dev_t, ino_t>> pipes_;
};

// Started before the first run: it reads the schema once, as the campaign
// starts, so that a checkout that moves on during a campaign (a rebase)
// does not change it under the program built before.
SchemaCheck& schema_check() {
    static SchemaCheck check;
    return check;
}

void check_json(const std::string& text, std::size_t file_points) {
    SchemaCheck& schema = schema_check();
    nlohmann::json d;
    try {
        d = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        broken("JSON that does not parse", e.what());
    }
    const std::vector<std::string> faults = schema.faults(d);
    if (!faults.empty()) broken("JSON against its schema", faults.front());
    // Every count's grid within its bound.
    auto walk = [&](const nlohmann::json& x, auto& self) -> void {
        if (x.is_object()) {
            if (const auto g = x.find("grid_points"); g != x.end() && g->is_number() &&
                                                      g->get<double>() > static_cast<double>(grid_bound(file_points)))
                broken("a count's grid past its bound", g->dump());
            for (const auto& [key, value] : x.items()) self(value, self);
        } else if (x.is_array()) {
            for (const auto& value : x) self(value, self);
        }
    };
    walk(d, walk);
}

// The CSV of circuit is each count's grid: one row a frequency.
void check_grid_rows(const std::string& csv, std::size_t file_points) {
    const auto rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
    if (rows > 6 * grid_bound(file_points)) broken("the CSV's grids past their bound");
}

void check_common(int status, const Captured& c, const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& a : args) command += a + " ";
    if (status < 0 || status > 3) broken("exit status " + std::to_string(status), command);
    if (std::getenv("CIRCUIT_FUZZER_SHOW")) std::fprintf(stderr, "%s: exit %d\n", command.c_str(), status);
    // The messages quote the file's own text, so only what they say is checked.
    if (("\n" + c.err).find("\nmirdal: internal error") != std::string::npos)
        broken("an internal error", command + "\n" + c.err);
}

std::string work_directory() {
    char pattern[] = "/tmp/circuit_fuzzer.XXXXXX";
    if (!mkdtemp(pattern)) broken("no work directory");
    return pattern;
}

const char* const kRho[] = {nullptr, "0.95", "0.5", "0.99", "1e-6", "0.999999", "9.9e-7", "0.9999991", "0", "1"};
const char* const kQ0[] = {nullptr, "10", "1e7", "9.99", "1.00001e7", "200", "2e4"};
const char* const kMargin[] = {nullptr, "1.001", "1e6", "1.0009", "1.5", "10", "1e6.1"};
const char* const kConfig[] = {nullptr, "1", "3", "2", "0", "4"};
const char* const kTolerance[] = {nullptr, "none", "length=1mm", "part=50%,load=50%", "s=3dB/30deg", "rho=0.5",
                                  "er=50%,h=50%", "q0=50%", "s=3.1dB/2deg", "length=25um,none", "part=5%,part=6%"};
// Terms added to --tolerance by a byte of their own after the others, so that
// the kept inputs draw what they drew before.
const char* const kToleranceMore[] = {nullptr, "dr=0.5%", "dr=50%", "dr=50.1%", "dr=0%", "q0=50%,dr=50%,rho=0.5"};
const char* const kMatch[] = {nullptr, "stub", "lumped", "quarter-wave", "Lumped", "wave"};
const char* const kMinWidth[] = {nullptr, "0.1", "1e-3", "1e3", "9.99e-4", "1001", "0.6", "5"};
const char* const kDeviceKind[] = {nullptr, "bjt", "hbt", "fet", "phemt", "tube"};
const char* const kForm[] = {nullptr, "parallel", "series", "auto", "Series", "both"};
const char* const kDiameter[] = {nullptr, "5", "5,0.5", "20,2", "1e3", "1e11", "0", "1e300,0", "5,-1"};
const char* const kLine[] = {nullptr, "2.2,0.8", "9.8,0.635", "118.9,0.1", "1.0001,10", "9.8,635", "119,1"};
const char* const kPsat[] = {nullptr, "20", "-100", "100", "101"};
const char* const kVswr[] = {nullptr, "1", "1000", "2", "1001", "0.9"};
const char* const kPower[] = {nullptr, "-100", "100", "0"};
const char* const kFlicker[] = {nullptr, "0", "1e12", "1e7", "1.1e12"};
const char* const kTemp[] = {nullptr, "-273.15,1000", "20,21", "85,-40", "-300,0"};
const char* const kTauf[] = {nullptr, "1000", "-1000", "3", "1001"};
const char* const kNf[] = {nullptr, "0", "100", "3", "101"};
const char* const kLead[] = {nullptr, "5nH", "1.2pF", "10ohm", "j25ohm", "-j25ohm", "short:3.2mm", "open:3.2mm",
                             "0nH", "1e300nH", "1e-300pF"};
const char* const kCommon[] = {"base", "emitter", "collector"};
const char* const kRange[] = {nullptr, "-200,200", "-1e308,1e308", "0,1", "-5,5", "10,-10", "-1e4,1e4"};

void add(std::vector<std::string>& args, const char* option, const char* value) {
    if (!value) return;
    args.push_back(option);
    args.push_back(value);
}

void fuzz_circuit(Draw& draw, const std::string& file, const std::vector<double>& f, const std::string& dir) {
    static Captured captured;
    const unsigned output = draw.byte() % 6;  // report, JSON, CSV, picture on standard output, netlist there, report alone
    std::vector<std::string> args{"circuit", file, "--at", frequency_for(draw, f)};
    add(args, "--config", draw.pick(kConfig));
    add(args, "--rho", draw.pick(kRho));
    add(args, "--q0", draw.pick(kQ0));
    add(args, "--margin", draw.pick(kMargin));
    switch (draw.byte() % 8) {
        case 1: add(args, "--port", "1"); break;
        case 2: add(args, "--port", "2"); break;
        case 3: add(args, "--load", "B-C"); break;
        case 4: add(args, "--load", "E-C"); break;
        case 5: add(args, "--load", "B-E"); break;
        default: break;
    }
    const char* tolerance = draw.pick(kTolerance);
    if (const unsigned trials = draw.byte() % 8; trials >= 5) {
        args.insert(args.end(), {"--trials", std::to_string(trials - 4), "--seed", std::to_string(draw.byte()),
                                 "--jobs", std::to_string(1 + draw.byte() % 2)});
    }
    add(args, "--dr-diameter", draw.pick(kDiameter));
    add(args, "--psat", draw.pick(kPsat));
    add(args, "--vswr", draw.pick(kVswr));
    add(args, "--power", draw.pick(kPower));
    add(args, "--flicker", draw.pick(kFlicker));
    add(args, "--temp", draw.pick(kTemp));
    add(args, "--tauf", draw.pick(kTauf));
    add(args, "--nf", draw.pick(kNf));
    add(args, "--line", draw.pick(kLine));
    // The options drawn after those above, in the order they came.
    if (const char* more = draw.pick(kToleranceMore); more)
        add(args, "--tolerance", (tolerance ? std::string(tolerance) + "," + more : std::string(more)).c_str());
    else
        add(args, "--tolerance", tolerance);
    add(args, "--match", draw.pick(kMatch));
    add(args, "--min-width", draw.pick(kMinWidth));
    add(args, "--device-kind", draw.pick(kDeviceKind));
    if (draw.byte() % 4 == 3) {
        add(args, "--common", draw.pick(kCommon));
        add(args, "--lead", draw.pick(kLead));
    }
    const std::string plot = dir + "/osc.svg", netlist = dir + "/osc.cir", deck = dir + "/deck.cir",
                      page = dir + "/osc.html";
    for (const std::string& name : {plot, netlist, deck, page}) std::remove(name.c_str());
    // The deck of the fitted device (a design that does not start has none:
    // exit 1) and the page, beside any output; 0 neither.
    const unsigned also = draw.byte() % 6;
    add(args, "--form", draw.pick(kForm));
    const bool with_deck = also == 1 || also == 3, with_page = also == 2 || also == 3;
    if (with_deck) args.insert(args.end(), {"--deck", deck});
    if (with_page) args.insert(args.end(), {"--html", page});
    switch (output) {
        case 1: args.push_back("--json"); break;
        case 2: args.push_back("--csv"); break;
        case 3: args.insert(args.end(), {"--plot", "-"}); break;
        case 4: args.insert(args.end(), {"--netlist", "-"}); break;
        default: break;
    }
    if (output == 0 || output == 1 || output == 2) args.insert(args.end(), {"--netlist", netlist});
    if (output == 0) args.insert(args.end(), {"--plot", plot});
    const int status = captured.run(args);
    check_common(status, captured, args);
    if (status != 0 && status != 3) return;
    switch (output) {
        case 1:
            if (status == 0) check_json(captured.out, f.size());
            break;
        case 2:
            check_csv(captured.out);
            check_grid_rows(captured.out, f.size());
            break;
        case 3:
            if (status == 0) check_svg(captured.out);
            else check_text(captured.out, "report");
            break;
        case 4: check_netlist(captured.out); break;
        default: check_text(captured.out, "report"); break;
    }
    if (status != 0) return;
    if (output == 0 || output == 1 || output == 2) check_netlist(file_contents(netlist));
    if (output == 0) check_svg(file_contents(plot));
    if (with_deck) check_deck(file_contents(deck));
    if (with_page) check_page(file_contents(page));
}

void fuzz_feedback(Draw& draw, const std::string& file, const std::vector<double>& f, const std::string& dir) {
    static Captured captured;
    std::vector<std::string> args{"feedback", file, "--common", draw.pick(kCommon)};
    add(args, "--config", draw.pick(kConfig));
    add(args, "--line", draw.pick(kLine));
    const unsigned form = draw.byte() % 4;  // a part; --best; --best --csv; --best --plot -
    const std::string written = dir + "/new.s2p", plot = dir + "/best.svg";
    std::remove(written.c_str());
    std::remove(plot.c_str());
    if (form == 0) {
        add(args, "--lead", draw.pick(kLead));
    } else {
        args.insert(args.end(), {"--best", "--at", frequency_for(draw, f)});
        add(args, "--range", draw.pick(kRange));
        if (form == 2) args.push_back("--csv");
        if (form == 3) args.insert(args.end(), {"--plot", "-"});
        else args.insert(args.end(), {"--plot", plot});
    }
    args.insert(args.end(), {"-o", written});
    const int status = captured.run(args);
    check_common(status, captured, args);
    if (status != 0) return;
    if (form == 2) check_csv(captured.out);
    else if (form == 3) check_svg(captured.out);
    else check_text(captured.out, "table");
    if (form == 1 || form == 2) check_svg(file_contents(plot));
    // The new device reads back, every frequency of the input.
    const std::string device = file_contents(written);
    if (device.empty() && form != 0) return;  // --best found no part
    std::ostringstream messages;
    std::size_t n = 0;
    try {
        mirdal::touchstone::Reader back("new.s2p", device, messages);
        NetworkPoint p{};
        while (back.next(p)) ++n;
    } catch (const mirdal::touchstone::Error& e) {
        broken("a feedback file that does not read back", std::string(e.what()) + "\n" + device);
    }
    if (n != f.size()) broken("a feedback file without every frequency", std::to_string(n) + " of " + std::to_string(f.size()));
}

}  // namespace

// What a campaign's process holds is AddressSanitizer's, not the program's
// (a run repeated leaves the heap's live bytes as they were): its
// quarantine, the freed memory it keeps from reuse to catch a use after
// free, 256 MiB by default, while one circuit run allocates and frees about
// 150 MiB, so all of it was resident within a few runs; and the pages of
// its size classes, kept at each class's high-water mark over the runs
// unless given back. 16 MiB still holds what a run freed within its last
// few counts, and free pages go back to the system within 200 ms: a
// campaign's process stays within 256 MiB, 90 to 210 MiB over 87,000 runs
// as libFuzzer's corpus grows (579 MiB within 1,100 runs before).
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=200";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Sanitizer reports on the real standard error, whatever descriptor 2
    // points at while a command runs.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(dup(2))));
    schema_check();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = work_directory();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view bytes = input.substr(0, nul);
    g_file = bytes;
    Draw draw(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));
    const unsigned command = draw.byte();
    const std::string file = dir + (draw.byte() % 4 == 3 ? "/fuzz.ts" : "/fuzz.s2p");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The file's frequencies, where it reads, to draw --at from.
    std::vector<double> f;
    try {
        std::ostringstream messages;
        mirdal::touchstone::Reader reader(file, messages);
        NetworkPoint p{};
        while (reader.next(p)) f.push_back(p.freq_ghz);
    } catch (const mirdal::touchstone::Error&) {
        f.clear();
    }
    if (command % 4 == 3) fuzz_feedback(draw, file, f, dir);
    else fuzz_circuit(draw, file, f, dir);
    return 0;
}
