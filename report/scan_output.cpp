/*
 * Turns scan rows into a text table or CSV, appending to the caller's string. Both take their
 * numbers from values_of, whose fixed index per quantity is shared with kColumns and the layouts.
 * For the table, begin_file resets the state, row holds rows back under one layout, and flush
 * writes them, after a new heading where the last one has another layout or is too narrow.
 * end_file comes after a file's last row, since rows still held are otherwise not written. CSV
 * rows go out at once and keep no state between calls.
 */
#include "report/scan_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "report/wrap.h"
#include "touchstone/text.h"
#include "text/numbers.h"

#ifndef MIRDAL_VERSION
// Has to be a string literal, because provenance_of joins it to "mirdal " by literal
// concatenation.
#define MIRDAL_VERSION "unknown"
#endif

namespace mirdal::cli {

using namespace mirdal::points;

namespace {

using Value = std::optional<Real>;

// A column of the scan: the group of the wide table, the quantity, the CSV
// head and the unit.
struct Column {
    const char* group;
    const char* name;
    const char* csv_name;
    const char* unit;
};

// Conductances and susceptances are normalised to 1/50 ohm, which the unit
// line writes as Y0.
constexpr Column kColumns[] = {
    {"", "FREQ", "FREQ [GHz]", "GHz"},
    {"", "WLG", "WLG [mm]", "mm"},
    {"", "K", "K", ""},
    {"output on port 2", "GNMAX", "GNMAX port 2 [Y0]", "Y0"},
    {"output on port 2", "BG", "BG port 2 [Y0]", "Y0"},
    {"output on port 2", "B0", "B0 port 2 [Y0]", "Y0"},
    {"output on port 2", "DIST", "DIST port 2 [mm]", "mm"},
    {"output on port 1", "GNMAX", "GNMAX port 1 [Y0]", "Y0"},
    {"output on port 1", "BG", "BG port 1 [Y0]", "Y0"},
    {"output on port 1", "B0", "B0 port 1 [Y0]", "Y0"},
    {"output on port 1", "DIST", "DIST port 1 [mm]", "mm"},
    {"three-admittance network", "GAV", "GAV [Y0]", "Y0"},
    {"three-admittance network", "BBC", "BBC [Y0]", "Y0"},
    {"three-admittance network", "BEC", "BEC [Y0]", "Y0"},
    {"three-admittance network", "BEB", "BEB [Y0]", "Y0"},
    {"load B-C", "BTOT", "BTOT base-collector [Y0]", "Y0"},
    {"load B-C", "GMAXL", "GMAXL base-collector [Y0]", "Y0"},
    {"load E-C", "BTOT", "BTOT emitter-collector [Y0]", "Y0"},
    {"load E-C", "GMAXL", "GMAXL emitter-collector [Y0]", "Y0"},
    {"load B-E", "BTOT", "BTOT base-emitter [Y0]", "Y0"},
    {"load B-E", "GMAXL", "GMAXL base-emitter [Y0]", "Y0"},
};
// Guards the number of columns only. Their order must also agree with the indices in values_of and
// in the layouts, or values appear under the wrong heading.
static_assert(std::size(kColumns) == kScanColumns);

// The row's value in each column, where the quantity applies.
std::array<Value, kScanColumns> values_of(const PointDesign& r) {
    std::array<Value, kScanColumns> v{};
    if (r.has_frequency) v[0] = r.FREQ;
    if (r.has_wavelength) v[1] = r.WLG;
    if (r.has_k) v[2] = r.K;
    std::size_t at = 3;
    for (const PortResult* p : {&r.port2, &r.port1}) {
        if (p->done) {
            v[at] = p->GNMAX;
            v[at + 1] = p->BG;
            v[at + 2] = p->B0;
            v[at + 3] = p->DIST;
        }
        // Advances for a port without a result too, so port 1 starts at index 7 whether or not
        // port 2 filled 3 to 6.
        at += 4;
    }
    if (r.has_gav) v[11] = r.GAV;
    if (r.has_network) {
        v[12] = r.BBC;
        v[13] = r.BEC;
        v[14] = r.BEB;
    }
    // Loads are filled in order, so done = 1 sets 15 and 16 and leaves 17 to 20 empty; the third
    // load, index 2, lands on 19 and 20.
    for (int load = 0; load < r.loads.done; ++load) {
        v[15 + 2 * static_cast<std::size_t>(load)] = r.loads.BTOT[load];
        v[16 + 2 * static_cast<std::size_t>(load)] = r.loads.GMAXL[load];
    }
    return v;
}

const char* configuration_name(int config) {
    switch (config) {
        case 1: return "common base or gate";
        case 2: return "common emitter or source";
        case 3: return "common collector or drain";
        default: return nullptr;
    }
}

std::string real_text(Real x) { return text::shortest(x); }

}  // namespace

// A null line stands for kBuiltinLine and is marked "built-in, " in the text. A configuration code
// without a name is given as the bare number.
Provenance provenance_of(int config, const MicrostripLine* line) {
    Provenance how;
    how.configuration = std::to_string(config);
    if (const char* name = configuration_name(config)) how.configuration += std::string(" (") + name + ")";
    const MicrostripLine& l = line ? *line : kBuiltinLine;
    how.line = std::string(line ? "" : "built-in, ") + "ER " + real_text(l.ER) + ", H " + real_text(l.H) + " mm";
    how.program = "mirdal " MIRDAL_VERSION;
    return how;
}

std::string table_number(Real value) {
    // A Real times 1000 is exact in the extended format, and so is its
    // rounding to a whole number below 2^63; beyond that the Real is a whole
    // number itself, written with all its digits.
    const long double scaled = static_cast<long double>(value) * 1000;
    // Written as a negated comparison so that a NaN takes this branch as well; llround has no
    // defined result for it.
    if (!(std::fabs(scaled) < 0x1p63L)) {
        char buf[64];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                              std::chars_format::fixed, 3).ptr);
    }
    // For example 0.0625 scales to 62.5 and rounds to 63, which is written as "0.063".
    const long long thousandths = std::llround(scaled);  // half away from zero
    const unsigned long long m = static_cast<unsigned long long>(thousandths < 0 ? -thousandths : thousandths);
    // The sign comes from the value and not from the rounded number, so -0.0004 gives "-0.000"
    // although its thousandths are 0.
    std::string text = std::signbit(value) ? "-" : "";
    text += std::to_string(m / 1000);
    text += '.';
    const unsigned fraction = static_cast<unsigned>(m % 1000);
    text += static_cast<char>('0' + fraction / 100);
    text += static_cast<char>('0' + fraction / 10 % 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

// The table's column sets: groups of columns, a group's columns one blank
// apart and the groups two, the branch's name over the first group.
struct ScanTable::Layout {
    struct Group {
        std::string_view name;
        std::vector<std::size_t> columns;
    };
    std::string_view branch;
    std::vector<Group> groups;
};
using Group = ScanTable::Layout::Group;

namespace {

// The numbers in each layout are indices into kColumns. Layouts are told apart by address in row
// and flush, so each column set must remain one object that outlives the tables using it.
const ScanTable::Layout kBelowOne{
    "K < 1", {{"", {0, 1, 2}}, {"output on port 2", {3, 4, 5, 6}}, {"output on port 1", {7, 8, 9, 10}}}};
const ScanTable::Layout kAtLeastOne{
    "K >= 1", {{"", {0, 1, 2, 11}}, {"load B-C", {15, 16}}, {"load E-C", {17, 18}}, {"load B-E", {19, 20}}}};
// A row without K before either branch's heading.
const ScanTable::Layout kNoBranch{"", {{"", {0, 1, 2}}}};
const ScanTable::Layout kWide{"",
                              {{"", {0, 1, 2}},
                               {"output on port 2", {3, 4, 5, 6}},
                               {"output on port 1", {7, 8, 9, 10}},
                               {"three-admittance network", {11, 12, 13, 14}},
                               {"load B-C", {15, 16}},
                               {"load E-C", {17, 18}},
                               {"load B-E", {19, 20}}}};

constexpr int kMinimumWidth = 6;  // "-1.320", and every column's name and unit
constexpr std::size_t kStatusIndent = 8;

void pad_to(std::string& out, std::size_t column) {
    if (out.size() < column) out.append(column - out.size(), ' ');
}

// A text wider than width is appended whole and would push the rest of the line out of step; the
// table avoids this by measuring its rows before it prints them.
void right_aligned(std::string& out, std::string_view text, int width) {
    const std::size_t w = static_cast<std::size_t>(width);
    if (text.size() < w) out.append(w - text.size(), ' ');
    out += text;
}

void trim_end(std::string& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

// A group's name centred over its columns, between dashes where at least
// two fit on each side.
std::string group_rule(std::string_view name, std::size_t span) {
    const std::size_t text = name.size() + 2;
    // The 4 is two dashes on each side. "load B-C" over two columns of 6 has a span of 13, less
    // than 10 + 4, so it gets 2 blanks and no dashes. "output on port 2" over a span of 27 gets 4
    // dashes on the left and 5 on the right. The test on the name's size keeps the unsigned
    // difference from wrapping.
    if (text + 4 > span) return std::string(span > name.size() ? (span - name.size()) / 2 : 0, ' ') + std::string(name);
    const std::size_t left = (span - text) / 2, right = span - text - left;
    return std::string(left, '-') + " " + std::string(name) + " " + std::string(right, '-');
}

}  // namespace

// Clears the held rows without writing them, so the previous file must have been ended first. With
// current_ null, the first flush writes a heading and puts no blank line before it.
void ScanTable::begin_file(std::string& out, std::string_view file, const Provenance& how, const std::string& counted) {
    current_ = held_layout_ = nullptr;
    held_count_ = 0;
    widths_.fill(kMinimumWidth);
    out += touchstone::printable_name(file) + ": " + how.program + " scan, configuration " + how.configuration + "\n";
    out += "line: " + how.line + "; conductances and susceptances in Y0 = 1/(50 ohm)\n";
    if (!range_.empty()) out += "only the points " + range_ + "\n";
    if (!counted.empty()) out += counted + "\n";
}

// Each column's text after a byte of its length (0: no value), then the
// status.
void ScanTable::cells(std::string& out, const PointDesign& row) {
    for (const Value& v : values_of(row)) {
        if (!v) {
            out += '\0';
            continue;
        }
        const std::string text = table_number(*v);  // at most 45 characters
        // One byte is enough for the length, and 0 is free to mean no value because a number's
        // text is never empty. The status needs no length, as it runs to the end.
        out += static_cast<char>(text.size());
        out += text;
    }
    out += status_text(row);
    out += fragile_status(row);
}

std::string fragile_status(const PointDesign& row) {
    return row.fragile ? std::string("; ") + fragile_words(*row.fragile) : std::string();
}

void ScanTable::row(std::string& out, const PointDesign& row) {
    std::string text;
    cells(text, row);
    this->row(out, row, text);
}

// Expects cells in the form that cells() makes for this same row: the lengths are followed without
// checks. The text is copied, so the caller may reuse its buffer afterwards.
void ScanTable::row(std::string& out, const PointDesign& row, std::string_view cells) {
    // A row without K has no branch of its own, so it joins the rows being held, or else the last
    // heading, rather than forcing a new one. Only before the first heading of a file does it fall
    // to kNoBranch.
    const Layout* layout = wide_         ? &kWide
                           : row.has_k   ? (row.below_one() ? &kBelowOne : &kAtLeastOne)
                           : held_layout_ ? held_layout_
                           : current_    ? current_
                                         : &kNoBranch;
    // Must run before held_layout_ changes, since flush prints the held rows under the old layout.
    if (layout != held_layout_) flush(out);
    held_layout_ = layout;
    if (held_count_ == held_.size()) held_.emplace_back();
    // The slot may have served an earlier row. Its cells are assigned first and the views taken
    // afterwards, because assigning invalidates views into the old text.
    Line& l = held_[held_count_++];
    l.cells.assign(cells);
    std::size_t at = 0;
    for (std::string_view& text : l.texts) {
        const std::size_t size = static_cast<unsigned char>(l.cells[at]);
        text = std::string_view(l.cells).substr(at + 1, size);
        at += 1 + size;
    }
    l.status = std::string_view(l.cells).substr(at);
    // Only columns the layout shows are measured. The others stay at the minimum width, so they
    // cannot make flush repeat a heading.
    for (const Group& g : layout->groups)
        for (std::size_t c : g.columns)
            widths_[c] = std::max(widths_[c], static_cast<int>(l.texts[c].size()));
    if (held_count_ == kLookahead) flush(out);
}

void ScanTable::end_file(std::string& out) {
    flush(out);
    out += '\n';
}

// Leaves held_layout_ in place, so a later row without K still follows the same column set. The
// widths are reset last because heading copies them. If a column of width 6 meets "-12.500", 7
// characters, a new heading is written.
void ScanTable::flush(std::string& out) {
    if (held_count_ == 0) return;
    // The heading in force while it fits the rows; else a new one, as wide
    // as these rows need and no wider.
    bool fits = held_layout_ == current_;
    for (std::size_t c = 0; c < kScanColumns && fits; ++c) fits = widths_[c] <= heading_widths_[c];
    if (!fits) heading(out, *held_layout_);
    for (std::size_t i = 0; i < held_count_; ++i) line(out, held_[i]);
    held_count_ = 0;
    widths_.fill(kMinimumWidth);
}

void ScanTable::heading(std::string& out, const Layout& layout) {
    if (current_) out += '\n';
    current_ = &layout;
    heading_widths_ = widths_;
    std::string groups, names, units;
    bool first = true;
    for (const Group& g : layout.groups) {
        if (!first) {
            names += "  ";
            units += "  ";
            // Brings the groups line level with the first column of this group, as the previous
            // group's name may end short of its columns.
            pad_to(groups, names.size());
        }
        const std::size_t start = names.size();
        for (std::size_t i = 0; i < g.columns.size(); ++i) {
            const std::size_t c = g.columns[i];
            if (i > 0) {
                names += ' ';
                units += ' ';
            }
            right_aligned(names, kColumns[c].name, heading_widths_[c]);
            right_aligned(units, kColumns[c].unit, heading_widths_[c]);
        }
        // The first group carries the branch's name in place of a rule; where that is empty, as in
        // the wide table, blanks stand there.
        groups += first ? std::string(layout.branch) : group_rule(g.name, names.size() - start);
        first = false;
    }
    names += "  status";
    trim_end(groups);
    trim_end(units);
    out += groups + "\n" + names + "\n" + units + "\n";
}

void ScanTable::line(std::string& out, const Line& l) const {
    const std::size_t begin = out.size();
    bool first = true;
    for (const Group& g : current_->groups) {
        if (!first) out += "  ";
        first = false;
        for (std::size_t i = 0; i < g.columns.size(); ++i) {
            if (i > 0) out += ' ';
            right_aligned(out, l.texts[g.columns[i]], heading_widths_[g.columns[i]]);
        }
    }
    // A status that would carry the row beyond the table's width goes on a
    // line of its own below it.
    const std::size_t size = out.size() - begin;
    // At minimum widths the K >= 1 columns take 72 characters, which leaves 26 for a status beside
    // them, and the K < 1 columns take 78, which leaves 20. The wide table and a plain "ok" are
    // exempt from the limit.
    if (wide_ || l.status == "ok" || size + 2 + l.status.size() <= kWidth) {
        out += "  ";
        out += l.status;
        out += '\n';
    } else {
        while (out.size() > begin && out.back() == ' ') out.pop_back();
        out += '\n';
        wrapped(out, std::string(kStatusIndent, ' '), l.status, kStatusIndent, kWidth);
    }
}

namespace {

// RFC 4180: a field with a comma, a quote or a line end is quoted, its
// quotes doubled.
void csv_field(std::string& out, std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

void csv_header(std::string& out, bool fragile) {
    out += "file,configuration,line,program";
    for (const Column& c : kColumns) {
        out += ',';
        csv_field(out, c.csv_name);
    }
    out += fragile ? ",status,fragile\r\n" : ",status\r\n";
}

std::string csv_quoted(std::string_view field) {
    std::string out;
    csv_field(out, field);
    return out;
}

// Each cell brings its own leading comma, so the result can follow the file's field directly. The
// line's text contains commas and therefore comes out quoted.
std::string csv_provenance(const Provenance& how) {
    std::string out;
    for (const std::string* cell : {&how.configuration, &how.line, &how.program}) {
        out += ',';
        csv_field(out, *cell);
    }
    return out;
}

// quoted_file and provenance are appended as they are, so they must already be quoted.
// fragile_column has to match the flag given to csv_header, or the rows and the header differ in
// their number of fields.
void csv_row(std::string& out, std::string_view quoted_file, const PointDesign& row, std::string_view provenance,
             bool fragile_column) {
    out += quoted_file;
    out += provenance;
    // The values into one buffer, appended at once: at most 16 characters
    // each and a comma.
    char cells[kScanColumns * 17 + 1];
    char* p = cells;
    for (const Value& v : values_of(row)) {
        *p++ = ',';
        // A missing value leaves its field empty but keeps the comma, so later columns do not
        // shift.
        if (v) p = std::to_chars(p, p + 16, *v).ptr;
    }
    *p++ = ',';
    out.append(cells, p);
    if (!row.fault && !row.inactive && !row.beyond_line_model) out += "ok";
    else csv_field(out, status_text(row));
    // The mark has its own column here, whereas the table appends it to the status.
    if (fragile_column)
        out += !row.fragile                           ? ","
               : *row.fragile == FragileMark::fragile ? ",yes"
               : *row.fragile == FragileMark::robust  ? ",no"
                                                      : ",";
    out += "\r\n";
}

}  // namespace mirdal::cli
