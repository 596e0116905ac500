#pragma once
// Numbers in messages.
#include <charconv>
#include <string>

namespace mirdal::touchstone {

// The shortest text that reads back as v.
inline std::string shortest(double v) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace mirdal::touchstone
