// One frequency of a file: its point, or the interpolation between the two
// points around it.
#include <algorithm>
#include <cmath>

#include "touchstone/text.h"
#include "touchstone/touchstone.h"

namespace mirdal::touchstone {
namespace {

// An angle in degrees brought into (-180, 180].
double principal(double deg) {
    // The remainder lies in [-180, 180] and a tie goes to the even multiple: 540 leaves -180,
    // which the next line turns into 180, while 180 stays 180.
    const double r = std::remainder(deg, 360.0);
    return r == -180 ? 180 : r;
}

// Linear in magnitude, and in phase along the shorter way round from a to b.
MagAngle between(const MagAngle& a, const MagAngle& b, double t) {
    // From 170 to -170 degrees the raw difference is -340, the turn 20; halfway the phase is 180,
    // not 0.
    const double turn = std::remainder(b.deg - a.deg, 360.0);
    return {a.mag + t * (b.mag - a.mag), principal(a.deg + t * turn)};
}

}  // namespace

// The tolerance is relative, so a frequency that picked up rounding in a unit conversion still
// matches its point. Two zeros match; zero and a nonzero frequency do not.
bool same_frequency(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b)); }

// The two frequencies must differ, since their gap is the divisor. The result carries the upper
// point's line.
NetworkPoint interpolated(const NetworkPoint& below, const NetworkPoint& above, double ghz) {
    const double t = (ghz - below.freq_ghz) / (above.freq_ghz - below.freq_ghz);
    return {ghz,
            between(below.s11, above.s11, t),
            between(below.s21, above.s21, t),
            between(below.s12, above.s12, t),
            between(below.s22, above.s22, t),
            above.line};
}

// Needs a non-empty vector in rising frequency. Outside the range it returns the nearest end
// point, where the Reader overload throws.
NetworkPoint point_at(const std::vector<NetworkPoint>& points, double f) {
    const auto above = std::lower_bound(points.begin(), points.end(), f,
                                        [](const NetworkPoint& p, double x) { return p.freq_ghz < x; });
    // Rounding can put f just below or just above its point, so both neighbours of the insertion
    // place are tried before interpolating.
    if (above != points.end() && same_frequency(above->freq_ghz, f)) return *above;
    if (above != points.begin() && same_frequency((above - 1)->freq_ghz, f)) return *(above - 1);
    if (above == points.begin()) return points.front();
    if (above == points.end()) return points.back();
    return interpolated(*(above - 1), *above, f);
}

NoisePoint interpolated(const NoisePoint& below, const NoisePoint& above, double ghz) {
    const double t = (ghz - below.freq_ghz) / (above.freq_ghz - below.freq_ghz);
    const MagAngle gopt = between({below.gopt_mag, below.gopt_deg}, {above.gopt_mag, above.gopt_deg}, t);
    return {ghz,
            below.nfmin_db + t * (above.nfmin_db - below.nfmin_db),
            gopt.mag,
            gopt.deg,
            below.rn + t * (above.rn - below.rn),
            above.line,
            above.reference_ohm};
}

// Reads on after the frequency is found, so an error further down the file still throws and
// every_point, if given, receives the whole network data.
NetworkPoint point_at(Reader& r, double ghz, std::ostream& messages, std::vector<NetworkPoint>* every_point) {
    NetworkPoint p{}, previous{}, found{}, below{}, above{};
    bool any = false, have = false, between_points = false;
    double first = 0;
    while (r.next(p)) {
        if (every_point) every_point->push_back(p);
        if (!any) first = p.freq_ghz;
        // Tested before the interval, so a near-match takes the file's own values and gives no
        // note.
        if (!have && same_frequency(p.freq_ghz, ghz)) {
            found = p;
            have = true;
        } else if (!have && any && previous.freq_ghz < ghz && ghz < p.freq_ghz) {
            found = interpolated(previous, p, ghz);
            below = previous;
            above = p;
            have = between_points = true;
        }
        // Moves only after the interval test; after the loop it holds the last point, the upper
        // end of the range in the error.
        previous = p;
        any = true;
    }
    // The whole file has been read: now the outcome.
    if (!have)
        throw OutsideRange(r.name() + ": " + shortest(ghz) + " GHz is outside the file's range " + shortest(first) +
                               " to " + shortest(previous.freq_ghz) + " GHz",
                           0);
    if (between_points)
        messages << r.name() << ": note: " << shortest(ghz) << " GHz lies between the file's points at "
                 << shortest(below.freq_ghz) << " and " << shortest(above.freq_ghz) << " GHz (lines " << below.line
                 << " and " << above.line << "): S-parameters interpolated linearly in magnitude and phase\n";
    return found;
}

}  // namespace mirdal::touchstone
