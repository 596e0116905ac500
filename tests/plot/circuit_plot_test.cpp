// The circuit's picture: its Smith chart, its Y_T panels and their markers,
// read as XML and as a browser draws it, on a synthetic oscillator whose
// crossings are known.
#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "plot/circuit_plot.h"
#include "session_runner.h"
#include "svg_check.h"

namespace mirdal::plot {
namespace {

using namespace svg_check;
using Complex = std::complex<double>;

// A one-port oscillator from 2 to 6 GHz, f0 = 4 GHz: a background whose
// Im Y_T crosses zero at 2.5 and 5.5 GHz with Re Y_T > 0 there, and a
// negative-conductance resonance (Q 1000) at f0 that pulls Im Y_T through
// zero twice near it. The load 0.3 + j0.6 (f/f0 - f0/f); the grid the
// file's 41 points and 4001 more over f0 +- 20 MHz.
CircuitCurve synthetic_oscillator(std::string output, bool dense) {
    CircuitCurve c;
    c.output = std::move(output);
    c.f0_ghz = 4;
    for (int i = 0; i <= 40; ++i) c.freq_ghz.push_back(2 + 0.1 * i);
    if (dense) {
        for (int i = 0; i <= 4000; ++i) c.freq_ghz.push_back(3.98 + 0.04 * i / 4000);
        std::sort(c.freq_ghz.begin(), c.freq_ghz.end());
        c.freq_ghz.erase(std::unique(c.freq_ghz.begin(), c.freq_ghz.end(),
                                     [](double a, double b) { return std::abs(a - b) < 1e-12; }),
                         c.freq_ghz.end());
        c.dense_from_ghz = 3.98;
        c.dense_to_ghz = 4.02;
    }
    for (double f : c.freq_ghz) {
        const Complex resonance = -4.0 / Complex(1, 2 * 1000 * (f - 4) / 4);
        const Complex y_load(0.3, 0.6 * (f / 4 - 4 / f));
        const Complex y_total = Complex(0.5 - 0.1 * (f - 2.5), 0.4 * (f - 2.5) * (f - 5.5)) + resonance;
        const Complex y_device = y_total - y_load;
        c.y_total_y0.push_back(y_total);
        c.gamma_load.push_back((1.0 - y_load) / (1.0 + y_load));
        c.inv_gamma_device.push_back((1.0 + y_device) / (1.0 - y_device));
    }
    // The crossings as the start-up check finds them.
    for (std::size_t i = 1; i < c.freq_ghz.size(); ++i) {
        const double a = c.y_total_y0[i - 1].imag(), b = c.y_total_y0[i].imag();
        if ((a < 0) == (b < 0)) continue;
        const double t = a / (a - b);
        const double re = c.y_total_y0[i - 1].real() + t * (c.y_total_y0[i].real() - c.y_total_y0[i - 1].real());
        c.crossings.push_back({c.freq_ghz[i - 1] + t * (c.freq_ghz[i] - c.freq_ghz[i - 1]), re, b > a ? 1 : -1,
                               re < 0, false});
    }
    for (CircuitCrossing& x : c.crossings)
        if (x.can_start) {
            x.is_oscillation = true;
            break;
        }
    return c;
}

// The synthetic oscillator's load at f0, 0.3 Y0, made from 50 ohm by a
// shunt part along the conductance 1 to |Gamma| 0.7/1.3, then a line
// turning it about the centre onto the real axis.
void add_match_path(CircuitCurve& c) {
    const double to = 0.7 / 1.3, b = std::sqrt(to * to * 4 / (1 - to * to));
    ChartStep shunt{"shunt C 1 pF", "a shunt capacitor of 1 pF", {}}, line{"line 2 mm", "a series line of 2 mm", {}};
    for (int i = 0; i <= 40; ++i) {
        const Complex y(1, b * i / 40);
        shunt.gamma.push_back((1.0 - y) / (1.0 + y));
    }
    const double from = std::arg(shunt.gamma.back());  // below the axis: turning clockwise reaches it at 2 pi
    for (int i = 0; i <= 40; ++i) line.gamma.push_back(std::polar(to, from - (2 * std::numbers::pi + from) * i / 40));
    c.match_path = {shunt, line};
    c.match_title = "lumped L-section, solution 1";
}

std::string svg_of(const std::string& title, const std::vector<CircuitCurve>& designs) {
    std::ostringstream out;
    write_circuit_svg(out, title, designs);
    return out.str();
}

// The distance from p to the nearest segment of a path.
double distance_to_path(const std::vector<PathPoint>& path, double x, double y) {
    double best = INFINITY;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const PathPoint& b = path[i];
        const PathPoint& a = i > 0 && b.op == 'L' ? path[i - 1] : b;
        const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
        const double t = len == 0 ? 0 : std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len, 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

// The crossing markers (circles with a title) inside the element with `id`.
std::vector<xmlNodePtr> markers_in(xmlDocPtr doc, const std::string& id) {
    std::vector<xmlNodePtr> out;
    xmlNodePtr group = element_with_id(doc, id);
    EXPECT_NE(group, nullptr) << id;
    if (group)
        each_element(group->children, [&](xmlNodePtr e) {
            if (named(e, "circle") && attribute(e, "r") == "4.5") out.push_back(e);
        });
    return out;
}

TEST(CircuitSvg, DrawsEachDesignsChartPanelsAndCrossings) {
    const CircuitCurve port2 = synthetic_oscillator("port 2", true), bc = synthetic_oscillator("B-C", false);
    ASSERT_EQ(port2.crossings.size(), 4u);  // 2.5 GHz, two near f0, 5.5 GHz
    ASSERT_TRUE(port2.crossings[1].is_oscillation);
    const std::string svg = svg_of("mirdal circuit: synthetic.s2p at 4 GHz", {port2, bc});
    const auto texts = self_contained_texts(svg);
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);

    EXPECT_TRUE(shows(texts, "mirdal circuit: synthetic.s2p at 4 GHz"));
    EXPECT_TRUE(shows(texts, "Output on port 2, f0 = 4 GHz: oscillates at 4.000475 GHz"));
    EXPECT_TRUE(shows(texts, "1: 2.49571 GHz, Re Y_T = 0.5004 Y0, Im Y_T falling, cannot start (Re Y_T \xe2\x89\xa5 0)"));
    EXPECT_TRUE(shows(texts, "2: 4.000475 GHz, Re Y_T = -3.436 Y0, Im Y_T rising, can start: the oscillation"));
    for (const char* unit : {"Re Y_T (Y0)", "Im Y_T (Y0)", "Frequency (GHz)", "f \xe2\x88\x92 f0 (MHz), around the resonance"})
        EXPECT_TRUE(shows(texts, unit)) << unit;

    // The reflections stay inside the chart; 1/Gamma_dev leaves it where the
    // device side's conductance is not negative, and the chart says so.
    for (const char* d : {"d0", "d1"}) {
        xmlNodePtr rim = element_with_id(xml.doc, std::string("smith-") + d);
        ASSERT_NE(rim, nullptr) << d;
        const double cx = std::stod(attribute(rim, "cx")), cy = std::stod(attribute(rim, "cy")),
                     r = std::stod(attribute(rim, "r"));
        for (const char* curve : {"gamma-load-", "inv-gamma-device-"}) {
            xmlNodePtr path = element_with_id(xml.doc, curve + std::string(d));
            ASSERT_NE(path, nullptr) << curve << d;
            const auto points = path_points(path);
            EXPECT_GT(points.size(), 10u) << curve << d;
            for (const PathPoint& p : points) EXPECT_LE(std::hypot(p.x - cx, p.y - cy), r + 0.02) << curve << d;
        }
    }
    std::size_t outside = 0;
    for (std::size_t i = 0; i < port2.freq_ghz.size(); ++i) outside += std::abs(port2.inv_gamma_device[i]) > 1;
    ASSERT_GT(outside, 0u);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.rfind("1/\xce\x93_dev lies outside the chart at " + std::to_string(outside) + " of " +
                           std::to_string(port2.freq_ghz.size()) + " points",
                       0) == 0;
    }));

    // Every crossing has a marker on both chart curves that lies on its curve
    // (1/Gamma_dev only where it is inside), and one on the Im Y_T curve.
    for (const char* curve : {"gamma-load-d0", "inv-gamma-device-d0"}) {
        const auto path = path_points(element_with_id(xml.doc, curve));
        std::size_t on_curve = 0;
        for (xmlNodePtr m : markers_in(xml.doc, "chart-markers-d0")) {
            const double d = distance_to_path(path, std::stod(attribute(m, "cx")), std::stod(attribute(m, "cy")));
            on_curve += d < 1.5;
        }
        EXPECT_GE(on_curve, curve == std::string("gamma-load-d0") ? 4u : 2u) << curve;
    }
    const auto im_zoom = path_points(element_with_id(xml.doc, "im-yt-zoom-d0"));
    const auto zoom_markers = markers_in(xml.doc, "im-yt-zoom-d0-markers");
    EXPECT_EQ(zoom_markers.size(), 2u);  // the two crossings near f0
    for (xmlNodePtr m : zoom_markers)
        EXPECT_LT(distance_to_path(im_zoom, std::stod(attribute(m, "cx")), std::stod(attribute(m, "cy"))), 1.5);
    EXPECT_EQ(markers_in(xml.doc, "im-yt-d1-markers").size(), bc.crossings.size());

    // The zoomed view belongs to the design with a dense grid only.
    EXPECT_NE(element_with_id(xml.doc, "re-yt-zoom-d0"), nullptr);
    EXPECT_EQ(element_with_id(xml.doc, "re-yt-zoom-d1"), nullptr);
    EXPECT_NE(element_with_id(xml.doc, "legend"), nullptr);
}

