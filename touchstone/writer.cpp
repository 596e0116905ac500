/*
 * Builds the file in one string, comments, option line, network lines, then any noise lines,
 * keeping the caller's order and values as given.
 */
#include "touchstone/writer.h"

#include "touchstone/text.h"

namespace mirdal::touchstone {

namespace {

void put_numbers(std::string& out, std::initializer_list<double> values) {
    // Empty only before the first number, so a line neither starts nor ends with a space.
    const char* separator = "";
    for (double v : values) {
        out += separator;
        out += shortest(v);
        separator = " ";
    }
    out += '\n';
}

}  // namespace

std::string version1_file(const std::vector<std::string>& comments, const std::vector<NetworkPoint>& points,
                          const std::vector<NoisePoint>& noise) {
    std::string out;
    for (const std::string& c : comments) {
        out += "! ";
        // A line end inside a comment would start a new line without its '!', to be read as data.
        // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as
        // control characters.
        for (char ch : c) out += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f ? '?' : ch;
        out += '\n';
    }
    out += "# GHz S MA R 50\n";
    for (const NetworkPoint& p : points)
        put_numbers(
            out, {p.freq_ghz, p.s11.mag, p.s11.deg, p.s21.mag, p.s21.deg, p.s12.mag, p.s12.deg, p.s22.mag, p.s22.deg});
    if (!noise.empty()) {
        out += "! Noise parameters: FREQ (GHz) NFmin (dB) |Gopt| <Gopt (degrees) Rn/50\n";
        for (const NoisePoint& n : noise) put_numbers(out, {n.freq_ghz, n.nfmin_db, n.gopt_mag, n.gopt_deg, n.rn});
    }
    return out;
}

}  // namespace mirdal::touchstone
