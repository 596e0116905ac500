// Reading the program's pictures in the tests.
#include "svg_check.h"

#include <fcntl.h>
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
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace mirdal::svg_check {

// Joins the text of all descendants, so a label split into nested elements reads as one string.
// libxml2 returns a copy that the caller must free.
std::string text_of(xmlNodePtr node) {
    xmlChar* s = xmlNodeGetContent(node);
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return out;
}

// A missing attribute and an empty one both come back as an empty string.
std::string attribute(xmlNodePtr node, const char* name) {
    xmlChar* s = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    xmlFree(s);
    return out;
}

bool named(xmlNodePtr node, std::string_view name) {
    // The string_view makes this a comparison of characters, not of pointers. libxml2 keeps the
    // namespace prefix apart, so the name is the local one.
    return node->type == XML_ELEMENT_NODE && reinterpret_cast<const char*>(node->name) == name;
}

xmlNodePtr element_with_id(xmlDocPtr doc, std::string_view id) {
    xmlNodePtr found = nullptr;
    each_element(xmlDocGetRootElement(doc), [&](xmlNodePtr e) {
        // A later match replaces an earlier one; without a match the result is null.
        if (attribute(e, "id") == id) found = e;
    });
    return found;
}

std::vector<std::string> self_contained_texts(const std::string& svg) {
    std::vector<std::string> texts;
    XmlDoc xml(svg);
    EXPECT_NE(xml.doc, nullptr) << svg.substr(0, 2000);
    // EXPECT_NE lets the test go on, so the null document has to be turned away here.
    if (!xml.doc) return texts;
    xmlNodePtr root = xmlDocGetRootElement(xml.doc);
    EXPECT_TRUE(named(root, "svg"));
    // EXPECT_STREQ accepts a null pointer, so a root without a namespace fails the test instead of
    // crashing it.
    EXPECT_STREQ(reinterpret_cast<const char*>(root->ns ? root->ns->href : nullptr), "http://www.w3.org/2000/svg");
    each_element(root, [&](xmlNodePtr e) {
        for (const char* banned : {"script", "image", "foreignObject", "use", "a", "style", "iframe"})
            EXPECT_FALSE(named(e, banned)) << banned;
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name), value = attribute(e, name.c_str());
            // rfind at position 0 tests the prefix, which catches event handlers such as onload.
            // The local name also catches xlink:href.
            EXPECT_FALSE(name == "href" || name.rfind("on", 0) == 0) << name;
            // This bars references inside the picture too, such as url(#clip).
            EXPECT_EQ(value.find("url("), std::string::npos) << name << "=" << value;
            // A coordinate computed from a bad number prints as nan or inf. The search is for
            // substrings in all attributes, so an id containing "info" would fail as well.
            EXPECT_EQ(value.find("nan"), std::string::npos) << name << "=" << value;
            EXPECT_EQ(value.find("inf"), std::string::npos) << name << "=" << value;
        }
        if (named(e, "text") || named(e, "title")) texts.push_back(text_of(e));
    });
    return texts;
}

// A text must match whole: "Gain" is not found in "Gain, dB".
bool shows(const std::vector<std::string>& texts, std::string_view text) {
    return std::count(texts.begin(), texts.end(), text) > 0;
}

std::vector<PathPoint> path_points(xmlNodePtr path) {
    std::vector<PathPoint> out;
    std::istringstream d(attribute(path, "d"));
    // Reads groups of one command and two numbers and stops at the first that does not fit: "M 1 2
    // L 3 4 Z" gives two points, the closing Z none.
    for (PathPoint p; d >> p.op >> p.x >> p.y;) out.push_back(p);
    return out;
}

std::string chromium() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

namespace {

// Runs argv with its output in `log`, in a process group of its own that is
// ended if it takes longer than the time allowed. Returns its exit status, or
// -1 when it did not finish.
int run(const std::vector<std::string>& args, const std::string& log, std::chrono::seconds allowed) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leads a group under its own pid, so that the kill below also reaches the
        // helper processes a browser starts.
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
    // With WNOHANG, waitpid returns 0 while the child still runs, which leaves room to check the
    // deadline between naps of 50 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Picture read_png(const std::string& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    // The format must be set between the two libpng calls: PNG_IMAGE_SIZE depends on it, here
    // three bytes a pixel, and the second call converts to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    // The format has no alpha, so transparent parts are laid on white, the background is_colour
    // assumes.
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return pic;
    pic.width = image.width;
    pic.height = image.height;
    pic.rgb = std::move(rgb);
    return pic;
}