// The boxes of the texts in the element with `id`, as the picture lays
// them out: from the left end and the baseline, 0.6 font sizes a character.
struct LabelBox {
    std::string text;
    double left, top, right, bottom;
};
std::vector<LabelBox> label_boxes(xmlDocPtr doc, const std::string& id) {
    std::vector<LabelBox> out;
    xmlNodePtr group = element_with_id(doc, id);
    if (!group) return out;
    each_element(group->children, [&](xmlNodePtr e) {
        if (!named(e, "text")) return;
        const std::string text = text_of(e);
        const double x = std::stod(attribute(e, "x")), y = std::stod(attribute(e, "y"));
        // UTF-8 continuation bytes take no width of their own.
        const auto chars = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; });
        out.push_back({text, x, y - 8, x + 6.0 * static_cast<double>(chars), y + 2.5});
    });
    return out;
}

// Where two labels of a chart, the markers' and the network's, cover one another.
void expect_apart(const std::vector<LabelBox>& boxes, const std::string& where) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const LabelBox &a = boxes[i], &b = boxes[j];
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << where << ": '" << a.text << "' and '" << b.text << "'";
        }
}

std::vector<LabelBox> chart_labels(xmlDocPtr doc, const std::string& d) {
    std::vector<LabelBox> boxes = label_boxes(doc, "chart-markers-" + d + "-labels");
    for (const LabelBox& b : label_boxes(doc, "match-path-" + d + "-labels")) boxes.push_back(b);
    return boxes;
}

