// One block of the generalised Hermitian problem: Cholesky reduction to
// standard form, Householder tridiagonalisation, eigenvalues by implicit QL,
// eigenvectors by inverse iteration (implicit QL with vectors when either
// fails), and the way back to the original basis.

#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include "herm_reduce.h"

#include <algorithm>
#include <cstddef>

namespace numlib {

int EIG_GENHERM(int m, std::span<double> hr, std::span<double> orr, std::span<double> w,
                std::span<double> z, bool wantv, std::span<double> rwork, std::span<int> iwork) {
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
    auto rv = rwork.subspan(6 * mm, 5 * mm);
    auto ind = iwork.subspan(0, mm);
    auto ar = hr.subspan(0, m2);
    auto ai = hr.subspan(m2, m2);
    auto zr = z.subspan(0, m2);
    auto zi = z.subspan(m2, m2);

    EIG_HTRIDI(m, ar, ai, d, e, e2, tau);

    int status = kEigOk;
    if (EIG_IMTQLV(m, d, e, e2, w.first(mm), ind, scratch) != 0) {
        status = kEigQlFailed;
    } else if (wantv && EIG_TINVIT(m, d, e, e2, w.first(mm), ind, zr, rv) != 0) {
        status = kEigInverseIterationFailed;
    }
    if (status != kEigOk) {
        std::copy(d.begin(), d.end(), w.begin());
        std::copy(e.begin(), e.end(), scratch.begin());
        std::fill(zr.begin(), zr.end(), 0.0);
        for (std::size_t i = 0; i < mm; ++i) zr[i + i * mm] = 1.0;
        if (EIG_IMTQL2(m, w.first(mm), scratch, zr) != 0) status = kEigNoConvergence;
    }
    if (wantv) {
        EIG_HTRIBK(m, ar, ai, tau, m, zr, zi);
        detail::back_substitute(m, orr.data(), z.data(), m);
    }
    return status;
}

}  // namespace numlib
