// The scan's plot: the curves it keeps (every point of a small file; for a
// huge one a bounded set that keeps the extremes, the gaps and the K < 1
// ranges), its SVG read as XML in the awkward cases, and the SVG as a
// browser draws it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "plot/scan_plot.h"
#include "svg_check.h"

namespace mirdal::plot {
namespace {

using namespace svg_check;

// A point whose GNMAX and DIST follow from K, present only for K < 1 as a
// design gives them.
PlotPoint design_point(double f, std::optional<double> k) {
    PlotPoint p{f, k, {}, {}, {}, {}};
    if (k && *k < 1) {
        p.gnmax_port2 = *k - 1;
        p.gnmax_port1 = (*k - 1) / 2;
        p.dist_port2 = 2 + f;
        p.dist_port1 = 3 + f;
    }
    return p;
}

std::size_t point_count(const std::vector<PlotRun>& runs) {
    std::size_t n = 0;
    for (const PlotRun& r : runs) n += r.size();
    return n;
}

std::string svg_of(const ScanPlot& plot) {
    std::ostringstream out;
    plot.write_svg(out);
    return out.str();
}

TEST(PlotCurves, ASmallFileIsDrawnPointForPoint) {
    // 1000 points, K rising through 1 at point 500, point 300 faulted.
    ScanPlot plot;
    plot.begin_file("a.s2p");
    auto freq = [](int i) { return 2 + i * 0.016; };
    auto k_at = [](int i) { return 0.5 + i * 0.001; };
    for (int i = 0; i < 1000; ++i) plot.add(design_point(freq(i), i == 300 ? std::nullopt : std::optional(k_at(i))));

    auto expect_points = [&](PlotQuantity q, int from, int to, const PlotRun& run, auto value_of) {
        ASSERT_EQ(run.size(), static_cast<std::size_t>(to - from));
        for (int i = from; i < to; ++i) {
            const DrawnPoint& p = run[static_cast<std::size_t>(i - from)];
            EXPECT_NEAR(p.freq_ghz, freq(i), 1e-6) << static_cast<int>(q) << " point " << i;
            EXPECT_FLOAT_EQ(static_cast<float>(p.value), static_cast<float>(value_of(i))) << "point " << i;
        }
    };
    const auto k = plot.runs(0, PlotQuantity::k);
    ASSERT_EQ(k.size(), 2u);  // the fault is a gap
    expect_points(PlotQuantity::k, 0, 300, k[0], k_at);
    expect_points(PlotQuantity::k, 301, 1000, k[1], k_at);

    // GNMAX and DIST stop where K reaches 1 (point 500 has K = 1).
    const auto gnmax = plot.runs(0, PlotQuantity::gnmax_port1);
    ASSERT_EQ(gnmax.size(), 2u);
    auto gnmax_at = [&](int i) { return (k_at(i) - 1) / 2; };
    expect_points(PlotQuantity::gnmax_port1, 0, 300, gnmax[0], gnmax_at);
    expect_points(PlotQuantity::gnmax_port1, 301, 500, gnmax[1], gnmax_at);
    const auto dist = plot.runs(0, PlotQuantity::dist_port2);
    ASSERT_EQ(dist.size(), 2u);
    expect_points(PlotQuantity::dist_port2, 301, 500, dist[1], [&](int i) { return 2 + freq(i); });

    // A second file has curves of its own.
    plot.begin_file("b.s2p");
    plot.add(design_point(1, 0.9));
    EXPECT_EQ(plot.runs(1, PlotQuantity::k), (std::vector<PlotRun>{{{1, 0.9f}}}));
    EXPECT_EQ(point_count(plot.runs(0, PlotQuantity::k)), 999u);
}

TEST(PlotCurves, KBelowOneRangesRunBetweenTheCrossingsOfOne) {
    const double nan = std::nan("");
    struct Case {
        std::vector<std::optional<double>> k;  // at 1, 2, 3, ... GHz
        std::vector<FrequencyRange> ranges;
    };
    const Case cases[] = {
        {{1.2, 0.8, 0.9, 1.1}, {{1.5, 3.5}}},                 // from crossing to crossing
        {{0.5, 0.5, 2}, {{1, 2 + 1.0 / 3}}},                  // open at the first point
        {{1.5, 0.5, std::nullopt, 0.5}, {{1.5, 2}, {4, 4}}},  // a fault ends a range at the point before
        {{0.5, nan, 0.5}, {{1, 1}, {3, 3}}},                  // a K that is not a number is missing
        {{1, 0.5, 1}, {{1, 3}}},                              // K = 1 is not below 1
        {{2, 3, 600}, {}},
        {{-4}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        ScanPlot plot;
        plot.begin_file("f");
        for (std::size_t i = 0; i < c.k.size(); ++i) plot.add(design_point(static_cast<double>(i + 1), c.k[i]));
        const auto ranges = plot.k_below_one(0);
        ASSERT_EQ(ranges.size(), c.ranges.size()) << "case " << (&c - cases);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_NEAR(ranges[i].first, c.ranges[i].first, 1e-12) << "case " << (&c - cases);
            EXPECT_NEAR(ranges[i].second, c.ranges[i].second, 1e-12) << "case " << (&c - cases);
        }
    }
}

TEST(PlotCurves, RefusesPointsOutOfOrder) {
    ScanPlot plot;
    EXPECT_THROW(plot.add(design_point(1, 0.5)), std::logic_error);
    plot.begin_file("a");
    plot.add(design_point(2, 0.5));
    EXPECT_THROW(plot.add(design_point(2, 0.5)), std::invalid_argument);
    EXPECT_THROW(plot.add(design_point(1, 0.5)), std::invalid_argument);
    EXPECT_THROW(plot.add(design_point(std::nan(""), 0.5)), std::invalid_argument);
    EXPECT_THROW(plot.add(design_point(INFINITY, 0.5)), std::invalid_argument);
    plot.begin_file("b");
    plot.add(design_point(1, 0.5));  // a new file starts anew
    EXPECT_EQ(point_count(plot.runs(0, PlotQuantity::k)), 1u);
}

TEST(PlotDecimation, AHugeFileKeepsExtremesGapsAndRangesInBoundedSpace) {
    // Three million points from 1 to 16 GHz: K = 1.3 + 0.5 sin(2 pi f / 3)
    // with a one-point spike, a one-point dip below zero, a one-point dip
    // below 1 where K is highest, a lone fault and a run of faults.
    constexpr int n = 3'000'000;
    auto freq = [](int i) { return 1 + i * 5e-6; };
    auto k_at = [&](int i) -> std::optional<double> {
        if (i == 1'500'000 || (i >= 2'500'000 && i < 2'501'000)) return std::nullopt;
        if (i == 1'234'567) return 2.5;
        if (i == 2'000'000) return -0.7;
        if (i == 550'000) return 0.9;  // 3.75 GHz, K = 1.8 around
        return 1.3 + 0.5 * std::sin(2 * std::numbers::pi * freq(i) / 3);
    };
    ScanPlot plot;
    plot.begin_file("huge.s2p");
    // The K < 1 ranges as a reader of all points finds them: the number of
    // stretches of consecutive points with K < 1.
    std::size_t stretches = 0;
    bool below = false;
    for (int i = 0; i < n; ++i) {
        const auto k = k_at(i);
        plot.add(design_point(freq(i), k));
        const bool now = k && *k < 1;
        stretches += now && !below;
        below = now;
    }

    const auto k = plot.runs(0, PlotQuantity::k);
    EXPECT_EQ(k.size(), 3u);  // the lone fault and the run of faults
    EXPECT_LE(point_count(k), 4u * 2048);
    double lowest = INFINITY, highest = -INFINITY;
    for (const PlotRun& r : k)
        for (const DrawnPoint& p : r) {
            lowest = std::min(lowest, p.value);
            highest = std::max(highest, p.value);
        }
    EXPECT_FLOAT_EQ(static_cast<float>(highest), 2.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(lowest), -0.7f);
    EXPECT_NEAR(k.front().front().freq_ghz, 1, 1e-6);
    EXPECT_NEAR(k.back().back().freq_ghz, freq(n - 1), 1e-6);

    // Every stretch of K < 1 is a range and a run of GNMAX, the one-point
    // dip included.
    const auto ranges = plot.k_below_one(0);
    EXPECT_EQ(ranges.size(), stretches);
    EXPECT_EQ(plot.runs(0, PlotQuantity::gnmax_port2).size(), stretches);
    EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const FrequencyRange& r) {
        return r.first > freq(549'999) && r.second < freq(550'001);
    }));

