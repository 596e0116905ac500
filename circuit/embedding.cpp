#include "circuit/embedding.h"

#include <cmath>

namespace mirdal::circuit {

Matrix3 port_terminations(int config, Complex y1, Complex y2) {
    return indefinite_matrix(twoport::Matrix2{{{y1, 0}, {0, y2}}}, config);
}

Matrix3 through_lead(const Matrix3& a, const feedback::Feedback& fb, double f_ghz) {
    return through_lead(a, fb, fb.lead.impedance_ohm(f_ghz, fb.line) / kZ0);
}

Matrix3 through_lead(const Matrix3& a, const feedback::Feedback& fb, Complex z) {
    // The part's impedance z from the common terminal t to the far end g,
    // where `around` ties what it ties to t. Eliminating g:
    //   Y_ij = A_ij - A_it A_tj z w,  Y_it = A_it w,  Y_tj = A_tj w,  Y_tt = A_tt w
    // with w = 1/(1 + A_tt z): z = 0 gives `around` itself, an open part
    // (z infinite) leaves t floating.
    const int t = fb.common;
    const bool open = !std::isfinite(z.real()) || !std::isfinite(z.imag());
    const Complex w = open ? Complex(0) : 1.0 / (1.0 + a[t][t] * z);
    const Complex zw = open ? 1.0 / a[t][t] : z * w;
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == t && j == t) m[i][j] = a[t][t] * w;
            else if (i == t || j == t) m[i][j] = a[i][j] * w;
            else m[i][j] = a[i][j] - a[i][t] * a[t][j] * zw;
        }
    return m;
}

}  // namespace mirdal::circuit
