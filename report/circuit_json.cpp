// The JSON document of `mirdal circuit --json`: the whole report, every
// number in full.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "report/circuit_in_use.h"
#include "report/circuit_natural.h"
#include "report/circuit_report.h"
#include "report/scan_output.h"
#include "text/numbers.h"

namespace mirdal::cli {

using namespace mirdal::points;

namespace {

using nlohmann::json;
using circuit::Complex;
using circuit::Reactive;
using circuit::Stub;

// A Real of the run (K, the substrate) as the number its shortest text
// names: ER 9.8, not the float's 9.800000190734863.
json real_json(Real x) {
    // The float has to pass through its decimal text, because json stores a double: a plain
    // conversion would widen the float and carry its rounding error along. Parsing "9.8" gives the
    // double nearest to 9.8, which the dump prints as 9.8 again.
    return std::strtod(text::shortest(x).c_str(), nullptr);
}

// The name's bytes as hex digits, two for each byte: a name that is not
// UTF-8 shows its U+FFFD in "file", its bytes here.
std::string hex_bytes(const std::string& name) {
    // Digits are lower case, without separators, and an empty name gives an empty string.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        // The cast comes before the shift because char may be signed: byte 0xE9 would be -23 and
        // index before the table. As unsigned it is 233, so the high nibble 14 gives 'e', the low
        // nibble 9 gives '9', and the output gains "e9".
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xf];
    }
    return out;
}

