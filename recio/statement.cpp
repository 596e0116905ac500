/*
 * Carries out the write and read statements of a run. A statement fetches its parsed format
 * through the thread's current session, has it checked, and walks it with a handler that turns
 * format elements into record bytes or into stored items. Output collects in the session's one
 * record buffer and goes to the device stream a whole record at a time; input comes a line at a
 * time from the session's reader through a field cursor. Sessions nest on a thread, each putting
 * back the one before it, so they must end in the reverse order of their making.
 */
#include "recio/statement.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "recio/edit.h"
#include "recio/format.h"

namespace mirdal {

namespace {

// A format text that breaks the notation, or a descriptor that does not fit
// its item: an error of the program, reported as "Data format".
constexpr int kDataFormatClass = 14;
constexpr int kFormatCode = 1236;
constexpr int kRealFieldCode = 1236;
constexpr int kIntegerFieldCode = 1274;

[[noreturn]] void data_format_error(int code, const char* stream_name) {
    raise_stream_error(kDataFormatClass, code, stream_name);
}

// Items with no data descriptor are refused here because walk_format would otherwise run back to
// the reversion point for ever, with no field to use an item up.
const Format& checked_format(Session& session, const char* text, std::size_t count, const char* stream_name) {
    const Format& f = session.format(text);
    if (!f.valid || (count > 0 && !f.has_descriptor)) data_format_error(kFormatCode, stream_name);
    return f;
}

struct OutputWalk {
    DeviceStream& stream;
    const OutItem* items;
    RecordBuffer& record;

    void text(std::string_view t) { std::memcpy(record.extend(t.size()), t.data(), t.size()); }
    void skip(int n) { std::memset(record.extend(static_cast<std::size_t>(n)), ' ', static_cast<std::size_t>(n)); }
    void next_record() {
        // The record's address is taken only now, after the last extend, since growing the buffer
        // may move it.
        stream.deliver(record.record(), record.size());
        record.start();
    }
    void field(const FormatElement& el, std::size_t i) {
        const OutItem& item = items[i];
        const auto width = static_cast<std::size_t>(el.width);
        using K = FormatElement::Kind;
        if (el.kind == K::real && item.kind == OutItem::Kind::real) {
            edit_real(record.extend(width), item.real, el.width, el.digits);
        } else if (el.kind == K::integer && item.kind == OutItem::Kind::integer) {
            edit_integer(record.extend(width), item.integer, el.width);
        } else if (el.kind == K::chars && item.kind == OutItem::Kind::text) {
            // A text item goes out at its own length; the descriptor's width plays no part.
            std::memcpy(record.extend(item.length), item.text, item.length);
        } else {
            data_format_error(kFormatCode, stream.name());
        }
    }
};

struct InputWalk {
    LineReader& reader;
    const InItem* items;
    FieldCursor cursor;
    FieldFacts* facts;  // one per item, or none
    std::size_t stored = 0;  // the items read so far

    void text(std::string_view) { data_format_error(kFormatCode, "USER"); }
    void skip(int n) { cursor.skip(n); }
    // What is left of the old line is dropped. Reading three items by (2F6.3) takes two from the
    // first line and the third from the next.
    void next_record() { cursor.new_line(reader.next_line()); }
    void field(const FormatElement& el, std::size_t i) {
        const InItem& item = items[i];
        FieldFacts* f = facts ? &facts[i] : nullptr;
        using K = FormatElement::Kind;
        if (el.kind == K::real && item.kind == OutItem::Kind::real) {
            if (!read_real_field(cursor, el.width, el.digits, *item.real, f))
                data_format_error(kRealFieldCode, "USER");
        } else if (el.kind == K::integer && item.kind == OutItem::Kind::integer) {
            if (!read_integer_field(cursor, el.width, *item.integer, f))
                data_format_error(kIntegerFieldCode, "USER");
        } else if (el.kind == K::chars && item.kind == OutItem::Kind::text) {
            read_text_field(cursor, item.text, item.length, f);
        } else {
            data_format_error(kFormatCode, "USER");
        }
        // Not reached when a field is refused, so after an error this is the index of the refused
        // item.
        ++stored;
    }
};

}  // namespace

Session::Session(ByteSource& console_in, ByteSink& console_out, ByteSink& report_out)
    : enclosing_(current_),
      console_sink_(console_out),
      report_sink_(report_out),
      console_(console_out, "USER", true),
      report_(report_out, "PRN", false),
      reader_(console_in) {
    // Done after enclosing_ has saved the old pointer, which the destructor puts back.
    current_ = this;
}

Session::~Session() { current_ = enclosing_; }

void Session::report_error(const RunError& e) {
    std::string r = "\r\n? Error: " + e.message + "\r\n";
    char line[96];
    std::snprintf(line, sizeof line, "  Error Code%5d", e.code);
    r += line;
    if (e.status != 0) {
        std::snprintf(line, sizeof line, ", Status  %04X", static_cast<unsigned>(e.status));
        r += line;
    }
    std::snprintf(line, sizeof line, "\r\n Line %5d In MAIN   Of MIRDAL\r\n", statement);
    r += line;
    console_sink_.write(r.data(), r.size());
}

void Session::close() {
    // Each stream has its own try, so that a console failure does not keep the report from its
    // last line end.
    for (DeviceStream* s : {&console_, &report_}) {
        try {
            s->end_owed_line();
        } catch (const RunError&) {
            // The run is over; a stream that cannot take its last line end
            // has nobody left to tell.
        }
    }
}

void write_items(Unit u, const char* format, const OutItem* items, std::size_t count) {
    Session& session = Session::current();
    DeviceStream& stream = session.stream(u);
    const Format& f = checked_format(session, format, count, stream.name());
    RecordBuffer& record = session.record();
    record.start();
    OutputWalk walk{stream, items, record};
    walk_format(f, count, walk);
    // The walk returns without delivering the record it was building, so the last or only one is
    // sent here, even for a statement without items.
    walk.next_record();
}

void read_items(const char* format, const InItem* items, std::size_t count) {
    Session& session = Session::current();
    const Format& f = checked_format(session, format, count, "USER");
    DeviceStream& console_stream = session.stream(Unit::console);
    // The owed line end must go out before the reader waits for input. The format has been checked
    // by then, so a bad one uses up no input line.
    console_stream.end_owed_line();
    const std::string_view line = session.reader().next_line();
    console_stream.set_fresh_line();
    constexpr std::size_t kObservedItems = 8;
    if (!session.observer || count > kObservedItems) {
        InputWalk walk{session.reader(), items, FieldCursor(line), nullptr};
        walk_format(f, count, walk);
        return;
    }
    FieldFacts facts[kObservedItems];
    InputWalk walk{session.reader(), items, FieldCursor(line), facts};
    try {
        walk_format(f, count, walk);
    } catch (const RunError&) {
        // With all items stored, the error came from something after them, such as quoted text in
        // the format, and there is no refused item to show.
        if (walk.stored < count) session.observer->refused(line, items, facts, walk.stored, count);
        throw;
    }
    session.observer->after_read(line, items, facts, count);
}

}  // namespace mirdal
