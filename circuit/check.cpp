/*
 * Builds the candidate oscillator designs at one frequency, pairs them with their start-up counts
 * and orders those that start. For K < 1 a port may be designed twice, once per circuit form, and
 * the better one kept; for K >= 1 each selected pair gets one network. The ranking reduces each
 * starting design to a few figures and returns indexes into the caller's vector, so that vector
 * must keep its order while they are in use.
 */
#include "circuit/check.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace mirdal::circuit {

namespace {

// Left to the program, the series form a low-impedance port suggests gives
// way to the parallel one where only the parallel circuit starts by the
// count; and either form to the other where both start and only the
// other's network can be built.
void take_the_better_form(Design& x, AlternativeForm& other) {
    const bool starts = circuit::starts(x.startup->verdict), other_starts = circuit::starts(other.startup.verdict);
    const bool buildable = x.resonator->load.match().buildable, other_buildable = other.resonator.load.match().buildable;
    std::string why;
    if (x.resonator->form == CircuitForm::series && !starts && other_starts)
        why = "the circuit does not start by the count, and in the ";
    else if (starts && other_starts && !buildable && other_buildable)
        why = "its network cannot be built, and in the ";
    if (why.empty()) return;
    const std::string was = circuit_form_name(x.resonator->form), now = circuit_form_name(other.resonator.form);
    // Written before the swaps, while each name still belongs to its own object; the text then
    // moves into x with the form that won.
    other.resonator.form_why = x.resonator->form_why + "; yet in the " + was + " form " + why + now +
                               (starts ? " form it can" : " form it does");
    std::swap(*x.resonator, other.resonator);
    std::swap(*x.startup, other.startup);
}

}  // namespace

std::vector<Design> designs(const Device& d, double f0, const Selection& which, const Settings& s) {
    std::vector<Design> out;
    if (which.below_one) {
        for (int port : {2, 1}) {
            if (which.port != 0 && which.port != port) continue;
            Design x;
            x.output = "port " + std::to_string(port);
            x.resonator = resonator_design(d, f0, port, s);
            x.startup = start_up(d, *x.resonator);
            // Mirrors the two cases in which take_the_better_form can swap, so the second design
            // and its count are skipped where they could not change the outcome.
            const bool may_give_way =
                !s.form && (x.starts() ? !x.resonator->load.match().buildable
                                       : x.resonator->form == CircuitForm::series);
            if (x.resonator->has_load() && (which.with_alternative || may_give_way)) {
                Settings other = s;
                other.form = x.resonator->form == CircuitForm::series ? CircuitForm::parallel : CircuitForm::series;
                AlternativeForm a{resonator_design(d, f0, port, other), {}};
                a.startup = start_up(d, a.resonator);
                if (!s.form) take_the_better_form(x, a);
                // After a swap this holds the form first chosen, so its reason is overwritten
                // whichever form lost.
                a.resonator.form_why = "the other form";
                if (which.with_alternative && a.resonator.load.match().buildable) x.alternative = std::move(a);
            }
            out.push_back(std::move(x));
        }
        return out;
    }
    for (int i = 0; i < 3; ++i) {
        if (which.load && *which.load != i) continue;
        Design x;
        x.output = pair_name(static_cast<Pair>(i));
        x.network = network_design(d, f0, static_cast<Pair>(i), s);
        // Without parts the count stays empty: starts() is then false, ranking leaves the design
        // out and grid_of returns no points.
        if (x.network->has_parts) x.startup = start_up(d, *x.network);
        out.push_back(std::move(x));
    }
    return out;
}

std::vector<GridPoint> grid_of(const Device& d, const Design& x, int parts) {
    std::vector<GridPoint> grid;
    if (!x.startup) return grid;
    auto at = [&](double f) {
        grid.push_back({f, x.resonator ? admittances_at(d, *x.resonator, f) : admittances_at(d, *x.network, f)});
    };
    const std::vector<double>& f = x.startup->grid_ghz;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // With parts = 4 between 4 and 5 GHz the candidates are 4.25, 4.5 and 4.75; each is tested
        // against the last point pushed, which exists because i > 0.
        if (i > 0)
            for (int k = 1; k < parts; ++k)
                if (const double m = f[i - 1] + (f[i] - f[i - 1]) * k / parts; new_between(grid.back().f_ghz, m, f[i]))
                    at(m);
        at(f[i]);
    }
    return grid;
}

// Dereferences the count unchecked, so the design must have one; ranking ensures this by filtering
// on starts() first.
RankFigures rank_figures(const Design& x) {
    const StartUp& u = *x.startup;
    // Spurious adds 2 and not stable adds 1, so any spurious design ranks below one that is merely
    // not stable. A design with no built match stays buildable.
    RankFigures f{(u.spurious.empty() ? 0 : 2) + (u.stable ? 0 : 1), true, "", 0, std::nullopt, std::nullopt};
    if (const Match* m = x.built_match(); m && !m->buildable) {
        f.buildable = false;
        f.cannot_build = m->why_not_buildable_brief;
    }
    if (x.network) {
        f.conductance_y0 = x.network->gmaxl;
        return f;
    }
    const ResonatorDesign& r = *x.resonator;
    f.conductance_y0 = std::fabs(r.y_out.real());
    if (r.threshold_rho) f.above_threshold = r.resonator.rho - *r.threshold_rho;
    f.loaded_q = r.resonator.loaded_q();
    return f;
}

// Undoes that sum: tier 2 is even and not below 2, giving "stable, spurious".
std::string tier_words(int tier) {
    return std::string(tier % 2 == 0 ? "stable" : "not stable") + ", " + (tier < 2 ? "no spurious" : "spurious");
}

std::vector<std::size_t> ranking(const std::vector<Design>& designs) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < designs.size(); ++i)
        if (designs[i].starts()) order.push_back(i);
    // Tuples compare ascending, so figures where larger is better are negated: conductances 0.3
    // and 0.2 become -0.3 and -0.2, and 0.3 comes first. A missing figure counts as 0.
    auto key = [&](std::size_t i) {
        const RankFigures f = rank_figures(designs[i]);
        return std::make_tuple(f.tier, !f.buildable, -f.conductance_y0, -f.above_threshold.value_or(0),
                               -f.loaded_q.value_or(0));
    };
    // Full ties keep the order of designs, so port 2 stays ahead of port 1.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

}  // namespace mirdal::circuit
