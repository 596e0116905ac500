// `mirdal feedback FILE --common T [--lead PART]`: the device of FILE with
// another common terminal and a part from it to ground, written as a
// Touchstone file; with --best the sweep of the lead's reactance at one
// frequency, its table, CSV or plot, and the part of the most unstable
// device.
#include <algorithm>
#include <cstdio>
#include <map>

#include "circuit/startup.h"
#include "cli/commands.h"
#include "outfile/fd_stream.h"
#include "outfile/output_file.h"
#include "report/scan_output.h"
#include "report/wrap.h"
#include "feedback/feedback.h"
#include "microstrip/line.h"
#include "plot/feedback_plot.h"
#include "touchstone/text.h"
#include "touchstone/writer.h"
#include "twoport/noise.h"
#include "text/numbers.h"

namespace mirdal::cli {

using feedback::Feedback;
using feedback::Part;
using touchstone::shortest;

namespace {

using feedback::terminal_words;

// Everything of the file the command needs: the file read whole, the
// point at --best's frequency, the device's own growing natural
// frequencies.
struct Source {
    touchstone::File file;
    touchstone::NetworkPoint at{};  // --best: the point at its frequency
    // The source's own growing natural frequencies: its file's line, else
    // none, as for a measured device.
    circuit::OwnFrequencies own;
};

// Reads the whole file (and, at at_ghz > 0, the point there, at_text being
// --at as typed); false after its error is on standard error.
bool read_source(const Channels& channels, const std::string& path, double at_ghz, std::string_view at_text,
                 Source& s) {
    // The file is read whole before the point is looked up, because the point is taken from s.file
    // and the later steps need every frequency, not just the one of --best.
    try {
        const std::unique_ptr<touchstone::Reader> reader = channels.reader(0, path, channels.say());
        touchstone::read_into(*reader, s.file);
        s.own = circuit::own_frequencies(s.file.comments);
        // A frequency of 0 means that no single point is wanted; s.at then keeps its zeroed value
        // and must not be used.
        if (at_ghz > 0) s.at = touchstone::point_at(s.file, at_ghz, channels.say());
    } catch (const touchstone::OutsideRange& e) {
        // The handler for OutsideRange has to stand before the one for Error: refused() takes both
        // as an Error, and in the other order the hint about --at would be lost.
        channels.refused(e, unit_hint("--at", at_text));
        return false;
    } catch (const touchstone::Error& e) {
        channels.refused(e);
        return false;
    }
    return true;
}

// A comment's text without the blanks around it.
std::string trimmed(const std::string& c) {
    // Both searches fail together, on an empty or all-blank text, so testing a is enough. With two
    // blanks, "a b" and a tab, a is 2 and b is 4, and the three characters from index 2 are kept.
    const std::size_t a = c.find_first_not_of(" \t\r"), b = c.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : c.substr(a, b - a + 1);
}

std::string line_words(const FeedbackOptions& o) { return provenance_of(o.config, o.line ? &*o.line : nullptr).line; }

// How the new file's noise parameters were found.
std::string noise_words_for(const Part& lead) {
    // Every kind but resistor and none falls through to the lossless wording, so a new kind of
    // part with losses needs a branch of its own here.
    return std::string("by the noise correlation matrices of the device") +
           (lead.kind == Part::Kind::resistor ? " and the resistor's thermal noise at 290 K"
            : lead.kind == Part::Kind::none   ? ""
                                              : "; the lossless part adds none");
}

// The growing natural frequencies of the device fb makes alone, with 50 ohm
// at its ports, counted on the source device with the part and the two
// terminations as its embedding; not counted where the device has no
// finite S-parameters at a point.
circuit::OwnFrequencies alone(const FeedbackOptions& o, const Feedback& fb, const Source& src) {
    // The source's own growing frequencies go into the measured device, so the count starts from
    // them and not from an assumption that the bare device is stable. The result of derived() is
    // empty where the new device is singular, and that is recorded as a reason instead of a count.
    const circuit::Device measured(src.file.points, fb.config, src.own);
    const auto derived = circuit::Device::derived(measured, fb);
    circuit::OwnFrequencies own;
    if (derived) own = circuit::alone(*derived);
    else {
        own.known = true;
        own.counted = false;
        own.why_not = "the device has no finite S-parameters at a point of the file";
    }
    // Set for both outcomes, counted or not. The first and last points give the band, so the file
    // must hold at least one point.
    own.counted_on = touchstone::printable_name(o.file) + " as measured (configuration " +
                     std::to_string(fb.config) + ") with " + fb.lead.text() + " from the " +
                     terminal_words(fb.common) + " to ground, over " + shortest(src.file.points.front().freq_ghz) +
                     " to " + shortest(src.file.points.back().freq_ghz) + " GHz";
    return own;
}

// What the count says of the device alone, in words.
std::string alone_words(const circuit::OwnFrequencies& own) {
    // counted is tested before growing, here and in alone_cell, because a count of 0 means stable
    // only if the counting was done.
    if (!own.counted) return "the device's growing natural frequencies alone could not be counted: " + own.why_not;
    if (own.growing == 0) return "alone with 50 ohm at its ports this device is stable: no growing natural frequency";
    return "alone with 50 ohm at its ports this device oscillates: " + circuit::own_words(own);
}

// The new device as a file: what was done (and how --best chose the part,
// in chosen), the source's comments, the network data and the noise block;
// false after the reason is on standard error.
bool write_device(const Channels& channels, const FeedbackOptions& o, const Feedback& fb, const Source& src,
                  const circuit::OwnFrequencies& own, const std::string& chosen = "") {
    // Everything is built in memory and written in one go at the end, so a refusal halfway through
    // the points leaves no partial file. Trouble with a network point gives up the whole device,
    // while a noise line that cannot be used is dropped with a warning.
    std::ostream& messages = channels.say();
    std::vector<touchstone::NetworkPoint> points;
    for (const touchstone::NetworkPoint& p : src.file.points) {
        // Two frequencies of the file's unit may be one in GHz, which the
        // new file is written in.
        if (!points.empty() && !(p.freq_ghz > points.back().freq_ghz)) {
            // The new file needs strictly rising frequencies in GHz. The test above is negated, so
            // an equal or lower frequency is refused alike.
            messages << touchstone::printable_name(o.file) << ":" << p.line << ": the frequency "
                             << shortest(p.freq_ghz) << " GHz is the one of line " << points.back().line
                             << " in GHz, which the new file is written in: no file written\n";
            return false;
        }
        const auto q = feedback::with_feedback(p, fb);
        if (!q) {
            messages << touchstone::printable_name(o.file) << ":" << p.line << ": at " << shortest(p.freq_ghz)
                             << " GHz the device with " << fb.lead.text() << " in its " << terminal_words(fb.common)
                             << " lead has no finite S-parameters (it is singular there): no file written\n";
            return false;
        }
        points.push_back(*q);
    }
    // The noise lines within the network data's frequencies, turned with it.
    std::vector<touchstone::NoisePoint> noise;
    for (const touchstone::NoisePoint& n : src.file.noise) {
        const double f = n.freq_ghz;
        // The ends of the band are compared with same_frequency as well, so that a noise line at
        // the first or last network frequency is not lost to rounding in the conversion to GHz.
        const bool inside =
            (f >= src.file.points.front().freq_ghz || touchstone::same_frequency(f, src.file.points.front().freq_ghz)) &&
            (f <= src.file.points.back().freq_ghz || touchstone::same_frequency(f, src.file.points.back().freq_ghz));
        // The comparison is with the last noise line kept, not the last one read: a line dropped
        // below does not block a later one at the same frequency.
        if (!noise.empty() && !(f > noise.back().freq_ghz)) {
            messages << touchstone::printable_name(o.file) << ":" << n.line << ": warning: the noise line at "
                             << shortest(f) << " GHz is at the frequency of the one before in GHz: left out of the "
                                               "new file\n";
            continue;
        }
        // Stays empty in two cases, outside the band or singular with the feedback; the warning
        // below tells them apart by inside. The band is tested first so that point_at is asked
        // only for frequencies the network data covers.
        std::optional<twoport::NoiseParameters> turned;
        if (inside)
            turned = feedback::noise_with_feedback(twoport::noise_parameters(n),
                                                   twoport::s_parameters(touchstone::point_at(src.file.points, f)), fb, f);
        if (!turned) {
            messages << touchstone::printable_name(o.file) << ":" << n.line << ": warning: the noise line at "
                             << shortest(f) << " GHz is "
                             << (inside ? "singular with the feedback" : "outside the network data's frequencies")
                             << ": left out of the new file\n";
            continue;
        }
        noise.push_back(feedback::noise_line(*turned, f));
    }
    std::string noise_words = noise_words_for(fb.lead);
    // Lines that are not physical are held apart from src.file.noise, so an empty noise list has
    // two meanings: the source had no noise lines, or it had some and none was usable. The order
    // of the branches keeps these apart from the case where lines existed but none could be
    // turned.
    const std::size_t unphysical = src.file.noise_left_out.size();
    if (src.file.noise.empty() && unphysical > 0)
        noise_words = "left out: no noise line of the source is physical";
    else if (src.file.noise.empty())
        noise_words = "none: the source file has no noise parameters";
    else if (noise.empty())
        noise_words = "left out: no noise line of the source could be turned";
    // Added only when some noise data is written. One such line gives "1 noise line of the source
    // is not physical and left out", two give "2 noise lines of the source are not physical and
    // left out".
    if (!noise.empty() && unphysical > 0)
        noise_words += "; " + std::to_string(unphysical) + " noise line" +
                       (unphysical == 1 ? " of the source is" : "s of the source are") + " not physical and left out";
    if (!src.file.noise.empty() && noise.empty())
        messages << "mirdal: warning: the noise parameters are left out of the new file: no noise line of "
                         << touchstone::printable_name(o.file) << " could be carried through the feedback\n";
    else if (src.file.noise.empty() && unphysical > 0)
        messages << "mirdal: warning: the noise parameters are left out of the new file: no noise line of "
                 << touchstone::printable_name(o.file) << " is physical\n";

    // The S-parameters written belong to the new configuration, not to o.config. Both appear in
    // the comments, and the --config value given there is the one to use when the new file is read
    // as a device.
    const int new_config = fb.new_config();
    const auto ports = twoport::port_terminals(new_config);
    // The last two entries must remain the noise line and the line of the growing frequencies, as
    // the insertion below counts back from the end.
    std::vector<std::string> comments{
        "mirdal " MIRDAL_VERSION " feedback of " + touchstone::printable_name(o.file),
        "Measured in configuration " + provenance_of(o.config, nullptr).configuration,
        std::string("Common terminal: the ") + terminal_words(fb.common) + "; these S-parameters are configuration " +
            provenance_of(new_config, nullptr).configuration + ": --config " + std::to_string(new_config),
        std::string("Port 1: the ") + terminal_words(ports[0]) + ", port 2: the " + terminal_words(ports[1]),
        std::string("Part from the ") + terminal_words(fb.common) + " to ground: " + fb.lead.text() +
            (fb.lead.is_stub() ? " (" + line_words(o) + ")" : ""),
        "Noise parameters: " + noise_words,
        circuit::own_line(own),
    };
    // Puts the choice of --best straight after the part it explains: of the seven entries it goes
    // before the sixth. It has to happen before the source's comments are appended, or it would
    // land among those.
    if (!chosen.empty()) comments.insert(comments.end() - 2, chosen);
    if (!src.file.comments.empty()) comments.push_back("The comments of " + touchstone::printable_name(o.file) + ":");
    for (const std::string& c : src.file.comments) comments.push_back(trimmed(c));
    const std::string text = touchstone::version1_file(comments, points, noise);

    // A caller that wants the text in memory takes precedence over any output name, and nothing is
    // written then.
    if (channels.device) {
        *channels.device = text;
        return true;
    }
    // No output name means the same as "-". list() returns an exit status, so 0 is turned into
    // true here.
    if (o.output.empty() || o.output == "-") return channels.list(text) == 0;
    if (const std::string reason = write_file(o.output, text); !reason.empty()) {
        messages << "mirdal: " << touchstone::printable_name(o.output)
                         << ": the new device could not be written: " << reason << "\n";
        return false;
    }
    return true;
}

// The stubs' line beyond the line model's range.
void warn_line_range(std::ostream& messages, const FeedbackOptions& o, const Feedback& fb, const Source& src) {
    // Only a stub is made of line; for any other part the range of the line model does not matter.
    if (!fb.lead.is_stub()) return;
    // Looking at one point is enough because the last is taken as the highest frequency, as it is
    // for the band elsewhere in this command.
    const double end = microstrip::dispersion_range_end_ghz(fb.line);
    if (src.file.points.back().freq_ghz > end)
        messages << "mirdal: warning: the stub's line above " << shortest(end)
                         << " GHz is beyond the range of the line model (" << line_words(o)
                         << "): not physical there\n";
}

// ---- --best

std::string cell(double v) { return text::significant(v, 6); }

std::string padded(const std::string& s, std::size_t width) {
    // The width is a minimum: a longer text is kept whole and pushes the rest of its row to the
    // right. "2: 10.75" has eight characters and just fills the Alone column.
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string number_text(double v, int digits) { return text::significant(v, digits); }

std::string optional_cell(const std::optional<double>& v) { return v ? cell(*v) : "-"; }

std::string best_words(const feedback::SweepPoint& b, const Part& part, double f_ghz) {
    return "X = " + shortest(b.x_ohm) + " ohm, " +
           (part.kind == Part::Kind::none ? std::string("the terminal grounded directly") : part.text()) + " at " +
           shortest(f_ghz) + " GHz";
}

// The table's cell of a device alone: "stable"; "2: 10.75", its growing
// natural frequencies and the lowest pair's frequency in GHz; "-" where
// they could not be counted.
std::string alone_cell(const circuit::OwnFrequencies& own) {
    if (!own.counted) return "-";
    if (own.growing == 0) return "stable";
    // front() is reached only with at least one growing frequency counted, and is taken as the
    // lowest, so near_ghz must be in rising order and not empty then.
    return std::to_string(own.growing) + ": " + number_text(own.near_ghz.front(), 4);
}

// Searches first and reports afterwards: the verdict and the rows are settled before any output,
// so that table, CSV, plot and new file agree on one best point. fb is a copy because its lead is
// replaced by the chosen part at the end. If no part qualifies, the listing is still made and
// tells why; that is a failure only when a device was to be written.
int best_command(const Channels& channels, const FeedbackOptions& o, Feedback fb, const Source& src) {
    std::ostream& messages = channels.say();
    const double f = o.at_ghz;
    const twoport::SParameters s = twoport::s_parameters(src.at);
    // The device with the part of reactance x at f, alone: counted once for
    // each x.
    std::map<double, circuit::OwnFrequencies> counted;
    // Each count works through the whole file, and the same reactance is asked for by the search,
    // the rows and the new file. The key is the exact double. Returning a reference is sound
    // because std::map leaves its elements in place when others are added.
    auto alone_with = [&](double x) -> const circuit::OwnFrequencies& {
        auto it = counted.find(x);
        if (it == counted.end()) {
            // Works on a copy, so that trying out a reactance does not change the lead in fb.
            Feedback with = fb;
            with.lead = feedback::part_for(x, f);
            it = counted.emplace(x, alone(o, with, src)).first;
        }
        return it->second;
    };
    // A device whose frequencies could not be counted does not pass as stable.
    auto stable_alone = [&](double x) {
        const circuit::OwnFrequencies& own = alone_with(x);
        return own.counted && own.growing == 0;
    };
    constexpr int kRows = 40;
    std::vector<feedback::SweepPoint> rows = feedback::sweep(s, fb, f, o.x_min, o.x_max, kRows);
    const auto best = feedback::most_unstable(s, fb, f, o.x_min, o.x_max, stable_alone);
    // The second search drops the condition of being stable alone, and runs only if the first
    // found nothing. It serves the wording alone: whether no part makes the device unstable, or
    // some do but none of those is known to be stable alone.
    const bool any_unstable = best || feedback::most_unstable(s, fb, f, o.x_min, o.x_max);
    const std::string range = shortest(o.x_min) + " to " + shortest(o.x_max) + " ohm";
    const std::string what = touchstone::printable_name(o.file) + ": mirdal " MIRDAL_VERSION " feedback at " +
                             shortest(f) + " GHz, measured in configuration " +
                             provenance_of(o.config, nullptr).configuration + ", taken with the " +
                             terminal_words(fb.common) + " common and a reactance X from it to ground";
    // Holds a value exactly when best does; the places below that dereference it rely on this.
    std::optional<Part> part;
    if (best) part = feedback::part_for(best->x_ohm, f);
    const std::string rule =
        "the largest |S11'| or |S22'| with K < 1 among the parts whose device is stable alone with 50 ohm at its ports";
    const std::string none_why =
        any_unstable ? "No reactance from " + range + " gives a device that is both unstable at " + shortest(f) +
                           " GHz (K < 1) and stable alone with 50 ohm at its ports"
                     : "No reactance from " + range + " makes the device unstable at " + shortest(f) +
                           " GHz (K >= 1 throughout)";
    const std::string verdict = best ? "Most unstable (" + rule + "): " + best_words(*best, *part, f) + "; K = " +
                                           cell(best->k) + ", |S11'| = " + cell(best->s11_mag) +
                                           ", |S22'| = " + cell(best->s22_mag)
                                     : none_why;
    // The best point among the rows, in X order.
    if (best) {
        // Relies on the rows rising in X. With rows at 10, 20 and 30 ohm, a best point at 24 goes
        // in before 30, while one at 20 is there already and adds nothing. The test for the end
        // has to come first, as a best point beyond the last row leaves nothing to compare with.
        auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.x_ohm >= best->x_ohm; });
        if (at == rows.end() || at->x_ohm != best->x_ohm) rows.insert(at, *best);
    }
    // Exact comparison is enough, because the best point itself was put among the rows unless one
    // had the very same X.
    auto is_best = [&](const feedback::SweepPoint& r) { return best && r.x_ohm == best->x_ohm; };

