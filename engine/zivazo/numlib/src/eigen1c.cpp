// Driver of the generalised Hermitian eigensolver: blocks, fallback, checks,
// and the layout of the results.

#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include "engine/run_stop.h"
#include "block_view.h"
#include "list_output.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace numlib {

namespace {

// Passed to each allocation of work arrays, along with the array's own label.
constexpr const char* kRoutine = "LIB_EIGEN1C";

// Splits a complex block into two real m by m halves, all real parts first and then all imaginary
// parts, both column by column. For m = 2, element (1, 0) puts its real part in to[1] and its
// imaginary part in to[5].
void copy_block(const BlockView& from, std::size_t m, std::span<double> to) {
    const std::size_t m2 = m * m;
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t i = 0; i < m; ++i) {
            to[i + j * m] = from(i, j).real();
            to[m2 + i + j * m] = from(i, j).imag();
        }
}

// Inverse of the layout used by copy_block: column j of the block receives vector j.
void write_vectors(std::span<const double> z, std::size_t m, const BlockView& to) {
    const std::size_t m2 = m * m;
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t i = 0; i < m; ++i) to(i, j) = cplx(z[i + j * m], z[m2 + i + j * m]);
}

// The three checks on the caller's blocks; a line per magnitude >= tol.
void check_solution(const BlockView& h, const BlockView& o, std::span<const double> e,
                    std::span<const double> z, std::size_t m, double tol) {
    const std::size_t m2 = m * m;
    // Component k of vector i, put together from the two halves of z.
    auto zc = [&](std::size_t k, std::size_t i) { return cplx(z[k + i * m], z[m2 + k + i * m]); };
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            cplx r{0.0, 0.0};
            // Row j of (H - e_i O) z_i, which vanishes for an exact eigenpair.
            for (std::size_t k = 0; k < m; ++k) r += (h(j, k) - e[i] * o(j, k)) * zc(k, i);
            if (std::abs(r) >= tol)
                engine::write_line(detail::check_line("<EIGEN>: WRONG EIGENVECTORS:", r,
                                                      static_cast<int>(j + 1),
                                                      static_cast<int>(i + 1)));
        }
    }
    // Holds O z_j, formed once per j, so the overlaps with all z_i need no further product with O.
    std::vector<cplx> oz(m);
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t a = 0; a < m; ++a) {
            cplx s{0.0, 0.0};
            for (std::size_t k = 0; k < m; ++k) s += o(a, k) * zc(k, j);
            oz[a] = s;
        }
        for (std::size_t i = 0; i < m; ++i) {
            cplx s{0.0, 0.0};
            // z_i^H O z_j, expected to be 1 for i = j and 0 otherwise.
            for (std::size_t a = 0; a < m; ++a) s += std::conj(zc(a, i)) * oz[a];
            const int ii = static_cast<int>(i + 1), jj = static_cast<int>(j + 1);
            if (i != j && std::abs(s) >= tol)
                engine::write_line(detail::check_line("<EIGEN>: WRONG ORTHOGONALIZATION:", s, ii, jj));
            if (i == j && std::abs(s - 1.0) >= tol)
                engine::write_line(detail::check_line("<EIGEN>: WRONG NORMALIZATION:", s, ii, ii));
        }
    }
}

}  // namespace

// Solves nb = i1 - i2 + 1 diagonal blocks of order m = n / nb one after the other. With wantv set,
// the vectors replace both the h block and the o block, so the caller's matrices are lost; without
// it both stay as they were.
int LIB_EIGEN1C(int n, std::span<cplx> h, std::span<cplx> o, std::span<double> e, int i1, int i2,
                int wantv, int& fallbk, int check, double tol, engine::MemoryBook* memory, int nvec) {
    const int nb = i1 - i2 + 1;
    const std::size_t nn = n > 0 ? static_cast<std::size_t>(n) : 0;
    // nb < 1 is tested before n % nb, so the remainder never divides by zero.
    if (n < 0 || nb < 1 || n % nb != 0 || h.size() < nn * nn || o.size() < nn * nn ||
        e.size() < nn)
        engine::TERMINATE("<lib_eigen1c>: error in dimension");
    fallbk = 0;
    if (n == 0) return kEigOk;
    const std::size_t m = nn / static_cast<std::size_t>(nb);

    // Sized for the full order n, although each block uses only the first 2 m^2 elements.
    const std::size_t big = 2 * nn * nn;
    std::vector<int> iwork = detail::allocate_work<int>(11 * nn, kRoutine, "iw");
    std::vector<double> hr = detail::allocate_work<double>(big, kRoutine, "hr");
    std::vector<double> orr = detail::allocate_work<double>(big, kRoutine, "or");
    std::vector<double> z = detail::allocate_work<double>(big, kRoutine, "z ");
    std::vector<double> rwork = detail::allocate_work<double>(11 * nn, kRoutine, "rw");
    // Accounts for hr, orr and z; the smaller iwork and rwork are left out.
    const double work_mb = 3.0 * engine::MemoryBook::megabytes(8.0 * static_cast<double>(big));
    const engine::MemoryCharge charge(memory, work_mb, "LIB_EIGEN1C");

    int result = kEigOk;
    for (std::size_t b = 0; b < static_cast<std::size_t>(nb); ++b) {
        const BlockView hb{h, nn, b * m};
        const BlockView ob{o, nn, b * m};
        auto eb = e.subspan(b * m, m);
        fallbk = 0;
        copy_block(hb, m, hr);
        copy_block(ob, m, orr);
        // The checks look at every vector, so they want them all.
        const int ncol = check == 1 || nvec < 0 || static_cast<std::size_t>(nvec) >= m ? static_cast<int>(m) : nvec;
        int status = EIG_GENHERM(static_cast<int>(m), hr, orr, eb, z, wantv != 0, rwork, iwork, ncol);
        if (status == kEigOverlapNotPositive) {
            // EIG_GENHERM works in place on hr and orr, so both are copied afresh before the
            // second method starts. This relies on h and o still being untouched for this block.
            fallbk = 1;
            copy_block(hb, m, hr);
            copy_block(ob, m, orr);
            status = EIG_LOWDIN(static_cast<int>(m), hr, orr, eb, z, rwork, iwork, memory);
        }
        // Kept in result, so a later block that converges does not hide the failure. Other
        // statuses are not passed on.
        if (status == kEigNoConvergence) result = kEigNoConvergence;
        if (wantv != 0) {
            // Columns not formed come back zero, never half-transformed.
            for (std::size_t c = static_cast<std::size_t>(ncol); c < m; ++c) {
                std::fill_n(z.begin() + static_cast<std::ptrdiff_t>(c * m), m, 0.0);
                std::fill_n(z.begin() + static_cast<std::ptrdiff_t>(m * m + c * m), m, 0.0);
            }
            // Has to come before write_vectors, because hb and ob still hold the matrices the
            // residuals need.
            if (check == 1) check_solution(hb, ob, eb, z, m, tol);
            write_vectors(z, m, hb);
            write_vectors(z, m, ob);
        }
    }

    if (nb == 2) {  // the two blocks' eigenvalues alternate
        // A copy is needed because the interleaving would overwrite values not yet moved. With m =
        // 2, a0 a1 b0 b1 becomes a0 b0 a1 b1. The vectors keep their block order.
        const std::vector<double> both(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(nn));
        for (std::size_t c = 0; c < m; ++c) {
            e[2 * c] = both[c];
            e[2 * c + 1] = both[m + c];
        }
    }
    return result;
}

}  // namespace numlib
