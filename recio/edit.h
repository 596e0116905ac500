#pragma once
// Editing of single fields: F w.d and I w on output, and the field rules of
// F w.d, I w and A on input.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirdal {

// Appends value edited with F w.d: decided on the exact value of the Real,
// half away from zero, at most 7 significant digits, no zero before the point,
// no sign on a value that prints as zero, w asterisks when too wide.
void edit_real(std::string& out, float value, int w, int d);
// The same by the literal digit-by-digit rule, for every w.d; edit_real uses
// it where its fast path does not apply.
void edit_real_exact(std::string& out, float value, int w, int d);
// Appends value edited with I w.
void edit_integer(std::string& out, int value, int w);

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

// Field readers; false means the field does not form a value of its kind
// (a "Data format" error of the caller).
bool read_real_field(FieldCursor& c, int w, int d, float& value);
bool read_integer_field(FieldCursor& c, int w, int& value);
void read_text_field(FieldCursor& c, char* text, std::size_t length);

}  // namespace mirdal
