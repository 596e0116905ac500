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
#include "plot/svg.h"
#include "session_runner.h"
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

    // The SVG stays small, and the narrowest range is still a visible strip.
    const std::string svg = svg_of(plot);
    EXPECT_LT(svg.size(), 2'000'000u);
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    std::size_t bands = 0;
    xmlNodePtr strips = element_with_id(xml.doc, "k-below-one-f0");
    ASSERT_NE(strips, nullptr);
    each_element(strips->children, [&](xmlNodePtr band) {
        ++bands;
        EXPECT_GE(std::stod(attribute(band, "width")), 2);
    });
    EXPECT_EQ(bands, stretches);  // a strip for each, file 1's in its own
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
         {"2 points off scale above, max 600", "1 point off scale below, min \xe2\x89\xa4 -1e+30",
          "1 point off scale above, max \xe2\x89\xa5 1e+30"}},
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

std::size_t circles_in(xmlDocPtr doc) {
    std::size_t n = 0;
    each_element(xmlDocGetRootElement(doc), [&](xmlNodePtr e) { n += named(e, "circle"); });
    return n;
}

TEST(PlotSvg, MarksEveryPointOfASparseCurveAndALoneValueOfADenseOne) {
    // K 0.5, fault, 0.6, 0.7, fault: in every curve one segment and a
    // marker at each of its three points.
    ScanPlot sparse;
    sparse.begin_file("a.s2p");
    const std::optional<double> k[] = {0.5, std::nullopt, 0.6, 0.7, std::nullopt};
    for (int i = 0; i < 5; ++i) sparse.add(design_point(1 + i, k[i]));
    XmlDoc xml(svg_of(sparse));
    ASSERT_NE(xml.doc, nullptr);
    for (const char* id : {"k-f0", "gnmax-port2-f0", "gnmax-port1-f0", "dist-port2-f0", "dist-port1-f0"}) {
        xmlNodePtr curve = element_with_id(xml.doc, id);
        ASSERT_NE(curve, nullptr) << id;
        const std::string d = attribute(curve, "d");
        EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 1) << id << ": " << d;
        EXPECT_EQ(std::count(d.begin(), d.end(), 'L'), 1) << id << ": " << d;
    }
    EXPECT_EQ(circles_in(xml.doc), 15u);

    // 300 points, one of them alone between two faults: only it is a dot.
    ScanPlot dense;
    dense.begin_file("b.s2p");
    for (int i = 0; i < 300; ++i)
        dense.add(design_point(1 + i * 0.01, i == 149 || i == 151 ? std::nullopt : std::optional(0.5 + i * 0.001)));
    XmlDoc dense_xml(svg_of(dense));
    ASSERT_NE(dense_xml.doc, nullptr);
    EXPECT_EQ(circles_in(dense_xml.doc), 5u);
}

// A point with K >= 1: the three loads' GMAXL and GAV, or none where the
// average auto-conductance is below zero.
PlotPoint three_admittance_point(double f, double gav) {
    PlotPoint p{};
    p.freq_ghz = f;
    p.k = 1.5;
    p.gav = gav;
    if (gav < 0) {
        p.no_three_admittance = true;
    } else {
        p.gmaxl_bc = 2 * gav;
        p.gmaxl_ec = -gav;
        p.gmaxl_be = 10 + gav;
    }
    return p;
}

