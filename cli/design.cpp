// `mirdal design FILE --at FREQ`: the interactive run with the device's
// answers taken from a Touchstone file at one frequency.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "points/answers.h"
#include "cli/commands.h"
#include "outfile/fd_stream.h"
#include "guide/guided.h"
#include "points/scan.h"
#include "guide/line_range.h"
#include "microstrip/line.h"
#include "dialogue/run.h"
#include "recio/system_io.h"

namespace mirdal::cli {

using namespace mirdal::points;
using namespace mirdal::guide;

namespace {

// The supplied answer lines first, then standard input (unless the sweep and
// trials are supplied too) for the resonator's sweep and trials.
class SuppliedThenStdin : public ByteSource {
public:
    SuppliedThenStdin(std::string supplied, bool then_stdin)
        : supplied_(std::move(supplied)), then_stdin_(then_stdin), stdin_(0) {}
    long read(char* data, std::size_t size) override {
        if (pos_ < supplied_.size()) {
            const std::size_t n = std::min(size, supplied_.size() - pos_);
            std::memcpy(data, supplied_.data() + pos_, n);
            pos_ += n;
            return static_cast<long>(n);
        }
        return then_stdin_ ? stdin_.read(data, size) : 0;
    }

private:
    std::string supplied_;
    std::size_t pos_ = 0;
    bool then_stdin_;
    FdSource stdin_;
};

// Shows each supplied answer on the console where a terminal shows a typed
// line: after its prompt, on a line of its own.
class EchoSupplied : public ReadObserver {
public:
    EchoSupplied(ByteSink& console, std::size_t supplied, ReadObserver* next)
        : console_(console), left_(supplied), next_(next) {}
    void after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                    std::size_t count) override {
        echo(line);
        if (next_) next_->after_read(line, items, facts, count);
    }
    // A refused answer shows too, before the error report.
    void refused(std::string_view line, const InItem* items, const FieldFacts* facts, std::size_t read,
                 std::size_t count) override {
        echo(line);
        if (next_) next_->refused(line, items, facts, read, count);
    }

private:
    void echo(std::string_view line) {
        if (left_ == 0) return;
        --left_;
        std::string shown(line);
        shown += "\r\n";
        // A console that refuses this refuses the next record or the error
        // report too, which reports it or ends the run.
        (void)console_.write(shown.data(), shown.size());
    }

    ByteSink& console_;
    std::size_t left_;
    ReadObserver* next_;
};

}  // namespace

int design_command(const DesignOptions& o) {
    touchstone::NetworkPoint point{};
    try {
        touchstone::Reader reader(o.file, standard_error());
        point = touchstone::point_at(reader, o.at_ghz, standard_error());
    } catch (const touchstone::OutsideRange& e) {
        standard_error() << e.what() << unit_hint("--at", o.at_text) << "\n";
        return 1;
    } catch (const touchstone::Error& e) {
        standard_error() << e.what() << "\n";
        return 1;
    }
    DeviceAnswers device;
    device.type = o.type ? *o.type : type_from_path(o.file);
    if (o.bias) {
        device.has_bias = true;
        device.vce = o.bias->first;
        device.ic = o.bias->second;
    }
    device.config = o.config;
    if (const Real freq = field_value(point.freq_ghz, kFrequencyField); std::isfinite(freq))
        if (const std::string w = microstrip::line_range_warning(o.line ? &*o.line : nullptr, freq); !w.empty())
            standard_error() << "mirdal: warning: " << w << "\n";
    std::vector<std::string> lines = answer_lines(point, device);
    if (o.sweep) {
        // For each port the sweep and the end of its trials; a design with
        // K >= 1 reads none of them.
        const std::string sweep = sweep_line(o.sweep->max, o.sweep->min, o.sweep->intervals);
        lines.insert(lines.end(), {sweep, kEndOfTrials, sweep, kEndOfTrials});
    }

    if (o.answers) {
        for (const std::string& l : lines) standard_output() << l << '\n';
        return standard_output_status();
    }

    std::string supplied;
    for (const std::string& l : lines) supplied += l + "\n";
    SuppliedThenStdin console_in(std::move(supplied), !o.sweep);
    FdSink console_out(1);
    AppendFileSink report_out("PRN");
    GuidedReads guide(standard_error());
    if (o.guided) {
        // What each supplied line is meant to read as, so that one that
        // does gets no hint.
        for (std::vector<double>& v : answer_values(point, device)) guide.expect(std::move(v));
        if (o.sweep)
            for (int port = 0; port < 2; ++port) {
                guide.expect({o.sweep->max, o.sweep->min, static_cast<double>(o.sweep->intervals)});
                guide.expect({-1, 0});
            }
    }
    EchoSupplied echo(console_out, lines.size(), o.guided ? &guide : nullptr);
    RunOptions options;
    options.observer = &echo;
    if (o.line) options.line = &*o.line;
    RunOptions::Ending ending{};
    options.ending = &ending;
    if (run(console_in, console_out, report_out, options) == RunEnd::normal) return 0;
    // After the typed run's report, what it means in plain words.
    standard_error() << "mirdal: the run ended: "
                     << fault_text(ending.error.code, ending.statement, ending.error.message) << "\n";
    return 3;
}

}  // namespace mirdal::cli
