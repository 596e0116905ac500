/*
 * Turns records into device bytes and console bytes into lines, raising failures as RunError. On
 * output, deliver sends a record with its line start in front and leaves its line end owed until
 * the next record or end_owed_line supplies it. On input, next_line takes characters through get
 * and peek, which call fill when the block is used up. Sinks and sources report failure as a
 * negative errno, which becomes an exception here.
 */
#include "recio/stream.h"

#include <cerrno>
#include <cstring>

#include "numeric/fault.h"

namespace mirdal {

namespace {

// Indexed by error class, so the order is fixed: class 10 from class_of_errno gives "File not
// found".
const char* const kClassText[] = {
    "",              "Hard data",      "Device name",    "Operation",      "File system",
    "Device offline", "Lost file",     "File name",      "Device full",    "Unknown device",
    "File not found", "Protected file", "File in use",   "File not open",  "Data format",
    "Line too long", "Locking",        "List directed",  "Blocking"};

int class_of_errno(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return 8;
        case EACCES:
        case EPERM:
        case EROFS: return 11;
        case ENOENT:
        case ENOTDIR: return 10;
        case EISDIR: return 7;
        case EIO: return 1;
        case EBADF: return 13;
        case EPIPE: return 5;
        case ENXIO:
        case ENODEV: return 9;
        case EBUSY:
        case ETXTBSY: return 12;
        default: return 4;
    }
}

constexpr char kCR = 13, kLF = 10;
constexpr int kCtrlZ = 26;

// Puts a control sequence directly before text and returns where it begins.
template <std::size_t N>
char* in_front(char* text, const char (&sequence)[N]) {
    constexpr std::size_t length = N - 1;  // without the terminating zero
    // The extra byte is the record's own control character, which is overwritten: the six bytes
    // for '1' begin five before the record.
    static_assert(length <= DeviceStream::kControlRoom + 1);
    std::memcpy(text - length, sequence, length);
    return text - length;
}

}  // namespace

void raise_stream_error(int error_class, int code, const char* stream_name) {
    std::string message = kClassText[error_class];
    message += " error in file ";
    message += stream_name;
    throw RunError{std::move(message), code, error_class};
}

// ENOENT, 2 on Linux, gives class 10 and code 1032.
void raise_system_error(int err, const char* stream_name) {
    raise_stream_error(class_of_errno(err), 1030 + err, stream_name);
}

void DeviceStream::put(std::string_view bytes) {
    const long n = sink_.write(bytes.data(), bytes.size());
    if (n < 0) raise_system_error(static_cast<int>(-n), name_);
    // A short write is not continued but raised as a full device.
    if (static_cast<std::size_t>(n) < bytes.size()) raise_stream_error(8, 1028, name_);
}

void DeviceStream::deliver(char* record, std::size_t size) {
    // The control sequence takes the place of the record's first character
    // and as much of the room before it as it needs. Records longer than 128
    // characters continue the same line; only the first piece carries the
    // control sequence, so the bytes are the same as for the whole record.
    const char c = size == 0 ? ' ' : record[0];
    // An empty record acts as a blank one: no character is skipped, and unless the line is fresh
    // just CR LF goes out.
    char* const text = size == 0 ? record : record + 1;
    char* start = text;
    // On a fresh console line a blank needs no line end and '0' needs one instead of two.
    if (console_ && fresh_line_ && (c == ' ' || c == '0')) {
        if (c == '0') start = in_front(text, "\r\n");
    } else if (c == '0') {
        start = in_front(text, "\r\n\n");
    } else if (c == '1') {
        start = in_front(text, "\r\n\f\b \r");
    } else if (c == '+') {
        start = in_front(text, "\r");
    } else {
        start = in_front(text, "\r\n");
    }
    put({start, static_cast<std::size_t>(record + size - start)});
    owes_line_end_ = true;
    fresh_line_ = false;
}

void DeviceStream::end_owed_line() {
    if (!owes_line_end_) return;
    put({"\r\n", 2});
    owes_line_end_ = false;
}

bool LineReader::fill() {
    if (source_ended_) return false;
    for (;;) {
        const long n = source_.read(block_, sizeof block_);
        if (n > 0) {
            head_ = 0;
            tail_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            source_ended_ = true;
            return false;
        }
        if (-n != EINTR) raise_system_error(static_cast<int>(-n), "USER");
    }
}

int LineReader::get() {
    if (head_ == tail_ && !fill()) return -1;
    // Unsigned, so that byte 255 is not taken for the -1 that marks the end.
    return static_cast<unsigned char>(block_[head_++]);
}

int LineReader::peek() {
    if (head_ == tail_ && !fill()) return -1;
    return static_cast<unsigned char>(block_[head_]);
}

std::string_view LineReader::next_line() {
    constexpr int kEndOfInputClass = 3, kEndOfInputCode = 1298;
    if (input_ended_) raise_stream_error(kEndOfInputClass, kEndOfInputCode, "USER");
    int c = get();
    if (c < 0 || c == kCtrlZ) {
        input_ended_ = true;
        raise_stream_error(kEndOfInputClass, kEndOfInputCode, "USER");
    }
    std::size_t n = 0;
    for (;; c = get()) {
        if (c < 0 || c == kCtrlZ) {
            input_ended_ = true;
            break;
        }
        if (c == kLF) break;
        // A CR without LF stays in the text; peek refills the block when the CR was its last byte.
        if (c == kCR && peek() == kLF) {
            get();
            break;
        }
        // Tested after the line ends, so 131 characters and an LF pass, while a 132nd character
        // raises.
        if (n == kMaxLine) raise_stream_error(14, 1273, "USER");
        line_[n++] = static_cast<char>(c);
    }
    // The view points into line_, which the next call overwrites.
    return {line_, n};
}

}  // namespace mirdal
