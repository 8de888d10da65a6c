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

constexpr const char* kRoutine = "LIB_EIGEN1C";

// From this order on a block goes through the blocked solver.
constexpr std::size_t kBlockedFromOrder = 96;

// The work copies of one block, in one of two layouts: the split arrays of
// EIG_GENHERM (m^2 real parts, then m^2 imaginary parts) or complex numbers,
// for EIG_GENHERM_BLOCKED.  Both take the same bytes.
struct BlockCopy {
    std::span<cplx> complex;
    std::size_t m;
    // std::complex<double> may be read as two adjacent doubles, so m^2 complex numbers give room
    // for 2*m^2 doubles. For m = 2, element (1, 0) has its real part at index 1 and its imaginary
    // part at index 5.
    std::span<double> split() const { return {reinterpret_cast<double*>(complex.data()), 2 * m * m}; }
};

void copy_split(const BlockView& from, const BlockCopy& to) {
    const std::size_t m = to.m, m2 = m * m;
    const std::span<double> a = to.split();
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t i = 0; i < m; ++i) {
            a[i + j * m] = from(i, j).real();
            a[m2 + i + j * m] = from(i, j).imag();
        }
}

void copy_complex(const BlockView& from, const BlockCopy& to) {
    for (std::size_t j = 0; j < to.m; ++j)
        for (std::size_t i = 0; i < to.m; ++i) to.complex[i + j * to.m] = from(i, j);
}

// Element (k, i) of the vectors, whichever layout they are in.
struct Vectors {
    BlockCopy z;
    // Must name the layout used by the solver that last filled z; the same bytes read the other
    // way give wrong elements.
    bool split;
    cplx operator()(std::size_t k, std::size_t i) const {
        const std::size_t m = z.m;
        if (!split) return z.complex[k + i * m];
        const std::span<double> a = z.split();
        return {a[k + i * m], a[m * m + k + i * m]};
    }
    // Columns not formed come back zero, never half-transformed.
    void clear_from(std::size_t first) const {
        // With first equal to m the loop does not run and every column is kept.
        const std::size_t m = z.m;
        for (std::size_t c = first; c < m; ++c)
            for (std::size_t k = 0; k < m; ++k) {
                if (split) {
                    z.split()[k + c * m] = 0.0;
                    z.split()[m * m + k + c * m] = 0.0;
                } else {
                    z.complex[k + c * m] = 0.0;
                }
            }
    }
};

void write_vectors(const Vectors& z, const BlockView& to) {
    for (std::size_t j = 0; j < z.z.m; ++j)
        for (std::size_t i = 0; i < z.z.m; ++i) to(i, j) = z(i, j);
}

// The three checks on the caller's blocks; a line per magnitude >= tol.
void check_solution(const BlockView& h, const BlockView& o, std::span<const double> e, const Vectors& zc,
                    std::size_t m, double tol) {
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            cplx r{0.0, 0.0};
            // Row j of (H - e(i) O) z(i), which vanishes for an exact eigenpair. The row and
            // vector numbers printed are 1-based and count within the block, not within the full
            // matrix.
            for (std::size_t k = 0; k < m; ++k) r += (h(j, k) - e[i] * o(j, k)) * zc(k, i);
            if (std::abs(r) >= tol)
                engine::write_line(detail::check_line("<EIGEN>: WRONG EIGENVECTORS:", r,
                                                      static_cast<int>(j + 1),
                                                      static_cast<int>(i + 1)));
        }
    }
    // O times vector j is formed once and reused for each i, which keeps this check at order m^3
    // instead of m^4.
    std::vector<cplx> oz(m);
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t a = 0; a < m; ++a) {
            cplx s{0.0, 0.0};
            for (std::size_t k = 0; k < m; ++k) s += o(a, k) * zc(k, j);
            oz[a] = s;
        }
        for (std::size_t i = 0; i < m; ++i) {
            cplx s{0.0, 0.0};
            for (std::size_t a = 0; a < m; ++a) s += std::conj(zc(a, i)) * oz[a];
            const int ii = static_cast<int>(i + 1), jj = static_cast<int>(j + 1);
            // The vectors should be orthonormal in the metric O: z(i)^H O z(j) is 0 off the
            // diagonal and 1 on it.
            if (i != j && std::abs(s) >= tol)
                engine::write_line(detail::check_line("<EIGEN>: WRONG ORTHOGONALIZATION:", s, ii, jj));
            if (i == j && std::abs(s - 1.0) >= tol)
                engine::write_line(detail::check_line("<EIGEN>: WRONG NORMALIZATION:", s, ii, ii));
        }
    }
}

// Mirrors the sizes of dwork and cwork in LIB_EIGEN1C, at 8 bytes a double and 16 a complex
// number; a block below the threshold needs neither.
double blocked_megabytes(std::size_t m) {
    const bool blocked = m >= kBlockedFromOrder;
    const int mi = static_cast<int>(m);
    return engine::MemoryBook::megabytes(8.0 * static_cast<double>(blocked ? genherm_blocked_real_work(mi) : 0) +
                                         16.0 * static_cast<double>(blocked ? genherm_blocked_complex_work(mi) : 0));
}

}  // namespace

// Forecasts what LIB_EIGEN1C itself charges: three n*n complex arrays plus the blocked work of one
// block. It has to change together with the two MemoryCharge amounts there; rwork and iwork are in
// neither sum.
double LIB_EIGEN1C_megabytes(int n, int nb) {
    if (n <= 0 || nb < 1) return 0.0;
    const std::size_t nn = static_cast<std::size_t>(n);
    return 3.0 * engine::MemoryBook::megabytes(16.0 * static_cast<double>(nn * nn)) +
           blocked_megabytes(nn / static_cast<std::size_t>(nb));
}

