// The pages of `circuit --html` and `scan --html`. The circuit's page is
// made from the same two outputs a user can have apart: the JSON document
// for its tables and the text report for its words, so the page holds every
// number of the report, each design's block of it beside that design's
// tables and picture.
#include "report/html_page.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plot/svg.h"

namespace mirdal::cli {

namespace {

using nlohmann::json;

// Laid out for a laptop's screen and for paper: nothing wider than the
// page (tables and text wrap, pictures scale), a design's tables and
// picture kept from being cut across pages where they fit on one.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light; }
body { font-family: system-ui, "DejaVu Sans", sans-serif; font-size: 15px; line-height: 1.4; color: #222;
       max-width: 1100px; margin: 0 auto; padding: 16px 24px; }
h1 { font-size: 1.45em; margin: 0.2em 0 0.4em; overflow-wrap: anywhere; }
h2 { font-size: 1.25em; margin: 1.4em 0 0.4em; border-bottom: 2px solid #4a6fa5; }
h3 { font-size: 1.05em; margin: 1em 0 0.3em; }
h2, h3 { break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin: 0.3em 0 0.8em; font-size: 0.9em; }
th, td { border: 1px solid #c8cdd4; padding: 3px 6px; text-align: left; vertical-align: top;
         overflow-wrap: anywhere; }
th { background: #eef2f7; }
tr { break-inside: avoid; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; font-size: 0.85em; background: #f7f8fa;
      border: 1px solid #e1e4e8; padding: 8px; }
figure { margin: 0.5em 0; }
figure svg { display: block; width: 100%; height: auto; }
.starts { color: #1a7f37; font-weight: bold; }
.fails { color: #b42318; font-weight: bold; }
p.note { color: #555; font-size: 0.9em; }
@page { margin: 12mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 11pt; }
  section.design { break-before: page; }
  figure { break-inside: avoid; }
  figure svg { max-height: 240mm; }
}
)";

// Any bytes as the page's text: U+FFFD for what is not UTF-8 (a file's name
// may hold such bytes), the markup characters escaped.
std::string escaped(std::string_view text) {
    std::string out;
    plot::put_escaped(out, plot::clean_text(text));
    return out;
}

// The page around its body.
std::string document(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           escaped(title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n" + body +
           "</body>\n</html>\n";
}

// An SVG document as an element of the page: without its XML declaration.
std::string inline_svg(const std::string& svg) {
    const std::size_t start = svg.find("<svg");
    return "<figure>\n" + (start == std::string::npos ? svg : svg.substr(start)) + "</figure>\n";
}

std::string pre(const std::string& text) { return "<pre>" + escaped(text) + "</pre>\n"; }

// A value of the document as a cell's text: numbers in full as the JSON
// has them, "-" for none.
std::string text_of(const json& v) {
    if (v.is_null()) return "-";
    if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    std::string out;
    if (v.is_array()) {
        for (const json& x : v) out += (out.empty() ? "" : ", ") + text_of(x);
        return out.empty() ? "none" : out;
    }
    for (const auto& [key, x] : v.items()) out += (out.empty() ? "" : "; ") + key + " " + text_of(x);
    return out;
}

std::string cell(const json& v) {
    return std::string(v.is_number() ? "<td class=\"number\">" : "<td>") + escaped(text_of(v)) + "</td>";
}

// Words of a key: "frequency_ghz" as "frequency ghz".
std::string words_of(std::string key) {
    for (char& c : key)
        if (c == '_') c = ' ';
    return key;
}

// An object as rows of name and value, nested objects as rows of their
// own ("ideal / gnmax y0").
void object_rows(std::string& out, const json& object, const std::string& prefix) {
    for (const auto& [key, v] : object.items()) {
        const std::string name = prefix + words_of(key);
        if (v.is_object() && !v.empty()) object_rows(out, v, name + " / ");
        else out += "<tr><th scope=\"row\">" + escaped(name) + "</th>" + cell(v) + "</tr>\n";
    }
}

std::string object_table(const json& object) {
    std::string rows;
    object_rows(rows, object, "");
    return rows.empty() ? "" : "<table>\n" + rows + "</table>\n";
}

// An array of objects as a table, a column for each key of any of them.
std::string array_table(const json& items) {
    if (!items.is_array() || items.empty()) return "<p class=\"note\">None.</p>\n";
    // What names a row first, in this order; the rest as the document has them.
    std::vector<std::string> keys;
    for (const char* first : {"name", "output", "quantity", "kind", "between", "value", "unit", "frequency_ghz"})
        for (const json& item : items)
            if (item.is_object() && item.contains(first) && std::find(keys.begin(), keys.end(), first) == keys.end())
                keys.push_back(first);
    for (const json& item : items)
        for (const auto& [key, v] : item.items())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    std::string out = "<table>\n<tr>";
    for (const std::string& k : keys) out += "<th>" + escaped(words_of(k)) + "</th>";
    out += "</tr>\n";
    for (const json& item : items) {
        out += "<tr>";
        for (const std::string& k : keys) out += cell(item.contains(k) ? item[k] : json(nullptr));
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

// The report's blocks, parted by its blank lines: the run's header, one
// block for each design, the ranking.
std::vector<std::string> blocks_of(const std::string& report) {
    std::vector<std::string> blocks;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find("\n\n", start);
        if (end == std::string::npos) end = report.size();
        blocks.push_back(report.substr(start, end - start + 1));
        start = end + 2;
    }
    return blocks;
}

// The run restricted to its design k, for that design's picture.
CircuitRun one_design(const CircuitRun& run, std::size_t k) {
    CircuitRun one = run;
    one.designs = {run.designs[k]};
    auto only = [k](auto& list) {
        if (k < list.size()) list = {list[k]};
        else list.clear();
    };
    only(one.assessments);
    only(one.in_use);
    only(one.natural);
    return one;
}

std::string verdict_table(const json& doc) {
    std::string out = "<table>\n<tr><th>design</th><th>verdict</th><th>rank</th><th>cannot build</th>"
                      "<th>fragile</th><th>threshold RHO</th><th>why</th></tr>\n";
    const json& ranking = doc["ranking_detail"];
    for (const json& d : doc["designs"]) {
        const bool starts = d.value("starts", false);
        std::string rank = "-";
        json cannot_build = nullptr;
        for (std::size_t i = 0; i < ranking.size(); ++i) {
            if (ranking[i]["output"] != d["output"]) continue;
            rank = std::to_string(i + 1);
            cannot_build = ranking[i]["cannot_build"];
        }
        const json& why = d.contains("reason") && !d["reason"].is_null() ? d["reason"] : d["why_not"];
        out += "<tr><td>" + escaped(text_of(d["output"])) + "</td><td class=\"" + (starts ? "starts" : "fails") +
               "\">" + escaped(text_of(d["verdict"])) + "</td><td>" + rank + "</td>" + cell(cannot_build) +
               cell(d["fragile"]) + cell(d["threshold_rho"]) + cell(why) + "</tr>\n";
    }
    return out + "</table>\n";
}

// What the match of a design is: the ideal design, what the device
// presents and the termination.
json match_of(const json& d) {
    json m = json::object();
    for (const char* key : {"ideal", "device_admittance_y0", "termination_y0", "susceptances_y0", "gmaxl_y0",
                            "threshold_rho", "loaded_q", "half_bandwidth_mhz", "resonator", "load"})
        if (d.contains(key) && !d[key].is_null()) m[key] = d[key];
    return m;
}

}  // namespace

std::string circuit_html(const CircuitRun& run) {
    const json doc = json::parse(json_report(run));
    const std::string report = text_report(run);
    const std::vector<std::string> blocks = blocks_of(report);
    const std::size_t n = run.designs.size();
    const bool parted = blocks.size() >= n + 2;  // the header, a block per design, the ranking

    std::string body = "<header>\n<h1>" + escaped(netlist_title(run)) + "</h1>\n";
    if (parted) body += pre(blocks.front());
    body += "</header>\n<section id=\"verdict\">\n<h2>Verdict and ranking</h2>\n" + verdict_table(doc);
    if (parted)
        for (std::size_t i = n + 1; i < blocks.size(); ++i) body += pre(blocks[i]);
    body += "</section>\n";

    const json& designs = doc["designs"];
    for (std::size_t k = 0; k < n && k < designs.size(); ++k) {
        const json& d = designs[k];
        body += "<section class=\"design\">\n<h2>Design: output " + escaped(text_of(d["output"])) + " &mdash; " +
                escaped(text_of(d["verdict"])) + "</h2>\n";
        body += "<h3>Parts</h3>\n" + array_table(d["parts"]);
        if (const circuit::LoadNetworks* load = run.designs[k].load_networks()) {
            const circuit::Match& m = load->match();
            body += "<h3>The load's network</h3>\n<p class=\"note\">The " + escaped(m.title()) +
                    ", from the device's port to the 50 ohm load resistor; " +
                    escaped(m.buildable ? "it can be built." : "it cannot be built: " + m.why_not_buildable + ".") +
                    "</p>\n" + array_table(d["match"]["elements"]);
        }
        body += "<h3>The match</h3>\n" + object_table(match_of(d));
        if (run.designs[k].startup) {
            body += "<h3>Smith chart, Y_T and the estimates drawn</h3>\n" + inline_svg(plot_svg(one_design(run, k)));
            body += "<h3>Crossings of the start-up count</h3>\n<p class=\"note\">" +
                    std::string(run.designs[k].startup->form == circuit::CircuitForm::series
                                    ? "Im Z_T through zero, the loop's impedance at the port"
                                    : "Im Y_T through zero at the load's terminals") +
                    " (the explanation of the count):</p>\n" + array_table(d["crossings"]);
            if (d.contains("determinant_crossings"))
                body += "<p class=\"note\">The determinant D across the negative real axis (the count "
                        "itself):</p>\n" + array_table(d["determinant_crossings"]);
        }
        if (d.contains("sensitivities") && !d["sensitivities"].is_null())
            body += "<h3>Sensitivities</h3>\n" +
                    (d["sensitivities"].is_array() ? array_table(d["sensitivities"]) : object_table(d["sensitivities"]));
        if (d.contains("monte_carlo") && !d["monte_carlo"].is_null()) {
            json figures = d["monte_carlo"];
            figures.erase("drawn");
            body += "<h3>Monte Carlo</h3>\n" + object_table(figures) +
                    "<p class=\"note\">What each board draws, uniformly within +- its tolerance:</p>\n" +
                    array_table(d["monte_carlo"]["drawn"]);
        }
        body += "<h3>The design's report, with the estimates of use and their assumptions</h3>\n" +
                pre(parted ? blocks[k + 1] : std::string());
        body += "</section>\n";
    }
    if (!parted) body += "<h2>The report</h2>\n" + pre(report);

    json provenance = doc;
    provenance.erase("designs");
    provenance.erase("ranking");
    provenance.erase("ranking_detail");
    body += "<section id=\"provenance\">\n<h2>The file and the settings</h2>\n" + object_table(provenance) +
            "</section>\n";
    return document(netlist_title(run), body);
}

std::string scan_html(const std::string& title, const std::string& provenance, const std::string& table,
                      const std::string& svg) {
    std::string body = "<header>\n<h1>" + escaped(title) + "</h1>\n<p>" + escaped(provenance) + "</p>\n</header>\n";
    if (!svg.empty()) body += "<section>\n<h2>Over frequency</h2>\n" + inline_svg(svg) + "</section>\n";
    body += "<section>\n<h2>The table</h2>\n" + pre(table) + "</section>\n";
    return document(title, body);
}

}  // namespace mirdal::cli
