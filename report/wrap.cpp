/*
 * Breaks text at blanks in two ways: wrapped fills lines word by word behind a given beginning,
 * while line cuts only what exceeds 80 columns and otherwise keeps the spacing.
 */
#include "report/wrap.h"

#include <algorithm>

namespace mirdal::cli {

void wrapped(std::string& out, std::string_view first, std::string_view text, std::size_t indent,
             std::size_t width) {
    std::string line(first);
    std::size_t start = line.size(), at = 0;  // where the line's words begin
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // The first test keeps a word too long for the width from leaving an empty line before it.
        if (line.size() > start && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.assign(indent, ' ');
            start = indent;
        }
        if (line.size() > start) line += ' ';
        line += word;
    }
    out += line + "\n";
}

void line(std::string& out, const std::string& text) {
    constexpr std::size_t kColumns = 80;
    // The <= lets an empty text, or the end after a final LF, still give one empty line.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string rest = text.substr(start, end - start);
        const std::size_t words = std::min(rest.find_first_not_of(' '), rest.size());
        const std::string indent(words + 2, ' ');
        while (rest.size() > kColumns) {
            // Break at the last blank that fits after the line's own leading
            // blanks; a word longer than the line stands alone, broken after.
            const std::size_t lead = std::min(rest.find_first_not_of(' '), rest.size());
            std::size_t cut = rest.rfind(' ', kColumns);
            // A cut within the leading blanks would give a blank line and no progress, so the
            // break moves to the first blank after the long word.
            if (cut == std::string::npos || cut <= lead) cut = rest.find(' ', lead);
            if (cut == std::string::npos) break;
            out += rest.substr(0, cut) + "\n";
            rest = indent + rest.substr(cut + 1);
        }
        out += rest + "\n";
        start = end + 1;
    }
}

}  // namespace mirdal::cli
