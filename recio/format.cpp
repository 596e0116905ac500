#include "recio/format.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace mirdal {

namespace {

constexpr int kMaxNesting = 7;  // groups inside the outer parentheses

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    Format parse() {
        Format f;
        skip_blanks();
        if (!take('(')) return f;
        std::vector<std::size_t> open_groups;
        for (;;) {
            skip_separators();
            if (at_end()) return f;  // the outer group is never closed
            const char c = s_[i_];
            if (c == ')') {
                ++i_;
                if (open_groups.empty()) break;  // the final parenthesis
                const std::size_t open = open_groups.back();
                open_groups.pop_back();
                f.elements[open].match = f.elements.size();
                f.elements.push_back({FormatElement::Kind::close, 1, 0, 0, open, {}});
                continue;
            }
            if (c == '\'') {
                ++i_;
                std::string text;
                if (!quoted(text)) return f;
                f.elements.push_back({FormatElement::Kind::text, 1, 0, 0, 0, std::move(text)});
                continue;
            }
            if (c == '/') {
                ++i_;
                f.elements.push_back({FormatElement::Kind::record_break, 1, 0, 0, 0, {}});
                continue;
            }
            int count = -1;  // none written
            if (std::isdigit(static_cast<unsigned char>(c))) {
                count = number();
                skip_blanks();
                if (at_end()) return f;
            }
            const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_])));
            ++i_;
            if (e == 'H') {
                if (count < 0 || s_.size() - i_ < static_cast<std::size_t>(count)) return f;
                f.elements.push_back({FormatElement::Kind::text, 1, 0, 0, 0, s_.substr(i_, count)});
                i_ += count;
                continue;
            }
            if (e == 'X') {
                f.elements.push_back({FormatElement::Kind::skip, 1, count < 0 ? 1 : count, 0, 0, {}});
                continue;
            }
            const int repeat = count < 0 ? 1 : count;
            if (repeat < 1) return f;
            if (e == '(') {
                if (static_cast<int>(open_groups.size()) == kMaxNesting) return f;
                open_groups.push_back(f.elements.size());
                f.elements.push_back({FormatElement::Kind::open, repeat, 0, 0, 0, {}});
                continue;
            }
            if (e == 'A') {
                f.elements.push_back({FormatElement::Kind::chars, repeat, 0, 0, 0, {}});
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
                                  repeat, width, digits, 0, {}});
        }
        // Text after the final parenthesis is not part of the format.
        f.valid = true;
        mark_reversion(f);
        return f;
    }

private:
    bool at_end() const { return i_ >= s_.size(); }
    bool digit_here() const { return !at_end() && std::isdigit(static_cast<unsigned char>(s_[i_])); }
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
        long value = 0;
        while (!at_end() && (s_[i_] == ' ' || std::isdigit(static_cast<unsigned char>(s_[i_])))) {
            if (s_[i_] != ' ' && value < 1000000) value = value * 10 + (s_[i_] - '0');
            ++i_;
        }
        return static_cast<int>(value);
    }
    // Text up to the closing apostrophe; a doubled apostrophe stands for one.
    bool quoted(std::string& text) {
        for (;;) {
            if (at_end()) return false;
            const char c = s_[i_++];
            if (c != '\'') {
                text += c;
            } else if (!at_end() && s_[i_] == '\'') {
                text += '\'';
                ++i_;
            } else {
                return true;
            }
        }
    }
    // The reversion point: the last top-level group that holds a data
    // descriptor, or the start of the format when there is none.
    static void mark_reversion(Format& f) {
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

const Format& format_of(const char* text) {
    // Keyed by the address of the text; the stored copy guards against a
    // different text at a reused address.
    struct Entry {
        std::string text;
        Format format;
    };
    static std::unordered_map<const char*, std::unique_ptr<Entry>> cache;
    auto& slot = cache[text];
    if (!slot || slot->text != text) {
        std::string copy(text);
        Format parsed = parse_format(copy);
        slot = std::make_unique<Entry>(Entry{std::move(copy), std::move(parsed)});
    }
    return slot->format;
}

}  // namespace mirdal
