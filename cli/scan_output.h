#pragma once
// What `mirdal scan` writes for its rows: the text table, the CSV, and what
// both say about how the scan was made.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "points/scan.h"

namespace mirdal::cli {

// The quantities of a row, in the order of the wide table and the CSV.
inline constexpr std::size_t kScanColumns = 21;

// How a scan was made: the configuration code of the measurement, the line
// of the guide wavelength and the program, each as text.
struct Provenance {
    std::string configuration;  // "2 (common emitter or source)"
    std::string line;           // "built-in, ER 9.8, H 0.635 mm" or "ER 3.55, H 0.508 mm"
    std::string program;        // "mirdal 1.1.0"
};
Provenance provenance_of(int config, const MicrostripLine* line);

// A value as the table shows it: three decimals rounded half away from zero,
// as the run's fields round them, with the zero before the point, the sign
// of every negative value and every digit before the point.
std::string table_number(Real value);

// The text table of one file after another. By default a row shows the
// columns of its branch only (K < 1: FREQ, WLG, K and both ports' GNMAX, BG,
// B0, DIST; K >= 1: FREQ, WLG, K, GAV and the three loads' BTOT and GMAXL)
// under the heading of that column set, repeated where the branch changes;
// wide shows every column under one heading. A column is as wide as the
// widest value of the rows under its heading: the rows of a branch are held
// back up to kLookahead at a time, so that the heading fits them, and where
// a later value needs more, the column widens under a repeated heading.
class ScanTable {
public:
    static constexpr std::size_t kWidth = 100;  // the default table's lines fit this
    static constexpr std::size_t kLookahead = 64;

    // range: where the scan keeps only some of the points, which ("between 4
    // GHz and 5 GHz"), for the title; else empty.
    explicit ScanTable(bool wide, std::string range = "") : wide_(wide), range_(std::move(range)) {}
    void begin_file(std::string& out, std::string_view file, const Provenance& how);
    void row(std::string& out, const points::ScanRow& row);
    // The rows held back, at once.
    void flush(std::string& out);
    void end_file(std::string& out);

    struct Layout;

private:
    struct Line {
        std::array<std::string, kScanColumns> cells;
        std::string status;
    };
    void heading(std::string& out, const Layout& layout);
    void line(std::string& out, const Line& l) const;

    bool wide_;
    std::string range_;
    const Layout* current_ = nullptr;  // the last heading's
    const Layout* held_layout_ = nullptr;
    std::vector<Line> held_;
    std::array<int, kScanColumns> widths_{}, heading_widths_{};
};

// CSV: the header row, and one row per point (RFC 4180, CR LF): the file's
// name as csv_quoted gives it, the provenance cells as csv_provenance gives
// them (configuration, line, program), every value and the status.
void csv_header(std::string& out);
std::string csv_quoted(std::string_view field);
std::string csv_provenance(const Provenance& how);
void csv_row(std::string& out, std::string_view quoted_file, const points::ScanRow& row, std::string_view provenance);

}  // namespace mirdal::cli