    std::string out;
    if (o.plot == "-") {
        // The picture in place of the table.
    } else if (o.csv) {
        // The nine names must keep the order in which the row below is put together.
        out = "x_ohm,k,s11_mag,s22_mag,gnmax_port2_y0,gnmax_port1_y0,alone_growing,alone_near_ghz,most_unstable\n";
        for (const auto& r : rows) {
            const circuit::OwnFrequencies& own = alone_with(r.x_ohm);
            std::string near;
            // Semicolons join the frequencies because the comma separates the columns: 3.5 and
            // 10.75 share one cell as 3.5;10.75.
            for (double g : own.near_ghz) near += (near.empty() ? "" : ";") + shortest(g);
            // A missing value is an empty cell here, where the table shows "-". An empty
            // alone_growing therefore means not counted, while 0 means stable.
            out += shortest(r.x_ohm) + "," + shortest(r.k) + "," + shortest(r.s11_mag) + "," + shortest(r.s22_mag) +
                   "," + (r.gnmax_port2 ? shortest(*r.gnmax_port2) : "") + "," +
                   (r.gnmax_port1 ? shortest(*r.gnmax_port1) : "") + "," +
                   (own.counted ? std::to_string(own.growing) : "") + "," + near + "," + (is_best(r) ? "yes" : "no") +
                   "\n";
        }
    } else {
        line(out, what);
        line(out, "Reactances from " + range + "; GNMAX in Y0 = 1/(50 ohm) with the output on port 2 and on port 1, "
                  "where K < 1; Alone: the device with the part of that reactance at " + shortest(f) +
                  " GHz and 50 ohm at its ports over the file's band, stable or its growing natural frequencies: "
                  "near the lowest, in GHz (- where they cannot be counted)");
        // The heading is laid out by hand to the widths used below, six columns of 10 and one of 8
        // with a blank between; change both together.
        out += "     X ohm          K     |S11'|     |S22'| GNMAX p. 2 GNMAX p. 1    Alone\n";
        for (const auto& r : rows)
            out += padded(cell(r.x_ohm), 10) + " " + padded(cell(r.k), 10) + " " + padded(cell(r.s11_mag), 10) + " " +
                   padded(cell(r.s22_mag), 10) + " " + padded(optional_cell(r.gnmax_port2), 10) + " " +
                   padded(optional_cell(r.gnmax_port1), 10) + " " + padded(alone_cell(alone_with(r.x_ohm)), 8) +
                   (is_best(r) ? " *" : "") + "\n";
        line(out, (best ? "* " : "") + verdict);
    }
    int status = 0;
    // Empty only when the plot takes the place of the table on standard output.
    if (!out.empty()) {
        status = channels.list(out);
    }
    // With CSV or SVG as the listing, the verdict goes to the messages, so that the output holds
    // nothing but the data.
    if (o.csv || o.plot == "-") messages << "mirdal: " << verdict << "\n";

