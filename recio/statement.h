#pragma once
// Write and read statements, the current statement number and the run's
// streams, all held by the run's session. A statement names its stream, its format specification as literal
// text and its items:
//     write(report, "(1H0,'THE WAVELENGTH IS ',F6.3,' MM')", s.WLG);
//     read("(2F6.3)", s.VCE, s.IC);
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "numeric/complex.h"
#include "numeric/fault.h"
#include "recio/format.h"
#include "recio/stream.h"

namespace mirdal {

enum class Unit { console, report };
inline constexpr Unit console = Unit::console;
inline constexpr Unit report = Unit::report;

// The only Text item: the transistor type, exactly 10 characters.
using Text = std::array<char, 10>;

// The items of a statement, each made whole by detail::add below. No member
// has a default, so that a statement's list costs nothing before its items
// are put in.
struct OutItem {
    enum class Kind { real, integer, text } kind;
    Real real;
    int integer;
    const char* text;
    std::size_t length;
};

struct InItem {
    OutItem::Kind kind;
    Real* real;
    int* integer;
    char* text;
    std::size_t length;
};

struct FieldFacts;

// Told of every read statement once its line has been read and its items
// stored: the line, the items and what the field rules did with each.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    virtual void after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                            std::size_t count) = 0;
    // Told instead when a field of the line refuses its item, before the
    // run-time error report: items[read] is the one refused, facts[read]
    // its columns; the ones before it are stored.
    virtual void refused(std::string_view /*line*/, const InItem* /*items*/, const FieldFacts* /*facts*/,
                         std::size_t /*read*/, std::size_t /*count*/) {}
};

// The record being built, after the room its control sequence may take.
// One buffer serves every write statement of a run and keeps the size of the
// longest record, so that from then on a statement allocates nothing.
class RecordBuffer {
public:
    static constexpr std::size_t kRoom = DeviceStream::kControlRoom;
    RecordBuffer() : storage_(kRoom + 128, ' ') {}
    // A statement ended by an error may have left a part.
    void start() { end_ = kRoom; }
    char* record() { return storage_.data() + kRoom; }
    std::size_t size() const { return end_ - kRoom; }
    // The next n bytes of the record, for the caller to fill.
    char* extend(std::size_t n) {
        if (end_ + n > storage_.size()) grow(n);
        char* const p = storage_.data() + end_;
        end_ += n;
        return p;
    }

private:
    // Out of line, so that extend stays small enough to be inlined.
    [[gnu::noinline]] void grow(std::size_t n) { storage_.resize(std::max(2 * storage_.size(), end_ + n)); }

    std::string storage_;
    std::size_t end_ = kRoom;
};

// A run: its streams, its statement number, its record buffer and its
// parsed formats. A session is the current one of the thread that makes it,
// from its construction to its end, so that the statements of a run reach
// it without being handed it; runs on different threads share nothing.
class Session {
public:
    Session(ByteSource& console_in, ByteSink& console_out, ByteSink& report_out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The session of the calling thread.
    static Session& current() { return *current_; }

    DeviceStream& stream(Unit u) { return u == Unit::console ? console_ : report_; }
    LineReader& reader() { return reader_; }
    RecordBuffer& record() { return record_; }
    const Format& format(const char* text) { return formats_.of(text); }
    int statement = 0;
    // A silent session formats and delivers no record: its write statements
    // return at once. The steps run for their results alone.
    bool silent = false;
    ReadObserver* observer = nullptr;

    void open_report() { report_sink_.open(); }
    // Writes the run-time error report on the console, directly, not as a
    // record; a console that refuses it is not reported again.
    void report_error(const RunError& e);
    // Ends every line still owed; a failure here is no longer reported.
    void close();

private:
    // Constant-initialised, so that reaching it is one load from the
    // thread's own storage.
    static inline thread_local constinit Session* current_ = nullptr;
    Session* const enclosing_;  // the thread's session before this one
    ByteSink& console_sink_;
    ByteSink& report_sink_;
    DeviceStream console_;
    DeviceStream report_;
    LineReader reader_;
    RecordBuffer record_;
    FormatCache formats_;
};

// Sets the current statement number as a step begins.
inline void at(int statement) { Session::current().statement = statement; }

// The write statement of a session that is not silent.
void write_items(Unit u, const char* format, const OutItem* items, std::size_t count);
void read_items(const char* format, const InItem* items, std::size_t count);

namespace detail {
inline void add(OutItem*& p, Real x) { *p++ = {OutItem::Kind::real, x, 0, nullptr, 0}; }
inline void add(OutItem*& p, int n) { *p++ = {OutItem::Kind::integer, 0.0f, n, nullptr, 0}; }
inline void add(OutItem*& p, Complex z) {
    add(p, z.re);
    add(p, z.im);
}
inline void add(OutItem*& p, const Text& t) {
    *p++ = {OutItem::Kind::text, 0.0f, 0, t.data(), t.size()};
}
inline void add(InItem*& p, Real& x) { *p++ = {OutItem::Kind::real, &x, nullptr, nullptr, 0}; }
inline void add(InItem*& p, int& n) { *p++ = {OutItem::Kind::integer, nullptr, &n, nullptr, 0}; }
inline void add(InItem*& p, Text& t) {
    *p++ = {OutItem::Kind::text, nullptr, nullptr, t.data(), t.size()};
}
}  // namespace detail

// A silent session's write statements return here, before their items are
// listed: the steps of a scan make some thirty of them a point.
template <class... Items>
void write(Unit u, const char* format, const Items&... items) {
    if (Session::current().silent) return;
    OutItem list[2 * sizeof...(Items) + 1];
    OutItem* p = list;
    (detail::add(p, items), ...);
    write_items(u, format, list, static_cast<std::size_t>(p - list));
}

template <class... Items>
void read(const char* format, Items&... items) {
    InItem list[sizeof...(Items) + 1];
    InItem* p = list;
    (detail::add(p, items), ...);
    read_items(format, list, static_cast<std::size_t>(p - list));
}

}  // namespace mirdal

namespace mirdal {

// A result line: first to the console, then with the same format and items
// to the report stream, each write at its own statement number.
template <class... Items>
void write_both(int console_at, int report_at, const char* format, const Items&... items) {
    at(console_at);
    write(console, format, items...);
    at(report_at);
    write(report, format, items...);
}

}  // namespace mirdal
