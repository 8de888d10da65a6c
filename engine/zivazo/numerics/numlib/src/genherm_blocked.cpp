// One block of the generalised Hermitian problem, blocked for large orders:
// the steps of EIG_GENHERM, each arranged so that its work is matrix
// products (zgemm, dgemm): the Cholesky factor and the reduction to standard
// form by halving triangular solves, the Householder reduction a panel of
// columns at a time, the tridiagonal eigenvectors by divide and conquer, and
// the way back a block of reflectors and a chunk of vectors at a time.

#include "engine/k_point_threads.h"
#include "engine/work_poll.h"
#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include "complex_blocks.h"
#include "householder_blocked.h"

#include <algorithm>
#include <cstddef>

namespace numlib {

namespace {

using detail::CBlock;

// Columns of the reduced matrix formed together in its second solve.
constexpr int kStandardFormColumns = 64;

// The lower triangle from the conjugated upper one; the diagonal is real.
void hermitian_from_upper(const CBlock& a) {
    for (int j = 0; j < a.rows; ++j) {
        a(j, j) = a(j, j).real();
        for (int i = j + 1; i < a.rows; ++i) a(i, j) = std::conj(a(j, i));
    }
}

void conjugate_transpose(const CBlock& a) {
    for (int j = 0; j < a.rows; ++j) {
        a(j, j) = std::conj(a(j, j));
        for (int i = j + 1; i < a.rows; ++i) {
            const cplx lower = a(i, j);
            a(i, j) = std::conj(a(j, i));
            a(j, i) = std::conj(lower);
        }
    }
}

// C = L^-1 H L^-H in the lower triangle of h, L in the lower triangle of l.
void reduce_to_standard(const CBlock& l, const CBlock& h) {
    const int m = h.rows;
    hermitian_from_upper(h);
    // Y = L^-1 H, each column of H its own: fixed chunks of columns, side
    // by side where threads are free.
    engine::parallel_blocks((m + kStandardFormColumns - 1) / kStandardFormColumns, [&](int chunk) {
        const int j0 = chunk * kStandardFormColumns;
        detail::solve_lower(l, h.sub(0, j0, m, std::min(kStandardFormColumns, m - j0)));
    });
    conjugate_transpose(h);  // Y^H = H L^-H
    // C = L^-1 Y^H: its upper triangle needs only the rows down to the
    // diagonal, which need no row below them.  Each chunk of columns is its
    // own: the chunks go side by side where threads are free.
    engine::long_work_stage("standard form, column", 1, m);
    engine::parallel_blocks((m + kStandardFormColumns - 1) / kStandardFormColumns, [&](int chunk) {
        const int j0 = chunk * kStandardFormColumns;
        const int j1 = std::min(m, j0 + kStandardFormColumns);
        detail::solve_lower(l.sub(0, 0, j1, j1), h.sub(0, j0, j1, j1 - j0));
    });
    hermitian_from_upper(h);
}

// The real m x ncol matrix in the first m ncol doubles of z becomes complex in place.
void widen_to_complex(std::span<cplx> z, std::size_t count) {
    double* const x = reinterpret_cast<double*>(z.data());
    for (std::size_t k = count; k-- > 0;) {
        x[2 * k + 1] = 0.0;
        x[2 * k] = x[k];
    }
}

}  // namespace

std::size_t genherm_blocked_real_work(int m) {
    const auto mm = static_cast<std::size_t>(std::max(m, 0));
    return 2 * mm * mm + 8 * mm;
}

std::size_t genherm_blocked_complex_work(int m) {
    return detail::householder_work_size(std::max(m, 0)) + static_cast<std::size_t>(std::max(m, 0));
}

int EIG_GENHERM_BLOCKED(int m, std::span<cplx> h, std::span<cplx> o, std::span<double> w, std::span<cplx> z,
                        bool wantv, std::span<double> rwork, std::span<int> iwork, std::span<double> dwork,
                        std::span<cplx> cwork, int nvec) {
    if (m < 1) return kEigOk;
    const auto mm = static_cast<std::size_t>(m);
    const CBlock hb{h.data(), m, m, m}, ob{o.data(), m, m, m};

    hermitian_from_upper(ob);
    if (detail::cholesky_lower(ob) >= 0) {
        std::fill_n(w.begin(), mm, 0.0);
        return kEigOverlapNotPositive;
    }
    reduce_to_standard(ob, hb);

    auto d = rwork.subspan(0, mm);
    auto e = rwork.subspan(mm, mm);
    auto e_work = rwork.subspan(2 * mm, mm);
    auto e2 = rwork.subspan(3 * mm, mm);
    auto scratch = rwork.subspan(4 * mm, mm);
    cplx* const tau = cwork.data() + detail::householder_work_size(m);
    detail::tridiagonalise_lower(hb, d.data(), e.data(), tau, cwork.data());

    // The tridiagonal stages carried over from EIG_GENHERM number the
    // off-diagonal from the second row: e(i) couples rows i - 1 and i.
    auto to_row_numbering = [&](std::span<double> to) {
        to[0] = 0.0;
        for (std::size_t i = 1; i < mm; ++i) to[i] = e[i - 1];
    };
    std::span<double> q(reinterpret_cast<double*>(z.data()), mm * mm);  // the real tridiagonal vectors
    auto ql_with_vectors = [&] {
        std::copy(d.begin(), d.end(), w.begin());
        to_row_numbering(scratch);
        std::fill(q.begin(), q.end(), 0.0);
        for (std::size_t i = 0; i < mm; ++i) q[i + i * mm] = 1.0;
        return EIG_IMTQL2(m, w.first(mm), scratch, q) == 0;
    };

    int status = kEigOk;
    if (!wantv) {
        to_row_numbering(e_work);
        for (std::size_t i = 0; i < mm; ++i) e2[i] = e_work[i] * e_work[i];
        if (EIG_IMTQLV(m, d, e_work, e2, w.first(mm), iwork.first(mm), scratch) != 0) {
            // Equal eigenvalues coupled at the rounding level can stall the
            // QL iteration; divide and conquer does not depend on them.
            status = kEigQlFailed;
            std::copy(d.begin(), d.end(), w.begin());
            std::copy(e.begin(), e.end(), e_work.begin());
            if (EIG_TRIDIVIDE(m, w.first(mm), e_work, q, dwork, iwork) != 0 && !ql_with_vectors())
                status = kEigNoConvergence;
        }
        return status;
    }

    std::copy(d.begin(), d.end(), w.begin());
    std::copy(e.begin(), e.end(), e_work.begin());
    engine::long_work_stage("tridiagonal eigenproblem, order", m, m);
    if (EIG_TRIDIVIDE(m, w.first(mm), e_work, q, dwork, iwork) != 0) {
        status = kEigQlFailed;
        if (!ql_with_vectors()) status = kEigNoConvergence;
    }
    // The vectors asked for, rounded up to whole chunks of the way back.
    int ncol = m;
    if (nvec >= 0 && nvec < m)
        ncol = std::min(m, (nvec + detail::kVectorChunk - 1) / detail::kVectorChunk * detail::kVectorChunk);
    if (ncol == 0) return status;
    widen_to_complex(z, mm * static_cast<std::size_t>(ncol));
    const CBlock zb{z.data(), m, ncol, m};
    detail::apply_reflectors(hb, tau, zb, cwork.data());
    engine::long_work_stage("vectors of the overlap, column", 1, ncol);
    engine::parallel_blocks((ncol + detail::kVectorChunk - 1) / detail::kVectorChunk, [&](int chunk) {
        const int c0 = chunk * detail::kVectorChunk;
        detail::solve_lower_adjoint(ob, zb.sub(0, c0, m, std::min(detail::kVectorChunk, ncol - c0)));
    });
    return status;
}

}  // namespace numlib