TEST(CircuitSvg, DrawsTheLoadsNetworkFromTheCentreToTheLoadAtF0) {
    CircuitCurve c = synthetic_oscillator("port 2", true);
    add_match_path(c);
    const std::string svg = svg_of("t", {c});
    const auto texts = self_contained_texts(svg);
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr rim = element_with_id(xml.doc, "smith-d0");
    const double cx = std::stod(attribute(rim, "cx")), cy = std::stod(attribute(rim, "cy")),
                 r = std::stod(attribute(rim, "r"));
    // Each element is a path through its reflections, from the centre to
    // the load at f0, with its words as the tooltip.
    for (std::size_t k = 0; k < c.match_path.size(); ++k) {
        xmlNodePtr step = element_with_id(xml.doc, "match-step-d0-" + std::to_string(k));
        ASSERT_NE(step, nullptr) << k;
        EXPECT_EQ(text_of(step), c.match_path[k].words);
        const auto points = path_points(step);
        ASSERT_EQ(points.size(), c.match_path[k].gamma.size()) << k;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Complex g = c.match_path[k].gamma[i];
            EXPECT_NEAR(points[i].x, cx + r * g.real(), 0.01);
            EXPECT_NEAR(points[i].y, cy - r * g.imag(), 0.01);
        }
    }
    const auto first = path_points(element_with_id(xml.doc, "match-step-d0-0"));
    const auto last = path_points(element_with_id(xml.doc, "match-step-d0-1"));
    EXPECT_NEAR(first.front().x, cx, 0.01);
    EXPECT_NEAR(first.front().y, cy, 0.01);
    EXPECT_NEAR(last.back().x, cx + r * 0.7 / 1.3, 0.01);
    EXPECT_NEAR(last.back().y, cy, 0.01);

    // The labels name the resistor and each element, and lie apart from one
    // another and from the markers' labels.
    std::vector<std::string> named;
    for (const LabelBox& b : label_boxes(xml.doc, "match-path-d0-labels")) named.push_back(b.text);
    EXPECT_EQ(named, (std::vector<std::string>{"50 \xce\xa9", "shunt C 1 pF", "line 2 mm"}));
    expect_apart(chart_labels(xml.doc, "d0"), "d0");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t == "The load's network at f0, the lumped L-section, solution 1: from the 50 \xce\xa9 load resistor "
                    "at the chart's centre to the port, \xce\x93_L at f0.";
    }));
    EXPECT_TRUE(shows(texts, "the load's network at f0, from 50 \xce\xa9"));
    // Without a network, none drawn and none in the legend.
    const std::string bare = svg_of("t", {synthetic_oscillator("port 2", true)});
    EXPECT_EQ(bare.find("match-path"), std::string::npos);
    EXPECT_FALSE(shows(self_contained_texts(bare), "the load's network at f0, from 50 \xce\xa9"));

    for (const std::vector<Complex>& bad : {std::vector<Complex>{0.1}, std::vector<Complex>{0.1, {NAN, 0}}}) {
        CircuitCurve wrong = c;
        wrong.match_path[1].gamma = bad;
        EXPECT_THROW(svg_of("t", {wrong}), std::invalid_argument);
    }
}

