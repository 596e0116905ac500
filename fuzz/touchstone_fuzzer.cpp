// Fuzz target: the Touchstone reader on a whole file. A file either reads,
// giving network points of strictly increasing frequency with finite,
// non-negative magnitudes, or ends in one error "NAME:LINE: message" on a
// single line; every frequency inside a file that read can be looked up;
// and a file that reads can be scanned and plotted without an exception
// (the plot draws each point or refuses it with a reason); its points and
// noise lines written as a version 1 file read back as the same numbers,
// and the device with a part in a lead is finite or refused, at every point.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "points/scan.h"
#include "report/scan_output.h"
#include "plot/scan_plot.h"
#include "feedback/feedback.h"
#include "touchstone/touchstone.h"
#include "touchstone/writer.h"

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
        const mirdal::points::PointDesign row = mirdal::points::design_point(p, config, nullptr);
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

bool same(const MagAngle& a, const MagAngle& b) { return a.mag == b.mag && a.deg == b.deg; }

// The file's points and noise lines, written and read again; and each point
// with a part in its common lead.
void write_and_read_back(std::string_view bytes, int config) {
    std::ostringstream messages;
    std::vector<NetworkPoint> points;
    std::vector<NoisePoint> noise;
    Reader reader(kName, bytes, messages);
    reader.on_noise([&](const NoisePoint& n) { noise.push_back(n); });
    NetworkPoint p{};
    while (reader.next(p)) {
        // Frequencies distinct in the file's unit may be one in GHz: no
        // file in GHz holds both.
        if (!points.empty() && !(p.freq_ghz > points.back().freq_ghz)) return;
        points.push_back(p);
    }
    // Version 1 tells the noise block by its first frequency, which must not
    // lie above the last network frequency.
    if (!noise.empty() && noise.front().freq_ghz > points.back().freq_ghz) noise.clear();
    for (std::size_t i = 1; i < noise.size(); ++i)
        if (!(noise[i].freq_ghz > noise[i - 1].freq_ghz)) noise.clear();
    const std::string file = version1_file({"fuzz"}, points, noise);
    Reader back(kName, file, messages);
    std::size_t n = 0, k = 0;
    back.on_noise([&](const NoisePoint& q) {
        if (k >= noise.size() || q.freq_ghz != noise[k].freq_ghz || q.nfmin_db != noise[k].nfmin_db ||
            q.gopt_mag != noise[k].gopt_mag || q.gopt_deg != noise[k].gopt_deg || q.rn != noise[k].rn)
            broken("a noise line written does not read back");
        ++k;
    });
    while (back.next(p)) {
        if (n >= points.size() || p.freq_ghz != points[n].freq_ghz || !same(p.s11, points[n].s11) ||
            !same(p.s21, points[n].s21) || !same(p.s12, points[n].s12) || !same(p.s22, points[n].s22))
            broken("a point written does not read back");
        ++n;
    }
    if (n != points.size() || k != noise.size()) broken("a written file reads back shorter");
    mirdal::feedback::Feedback fb;
    fb.config = config;
    fb.common = mirdal::twoport::base;
    fb.lead = {mirdal::feedback::Part::Kind::inductor, 1};
    for (const NetworkPoint& q : points)
        if (const auto r = mirdal::feedback::with_feedback(q, fb); r && (!finite(r->s11) || !finite(r->s22)))
            broken("a device with feedback has S-parameters that are not finite");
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
    write_and_read_back(bytes, 1 + static_cast<int>(size % 3));
    return 0;
}
