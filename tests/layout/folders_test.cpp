// The folders and their arrows: the layout table of docs/architecture.md
// is what the build declares (build/folders.txt), the arrows run one way,
// and every include of every source file follows them.
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

using Uses = std::map<std::string, std::set<std::string>>;

Uses declared_by_the_build() {
    Uses uses;
    std::istringstream in(read_file(MIRDAL_BINARY_DIR "/folders.txt"));
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        std::istringstream names(line.substr(colon + 1));
        std::set<std::string>& of = uses[line.substr(0, colon)];
        for (std::string name; names >> name;) of.insert(name);
    }
    return uses;
}

// "| `circuit/` | what it is | `twoport/`, `touchstone/` |": the folder and
// the folders of its last column.
Uses the_layout_table() {
    Uses uses;
    static const std::regex row(R"(\| `([a-z]+)/` \|.*\| ([^|]*) \|)"), folder(R"(`([a-z]+)/`)");
    for (const std::string& line : split_lines(read_file(source_path("docs/architecture.md")))) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        std::set<std::string>& of = uses[m[1]];
        const std::string last = m[2];
        for (auto f = std::sregex_iterator(last.begin(), last.end(), folder); f != std::sregex_iterator(); ++f)
            of.insert((*f)[1]);
    }
    return uses;
}

// A folder with every folder it reaches through its uses.
std::set<std::string> reach(const Uses& uses, const std::string& from) {
    std::set<std::string> seen;
    std::function<void(const std::string&)> visit = [&](const std::string& f) {
        for (const std::string& u : uses.at(f))
            if (seen.insert(u).second) visit(u);
    };
    visit(from);
    return seen;
}

TEST(Folders, TheLayoutTableIsWhatTheBuildDeclares) {
    EXPECT_EQ(the_layout_table(), declared_by_the_build());
}

TEST(Folders, ArrowsRunOneWay) {
    const Uses uses = declared_by_the_build();
    for (const auto& [folder, _] : uses) EXPECT_FALSE(reach(uses, folder).count(folder)) << folder << " reaches itself";
}

TEST(Folders, EveryIncludeFollowsTheArrows) {
    const Uses uses = declared_by_the_build();
    static const std::regex include(R"(#include "([a-z_]+)/[^"]+")");
    for (const auto& [folder, _] : uses) {
        std::set<std::string> may = reach(uses, folder);
        may.insert(folder);
        for (const auto& entry : std::filesystem::directory_iterator(source_path(folder))) {
            const std::string text = read_file(entry.path());
            for (auto m = std::sregex_iterator(text.begin(), text.end(), include); m != std::sregex_iterator(); ++m)
                EXPECT_TRUE(may.count((*m)[1])) << entry.path().string() << " includes " << m->str();
        }
    }
}

}  // namespace
}  // namespace mirdal::testing
