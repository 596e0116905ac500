#pragma once
// The lines of a file, read in fixed-size blocks: memory stays bounded
// whatever the file holds.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mirdal::touchstone {

// The longest line accepted, in bytes of content: its line end (LF, or CR
// LF) not counted. A longer one is an error.
inline constexpr std::size_t kMaxLine = 65536;

// LF ends a line and a CR directly before it is dropped; a last line without
// LF is a line; a UTF-8 byte-order mark at the start is skipped.
class LineSource {
public:
    LineSource(const std::string& name, int fd);                  // takes the descriptor
    LineSource(const std::string& name, std::string_view bytes);  // bytes outlive the source
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // The next line, valid until the next call; false at the end. Throws
    // Error for a line that is too long and for a failed read.
    bool next(std::string_view& line);
    long number() const { return number_; }  // of the last line returned, 0 before the first

private:
    std::size_t fill(char* to, std::size_t size);

    const std::string& name_;
    int fd_ = -1;
    std::string_view memory_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0, end_ = 0;  // the unread bytes in buffer_
    bool at_end_ = false;
    long number_ = 0;
};

}  // namespace mirdal::touchstone
