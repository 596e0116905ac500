#include "fit/rational.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

namespace mirdal::fit {

namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;
constexpr Complex kJ{0, 1};

// The poles as the fit holds them: a real pole, or a pair held by its
// member with Im > 0, each with one column per real unknown (one for a real
// pole, two for a pair: the residue's real and imaginary parts).
struct Pole {
    Complex p;
    bool pair() const { return p.imag() != 0; }
};

std::size_t unknowns(const std::vector<Pole>& poles) {
    std::size_t n = 0;
    for (const Pole& q : poles) n += q.pair() ? 2 : 1;
    return n;
}

// The basis at s: 1/(s - a) for a real pole; for a pair p,
// 1/(s - p) + 1/(s - conj p) and j/(s - p) - j/(s - conj p).
std::vector<Complex> basis(const std::vector<Pole>& poles, Complex s) {
    std::vector<Complex> b;
    for (const Pole& q : poles) {
        if (!q.pair()) {
            b.push_back(1.0 / (s - q.p));
            continue;
        }
        const Complex u = 1.0 / (s - q.p), v = 1.0 / (s - std::conj(q.p));
        b.push_back(u + v);
        b.push_back(kJ * u - kJ * v);
    }
    return b;
}

// The rows of one complex equation per sample as two real rows.
void put(Matrix& m, Eigen::Index row, Eigen::Index col, Complex z) {
    m(row, col) = z.real();
    m(row + 1, col) = z.imag();
}

// Relocation: the zeros of sigma(s) = 1 + sum c_n phi_n(s), the
// eigenvalues of A - b c^T (A the poles in real form), reflected into the
// left half-plane.
std::vector<Pole> relocate(const std::vector<Pole>& poles, const Vector& c) {
    const auto n = static_cast<Eigen::Index>(c.size());
    Matrix a = Matrix::Zero(n, n);
    Vector b = Vector::Zero(n);
    Eigen::Index i = 0;
    for (const Pole& q : poles) {
        if (!q.pair()) {
            a(i, i) = q.p.real();
            b(i) = 1;
            ++i;
            continue;
        }
        a(i, i) = a(i + 1, i + 1) = q.p.real();
        a(i, i + 1) = q.p.imag();
        a(i + 1, i) = -q.p.imag();
        b(i) = 2;
        i += 2;
    }
    const Eigen::EigenSolver<Matrix> solver(a - b * c.transpose(), false);
    // Where the eigenvalues cannot be found, the poles stay as they were.
    if (solver.info() != Eigen::Success || !solver.eigenvalues().allFinite()) return poles;
    std::vector<Pole> out;
    for (Eigen::Index k = 0; k < n; ++k) {
        Complex z = solver.eigenvalues()(k);
        if (z.real() > 0) z = {-z.real(), z.imag()};
        if (z.real() == 0) z = {-1e-6 * std::max(std::abs(z), 1e-3), z.imag()};
        if (z.imag() < 0) continue;  // its pair's member with Im > 0 holds it
        out.push_back({z});
    }
    return out;
}

// The residues and constants of every response on fixed poles, and the errors.
RationalModel residues_on(const Samples& data, const std::vector<Pole>& poles) {
    const auto k = static_cast<Eigen::Index>(data.f_ghz.size());
    const auto n = static_cast<Eigen::Index>(unknowns(poles));
    const auto responses = static_cast<Eigen::Index>(data.responses.size());
    Matrix m(2 * k, n + 1);
    Matrix rhs(2 * k, responses);
    for (Eigen::Index i = 0; i < k; ++i) {
        const std::vector<Complex> phi = basis(poles, kJ * data.f_ghz[static_cast<std::size_t>(i)]);
        for (Eigen::Index c = 0; c < n; ++c) put(m, 2 * i, c, phi[static_cast<std::size_t>(c)]);
        put(m, 2 * i, n, 1.0);
        for (Eigen::Index r = 0; r < responses; ++r)
            put(rhs, 2 * i, r, data.responses[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)]);
    }
    const Matrix x = m.completeOrthogonalDecomposition().solve(rhs);
    RationalModel model;
    for (const Pole& q : poles) {
        model.poles.push_back(q.p);
        if (q.pair()) model.poles.push_back(std::conj(q.p));
    }
    for (Eigen::Index r = 0; r < responses; ++r) {
        std::vector<Complex> res;
        Eigen::Index c = 0;
        for (const Pole& q : poles) {
            if (!q.pair()) {
                res.emplace_back(x(c++, r), 0);
                continue;
            }
            const Complex z{x(c, r), x(c + 1, r)};
            res.push_back(z);
            res.push_back(std::conj(z));
            c += 2;
        }
        model.residues.push_back(std::move(res));
        model.constants.push_back(x(n, r));
    }
    double sum = 0;
    for (std::size_t r = 0; r < data.responses.size(); ++r)
        for (std::size_t i = 0; i < data.f_ghz.size(); ++i) {
            const double e = std::abs(model.at(r, kJ * data.f_ghz[i]) - data.responses[r][i]);
            model.max_error = std::max(model.max_error, e);
            sum += e * e;
        }
    model.rms_error = std::sqrt(sum / static_cast<double>(data.responses.size() * data.f_ghz.size()));
    return model;
}

}  // namespace