int LIB_EIGEN1C(int n, std::span<cplx> h, std::span<cplx> o, std::span<double> e, int i1, int i2,
                int wantv, int& fallbk, int check, double tol, engine::MemoryBook* memory, int nvec) {
    // The number of diagonal blocks: i1 = 2 and i2 = 1 give two, i1 = i2 gives one.
    const int nb = i1 - i2 + 1;
    const std::size_t nn = n > 0 ? static_cast<std::size_t>(n) : 0;
    // nb < 1 is tested before n % nb, so the remainder is not taken with a zero divisor. The
    // blocks have equal order, hence n must be a multiple of nb.
    if (n < 0 || nb < 1 || n % nb != 0 || h.size() < nn * nn || o.size() < nn * nn ||
        e.size() < nn)
        engine::TERMINATE("<lib_eigen1c>: error in dimension");
    fallbk = 0;
    if (n == 0) return kEigOk;
    const std::size_t m = nn / static_cast<std::size_t>(nb);

    const std::size_t big = nn * nn;
    const bool blocked = m >= kBlockedFromOrder;
    std::vector<int> iwork = detail::allocate_work<int>(11 * nn, kRoutine, "iw");
    std::vector<cplx> hr = detail::allocate_work<cplx>(big, kRoutine, "hr");
    std::vector<cplx> orr = detail::allocate_work<cplx>(big, kRoutine, "or");
    std::vector<cplx> z = detail::allocate_work<cplx>(big, kRoutine, "z ");
    std::vector<double> rwork = detail::allocate_work<double>(11 * nn, kRoutine, "rw");
    const double work_mb = 3.0 * engine::MemoryBook::megabytes(16.0 * static_cast<double>(big));
    const engine::MemoryCharge charge(memory, work_mb, "LIB_EIGEN1C");
    // The blocked solver's divide-and-conquer and panel work.
    const int mi = static_cast<int>(m);
    std::vector<double> dwork = detail::allocate_work<double>(blocked ? genherm_blocked_real_work(mi) : 0, kRoutine, "dw");
    std::vector<cplx> cwork = detail::allocate_work<cplx>(blocked ? genherm_blocked_complex_work(mi) : 0, kRoutine, "cw");
    const double blocked_mb = engine::MemoryBook::megabytes(8.0 * static_cast<double>(dwork.size()) +
                                                            16.0 * static_cast<double>(cwork.size()));
    const engine::MemoryCharge blocked_charge(memory, blocked_mb, "LIB_EIGEN1C");
    // Every block reuses the leading m*m elements of these arrays, so nothing of one block's work
    // survives into the next.
    const BlockCopy hc{std::span<cplx>(hr.data(), m * m), m}, oc{std::span<cplx>(orr.data(), m * m), m},
        zc{std::span<cplx>(z.data(), m * m), m};

    int result = kEigOk;
    for (std::size_t b = 0; b < static_cast<std::size_t>(nb); ++b) {
        const BlockView hb{h, nn, b * m};
        const BlockView ob{o, nn, b * m};
        // For n = 200 and nb = 2, m is 100 and the second block's eigenvalues go to e[100] through
        // e[199].
        auto eb = e.subspan(b * m, m);
        fallbk = 0;
        // The checks look at every vector, so they want them all.
        const int ncol = check == 1 || nvec < 0 || static_cast<std::size_t>(nvec) >= m ? mi : nvec;
        int status = kEigOk;
        bool split = !blocked;
        if (blocked) {
            copy_complex(hb, hc);
            copy_complex(ob, oc);
            status = EIG_GENHERM_BLOCKED(mi, hc.complex, oc.complex, eb, zc.complex, wantv != 0, rwork, iwork, dwork,
                                         cwork, ncol);
        } else {
            copy_split(hb, hc);
            copy_split(ob, oc);
            status = EIG_GENHERM(mi, hc.split(), oc.split(), eb, zc.split(), wantv != 0, rwork, iwork, ncol);
        }
        // The first solver was handed hc and oc as writable work, so the fallback starts from new
        // copies of the caller's blocks, which are still untouched here. EIG_LOWDIN uses the split
        // arrays, hence split is set even when the blocked solver ran before.
        if (status == kEigOverlapNotPositive) {
            fallbk = 1;
            split = true;
            copy_split(hb, hc);
            copy_split(ob, oc);
            status = EIG_LOWDIN(mi, hc.split(), oc.split(), eb, zc.split(), rwork, iwork, memory);
        }
        // One block without convergence marks the whole call; the remaining blocks are still
        // solved, and their success does not reset the result.
        if (status == kEigNoConvergence) result = kEigNoConvergence;
        if (wantv != 0) {
            const Vectors vectors{zc, split};
            // EIG_LOWDIN is not told ncol, so clearing here also gives its result the same zero
            // columns as the other two solvers.
            vectors.clear_from(static_cast<std::size_t>(ncol));
            // Has to come before the writes below: the check reads H and O from the caller's
            // blocks, and both are then overwritten with the vectors.
            if (check == 1) check_solution(hb, ob, eb, vectors, m, tol);
            write_vectors(vectors, hb);
            write_vectors(vectors, ob);
        }
    }

    if (nb == 2) {  // the two blocks' eigenvalues alternate
        // The copy is needed because the interleaving would overwrite values still to be read.
        // With m = 2, (a1, a2, b1, b2) becomes (a1, b1, a2, b2). The vectors in h and o are not
        // reordered and stay grouped by block.
        const std::vector<double> both(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(nn));
        for (std::size_t c = 0; c < m; ++c) {
            e[2 * c] = both[c];
            e[2 * c + 1] = both[m + c];
        }
    }
    return result;
}

}  // namespace numlib
