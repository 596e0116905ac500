// The wrappers of the reports and the help end for any text: each line fits
// its width, or holds a single word longer than the line after its indent,
// and the words come out whole and in order.
#include <climits>
#include <sstream>

#include <gtest/gtest.h>

#include "report/wrap.h"

namespace mirdal::testing {
namespace {

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What wrapping text into out must keep, whatever its words.
void expect_wrapped(const std::string& out, const std::string& text, std::size_t width) {
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), '\n');
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        if (l.size() <= width) continue;
        const std::size_t first = l.find_first_not_of(' ');
        EXPECT_EQ(l.find(' ', first), std::string::npos) << "a line too long holds more than one word: " << l;
    }
    EXPECT_EQ(words_of(out), words_of(text));
}

// A name of n characters, a path where it has room for separators.
std::string name_of_length(std::size_t n) {
    std::string name(n, 'a');
    for (std::size_t i = 9; i < n; i += 10) name[i] = '/';
    return name;
}

TEST(Wrap, WordsOfEveryLengthUpToThePathLimitEndAndStandAlone) {
    for (std::size_t n = 0; n <= PATH_MAX; ++n) {
        SCOPED_TRACE(n);
        const std::string word = name_of_length(n);
        for (const std::string& text : {"Circuit of " + word + " at 4.5 GHz (mirdal 1.1.0)", "    Note: " + word + ".",
                                        word, "  " + word + " " + word + " and after", std::string(90, ' ') + word}) {
            std::string out;
            cli::line(out, text);
            expect_wrapped(out, text, 80);
        }
        for (const std::size_t indent : {std::size_t{0}, std::size_t{18}}) {
            std::string out;
            const std::string first = "  --at FREQ       ", text = "the file " + word + " read " + word;
            cli::wrapped(out, first, text, indent, 80);
            expect_wrapped(out, first + text, 80);
        }
    }
}

// The report's continuation lines go on two columns further in than the line
// they continue, and a line that fits is left as it is.
TEST(Wrap, ReportLinesKeepTheirIndent) {
    const std::string path(85, 'p');
    const struct {
        std::string text, expected;
    } cases[] = {
        {"  short line", "  short line\n"},
        {"Circuit of " + path + " at 4.5 GHz", "Circuit of\n  " + path + "\n  at 4.5 GHz\n"},
        {"    Note: " + path, "    Note:\n      " + path + "\n"},
        {"  a\n" + path + " b", "  a\n" + path + "\n  b\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        cli::line(out, c.text);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace mirdal::testing
