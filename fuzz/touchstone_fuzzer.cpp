// Fuzz target: the Touchstone reader on a whole file. A file either reads,
// giving network points of strictly increasing frequency with finite,
// non-negative magnitudes, or ends in one error "NAME:LINE: message" on a
// single line; every frequency inside a file that read can be looked up;
// and a file that reads can be scanned and plotted without an exception
// (the plot draws each point or refuses it with a reason).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "points/scan.h"
#include "cli/scan_output.h"
#include "plot/scan_plot.h"
#include "touchstone/touchstone.h"

namespace {

using namespace mirdal::touchstone;

constexpr const char* kName = "fuzz.s2p";

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "broken: %s %s\n", what, detail.c_str());
    std::abort();
}

bool finite(const MagAngle& v) { return std::isfinite(v.mag) && std::isfinite(v.deg) && v.mag >= 0; }

void check_error(const Error& e) {
    const std::string m = e.what();
    const std::string prefix = std::string(kName) + ":" + std::to_string(e.line()) + ": ";
    if (e.line() < 1 || m.compare(0, prefix.size(), prefix) != 0) broken("error without its line", m);
    if (m.find('\n') != std::string::npos) broken("error of more than one line", m);
    for (unsigned char c : m)
        if (c < 0x20 || c >= 0x7f) broken("control byte in an error", m);
}

// The scan of a file that read, as `mirdal scan --csv --plot` makes it, and
// its text table as `mirdal scan` makes it: any exception escapes to
// libFuzzer as a finding.
void scan_and_plot(std::string_view bytes, int config) {
    std::ostringstream messages;
    mirdal::points::ScanSession silent;
    mirdal::plot::ScanPlot plot;
    bool plotting = true;
    Reader reader(kName, bytes, messages);
    plot.begin_file(kName);
    const mirdal::cli::Provenance how = mirdal::cli::provenance_of(config, nullptr);
    const std::string provenance = mirdal::cli::csv_provenance(how);
    mirdal::cli::ScanTable table(false);
    std::string csv, text;
    table.begin_file(text, kName, how);
    NetworkPoint p{};
    while (reader.next(p)) {
        const mirdal::points::ScanRow row = mirdal::points::design_row(p, config, nullptr);
        csv.clear();
        mirdal::cli::csv_row(csv, kName, row, provenance);
        table.row(text, row);
        if (text.size() > (1 << 16)) text.clear();
        if (!plotting) continue;
        if (plot.refusal(p.freq_ghz).empty()) {
            plot.add(mirdal::points::plot_point(p, row));
        } else {
            plot.drop_file();
            plotting = false;
        }
    }
    table.end_file(text);
    if (text.find('*') != std::string::npos) broken("an asterisk in the table");
    std::ostringstream svg;
    plot.write_svg(svg);
    if (svg.str().find("</svg>") == std::string::npos) broken("a plot without its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::ostringstream messages;
    double first = 0, last = 0;
    long points = 0;
    try {
        Reader reader(kName, bytes, messages);
        NetworkPoint p{};
        while (reader.next(p)) {
            if (!std::isfinite(p.freq_ghz) || p.freq_ghz < 0) broken("bad frequency");
            if (points > 0 && !(p.freq_ghz >= last)) broken("frequencies out of order");
            if (!finite(p.s11) || !finite(p.s21) || !finite(p.s12) || !finite(p.s22)) broken("bad S-parameter");
            if (points == 0) first = p.freq_ghz;
            last = p.freq_ghz;
            ++points;
        }
        if (points == 0) broken("a file without points read");
    } catch (const Error& e) {
        check_error(e);
        return 0;
    }
    // A frequency inside the range is always found.
    Reader again(kName, bytes, messages);
    const double middle = first + (last - first) / 2;
    const NetworkPoint p = point_at(again, middle, messages);
    if (!finite(p.s11) || !finite(p.s21) || !finite(p.s12) || !finite(p.s22)) broken("bad interpolation");
    scan_and_plot(bytes, 1 + static_cast<int>(size % 3));
    return 0;
}