TEST(CircuitSvg, CutsCurvesAtTheRimAndShowsTheAwkwardCases) {
    // A load curve from -0.5 out to 1.5 ends on the rim at +1.
    CircuitCurve line{"port 1", 2, {1, 2, 3}, {-0.5, 0.5, 1.5}, {0.2, 0.2, 0.2}, {{1, 1}, {1, 0}, {1, -1}},
                      {{2, 1, -1, false, false}}};
    std::string svg = svg_of("t", {line});
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr rim = element_with_id(xml.doc, "smith-d0");
    const double cx = std::stod(attribute(rim, "cx")), cy = std::stod(attribute(rim, "cy")),
                 r = std::stod(attribute(rim, "r"));
    const auto points = path_points(element_with_id(xml.doc, "gamma-load-d0"));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points.front().x, cx - r / 2, 0.01);
    EXPECT_NEAR(points.back().x, cx + r, 0.01);
    EXPECT_NEAR(points.back().y, cy, 0.01);
    // A curve that stays at one point is a segment of no length (a dot).
    const auto still = path_points(element_with_id(xml.doc, "inv-gamma-device-d0"));
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[0].x, still[1].x);
    EXPECT_EQ(still[0].y, still[1].y);
    EXPECT_TRUE(shows(self_contained_texts(svg), "Output on port 1, f0 = 2 GHz: does not start (no crossing with Re Y_T < 0)"));

    struct Case {
        const char* what;
        std::vector<CircuitCurve> designs;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"no design", {}, {"no design to draw", "a&b<c>"}},
        {"no points", {CircuitCurve{"E-C", 1, {}, {}, {}, {}, {}}}, {"no points", "Load across E-C, f0 = 1 GHz"}},
        {"one point", {CircuitCurve{"B-E", 1, {1}, {0.1}, {0.1}, {{0.3, 0}}, {}}},
         {"Im Y_T does not cross zero in the band checked."}},
        {"poles", {CircuitCurve{"port 2", 1, {1, 2, 3}, {0, 0, 0}, {INFINITY, 1e300, 0.5}, {{NAN, 1}, {1, 1e300}, {0, 1}},
                                {{NAN, 0, 1, true, false}, {2, NAN, 1, true, true}}}},
         {"1/\xce\x93_dev lies outside the chart at 2 of 3 points (device conductance not negative), between 1 and 2 GHz: "
          "not drawn there"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto texts = self_contained_texts(svg_of("a&b<c>", c.designs));
        for (const std::string& s : c.shown) EXPECT_TRUE(shows(texts, s)) << s;
    }

    EXPECT_THROW(svg_of("t", {CircuitCurve{"port 2", 1, {1, 2}, {0}, {0, 0}, {0, 0}, {}}}), std::invalid_argument);
    EXPECT_THROW(svg_of("t", {CircuitCurve{"port 2", 1, {2, 1}, {0, 0}, {0, 0}, {0, 0}, {}}}), std::invalid_argument);
    EXPECT_THROW(svg_of("t", {CircuitCurve{"port 2", 1, {1, NAN}, {0, 0}, {0, 0}, {0, 0}, {}}}), std::invalid_argument);
}

