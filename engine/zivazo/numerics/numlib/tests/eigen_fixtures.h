#pragma once
// The generalised Hermitian eigensolver as its tests call it, and the
// identities its results must satisfy.

#include "matrix_fixtures.h"
#include "numlib/eigen_herm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace numlib_test {

// n values in [lo, hi), in a scrambled order.
inline std::vector<double> spread(std::size_t n, double lo, double hi) {
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = lo + (hi - lo) * static_cast<double>((i * 7919) % n) / static_cast<double>(n);
    return d;
}

struct Solution {
    std::vector<double> e;
    CMatrix z;  // as returned in H
    CMatrix z_in_o;
    int fallbk = -1;
    int status = -1;
};

inline Solution solve(const CMatrix& h, const CMatrix& o, std::size_t n, int i1 = 1, int i2 = 1, int wantv = 1) {
    Solution s;
    s.z = h;
    s.z_in_o = o;
    s.e.assign(n, 0.0);
    s.status = numlib::LIB_EIGEN1C(static_cast<int>(n), s.z, s.z_in_o, s.e, i1, i2, wantv, s.fallbk, 0, 1e-7);
    return s;
}

// max |H z_i - e_i O z_i| and max |Z^H O Z - I|, relative to the scale of H.
struct Residuals {
    double eigen = 0.0;
    double orthonormal = 0.0;
};

inline Residuals residuals(const CMatrix& h, const CMatrix& o, const Solution& s, std::size_t n) {
    Residuals r;
    const CMatrix hz = multiply(h, s.z, n);
    const CMatrix oz = multiply(o, s.z, n);
    double hscale = 0.0;
    for (const cplx& x : h) hscale = std::max(hscale, std::abs(x));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            r.eigen = std::max(r.eigen, std::abs(at(hz, n, j, i) - s.e[i] * at(oz, n, j, i)) /
                                            std::max(hscale, 1.0));
    const CMatrix gram = multiply(adjoint(s.z, n), oz, n);
    r.orthonormal = max_abs_difference(gram, identity(n));
    return r;
}

}  // namespace numlib_test
