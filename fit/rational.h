#pragma once
// A rational model of sampled frequency responses: several responses on one
// set of poles,
//   H_k(s) = d_k + sum_n r_kn / (s - p_n),
// found by vector fitting (poles relocated by the zeros of a weighting
// function, residues by linear least squares: B. Gustavsen and A. Semlyen,
// "Rational Approximation of Frequency Domain Responses by Vector Fitting",
// IEEE Transactions on Power Delivery, vol. 14, no. 3, 1999, pp. 1052-1061). The frequency variable is
// scaled to GHz: s = j f_GHz on the axis, so a pole or a root s means
// sigma = Re s * 2 pi 1e9 per second and f = Im s GHz. Poles come in complex
// conjugate pairs (or are real), so each model is the response of a real
// circuit; every pole lies in the left half-plane, since the responses are
// those of a stable network (a relocated pole in the right half-plane is
// reflected into the left one).
#include <complex>
#include <cstddef>
#include <vector>

namespace mirdal::fit {

using Complex = std::complex<double>;

struct RationalModel {
    std::vector<Complex> poles;                  // each pair once per member, Re < 0
    std::vector<std::vector<Complex>> residues;  // [response][pole], conjugate with the poles
    std::vector<double> constants;               // d_k
    double max_error = 0;  // the largest |H_k(j f) - data| over the samples and responses
    double rms_error = 0;  // the root mean square of the same
    std::size_t order() const { return poles.size(); }
    Complex at(std::size_t response, Complex s) const;
};

// The samples: the frequencies (GHz, increasing, positive) and each
// response's values there.
struct Samples {
    std::vector<double> f_ghz;
    std::vector<std::vector<Complex>> responses;
};

// The model of a given order (even orders are all pairs, an odd one has one
// real pole) after `iterations` relocations from poles spread over the band.
RationalModel vector_fit(const Samples& data, std::size_t order, int iterations = 12);

// The order chosen by the fit's error: the lowest even order from 2 to
// max_order (and to half the samples) whose largest error is at most
// `tolerance`; where none reaches it, the lowest whose largest error is
// within 10 % of the best of them (the search ends where four orders in a
// row do not improve on the best by 10 %: what is left is the data's noise).
RationalModel fit_by_error(const Samples& data, double tolerance, std::size_t max_order);

}  // namespace mirdal::fit
