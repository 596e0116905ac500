#pragma once
// Editing of single fields: F w.d and I w on output, and the field rules of
// F w.d, I w and A on input.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirdal {

// Each editor writes its field into the w bytes at field.
//
// F w.d: decided on the exact value of the Real, half away from zero, at
// most 7 significant digits, no zero before the point, no sign on a value
// that prints as zero, w asterisks when too wide.
void edit_real(char* field, float value, int w, int d);
// The same by the literal digit-by-digit rule, for every w.d; edit_real uses
// it where its fast path does not apply.
void edit_real_exact(char* field, float value, int w, int d);
// I w.
void edit_integer(char* field, int value, int w);

// The same, appended to out.
inline char* append_field(std::string& out, int w) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(w));
    return out.data() + at;
}
inline void edit_real(std::string& out, float value, int w, int d) { edit_real(append_field(out, w), value, w, d); }
inline void edit_real_exact(std::string& out, float value, int w, int d) {
    edit_real_exact(append_field(out, w), value, w, d);
}
inline void edit_integer(std::string& out, int value, int w) { edit_integer(append_field(out, w), value, w); }

// The columns of one input record as the field rules see them.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view line) : line_(line) {}
    // The next character; a position past the end of the line yields a blank
    // and from then on blanks count as nothing.
    char next() {
        if (pos_ < line_.size()) return line_[pos_++];
        ++pos_;
        blanks_are_zeros_ = false;
        return ' ';
    }
    void skip(int n) { pos_ += static_cast<std::size_t>(n); }
    std::size_t position() const { return pos_; }
    // The characters of the line from the cursor on.
    std::size_t left() const { return pos_ < line_.size() ? line_.size() - pos_ : 0; }
    // Whether the next character is a blank or a tab, past the end included.
    bool blank_next() const { return pos_ >= line_.size() || line_[pos_] == ' ' || line_[pos_] == '\t'; }
    bool blanks_are_zeros() const { return blanks_are_zeros_; }
    void new_line(std::string_view line) {
        line_ = line;
        pos_ = 0;
    }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
    bool blanks_are_zeros_ = true;
};

// What the field rules did with one input field, for a reader who wants to
// see it: the columns taken and the rules that decided the value.
struct FieldFacts {
    std::size_t begin = 0, end = 0;  // columns taken, a closing comma included
    bool implied_point = false;      // a Real with digits and no decimal point
    bool blanks_as_zeros = false;    // a blank counted as a zero that changed the value
    bool ended_by_comma = false;
};

// Field readers; false means the field does not form a value of its kind
// (a "Data format" error of the caller). facts, when given, is filled in.
bool read_real_field(FieldCursor& c, int w, int d, float& value, FieldFacts* facts = nullptr);
bool read_integer_field(FieldCursor& c, int w, int& value, FieldFacts* facts = nullptr);
void read_text_field(FieldCursor& c, char* text, std::size_t length, FieldFacts* facts = nullptr);

}  // namespace mirdal
