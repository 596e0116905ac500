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
// a later value needs more, a repeated heading fits the rows held back then.
class ScanTable {
public:
    static constexpr std::size_t kWidth = 100;  // the default table's lines fit this
    static constexpr std::size_t kLookahead = 64;

    // range: where the scan keeps only some of the points, which ("between 4
    // GHz and 5 GHz"), for the title; else empty.
    explicit ScanTable(bool wide, std::string range = "") : wide_(wide), range_(std::move(range)) {
        held_.reserve(kLookahead);  // never moved: a held row's texts point into its cells
    }
    // counted: what --fragile's counts rest on, a line of its own where given.
    void begin_file(std::string& out, std::string_view file, const Provenance& how, const std::string& counted = "");
    // The texts of a row's values and its status, which the table lays out:
    // made apart from it, on any thread, and handed to row().
    static void cells(std::string& out, const points::PointDesign& row);
    void row(std::string& out, const points::PointDesign& row, std::string_view cells);
    void row(std::string& out, const points::PointDesign& row);
    // The rows held back, at once.
    void flush(std::string& out);
    void end_file(std::string& out);

    struct Layout;

private:
    // A row held back: its cells as cells() makes them, and where each
    // column's text lies in them (none: no value there).
    struct Line {
        std::string cells;
        std::array<std::string_view, kScanColumns> texts;
        std::string_view status;
    };
    void heading(std::string& out, const Layout& layout);
    void line(std::string& out, const Line& l) const;

    bool wide_;
    std::string range_;
    const Layout* current_ = nullptr;  // the last heading's
    const Layout* held_layout_ = nullptr;
    // The rows held back are the first held_count_ of held_, whose storage
    // is kept for the next rows.
    std::vector<Line> held_;
    std::size_t held_count_ = 0;
    // The widths the held rows need, and those of the heading in force.
    std::array<int, kScanColumns> widths_{}, heading_widths_{};
};

// The end of a row's status with scan --fragile: "; fragile", "; not
// fragile", "; no design starts", "; cannot be judged"; else empty.
std::string fragile_status(const points::PointDesign& row);

// CSV: the header row, and one row per point (RFC 4180, CR LF): the file's
// name as csv_quoted gives it, the provenance cells as csv_provenance gives
// them (configuration, line, program), every value and the status; with
// scan --fragile, the fragile mark after it: yes, no, or empty where no
// design starts.
void csv_header(std::string& out, bool fragile = false);
std::string csv_quoted(std::string_view field);
std::string csv_provenance(const Provenance& how);
void csv_row(std::string& out, std::string_view quoted_file, const points::PointDesign& row, std::string_view provenance,
             bool fragile_column = false);

}  // namespace mirdal::cli
