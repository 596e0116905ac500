/*
 * Turns a frequency outside the line model's dispersion range into warning text, empty when there
 * is nothing to warn of, and prints the built-in line's warning during a guided run.
 */
#include "guide/line_range.h"

#include <cstdio>

#include "microstrip/line.h"

namespace mirdal::guide {

std::string line_range_warning(const MicrostripLine* line, double freq_ghz) {
    // The pointer is still tested below, since null also selects the wording.
    const MicrostripLine& l = line ? *line : kBuiltinLine;
    if (microstrip::within_dispersion_range(l, freq_ghz)) return {};
    char text[320];
    std::snprintf(text, sizeof text,
                  "FREQ %g GHz lies beyond the range of the line model (above 0 and up to %.4g GHz on %s): the wavelength "
                  "and every distance of the design are not physical there",
                  freq_ghz, microstrip::dispersion_range_end_ghz(l), line ? "this line" : "the built-in line");
    return text;
}

std::string strip_range_warning(const MicrostripLine* line, double z0, double freq_ghz, const std::string& what) {
    const MicrostripLine& l = line ? *line : kBuiltinLine;
    const MicrostripLine strip = microstrip::strip_on(l, z0);
    // With range ends of 20 GHz for l and 15 GHz for the strip, 17 GHz warns here, while 12 and 25
    // return empty.
    if (!microstrip::within_dispersion_range(l, freq_ghz) || microstrip::within_dispersion_range(strip, freq_ghz, z0))
        return {};
    char text[320];
    // A long what is cut to fit the buffer, not written past it.
    std::snprintf(text, sizeof text,
                  "FREQ %g GHz lies beyond the range of the line model for %s, %.4g ohm (above 0 and up to %.4g GHz on "
                  "%s): its length is not physical there",
                  freq_ghz, what.c_str(), z0, microstrip::dispersion_range_end_ghz(strip, z0),
                  line ? "this substrate" : "the built-in substrate");
    return text;
}

void LineRangeWatch::after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                                std::size_t count) {
    // Forwarded before the filter below, so next sees every read and its notes precede the
    // warning.
    if (next_) next_->after_read(line, items, facts, count);
    // Checking count and kind first keeps the dereference of real valid.
    if (Session::current().statement != 59 || count != 1 || items[0].kind != OutItem::Kind::real) return;
    const std::string warning = line_range_warning(nullptr, *items[0].real);
    if (!warning.empty()) out_ << "  warning: " << warning << "\n" << std::flush;
}

}  // namespace mirdal::guide
