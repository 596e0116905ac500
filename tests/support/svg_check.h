#pragma once
// Reading the program's pictures in the tests: the SVG as XML (libxml2) and
// as headless Chromium draws it (a PNG read with libpng).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mirdal::svg_check {

struct XmlDoc {
    explicit XmlDoc(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "plot.svg", nullptr, XML_PARSE_NONET)) {}
    ~XmlDoc() { xmlFreeDoc(doc); }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;
    xmlDocPtr doc;
};

std::string text_of(xmlNodePtr node);
std::string attribute(xmlNodePtr node, const char* name);
bool named(xmlNodePtr node, std::string_view name);

template <class F>
void each_element(xmlNodePtr node, const F& f) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        f(node);
        each_element(node->children, f);
    }
}

xmlNodePtr element_with_id(xmlDocPtr doc, std::string_view id);

// Checks that the SVG is a document that needs nothing from outside (no
// scripts, images, links, styles or event handlers) and that every number
// in it is finite. Returns the texts it shows (text and title elements).
std::vector<std::string> self_contained_texts(const std::string& svg);
bool shows(const std::vector<std::string>& texts, std::string_view text);

// The points of a path made of M and L commands.
struct PathPoint {
    char op;
    double x, y;
};
std::vector<PathPoint> path_points(xmlNodePtr path);

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* pixel(unsigned x, unsigned y) const {
        return &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    }
};

// The browser on PATH, or empty.
std::string chromium();
// The SVG as headless Chromium draws it at its own size; empty (with a
// test failure) when the browser fails.
Picture rendered(const std::string& svg);
// Whether a pixel is the colour ("#rrggbb") drawn over white at 70% coverage or more.
bool is_colour(const unsigned char* px, const std::string& hex);
// The pixels of that colour in x0..x1, y0..y1.
std::size_t colour_count(const Picture& pic, const std::string& hex, unsigned x0, unsigned y0, unsigned x1,
                         unsigned y1);

}  // namespace mirdal::svg_check
