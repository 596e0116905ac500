/*
 * Carries the streams' reads and writes to POSIX file descriptors, turning errno into a negative
 * return value.
 */
#include "recio/system_io.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace mirdal {

long FdSource::read(char* data, std::size_t size) {
    const ssize_t n = ::read(fd_, data, size);
    return n < 0 ? -errno : static_cast<long>(n);
}

long FdSink::write(const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd_, data, size);
        if (n >= 0) return static_cast<long>(n);
        // An interrupted write is repeated here, whereas FdSource::read returns -EINTR and
        // LineReader::fill does the repeating.
        if (errno != EINTR) return -errno;
    }
}

void AppendFileSink::open() {
    fd_ = ::open(path_, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    open_errno_ = fd_ < 0 ? errno : 0;
}

long AppendFileSink::write(const char* data, std::size_t size) {
    // Without a failed open to report, -EBADF answers a write made before open.
    if (fd_ < 0) return open_errno_ ? -open_errno_ : -EBADF;
    return FdSink::write(data, size);
}

AppendFileSink::~AppendFileSink() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace mirdal