    // A file of a million points alternating K < 1 and faults: at most 1024
    // ranges, which cover every point with K < 1; at most a few points per
    // column in each curve.
    plot.begin_file("alternating.s2p");
    std::vector<double> below_one;
    for (int i = 0; i < 1'000'000; ++i) {
        const bool fault = i % 2 == 1;
        plot.add(design_point(freq(i), fault ? std::nullopt : std::optional(0.5 + (i % 7) * 0.01)));
        if (!fault && i % 1000 == 0) below_one.push_back(freq(i));
    }
    const auto many = plot.k_below_one(1);
    EXPECT_LE(many.size(), 1024u);
    for (double f : below_one)
        EXPECT_TRUE(std::any_of(many.begin(), many.end(), [&](const FrequencyRange& r) {
            return r.first <= f && f <= r.second;
        })) << f;
    EXPECT_LE(point_count(plot.runs(1, PlotQuantity::dist_port1)), 12u * 2048);

    // The SVG stays small, and the narrowest range is still a visible band.
    const std::string svg = svg_of(plot);
    EXPECT_LT(svg.size(), 2'000'000u);
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    std::size_t bands = 0;
    each_element(element_with_id(xml.doc, "k-below-one")->children, [&](xmlNodePtr band) {
        ++bands;
        EXPECT_GE(std::stod(attribute(band, "width")), 2);
    });
    EXPECT_GT(bands, stretches);
}

