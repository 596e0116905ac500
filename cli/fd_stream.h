#pragma once
// An output stream on a file descriptor, for the commands' messages and
// listings. The interactive run uses no stream of the C++ library, so none
// is set up unless a command asks for one.
#include <ostream>
#include <streambuf>

namespace mirdal::cli {

class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~FdStreamBuf() override { sync(); }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flush_buffer();
    int fd_;
    char buffer_[4096];
};

class FdStream : public std::ostream {
public:
    explicit FdStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
    ~FdStream() override { flush(); }

private:
    FdStreamBuf buffer_;
};

// Standard output and standard error, made on first use.
std::ostream& standard_output();
std::ostream& standard_error();

}  // namespace mirdal::cli
