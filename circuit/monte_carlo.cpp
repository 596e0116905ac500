/*
 * Runs a design many times with its quantities shifted at random, and condenses the outcomes into
 * counts, probabilities and distributions. assess is the outer entry: it settles the nominal
 * start-up first, because the sensitivities, the fragility and the Monte Carlo all take it as
 * input. monte_carlo hands blocks of trials to workers; each trial builds its own board and
 * returns an Outcome, and sum_up folds the outcomes into the shared result under one mutex. Spread
 * stores distances from its reference, so its reference must be set before the first value is
 * added.
 */
#include "circuit/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace mirdal::circuit {

namespace {

// Each step can be inverted modulo 2^64 (xor with a right shift, multiplication by an odd
// constant), so different inputs never give the same output.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr std::size_t kExactValues = 4096;

}  // namespace

// The products wrap modulo 2^64. kGolden is odd and mix is one-to-one, so under one seed different
// trials start from different states. The + 1 matters for trial 0, as mix(0) is 0.
TrialRandom::TrialRandom(std::uint64_t seed, std::uint64_t trial) : state_(mix(seed) ^ mix(trial * kGolden + 1)) {}

std::uint64_t TrialRandom::next() { return mix(state_ += kGolden); }

// The shift leaves 53 bits, which a double holds exactly; scaling gives [0, 2), and subtracting 1
// gives at most 1 - 2^-52.
double TrialRandom::uniform() { return static_cast<double>(next() >> 11) * 0x1p-52 - 1; }

std::pair<double, double> wilson_interval(long successes, long n) {
    if (n <= 0) return {0, 1};
    constexpr double z = 1.959963984540054;
    const double p = static_cast<double>(successes) / n, z2n = z * z / n;
    // The centre is pulled from p towards one half, more so for small n. With 0 successes in 10,
    // z2n is about 0.384 and centre and half are both about 0.139, so the interval runs from 0 to
    // about 0.278 instead of having no width.
    const double centre = (p + z2n / 2) / (1 + z2n);
    const double half = z / (1 + z2n) * std::sqrt(p * (1 - p) / n + z2n / (4 * n));
    // At 0 and n successes the interval ends at 0 and 1 exactly.
    return {successes == 0 ? 0 : std::max(0.0, centre - half), successes == n ? 1 : std::min(1.0, centre + half)};
}

Spread::Spread(double reference) : reference_(reference), counts_(2 * kHalf + 1, 0) {}

// The exponent picks the octave and the mantissa one of its 64 equal parts; negative distances
// mirror the positive ones about kHalf = 8192. For d = 3, m = 0.75 and e = 2, so k = 51 * 64 + 32
// = 3296 and the index is 11489.
int Spread::index_of(double d) {
    const double a = std::fabs(d);
    int e = 0;
    const double m = std::frexp(a, &e);  // a = m 2^e, m in [0.5, 1)
    // Zero needs its own test, since frexp gives it exponent 0, which is a regular octave.
    // Distances below 2^-50 also count as the reference itself.
    if (a == 0 || e < kLowestExponent) return kHalf;
    int k = (std::min(e, kLowestExponent + kOctaves - 1) - kLowestExponent) * kPerOctave;
    // Distances beyond the last octave go into its outermost bin, which keeps the index between 0
    // and 2 kHalf.
    k += e >= kLowestExponent + kOctaves ? kPerOctave - 1
                                         : std::min(kPerOctave - 1, static_cast<int>((m - 0.5) * 2 * kPerOctave));
    return d > 0 ? kHalf + 1 + k : kHalf - 1 - k;
}

// Inverse of index_of, and must change together with it: index 11489 gives k = 3296, e = 2, sub =
// 32, hence 3 to 3.03125. The negative side swaps the edges so that the first stays the lower.
std::pair<double, double> Spread::edges(int i) {
    if (i == kHalf) return {0, 0};
    const int k = i > kHalf ? i - kHalf - 1 : kHalf - 1 - i;
    const int e = k / kPerOctave + kLowestExponent, sub = k % kPerOctave;
    const double lo = std::ldexp(0.5 + 0.5 * sub / kPerOctave, e),
                 hi = std::ldexp(0.5 + 0.5 * (sub + 1) / kPerOctave, e);
    return i > kHalf ? std::pair{lo, hi} : std::pair{-hi, -lo};
}

void Spread::add(double x) {
    if (!std::isfinite(x)) return;
    const double d = x - reference_;
    ++n_;
    const double before = mean_;
    mean_ += (d - before) / n_;
    // One factor uses the mean before this value and the other the mean after it, so m2_ stays the
    // sum of squared deviations without a second pass. Distances 1 and then 3 give mean 2 and m2_
    // = 2.
    m2_ += (d - before) * (d - mean_);
    // The first value must set both extremes; otherwise the initial 0 would survive as a false
    // minimum or maximum.
    min_ = n_ == 1 ? d : std::min(min_, d);
    max_ = n_ == 1 ? d : std::max(max_, d);
    ++counts_[static_cast<std::size_t>(index_of(d))];
    if (exact_.size() < kExactValues) exact_.push_back(d);
}

