#include "guide/guided.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "points/answers.h"
#include "recio/edit.h"
#include "text/numbers.h"

namespace mirdal::guide {

using namespace mirdal::points;

namespace {

// The dialogue's reads by statement number: the names, units and field
// widths of their items (every Real field has three implied decimals).
struct ReadOf {
    int statement;
    const char* names[3];
    const char* units[3];
    int widths[3];
    bool amplitude;  // the phase follows on the next line
};

constexpr ReadOf kReads[] = {
    {44, {"TTYPE"}, {""}, {10}, false},
    {51, {"VCE", "IC"}, {"V", "mA"}, {6, 6}, false},
    {59, {"FREQ"}, {"GHz"}, {6}, false},
    {90, {"ICONF"}, {""}, {2}, false},
    {100, {"A11"}, {""}, {8}, true},
    {101, {"P11"}, {"deg"}, {8}, false},
    {107, {"A21"}, {""}, {8}, true},
    {108, {"P21"}, {"deg"}, {8}, false},
    {113, {"A12"}, {""}, {8}, true},
    {114, {"P12"}, {"deg"}, {8}, false},
    {119, {"A22"}, {""}, {8}, true},
    {120, {"P22"}, {"deg"}, {8}, false},
    {241, {"S11MAX", "S11MIN", "NCOMP"}, {"", "", ""}, {6, 6, 2}, false},
    {312, {"S11MAX", "S11MIN", "NCOMP"}, {"", "", ""}, {6, 6, 2}, false},
    {261, {"RHO", "DIST"}, {"", "mm"}, {6, 6}, false},
    {328, {"RHO", "DIST"}, {"", "mm"}, {6, 6}, false},
};
constexpr int kDecimals = 3;

const ReadOf* read_of(int statement) {
    for (const ReadOf& r : kReads)
        if (r.statement == statement) return &r;
    return nullptr;
}

using text::shortest;

// A Real as its field prints it, and the Real itself beside it where that
// text reads as another: ".800", "5.574 (Real 5.5743)".
std::string shown(float value, int width, const std::string& unit) {
    std::string edited;
    edit_real(edited, value, width, kDecimals);
    edited.erase(0, std::min(edited.find_first_not_of(' '), edited.size()));
    std::string said = edited + unit;
    float back = 0;
    const std::string plain = edited[0] == '-' ? "-0" + edited.substr(1) : "0" + edited;
    if (edited.find('*') != std::string::npos ||
        std::from_chars(plain.data(), plain.data() + plain.size(), back).ec != std::errc() || back != value)
        said += " (Real " + shortest(value) + ")";
    return said;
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A number of the line as a reader takes it: the numbers stand apart at
// blanks and commas, and at a sign after a digit; a unit or other word is a
// token that is no number.
struct Token {
    std::size_t begin, end;
    bool number;
    double value;
};

// The length of the number at the start of t: a sign, digits with at most
// one point, an exponent after a letter with at least one digit; 0 if there
// is no digit.
std::size_t number_length(std::string_view t, double& value) {
    std::size_t i = t.size() > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < t.size() && (is_digit(t[i]) || (t[i] == '.' && !point)); ++i) {
        if (t[i] == '.') point = true;
        else digits = true;
    }
    if (!digits) return 0;
    if (i + 1 < t.size() && is_exponent_letter(t[i])) {
        std::size_t j = i + 1;
        if (t[j] == '+' || t[j] == '-') ++j;
        if (j < t.size() && is_digit(t[j])) {
            for (i = j; i < t.size() && is_digit(t[i]); ++i) {
            }
        }
    }
    std::string c(t.substr(0, i));
    for (char& ch : c)
        if (is_exponent_letter(ch)) ch = 'e';
    value = std::strtod(c.c_str(), nullptr);
    return i;
}

std::vector<Token> tokens_of(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_blank(line[i]) || line[i] == ',') {
            ++i;
            continue;
        }
        double value = 0;
        const std::size_t n = number_length(line.substr(i), value);
        if (n > 0) {
            tokens.push_back({i, i + n, true, value});
            i += n;
            continue;
        }
        // A word, up to the next blank, comma or number's sign.
        const std::size_t begin = i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != ',' &&
               !(i > begin && (line[i] == '+' || line[i] == '-' || is_digit(line[i]))))
            ++i;
        if (i == begin) ++i;
        tokens.push_back({begin, i, false, 0});
    }
    return tokens;
}

