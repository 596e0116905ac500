/*
 * Fills lines with the space-separated words of a text, the first line after a given opening and
 * the later ones after an indent.
 */
#include "cli/wrap.h"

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
        // A line without a word yet takes one of any length, so an overlong word never leaves an
        // empty line before it.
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

}  // namespace mirdal::cli