TEST(CircuitBrowser, ShowsTheChartCurvesThePanelsAndTheMarkers) {
    if (chromium().empty()) GTEST_SKIP() << "no chromium on PATH";
    CircuitCurve c = synthetic_oscillator("port 2", true);
    add_match_path(c);
    const std::string svg = svg_of("mirdal circuit: synthetic.s2p at 4 GHz", {c});
    const Picture pic = rendered(svg);
    ASSERT_FALSE(pic.rgb.empty());
    XmlDoc xml(svg);

    xmlNodePtr rim = element_with_id(xml.doc, "smith-d0");
    const auto cx = static_cast<unsigned>(std::stod(attribute(rim, "cx"))),
               cy = static_cast<unsigned>(std::stod(attribute(rim, "cy"))),
               r = static_cast<unsigned>(std::stod(attribute(rim, "r")));
    for (const char* curve : {"gamma-load-d0", "inv-gamma-device-d0", "match-step-d0-0", "match-step-d0-1"}) {
        const std::string colour = attribute(element_with_id(xml.doc, curve), "stroke");
        EXPECT_GT(colour_count(pic, colour, cx - r, cy - r, cx + r, cy + r), 20u) << curve << " " << colour;
    }
    // The network starts at the centre: its dot there.
    EXPECT_GT(colour_count(pic, attribute(element_with_id(xml.doc, "match-step-d0-0"), "stroke"), cx - 2, cy - 2,
                           cx + 3, cy + 3),
              6u);
    for (const char* panel : {"re-yt-d0", "im-yt-d0", "re-yt-zoom-d0", "im-yt-zoom-d0"}) {
        xmlNodePtr frame = element_with_id(xml.doc, std::string("panel-") + panel);
        ASSERT_NE(frame, nullptr) << panel;
        const auto x0 = static_cast<unsigned>(std::stod(attribute(frame, "x"))) + 2;
        const auto y0 = static_cast<unsigned>(std::stod(attribute(frame, "y"))) + 2;
        const std::string colour = attribute(element_with_id(xml.doc, panel), "stroke");
        EXPECT_GT(colour_count(pic, colour, x0, y0, x0 + static_cast<unsigned>(std::stod(attribute(frame, "width"))) - 4,
                               y0 + static_cast<unsigned>(std::stod(attribute(frame, "height"))) - 4),
                  100u)
            << panel;
    }
    // Each marker of a crossing that can start shows its colour at its place
    // (on the load's curve, the two near f0 lie on one another).
    for (const char* group : {"chart-markers-d0", "im-yt-zoom-d0-markers"})
        for (xmlNodePtr m : markers_in(xml.doc, group)) {
            const std::string fill = attribute(m, "fill");
            if (fill == "#ffffff" || text_of(m).rfind("\xce\x93_L", 0) == 0) continue;
            const auto x = static_cast<unsigned>(std::stod(attribute(m, "cx"))),
                       y = static_cast<unsigned>(std::stod(attribute(m, "cy")));
            EXPECT_GT(colour_count(pic, fill, x - 3, y - 3, x + 4, y + 4), 10u) << group << " at " << x << "," << y;
        }
}

