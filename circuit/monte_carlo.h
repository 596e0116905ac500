#pragma once
// A Monte Carlo over a board's tolerances: every quantity drawn uniformly
// within its tolerance, the circuit kept as designed (it is the board that
// varies, nothing is redesigned), each trial judged by the start-up count.
// Seeded: a trial's numbers come from the seed and its index alone, and the
// trials are summed in their order, so the same seed gives the same result
// on any number of threads. Memory does not grow with the number of trials.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "circuit/fragility.h"

namespace mirdal::circuit {

// The random numbers of one trial (splitmix64 from a state made of the seed
// and the trial's index).
class TrialRandom {
public:
    TrialRandom(std::uint64_t seed, std::uint64_t trial);
    std::uint64_t next();
    double uniform();  // in [-1, 1)

private:
    std::uint64_t state_;
};

// The 95 % score interval (Wilson) of a probability from successes in n.
std::pair<double, double> wilson_interval(long successes, long n);

// A value's distribution over the trials in fixed memory: mean and standard
// deviation exactly (summed in trial order), the points of the distribution
// from counts in bins of fixed edges around a reference value, 64 bins per
// octave of the distance from it (so a point is within 1 % of its distance
// from the reference, and exact where the count is small).
class Spread {
public:
    explicit Spread(double reference = 0);
    void add(double x);  // NaN and infinities are not counted
    long count() const { return n_; }
    double reference() const { return reference_; }
    double mean() const { return reference_ + mean_; }
    double sigma() const;  // with n - 1
    // The value below which the fraction p of the values lie.
    double quantile(double p) const;
    double min() const { return reference_ + min_; }
    double max() const { return reference_ + max_; }

    // Counts in n equal bins between the 0.5 % and 99.5 % points, and how
    // many values lie below and above them.
    struct Bins {
        double from = 0, to = 0;
        std::vector<long> counts;
        long below = 0, above = 0;
    };
    Bins bins(int n) const;

private:
    static constexpr int kPerOctave = 64, kOctaves = 128, kLowestExponent = -49;
    static constexpr int kHalf = kPerOctave * kOctaves;
    static int index_of(double d);
    // The edges of bin i as distances from the reference.
    static std::pair<double, double> edges(int i);

    double reference_;
    long n_ = 0;
    double mean_ = 0, m2_ = 0, min_ = 0, max_ = 0;
    std::vector<long> counts_;   // 2 kHalf + 1 bins, the middle one the reference itself
    std::vector<double> exact_;  // the first values themselves, for exact points while they are few
};

struct MonteCarlo {
    long trials = 0;
    std::uint64_t seed = 0;
    // What each board draws from: every quantity of the design, each
    // uniformly within +- its tolerance (in the quantity's unit).
    std::vector<Quantity> quantities;
    std::vector<double> tolerances;
    long starts = 0;        // the design's oscillation grows
    long spurious = 0;      // a spurious one grows too
    long cannot_judge = 0;  // the count could not judge the trial
    double p_start = 0, p_spurious = 0;
    std::pair<double, double> p_start_interval{0, 0};
    Spread f0_ghz, net_conductance;  // over the trials that start
    Spread retune_mm;                // K < 1: the distance change that brings f0 back
    long not_retuned = 0;            // trials that start but no distance change within a quarter wave brings back
    bool retunable = false;          // the design has a resonator to move
};

// The trials in blocks on jobs threads (1: on the calling thread);
// progress(done) is called from time to time with the trials summed.
MonteCarlo monte_carlo(const Device& device, const Design& design, const StartUp& nominal, const Tolerances& t,
                       long trials, std::uint64_t seed, unsigned jobs, const std::function<void(long)>& progress = {});

// Everything said of how fragile one design is.
struct Assessment {
    StartUp nominal;  // the board as designed
    std::vector<Sensitivity> sensitivities;
    Fragility fragility;
    std::vector<Position> positions;   // K < 1 with a load: DIST, DIST + lambda_g/2, DIST + lambda_g
    std::optional<Position> clearing;  // the first that a puck of the given diameter clears
    std::optional<MonteCarlo> monte_carlo;
};
struct AssessmentRequest {
    Tolerances tolerances;
    long trials = 0;  // 0: no Monte Carlo
    std::uint64_t seed = 0;
    unsigned jobs = 1;
    std::optional<std::pair<double, double>> puck;  // diameter and gap, mm
    std::function<void(long)> progress;
};
Assessment assess(const Device& device, const Design& design, const AssessmentRequest& request);

}  // namespace mirdal::circuit