// Takes "#" and six hex digits: "#1f77b4" gives 31, 119, 180.
std::array<double, 3> rgb_of(const std::string& hex) {
    const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    return {static_cast<double>(v >> 16 & 0xff), static_cast<double>(v >> 8 & 0xff), static_cast<double>(v & 0xff)};
}

}  // namespace

Picture rendered(const std::string& svg) {
    std::string dir_template = (std::filesystem::temp_directory_path() / "mirdal-plot-XXXXXX").string();
    // mkdtemp writes the final name over the X's in the string itself, so the path is taken from
    // it only afterwards.
    EXPECT_NE(mkdtemp(dir_template.data()), nullptr);
    const std::filesystem::path dir = dir_template;
    { std::ofstream(dir / "plot.svg") << svg; }

    XmlDoc xml(svg);
    EXPECT_NE(xml.doc, nullptr);
    if (!xml.doc) return {};
    xmlNodePtr root = xmlDocGetRootElement(xml.doc);
    const std::string width = attribute(root, "width"), height = attribute(root, "height");

    // The scale factor of 1 makes one unit of the SVG one pixel of the screenshot, so tests can
    // look up pixels by the picture's own coordinates. Without a chromium on PATH the first
    // argument is empty, execv fails and the status is 127.
    std::vector<std::string> args = {chromium(),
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
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + (dir / "plot.svg").string());
    const int status = run(args, (dir / "chromium.log").string(), std::chrono::seconds(90));
    EXPECT_EQ(status, 0) << "chromium failed; its output is in " << (dir / "chromium.log");
    // The early returns from here on leave the folder in place, so the log and the screenshot can
    // be looked at after a failure.
    if (status != 0) return {};

    Picture pic = read_png((dir / "plot.png").string());
    EXPECT_GE(pic.width, static_cast<unsigned>(std::stoi(width)));
    EXPECT_GE(pic.height, static_cast<unsigned>(std::stoi(height)));
    if (pic.width < static_cast<unsigned>(std::stoi(width)) || pic.height < static_cast<unsigned>(std::stoi(height)))
        return {};
    std::filesystem::remove_all(dir);
    return pic;
}

// Treats the pixel as the colour blended with white, as at a line's smoothed edge. Coverage is the
// pixel's distance from white projected on the colour's; off is what the blend does not explain.
// For "#ff0000", pixel (255, 51, 51) has coverage 204/255 = 0.8 and off 0, so it counts; (255,
// 128, 128) has about 0.5 and does not; black has coverage 1 but off 255, and does not.
bool is_colour(const unsigned char* px, const std::string& hex) {
    const std::array<double, 3> colour = rgb_of(hex);
    double ab = 0, bb = 0;
    for (int i = 0; i < 3; ++i) {
        ab += (255.0 - px[i]) * (255 - colour[i]);
        bb += (255 - colour[i]) * (255 - colour[i]);
    }
    // For white itself bb is 0 and the quotient is NaN, which fails the comparison below, so the
    // answer is false.
    const double coverage = ab / bb;
    double off = 0;
    for (int i = 0; i < 3; ++i) off += std::pow((255.0 - px[i]) - coverage * (255 - colour[i]), 2);
    return coverage >= 0.7 && std::sqrt(off) <= 25;
}

// The right and lower bounds are excluded and cut to the picture: x0 = 10, x1 = 12 covers columns
// 10 and 11, and an area wholly outside counts 0.
std::size_t colour_count(const Picture& pic, const std::string& hex, unsigned x0, unsigned y0, unsigned x1,
                         unsigned y1) {
    std::size_t n = 0;
    for (unsigned y = y0; y < std::min(y1, pic.height); ++y)
        for (unsigned x = x0; x < std::min(x1, pic.width); ++x) n += is_colour(pic.pixel(x, y), hex);
    return n;
}

}  // namespace mirdal::svg_check
