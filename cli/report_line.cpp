/*
 * Appends to out piece by piece, carrying each wrapped remainder back through the same width
 * check.
 */
#include "cli/report_line.h"

#include <algorithm>
#include <cstddef>

namespace mirdal::cli {

void line(std::string& out, const std::string& text) {
    constexpr std::size_t kColumns = 80;
    // With <=, empty text still gives one blank line, and a final LF adds another.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string rest = text.substr(start, end - start);
        const std::size_t words = std::min(rest.find_first_not_of(' '), rest.size());
        // Measured once per piece, so continuations don't drift right: 4 leading blanks give 6 on
        // each.
        const std::string indent(words + 2, ' ');
        while (rest.size() > kColumns) {
            // Index 80 is included because the blank is dropped, leaving a full 80 columns.
            const std::size_t cut = rest.rfind(' ', kColumns);
            if (cut == std::string::npos || cut <= words) break;
            out += rest.substr(0, cut) + "\n";
            rest = indent + rest.substr(cut + 1);
        }
        out += rest + "\n";
        start = end + 1;
    }
}

}  // namespace mirdal::cli