// ---------------------------------------------------------------------------
// The pictures of real runs

// The picture of `mirdal circuit FILE --at AT --plot -`, FILE from `dir`.
std::string circuit_picture(const std::string& dir, const std::string& file, const std::string& at) {
    const testing::SessionResult r = testing::run_command(
        {"circuit", file, "--at", at, "--plot", "-"}, "", "cp '" + testing::source_path(dir + "/" + file) + "' .");
    EXPECT_EQ(r.exit_status, 0) << r.errors;
    return r.console;
}


// The designs' ids in the picture: d0, d1, ...
std::vector<std::string> designs_in(xmlDocPtr doc) {
    std::vector<std::string> out;
    while (element_with_id(doc, "smith-d" + std::to_string(out.size()))) out.push_back("d" + std::to_string(out.size()));
    return out;
}

// The crossings that can start, by number, from the list under each design.
std::map<std::string, std::vector<std::string>> starts_of(const std::vector<std::string>& texts) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& t : texts) {
        const auto colon = t.find(": ");
        if (colon == std::string::npos || colon > 3 || t.find("can start") == std::string::npos) continue;
        if (std::all_of(t.begin(), t.begin() + static_cast<long>(colon), [](char c) { return std::isdigit(c); }))
            out[t.substr(0, colon)].push_back(t);
    }
    return out;
}

