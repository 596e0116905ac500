/*
 * Writes what is known of a device's own growing natural frequencies as one comment line, and
 * parses such a line back. Writer and reader share the phrase constants and repeat the short
 * literals around the numbers, so a wording changed on one side alone makes written files
 * unreadable. The reader shortens a view from the front as each phrase or number matches, and
 * whatever remains must match the expected ending exactly.
 */
#include "circuit/own.h"
#include "text/numbers.h"

#include <charconv>
#include <cstdio>

namespace mirdal::circuit {

namespace {

constexpr std::string_view kPrefix = "Own natural frequencies (P): ";
constexpr std::string_view kStable = " growing (stable alone with 50 ohm at its ports)";
constexpr std::string_view kNotCounted = "not counted: ";
constexpr std::string_view kCountedOn = "; counted on ";

std::string frequency_text(double f, int digits) { return text::significant(f, digits); }

std::string near_text(const std::vector<double>& near, int digits) {
    std::string s;
    for (double f : near) s += (s.empty() ? "" : ", ") + frequency_text(f, digits);
    return s + " GHz";
}

// On a mismatch the view stays untouched, so the caller can try another phrase at the same place.
bool skip(std::string_view& s, std::string_view word) {
    if (s.substr(0, word.size()) != word) return false;
    s.remove_prefix(word.size());
    return true;
}

template <class Number>
bool read_number(std::string_view& s, Number& x) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (ec != std::errc() || end == s.data()) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

}  // namespace

std::string own_line(const OwnFrequencies& own) {
    std::string s(kPrefix);
    if (!own.counted) s += std::string(kNotCounted) + own.why_not;
    else if (own.growing == 0) s += "0" + std::string(kStable);
    else s += std::to_string(own.growing) + " growing, near " + near_text(own.near_ghz, 9);
    return s + std::string(kCountedOn) + own.counted_on;
}

std::optional<OwnFrequencies> read_own_line(std::string_view c) {
    while (!c.empty() && (c.front() == ' ' || c.front() == '\t')) c.remove_prefix(1);
    if (!skip(c, kPrefix)) return std::nullopt;
    OwnFrequencies own;
    own.known = true;
    // Without this phrase the position is npos: counted_on stays empty and the head is the whole
    // rest.
    const std::size_t on = c.find(kCountedOn);
    if (on != std::string_view::npos) own.counted_on = std::string(c.substr(on + kCountedOn.size()));
    std::string_view head = c.substr(0, on);
    if (skip(head, kNotCounted)) {
        own.counted = false;
        own.why_not = std::string(head);
        return own;
    }
    // Starting afresh drops the frequencies and counted_on already parsed, so no half-read line
    // gets out.
    auto unreadable = [&] {
        own = OwnFrequencies{};
        own.known = true;
        own.counted = false;
        own.why_not = "the file's line of them cannot be read";
        return own;
    };
    // Growing frequencies come in conjugate pairs, so an odd count is refused.
    if (!read_number(head, own.growing) || own.growing < 0 || own.growing % 2 != 0) return unreadable();
    if (own.growing == 0) return head == kStable ? std::optional(own) : unreadable();
    if (!skip(head, " growing, near ")) return unreadable();
    // One frequency is listed per pair: a count of 4 needs two, and a third would be left over and
    // fail the " GHz" comparison.
    for (int i = 0; i < own.growing / 2; ++i) {
        double f = 0;
        if ((i > 0 && !skip(head, ", ")) || !read_number(head, f) || !(f > 0)) return unreadable();
        own.near_ghz.push_back(f);
    }
    if (head != " GHz") return unreadable();
    return own;
}

std::string own_words(const OwnFrequencies& own) {
    if (!own.counted) return "not counted: " + own.why_not;
    if (own.growing == 0) return "no growing natural frequency";
    return std::to_string(own.growing) + " growing natural frequencies, near " + near_text(own.near_ghz, 4);
}

OwnFrequencies own_frequencies(const std::vector<std::string>& comments) {
    for (const std::string& c : comments)
        if (const auto own = read_own_line(c)) return *own;
    return {};
}

}  // namespace mirdal::circuit
