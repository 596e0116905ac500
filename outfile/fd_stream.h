#pragma once
// An output stream on a file descriptor, for the commands' messages and
// listings. The interactive run uses no stream of the C++ library, so none
// is set up unless a command asks for one.
#include <ostream>
#include <string>
#include <string_view>
#include <streambuf>

namespace mirdal::cli {

class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~FdStreamBuf() override { sync(); }
    int error() const { return error_; }  // errno of the first failed write, or 0

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flush_buffer();
    int fd_;
    int error_ = 0;
    char buffer_[4096];
};

class FdStream : public std::ostream {
public:
    explicit FdStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
    ~FdStream() override { flush(); }
    int error() const { return buffer_.error(); }

private:
    FdStreamBuf buffer_;
};

// Standard output and standard error, made on first use.
FdStream& standard_output();
std::ostream& standard_error();

// A standard output that refused writes: says why on standard error,
// "mirdal: standard output could not be written: REASON" (error an errno
// value, or 0 where none is known), and returns exit status 1.
int output_refused(int error);
// The exit status of a command that wrote to standard_output(): 0, or as
// output_refused.
int standard_output_status();
// A usage error found once the command runs (it depends on the files):
// "mirdal: MESSAGE" and the pointer to the command's own --help ("Try
// 'mirdal circuit --help'."; the program's where no command is named) on
// standard error, exit status 2.
int usage_refused(const std::string& message, std::string_view command = {});

}  // namespace mirdal::cli