double Spread::sigma() const { return n_ > 1 ? std::sqrt(m2_ / (n_ - 1)) : 0; }

double Spread::quantile(double p) const {
    if (n_ == 0) return std::numeric_limits<double>::quiet_NaN();
    if (static_cast<std::size_t>(n_) <= kExactValues) {
        // Few enough to have kept: between the two nearest order statistics.
        std::vector<double> v = exact_;
        std::sort(v.begin(), v.end());
        // p is expected in [0, 1]. For p = 0.5 and four values h is 1.5, halfway between the
        // second and third; at p = 1 the cap on hi keeps the index inside.
        const double h = p * static_cast<double>(n_ - 1);
        const std::size_t lo = static_cast<std::size_t>(std::floor(h));
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return reference_ + v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
    }
    const double rank = p * static_cast<double>(n_);
    long below = 0;
    for (int i = 0; i < static_cast<int>(counts_.size()); ++i) {
        const long c = counts_[static_cast<std::size_t>(i)];
        // Skipping empty bins also keeps the division by c below from dividing by zero.
        if (c == 0 || below + c < rank) {
            below += c;
            continue;
        }
        const auto [lo, hi] = edges(i);
        const double d = lo + (rank - static_cast<double>(below)) / static_cast<double>(c) * (hi - lo);
        // A bin can reach past the values it holds, so the interpolated point is kept within the
        // observed extremes.
        return reference_ + std::clamp(d, min_, max_);
    }
    return max();
}

// n must be at least 1. Without values, the result is n zero counts over an empty range.
Spread::Bins Spread::bins(int n) const {
    Bins b;
    b.counts.assign(static_cast<std::size_t>(n), 0);
    if (n_ == 0) return b;
    b.from = quantile(0.005);
    b.to = quantile(0.995);
    if (!(b.to > b.from)) {
        // All in one place: a bin's width around it.
        const double w = std::max(std::fabs(b.from) * 1e-9, 1e-12);
        b.from -= w;
        b.to += w;
    }
    const double width = (b.to - b.from) / n;
    // A value equal to b.to would compute index n; the cap puts it in the last bin. Below, above
    // and the bins together account for every value counted.
    auto add = [&](double x, long count) {
        if (x < b.from) b.below += count;
        else if (x > b.to) b.above += count;
        else b.counts[std::min(static_cast<std::size_t>((x - b.from) / width), b.counts.size() - 1)] += count;
    };
    if (static_cast<std::size_t>(n_) <= kExactValues) {
        for (double d : exact_) add(reference_ + d, 1);
        return b;
    }
    for (int i = 0; i < static_cast<int>(counts_.size()); ++i) {
        if (counts_[static_cast<std::size_t>(i)] == 0) continue;
        const auto [lo, hi] = edges(i);
        // A fine bin moves as a whole, placed at its midpoint, so its count is not split where it
        // straddles two output bins.
        add(reference_ + std::clamp((lo + hi) / 2, min_, max_), counts_[static_cast<std::size_t>(i)]);
    }
    return b;
}

namespace {

// What one trial gives.
struct Outcome {
    bool starts = false, spurious = false, cannot_judge = false;
    // Filled only for a trial that starts; sum_up leaves them out otherwise.
    double f0_ghz = 0, net_conductance = 0;
    std::optional<double> retune_mm;
};

// Shared by the workers: run is const and keeps its changing state in locals. tolerances runs
// parallel to quantities, and the referenced device and design must outlive the run.
struct Trials {
    const Device& device;
    const Design& design;
    const std::vector<Quantity> quantities;
    std::vector<double> tolerances;
    std::uint64_t seed;
    double f0_ghz;  // where the retuning brings the oscillation back

    Outcome run(long index) const {
        TrialRandom random(seed, static_cast<std::uint64_t>(index));
        std::vector<double> values(quantities.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Every quantity draws, so that a trial's draws do not depend on
            // which tolerances are zero.
            const double u = random.uniform();
            values[i] = tolerances[i] * u;
        }
        const Board board(device, design, quantities, values);
        const StartUp s = board.start_up();
        Outcome o;
        o.cannot_judge = s.verdict == Verdict::cannot_judge;
        o.starts = starts(s);
        // Spurious oscillation also counts when the design's own does not start, so this count is
        // not a subset of starts.
        o.spurious = s.verdict == Verdict::starts_with_spurious || (!o.starts && !s.spurious.empty());
        if (!o.starts) return o;
        o.f0_ghz = *s.oscillation_ghz;
        o.net_conductance = s.net_conductance;
        if (board.resonator()) o.retune_mm = retune_distance_mm(board.device(), *board.resonator(), f0_ghz);
        return o;
    }
};

// Must be called in trial order and under the lock, because the rounding of the running means
// depends on the order of addition.
void sum_up(MonteCarlo& m, const Outcome& o) {
    m.starts += o.starts;
    m.spurious += o.spurious;
    m.cannot_judge += o.cannot_judge;
    if (!o.starts) return;
    m.f0_ghz.add(o.f0_ghz);
    m.net_conductance.add(o.net_conductance);
    if (!m.retunable) return;
    if (o.retune_mm) m.retune_mm.add(*o.retune_mm);
    else ++m.not_retuned;
}

}  // namespace