TEST(PlotSvg, DrawsTheKAboveOneResultsAndSaysWhereTheirDesignDoesNotApply) {
    // 2 to 6.9 GHz, GAV from -1 rising through zero at 4.5 GHz: no design
    // from 2 GHz to midway between 4.4 and 4.5 GHz.
    ScanPlot plot;
    plot.begin_file("bjt.s2p");
    for (int i = 0; i < 50; ++i) plot.add(three_admittance_point(2 + i * 0.1, -1 + (i - 0.0) * 0.04 - 0.0));
    const auto none = plot.no_three_admittance(0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NEAR(none[0].first, 2, 1e-12);
    EXPECT_NEAR(none[0].second, 4.45, 1e-9);
    EXPECT_EQ(point_count(plot.runs(0, PlotQuantity::gmaxl_be)), 25u);
    EXPECT_EQ(point_count(plot.runs(0, PlotQuantity::gav)), 50u);

    const std::string svg = svg_of(plot);
    const auto texts = scan_texts(svg);
    EXPECT_TRUE(shows(texts, "the three-admittance design does not apply"));
    EXPECT_TRUE(shows(texts, "GMAXL, GAV (normalised)"));
    EXPECT_TRUE(shows(texts, "no point with K < 1"));
    XmlDoc xml(svg);
    for (const char* id : {"three-admittance-gmaxl-bc-f0", "three-admittance-gmaxl-ec-f0", "three-admittance-gmaxl-be-f0",
                           "three-admittance-gav-f0"})
        EXPECT_FALSE(path_points(element_with_id(xml.doc, id)).empty()) << id;
    xmlNodePtr shading = element_with_id(xml.doc, "no-three-admittance");
    ASSERT_NE(shading, nullptr);
    EXPECT_EQ(xmlChildElementCount(shading), 1u);

    // A range too narrow for the words gets them as a note; no K >= 1 at
    // all says so.
    ScanPlot narrow;
    narrow.begin_file("n.s2p");
    for (int i = 0; i < 50; ++i) narrow.add(three_admittance_point(2 + i * 0.1, i == 20 ? -0.5 : 0.5));
    const std::string narrow_svg = svg_of(narrow);
    EXPECT_TRUE(shows(scan_texts(narrow_svg), "shaded: the three-admittance design does not apply"));
    // A note at a panel's edge lies under the curves, so that its halo
    // hides no point there.
    EXPECT_LT(narrow_svg.find("shaded: the three"), narrow_svg.find("<path id=\"three-admittance-gmaxl-be-f0\""));
    EXPECT_LT(narrow_svg.find(">K = 1<"), narrow_svg.find("<path id=\"k-f0\""));
    ScanPlot unstable;
    unstable.begin_file("u.s2p");
    unstable.add(design_point(1, 0.5));
    EXPECT_TRUE(shows(scan_texts(svg_of(unstable)), "no point with K \xe2\x89\xa5 1"));
}

TEST(PlotSvg, SeveralFilesShowTheirRangesInStripsOfTheirOwn) {
    // Two files: K < 1 below 3 GHz in the first, above 5 GHz in the second;
    // the second has no three-admittance design from 2 to 3 GHz.
    ScanPlot plot;
    plot.begin_file("a.s2p");
    for (int i = 0; i <= 60; ++i) plot.add(design_point(1 + i * 0.1, i <= 20 ? 0.5 : 1.5));
    plot.begin_file("b.s2p");
    for (int i = 0; i <= 60; ++i) {
        const double f = 1 + i * 0.1;
        plot.add(f > 5 ? design_point(f, 0.5) : three_admittance_point(f, f >= 2 && f <= 3 ? -0.5 : 0.5));
    }
    const std::string svg = svg_of(plot);
    const auto texts = scan_texts(svg);
    XmlDoc xml(svg);
    EXPECT_EQ(element_with_id(xml.doc, "k-below-one"), nullptr);  // no shading of the whole panel
    for (const char* id : {"k-below-one-f0", "k-below-one-f1", "no-three-admittance-f1"}) {
        xmlNodePtr strip = element_with_id(xml.doc, id);
        ASSERT_NE(strip, nullptr) << id;
        EXPECT_EQ(xmlChildElementCount(strip), 1u) << id;
        EXPECT_EQ(attribute(strip, "fill"), attribute(element_with_id(xml.doc, id[std::string(id).size() - 1] == '0'
                                                                                  ? "k-f0"
                                                                                  : "k-f1"),
                                                      "stroke"))
            << id << " in its file's colour";
    }
    EXPECT_EQ(xmlChildElementCount(element_with_id(xml.doc, "no-three-admittance-f0")), 0u);
    EXPECT_TRUE(shows(texts, "K < 1 (a strip per file)"));
    EXPECT_TRUE(shows(texts, "strips below: the three-admittance design does not apply"));
    // The strips lie between the panels, not over them.
    const double k_bottom = std::stod(attribute(element_with_id(xml.doc, "panel-k"), "y")) +
                            std::stod(attribute(element_with_id(xml.doc, "panel-k"), "height"));
    const double gnmax_top = std::stod(attribute(element_with_id(xml.doc, "panel-gnmax"), "y"));
    const double strip_y = std::stod(attribute(element_with_id(xml.doc, "k-below-one-f1")->children->next, "y"));
    EXPECT_GT(strip_y, k_bottom);
    EXPECT_LT(strip_y, gnmax_top);
}

TEST(PlotSvg, NamesHowTheScanWasMadeAndSpansTheRangeAskedFor) {
    ScanPlot plot;
    plot.set_provenance("configuration 3 (common collector or drain) \xc2\xb7 line ER 3.55, H 0.508 mm \xc2\xb7 mirdal 1.1.0");
    plot.set_frequency_range(1.0, 9.0);
    plot.begin_file("a.s2p");
    for (int i = 0; i <= 30; ++i) plot.add(design_point(2 + i * 0.2, 0.8));
    const auto texts = scan_texts(svg_of(plot));
    EXPECT_TRUE(shows(texts, "configuration 3 (common collector or drain) \xc2\xb7 line ER 3.55, H 0.508 mm \xc2\xb7 mirdal 1.1.0"));
    // The frequency ticks run from 1 to 9 GHz though the points span 2 to 8.
    XmlDoc xml(svg_of(plot));
    std::vector<std::string> ticks;
    each_element(xmlDocGetRootElement(xml.doc), [&](xmlNodePtr e) {
        if (named(e, "text") && attribute(e, "text-anchor") == "middle" && attribute(e, "font-size") == "11" &&
            std::isdigit(static_cast<unsigned char>(text_of(e)[0])))
            ticks.push_back(text_of(e));
    });
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), "1");
    EXPECT_EQ(ticks.back(), "9");
}