// The columns of a field and what they hold, without its closing comma.
std::string_view field_chars(std::string_view line, const FieldFacts& f) {
    const std::size_t end = std::min(f.end - (f.ended_by_comma ? 1 : 0), line.size());
    return f.begin < end ? line.substr(f.begin, end - f.begin) : std::string_view();
}

// A sign after a digit inside a field starts an exponent.
bool sign_starts_exponent(std::string_view t) {
    for (std::size_t i = 1; i < t.size(); ++i)
        if ((t[i] == '+' || t[i] == '-') && (is_digit(t[i - 1]) || t[i - 1] == '.')) return true;
    return false;
}

// The tokens that have characters in a field's columns.
int tokens_in(const std::vector<Token>& tokens, const FieldFacts& f, std::size_t line_size) {
    const std::size_t end = std::min(f.end, line_size);
    int n = 0;
    for (const Token& t : tokens)
        if (t.begin < end && t.end > f.begin) ++n;
    return n;
}

// What the fields of a read would take from the line the guide proposes:
// each value in its field's text, a comma after a text that leaves columns
// of its field free, so that the next field starts after it.
struct Proposal {
    std::string line;
    bool ok = false;
};

Proposal proposed(const ReadOf& r, const InItem* items, std::size_t count, const std::vector<double>& meant) {
    Proposal p;
    const std::size_t n = std::min(meant.size(), count);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < n; ++i) {
        std::string text;
        if (items[i].kind == OutItem::Kind::real) {
            if (std::isinf(field_value(meant[i], {r.widths[i], kDecimals}))) return p;
            text = field_text(meant[i], {r.widths[i], kDecimals});
        } else {
            if (meant[i] != std::trunc(meant[i]) || std::fabs(meant[i]) > 1e9) return p;
            text = std::to_string(static_cast<long>(meant[i]));
            if (static_cast<int>(text.size()) > r.widths[i]) return p;
        }
        texts.push_back(text);
    }
    p.line = line_of_fields(texts, r.widths);
    // The proposal must read as meant, or it is not made.
    FieldCursor cursor(p.line);
    for (std::size_t i = 0; i < count; ++i) {
        const double want = i < n ? meant[i] : 0;
        if (items[i].kind == OutItem::Kind::real) {
            float v;
            if (!read_real_field(cursor, r.widths[i], kDecimals, v) || v != field_value(want, {r.widths[i], kDecimals}))
                return p;
        } else if (items[i].kind == OutItem::Kind::integer) {
            int v;
            if (!read_integer_field(cursor, r.widths[i], v) || v != want) return p;
        }
    }
    p.ok = true;
    return p;
}

// The values meant, as meant: "10 GHz" for a read of one item, "VCE = 3 V,
// IC = 10 mA" for more.
std::string as_said(const ReadOf& r, const std::vector<double>& meant, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < std::min(meant.size(), count); ++i) {
        if (i > 0) s += ", ";
        if (count > 1) s += std::string(r.names[i]) + " = ";
        s += shortest(meant[i]);
        if (r.units[i][0]) s += std::string(" ") + r.units[i];
    }
    return s;
}

// The values a line is meant to read as: those supplied with it, else its
// numbers as a reader takes them.
std::vector<double> meant_values(const std::optional<std::vector<double>>& expected, const std::vector<Token>& tokens) {
    if (expected) return *expected;
    std::vector<double> meant;
    for (const Token& t : tokens)
        if (t.number) meant.push_back(t.value);
    return meant;
}

