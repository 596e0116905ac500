#pragma once
// The format notation: a format specification is parsed once into a flat list
// of elements, and walked element by element for output and for input.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mirdal {

struct FormatElement {
    enum class Kind { text, skip, record_break, real, integer, chars, open, close };
    Kind kind;
    int repeat = 1;    // data descriptors and groups: the repeat count r
    int width = 0;     // F w.d and I w: w; skip n X: n
    int digits = 0;    // F w.d: d
    std::size_t text_begin = 0;   // quoted and counted text: its place in
    std::size_t text_length = 0;  // the format's texts
};

struct Format {
    bool valid = false;  // false: the text breaks the notation ("Data format")
    std::vector<FormatElement> elements;  // without the outer parentheses
    std::string texts;  // the text elements' characters, one after another
    bool has_descriptor = false;
    std::size_t reversion = 0;  // where the walk resumes when items remain
};

// Parses a format specification text. Never fails: a malformed text gives a
// Format whose valid is false.
Format parse_format(const std::string& text);

// The parsed forms of the format texts a run uses, each parsed on first use
// and kept for the run. A run has its own, so that runs on different threads
// share none.
class FormatCache {
public:
    const Format& of(const char* text);

private:
    // Keyed by the address of the text; the stored copy guards against a
    // different text at a reused address.
    struct Entry {
        std::string text;
        Format format;
    };
    // In front of the map, the entry last found at each of a few slots chosen
    // by the address: a statement run over and over finds its format with one
    // compare of the address and the guard. Map entries never move.
    struct Recent {
        const char* key = nullptr;
        const Entry* entry = nullptr;
    };
    [[gnu::noinline]] const Format& parse_into(const char* text, Recent& slot);

    Recent recent_[64];
    std::unordered_map<const char*, Entry> entries_;
};

// Walks a format for a statement of nitems items, calling the handler:
//   h.text(std::string_view), h.skip(int n), h.next_record(),
//   h.field(const FormatElement& descriptor, std::size_t item).
// Returns when the items are used up and the next data descriptor or the
// final parenthesis is reached; when the final parenthesis is reached with
// items left, the handler's next_record() is called and the walk resumes at
// the reversion point. The caller checks valid and has_descriptor first.
template <class Handler>
void walk_format(const Format& f, std::size_t nitems, Handler& h) {
    struct Group {
        std::size_t open;
        int left;
    };
    Group stack[8];
    int depth = 0;
    std::size_t item = 0;
    std::size_t pc = 0;
    const std::size_t end = f.elements.size();
    for (;;) {
        if (pc == end) {
            if (item == nitems) return;
            h.next_record();
            pc = f.reversion;
            continue;
        }
        const FormatElement& el = f.elements[pc];
        switch (el.kind) {
            case FormatElement::Kind::text:
                h.text(std::string_view(f.texts).substr(el.text_begin, el.text_length));
                break;
            case FormatElement::Kind::skip: h.skip(el.width); break;
            case FormatElement::Kind::record_break: h.next_record(); break;
            case FormatElement::Kind::open: stack[depth++] = {pc, el.repeat}; break;
            case FormatElement::Kind::close:
                if (--stack[depth - 1].left > 0) {
                    pc = stack[depth - 1].open + 1;
                    continue;
                }
                --depth;
                break;
            case FormatElement::Kind::real:
            case FormatElement::Kind::integer:
            case FormatElement::Kind::chars:
                for (int r = 0; r < el.repeat; ++r) {
                    if (item == nitems) return;
                    h.field(el, item++);
                }
                break;
        }
        ++pc;
    }
}

}  // namespace mirdal