// The document's text; a byte sequence that is not UTF-8 (a file's name may
// hold one) becomes U+FFFD, one for each maximal ill-formed subsequence.
std::string document(const json& j) { return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

// A braced list whose entries are all pairs that start with a string becomes a JSON object, so
// this gives two keys, not nested arrays. The other helpers here build their objects the same way.
json complex_json(Complex y) { return {{"real", y.real()}, {"imag", y.imag()}}; }

json stub_json(const Stub& s) {
    return {{"kind", s.open ? "open" : "short"}, {"length_mm", s.mm}, {"degrees", s.degrees}};
}

// The inner {a, b} holds two plain strings, not pairs, so "between" becomes an array of the two
// node names. The caller has to pass a value that is already in the given unit, as nothing is
// converted here.
json part(const std::string& name, const char* kind, const std::string& a, const std::string& b, double value,
          const char* unit) {
    return {{"name", name}, {"kind", kind}, {"between", {a, b}}, {"value", value}, {"unit", unit}};
}

// A susceptance as its capacitor or inductor, with the stub of a shunt part.
json reactive_part(const std::string& name, const Reactive& r, const std::string& a, const std::string& b,
                   const Stub* stub) {
    // The kind, the value and the unit are chosen together, so a reader can take "value" only with
    // its "unit": picofarads for a capacitor, nanohenries for an inductor. The susceptance itself
    // is kept below for both kinds.
    json p = r.capacitor() ? part(name, "capacitor", a, b, r.picofarad(), "pF")
                           : part(name, "inductor", a, b, r.nanohenry(), "nH");
    p["susceptance_y0"] = r.b;
    p["too_small_for_lumped"] = r.too_small();
    // A null pointer means the part has no stub; the key stays and holds null. The stub is copied
    // into the JSON, so the pointer has to be valid only during the call.
    p["stub"] = stub ? stub_json(*stub) : json(nullptr);
    return p;
}

json optional_json(const std::optional<double>& x) { return x ? json(*x) : json(nullptr); }

// A value of the loop's quantity: Re Y_T under conductance_y0 (the parallel
// form), Re Z_T under resistance_ohm (the series form), the other null.
void loop_value_json(json& j, circuit::CircuitForm form, const std::optional<double>& x) {
    // Both keys are always written and at most one has a value. The form picks the key, and an
    // empty x leaves both null, so a reader can tell the unit from the key without looking up the
    // form.
    const bool series = form == circuit::CircuitForm::series;
    j["conductance_y0"] = series ? json(nullptr) : optional_json(x);
    j["resistance_ohm"] = series ? optional_json(x) : json(nullptr);
}

// The crossing's field is called conductance in both forms; only the key chosen by loop_value_json
// says whether it is a normalized conductance or a resistance in ohms.
json crossing_json(const circuit::Crossing& x, circuit::CircuitForm form) {
    json j = {{"frequency_ghz", x.f_ghz}, {"slope", x.slope}, {"can_start", x.can_start()}};
    loop_value_json(j, form, x.conductance);
    return j;
}

json edge_json(double f, Complex d) { return {{"frequency_ghz", f}, {"real", d.real()}, {"imag", d.imag()}}; }

// The count and what explains it; every key present, null or empty where
// there is no value.
// A design without parts or without a load (not_built says which) has no
// count: it does not start.
// The device's own growing natural frequencies alone (P), and where they
// come from: the file's line, a count here, or the assumption of a measured
// device.
json own_json(const circuit::OwnFrequencies& own) {
    json j;
    // Known and counted are independent flags: the first decides whether the assumption is
    // printed, the second whether there is a number or a reason for its absence. A count of 0 is
    // printed as 0, so null means only that nothing was counted.
    j["known"] = own.known;
    j["assumption"] = own.known ? json(nullptr) : json(circuit::kMeasuredAssumption);
    j["growing_frequencies"] = own.counted ? json(own.growing) : json(nullptr);
    j["near_ghz"] = own.near_ghz;
    j["why_not_counted"] = own.counted ? json(nullptr) : json(own.why_not);
    j["counted_on"] = own.counted_on.empty() ? json(nullptr) : json(own.counted_on);
    return j;
}

json startup_json(const circuit::StartUp* u, double f0, const std::string& not_built) {
    json j;
    // A null u stands for a design that was never analysed. It gets the verdict does_not_start,
    // and not_built supplies its reason; where u exists, its own reason is used and an empty one
    // becomes null.
    j["verdict"] = circuit::verdict_name(u ? u->verdict : circuit::Verdict::does_not_start);
    j["reason"] = u ? (u->reason.empty() ? json(nullptr) : json(u->reason)) : json(not_built);
    j["starts"] = u && circuit::starts(u->verdict);
    // No count where it cannot be judged, and none of a design that has no load.
    const bool counted = u && u->verdict != circuit::Verdict::cannot_judge && not_built.empty();
    j["growing_frequencies"] = counted ? json(u->growing) : json(nullptr);
    // From here down to "stable", each remaining key gets its empty value before the early return,
    // so a design that was not built has the same keys as one that was. A key added further down
    // needs a default here too, or it will be missing from those designs.
    j["determinant_crossings"] = json::array();
    j["crossings"] = json::array();
    j["spurious"] = json::array();
    j["admittance_poles_ghz"] = json::array();
    j["notes"] = json::array();
    j["band_ghz"] = nullptr;
    j["dense_ghz"] = nullptr;
    j["grid_points"] = 0;
    j["file_points"] = 0;
    j["interpolated_points"] = 0;
    j["band_edges"] = nullptr;
    j["edge_doubt"] = false;
    j["edge_doubt_why"] = nullptr;
    j["oscillation"] = nullptr;
    j["stable"] = false;
    // A design without a load or parts is not a circuit that oscillates: its
    // reason says so, and no count stands behind the verdict.
    if (!u || !not_built.empty()) return j;
    for (const auto& x : u->determinant_crossings)
        j["determinant_crossings"].push_back({{"frequency_ghz", x.f_ghz}, {"direction", x.direction}, {"real", x.real}});
    for (const auto& x : u->admittance_crossings) j["crossings"].push_back(crossing_json(x, u->form));
    // A spurious crossing carries its own place relative to the measured points and whether the
    // device alone accounts for it; the loop value is added afterwards under the key of the
    // circuit's form.
    for (const auto& x : u->spurious) {
        json sp = {{"frequency_ghz", x.f_ghz},
                   {"nearest_measured_ghz", x.nearest_measured_ghz},
                   {"between_measured", x.between_measured},
                   {"device_own", x.device_own}};
        loop_value_json(sp, u->form, x.conductance_y0);
        j["spurious"].push_back(sp);
    }
    for (double p : u->admittance_poles_ghz) j["admittance_poles_ghz"].push_back(p);
    for (const auto& n : u->notes) j["notes"].push_back(n);
    j["band_ghz"] = {u->band_from_ghz, u->band_to_ghz};
    // The dense range is printed only when it has a positive width. With 9.5 and 10.5 it becomes
    // [9.5, 10.5]; with equal or reversed ends it is null, which says that there was no such
    // range.
    j["dense_ghz"] = u->resonance_to_ghz > u->resonance_from_ghz ? json{u->resonance_from_ghz, u->resonance_to_ghz}
                                                                 : json(nullptr);
    // Only the size of the grid is reported, not its frequencies; the first and last of them
    // appear as the band edges.
    j["grid_points"] = u->grid_ghz.size();
    j["file_points"] = u->file_points;
    j["interpolated_points"] = u->interpolated_points;
    // The test guards front() and back(), which are undefined on an empty vector. Without a grid,
    // "band_edges" keeps its null from above.
    if (!u->grid_ghz.empty())
        j["band_edges"] = {{"low", edge_json(u->grid_ghz.front(), u->d_low)},
                           {"high", edge_json(u->grid_ghz.back(), u->d_high)}};
    j["edge_doubt"] = u->edge_doubt;
    j["edge_doubt_why"] = u->edge_doubt ? json(u->edge_why) : json(nullptr);
    if (u->oscillation_ghz) {
        const bool series = u->form == circuit::CircuitForm::series;
        // The offset is measured from the design frequency and turned from GHz into MHz: 10.02 GHz
        // for a design at 10 GHz gives 20, and a frequency below the design's gives a negative
        // offset. "located_by" says impedance instead of admittance in the series form, since
        // there the same search runs on Z.
        j["oscillation"] = {{"frequency_ghz", *u->oscillation_ghz},
                            {"offset_mhz", (*u->oscillation_ghz - f0) * 1e3},
                            {"net_conductance", u->net_conductance},
                            {"margin", u->margin},
                            {"located_by", !u->located_by_admittance ? "determinant"
                                           : series                  ? "impedance"
                                                                     : "admittance"}};
        // This writes into the nested object by reference, so it must follow the assignment above,
        // which replaces the whole value and would drop the two keys.
        loop_value_json(j["oscillation"], u->form, u->conductance_y0);
    }
    j["stable"] = u->stable;
    return j;
}

// An element of a load's network; lines and stubs with their strip at f0
// (no width where the line model has no strip of that impedance).
json element_json(const circuit::MatchElement& e) {
    json x = {{"kind", circuit::element_kind_name(e.kind)},
              {"connection", circuit::connection_name(e.connection)},
              {"value", e.value},
              {"unit", e.unit()}};
    // The strip's keys exist only for lines and stubs; a lumped element lacks them altogether
    // rather than holding nulls. Within a line, a null width means that no strip was found, while
    // the other figures are still given.
    if (e.is_line()) {
        x["width_mm"] = e.strip_found ? json(e.width_mm) : json(nullptr);
        x["impedance_ohm"] = e.impedance_ohm;
        x["guide_wavelength_mm"] = e.guide_wavelength_mm;
        x["degrees"] = e.degrees();
    }
    return x;
}

json load_network_json(const circuit::Match& m) {
    // A network that cannot be built is still listed in full, with its reason, so that a reader
    // can see why it was passed over. The elements keep the order they have in the match.
    json x = {{"form", circuit::match_form_name(m.form)},
              {"solution", m.solution},
              {"buildable", m.buildable},
              {"why_not_buildable", m.buildable ? json(nullptr) : json(m.why_not_buildable)},
              {"elements", json::array()}};
    for (const circuit::MatchElement& e : m.elements) x["elements"].push_back(element_json(e));
    return x;
}

// The network built, its elements from the device's port to the 50 ohm
// load resistor, and every network that was considered, in their order.
json match_json(const circuit::LoadNetworks& n) {
    // The empty case must be handled before match() is asked for the chosen network. The result is
    // then JSON null, not an empty object.
    if (n.empty()) return nullptr;
    // The chosen network's fields sit at the top level of the object, and "networks" is added
    // beside them with the same layout for each candidate.
    json x = load_network_json(n.match());
    x["networks"] = json::array();
    for (const circuit::Match& m : n.all) x["networks"].push_back(load_network_json(m));
    return x;
}

// The load of a K < 1 design: its conductance at the port in either form,
// and the form's own figures.
json resonator_load_json(const circuit::ResonatorDesign& r) {
    // The conductance and the resistance are the same load seen both ways: with g_load = 2 the
    // resistance is kZ0 / 2. Tuning is a shunt susceptance in the parallel form and a series
    // reactance in the other, so the figures of the form not used are null. The division needs a
    // g_load other than zero.
    const bool series = r.form == circuit::CircuitForm::series;
    return {{"conductance_y0", r.g_load},
            {"resistance_ohm", circuit::kZ0 / r.g_load},
            {"tuning_susceptance_y0", series ? json(nullptr) : json(r.tuning.b)},
            {"series_resistance_ohm", series ? json(circuit::kZ0 * r.form_load) : json(nullptr)},
            {"tuning_reactance_ohm", series ? json(-circuit::kZ0 * r.z_out().imag()) : json(nullptr)}};
}

// The form the design was not built in, where its network can be built.
json alternative_json(const circuit::AlternativeForm& a, double f0) {
    const circuit::ResonatorDesign& r = a.resonator;
    // The full start-up object is built and only some of its keys are copied, so both forms are
    // judged by one set of rules. The empty not_built says that this form was built. As u is
    // const, looking up a missing key would be undefined, so each key read below must be one that
    // startup_json sets on every path.
    const json u = startup_json(&a.startup, f0, "");
    return {{"form", circuit::circuit_form_name(r.form)},
            {"load", resonator_load_json(r)},
            {"match", match_json(r.load)},
            {"verdict", u["verdict"]},
            {"starts", u["starts"]},
            {"growing_frequencies", u["growing_frequencies"]},
            {"oscillation", u["oscillation"]},
            {"stable", u["stable"]}};
}

json resonator_json(const circuit::ResonatorDesign& r) {
    // The node names chain the parts together: the line runs from this node at the device to
    // "dr1", the resonator from "dr1" to "dr2", and the termination from "dr2" to "0".
    const std::string dq = "d" + std::to_string(r.resonator_port());
    const circuit::Resonator& dr = r.resonator;
    json j;
    // GNMAX and B0 null where they grow without bound.
    const auto bounded = [&](double x) { return r.ideal_unbounded() ? json(nullptr) : json(x); };
    j["ideal"] = {{"gnmax_y0", bounded(r.gnmax)}, {"bg_y0", r.bg}, {"b0_y0", bounded(r.b0)}};
    j["line"] = {{"impedance_ohm", circuit::kZ0}, {"width_mm", r.width_mm}, {"guide_wavelength_mm", r.wavelength_mm}};
    j["resonator"] = {{"distance_mm", r.dist_mm}, {"distance_degrees", r.dist_degrees}, {"rho", dr.rho},
                      {"beta", dr.beta()}, {"series_resistance_ohm", dr.series_ohm()}, {"q0", dr.q0},
                      {"loaded_q", dr.loaded_q()}, {"parallel_r_ohm", dr.parallel_ohm()},
                      {"parallel_l_nh", dr.nanohenry()}, {"parallel_c_pf", dr.picofarad()},
                      {"transmission", dr.transmission()}, {"transmission_db", dr.transmission_db()}};
    j["device_admittance_y0"] = complex_json(r.y_out);
    j["device_impedance_ohm"] = complex_json(circuit::kZ0 * r.z_out());
    j["form"] = circuit::circuit_form_name(r.form);
    // Without a load no form was settled by a network, so the reason is null although "form"
    // itself is still written.
    j["form_why"] = r.has_load() ? json(r.form_why) : json(nullptr);
    j["threshold_rho"] = r.threshold_rho ? json(*r.threshold_rho) : json(nullptr);
    j["termination_y0"] = complex_json(r.termination);
    json parts = json::array();
    json line = part("line", "line", dq, "dr1", r.dist_mm, "mm");
    line["impedance_ohm"] = circuit::kZ0;
    line["degrees"] = r.dist_degrees;
    parts.push_back(line);
    json res = part("resonator", "resonator", "dr1", "dr2", dr.series_ohm(), "ohm");
    res["q0"] = dr.q0;
    parts.push_back(res);
    parts.push_back(part("termination", "resistor", "dr2", "0", circuit::kZ0, "ohm"));
    // The load the design asks for at port p; its parts are the network's (match).
    j["load"] = r.has_load() ? resonator_load_json(r) : json(nullptr);
    j["parts"] = parts;
    j["match"] = match_json(r.load);
    // These keys belong to the designs of network_json. Setting them to null here, as that
    // function does for the resonator's keys, gives both kinds of design the same set of keys; a
    // key added to one function needs its null in the other.
    for (const char* key : {"grounded", "susceptances_y0", "gmaxl_y0", "why_not"}) j[key] = nullptr;
    return j;
}

json network_json(const circuit::NetworkDesign& n) {
    json j;
    // The counterpart of the null keys at the end of resonator_json: figures that only a design
    // with a resonator has.
    for (const char* key : {"ideal", "line", "resonator", "device_admittance_y0", "device_impedance_ohm",
                            "threshold_rho", "termination_y0"})
        j[key] = nullptr;
    j["form"] = circuit::circuit_form_name(circuit::CircuitForm::parallel);
    j["form_why"] = n.form_why;
    j["why_not"] = nullptr;
    // The load is read only when the design has parts; the same flag guards g_load further down.
    j["match"] = n.has_parts ? match_json(n.load) : json(nullptr);
    j["grounded"] = circuit::terminal_name(n.grounded);
    // The susceptances and the maximum conductance are null together when the design is not
    // active, whether or not it has parts.
    j["susceptances_y0"] =
        n.active ? json{{"bbc", n.bbc}, {"bec", n.bec}, {"beb", n.beb}, {"badd", n.badd}, {"btot", n.btot}}
                 : json(nullptr);
    j["gmaxl_y0"] = n.active ? json(n.gmaxl) : json(nullptr);
    // This return comes before the division by g_load and before the branches are read. The reader
    // gets an empty list of parts, a null load and the reason in "why_not".
    if (!n.has_parts) {
        j["parts"] = json::array();
        j["load"] = nullptr;
        j["why_not"] = n.why_not;
        return j;
    }
    json parts = json::array();
    for (int i = 0; i < 3; ++i) {
        // The index serves both as the Pair value and as the position in branches, so the
        // enumeration's order and the array's order must stay the same; reordering one alone would
        // give parts the wrong terminals.
        const circuit::Pair pair = static_cast<circuit::Pair>(i);
        const Reactive& r = n.branches[static_cast<std::size_t>(i)];
        // A susceptance of exactly zero is an open branch: there is no component to place between
        // these terminals, so no part is listed. The list may therefore hold fewer than three
        // parts.
        if (r.b == 0) continue;
        const auto t = circuit::terminals_of(pair);
        // The optional lives until the end of this pass, so the pointer to its content is valid
        // throughout the call below. An empty optional is passed as a null pointer and gives a
        // null stub.
        const std::optional<Stub> stub = circuit::branch_stub(n, pair);
        parts.push_back(reactive_part(circuit::branch_name(n, pair), r, circuit::terminal_name(t[0]),
                                      circuit::terminal_name(t[1]), stub ? &*stub : nullptr));
    }
    j["parts"] = parts;
    j["load"] = {{"conductance_y0", n.g_load}, {"resistance_ohm", circuit::kZ0 / n.g_load}};
    return j;
}

// A number that may be undefined (no board gave one): null.
json finite_json(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }

json start_json(const circuit::StartUp& s) {
    // The frequency depends on whether an oscillation was found, the net conductance on whether
    // the verdict counts as starting. So a position may show a frequency and still have a null
    // conductance.
    return {{"verdict", circuit::verdict_name(s.verdict)},
            {"frequency_ghz", optional_json(s.oscillation_ghz)},
            {"net_conductance", circuit::starts(s) ? json(s.net_conductance) : json(nullptr)}};
}

json monte_carlo_json(const circuit::MonteCarlo& m) {
    // Two separate counts are needed, since boards may oscillate without any of them being
    // retuned. They keep the mean, sigma and quantiles from being asked of an empty sample.
    const bool any = m.f0_ghz.count() > 0, retuned = m.retune_mm.count() > 0;
    // The quantile is evaluated only when the sample has values, and a result that is not finite
    // also becomes null.
    auto point = [](const circuit::Spread& x, bool has, double p, double scale = 1) {
        return has ? finite_json(x.quantile(p) * scale) : json(nullptr);
    };
    json drawn = json::array();
    // The two vectors run in parallel, so tolerances must be at least as long as quantities. A
    // quantity with tolerance 0 did not vary between trials and is left out of "drawn".
    for (std::size_t i = 0; i < m.quantities.size(); ++i)
        if (m.tolerances[i] != 0)
            drawn.push_back(
                {{"quantity", m.quantities[i].name}, {"tolerance", m.tolerances[i]}, {"unit", m.quantities[i].unit}});
    // Sigma is turned from GHz into MHz, so 0.003 becomes 3, while the mean and the percentiles
    // stay in GHz. "not_retuned" is null where retuning does not apply, which differs from 0,
    // where no board failed to retune.
    return {{"trials", m.trials},
            {"seed", m.seed},
            {"distribution", "uniform"},
            {"drawn", drawn},
            {"p_start", m.p_start},
            {"p_start_interval", {m.p_start_interval.first, m.p_start_interval.second}},
            {"p_spurious", m.p_spurious},
            {"cannot_judge", m.cannot_judge},
            {"f0_mean_ghz", any ? json(m.f0_ghz.mean()) : json(nullptr)},
            {"f0_sigma_mhz", any ? json(m.f0_ghz.sigma() * 1e3) : json(nullptr)},
            {"f0_p01_ghz", point(m.f0_ghz, any, 0.01)},
            {"f0_p99_ghz", point(m.f0_ghz, any, 0.99)},
            {"net_conductance_p01", point(m.net_conductance, any, 0.01)},
            {"net_conductance_p99", point(m.net_conductance, any, 0.99)},
            {"retune_dist_mm_p01", point(m.retune_mm, retuned, 0.01)},
            {"retune_dist_mm_p99", point(m.retune_mm, retuned, 0.99)},
            {"not_retuned", m.retunable ? json(m.not_retuned) : json(nullptr)}};
}

// Why a design has no sensitivities and no fragility: it does not start as
// built, or the count cannot judge it, so there is no oscillation for a
// quantity to move.
std::string not_judged_why(bool cannot_judge) {
    // The std::string around the choice is needed: both arms are character pointers, and a pointer
    // cannot be joined to the literal that follows with +.
    return std::string(cannot_judge ? "the count cannot judge the design as built"
                                    : "the design does not start as built") +
           " (its reason says why): there is no oscillation for a quantity to move, so no sensitivities and no "
           "fragility";
}

void assessment_json(json& x, const circuit::Assessment& a, const CircuitRun& run) {
    const circuit::Fragility& f = a.fragility;
    // The flag judged steers the keys of fragility and sensitivity: when it is false they are null
    // or empty, and this one tells why, worded by the nominal verdict. The positions, the clearing
    // and the Monte Carlo results below do not depend on it.
    x["not_judged_why"] =
        f.judged ? json(nullptr) : json(not_judged_why(a.nominal.verdict == circuit::Verdict::cannot_judge));
    x["sensitivities"] = json::array();
    if (f.judged)
        for (const circuit::Sensitivity& s : a.sensitivities)
            x["sensitivities"].push_back({{"quantity", s.quantity.name},
                                          {"step", s.quantity.step},
                                          {"unit", s.quantity.unit},
                                          {"delta_f0_mhz", optional_json(s.delta_f0_mhz)},
                                          {"delta_net_conductance", optional_json(s.delta_net_conductance)},
                                          {"still_starts", s.still_starts}});
    x["fragile"] = f.judged ? json(f.fragile) : json(nullptr);
    x["fragile_because"] = f.because;
    x["half_bandwidth_mhz"] = f.judged ? json(f.half_bandwidth_mhz) : json(nullptr);
    x["loaded_q"] = f.judged ? json(f.loaded_q) : json(nullptr);
    x["resonator_positions"] = json::array();
    for (const circuit::Position& p : a.positions) {
        json j = start_json(p.start_up);
        j["half_waves"] = p.half_waves;
        j["distance_mm"] = p.dist_mm;
        x["resonator_positions"].push_back(j);
    }
    // A clearing position presupposes that the request named a puck, since its diameter and gap
    // are read from run.request.puck without a test. Whoever fills in clearing must keep to that.
    if (a.clearing) {
        json j = start_json(a.clearing->start_up);
        j["half_waves"] = a.clearing->half_waves;
        j["distance_mm"] = a.clearing->dist_mm;
        j["diameter_mm"] = run.request.puck->first;
        j["gap_mm"] = run.request.puck->second;
        x["puck_clears_at"] = j;
    } else {
        x["puck_clears_at"] = nullptr;
    }
    x["monte_carlo"] = a.monte_carlo ? monte_carlo_json(*a.monte_carlo) : json(nullptr);
}

json tolerances_json(const circuit::Tolerances& t) {
    // The unit is part of each key, and the values pass through unconverted: micrometres, percent,
    // decibels or degrees, with rho as a plain number.
    return {{"length_um", t.length_um}, {"part_percent", t.part_percent}, {"load_percent", t.load_percent},
            {"er_percent", t.er_percent}, {"h_percent", t.h_percent}, {"rho", t.rho},
            {"q0_percent", t.q0_percent}, {"dr_percent", t.dr_percent}, {"s_db", t.s_db}, {"s_deg", t.s_deg}};
}

}  // namespace

