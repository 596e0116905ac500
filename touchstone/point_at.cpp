// One frequency of a file: its point, or the interpolation between the two
// points around it; and a whole file read once.
#include <algorithm>
#include <cmath>

#include "touchstone/text.h"
#include "touchstone/touchstone.h"

namespace mirdal::touchstone {
namespace {

// An angle in degrees brought into (-180, 180].
double principal(double deg) {
    // The remainder lies in [-180, 180], so only -180 has to be folded: 190 becomes -170, and 540
    // gives -180 and so 180.
    const double r = std::remainder(deg, 360.0);
    return r == -180 ? 180 : r;
}

// Linear in magnitude, and in phase along the shorter way round from a to b.
MagAngle between(const MagAngle& a, const MagAngle& b, double t) {
    // The turn is at most 180 degrees either way. From 170 to -170 the raw difference of -340
    // becomes 20, so t = 0.5 gives 180 and not 0.
    const double turn = std::remainder(b.deg - a.deg, 360.0);
    return {a.mag + t * (b.mag - a.mag), principal(a.deg + t * turn)};
}

}  // namespace

// The tolerance is relative, about 1e-11 GHz at 10 GHz, and absorbs the rounding of unit
// conversion. Zero matches only zero.
bool same_frequency(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b)); }

// The two frequencies must differ, or t divides by zero. t is not clamped, so keeping ghz between
// them is up to the caller.
NetworkPoint interpolated(const NetworkPoint& below, const NetworkPoint& above, double ghz) {
    const double t = (ghz - below.freq_ghz) / (above.freq_ghz - below.freq_ghz);
    return {ghz,
            between(below.s11, above.s11, t),
            between(below.s21, above.s21, t),
            between(below.s12, above.s12, t),
            between(below.s22, above.s22, t),
            above.line};
}

Bracket bracket_of(const std::vector<NetworkPoint>& points, double f) {
    // The binary search needs points in rising frequency; it finds the first one not below f.
    const auto at = std::lower_bound(points.begin(), points.end(), f,
                                     [](const NetworkPoint& p, double x) { return p.freq_ghz < x; });
    const auto above = static_cast<std::size_t>(at - points.begin());
    auto only = [](std::size_t i) { return Bracket{i, i}; };
    // A point equal to f within rounding may fall on either side of it, so both neighbours are
    // tried before f counts as lying between them.
    if (above < points.size() && same_frequency(points[above].freq_ghz, f)) return only(above);
    if (above > 0 && same_frequency(points[above - 1].freq_ghz, f)) return only(above - 1);
    // Outside the range the nearest end point stands in, without an error, unlike in PointFinder.
    // The points must not be empty, as the index returned is used unchecked.
    if (above == 0) return only(0);
    if (above == points.size()) return only(points.size() - 1);
    return {above - 1, above};
}

NetworkPoint point_at(const std::vector<NetworkPoint>& points, double f) {
    const Bracket b = bracket_of(points, f);
    // Equal indices give the stored point with its own frequency, not f, and keep interpolated()
    // from dividing by zero.
    return b.below == b.above ? points[b.below] : interpolated(points[b.below], points[b.above], f);
}

NoisePoint interpolated(const NoisePoint& below, const NoisePoint& above, double ghz) {
    const double t = (ghz - below.freq_ghz) / (above.freq_ghz - below.freq_ghz);
    const MagAngle gopt = between({below.gopt_mag, below.gopt_deg}, {above.gopt_mag, above.gopt_deg}, t);
    // Rn is interpolated as it stands and the reference is taken from above, so both points must
    // share one reference impedance.
    return {ghz,
            below.nfmin_db + t * (above.nfmin_db - below.nfmin_db),
            gopt.mag,
            gopt.deg,
            below.rn + t * (above.rn - below.rn),
            above.line,
            above.reference_ohm};
}

namespace {

// The point at ghz among the points of a file, seen one after the other.
class PointFinder {
public:
    explicit PointFinder(double ghz) : ghz_(ghz) {}
    void see(const NetworkPoint& p) {
        if (!any_) first_ = p.freq_ghz;
        // A match within rounding goes first, so a point a hair above ghz_ is returned as it is
        // and not interpolated.
        if (!have_ && same_frequency(p.freq_ghz, ghz_)) {
            found_ = p;
            have_ = true;
        } else if (!have_ && any_ && previous_.freq_ghz < ghz_ && ghz_ < p.freq_ghz) {
            found_ = interpolated(previous_, p, ghz_);
            below_ = previous_;
            above_ = p;
            have_ = between_points_ = true;
        }
        // Updated last, since the test above needs the point before p. After the last call it
        // holds the upper end of the range for the error.
        previous_ = p;
        any_ = true;
    }
    // Once the whole file is seen: the point, or the error naming the range.
    NetworkPoint result(const std::string& name, std::ostream& messages) const {
        if (!have_)
            throw OutsideRange(name + ": " + shortest(ghz_) + " GHz is outside the file's range " + shortest(first_) +
                                   " to " + shortest(previous_.freq_ghz) + " GHz",
                               0);
        if (between_points_)
            messages << name << ": note: " << shortest(ghz_) << " GHz lies between the file's points at "
                     << shortest(below_.freq_ghz) << " and " << shortest(above_.freq_ghz) << " GHz (lines "
                     << below_.line << " and " << above_.line
                     << "): S-parameters interpolated linearly in magnitude and phase\n";
        return found_;
    }

private:
    double ghz_;
    // below_ and above_ are set only when between_points_ is, for the note in result().
    NetworkPoint previous_{}, found_{}, below_{}, above_{};
    bool any_ = false, have_ = false, between_points_ = false;
    double first_ = 0;
};

}  // namespace

NetworkPoint point_at(Reader& r, double ghz, std::ostream& messages) {
    PointFinder finder(ghz);
    // Reading goes on after the point is found, so an error further down the file still throws.
    for (NetworkPoint p; r.next(p);) finder.see(p);
    return finder.result(r.name(), messages);
}

NetworkPoint point_at(const File& file, double ghz, std::ostream& messages) {
    PointFinder finder(ghz);
    for (const NetworkPoint& p : file.points) finder.see(p);
    return finder.result(file.name, messages);
}

void read_into(Reader& reader, File& file) {
    file.name = reader.name();
    // Both handlers must be set before the first next(), which calls them as it reads. They refer
    // to file, which must therefore outlive any further reading.
    reader.on_noise([&file](const NoisePoint& n) { file.noise.push_back(n); });
    reader.on_comment([&file](std::string_view c) { file.comments.emplace_back(c); });
    for (NetworkPoint p; reader.next(p);) file.points.push_back(p);
    // Complete only after the loop, because noise data follow the network data.
    file.noise_left_out = reader.noise_left_out();
}

File read_file(const std::string& path, std::ostream& messages) {
    Reader reader(path, messages);
    File file;
    read_into(reader, file);
    return file;
}

File read_file(std::string name, std::string_view bytes, std::ostream& messages) {
    Reader reader(std::move(name), bytes, messages);
    File file;
    read_into(reader, file);
    return file;
}

}  // namespace mirdal::touchstone