TEST(CircuitPictures, LabelsLieApartAndShowF0AndEveryStart) {
    // Where the load's reflection lies near the rim at f0, where f0 is the
    // top of the band, the worked example, and a three-admittance design
    // whose oscillation has Re Y_T = -14.4, far below the rest.
    struct Case {
        std::string dir, file, at;
    };
    const Case cases[] = {{"tests/circuit", "near_rim.s2p", "6"},
                          {"tests/circuit", "top_of_band.s2p", "6"},
                          {"examples", "demo_fet.s2p", "4"},
                          {"examples", "demo_fet.s2p", "17.5"}};
    const bool browser = !chromium().empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " at " + c.at);
        const std::string svg = circuit_picture(c.dir, c.file, c.at);
        const auto texts = self_contained_texts(svg);
        XmlDoc xml(svg);
        ASSERT_NE(xml.doc, nullptr);
        const Picture pic = browser ? rendered(svg) : Picture{};
        std::size_t starts_seen = 0, networks_drawn = 0;
        for (const std::string& d : designs_in(xml.doc)) {
            // The labels of each chart lie apart, and name f0 and each crossing marked.
            // and the labels of the load's network with them; the network
            // ends at the load's reflection at f0, its marker's centre.
            expect_apart(chart_labels(xml.doc, d), d);
            std::size_t steps = 0;
            while (element_with_id(xml.doc, "match-step-" + d + "-" + std::to_string(steps))) ++steps;
            networks_drawn += steps > 0;
            if (xmlNodePtr markers = element_with_id(xml.doc, "chart-markers-" + d); markers && steps > 0) {
                const auto end = path_points(element_with_id(xml.doc, "match-step-" + d + "-" + std::to_string(steps - 1)));
                std::size_t at_f0 = 0;
                each_element(markers->children, [&](xmlNodePtr e) {
                    if (!named(e, "rect") || text_of(e).rfind("\xce\x93_L at f0", 0) != 0) return;
                    ++at_f0;
                    EXPECT_NEAR(end.back().x, std::stod(attribute(e, "x")) + 4.5, 0.5) << d;
                    EXPECT_NEAR(end.back().y, std::stod(attribute(e, "y")) + 4.5, 0.5) << d;
                });
                EXPECT_EQ(at_f0, 1u) << d;
            }
            for (const std::string chart : {"chart-markers-", "zoom-markers-"}) {
                const auto boxes = label_boxes(xml.doc, chart + d + "-labels");
                expect_apart(boxes, chart + d);
                // No two labels of a chart read the same: each says which markers it names.
                std::set<std::string> label_texts;
                std::string named;
                for (const LabelBox& b : boxes) {
                    EXPECT_TRUE(label_texts.insert(b.text).second) << chart << d << ": two labels '" << b.text << "'";
                    named += ", " + b.text + ",";
                }
                for (xmlNodePtr m : markers_in(xml.doc, chart + d)) {
                    const std::string tip = text_of(m), n = tip.substr(tip.find("crossing ") + 9);
                    EXPECT_NE(named.find(" " + n.substr(0, n.find(':')) + ","), std::string::npos) << chart << d << " " << tip;
                }
                if (element_with_id(xml.doc, chart + d)) {
                    EXPECT_NE(element_with_id(xml.doc, chart + d + "-labels"), nullptr) << chart << d;
                    EXPECT_NE(named.find(" f0,"), std::string::npos) << chart << d;
                }
            }
            // The zoomed chart shows the markers of the starts near f0.
            if (browser)
                for (xmlNodePtr m : markers_in(xml.doc, "zoom-markers-" + d)) {
                    if (attribute(m, "fill") == "#ffffff") continue;
                    const auto x = static_cast<unsigned>(std::stod(attribute(m, "cx"))),
                               y = static_cast<unsigned>(std::stod(attribute(m, "cy")));
                    EXPECT_GT(colour_count(pic, attribute(m, "fill"), x - 3, y - 3, x + 4, y + 4), 10u)
                        << "zoomed chart " << d << " at " << x << "," << y;
                }
            // and f0's markers, on both charts.
            for (const std::string chart : {"chart-markers-", "zoom-markers-"}) {
                xmlNodePtr group = element_with_id(xml.doc, chart + d);
                std::size_t f0_markers = 0;
                if (group)
                    each_element(group->children, [&](xmlNodePtr e) {
                        if (!named(e, "rect")) return;
                        ++f0_markers;
                        if (!browser) return;
                        const auto x = static_cast<unsigned>(std::stod(attribute(e, "x"))),
                                   y = static_cast<unsigned>(std::stod(attribute(e, "y")));
                        EXPECT_GT(colour_count(pic, "#222222", x - 1, y - 1, x + 11, y + 11), 10u)
                            << chart << d << " f0 at " << x << "," << y;
                    });
                EXPECT_GT(f0_markers, 0u) << chart << d;
            }
            // Each crossing that can start has its marker in every Re Y_T
            // panel whose frequencies hold it, and the browser shows it.
            for (const std::string panel : {"re-yt-", "re-yt-zoom-", "im-yt-"}) {
                if (!element_with_id(xml.doc, "panel-" + panel + d)) continue;
                for (xmlNodePtr m : markers_in(xml.doc, panel + d + "-markers")) {
                    if (attribute(m, "fill") == "#ffffff") continue;
                    ++starts_seen;
                    if (!browser) continue;
                    const auto x = static_cast<unsigned>(std::stod(attribute(m, "cx"))),
                               y = static_cast<unsigned>(std::stod(attribute(m, "cy")));
                    EXPECT_GT(colour_count(pic, attribute(m, "fill"), x - 3, y - 3, x + 4, y + 4), 10u)
                        << panel << d << " at " << x << "," << y;
                }
            }
        }
        std::size_t starts = 0;
        for (const auto& [n, listed] : starts_of(texts)) starts += listed.size();
        // On the band's panels (Re and Im) at least; the zoomed one where it holds it.
        EXPECT_GE(starts_seen, 2 * starts);
        EXPECT_GT(starts, 0u);
        EXPECT_GT(networks_drawn, 0u);
    }
}

