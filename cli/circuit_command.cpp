// `mirdal circuit FILE --at FREQ`: the run's designs at FREQ as circuits
// with parts a person can build, each checked for start-up over the file's
// band; a text report, CSV or JSON on standard output, and the netlist and
// the plot as files.
#include <unistd.h>

#include <chrono>
#include <random>

#include "circuit/check.h"
#include "circuit/deck.h"
#include "cli/simulate.h"
#include "circuit/netlist.h"
#include "report/circuit_report.h"
#include "report/html_page.h"
#include "cli/commands.h"
#include "outfile/fd_stream.h"
#include "outfile/output_file.h"
#include "points/ordered_scan.h"
#include "points/scan.h"
#include "microstrip/line.h"
#include "touchstone/text.h"
#include "twoport/noise.h"

namespace mirdal::cli {

using namespace mirdal::points;

namespace {

const char* branch_words(bool below_one) {
    return below_one ? "the one-susceptance branch (K < 1)" : "the three-admittance branch (K >= 1)";
}

// A seed from the system's entropy, for a Monte Carlo without --seed.
std::uint64_t drawn_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Each design's sensitivities, fragility, the resonator's positions and the
// Monte Carlo; on a terminal, the Monte Carlo's progress on standard error.
void assess_designs(CircuitRun& run, const CircuitOptions& o, std::ostream& messages, bool on_terminal) {
    circuit::AssessmentRequest& request = run.request;
    request.tolerances = o.tolerances;
    request.trials = o.trials;
    request.jobs = o.jobs != 0 ? o.jobs : points::default_jobs();
    if (o.dr_diameter) request.puck = parse_dr_diameter(*o.dr_diameter, o.at_ghz);
    run.seed_given = o.seed.has_value();
    request.seed = o.seed ? *o.seed : o.trials > 0 ? drawn_seed() : 0;
    if (o.trials > 0 && !o.seed)
        messages << "mirdal: the Monte Carlo's seed is " << request.seed << " (--seed " << request.seed
                 << " repeats it)\n";
    const bool show = o.trials > 0 && on_terminal;
    for (const circuit::Design& d : run.designs) {
        if (!d.startup) {
            run.assessments.emplace_back();
            continue;
        }
        auto last = std::chrono::steady_clock::now();
        if (show)
            request.progress = [&](long done) {
                const auto now = std::chrono::steady_clock::now();
                if (done < o.trials && now - last < std::chrono::milliseconds(200)) return;
                last = now;
                // The line is cleared when the trials are done, as the scan's.
                if (done == o.trials) standard_error() << "\r\033[K" << std::flush;
                else
                    standard_error() << "\rMonte Carlo, " << d.output << ": " << done << " of " << o.trials
                                     << " trials" << std::flush;
            };
        run.assessments.push_back(circuit::assess(*run.device, d, request));
    }
    request.progress = nullptr;
}

// The estimates of use of every design that starts.
// The device's kind where --device-kind does not say it: the first comment
// of the file that names one, quoted as where it was found (its control
// characters shown as '?', a long one cut short).
circuit::InUseInputs with_kind_of_file(circuit::InUseInputs in, const std::vector<std::string>& comments) {
    constexpr std::size_t kQuoted = 100;
    if (in.device_kind) return in;
    for (const std::string& c : comments)
        if (const auto kind = circuit::device_kind_in(c)) {
            const std::size_t first = c.find_first_not_of(" \t"), last = c.find_last_not_of(" \t\r");
            std::string quoted = touchstone::printable_name(c.substr(first, last - first + 1));
            if (quoted.size() > kQuoted) {
                std::size_t cut = kQuoted;  // not inside a character of UTF-8
                while (cut > 0 && (static_cast<unsigned char>(quoted[cut]) & 0xC0) == 0x80) --cut;
                quoted = quoted.substr(0, cut) + "...";
            }
            in.device_kind = kind;
            in.device_kind_from = "the file's comment '" + quoted + "'";
            break;
        }
    return in;
}

void estimate_use(CircuitRun& run, const touchstone::File& file, const circuit::InUseInputs& given) {
    const circuit::InUseInputs in = with_kind_of_file(given, file.comments);
    const std::vector<touchstone::NoisePoint>& noise_points = file.noise;
    circuit::NoiseAtF0 noise = twoport::noise_at(noise_points, run.f0_ghz);
    std::string missing;
    if (const touchstone::NoisePoint* q = twoport::left_out_near(noise_points, file.noise_left_out, run.f0_ghz)) {
        noise.reset();
        missing = "no noise data at f0: the file's noise line at " + touchstone::shortest(q->freq_ghz) +
                  " GHz (line " + std::to_string(q->line) + ") is not physical (" + touchstone::unphysical_noise(*q) +
                  ")";
    } else if (noise_points.empty()) {
        missing = "the file has no noise data";
    }
    if (missing.empty() && !noise)
        missing = "the file's noise data cover " + touchstone::shortest(noise_points.front().freq_ghz) + " GHz to " +
                  touchstone::shortest(noise_points.back().freq_ghz) + " GHz, not f0";
    for (const circuit::Design& d : run.designs) {
        if (!d.starts()) run.in_use.emplace_back();
        else if (d.resonator) run.in_use.push_back(circuit::in_use(*run.device, *d.resonator, noise, missing, in));
        else run.in_use.push_back(circuit::in_use(*run.device, *d.network, in));
    }
}

// The design of the deck: the best that starts, with its growing root found.
std::optional<std::size_t> deck_design(const CircuitRun& run) {
    for (std::size_t i : circuit::ranking(run.designs))
        if (run.natural[i].design()) return i;
    return std::nullopt;
}

}  // namespace

int circuit_command(const CircuitOptions& o, const Channels& channels) {
    std::ostream& messages = channels.say();
    // Two outputs into one file, or one over the input, would lose one of them.
    std::vector<NamedOutput> files;
    if (!o.netlist.empty() && o.netlist != "-") files.push_back({"--netlist", o.netlist});
    if (!o.plot.empty() && o.plot != "-") files.push_back({"--plot", o.plot});
    if (!o.html.empty()) files.push_back({"--html", o.html});
    if (!o.deck.empty()) files.push_back({"--deck", o.deck});
    if (const std::string clash = same_file_clash(files, {o.file}); !clash.empty())
        return channels.usage_refused(clash, "circuit");

    touchstone::File file;
    touchstone::NetworkPoint point{};
    try {
        const std::unique_ptr<touchstone::Reader> reader = channels.reader(0, o.file, messages);
        touchstone::read_into(*reader, file);
        point = touchstone::point_at(file, o.at_ghz, messages);
    } catch (const touchstone::OutsideRange& e) {
        channels.refused(e, unit_hint("--at", o.at_text));
        return 1;
    } catch (const touchstone::Error& e) {
        channels.refused(e);
        return 1;
    }
    const MicrostripLine* own_line = o.line ? &*o.line : nullptr;
    // --common: the design on the device derived from the file's, as
    // feedback writes it, at FREQ as a file of it gives it there; every
    // count on the device as measured with the part in the embedding.
    std::optional<circuit::Device> derived;
    std::optional<feedback::Feedback> fb;
    if (o.common) {
        fb.emplace();
        fb->config = o.config;
        fb->common = *o.common;
        fb->lead = o.lead;
        if (o.line) fb->line = *o.line;
        derived = circuit::Device::derived(circuit::Device(file.points, o.config, circuit::own_frequencies(file.comments)),
                                           *fb);
        if (!derived) {
            for (const touchstone::NetworkPoint& p : file.points)
                if (!feedback::with_feedback(p, *fb)) {
                    messages << touchstone::printable_name(o.file) << ":" << p.line << ": at "
                                     << touchstone::shortest(p.freq_ghz) << " GHz the device " << fb->words()
                                     << " has no finite S-parameters (it is singular there): no design\n";
                    break;
                }
            return 1;
        }
        point = derived->point_at(o.at_ghz);
    }
    // The run at FREQ, as `mirdal design` makes it, without its records.
    ScanSession silent;
    const int config = fb ? fb->new_config() : o.config;
    const PointDesign row = design_point(point, config, own_line);

    CircuitRun run;
    run.file = o.file;
    run.f0_ghz = o.at_ghz;
    run.config = config;
    run.derived_by = fb;
    run.own_line = own_line != nullptr;
    run.row = row;
    run.own = circuit::own_frequencies(file.comments);
    run.settings.substrate = circuit::Substrate{own_line ? *own_line : kBuiltinLine};
    run.settings.rho = o.rho;
    run.settings.q0 = o.q0;
    run.settings.margin = o.margin;
    run.settings.match_form = o.match_form;
    run.settings.form = o.form;
    run.settings.rules.min_width_mm = o.min_width_mm;
    if (row.has_k) {
        const bool below_one = row.below_one();
        const char* misplaced =
            below_one && o.load           ? "--load applies only when K >= 1"
            : !below_one && o.port != 0   ? "--port applies only when K < 1"
            : !below_one && o.dr_diameter ? "--dr-diameter (the resonator's puck) applies only when K < 1"
                                          : nullptr;
        if (misplaced) {
            return channels.usage_refused(std::string(misplaced) + ", but at " + touchstone::shortest(o.at_ghz) + " GHz K = " +
                                 number(row.K, 5) + " and the device takes " + branch_words(below_one),
                                 "circuit");
        }
    }
    if (!row.fault) {
        // The lines of the design and of the check follow the dispersion
        // formula, which is physical only up to the line model's range.
        if (const std::string w = microstrip::line_range_warning(own_line, o.at_ghz); !w.empty())
            messages << "mirdal: warning: " << w << "\n";
        else if (const double end = microstrip::dispersion_range_end_ghz(run.settings.substrate.line);
                 !file.points.empty() && file.points.back().freq_ghz > end)
            messages << "mirdal: warning: the start-up check above " << touchstone::shortest(end)
                             << " GHz takes the lines beyond the range of the line model: not physical there\n";
        if (derived) {
            run.device = std::move(derived);
            run.derived_alone = circuit::alone(*run.device);
        } else {
            run.device.emplace(std::move(file.points), o.config, run.own);
        }
        run.designs = circuit::designs(*run.device, o.at_ghz, {row.below_one(), o.port, o.load, true}, run.settings);
        // A line of a load's network of another impedance than 50 ohm is a
        // strip of its own, with a dispersion range of its own.
        for (const circuit::Design& d : run.designs) {
            const circuit::LoadNetworks* load = d.load_networks();
            if (!load) continue;
            for (const circuit::Match& m : load->all)
                for (const circuit::MatchElement& e : m.elements) {
                    if (!e.is_line() || !e.strip_found || e.impedance_ohm == circuit::kZ0) continue;
                    const std::string w = microstrip::strip_range_warning(
                        own_line, e.impedance_ohm, o.at_ghz,
                        "the " + m.title() + (d.resonator ? " at " : " across ") + d.output);
                    if (!w.empty()) messages << "mirdal: warning: " << w << "\n";
                }
        }
        run.fit = circuit::fit_device(*run.device);
        for (circuit::Design& d : run.designs) {
            run.natural.push_back(circuit::natural_frequencies(*run.device, *run.fit, d));
            circuit::judge_by_roots(d, run.natural.back());
        }
        if (o.simulate) {
            run.simulated = deck_design(run);
            if (run.simulated) {
                run.simulation = simulate(*run.device, run.designs[*run.simulated], *run.fit, run.natural[*run.simulated],
                                          o.model, netlist_title(run), messages, !channels.messages && isatty(STDERR_FILENO));
            } else {
                run.simulation.emplace();
                run.simulation->why_not = "no design starts with a natural frequency located to grow: nothing to simulate";
            }
        }
        assess_designs(run, o, messages, !channels.messages && isatty(STDERR_FILENO));
        estimate_use(run, file, o.in_use);
    }

    auto netlist_text = [&] { return circuit::netlist(*run.device, run.designs, netlist_title(run)); };
    std::string out;
    if (o.plot == "-") out = row.fault ? text_report(run) : plot_svg(run);
    else if (o.netlist == "-") out = row.fault ? text_report(run) : netlist_text();
    else if (o.json) out = json_report(run);
    else if (o.csv) out = csv_report(run);
    else out = text_report(run);
    int status = channels.list(out);
    if (status == 0 && row.fault) status = 3;
    if (row.fault) {
        // The CSV has no room for it: why there is no design, as design says it.
        if (o.csv && o.plot != "-") messages << "mirdal: the run ended: " << status_text(row) << "\n";
        return status;
    }

    auto write = [&](const std::string& path, const std::string& bytes, const char* what) {
        const std::string reason = write_file(path, bytes);
        if (reason.empty()) return;
        messages << "mirdal: " << touchstone::printable_name(path) << ": the " << what
                         << " could not be written: " << reason << "\n";
        status = 1;
    };
    if (!o.netlist.empty() && o.netlist != "-") write(o.netlist, netlist_text(), "netlist");
    if (!o.plot.empty() && o.plot != "-") write(o.plot, plot_svg(run), "plot");
    if (!o.html.empty()) write(o.html, circuit_html(run), "page");
    if (!o.deck.empty()) {
        if (const std::optional<std::size_t> i = deck_design(run)) {
            write(o.deck, circuit::deck(*run.device, run.designs[*i], *run.fit, run.natural[*i], o.model,
                                        netlist_title(run)).text,
                  "deck");
        } else {
            messages << "mirdal: no deck: no design starts with a natural frequency located to grow\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace mirdal::cli