    if (!o.plot.empty()) {
        plot::FeedbackPlot picture;
        picture.title = "mirdal feedback: " + touchstone::printable_name(o.file) + " at " + shortest(f) + " GHz";
        picture.subtitle = "measured in configuration " + provenance_of(o.config, nullptr).configuration + ", common " +
                           terminal_words(fb.common) + " with a reactance X to ground";
        auto drawn = [](const feedback::SweepPoint& p) {
            return plot::FeedbackPlotPoint{p.x_ohm, p.k, p.s11_mag, p.s22_mag, p.gnmax_port2, p.gnmax_port1};
        };
        // The curves get a finer sweep of their own instead of the table's rows. The best point is
        // handed over separately, as it need not fall on one of these points.
        for (const auto& p : feedback::sweep(s, fb, f, o.x_min, o.x_max, 800)) picture.points.push_back(drawn(p));
        if (best) {
            picture.best = drawn(*best);
            picture.best_text = "most unstable of those stable alone: X = " + cell(best->x_ohm) + " ohm, " +
                                (part->kind == Part::Kind::none ? std::string("grounded directly") : part->text(6));
        }
        const std::string svg = plot::feedback_svg(picture);
        if (o.plot == "-") {
            status = channels.list(svg);
        } else if (const std::string reason = write_file(o.plot, svg); !reason.empty()) {
            messages << "mirdal: " << touchstone::printable_name(o.plot)
                             << ": the plot could not be written: " << reason << "\n";
            // A plot that could not be written does not stop the new device from being written;
            // the failure is still reported by the final status.
            status = 1;
        }
    }
    // Unlike the run without --best, no output name here means that no device is asked for, since
    // the table is the result.
    if (!o.output.empty() || channels.device) {
        if (!best) {
            // Kept for the caller (the Python module), the device has no file to name.
            const std::string name = o.output.empty() ? "the new device" : touchstone::printable_name(o.output);
            messages << "mirdal: " << name << ": not written: " << none_why << "\n";
            return 1;
        }
        // From here on fb describes the chosen device. Its part comes from the same reactance and
        // frequency as in alone_with, so the count passed along belongs to exactly the device
        // written.
        fb.lead = *part;
        const std::string chosen = "Chosen by --best at " + shortest(f) + " GHz: X = " + shortest(best->x_ohm) +
                                   " ohm, " + rule + ", from " + range;
        if (!write_device(channels, o, fb, src, alone_with(best->x_ohm), chosen)) return 1;
    }
    return status;
}

}  // namespace