TEST(CircuitPictures, AResonanceAtTheTopOfTheBandFillsTheZoomedView) {
    // f0 = 6 GHz is the file's last frequency: the zoomed view lies on the
    // points below it, with f0 at its right edge, and the curve's changes
    // spread over it, not crowded into its last pixels.
    const std::string svg = circuit_picture("tests/circuit", "top_of_band.s2p", "6");
    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr frame = element_with_id(xml.doc, "panel-re-yt-zoom-d1");
    ASSERT_NE(frame, nullptr);
    const double left = std::stod(attribute(frame, "x")), right = left + std::stod(attribute(frame, "width"));
    const auto re = path_points(element_with_id(xml.doc, "re-yt-zoom-d1"));
    ASSERT_GT(re.size(), 10u);
    EXPECT_NEAR(re.front().x, left, 1.5);
    EXPECT_NEAR(re.back().x, right, 1.5);
    double travel = 0, last_tenth = 0;
    for (std::size_t i = 1; i < re.size(); ++i) {
        const double dy = std::abs(re[i].y - re[i - 1].y);
        travel += dy;
        if (re[i].x > right - (right - left) / 10) last_tenth += dy;
    }
    EXPECT_LT(last_tenth, travel * 0.4) << "of " << travel << " px";
    // The oscillation, at f0, is drawn on it.
    const auto markers = markers_in(xml.doc, "re-yt-zoom-d1-markers");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NEAR(std::stod(attribute(markers[0], "cx")), right - 0.5, 1.5);
}

}  // namespace
}  // namespace mirdal::plot

namespace mirdal::plot {
namespace {

// The picture's heading and its crossings' words follow the start-up
// count, as the report does: a design the count cannot judge, one whose
// crossings with Re Y_T < 0 the count does not take as a start (it starts
// away from them), one that starts at f0.
TEST(CircuitSvg, HeadingAndCrossingsFollowTheCount) {
    const struct {
        const char* dir;
        const char* file;
        std::vector<std::string> args;
        std::vector<const char*> shown;
    } cases[] = {
        {"examples", "demo_fet.s2p", {"--at", "2", "--rho", "0.95", "--port", "1"},
         {"Output on port 1, f0 = 2 GHz: cannot judge",
          "1: 2 GHz, Re Y_T = -0.08784 Y0, Im Y_T rising, can start (Re Y_T < 0); the count cannot judge"}},
        {"tests/circuit", "spurious.s2p", {"--at", "10", "--port", "2"},
         {"Output on port 2, f0 = 10 GHz: oscillates, but not as designed",
          "2: 10.04807 GHz, Re Y_T = -0.06831 Y0, Im Y_T falling, can start (Re Y_T < 0), but the count has no "
          "start here"}},
        {"examples", "demo_fet.s2p", {"--at", "4", "--rho", "0.95", "--port", "2"},
         {"Output on port 2, f0 = 4 GHz: starts at 4 GHz, net conductance -2",
          "1: 4 GHz, Re Y_T = -0.1603 Y0, Im Y_T rising, can start: the oscillation",
          // its network on the chart, each element as the report prints it
          "50 \xce\xa9", "short stub 0.7888 mm", "line 2.157 mm",
          "a series line of 50 ohm, 2.157 mm (26.76 deg, 0.6166 mm wide)"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"circuit", c.file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--plot", "-"});
        const testing::SessionResult r =
            testing::run_command(args, "", "cp '" + testing::source_path(std::string(c.dir) + "/" + c.file) + "' .");
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const std::vector<std::string> texts = self_contained_texts(r.console);
        for (const char* text : c.shown) EXPECT_TRUE(shows(texts, text)) << c.file << ": " << text;
        EXPECT_FALSE(shows(texts, "a spurious oscillation")) << c.file;
    }
}

}  // namespace
}  // namespace mirdal::plot
