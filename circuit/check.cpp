#include "circuit/check.h"

#include <algorithm>
#include <cmath>

namespace mirdal::circuit {

namespace {

int sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// The check's grid: the file's frequencies, f0 (where the design's own
// crossing lies, also when --at falls between file points) and the extra
// ones, increasing, each once.
std::vector<double> frequencies(const Device& d, double f0, const std::vector<double>& extra) {
    std::vector<double> f;
    for (const auto& p : d.points()) f.push_back(p.freq_ghz);
    f.push_back(f0);
    f.insert(f.end(), extra.begin(), extra.end());
    std::sort(f.begin(), f.end());
    f.erase(std::unique(f.begin(), f.end(), [](double a, double b) { return touchstone::same_frequency(a, b); }),
            f.end());
    return f;
}

template <class Design>
Check checked(const Device& d, const Design& design, double f0, const std::vector<double>& extra) {
    Check c{};
    c.band_from_ghz = d.first_ghz();
    c.band_to_ghz = d.last_ghz();
    for (double f : frequencies(d, f0, extra)) {
        GridPoint g{f, admittances_at(d, design, f)};
        // At f0 the design makes Im Y_T zero: what is left is rounding.
        if (f == f0 && std::fabs(g.y.total.imag()) <= 1e-9 * (std::abs(g.y.device) + std::abs(g.y.load)))
            g.y.total.imag(0);
        c.grid.push_back(g);
    }
    c.crossings = crossings_of(c.grid);
    return c;
}

// The verdict over the crossings: the one that can start nearest f0 is the
// oscillation, the others that can start are spurious.
void judge(Check& c, double f0, double g_load) {
    for (std::size_t i = 0; i < c.crossings.size(); ++i) {
        if (!c.crossings[i].can_start()) continue;
        if (!c.oscillation ||
            std::fabs(c.crossings[i].f_ghz - f0) < std::fabs(c.crossings[*c.oscillation].f_ghz - f0))
            c.oscillation = i;
    }
    for (std::size_t i = 0; i < c.crossings.size(); ++i)
        if (c.crossings[i].can_start() && i != *c.oscillation) c.spurious.push_back(i);
    c.margin = -c.crossings[*c.oscillation].device_conductance / g_load;
}

void judge_or_say_why(Check& c, double f0, double g_load) {
    const bool any = std::any_of(c.crossings.begin(), c.crossings.end(), [](const Crossing& x) { return x.can_start(); });
    if (any) judge(c, f0, g_load);
    else if (c.crossings.empty()) c.why_not = "Im Y_T does not cross zero anywhere in the band";
    else c.why_not = "Re Y_T is not negative at any frequency where Im Y_T crosses zero";
}

}  // namespace

std::vector<Crossing> crossings_of(const std::vector<GridPoint>& grid) {
    std::vector<Crossing> out;
    auto im = [&](std::size_t i) { return grid[i].y.total.imag(); };
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const GridPoint& a = grid[i];
        if (im(i) == 0) {
            // On a grid point: the slope from its neighbours.
            const double before = i > 0 ? im(i - 1) : 0, after = i + 1 < grid.size() ? im(i + 1) : 0;
            out.push_back({a.f_ghz, a.y.total.real(), a.y.device.real(), sign(after - before) >= 0 ? 1 : -1});
            continue;
        }
        if (i + 1 == grid.size() || im(i + 1) == 0 || sign(im(i)) == sign(im(i + 1))) continue;
        const GridPoint& b = grid[i + 1];
        const double t = im(i) / (im(i) - im(i + 1));
        auto at = [&](double x, double y) { return x + t * (y - x); };
        out.push_back({at(a.f_ghz, b.f_ghz), at(a.y.total.real(), b.y.total.real()),
                       at(a.y.device.real(), b.y.device.real()), im(i + 1) > im(i) ? 1 : -1});
    }
    return out;
}

Check check(const Device& d, const ResonatorDesign& r) {
    const double f0 = r.resonator.f0_ghz, half = 10 * f0 / r.resonator.loaded_q();
    const double from = std::max(f0 - half, d.first_ghz()), to = std::min(f0 + half, d.last_ghz());
    std::vector<double> dense;
    constexpr int kDense = 4001;
    for (int k = 0; k < kDense; ++k) dense.push_back(from + (to - from) * k / (kDense - 1));
    Check c = checked(d, r, f0, dense);
    c.dense_from_ghz = from;
    c.dense_to_ghz = to;
    if (r.has_load()) judge_or_say_why(c, f0, r.g_load);
    else c.why_not = "GNEG is not negative at this RHO, so no load is attached";
    return c;
}

Check check(const Device& d, const NetworkDesign& n) {
    const double f0 = n.f0_ghz;
    Check c = checked(d, n, f0, {});
    judge_or_say_why(c, f0, n.g_load);
    return c;
}

std::vector<Design> designs(const Device& d, double f0, const Selection& which, const Settings& s) {
    std::vector<Design> out;
    if (which.below_one) {
        for (int port : {2, 1}) {
            if (which.port != 0 && which.port != port) continue;
            Design x;
            x.output = "port " + std::to_string(port);
            x.resonator = resonator_design(d, f0, port, s);
            x.check = check(d, *x.resonator);
            out.push_back(std::move(x));
        }
        return out;
    }
    for (int i = 0; i < 3; ++i) {
        if (which.load && *which.load != i) continue;
        Design x;
        x.output = pair_name(static_cast<Pair>(i));
        x.network = network_design(d, f0, static_cast<Pair>(i), s);
        if (x.network->has_parts) x.check = check(d, *x.network);
        out.push_back(std::move(x));
    }
    return out;
}

std::vector<std::size_t> ranking(const std::vector<Design>& designs) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < designs.size(); ++i)
        if (designs[i].starts()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Check &x = *designs[a].check, &y = *designs[b].check;
        if (x.spurious.empty() != y.spurious.empty()) return x.spurious.empty();
        return x.margin > y.margin;
    });
    return order;
}

}  // namespace mirdal::circuit
