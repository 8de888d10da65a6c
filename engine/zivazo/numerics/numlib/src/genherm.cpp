// One block of the generalised Hermitian problem: Cholesky reduction to
// standard form, Householder tridiagonalisation, eigenvalues by implicit QL
// (with the rotations accumulated into the eigenvectors when they are
// wanted), and the way back to the original basis.

#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include "herm_reduce.h"

#include <algorithm>
#include <cstddef>

namespace numlib {

int EIG_GENHERM(int m, std::span<double> hr, std::span<double> orr, std::span<double> w,
                std::span<double> z, bool wantv, std::span<double> rwork, std::span<int> iwork,
                int nvec) {
    if (m < 1) return kEigOk;
    const std::size_t mm = static_cast<std::size_t>(m);
    const std::size_t m2 = mm * mm;

    if (!detail::cholesky_lower(m, orr.data())) {
        std::fill_n(w.begin(), mm, 0.0);
        return kEigOverlapNotPositive;
    }
    detail::reduce_to_standard(m, orr.data(), hr.data());

    auto d = rwork.subspan(0, mm);
    auto e = rwork.subspan(mm, mm);
    auto e2 = rwork.subspan(2 * mm, mm);
    auto scratch = rwork.subspan(3 * mm, mm);
    auto tau = rwork.subspan(4 * mm, 2 * mm);
    auto ind = iwork.subspan(0, mm);
    auto ar = hr.subspan(0, m2);
    auto ai = hr.subspan(m2, m2);
    auto zr = z.subspan(0, m2);
    auto zi = z.subspan(m2, m2);

    EIG_HTRIDI(m, ar, ai, d, e, e2, tau);

    // Eigenvectors come from the QL rotations themselves, accumulated from
    // the identity: a product of plane rotations is orthogonal to rounding
    // whatever the spectrum.  Inverse iteration cannot promise that for
    // degenerate or clustered eigenvalues, which symmetry makes common here.
    auto ql_with_vectors = [&] {
        std::copy(d.begin(), d.end(), w.begin());
        std::copy(e.begin(), e.end(), scratch.begin());
        std::fill(zr.begin(), zr.end(), 0.0);
        for (std::size_t i = 0; i < mm; ++i) zr[i + i * mm] = 1.0;
        return EIG_IMTQL2(m, w.first(mm), scratch, zr) == 0;
    };
    int status = kEigOk;
    if (wantv) {
        if (!ql_with_vectors()) status = kEigNoConvergence;
    } else if (EIG_IMTQLV(m, d, e, e2, w.first(mm), ind, scratch) != 0) {
        status = kEigQlFailed;
        if (!ql_with_vectors()) status = kEigNoConvergence;
    }
    if (wantv) {
        // Each column goes back on its own: the columns formed do not
        // depend on how many are.
        const int ncol = nvec >= 0 && nvec < m ? nvec : m;
        EIG_HTRIBK(m, ar, ai, tau, ncol, zr, zi);
        detail::back_substitute(m, orr.data(), z.data(), ncol);
    }
    return status;
}

}  // namespace numlib