// Whether the items hold what the values meant read as in their fields
// (zero where no value is meant).
bool reads_as_meant(const ReadOf& r, const InItem* items, std::size_t count, const std::vector<double>& meant) {
    if (meant.size() > count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const double want = i < meant.size() ? meant[i] : 0;
        if (items[i].kind == OutItem::Kind::real && *items[i].real != field_value(want, {r.widths[i], kDecimals}))
            return false;
        if (items[i].kind == OutItem::Kind::integer && *items[i].integer != want) return false;
    }
    return true;
}

// Why a field refused its text.
std::string refusal_reason(const InItem& item, std::string_view chars, int tokens) {
    bool letter = false;
    int points = 0;
    for (char c : chars) {
        if (c == '.') ++points;
        if (!is_digit(c) && !is_blank(c) && c != '.' && c != '+' && c != '-' && !is_exponent_letter(c)) letter = true;
    }
    if (letter) return "letters are no part of a number";
    if (tokens > 1) return "a blank does not separate two numbers, a comma does";
    if (item.kind == OutItem::Kind::integer)
        return points > 0 ? "the field takes a whole number, without a point" : "the field takes a whole number";
    if (points > 1) return "a number has one decimal point";
    double value = 0;
    std::string compact;
    for (char c : chars)
        if (!is_blank(c)) compact += c;
    if (number_length(compact, value) == compact.size() && std::fabs(value) > 3.4028234663852886e38)
        return "beyond the Real range (about 3.4E38)";
    return "its signs and exponent letters do not form a number";
}

}  // namespace

std::optional<std::vector<double>> GuidedReads::next_expected() {
    if (expected_.empty()) return std::nullopt;
    std::vector<double> v = std::move(expected_.front());
    expected_.pop_front();
    return v;
}