TEST(PlotScale, LeavesOutOnlyTheFewThatWouldSquashTheRest) {
    struct Case {
        const char* what;
        std::vector<double> values;
        std::size_t below, above;  // off the scale
    };
    std::vector<double> steep, spike, tail;
    for (int i = 0; i < 24; ++i) steep.push_back(i < 3 ? -1.3 + 0.15 * i : -0.9 + 0.035 * i);  // a steep start
    for (int i = 0; i < 50; ++i) spike.push_back(i == 30 ? -12680 : -0.6 + 0.01 * i);
    for (int i = 1; i <= 100; ++i) tail.push_back(57.7 / (0.1 * i));  // DIST of a file from 100 MHz
    std::vector<double> apart = spike;  // a fifth of the values, a curve of their own, far from the rest
    for (int i = 0; i < 12; ++i) apart.push_back(70 + i);
    const Case cases[] = {
        {"a steep but whole curve", steep, 0, 0},
        {"one far-off value", spike, 1, 0},
        {"the low frequencies of a long 1/f tail", tail, 0, 7},
        {"a curve far from the others", apart, 1, 0},
        {"few values", {1, 2, 1000}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scale s = value_scale(c.values, std::nullopt, false);
        EXPECT_EQ(s.below_count, c.below);
        EXPECT_EQ(s.above_count, c.above);
        for (double v : c.values)
            if (v >= s.lo && v <= s.hi) continue;
            else EXPECT_TRUE((v < s.lo && s.below == *std::min_element(c.values.begin(), c.values.end())) ||
                             (v > s.hi && s.above == *std::max_element(c.values.begin(), c.values.end())));
    }
    // Over several curves: one curve's far-off low-frequency values lie off
    // the scale, a curve of its own keeps its middle on it, a value that
    // must show is on it however far off.
    std::vector<double> a, b, far_tail = {5826, 1166, 583, 291, 194, 146, 116, 60, 40, 30};
    for (int i = 0; i < 40; ++i) {
        a.push_back(2 + 0.45 * i);
        b.push_back(3 + 0.55 * i);
    }
    const Scale several = value_scale({a, b, far_tail}, {}, false);
    EXPECT_LT(several.hi, 300);
    EXPECT_GE(several.above_count, 4u);
    EXPECT_EQ(several.above, 5826);
    const Scale apart_curve = value_scale({a, {100, 101, 102, 103, 104, 105}}, {}, false);
    EXPECT_GE(apart_curve.hi, 103);
    const Scale pinned = value_scale({spike}, {-12680}, false);
    EXPECT_LE(pinned.lo, -12680);
    EXPECT_EQ(pinned.below_count, 0u);

    EXPECT_EQ(off_scale("above", "max", 5770, 7), "7 points off scale above, max 5770");
    EXPECT_EQ(off_scale("below", "min", -1e31, 1, 1e30), "1 point off scale below, min \xe2\x89\xa4 -1e+31");
    EXPECT_EQ(off_scale("above", "max", 600, std::nullopt), "off scale above, max 600");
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

// A sparse bipolar file: 39 points from 1 to 20 GHz, K from 0.4 rising
// through 1 near 8 GHz; DIST 5000 mm at the first point, far above the
// rest; above K = 1 the loads and GAV, which is below zero up to 12 GHz.
ScanPlot sparse_bipolar() {
    ScanPlot plot;
    plot.begin_file("bjt.s2p");
    for (int i = 0; i < 39; ++i) {
        const double f = 1 + i * 0.5, k = 0.4 + f * 0.075;
        PlotPoint p = k >= 1 ? three_admittance_point(f, (f - 12) * 0.3) : design_point(f, k);
        p.k = k;
        if (i == 0) p.dist_port2 = 5000;
        plot.add(p);
    }
    return plot;
}

// The pixels of a panel's frame, inside its border.
struct Frame {
    unsigned x0, y0, x1, y1;
};
Frame frame_of(xmlDocPtr doc, const std::string& panel) {
    xmlNodePtr frame = element_with_id(doc, "panel-" + panel);
    EXPECT_NE(frame, nullptr) << panel;
    if (!frame) return {0, 0, 0, 0};
    const auto x0 = static_cast<unsigned>(std::stod(attribute(frame, "x"))) + 2;
    const auto y0 = static_cast<unsigned>(std::stod(attribute(frame, "y"))) + 2;
    return {x0, y0, x0 + static_cast<unsigned>(std::stod(attribute(frame, "width"))) - 4,
            y0 + static_cast<unsigned>(std::stod(attribute(frame, "height"))) - 4};
}

TEST(PlotBrowser, ShowsTheMarkersTheKAboveOnePanelAndTheBulkOfAnOffScaleCurve) {
    if (chromium().empty()) GTEST_SKIP() << "no chromium on PATH";
    const std::string svg = svg_of(sparse_bipolar());
    const Picture pic = rendered(svg);
    ASSERT_FALSE(pic.rgb.empty());
    XmlDoc xml(svg);
    const std::string colour = attribute(element_with_id(xml.doc, "k-f0"), "stroke");

    // Every point of the sparse curves shows a marker in the file's colour.
    std::size_t markers = 0, seen = 0;
    each_element(xmlDocGetRootElement(xml.doc), [&](xmlNodePtr e) {
        if (!named(e, "circle") || attribute(e, "fill") != colour) return;
        ++markers;
        const auto x = static_cast<unsigned>(std::stod(attribute(e, "cx"))),
                   y = static_cast<unsigned>(std::stod(attribute(e, "cy")));
        seen += colour_count(pic, colour, x - 1, y - 1, x + 2, y + 2) >= 5;
    });
    EXPECT_GE(markers, 39u);
    EXPECT_EQ(seen, markers);

    // The K >= 1 panel: its curves, and the shading where its design does not apply.
    const Frame three = frame_of(xml.doc, "three-admittance");
    EXPECT_GT(colour_count(pic, colour, three.x0, three.y0, three.x1, three.y1), 200u);
    EXPECT_GT(colour_count(pic, "#efe9df", three.x0, three.y0, three.x1, three.y1), 2000u);

    // DIST's bulk fills the panel's height; the far-off point is a note.
    const Frame dist = frame_of(xml.doc, "dist");
    unsigned top = dist.y1, bottom = dist.y0;
    for (unsigned y = dist.y0; y < dist.y1; ++y)
        if (colour_count(pic, colour, dist.x0, y, dist.x1, y + 1) > 0) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_GT(bottom - top, (dist.y1 - dist.y0) * 3 / 5) << "DIST spans rows " << top << " to " << bottom;
    EXPECT_TRUE(shows(self_contained_texts(svg), "1 point off scale above, max 5000"));
}

// The rows between the tenth lowest and the tenth highest of the points
// drawn inside a panel, over its height: how much of the panel the bulk of
// the points fills.
double bulk_fill(xmlDocPtr doc, const std::string& panel, const std::string& prefix) {
    xmlNodePtr frame = element_with_id(doc, "panel-" + panel);
    const double top = std::stod(attribute(frame, "y")), height = std::stod(attribute(frame, "height"));
    std::vector<double> ys;
    each_element(xmlDocGetRootElement(doc), [&](xmlNodePtr e) {
        if (!named(e, "path") || attribute(e, "id").rfind(prefix, 0) != 0) return;
        for (const PathPoint& p : path_points(e))
            if (p.y > top + 1 && p.y < top + height - 1) ys.push_back(p.y);
    });
    if (ys.size() < 10) return 0;
    std::sort(ys.begin(), ys.end());
    return (ys[ys.size() * 9 / 10] - ys[ys.size() / 10]) / height;
}

TEST(PlotCommand, ScalesEachPanelOnTheBulkOfEveryFile) {
    // Three files in one plot, one of them measured from 10 MHz, where its
    // DIST is 5826 mm and its GNMAX on port 1 dips to -28.9, and whose
    // GMAXL has spikes: no panel's scale is ruled by one file's extremes.
    const std::string dir = testing::source_path("tests/scan/several") + "/";
    const testing::SessionResult r = testing::run_command(
        {"scan", "fet_a.s2p", "fet_b.s2p", "bjt_from_10mhz.s2p", "--plot", "-"}, "",
        "cp '" + dir + "fet_a.s2p' '" + dir + "fet_b.s2p' '" + dir + "bjt_from_10mhz.s2p' .");
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const auto texts = scan_texts(r.console);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("points off scale above, max 5826") != std::string::npos;
    }));
    XmlDoc xml(r.console);
    ASSERT_NE(xml.doc, nullptr);
    const std::pair<const char*, const char*> panels[] = {
        {"k", "k-f"}, {"gnmax", "gnmax-"}, {"dist", "dist-"}, {"three-admittance", "three-admittance-"}};
    for (const auto& [panel, prefix] : panels) EXPECT_GT(bulk_fill(xml.doc, panel, prefix), 0.2) << panel;
    // Each file's DIST curve on port 2 keeps its shape: it spans a sixth
    // of the panel's height or more, its median on the scale.
    const Frame dist = frame_of(xml.doc, "dist");
    for (int file = 0; file < 3; ++file) {
        const auto points = path_points(element_with_id(xml.doc, "dist-port2-f" + std::to_string(file)));
        ASSERT_FALSE(points.empty()) << file;
        const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                     [](const PathPoint& a, const PathPoint& b) { return a.y < b.y; });
        EXPECT_GT(high->y - low->y, (dist.y1 - dist.y0) / 6.0) << "file " << file;
    }
    if (chromium().empty()) return;
    const Picture pic = rendered(r.console);
    ASSERT_FALSE(pic.rgb.empty());
    // and the browser draws them so: each file's colour over a sixth of the
    // panel's rows or more.
    for (int file = 0; file < 3; ++file) {
        const std::string colour = attribute(element_with_id(xml.doc, "dist-port2-f" + std::to_string(file)), "stroke");
        unsigned rows = 0;
        for (unsigned y = dist.y0; y < dist.y1; ++y) rows += colour_count(pic, colour, dist.x0, y, dist.x1, y + 1) > 0;
        EXPECT_GT(rows, (dist.y1 - dist.y0) / 6) << "file " << file;
    }
}