std::string json_report(const CircuitRun& run) {
    // nlohmann::json keeps an object's keys sorted, so the order of the assignments below does not
    // show in the output. Only the order in which arrays are filled does.
    json j;
    j["file"] = run.file;
    j["file_bytes_hex"] = hex_bytes(run.file);
    j["frequency_ghz"] = run.f0_ghz;
    j["configuration"] = run.config;
    j["program"] = provenance_of(run.config, nullptr).program;
    j["y0_siemens"] = 1 / circuit::kZ0;
    const PointDesign& row = run.row;
    j["k"] = row.has_k ? real_json(row.K) : json(nullptr);
    // "branch" and "error" complement each other: a fault leaves the first null and fills the
    // second, and without a fault it is the other way round.
    j["branch"] = row.fault ? json(nullptr) : json(row.below_one() ? "one-susceptance" : "three-admittance");
    j["error"] = row.fault ? json{{"code", row.code}, {"statement", row.statement}, {"message", row.message},
                                  {"text", status_text(row)}}
                           : json(nullptr);
    const MicrostripLine& l = run.settings.substrate.line;
    j["substrate"] = {{"er", real_json(l.ER)}, {"h_mm", real_json(l.H)}, {"built_in", !run.own_line}};
    j["settings"] = {{"rho", run.settings.rho}, {"q0", run.settings.q0}, {"margin", run.settings.margin}};
    j["tolerances"] = tolerances_json(run.request.tolerances);
    j["device_fit"] = run.fit ? device_fit_json(*run.fit) : json(nullptr);
    j["device_alone"] = own_json(run.own);
    j["designed_on"] = run.derived_by ? json{{"measured_configuration", run.derived_by->config},
                                             {"common", circuit::terminal_name(run.derived_by->common)},
                                             {"lead", run.derived_by->lead.text()},
                                             {"words", designed_on(run)},
                                             {"alone", own_json(run.derived_alone)}}
                                      : json(nullptr);
    j["designs"] = json::array();
    for (std::size_t i = 0; i < run.designs.size(); ++i) {
        const circuit::Design& d = run.designs[i];
        // A design must hold either a resonator or a network; if the first is absent, the second
        // is read without a test.
        json x = d.resonator ? resonator_json(*d.resonator) : network_json(*d.network);
        x["output"] = d.output;
        x["alternative_form"] = d.alternative ? alternative_json(*d.alternative, run.f0_ghz) : json(nullptr);
        // An empty string means the design was built. It matters even when a start-up result
        // exists, because startup_json then leaves out the count and the details behind the
        // verdict.
        const std::string not_built = d.network && !d.network->has_parts ? "no parts: " + d.network->why_not
                                      : d.resonator && !d.resonator->has_load() ? "no load"
                                                                                : "";
        const json c = startup_json(d.startup ? &*d.startup : nullptr, run.f0_ghz, not_built);
        // The start-up keys are laid flat into the design beside its own. An equal name would
        // overwrite the value already there, so new keys in startup_json must not clash with those
        // of the two design functions.
        for (auto it = c.begin(); it != c.end(); ++it) x[it.key()] = it.value();
        // The list of assessments may be shorter than that of designs, so the index is tested
        // before the entry. The else branch writes the same keys as assessment_json, empty, and
        // has to follow it when a key is added.
        if (i < run.assessments.size() && run.assessments[i]) {
            assessment_json(x, *run.assessments[i], run);
        } else {
            x["not_judged_why"] = not_judged_why(false);
            x["sensitivities"] = json::array();
            x["fragile"] = nullptr;
            x["fragile_because"] = json::array();
            x["half_bandwidth_mhz"] = nullptr;
            x["loaded_q"] = nullptr;
            x["resonator_positions"] = json::array();
            x["puck_clears_at"] = nullptr;
            x["monte_carlo"] = nullptr;
        }
        x["tolerances_not_applicable"] = circuit::resonator_terms_unused(d, run.request.tolerances);
        // The in-use and natural results are matched to designs by index as well. A missing entry
        // is passed as a null pointer, so the function called decides what stands for no value.
        add_in_use_json(x, i < run.in_use.size() && run.in_use[i] ? &*run.in_use[i] : nullptr);
        add_natural_json(x, i < run.natural.size() ? &run.natural[i] : nullptr);
        // A run holds at most one simulation, and it belongs to the design whose index is
        // run.simulated; the others get null.
        x["simulation"] = run.simulation && run.simulated == i ? simulation_json(*run.simulation) : json(nullptr);
        j["designs"].push_back(x);
    }
    j["not_judged"] = json::array();
    for (const circuit::NotJudged& n : circuit::kNotJudged) j["not_judged"].push_back({{"what", n.what}, {"look_for", n.look_for}});
    j["ranking"] = json::array();
    j["ranking_detail"] = json::array();
    // Both arrays are filled in the same pass, so entry n of "ranking" and entry n of
    // "ranking_detail" are the same design. The indices refer to run.designs, whose own order in
    // "designs" is left as it was.
    for (std::size_t i : circuit::ranking(run.designs)) {
        const circuit::RankFigures f = circuit::rank_figures(run.designs[i]);
        j["ranking"].push_back(run.designs[i].output);
        j["ranking_detail"].push_back({{"output", run.designs[i].output},
                                       {"tier", circuit::tier_words(f.tier)},
                                       {"buildable", f.buildable},
                                       {"cannot_build", f.buildable ? json(nullptr) : json(f.cannot_build)}});
    }
    return document(j);
}

}  // namespace mirdal::cli