void GuidedReads::after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                             std::size_t count) {
    const std::optional<std::vector<double>> expected = next_expected();
    const ReadOf* r = read_of(Session::current().statement);
    if (!r) return;
    count = std::min<std::size_t>(count, 3);
    std::string said = "  read: ";
    for (std::size_t i = 0; i < count; ++i) {
        const InItem& item = items[i];
        const std::string unit = r->units[i][0] ? std::string(" ") + r->units[i] : "";
        if (i > 0) said += ", ";
        said += std::string(r->names[i]) + " = ";
        switch (item.kind) {
            case OutItem::Kind::text: said += "'" + std::string(item.text, item.length) + "'"; break;
            case OutItem::Kind::integer:
                said += std::to_string(*item.integer);
                if (r->statement == 90) said += " (" + configuration(*item.integer) + ")";
                break;
            case OutItem::Kind::real: said += shown(*item.real, r->widths[i], unit); break;
        }
    }
    std::string hints;
    auto hint = [&](const std::string& h) { hints += "  hint: " + h + "\n"; };
    if (r->statement == 44) {
        if (line.size() > 10) hint("only the first 10 characters are kept");
        out_ << said << "\n" << hints << std::flush;
        return;
    }

    const std::vector<Token> tokens = tokens_of(line);
    const std::vector<double> meant = meant_values(expected, tokens);
    // What the statement did not read of the line.
    const std::size_t used = count > 0 ? facts[count - 1].end : 0;
    std::string_view rest = used < line.size() ? line.substr(used) : std::string_view();
    if (rest.find_first_not_of(" \t,") == std::string_view::npos) rest = {};

    const bool as_meant = reads_as_meant(*r, items, count, meant);
    std::vector<std::string> reasons;
    if (!as_meant) {
        bool blank_told = false;
        for (std::size_t i = 0; i < count; ++i) {
            const InItem& item = items[i];
            const FieldFacts& f = facts[i];
            const std::string name = r->names[i];
            const std::string_view chars = field_chars(line, f);
            // The field's last column fell inside the number: the rest of it
            // is left for the next field, or not read at all.
            const bool cut = !f.ended_by_comma && f.end < line.size() && !is_blank(line[f.end]) && line[f.end] != ',';
            if (cut) reasons.push_back(name + "'s field ends at column " + std::to_string(f.end) +
                                       " inside the number: only '" + std::string(chars) + "' was read");
            const double want = i < meant.size() ? meant[i] : 0;
            const bool right = item.kind == OutItem::Kind::real
                                   ? *item.real == field_value(want, {r->widths[i], kDecimals})
                                   : *item.integer == want;
            if (right || chars.find_first_not_of(" \t") == std::string_view::npos) continue;
            bool told = cut;
            if (tokens_in(tokens, f, line.size()) > 1 && chars.find_first_of(" \t") != std::string_view::npos) {
                if (!blank_told)
                    reasons.push_back("a blank does not separate two numbers, a comma does: " + name + "'s " +
                                      columns(f.begin, std::min(f.end, line.size())) + " read '" + std::string(chars) +
                                      "' as one");
                blank_told = told = true;
            } else if (f.blanks_as_zeros) {
                reasons.push_back("blanks inside " + name + "'s " + columns(f.begin, f.end) + " count as zeros");
                told = true;
            }
            if (f.implied_point) {
                reasons.push_back("no decimal point in " + name + ": the field's implied point applies");
                told = true;
            }
            if (item.kind == OutItem::Kind::real && sign_starts_exponent(chars)) {
                reasons.push_back("the sign inside " + name + "'s field starts an exponent");
                told = true;
            }
            if (!told) reasons.push_back(name + "'s " + columns(f.begin, std::min(f.end, line.size())) + " read '" + std::string(chars) + "'");
        }
    }
    if (!rest.empty()) {
        std::string h = "the rest of the line, '" + std::string(rest) + "', is not read";
        if (r->amplitude) h += ": the phase is read from the next line";
        reasons.push_back(h);
    }
    std::string instead;  // the line to type, and what it reads as
    if (!as_meant) {
        if (r->amplitude && meant.size() == 2) {
            const Proposal p = proposed(*r, items, count, {meant[0]});
            const std::string phase = field_text(meant[1], {r->widths[0], kDecimals});
            if (p.ok && !std::isinf(field_value(meant[1], {r->widths[0], kDecimals})))
                instead = "type " + p.line + " for " + r->names[0] + " and " + phase + " on the next line for P" +
                          (r->names[0] + 1);
        } else if (meant.size() <= count) {
            const Proposal p = proposed(*r, items, count, meant);
            if (p.ok && p.line != line) instead = "type " + p.line + " for " + as_said(*r, meant, count);
        }
    }
    if (reasons.size() == 1 && !instead.empty()) {
        hint(reasons[0] + "; " + instead);
    } else {
        for (const std::string& h : reasons) hint(h);
        if (!instead.empty()) hint(instead);
    }
    out_ << said << "\n" << hints << std::flush;
}

void GuidedReads::refused(std::string_view line, const InItem* items, const FieldFacts* facts, std::size_t read,
                          std::size_t count) {
    const std::optional<std::vector<double>> expected = next_expected();
    const ReadOf* r = read_of(Session::current().statement);
    if (!r || read >= 3) return;
    count = std::min<std::size_t>(count, 3);
    const std::vector<Token> tokens = tokens_of(line);
    const std::vector<double> meant = meant_values(expected, tokens);
    const FieldFacts& f = facts[read];
    const std::string_view chars = field_chars(line, f);
    std::string hints = "  hint: " + std::string(r->names[read]) + "'s field, " +
                        columns(f.begin, std::max(f.begin + 1, std::min(f.end, line.size()))) + ", holds '" +
                        std::string(chars) + "': " +
                        refusal_reason(items[read], chars, tokens_in(tokens, f, line.size())) +
                        "; the run ends here\n";
    if (meant.size() <= count) {
        const Proposal p = proposed(*r, items, count, meant);
        if (p.ok) hints += "  hint: type " + p.line + " for " + as_said(*r, meant, count) + "\n";
    }
    out_ << hints << std::flush;
}

}  // namespace mirdal::guide
