#pragma once
// Device streams: the console and the report stream. The first character of
// every record is its line-control character; the line end of a record is
// written late, when the next record, the next console input or the close
// shows how the line must end.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirdal {

// Where a stream's bytes go. write returns the number of bytes taken, or
// -errno when the system refuses the write.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void open() {}
    virtual long write(const char* data, std::size_t size) = 0;
};

// Where the console's input comes from. read returns the number of bytes
// read, 0 at the end of the input, or -errno.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long read(char* data, std::size_t size) = 0;
};

// Raises the stream error of a system error number on the named stream.
[[noreturn]] void raise_system_error(int err, const char* stream_name);
// Raises a stream error of the program's own: class, code, stream name.
[[noreturn]] void raise_stream_error(int error_class, int code, const char* stream_name);

class DeviceStream {
public:
    DeviceStream(ByteSink& sink, const char* name, bool console)
        : sink_(sink), name_(name), console_(console) {}

    const char* name() const { return name_; }
    // Writes the control sequence and the record after its first character,
    // in one write. The record's buffer has kControlRoom bytes of room before
    // it, where the control sequence is put in front of the record's text, so
    // that nothing is copied.
    static constexpr std::size_t kControlRoom = 5;
    void deliver(char* record, std::size_t size);
    // Before a console input line: ends the line still owed.
    void end_owed_line();
    // After a console input line has been read.
    void set_fresh_line() { fresh_line_ = true; }
    // Writes bytes that are not a record (the stop message).
    void put(std::string_view bytes);

private:
    ByteSink& sink_;
    const char* name_;
    bool console_;
    bool owes_line_end_ = false;
    bool fresh_line_ = true;  // console only
};

// Reads the console one line at a time, in blocks, holding at most one line
// of 131 characters. LF ends a line and a CR directly before it is dropped;
// Ctrl-Z at the start of a line or no more input is the end of input.
class LineReader {
public:
    static constexpr std::size_t kMaxLine = 131;
    explicit LineReader(ByteSource& source) : source_(source) {}
    // The next line, without its line end. Raises the end-of-input error
    // (1298), the line-length error (1273) or a read error.
    std::string_view next_line();

private:
    int get();
    int peek();
    bool fill();

    ByteSource& source_;
    char block_[4096];
    std::size_t head_ = 0, tail_ = 0;
    bool source_ended_ = false;
    bool input_ended_ = false;  // after a last line without line end or a Ctrl-Z
    char line_[kMaxLine];
};

}  // namespace mirdal
