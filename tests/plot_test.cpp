// The scan's plot: the curves it keeps (every point of a small file; for a
// huge one a bounded set that keeps the extremes, the gaps and the K < 1
// ranges), its SVG read as XML in the awkward cases, and the SVG as a
// browser draws it.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "plot/scan_plot.h"

namespace mirdal::plot {
namespace {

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

struct XmlDoc {
    explicit XmlDoc(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "plot.svg", nullptr, XML_PARSE_NONET)) {}
    ~XmlDoc() { xmlFreeDoc(doc); }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;
    xmlDocPtr doc;
};

std::string text_of(xmlNodePtr node) {
    xmlChar* s = xmlNodeGetContent(node);
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return out;
}

std::string attribute(xmlNodePtr node, const char* name) {
    xmlChar* s = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return out;
}

bool named(xmlNodePtr node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && reinterpret_cast<const char*>(node->name) == name;
}

template <class F>
void each_element(xmlNodePtr node, const F& f) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        f(node);
        each_element(node->children, f);
    }
}

xmlNodePtr element_with_id(xmlDocPtr doc, std::string_view id) {
    xmlNodePtr found = nullptr;
    each_element(xmlDocGetRootElement(doc), [&](xmlNodePtr e) {
        if (attribute(e, "id") == id) found = e;
    });
    return found;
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

void expect_curves_inside_panels(xmlDocPtr doc);

// Checks that the SVG is a document that needs nothing from outside (no
// scripts, images, links, styles or event handlers), that every number in it
// is finite and every curve inside its panel. Returns the texts it shows.
std::vector<std::string> self_contained_texts(const std::string& svg) {
    std::vector<std::string> texts;
    XmlDoc xml(svg);
    EXPECT_NE(xml.doc, nullptr) << svg.substr(0, 2000);
    if (!xml.doc) return texts;
    xmlNodePtr root = xmlDocGetRootElement(xml.doc);
    EXPECT_TRUE(named(root, "svg"));
    EXPECT_STREQ(reinterpret_cast<const char*>(root->ns ? root->ns->href : nullptr), "http://www.w3.org/2000/svg");
    each_element(root, [&](xmlNodePtr e) {
        for (const char* banned : {"script", "image", "foreignObject", "use", "a", "style", "iframe"})
            EXPECT_FALSE(named(e, banned)) << banned;
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name), value = attribute(e, name.c_str());
            EXPECT_FALSE(name == "href" || name.rfind("on", 0) == 0) << name;
            EXPECT_EQ(value.find("url("), std::string::npos) << name << "=" << value;
            EXPECT_EQ(value.find("nan"), std::string::npos) << name << "=" << value;
            EXPECT_EQ(value.find("inf"), std::string::npos) << name << "=" << value;
        }
        if (named(e, "text") || named(e, "title")) texts.push_back(text_of(e));
    });
    expect_curves_inside_panels(xml.doc);
    return texts;
}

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
            std::istringstream d(attribute(e, "d"));
            for (char op; d >> op;) {
                double x, y;
                d >> x >> y;
                EXPECT_TRUE(x >= x0 && x <= x1 && y >= y0 && y <= y1)
                    << attribute(e, "id") << ": " << op << x << ' ' << y;
            }
        });
    }
}

bool shows(const std::vector<std::string>& texts, std::string_view text) {
    return std::count(texts.begin(), texts.end(), text) > 0;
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
        const auto texts = self_contained_texts(svg_of(plot));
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

std::string find_on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs argv with its output in `log`, in a process group of its own that is
// ended if it takes longer than the time allowed. Returns its exit status, or
// -1 when it did not finish.
int run(const std::vector<std::string>& args, const std::string& log, std::chrono::seconds allowed) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture read_png(const std::string& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return pic;
    pic.width = image.width;
    pic.height = image.height;
    pic.rgb = std::move(rgb);
    return pic;
}

// Whether a pixel is the colour drawn over white at 70% coverage or more.
bool is_colour(const unsigned char* px, const std::array<double, 3>& colour) {
    double ab = 0, bb = 0;
    for (int i = 0; i < 3; ++i) {
        ab += (255.0 - px[i]) * (255 - colour[i]);
        bb += (255 - colour[i]) * (255 - colour[i]);
    }
    const double coverage = ab / bb;
    double off = 0;
    for (int i = 0; i < 3; ++i) off += std::pow((255.0 - px[i]) - coverage * (255 - colour[i]), 2);
    return coverage >= 0.7 && std::sqrt(off) <= 25;
}

std::array<double, 3> rgb_of(const std::string& hex) {
    const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    return {static_cast<double>(v >> 16 & 0xff), static_cast<double>(v >> 8 & 0xff), static_cast<double>(v & 0xff)};
}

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
    const std::string chromium = find_on_path("chromium");
    if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH";

    std::string dir_template = (std::filesystem::temp_directory_path() / "mirdal-plot-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const std::filesystem::path dir = dir_template;
    const std::string svg = svg_of(two_transistors());
    { std::ofstream(dir / "plot.svg") << svg; }

    XmlDoc xml(svg);
    ASSERT_NE(xml.doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(xml.doc);
    const std::string width = attribute(root, "width"), height = attribute(root, "height");

    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--user-data-dir=" + (dir / "profile").string(),
                                     "--screenshot=" + (dir / "plot.png").string(),
                                     "--window-size=" + width + "," + height};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + (dir / "plot.svg").string());
    const int status = run(args, (dir / "chromium.log").string(), std::chrono::seconds(90));
    ASSERT_EQ(status, 0) << "chromium failed; its output is in " << (dir / "chromium.log");

    const Picture pic = read_png((dir / "plot.png").string());
    ASSERT_GE(pic.width, static_cast<unsigned>(std::stoi(width)));
    ASSERT_GE(pic.height, static_cast<unsigned>(std::stoi(height)));
    auto pixel = [&](unsigned x, unsigned y) { return &pic.rgb[3 * (static_cast<std::size_t>(y) * pic.width + x)]; };

    std::size_t drawn = 0;
    for (unsigned y = 0; y < pic.height; ++y)
        for (unsigned x = 0; x < pic.width; ++x) drawn += pixel(x, y)[0] + pixel(x, y)[1] + pixel(x, y)[2] < 3 * 250;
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
            std::size_t seen = 0;
            for (unsigned y = y0; y < y1; ++y)
                for (unsigned x = x0; x < x1; ++x) seen += is_colour(pixel(x, y), rgb_of(stroke));
            EXPECT_GT(seen, 100u) << id << " in " << panel << ", colour " << stroke;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mirdal::plot
