// `mirdal scan FILE...`: a row per network point, as an aligned table or as
// CSV on standard output, streamed row by row, and optionally a plot.
#include <chrono>
#include <cstdio>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/commands.h"
#include "outfile/fd_stream.h"
#include "outfile/output_file.h"
#include "points/fragile.h"
#include "points/ordered_scan.h"
#include "microstrip/line.h"
#include "plot/scan_plot.h"
#include "report/html_page.h"
#include "points/scan.h"
#include "report/scan_output.h"
#include "touchstone/text.h"

namespace mirdal::cli {

using namespace mirdal::points;

namespace {

using plot::PlotPoint;
using plot::ScanPlot;

// Standard output in large blocks, or the text kept where into is given;
// rows are appended and sent as it fills.
class Output {
public:
    explicit Output(std::string* into) : into_(into) {}
    ~Output() { flush(); }
    std::string& buffer() { return buffer_; }
    void row_done() {
        if (buffer_.size() >= 1 << 16) flush();
    }
    void flush() {
        if (into_) {
            *into_ += buffer_;
            buffer_.clear();
            return;
        }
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
    std::string* into_;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace

namespace {

// Progress on a terminal's standard error, for long scans.
class Progress {
public:
    Progress(const std::string& file, bool shown) : file_(touchstone::printable_name(file)), shown_(shown) {}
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

// The fragile marks of a file's points, the whole file read first (the
// marks judge each circuit over the whole band); none where it cannot be
// read, which the scan itself then reports.
std::vector<std::optional<FragileMark>> file_marks(const Channels& channels, std::size_t index, const std::string& file,
                                                   int config, const MicrostripLine* line, unsigned jobs,
                                                   const std::function<bool(const touchstone::NetworkPoint&)>& select,
                                                   const std::optional<feedback::Feedback>& derive,
                                                   circuit::OwnFrequencies& own) {
    struct stat s {};
    if (!channels.open && stat(file.c_str(), &s) == 0 && !S_ISREG(s.st_mode)) {
        channels.say() << "mirdal: " << touchstone::printable_name(file)
                       << ": no fragile marks: --fragile reads the file twice, which only a regular file can be\n";
        return {};
    }
    // The points before an error of the file are marked: the scan shows
    // their rows, then the error.
    touchstone::File whole;
    try {
        std::ostringstream ignored;  // the scan says what the reader has to say
        const std::unique_ptr<touchstone::Reader> reader = channels.reader(index, file, ignored);
        touchstone::read_into(*reader, whole);
    } catch (const touchstone::Error&) {
    }
    if (whole.points.empty()) return {};
    // The counts on the file's device as its line says it is alone (N + P),
    // or, with --common, on it as measured with the part in the embedding.
    own = circuit::own_frequencies(whole.comments);
    const circuit::Device device(std::move(whole.points), config, own);
    // On a terminal, how far the marks are: each point is a few dozen counts.
    const std::size_t total = device.points().size();
    const std::string name = touchstone::printable_name(file);
    auto last = std::chrono::steady_clock::now();
    bool drawn = false;
    std::function<void(std::size_t)> progress = [&](std::size_t done) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(250)) return;
        last = now;
        drawn = true;
        standard_error() << "\rjudging the circuits of " << name << ": " << done << " of " << total << " points"
                         << std::flush;
    };
    if (channels.messages || isatty(2) != 1) progress = nullptr;
    std::vector<std::optional<FragileMark>> marks;
    if (!derive) marks = fragile_marks(device, line, jobs, select, progress);
    else if (const auto derived = circuit::Device::derived(device, *derive))
        marks = fragile_marks(*derived, line, jobs, select, progress);
    if (drawn) standard_error() << "\r\033[K" << std::flush;
    return marks;
}

}  // namespace

int scan_command(const ScanOptions& o, const Channels& channels) {
    std::ostream& messages = channels.say();
    std::vector<NamedOutput> outputs;
    if (!o.plot.empty() && o.plot != "-") outputs.push_back({"--plot", o.plot});
    if (!o.html.empty()) outputs.push_back({"--html", o.html});
    if (const std::string clash = same_file_clash(outputs, o.files); !clash.empty())
        return channels.usage_refused(clash, "scan");
    const MicrostripLine* line = o.line ? &*o.line : nullptr;
    // With --common, the rows are the derived device's, in its configuration.
    std::optional<feedback::Feedback> derived;
    Provenance how = provenance_of(o.config, line);
    if (o.common) {
        feedback::Feedback& fb = derived.emplace();
        fb.config = o.config;
        fb.common = *o.common;
        fb.lead = o.lead;
        if (o.line) fb.line = *o.line;
        how = provenance_of(fb.new_config(), line);
        how.configuration += ", the device as measured in configuration " + std::to_string(o.config) + " " + fb.words();
    }
    const std::string provenance_cells = csv_provenance(how);
    const std::string range_words = o.range.from_ghz || o.range.to_ghz ? o.range.text() : "";
    ScanTable table(o.wide, range_words);
    // --html: the page's own table (the default columns) and the picture.
    std::optional<ScanTable> page;
    std::string page_text;
    if (!o.html.empty()) page.emplace(false, range_words);
    const bool drawing = !o.plot.empty() || page;
    ScanPlot plot;
    plot.set_line_model_end(microstrip::dispersion_range_end_ghz(line ? *line : kBuiltinLine));
    const std::string provenance = how.program + " scan, configuration " + how.configuration + "; line: " + how.line +
                                   (o.range.from_ghz || o.range.to_ghz ? "; the points " + o.range.text() : "");
    plot.set_provenance(provenance);
    plot.set_frequency_range(o.range.from_ghz, o.range.to_ghz);
    bool plotted_any = false;
    // "--plot -": standard output carries the picture alone.
    const bool plot_to_output = o.plot == "-", tabulating = !o.csv && !plot_to_output;
    Output out(channels.output);
    int status = 0;
    bool csv_begun = false;  // the CSV's header with the first file that yields a point
    std::vector<std::string> quoted_files;
    for (const std::string& file : o.files) quoted_files.push_back(csv_quoted(file));
    // The points in range designed on the threads, the CSV rows' texts or
    // the table's cells made there too; the table's layout, the plot and
    // everything said on standard error here, in file order.
    OrderedScan::Settings settings;
    settings.config = o.config;
    settings.line = line;
    settings.jobs = o.jobs != 0 ? o.jobs : default_jobs();
    settings.select = [&](const touchstone::NetworkPoint& p) { return o.range.holds(p.freq_ghz); };
    settings.derive = derived;
    // The fragile marks are made before a file's rows, so the CSV rows'
    // texts wait for them here.
    if (o.csv && !o.fragile)
        settings.row_text = [&](std::string& text, std::size_t file, const PointDesign& row) {
            csv_row(text, quoted_files[file], row, provenance_cells);
        };
    else if (tabulating)
        settings.row_text = [](std::string& text, std::size_t, const PointDesign& row) { ScanTable::cells(text, row); };
    if (channels.open) settings.open = channels.open;
    OrderedScan scan(o.files, settings, messages);
    for (std::size_t file_index = 0; file_index < o.files.size(); ++file_index) {
        const std::string& file = o.files[file_index];
        // The file's header and curves begin with its first point, so that a
        // file that cannot be read leaves no trace in the outputs.
        bool begun = false, plotting = drawing;
        circuit::OwnFrequencies own;
        const std::vector<std::optional<FragileMark>> marks =
            o.fragile ? file_marks(channels, file_index, file, o.config, line, settings.jobs, settings.select,
                                   settings.derive, own)
                      : std::vector<std::optional<FragileMark>>();
        // What the marks' counts rest on, once for the file.
        const std::string counted =
            !o.fragile    ? ""
            : o.common    ? "fragile marks: counted on the device as measured, the part in the embedding"
            : !own.known  ? std::string("fragile marks: ") + circuit::kMeasuredAssumption
                          : "fragile marks: N + P, the file's device alone with 50 ohm at its ports: " +
                               circuit::own_words(own);
        try {
            Progress progress(file, !channels.messages && isatty(2) == 1);
            long points = 0, shown = 0;
            while (const auto q = scan.next()) {
                const touchstone::NetworkPoint& p = *q->point;
                progress.point(++points);
                if (!begun) {
                    begun = true;
                    if (o.csv && !csv_begun) {
                        csv_header(out.buffer(), o.fragile);
                        csv_begun = true;
                    }
                    if (tabulating) table.begin_file(out.buffer(), file, how, counted);
                    if (plotting) plot.begin_file(touchstone::printable_name(file));
                    if (page) page->begin_file(page_text, file, how);
                }
                if (!q->row) continue;  // out of range
                PointDesign marked;
                if (o.fragile) {
                    marked = *q->row;
                    const std::size_t index = static_cast<std::size_t>(points) - 1;
                    if (index < marks.size()) marked.fragile = marks[index];
                }
                const PointDesign& row = o.fragile ? marked : *q->row;
                ++shown;
                if (o.csv && o.fragile) csv_row(out.buffer(), quoted_files[file_index], row, provenance_cells, true);
                else if (o.csv) out.buffer() += q->text;
                // The cells were made on the threads before the row had its mark.
                else if (tabulating) table.row(out.buffer(), row, std::string(q->text) + fragile_status(row));
                if (page) {
                    std::string cells;
                    ScanTable::cells(cells, row);
                    page->row(page_text, row, cells + fragile_status(row));
                }
                out.row_done();
                if (out.failed()) break;  // nobody reads the rows any more
                if (plotting) {
                    if (const std::string why = plot.refusal(p.freq_ghz); why.empty()) {
                        plot.add(plot_point(p, row));
                    } else {
                        // The plot leaves the file out; its rows go on.
                        plot.drop_file();
                        plotting = false;
                        if (tabulating) table.flush(out.buffer());
                        out.flush();
                        messages << touchstone::printable_name(file) << ":" << p.line << ": not plotted: " << why
                                         << "\n";
                        status = 1;
                    }
                }
            }
            if (begun && shown == 0) {
                out.flush();
                messages << "mirdal: " << touchstone::printable_name(file) << ": no frequency point "
                                 << o.range.text() << o.range.hint() << "\n";
            }
        } catch (const touchstone::Error& e) {
            if (tabulating) table.flush(out.buffer());  // the rows before the fault, then the message
            out.flush();
            if (page) {
                page->flush(page_text);
                page_text += std::string(e.what()) + "\n";
            }
            channels.refused(e);
            status = 1;
        }
        if (begun && tabulating) table.end_file(out.buffer());
        if (begun && page) page->end_file(page_text);
        plotted_any = plotted_any || (begun && plotting);
        if (out.failed()) break;  // nor the files after it
    }
    out.flush();
    const std::string plot_name = touchstone::printable_name(o.plot);
    if (out.failed()) {
        // The rows stopped where nobody read them: a picture of the points
        // before would look like the picture of the files.
        status = output_refused(out.error());
        if (!o.plot.empty() && !plot_to_output)
            messages << "mirdal: " << plot_name << ": not written: the scan stopped before its end\n";
        if (page)
            messages << "mirdal: " << touchstone::printable_name(o.html)
                     << ": not written: the scan stopped before its end\n";
        return status;
    }
    std::string svg;
    if (drawing && plotted_any) {
        std::ostringstream picture;
        plot.write_svg(picture);
        svg = std::move(picture).str();
    }
    if (!o.plot.empty() && !plotted_any) {
        messages << "mirdal: " << plot_name << ": not written: no file could be plotted\n";
        status = 1;
    } else if (plot_to_output) {
        out.buffer() = svg;
        out.flush();
        if (out.failed()) status = output_refused(out.error());
    } else if (!o.plot.empty()) {
        if (const std::string reason = write_file(o.plot, svg); !reason.empty()) {
            messages << "mirdal: " << plot_name << ": the plot could not be written: " << reason << "\n";
            status = 1;
        }
    }
    if (page) {
        std::string title = "mirdal scan:";
        for (const std::string& f : o.files) title += " " + touchstone::printable_name(f);
        const std::string html = scan_html(title, provenance, page_text, svg);
        if (const std::string reason = write_file(o.html, html); !reason.empty()) {
            messages << "mirdal: " << touchstone::printable_name(o.html) << ": the page could not be written: "
                     << reason << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace mirdal::cli