Complex RationalModel::at(std::size_t response, Complex s) const {
    Complex h = constants[response];
    for (std::size_t n = 0; n < poles.size(); ++n) h += residues[response][n] / (s - poles[n]);
    return h;
}

RationalModel vector_fit(const Samples& data, std::size_t order, int iterations) {
    // The starting poles: pairs with weak damping spread over the band.
    const double lo = data.f_ghz.front(), hi = data.f_ghz.back();
    std::vector<Pole> poles;
    const std::size_t pairs = order / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const double beta = pairs == 1 ? (lo + hi) / 2 : lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(pairs - 1);
        poles.push_back({{-beta / 100, beta}});
    }
    if (order % 2 == 1) poles.push_back({{-(lo + hi) / 2, 0}});

    const auto k = static_cast<Eigen::Index>(data.f_ghz.size());
    for (int it = 0; it < iterations; ++it) {
        const auto n = static_cast<Eigen::Index>(unknowns(poles));
        // Fewer equations than unknowns (a file of few points): the poles
        // cannot be relocated, and the sigma rows below would not exist.
        if (2 * k < 2 * n + 1) break;
        // Per response, [phi, 1, -H phi] c = H; its QR leaves n equations in
        // sigma's unknowns alone (the rows below the response's own).
        Matrix stacked(n * static_cast<Eigen::Index>(data.responses.size()), n);
        Vector rhs(stacked.rows());
        std::vector<std::vector<Complex>> phi;
        for (Eigen::Index i = 0; i < k; ++i) phi.push_back(basis(poles, kJ * data.f_ghz[static_cast<std::size_t>(i)]));
        for (std::size_t r = 0; r < data.responses.size(); ++r) {
            Matrix m(2 * k, 2 * n + 1);
            Vector h(2 * k);
            for (Eigen::Index i = 0; i < k; ++i) {
                const Complex hv = data.responses[r][static_cast<std::size_t>(i)];
                for (Eigen::Index c = 0; c < n; ++c) {
                    const Complex b = phi[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
                    put(m, 2 * i, c, b);
                    put(m, 2 * i, n + 1 + c, -hv * b);
                }
                put(m, 2 * i, n, 1.0);
                h(2 * i) = hv.real();
                h(2 * i + 1) = hv.imag();
            }
            const Eigen::HouseholderQR<Matrix> qr(m);
            const Matrix r_full = qr.matrixQR().triangularView<Eigen::Upper>();
            const Vector qh = qr.householderQ().transpose() * h;
            const auto row = static_cast<Eigen::Index>(r) * n;
            stacked.block(row, 0, n, n) = r_full.block(n + 1, n + 1, n, n);
            rhs.segment(row, n) = qh.segment(n + 1, n);
        }
        const Vector c = stacked.completeOrthogonalDecomposition().solve(rhs);
        if (!c.allFinite()) break;
        poles = relocate(poles, c);
    }
    return residues_on(data, poles);
}

RationalModel fit_by_error(const Samples& data, double tolerance, std::size_t max_order) {
    std::vector<RationalModel> tried;
    // At most one pole for every two samples: a higher order would follow
    // the samples' noise between them.
    const std::size_t most = std::min(max_order, data.f_ghz.size() / 2);
    double best = std::numeric_limits<double>::infinity();
    int stalled = 0;  // orders in a row that did not improve on the best by 10 %
    for (std::size_t order = 2; order <= std::max<std::size_t>(most, 2); order += 2) {
        tried.push_back(vector_fit(data, order));
        const double e = tried.back().max_error;
        if (e <= tolerance) return tried.back();
        stalled = e < best / 1.1 ? 0 : stalled + 1;
        best = std::min(best, e);
        // Where four more orders bring nothing, the rest is noise.
        if (stalled == 4) break;
    }
    for (const RationalModel& m : tried)
        if (m.max_error <= 1.1 * best) return m;
    return tried.front();
}

}  // namespace mirdal::fit
