// File names with bytes a terminal or a JSON reader cannot take as they
// are: control characters shown as '?' wherever people read the name, and a
// name that is not UTF-8 written into the JSON as valid text with its bytes
// beside it.
#include <climits>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "json_schema.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

const std::string kCopyAs = "cp '" + source_path("examples/demo_fet.s2p") + "' ";

// An escape sequence and a line end in the name: every text for people
// shows them as '?', so that the name stays on its line and no terminal
// acts on it.
TEST(FileNames, ControlCharactersShowAsQuestionMarks) {
    const std::string name = "a\x1b[2J\nb.s2p", shown = "a?[2J?b.s2p";
    const std::string setup = kCopyAs + "\"$(printf 'a\\033[2J\\nb.s2p')\"";
    const struct {
        std::vector<std::string> args;
        bool on_errors;
        std::string expected;
    } cases[] = {
        {{"circuit", name, "--at", "4"}, false, "Circuit of " + shown + " at 4 GHz (mirdal "},
        {{"circuit", name, "--at", "4", "--netlist", "-"}, false, "* mirdal circuit " + shown + " at 4 GHz"},
        {{"circuit", name, "--at", "20"}, true, shown + ": 20 GHz is outside the file's range 2 to 18 GHz\n"},
        {{"circuit", "none\x1b.s2p", "--at", "4"}, true, "none?.s2p: cannot open: No such file or directory\n"},
        {{"circuit", name, "--at", "4", "--netlist", "no\x1b/o.cir"}, true,
         "mirdal: no?/o.cir: the netlist could not be written: No such file or directory\n"},
        {{"scan", name}, false, shown + ": mirdal "},
        {{"scan", name, "--plot", "no\n/p.svg"}, true,
         "mirdal: no?/p.svg: the plot could not be written: No such file or directory\n"},
        {{"design", name, "--at", "4", "--answers"}, false, "a?[2J?b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const SessionResult r = run_command(c.args, "", setup);
        const std::string& text = c.on_errors ? r.errors : r.console;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        for (const std::string* out : {&r.console, &r.errors}) EXPECT_EQ(out->find('\x1b'), std::string::npos);
    }
}

// A name that is not UTF-8: the JSON holds it as valid text, U+FFFD for each
// maximal ill-formed sequence, and its bytes exactly as hex digits.
TEST(FileNames, JsonOfANameThatIsNotUtf8) {
    const struct {
        const char* printf_name;
        std::string name, text, hex;
    } cases[] = {
        {"lat\\351.s2p", "lat\xe9.s2p", "lat\xef\xbf\xbd.s2p", "6c6174e92e733270"},
        {"a\\342\\202\\033.s2p", "a\xe2\x82\x1b.s2p", "a\xef\xbf\xbd\x1b.s2p", "61e2821b2e733270"},
        {"\\300\\257.s2p", "\xc0\xaf.s2p", "\xef\xbf\xbd\xef\xbf\xbd.s2p", "c0af2e733270"},
        {"d\\303\\251j\\303\\240.s2p", "d\xc3\xa9j\xc3\xa0.s2p", "d\xc3\xa9j\xc3\xa0.s2p", "64c3a96ac3a02e733270"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::string setup = kCopyAs + "\"$(printf '" + c.printf_name + "')\"";
        const SessionResult r = run_command({"circuit", c.name, "--at", "4", "--json"}, "", setup);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.errors, "");
        ASSERT_TRUE(nlohmann::json::accept(r.console)) << r.console.substr(0, 200);
        const nlohmann::json j = circuit_document(r.console);
        EXPECT_EQ(j["file"], c.text);
        EXPECT_EQ(j["file_bytes_hex"], c.hex);
        EXPECT_EQ(j["designs"].size(), 2u);
    }
}

// A relative path of exactly n characters ending in ".s2p", in folders whose
// names are as long as the system allows.
std::string path_of_length(std::size_t n) {
    std::string path;
    while (n - path.size() > NAME_MAX) path += std::string(std::min<std::size_t>(NAME_MAX, n - path.size() - 6), 'd') + "/";
    return path + std::string(n - path.size() - 4, 'f') + ".s2p";
}

// Paths of every length around the report's 80 columns, and up to the
// longest the system opens: each command ends with the path whole in its
// output, and the circuit report's lines fit 80 columns or hold the path
// alone.
TEST(FileNames, PathsOfAnyLengthUpToTheSystemLimit) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 5; n <= 170; ++n) lengths.push_back(n);
    for (std::size_t n : {255, 256, 257, 1000, 2049, PATH_MAX - 1}) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::string path = path_of_length(n);
        ASSERT_EQ(path.size(), n);
        const std::string setup = "mkdir -p \"$(dirname " + path + ")\" && " + kCopyAs + path;
        std::vector<std::vector<std::string>> runs = {{"circuit", path, "--at", "4.5"}};
        if (n % 40 == 0 || n > 170)
            runs.insert(runs.end(), {{"circuit", path, "--at", "4.5", "--json", "--plot", "p.svg", "--netlist", "o.cir"},
                                     {"scan", path, "--plot", "p.svg"},
                                     {"feedback", path, "--common", "base", "--best", "--at", "4"}});
        for (const auto& args : runs) {
            SCOPED_TRACE(args[0] + " " + args.back());
            const SessionResult r = run_command(args, "", setup);
            EXPECT_EQ(r.exit_status, 0) << r.errors;
            if (args.size() > 4 && args[4] == "--json") {
                EXPECT_EQ(circuit_document(r.console)["file"], path);
                continue;
            }
            std::string joined;
            for (const std::string& l : split_lines(r.console)) {
                const std::size_t first = l.find_first_not_of(' ');
                if (args[0] == "circuit" && l.size() > 80) {
                    EXPECT_EQ(l.find(' ', first), std::string::npos) << l;
                }
                joined += l.substr(std::min(first, l.size()));
            }
            EXPECT_NE(joined.find(path), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace mirdal::testing
