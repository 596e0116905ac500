// One frequency of a file: its point, or the interpolation between the two
// points around it.
#include <cmath>

#include "touchstone/text.h"
#include "touchstone/touchstone.h"

namespace mirdal::touchstone {
namespace {

bool same_frequency(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b)); }

// An angle in degrees brought into (-180, 180].
double principal(double deg) {
    const double r = std::remainder(deg, 360.0);
    return r == -180 ? 180 : r;
}

// Linear in magnitude, and in phase along the shorter way round from a to b.
MagAngle between(const MagAngle& a, const MagAngle& b, double t) {
    const double turn = std::remainder(b.deg - a.deg, 360.0);
    return {a.mag + t * (b.mag - a.mag), principal(a.deg + t * turn)};
}

}  // namespace

NetworkPoint point_at(Reader& r, double ghz, std::ostream& messages) {
    NetworkPoint p{}, previous{}, found{}, below{}, above{};
    bool any = false, have = false, interpolated = false;
    double first = 0;
    while (r.next(p)) {
        if (!any) first = p.freq_ghz;
        if (!have && same_frequency(p.freq_ghz, ghz)) {
            found = p;
            have = true;
        } else if (!have && any && previous.freq_ghz < ghz && ghz < p.freq_ghz) {
            const double t = (ghz - previous.freq_ghz) / (p.freq_ghz - previous.freq_ghz);
            found = {ghz,
                     between(previous.s11, p.s11, t),
                     between(previous.s21, p.s21, t),
                     between(previous.s12, p.s12, t),
                     between(previous.s22, p.s22, t),
                     p.line};
            below = previous;
            above = p;
            have = interpolated = true;
        }
        previous = p;
        any = true;
    }
    // The whole file has been read: now the outcome.
    if (!have)
        throw Error(r.name() + ": " + shortest(ghz) + " GHz is outside the file's range " + shortest(first) + " to " +
                        shortest(previous.freq_ghz) + " GHz",
                    0);
    if (interpolated)
        messages << r.name() << ": note: " << shortest(ghz) << " GHz lies between the file's points at "
                 << shortest(below.freq_ghz) << " and " << shortest(above.freq_ghz) << " GHz (lines " << below.line
                 << " and " << above.line << "): S-parameters interpolated linearly in magnitude and phase\n";
    return found;
}

}  // namespace mirdal::touchstone
