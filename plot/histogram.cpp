/*
 * Draws a row of equally wide histograms into an SVG string that the caller owns. The row function
 * splits the width and gives each histogram its box and a numbered id; the drawing function then
 * layers grid, bars, nominal mark, frame and labels in that order, so that later parts lie over
 * earlier ones.
 */
#include "plot/histogram.h"

#include <algorithm>
#include <cmath>

namespace mirdal::plot {

namespace {

// The title on its own line, the note of values beyond the range drawn on the
// line below it, so that a long title and the note never meet.
constexpr double kTitle = 32, kHeight = 130, kAxis = 44, kGap = 90;
constexpr const char* kBar = "fill=\"#8fb8de\" stroke=\"#4a7fb0\" stroke-width=\"0.6\"";

void put_histogram(std::string& out, const Histogram& h, const std::string& id, const Box& box) {
    put_text(out, box.left, box.top - 20, "font-size=\"12\" font-weight=\"bold\"", clean_text(h.title));
    // Starting at 1 keeps the count axis from collapsing when there are no bins or all are zero.
    long most = 1;
    for (long c : h.counts) most = std::max(most, c);
    Axis x{h.from, h.to, nice_step(h.to - h.from, 6), box.left, box.right};
    // Leaves headroom above the tallest bar: a highest count of 100 gives an axis to 108.
    Axis y{0, static_cast<double>(most) * 1.08, 0, box.bottom, box.top};
    // Counts are whole numbers, so the grid step never goes below 1.
    y.step = std::max(1.0, nice_step(y.hi, 4));
    put_grid(out, box, x, y);
    // The floor of 1 avoids a division by zero when there are no bins.
    const double width = (box.right - box.left) / static_cast<double>(std::max<std::size_t>(1, h.counts.size()));
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        // An empty bin would otherwise leave its outline as a line on the axis.
        if (h.counts[i] == 0) continue;
        const double top = y.at(static_cast<double>(h.counts[i]));
        put_rect(out, box.left + width * static_cast<double>(i), top, width, box.bottom - top, kBar);
    }
    if (h.nominal && *h.nominal >= h.from && *h.nominal <= h.to) {
        const double at = crisp(x.at(*h.nominal));
        put_line(out, at, box.top, at, box.bottom, "stroke=\"#222222\" stroke-width=\"1.2\" stroke-dasharray=\"4 3\"");
        put_text(out, at + 4, box.top + 12, kNote, "as designed");
    }
    put_frame(out, id, box);
    put_x_labels(out, x, box.bottom);
    put_text(out, (box.left + box.right) / 2, box.bottom + 36, "text-anchor=\"middle\" font-size=\"12\"",
             clean_text(h.axis_title));
    if (h.below + h.above > 0)
        put_text(out, box.right, box.top - 6, kNoteRight,
                 std::to_string(h.below) + " below, " + std::to_string(h.above) + " above the range drawn");
}

}  // namespace

// Returns 0 for no histograms, so the caller reserves no space; otherwise 32 + 130 + 44 = 206,
// whatever their number.
double put_histograms(std::string& out, const std::vector<Histogram>& histograms, const std::string& id, double top,
                      double left, double right) {
    if (histograms.empty()) return 0;
    const double n = static_cast<double>(histograms.size());
    // There is one gap fewer than histograms: two across 80 to 870 get (790 - 90) / 2 = 350 each,
    // the second starting at 520.
    const double width = (right - left - kGap * (n - 1)) / n;
    for (std::size_t i = 0; i < histograms.size(); ++i) {
        const double x = left + static_cast<double>(i) * (width + kGap);
        put_histogram(out, histograms[i], id + "-histogram" + std::to_string(i),
                      {x, top + kTitle, x + width, top + kTitle + kHeight});
    }
    return kTitle + kHeight + kAxis;
}

}  // namespace mirdal::plot
