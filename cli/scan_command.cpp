// `mirdal scan FILE...`: a row per network point, as an aligned table or as
// CSV on standard output, streamed row by row, and optionally a plot.
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "cli/commands.h"
#include "cli/fd_stream.h"
#include "plot/scan_plot.h"
#include "cli/scan.h"
#include "recio/edit.h"

namespace mirdal::cli {

namespace {

using Value = std::optional<Real>;
using plot::PlotPoint;
using plot::ScanPlot;

// A column of the scan: its group, quantity, CSV head, unit and the field
// width the run prints it in (three decimals).
struct Column {
    const char* group;
    const char* name;
    const char* csv_name;
    const char* unit;
    int width;
};

// Conductances and susceptances are normalised to 1/50 ohm, which the unit
// line writes as Y0.
constexpr Column kColumns[] = {
    {"", "FREQ", "FREQ [GHz]", "GHz", 6},
    {"", "WLG", "WLG [mm]", "mm", 6},
    {"", "K", "K", "", 8},
    {"output on port 2", "GNMAX", "GNMAX port 2 [Y0]", "Y0", 8},
    {"output on port 2", "BG", "BG port 2 [Y0]", "Y0", 8},
    {"output on port 2", "B0", "B0 port 2 [Y0]", "Y0", 8},
    {"output on port 2", "DIST", "DIST port 2 [mm]", "mm", 6},
    {"output on port 1", "GNMAX", "GNMAX port 1 [Y0]", "Y0", 8},
    {"output on port 1", "BG", "BG port 1 [Y0]", "Y0", 8},
    {"output on port 1", "B0", "B0 port 1 [Y0]", "Y0", 8},
    {"output on port 1", "DIST", "DIST port 1 [mm]", "mm", 6},
    {"three-admittance network", "GAV", "GAV [Y0]", "Y0", 8},
    {"three-admittance network", "BBC", "BBC [Y0]", "Y0", 8},
    {"three-admittance network", "BEC", "BEC [Y0]", "Y0", 8},
    {"three-admittance network", "BEB", "BEB [Y0]", "Y0", 8},
    {"load B-C", "BTOT", "BTOT base-collector [Y0]", "Y0", 8},
    {"load B-C", "GMAXL", "GMAXL base-collector [Y0]", "Y0", 8},
    {"load E-C", "BTOT", "BTOT emitter-collector [Y0]", "Y0", 8},
    {"load E-C", "GMAXL", "GMAXL emitter-collector [Y0]", "Y0", 8},
    {"load B-E", "BTOT", "BTOT base-emitter [Y0]", "Y0", 8},
    {"load B-E", "GMAXL", "GMAXL base-emitter [Y0]", "Y0", 8},
};
constexpr std::size_t kColumnCount = std::size(kColumns);

// The row's value in each column, where the quantity applies.
std::array<Value, kColumnCount> values_of(const ScanRow& r) {
    std::array<Value, kColumnCount> v{};
    if (r.has_frequency) v[0] = r.FREQ;
    if (r.has_wavelength) v[1] = r.WLG;
    if (r.has_k) v[2] = r.K;
    std::size_t at = 3;
    for (const PortResult* p : {&r.port2, &r.port1}) {
        if (p->done) {
            v[at] = p->GNMAX;
            v[at + 1] = p->BG;
            v[at + 2] = p->B0;
            v[at + 3] = p->DIST;
        }
        at += 4;
    }
    if (r.has_gav) v[11] = r.GAV;
    if (r.has_network) {
        v[12] = r.BBC;
        v[13] = r.BEC;
        v[14] = r.BEB;
    }
    for (int load = 0; load < r.loads.done; ++load) {
        v[15 + 2 * static_cast<std::size_t>(load)] = r.loads.BTOT[load];
        v[16 + 2 * static_cast<std::size_t>(load)] = r.loads.GMAXL[load];
    }
    return v;
}

constexpr int kGap = 2;  // blanks between columns

// Standard output in large blocks; rows are appended and sent as it fills.
class Output {
public:
    ~Output() { flush(); }
    std::string& buffer() { return buffer_; }
    void row_done() {
        if (buffer_.size() >= 1 << 16) flush();
    }
    void flush() {
        if (!buffer_.empty() && !failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
            fail();
        buffer_.clear();
        if (std::fflush(stdout) != 0) fail();
    }
    bool failed() const { return failed_; }
    int error() const { return error_; }  // errno of the failure

private:
    void fail() {
        if (!failed_) error_ = errno;
        failed_ = true;
    }
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

std::string padded(const std::string& s, int width, bool right) {
    const int pad = width - static_cast<int>(s.size());
    if (pad <= 0) return s;
    return right ? std::string(static_cast<std::size_t>(pad), ' ') + s : s + std::string(static_cast<std::size_t>(pad), ' ');
}

// A group's name centred over its columns between dashes.
std::string group_rule(std::string_view name, std::size_t span) {
    if (name.empty()) return std::string(span, ' ');
    const std::size_t text = name.size() + 2;
    if (text + 2 > span) return std::string(name).substr(0, span);
    const std::size_t left = (span - text) / 2, right = span - text - left;
    return std::string(left, '-') + " " + std::string(name) + " " + std::string(right, '-');
}

void table_header(std::string& out, const std::string& file) {
    out += "File " + file + "   (conductances and susceptances in Y0 = 1/(50 ohm))\n";
    std::string groups, names, units;
    std::size_t group_start = 0;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        const Column& c = kColumns[i];
        names += padded(c.name, c.width, true);
        units += padded(c.unit, c.width, true);
        const bool group_ends = i + 1 == kColumnCount || std::string_view(kColumns[i + 1].group) != c.group;
        if (group_ends) {
            groups += group_rule(c.group, names.size() - group_start);
            group_start = names.size() + kGap;
        }
        names.append(kGap, ' ');
        units.append(kGap, ' ');
        if (group_ends) groups.append(kGap, ' ');
    }
    names += "status";
    while (!groups.empty() && groups.back() == ' ') groups.pop_back();
    while (!units.empty() && units.back() == ' ') units.pop_back();
    out += groups + "\n" + names + "\n" + units + "\n";
}

void table_row(std::string& out, const ScanRow& row) {
    const auto values = values_of(row);
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        const int width = kColumns[i].width;
        if (values[i]) edit_real(out, *values[i], width, 3);
        else out.append(static_cast<std::size_t>(width), ' ');
        out.append(kGap, ' ');
    }
    out += status_text(row);
    out += '\n';
}

// RFC 4180: a field with a comma, a quote or a line end is quoted, its
// quotes doubled.
void csv_field(std::string& out, std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

void csv_header(std::string& out) {
    out += "file";
    for (const Column& c : kColumns) {
        out += ',';
        csv_field(out, c.csv_name);
    }
    out += ",status\r\n";
}

std::string csv_quoted(std::string_view field) {
    std::string out;
    csv_field(out, field);
    return out;
}

void csv_row(std::string& out, std::string_view quoted_file, const ScanRow& row) {
    out += quoted_file;
    // The values into one buffer, appended at once: at most 16 characters
    // each and a comma.
    char cells[kColumnCount * 17 + 1];
    char* p = cells;
    for (const Value& v : values_of(row)) {
        *p++ = ',';
        if (v) p = std::to_chars(p, p + 16, *v).ptr;
    }
    *p++ = ',';
    out.append(cells, p);
    if (!row.fault && !row.inactive) out += "ok";
    else csv_field(out, status_text(row));
    out += "\r\n";
}

plot::PlotPoint plot_point(const touchstone::NetworkPoint& p, const ScanRow& row) {
    PlotPoint q{p.freq_ghz, {}, {}, {}, {}, {}};
    if (row.fault) return q;  // a gap in every panel
    if (row.has_k) q.k = row.K;
    if (row.port2.done) {
        q.gnmax_port2 = row.port2.GNMAX;
        q.dist_port2 = row.port2.DIST;
    }
    if (row.port1.done) {
        q.gnmax_port1 = row.port1.GNMAX;
        q.dist_port1 = row.port1.DIST;
    }
    return q;
}

namespace {

// Progress on a terminal's standard error, for long scans.
class Progress {
public:
    explicit Progress(const std::string& file) : file_(file), shown_(isatty(2) == 1) {}
    ~Progress() {
        if (shown_ && drawn_) standard_error() << "\r\033[K" << std::flush;
    }
    void point(long n) {
        if (!shown_ || (n & 1023) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        drawn_ = true;
        standard_error() << "\rscanning " << file_ << ": " << n << " points" << std::flush;
    }

private:
    std::string file_;
    bool shown_, drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int scan_command(const ScanOptions& o) {
    ScanSession silent;
    const MicrostripLine* line = o.line ? &*o.line : nullptr;
    ScanPlot plot;
    bool plotted_any = false;
    // "--plot -": standard output carries the picture alone.
    const bool plot_to_output = o.plot == "-", table = !o.csv && !plot_to_output;
    Output out;
    int status = 0;
    if (o.csv) csv_header(out.buffer());
    for (const std::string& file : o.files) {
        const std::string quoted_file = csv_quoted(file);
        // The file's header and curves begin with its first point, so that a
        // file that cannot be read leaves no trace in the outputs.
        bool begun = false, plotting = !o.plot.empty();
        try {
            touchstone::Reader reader(file, standard_error());
            Progress progress(file);
            touchstone::NetworkPoint p;
            long points = 0;
            while (reader.next(p)) {
                if (!begun) {
                    begun = true;
                    if (table) table_header(out.buffer(), file);
                    if (plotting) plot.begin_file(file);
                }
                const ScanRow row = design_row(p, o.config, line);
                if (o.csv) csv_row(out.buffer(), quoted_file, row);
                else if (table) table_row(out.buffer(), row);
                out.row_done();
                if (out.failed()) break;  // nobody reads the rows any more
                if (plotting) {
                    if (const std::string why = plot.refusal(p.freq_ghz); why.empty()) {
                        plot.add(plot_point(p, row));
                    } else {
                        // The plot leaves the file out; its rows go on.
                        plot.drop_file();
                        plotting = false;
                        out.flush();
                        standard_error() << file << ":" << p.line << ": not plotted: " << why << "\n";
                        status = 1;
                    }
                }
                progress.point(++points);
            }
        } catch (const touchstone::Error& e) {
            out.flush();
            standard_error() << e.what() << "\n";
            status = 1;
        }
        if (begun && table) out.buffer() += "\n";
        plotted_any = plotted_any || (begun && plotting);
    }
    out.flush();
    if (!o.plot.empty() && !plotted_any) {
        standard_error() << "mirdal: " << o.plot << ": not written: no file could be plotted\n";
        status = 1;
    } else if (plot_to_output && !out.failed()) {
        std::ostringstream svg;
        plot.write_svg(svg);
        out.buffer() = std::move(svg).str();
        out.flush();
    } else if (!o.plot.empty()) {
        std::ofstream svg(o.plot, std::ios::binary | std::ios::trunc);
        if (svg) plot.write_svg(svg);
        if (!svg || !svg.flush()) {
            standard_error() << "mirdal: " << o.plot << ": the plot could not be written: " << std::strerror(errno)
                             << "\n";
            status = 1;
        }
    }
    if (out.failed()) status = output_refused(out.error());
    return status;
}

}  // namespace mirdal::cli