MonteCarlo monte_carlo(const Device& device, const Design& design, const StartUp& nominal, const Tolerances& t,
                       long trials, std::uint64_t seed, unsigned jobs, const std::function<void(long)>& progress) {
    Trials work{device, design, quantities(device, design), {}, seed, 0};
    for (const Quantity& q : work.quantities) work.tolerances.push_back(tolerance_of(t, q));
    const bool nominal_starts = starts(nominal);
    // Spread's bins are finest near its reference, so the nominal oscillation is preferred, then
    // the resonator's f0.
    work.f0_ghz = nominal_starts ? *nominal.oscillation_ghz : design.resonator ? design.resonator->resonator.f0_ghz : 0;

    MonteCarlo m;
    m.trials = trials;
    m.seed = seed;
    m.quantities = work.quantities;
    m.tolerances = work.tolerances;
    m.f0_ghz = Spread(work.f0_ghz);
    m.net_conductance = Spread(nominal_starts ? nominal.net_conductance : 0);
    m.retunable = design.resonator && design.resonator->has_load();

    // Blocks of trials handed out in order; a finished block waits until
    // those before it are summed, and at most kWindow blocks are out at once.
    constexpr long kBlock = 4;
    // Rounded up, so a last partial block is not lost: 10 trials make 3 blocks, the last holding
    // trials 8 and 9.
    const long blocks = (trials + kBlock - 1) / kBlock;
    const long window = 4 * static_cast<long>(std::max(1u, jobs));
    std::vector<std::vector<Outcome>> ready(static_cast<std::size_t>(window));
    std::vector<bool> filled(static_cast<std::size_t>(window), false);
    std::mutex mutex;
    std::condition_variable changed;
    long handed = 0, summed = 0;
    auto worker = [&] {
        std::vector<Outcome> block;
        std::unique_lock lock(mutex);
        for (;;) {
            // Staying within the window means two unsummed blocks never share a slot of ready. A
            // single worker never waits here, since it sums each block before taking the next.
            changed.wait(lock, [&] { return handed >= blocks || handed < summed + window; });
            if (handed >= blocks) return;
            const long b = handed++;
            // The trials run unlocked; only handing out, storing and summing are serialised.
            lock.unlock();
            block.clear();
            for (long i = b * kBlock; i < std::min(trials, (b + 1) * kBlock); ++i) block.push_back(work.run(i));
            lock.lock();
            const std::size_t slot = static_cast<std::size_t>(b % window);
            std::swap(ready[slot], block);
            filled[slot] = true;
            bool moved = false;
            // If block 1 finishes before block 0 it stays in its slot, and the worker that
            // delivers block 0 then sums both.
            while (summed < blocks && filled[static_cast<std::size_t>(summed % window)]) {
                const std::size_t s = static_cast<std::size_t>(summed % window);
                for (const Outcome& o : ready[s]) sum_up(m, o);
                filled[s] = false;
                ++summed;
                moved = true;
            }
            if (moved) {
                // Called with the mutex held, so calls do not overlap and the number done rises,
                // but a slow callback holds up the other workers, too.
                if (progress) progress(std::min(trials, summed * kBlock));
                changed.notify_all();
            }
        }
    };
    if (jobs <= 1) {
        worker();
    } else {
        std::vector<std::thread> threads;
        for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
        for (std::thread& th : threads) th.join();
    }
    // Trials that could not be judged stay in the denominator. With no trials the probabilities
    // are 0, while the interval is the whole of 0 to 1.
    m.p_start = trials > 0 ? static_cast<double>(m.starts) / trials : 0;
    m.p_spurious = trials > 0 ? static_cast<double>(m.spurious) / trials : 0;
    m.p_start_interval = wilson_interval(m.starts, trials);
    return m;
}

Assessment assess(const Device& device, const Design& design, const AssessmentRequest& request) {
    Assessment a;
    a.nominal = design.startup ? *design.startup : nominal_start_up(device, design);
    a.sensitivities = sensitivities(device, design, a.nominal);
    a.fragility = fragility(device, design, a.nominal, request.tolerances);
    if (design.resonator && design.resonator->has_load()) {
        for (int k = 0; k < 3; ++k) a.positions.push_back(position(device, *design.resonator, k));
        if (request.puck) {
            const int k = clearing_half_waves(*design.resonator, request.puck->first, request.puck->second);
            // The first three positions are already computed and are reused; a puck needing more
            // half waves gets its position worked out here.
            a.clearing = k < 3 ? a.positions[static_cast<std::size_t>(k)] : position(device, *design.resonator, k);
        }
    }
    if (request.trials > 0)
        a.monte_carlo = monte_carlo(device, design, a.nominal, request.tolerances, request.trials, request.seed,
                                    request.jobs, request.progress);
    return a;
}

}  // namespace mirdal::circuit
