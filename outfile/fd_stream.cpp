/*
 * Buffers stream output and writes it to a file descriptor, keeping the errno of the first
 * failure. A failed flush reaches the ostream as badbit, which standard_output_status turns into
 * an exit status. Both refusal functions write their message to standard error and return the
 * status, 1 or 2.
 */
#include "outfile/fd_stream.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace mirdal::cli {

bool FdStreamBuf::flush_buffer() {
    const char* p = pbase();
    while (p < pptr()) {
        const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Later failures leave the first error in place; a write that returns 0 sets no errno,
            // so EIO is recorded.
            if (error_ == 0) error_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
    if (!flush_buffer()) return traits_type::eof();
    // The flush has emptied the buffer, so c fits; an eof as c asks for the flush alone.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FdStreamBuf::sync() { return flush_buffer() ? 0 : -1; }

// Both flush after every output operation, so that what they say stands
// in order with the run's own writes.
FdStream& standard_output() {
    static FdStream out(1);
    out.setf(std::ios::unitbuf);
    return out;
}

std::ostream& standard_error() {
    static FdStream err(2);
    err.setf(std::ios::unitbuf);
    return err;
}

int output_refused(int error) {
    standard_error() << "mirdal: standard output could not be written" << (error ? ": " : "")
                     << (error ? std::strerror(error) : "") << "\n";
    return 1;
}

int usage_refused(const std::string& message, std::string_view command) {
    standard_error() << "mirdal: " << message << "\nTry 'mirdal " << command << (command.empty() ? "" : " ")
                     << "--help'.\n";
    return 2;
}

int standard_output_status() {
    FdStream& out = standard_output();
    // badbit is sticky, so a write that failed earlier also gives status 1 here.
    out.flush();
    return out ? 0 : output_refused(out.error());
}

}  // namespace mirdal::cli