// ---------------------------------------------------------------------------
// The SVG as XML

// Checks that every curve's path stays inside its panel's frame.
void expect_curves_inside_panels(xmlDocPtr doc) {
    for (const char* panel : {"k", "gnmax", "dist"}) {
        xmlNodePtr frame = element_with_id(doc, std::string("panel-") + panel);
        ASSERT_NE(frame, nullptr) << panel;
        const double x0 = std::stod(attribute(frame, "x")) - 1, y0 = std::stod(attribute(frame, "y")) - 1;
        const double x1 = x0 + std::stod(attribute(frame, "width")) + 2,
                     y1 = y0 + std::stod(attribute(frame, "height")) + 2;
        each_element(xmlDocGetRootElement(doc), [&](xmlNodePtr e) {
            if (!named(e, "path") || attribute(e, "id").rfind(panel, 0) != 0) return;
            for (const PathPoint& p : path_points(e))
                EXPECT_TRUE(p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)
                    << attribute(e, "id") << ": " << p.op << p.x << ' ' << p.y;
        });
    }
}

// The texts of a self-contained SVG whose curves stay inside their panels.
std::vector<std::string> scan_texts(const std::string& svg) {
    XmlDoc xml(svg);
    if (xml.doc) expect_curves_inside_panels(xml.doc);
    return self_contained_texts(svg);
}

