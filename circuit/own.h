#pragma once
// What is known of a device's own growing natural frequencies alone, with
// 50 ohm at both of its ports (P): the poles of its S-parameters in the
// right half-plane. A measured device has none (it was stable with 50 ohm
// at its ports, or it could not have been measured); a device the program
// computed may have some, and a file the program writes says how many and
// where in a comment line it reads back. A count on a file's device is
// then Z = N + P, N the clockwise turns of D.
#include <optional>
#include <string>
#include <vector>

namespace mirdal::circuit {

struct OwnFrequencies {
    bool known = false;     // stated by a file's line or counted; else assumed, as for a measured device
    bool counted = true;   // false where the line says they could not be counted
    int growing = 0;       // P, even
    std::vector<double> near_ghz;  // where each growing pair lies
    std::string why_not;   // why not counted
    std::string counted_on;  // the line's words on what they were counted on
    bool oscillates() const { return counted && growing > 0; }
};

// The words a report and a JSON document use for a file without the line.
inline constexpr const char* kMeasuredAssumption =
    "counted as for a measured device: stable with 50 ohm at its ports";

// The comment line of a written file: "Own natural frequencies (P): 2
// growing, near 10.7512345 GHz; counted on ...", "... (P): 0 growing
// (stable alone with 50 ohm at its ports); counted on ...", or "... (P):
// not counted: WHY; counted on ...".
std::string own_line(const OwnFrequencies& own);
// The line read back: none where the comment is not one; a line that
// begins as one but cannot be read is not counted, why_not saying so.
std::optional<OwnFrequencies> read_own_line(std::string_view comment);
// What a file's comments say: the first such line among them (a line
// copied below it is a source's of the file); none, a measured device's.
OwnFrequencies own_frequencies(const std::vector<std::string>& comments);

// "2 growing natural frequencies, near 10.75 GHz", "no growing natural
// frequency", "not counted: WHY".
std::string own_words(const OwnFrequencies& own);

}  // namespace mirdal::circuit
