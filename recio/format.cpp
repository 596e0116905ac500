/*
 * Turns the text of a format specification into a flat list of elements and remembers the result
 * by the address of the text. The parser makes one pass from left to right and gives up at the
 * first thing it cannot read, leaving valid false; only a text whose outer parenthesis closes gets
 * a reversion point. A lookup tries a small table of recent finds, then the map, and parses only
 * when the stored copy differs from the text given.
 */
#include "recio/format.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace mirdal {

namespace {

// walk_format keeps its open groups in a stack of 8 entries, so this limit must not rise above
// that.
constexpr std::size_t kMaxNesting = 7;  // groups inside the outer parentheses

// The notation is ASCII whatever the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A failed parse returns whatever was gathered so far, so elements and texts count only when valid
// is true. Text elements hold an offset and a length, which stay good while texts grows.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    Format parse() {
        Format f;
        skip_blanks();
        if (!take('(')) return f;
        f.elements.reserve(element_estimate());
        f.texts.reserve(s_.size());
        std::size_t depth = 0;
        for (;;) {
            skip_separators();
            if (at_end()) return f;  // the outer group is never closed
            const char c = s_[i_];
            if (c == ')') {
                ++i_;
                if (depth == 0) break;  // the final parenthesis
                --depth;
                f.elements.push_back({FormatElement::Kind::close});
                continue;
            }
            if (c == '\'') {
                ++i_;
                const std::size_t begin = f.texts.size();
                if (!quoted(f.texts)) return f;
                f.elements.push_back({FormatElement::Kind::text, 1, 0, 0, begin, f.texts.size() - begin});
                continue;
            }
            if (c == '/') {
                ++i_;
                f.elements.push_back({FormatElement::Kind::record_break});
                continue;
            }
            int count = -1;  // none written
            if (is_digit(c)) {
                count = number();
                skip_blanks();
                if (at_end()) return f;
            }
            const char e = upper(s_[i_]);
            ++i_;
            if (e == 'H') {
                // The counted characters are taken as they stand: 3HA,B gives the text A,B with
                // its comma.
                if (count < 0 || s_.size() - i_ < static_cast<std::size_t>(count)) return f;
                f.elements.push_back({FormatElement::Kind::text, 1, 0, 0, f.texts.size(), static_cast<std::size_t>(count)});
                f.texts.append(s_, i_, count);
                i_ += count;
                continue;
            }
            // The count is a width here, not a repeat: 5X gives width 5 and a bare X gives 1. This
            // comes before the repeat check, so 0X is accepted and skips nothing.
            if (e == 'X') {
                f.elements.push_back({FormatElement::Kind::skip, 1, count < 0 ? 1 : count});
                continue;
            }
            const int repeat = count < 0 ? 1 : count;
            // With zero refused, a data descriptor reached by the walk takes at least one item
            // while items remain.
            if (repeat < 1) return f;
            if (e == '(') {
                if (depth == kMaxNesting) return f;
                ++depth;
                f.elements.push_back({FormatElement::Kind::open, repeat});
                continue;
            }
            if (e == 'A') {
                f.elements.push_back({FormatElement::Kind::chars, repeat});
                continue;
            }
            if (e != 'F' && e != 'I') return f;  // a letter that names no element
            skip_blanks();
            const int width = digit_here() ? number() : 0;
            if (width < 1) return f;
            int digits = 0;
            if (e == 'F') {
                skip_blanks();
                if (!take('.')) return f;
                skip_blanks();
                if (!digit_here()) return f;
                digits = number();
            }
            f.elements.push_back({e == 'F' ? FormatElement::Kind::real : FormatElement::Kind::integer,
                                  repeat, width, digits});
        }
        // Text after the final parenthesis is not part of the format.
        f.valid = true;
        mark_reversion(f);
        return f;
    }

private:
    bool at_end() const { return i_ >= s_.size(); }
    bool digit_here() const { return !at_end() && is_digit(s_[i_]); }
    void skip_blanks() {
        while (!at_end() && s_[i_] == ' ') ++i_;
    }
    void skip_separators() {
        while (!at_end() && (s_[i_] == ' ' || s_[i_] == ',')) ++i_;
    }
    bool take(char c) {
        if (at_end() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    // An unsigned decimal number; blanks inside it are ignored. Saturates
    // far above any count a record could use.
    int number() {
        // A digit is added only while the value is below 1000000, so the result is at most
        // 9999999; further digits are still consumed. Blanks do not end the number: I5 3X reads as
        // width 53 followed by X, and a comma is needed to keep the two apart.
        long value = 0;
        while (!at_end() && (s_[i_] == ' ' || is_digit(s_[i_]))) {
            if (s_[i_] != ' ' && value < 1000000) value = value * 10 + (s_[i_] - '0');
            ++i_;
        }
        return static_cast<int>(value);
    }
    // Text up to the closing apostrophe; a doubled apostrophe stands for one.
    bool quoted(std::string& text) {
        for (;;) {
            const std::size_t end = s_.find('\'', i_);
            if (end == std::string::npos) return false;
            text.append(s_, i_, end - i_);
            i_ = end + 1;
            if (at_end() || s_[i_] != '\'') return true;
            text += '\'';
            ++i_;
        }
    }
    // Enough elements for most texts, whose elements with their separators
    // take four characters or more.
    std::size_t element_estimate() const { return s_.size() / 4 + 2; }
    // The reversion point: the last top-level group that holds a data
    // descriptor, or the start of the format when there is none.
    static void mark_reversion(Format& f) {
        // A descriptor in a nested group counts for the top-level group around it. For
        // (I5,2(F8.2,X)) the elements are I5, open, F8.2, X, close, so reversion becomes 1: the
        // walk re-enters at the open and loads the repeat of 2 again.
        int depth = 0;
        std::size_t group_start = 0;
        bool group_has_descriptor = false;
        for (std::size_t k = 0; k < f.elements.size(); ++k) {
            switch (f.elements[k].kind) {
                case FormatElement::Kind::open:
                    if (depth++ == 0) {
                        group_start = k;
                        group_has_descriptor = false;
                    }
                    break;
                case FormatElement::Kind::close:
                    if (--depth == 0 && group_has_descriptor) f.reversion = group_start;
                    break;
                case FormatElement::Kind::real:
                case FormatElement::Kind::integer:
                case FormatElement::Kind::chars:
                    f.has_descriptor = true;
                    group_has_descriptor = true;
                    break;
                default: break;
            }
        }
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

Format parse_format(const std::string& text) { return Parser(text).parse(); }

const Format& FormatCache::parse_into(const char* text, Recent& slot) {
    // A new address gets an empty entry, filled below. When an address now holds another text, its
    // entry is overwritten in place, so a reference returned earlier for that address then shows
    // the new format.
    Entry& entry = entries_[text];
    if (entry.text.empty() || std::strcmp(entry.text.c_str(), text) != 0) {
        entry.text = text;
        entry.format = parse_format(entry.text);
    }
    slot = {text, &entry};
    return entry.format;
}

const Format& FormatCache::of(const char* text) {
    Recent& slot = recent_[(reinterpret_cast<std::uintptr_t>(text) >> 3) % std::size(recent_)];
    // The address alone is not enough, since the caller may have put another text there. Addresses
    // 0x1000 and 0x1200 share slot 0; they displace each other and cost a map lookup, not a new
    // parse.
    if (slot.key == text && std::strcmp(slot.entry->text.c_str(), text) == 0) return slot.entry->format;
    return parse_into(text, slot);
}

}  // namespace mirdal
