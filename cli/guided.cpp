#include "cli/guided.h"

#include <charconv>
#include <cmath>
#include <string>

#include "recio/edit.h"

namespace mirdal::cli {

namespace {

// The dialogue's reads by statement number: the names and units of their
// items, and the field each Real was read from.
struct ReadOf {
    int statement;
    const char* names[3];
    const char* units[3];
    int width, digits;
    bool amplitude;  // the phase follows on the next line
};

constexpr ReadOf kReads[] = {
    {44, {"TTYPE"}, {""}, 10, 0, false},
    {51, {"VCE", "IC"}, {"V", "mA"}, 6, 3, false},
    {59, {"FREQ"}, {"GHz"}, 6, 3, false},
    {90, {"ICONF"}, {""}, 2, 0, false},
    {100, {"A11"}, {""}, 8, 3, true},
    {101, {"P11"}, {"deg"}, 8, 3, false},
    {107, {"A21"}, {""}, 8, 3, true},
    {108, {"P21"}, {"deg"}, 8, 3, false},
    {113, {"A12"}, {""}, 8, 3, true},
    {114, {"P12"}, {"deg"}, 8, 3, false},
    {119, {"A22"}, {""}, 8, 3, true},
    {120, {"P22"}, {"deg"}, 8, 3, false},
    {241, {"S11MAX", "S11MIN", "NCOMP"}, {"", "", ""}, 6, 3, false},
    {312, {"S11MAX", "S11MIN", "NCOMP"}, {"", "", ""}, 6, 3, false},
    {261, {"RHO", "DIST"}, {"", "mm"}, 6, 3, false},
    {328, {"RHO", "DIST"}, {"", "mm"}, 6, 3, false},
};

const ReadOf* read_of(int statement) {
    for (const ReadOf& r : kReads)
        if (r.statement == statement) return &r;
    return nullptr;
}

// A Real as the program edits it in the field's own width, when that shows
// it exactly; otherwise its shortest exact text.
std::string shown(float value, int width, int digits) {
    std::string edited;
    edit_real(edited, value, width, digits);
    const std::size_t first = edited.find_first_not_of(' ');
    edited.erase(0, first == std::string::npos ? edited.size() : first);
    if (edited.find('*') == std::string::npos) {
        float back = 0;
        const std::string plain = edited[0] == '-' ? "-0" + edited.substr(1) : "0" + edited;
        if (std::from_chars(plain.data(), plain.data() + plain.size(), back).ec == std::errc() &&
            back == value)
            return edited;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string configuration(int code) {
    if (code < 2) return "common base or gate";
    if (code == 2) return "common emitter or source";
    return "common collector or drain";
}

std::string columns(std::size_t begin, std::size_t end) {
    return end - begin == 1 ? "column " + std::to_string(begin + 1)
                            : "columns " + std::to_string(begin + 1) + "-" + std::to_string(end);
}

// The typed characters of a field, without blanks and its closing comma.
std::string typed(std::string_view line, const FieldFacts& f) {
    std::string t;
    for (std::size_t i = f.begin; i < f.end && i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != ',') t += line[i];
    return t;
}

// What to type instead of digits that took the implied point: the same text
// with the point written, before an exponent if there is one.
std::string with_point(const std::string& t) {
    std::size_t at = t.size();
    for (std::size_t i = 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == '+' || c == '-') {
            at = i;
            break;
        }
    }
    return t.substr(0, at) + "." + t.substr(at);
}

// A sign after a digit inside a field starts an exponent.
bool sign_starts_exponent(const std::string& t) {
    for (std::size_t i = 1; i < t.size(); ++i)
        if ((t[i] == '+' || t[i] == '-') && t[i - 1] != 'E' && t[i - 1] != 'e' && t[i - 1] != 'D' && t[i - 1] != 'd')
            return true;
    return false;
}

}  // namespace

void GuidedReads::after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                             std::size_t count) {
    const ReadOf* r = read_of(Session::current().statement);
    if (!r) return;
    std::string said = "  read: ";
    std::string hints;
    auto hint = [&](const std::string& h) { hints += "  hint: " + h + "\n"; };
    bool last_cut = false;
    for (std::size_t i = 0; i < count && i < 3; ++i) {
        const InItem& item = items[i];
        const FieldFacts& f = facts[i];
        const std::string unit = r->units[i][0] ? std::string(" ") + r->units[i] : "";
        if (i > 0) said += ", ";
        said += r->names[i];
        said += " = ";
        switch (item.kind) {
            case OutItem::Kind::text:
                said += "'" + std::string(item.text, item.length) + "'";
                break;
            case OutItem::Kind::integer:
                said += std::to_string(*item.integer);
                if (r->statement == 90) said += " (" + configuration(*item.integer) + ")";
                break;
            case OutItem::Kind::real:
                said += shown(*item.real, r->width, r->digits) + unit;
                break;
        }
        const std::string t = typed(line, f);
        // The field's last column fell inside the number: the rest of it is
        // left for the next field, or not read at all.
        const bool cut = item.kind != OutItem::Kind::text && !f.ended_by_comma && f.end < line.size() &&
                         line[f.end] != ' ' && line[f.end] != '\t' && line[f.end] != ',';
        if (cut) {
            hint(std::string(r->names[i]) + "'s field ends at column " + std::to_string(f.end) +
                 " inside the number: only '" + std::string(line.substr(f.begin, f.end - f.begin)) +
                 "' was read; start the number further left or end it with a comma");
            last_cut = i + 1 == count;
        } else if (f.implied_point) {
            hint("no decimal point in " + std::string(r->names[i]) +
                 ": the field's implied point applies; type " + with_point(t) + " for " + t + unit);
        }
        if (f.blanks_as_zeros)
            hint("blanks inside " + std::string(r->names[i]) + "'s " + columns(f.begin, f.end) +
                 " count as zeros; end a number early with a comma");
        if (item.kind == OutItem::Kind::real && sign_starts_exponent(t))
            hint("the sign inside " + std::string(r->names[i]) + "'s field starts an exponent");
    }
    // What the statement did not read of the line.
    const std::size_t used = count > 0 ? facts[count - 1].end : 0;
    if (used < line.size() && !last_cut) {
        const std::string_view rest = line.substr(used);
        if (rest.find_first_not_of(" \t") != std::string_view::npos) {
            std::string h = "the rest of the line, '" + std::string(rest) + "', is not read";
            if (r->amplitude) h += ": the phase is read from the next line";
            if (r->statement == 44) h = "only the first 10 characters are kept";
            hint(h);
        }
    }
    out_ << said << "\n" << hints << std::flush;
}

}  // namespace mirdal::cli
