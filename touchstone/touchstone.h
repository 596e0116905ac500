#pragma once
// The Touchstone reader: measured two-port data from version 1 (.s2p) and
// version 2 files, as S-parameters in a 50 ohm system, one frequency at a
// time. The file is read in fixed-size blocks and nothing of it is kept, so
// memory stays bounded whatever its size.
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirdal::touchstone {

struct MagAngle {
    double mag;  // magnitude
    double deg;  // angle in degrees
};

struct NetworkPoint {
    // The file's frequency in GHz, from the file's number by one correctly
    // rounded operation (GHz: as is; MHz: /1e3; kHz: /1e6; Hz: /1e9).
    double freq_ghz;
    // S-parameters in a 50 ohm system. For S data in MA at 50 ohm these are
    // the file's numbers exactly; DB gives 10^(dB/20) with the file's angle;
    // RI gives hypot and atan2; converted and renormalised values go through
    // double complex arithmetic.
    MagAngle s11, s21, s12, s22;
    long line;  // the line where this data set began
};

// A line of the noise parameters, as the file gives it. |Gopt| and its angle
// are relative to the file's reference impedance; in version 1 files Rn is
// normalised to that reference too (divided by R), and is kept so.
struct NoisePoint {
    double freq_ghz;  // converted like NetworkPoint::freq_ghz
    double nfmin_db;
    double gopt_mag;
    double gopt_deg;
    double rn;
    long line;
    // The file's reference impedance (port 1's), in ohm.
    double reference_ohm = 50;
};

// A file that cannot be opened or read, or that is malformed. what() is the
// whole message, "FILE:LINE: message" (FILE as the user named it, each
// control character of it shown as '?'), or
// "FILE: message" where no line applies; line() is 0 then.
class Error : public std::runtime_error {
public:
    Error(const std::string& message, long line, int error_number = 0)
        : std::runtime_error(message), line_(line), error_number_(error_number) {}
    long line() const { return line_; }
    // The system's errno where the file could not be opened or read, else 0.
    int error_number() const { return error_number_; }

private:
    long line_;
    int error_number_;
};

// point_at's frequency outside the file's range.
class OutsideRange : public Error {
public:
    using Error::Error;
};

// The rule of a physical two-port's noise that a noise line breaks, in
// words, or empty where it breaks none: Rn >= 0, 0 <= |Gamma_opt| < 1,
// NFmin >= 0 dB, and a noise correlation matrix that is positive
// semidefinite, 4 Rn Gopt >= Fmin - 1 (Rn and Gopt normalised to the same
// reference, Fmin a ratio).
std::string unphysical_noise(const NoisePoint& n);

using NoiseHandler = std::function<void(const NoisePoint&)>;
// The text of a comment after its '!', to the end of its line.
using CommentHandler = std::function<void(std::string_view)>;

class Reader {
public:
    // messages receives warnings ("FILE:LINE: warning: ...") and notes
    // ("FILE: note: ..."), one line each.
    Reader(const std::string& path, std::ostream& messages);  // open failure -> Error
    // The bytes of a file named name; they must outlive the reader.
    Reader(std::string name, std::string_view bytes, std::ostream& messages);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next network point; false at the end of the network data, once the
    // whole file has been checked. Throws Error, and again on every later
    // call once it has.
    bool next(NetworkPoint& p);
    // Each line of the noise parameters, as it is read and checked: the noise
    // block follows the network data, so it arrives during the call of next()
    // that returns false. Without a handler they are checked and dropped. A
    // line that is not physical (see unphysical_noise) never reaches it: it is
    // left out with a warning naming its line and the rule it breaks.
    void on_noise(NoiseHandler handler);
    // The noise lines left out so far as not physical, in the file's order.
    const std::vector<NoisePoint>& noise_left_out() const;
    // Each comment of the file in order, whole-line and trailing ones alike,
    // as its line is read.
    void on_comment(CommentHandler handler);
    // The file's name as the messages show it.
    const std::string& name() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A whole file, read once: its points in file order, its noise lines, the
// text of each of its comments (after the '!') in order, and its name as
// the messages show it.
struct File {
    std::string name;
    std::vector<NetworkPoint> points;
    std::vector<NoisePoint> noise;
    std::vector<NoisePoint> noise_left_out;  // the lines that are not physical, not in noise
    std::vector<std::string> comments;
};

// Reads the whole file at path, or the bytes of a file named name: Error
// as the Reader throws it.
File read_file(const std::string& path, std::ostream& messages);
File read_file(std::string name, std::string_view bytes, std::ostream& messages);
// What read_file does, into file as it reads: after an Error, file holds
// what came before it.
void read_into(Reader& reader, File& file);

// The S-parameters at ghz: the file's point where ghz equals its frequency
// within a relative 1e-12, otherwise linear interpolation in magnitude and in
// unwrapped phase between the neighbours (a note on messages says so). A
// frequency outside the file's range is an OutsideRange naming the range. An
// interpolated point has freq_ghz = ghz and the line of the later neighbour.
// From a Reader, streaming through the file and keeping only the two
// neighbouring points; the whole file is read, so a malformed file is an
// error even after the point.
NetworkPoint point_at(Reader& r, double ghz, std::ostream& messages);
NetworkPoint point_at(const File& file, double ghz, std::ostream& messages);

// The rules of point_at for points already read: whether two frequencies
// are the same point, and the point at ghz between the neighbours below and
// above it.
bool same_frequency(double a, double b);
NetworkPoint interpolated(const NetworkPoint& below, const NetworkPoint& above, double ghz);
// The point at ghz of points already read (in rising frequency): the point
// at that frequency, between two points their interpolation, and beyond
// either end the end point.
NetworkPoint point_at(const std::vector<NetworkPoint>& points, double ghz);
// The indices point_at takes there: the point at ghz, or beyond either end
// the end point (below == above), else the two around it.
struct Bracket {
    std::size_t below, above;
};
Bracket bracket_of(const std::vector<NetworkPoint>& points, double ghz);
// The noise parameters at ghz between two noise lines: linear in NFmin (dB),
// |Gopt| and Rn, and in Gopt's angle along the shorter way round.
NoisePoint interpolated(const NoisePoint& below, const NoisePoint& above, double ghz);

}  // namespace mirdal::touchstone