TEST(PlotSvg, IsSelfContainedXmlInTheAwkwardCases) {
    struct Case {
        const char* what;
        void (*fill)(ScanPlot&);
        std::vector<std::string> shown, hidden = {};
    };
    const Case cases[] = {
        {"no file", [](ScanPlot&) {}, {"mirdal scan: no files", "no points"}},
        {"one point",
         [](ScanPlot& p) {
             p.begin_file("one.s2p");
             p.add(design_point(10, 0.8));
         },
         {"mirdal scan: one.s2p"},
         {"no points", "no point could be computed", "no point with K < 1"}},
        {"every point faulted",
         [](ScanPlot& p) {
             p.begin_file("bad.s2p");
             for (int i = 0; i < 10; ++i) p.add(design_point(1 + i, std::nullopt));
         },
         {"no point could be computed", "no point with K < 1"}},
        {"no point with K < 1",
         [](ScanPlot& p) {
             p.begin_file("stable.s2p");
             for (int i = 0; i < 50; ++i) p.add(design_point(1 + i * 0.1, 1.2 + i * 0.01));
         },
         {"no point with K < 1"}},
        {"constant values",
         [](ScanPlot& p) {
             p.begin_file("flat.s2p");
             for (int i = 0; i < 50; ++i) p.add({1 + i * 0.1, 0.7, -0.2, -0.2, 7.5, 7.5});
         },
         {"0.7", "-0.2", "7.5"}},
        {"huge values",
         [](ScanPlot& p) {
             p.begin_file("wild.s2p");
             for (int i = 0; i < 100; ++i) {
                 const double k = i == 40 || i == 41 ? 600 : i == 60 ? -1e300 : 0.5 + i * 0.015;
                 p.add({1 + i * 0.1, k, i == 10 ? 1e300 : -0.1, -0.1, 5, i == 20 ? INFINITY : 5});
             }
         },
         {"off scale above, max 600", "off scale below, min \xe2\x89\xa4 -1e+30",
          "off scale above, max \xe2\x89\xa5 1e+30"}},
        {"names that are markup or not text",
         [](ScanPlot& p) {
             p.begin_file("a&b<c>\"d'.s2p");
             p.add(design_point(1, 0.5));
             p.begin_file("\xff\xfe bad\x01utf8 \xe2\x82.s2p");
         },
         {"mirdal scan: a&b<c>\"d'.s2p, \xef\xbf\xbd\xef\xbf\xbd bad\xef\xbf\xbdutf8 \xef\xbf\xbd\xef\xbf\xbd.s2p",
          "a&b<c>\"d'.s2p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanPlot plot;
        c.fill(plot);
        const auto texts = scan_texts(svg_of(plot));
        for (const std::string& s : c.shown) EXPECT_TRUE(shows(texts, s)) << s;
        for (const std::string& s : c.hidden) EXPECT_FALSE(shows(texts, s)) << s;
    }
}

TEST(PlotSvg, ALoneValueIsADotAndAGapBreaksTheLine) {
    // K 0.5, fault, 0.6, 0.7, fault: in every curve a dot and one segment.
    ScanPlot plot;
    plot.begin_file("a.s2p");
    const std::optional<double> k[] = {0.5, std::nullopt, 0.6, 0.7, std::nullopt};
    for (int i = 0; i < 5; ++i) plot.add(design_point(1 + i, k[i]));
    XmlDoc xml(svg_of(plot));
    ASSERT_NE(xml.doc, nullptr);
    for (const char* id : {"k-f0", "gnmax-port2-f0", "gnmax-port1-f0", "dist-port2-f0", "dist-port1-f0"}) {
        xmlNodePtr curve = element_with_id(xml.doc, id);
        ASSERT_NE(curve, nullptr) << id;
        const std::string d = attribute(curve, "d");
        EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 1) << id << ": " << d;
        EXPECT_EQ(std::count(d.begin(), d.end(), 'L'), 1) << id << ": " << d;
    }
    std::size_t dots = 0;
    each_element(xmlDocGetRootElement(xml.doc), [&](xmlNodePtr e) { dots += named(e, "circle"); });
    EXPECT_EQ(dots, 5u);
}

// ---------------------------------------------------------------------------
// The SVG as a browser draws it

// Two files as a scan of two transistors gives them: K from 0.6 at 2 GHz to
// 1.4 at 18 GHz, GNMAX -0.3 .. -0.05, DIST 2 .. 15 mm; a few faulted points.
ScanPlot two_transistors() {
    ScanPlot plot;
    for (int file = 0; file < 2; ++file) {
        plot.begin_file(file == 0 ? "fet_a.s2p" : "fet_b & co.s2p");
        for (int i = 0; i <= 320; ++i) {
            const double f = 2 + i * 0.05, t = (f - 2) / 16;
            PlotPoint p{f, {}, {}, {}, {}, {}};
            if (file == 1 && i >= 120 && i < 126) {
                plot.add(p);
                continue;
            }
            p.k = 0.6 + 0.8 * t + 0.04 * std::sin(3 * f) + 0.06 * file;
            if (*p.k < 1) {
                const double u = (*p.k - 0.6) / 0.4;
                p.gnmax_port2 = -0.3 + 0.25 * u + 0.02 * file;
                p.gnmax_port1 = -0.22 + 0.15 * u - 0.02 * file;
                p.dist_port2 = 15 - 11 * t - 2 * file;
                p.dist_port1 = 3 + 9 * t + 1.5 * file;
            }
            plot.add(p);
        }
    }
    return plot;
}

TEST(PlotBrowser, ShowsEveryFilesCurvesInEachPanel) {
    if (chromium().empty()) GTEST_SKIP() << "no chromium on PATH";
    const std::string svg = svg_of(two_transistors());
    const Picture pic = rendered(svg);
    ASSERT_FALSE(pic.rgb.empty());
    XmlDoc xml(svg);

    std::size_t drawn = 0;
    for (unsigned y = 0; y < pic.height; ++y)
        for (unsigned x = 0; x < pic.width; ++x) {
            const unsigned char* px = pic.pixel(x, y);
            drawn += px[0] + px[1] + px[2] < 3 * 250;
        }
    EXPECT_GT(drawn, pic.rgb.size() / 3 / 50) << "the picture is nearly blank";

    const std::pair<const char*, const char*> panels[] = {
        {"panel-k", "k"}, {"panel-gnmax", "gnmax-port2"}, {"panel-dist", "dist-port1"}};
    for (const auto& [panel, quantity] : panels) {
        xmlNodePtr frame = element_with_id(xml.doc, panel);
        ASSERT_NE(frame, nullptr) << panel;
        const auto x0 = static_cast<unsigned>(std::stod(attribute(frame, "x"))) + 2;
        const auto y0 = static_cast<unsigned>(std::stod(attribute(frame, "y"))) + 2;
        const auto x1 = x0 + static_cast<unsigned>(std::stod(attribute(frame, "width"))) - 4;
        const auto y1 = y0 + static_cast<unsigned>(std::stod(attribute(frame, "height"))) - 4;
        for (std::size_t file = 0; file < 2; ++file) {
            const std::string id = std::string(quantity) + "-f" + std::to_string(file);
            xmlNodePtr curve = element_with_id(xml.doc, id);
            ASSERT_NE(curve, nullptr) << id;
            const std::string stroke = attribute(curve, "stroke");
            EXPECT_GT(colour_count(pic, stroke, x0, y0, x1, y1), 100u) << id << " in " << panel << ", colour " << stroke;
        }
    }
}

}  // namespace
}  // namespace mirdal::plot