TEST(PlotCommand, DrawsExactlyTheRangeAskedForAndSaysHowTheScanWasMade) {
    // The example file's points run from 2 to 18 GHz in steps of 0.5 GHz.
    const std::string copy = "cp '" + testing::source_path("examples/demo_fet.s2p") + "' .";
    const testing::SessionResult r = testing::run_command(
        {"scan", "demo_fet.s2p", "--from", "4", "--to", "12.5GHz", "--config", "3", "--line", "3.55,0.508", "--plot", "-"},
        "", copy);
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    const auto texts = self_contained_texts(r.console);
    const std::string version = testing::run_command({"--version"}).console;
    EXPECT_TRUE(shows(texts, version.substr(0, version.find('\n')) +
                                 " scan, configuration 3 (common collector or drain); line: ER 3.55, H 0.508 mm; "
                                 "the points between 4 GHz and 12.5 GHz"));
    // K's curve runs from the panel's left edge to its right one.
    XmlDoc xml(r.console);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr frame = element_with_id(xml.doc, "panel-k");
    const double left = std::stod(attribute(frame, "x")) - 0.5,
                 right = left + std::stod(attribute(frame, "width")) + 1;
    const auto k = path_points(element_with_id(xml.doc, "k-f0"));
    ASSERT_EQ(k.size(), 18u);  // 4, 4.5, ..., 12.5 GHz
    EXPECT_DOUBLE_EQ(k.front().x, left);
    EXPECT_DOUBLE_EQ(k.back().x, right);
    if (!chromium().empty()) {  // and the browser draws it so, edge to edge
        const Picture pic = rendered(r.console);
        ASSERT_FALSE(pic.rgb.empty());
        const Frame f = frame_of(xml.doc, "k");
        const std::string colour = attribute(element_with_id(xml.doc, "k-f0"), "stroke");
        EXPECT_GT(colour_count(pic, colour, f.x0, f.y0, f.x0 + 4, f.y1), 4u);
        EXPECT_GT(colour_count(pic, colour, f.x1 - 4, f.y0, f.x1, f.y1), 4u);
    }

    // A point whose design faults keeps the K it computed: a matched through
    // line has K = 1 and then no Y parameters (error 2136 at 153).
    const testing::SessionResult faulted = testing::run_command(
        {"scan", "f.s2p", "--plot", "-"}, "",
        "printf '# GHz S MA R 50\\n1 0 0 1 0 1 0 0 0\\n2 0.8 -120 2 70 0.1 30 0.5 -60\\n' > f.s2p");
    XmlDoc faulted_xml(faulted.console);
    ASSERT_NE(faulted_xml.doc, nullptr) << faulted.errors;
    EXPECT_EQ(path_points(element_with_id(faulted_xml.doc, "k-f0")).size(), 2u);

    // Over the whole band the K >= 1 results are drawn.
    const testing::SessionResult all = testing::run_command({"scan", "demo_fet.s2p", "--plot", "-"}, "", copy);
    XmlDoc whole(all.console);
    ASSERT_NE(whole.doc, nullptr);
    for (const char* id : {"three-admittance-gmaxl-bc-f0", "three-admittance-gmaxl-ec-f0",
                           "three-admittance-gmaxl-be-f0", "three-admittance-gav-f0"})
        EXPECT_EQ(path_points(element_with_id(whole.doc, id)).size(), 9u) << id;  // 14 to 18 GHz
}

}  // namespace
}  // namespace mirdal::plot