// Exit status 2 is for outputs that clash, found before anything is read; 1 is for a file that
// cannot be read or a device that cannot be written. With --best the rest is left to best_command.
int feedback_command(const FeedbackOptions& o, const Channels& channels) {
    // Two outputs into one file, or one over the input, would lose one of them.
    std::vector<NamedOutput> files;
    // "-" stands for standard output and names no file, so it takes no part in the comparison.
    if (!o.output.empty() && o.output != "-") files.push_back({"-o", o.output});
    if (!o.plot.empty() && o.plot != "-") files.push_back({"--plot", o.plot});
    if (const std::string clash = same_file_clash(files, {o.file}); !clash.empty())
        return channels.usage_refused(clash, "feedback");
    Source src;
    // Only --best needs the point at one frequency; the 0 tells read_source to skip it.
    if (!read_source(channels, o.file, o.best ? o.at_ghz : 0, o.at_text, src)) return 1;
    Feedback fb;
    fb.config = o.config;
    fb.common = o.common;
    fb.lead = o.lead;
    // Without a line given, the one Feedback starts with stays in force.
    if (o.line) fb.line = *o.line;
    if (o.best) return best_command(channels, o, fb, src);
    warn_line_range(channels.say(), o, fb, src);
    // Counted before writing because the result becomes one of the new file's comments. A singular
    // device gets through this step with a reason, and is then refused by write_device.
    const circuit::OwnFrequencies own = alone(o, fb, src);
    if (!write_device(channels, o, fb, src, own)) return 1;
    // Said beside the file: on standard output unless the file is there.
    const bool to_file = !channels.device && !o.output.empty() && o.output != "-";
    const std::string words = alone_words(own);
    // The device is in its file, so standard output is free for the verdict and its write status
    // becomes the command's. Otherwise the verdict goes to the messages, apart from the device's
    // text.
    if (to_file) return channels.list(touchstone::printable_name(o.output) + ": " + words + "\n");
    channels.say() << "mirdal: " << words << "\n";
    return 0;
}

}  // namespace mirdal::cli
