#include "touchstone/lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "touchstone/touchstone.h"

namespace mirdal::touchstone {
namespace {
// Room for a whole line and the block read after it.
constexpr std::size_t kBufferSize = 2 * kMaxLine;
}  // namespace

LineSource::LineSource(const std::string& name, int fd)
    : name_(name), fd_(fd), buffer_(new char[kBufferSize]) {}

LineSource::LineSource(const std::string& name, std::string_view bytes)
    : name_(name), memory_(bytes), buffer_(new char[kBufferSize]) {}

LineSource::~LineSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t LineSource::fill(char* to, std::size_t size) {
    if (fd_ < 0) {
        const std::size_t n = std::min(size, memory_.size());
        std::memcpy(to, memory_.data(), n);
        memory_.remove_prefix(n);
        return n;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, to, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (const int e = errno; e != EINTR) throw Error(name_ + ": cannot read: " + std::strerror(e), 0, e);
    }
}

bool LineSource::next(std::string_view& line) {
    for (;;) {
        char* const start = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t length = lf ? static_cast<std::size_t>(lf - start) : available;
        // The content: without a CR at its end (so far), which is part of the
        // line end, so that CR LF and LF lines have the same limit.
        const std::size_t content = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
        if (content > kMaxLine)
            throw Error(name_ + ":" + std::to_string(number_ + 1) + ": line longer than " + std::to_string(kMaxLine) +
                            " bytes",
                        number_ + 1);
        if (lf || (at_end_ && available > 0)) {
            begin_ += lf ? length + 1 : length;
            line = std::string_view(start, content);
            if (++number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
            return true;
        }
        if (at_end_) return false;
        // No line end in the buffer: move the partial line to the front and
        // read the next block behind it.
        std::memmove(buffer_.get(), start, available);
        begin_ = 0;
        end_ = available;
        const std::size_t n = fill(buffer_.get() + end_, kBufferSize - end_);
        if (n == 0) at_end_ = true;
        end_ += n;
    }
}

}  // namespace mirdal::touchstone
