#pragma once
// Numbers and names in messages.
#include <string>
#include <string_view>

#include "text/numbers.h"

namespace mirdal::touchstone {

// The shortest text that reads back as v (text/numbers.h).
using text::shortest;

// A name (a file's, a type's) as people are shown it: each control
// character of it (a line end, an escape) as '?', so that it stays on its
// line and no terminal acts on it.
inline std::string printable_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

}  // namespace mirdal::touchstone
