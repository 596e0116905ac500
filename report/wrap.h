#pragma once
// Text wrapped at blanks, for the commands' tables and help.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirdal::cli {

// Appends text to out as lines of at most width columns where its words
// allow: the first line begins with first (its leading columns, such as an
// option's name, narrower than width), the others with indent blanks; each
// line ends in "\n", and a word longer than a line stands on a line alone.
void wrapped(std::string& out, std::string_view first, std::string_view text, std::size_t indent,
             std::size_t width);

// A line of a report (or several, at its LFs), each wrapped at a blank to
// fit 80 columns, what follows going on two columns further in; a word
// longer than that (a long path) stands on a line of its own.
void line(std::string& out, const std::string& text);

}  // namespace mirdal::cli
