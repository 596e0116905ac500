#pragma once
// The system's side of the streams: standard input and output, and the report
// file PRN in the working directory, opened for appending.
#include "recio/stream.h"

namespace mirdal {

class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    long read(char* data, std::size_t size) override;

private:
    int fd_;
};

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    long write(const char* data, std::size_t size) override;

protected:
    int fd_;
};

// Opening never fails visibly: a file that cannot be opened shows its error
// at the first record written to it.
class AppendFileSink : public FdSink {
public:
    explicit AppendFileSink(const char* path) : FdSink(-1), path_(path) {}
    ~AppendFileSink() override;
    void open() override;
    long write(const char* data, std::size_t size) override;

private:
    const char* path_;
    int open_errno_ = 0;
};

}  // namespace mirdal
