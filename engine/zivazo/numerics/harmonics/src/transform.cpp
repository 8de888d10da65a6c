/*
 * Changes the basis of column-major matrices in place, multiplying the rows by a side matrix A and
 * the columns by the conjugate transpose of theirs. LIB_TRANSCUB takes its side matrices from the
 * built-in codes, and LIB_TRANSMAT takes them from the caller when both codes exceed 4 in
 * magnitude. The batch routines describe their storage with a Batch, then copy each block into a
 * dense work array, run one of those two on it and copy the result back.
 */
#include "harmonics/transform.h"

#include "harmonics/side_matrices.h"

#include "engine/run_stop.h"

#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace harmonics {

namespace {

// Code 0 means no transformation and code 2 is the spherical basis the matrices start from, so
// neither needs a multiplication.
bool acts(int code) { return code != 0 && code != 2 && code != -2; }

void require(std::span<const cplx> s, std::size_t n, const char* what) {
    if (s.size() < n) throw std::invalid_argument(std::string(what) + ": array too small");
}

// M := A M over the first ndegr columns (rows side).
void apply_rows(std::span<cplx> m, int ndegl, int ndegr, const std::vector<cplx>& a) {
    // The old column is copied first because each new element needs the whole of it while m is
    // being overwritten.
    std::vector<cplx> col(static_cast<std::size_t>(ndegl));
    for (int c = 0; c < ndegr; ++c) {
        for (int r = 0; r < ndegl; ++r) col[static_cast<std::size_t>(r)] = m[static_cast<std::size_t>(r + ndegl * c)];
        for (int r = 0; r < ndegl; ++r) {
            cplx sum = 0.0;
            for (int k = 0; k < ndegl; ++k) sum += a[static_cast<std::size_t>(r + ndegl * k)] * col[static_cast<std::size_t>(k)];
            m[static_cast<std::size_t>(r + ndegl * c)] = sum;
        }
    }
}

// M := M B with B = A^H (columns side).
void apply_columns(std::span<cplx> m, int ndegl, int ndegr, const std::vector<cplx>& a) {
    std::vector<cplx> row(static_cast<std::size_t>(ndegr));
    for (int r = 0; r < ndegl; ++r) {
        for (int c = 0; c < ndegr; ++c) row[static_cast<std::size_t>(c)] = m[static_cast<std::size_t>(r + ndegl * c)];
        for (int c = 0; c < ndegr; ++c) {
            cplx sum = 0.0;
            // conj(a(c, k)) is element (k, c) of A^H. Taking the conjugate here lets one form of
            // side matrix serve both rows and columns.
            for (int k = 0; k < ndegr; ++k) sum += row[static_cast<std::size_t>(k)] * std::conj(a[static_cast<std::size_t>(c + ndegr * k)]);
            m[static_cast<std::size_t>(r + ndegl * c)] = sum;
        }
    }
}

[[noreturn]] void stop_cubic_l() { engine::TERMINATE("<LIB_TRANSCUB>:: Cubic harmonics need L<=3"); }

// The caller's matrices as side matrices of apply_rows / apply_columns: a
// negative code uses conj(tbwd) (rows: conj(tbwd) M; columns: M tbwd^T), a
// positive one tfwd^H (rows: tfwd^H M; columns: M tfwd).  `ld` is the side's
// dimension, the leading dimension the caller's matrix is read with.
std::vector<cplx> caller_side(int code, std::span<const cplx> tfwd, std::span<const cplx> tbwd, int ld) {
    const std::size_t n = static_cast<std::size_t>(ld);
    std::vector<cplx> a(n * n);
    // apply_columns conjugates and transposes once more, which turns conj(tbwd) into tbwd^T and
    // tfwd^H into tfwd. Just the array chosen by the sign of code is read, so the other may be
    // empty.
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = 0; r < n; ++r) a[r + n * c] = code < 0 ? std::conj(tbwd[r + n * c]) : std::conj(tfwd[c + n * r]);
    return a;
}

}  // namespace

void LIB_TRANSCUB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> tmat) {
    if (ndegl == 0 || ndegr == 0) return;
    // Recovers l from the dimension 2 (2 l + 1): 10 gives (5 - 1) / 2 = 2. A dimension of 12 also
    // gives 2, but 2 * 5 is not 12, so the next test stops the run unless that side's code is 0.
    const int ll = (ndegl / 2 - 1) / 2;
    const int lr = (ndegr / 2 - 1) / 2;
    if (ndegl != 2 * (2 * ll + 1) && itrl != 0) engine::TERMINATE("<LIB_TRANSCUB>::2*(2*LL+1).NE.NDEGL");
    if (ndegr != 2 * (2 * lr + 1) && itrr != 0) engine::TERMINATE("<LIB_TRANSCUB>::2*(2*LR+1).NE.NDEGR");
    if (std::abs(itrl) > 4 || std::abs(itrr) > 4) engine::TERMINATE("<LIB_TRANSCUB>:: Transformation not ready");
    // Must come before the size check, where a negative dimension would turn into a huge unsigned
    // number.
    if (ndegl < 0 || ndegr < 0) return;
    require(tmat, static_cast<std::size_t>(ndegl) * static_cast<std::size_t>(ndegr), "LIB_TRANSCUB");
    if ((std::abs(itrl) == 1 && ll > 3) || (std::abs(itrr) == 1 && lr > 3)) stop_cubic_l();
    if (acts(itrl)) apply_rows(tmat, ndegl, ndegr, detail::side_matrix(ll, itrl));
    if (acts(itrr)) apply_columns(tmat, ndegl, ndegr, detail::side_matrix(lr, itrr));
}

void LIB_TRANSMAT(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> mat, std::span<const cplx> tfwd,
                  std::span<const cplx> tbwd) {
    const bool left_custom = std::abs(itrl) > 4;
    const bool right_custom = std::abs(itrr) > 4;
    if (!left_custom && !right_custom) {
        LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, mat);
        return;
    }
    // Built-in and caller-supplied matrices cannot be mixed in one call; both codes must be of the
    // same kind.
    if (left_custom != right_custom) engine::TERMINATE("<LIB_TRANSMAT>:: Wrong Transformation");
    if (ndegl <= 0 || ndegr <= 0) return;
    const std::size_t nl = static_cast<std::size_t>(ndegl), nr = static_cast<std::size_t>(ndegr);
    require(mat, nl * nr, "LIB_TRANSMAT");
    // One array serves both sides, each reading it with its own dimension as leading dimension, so
    // it must cover the larger: 6 rows and 10 columns need 100 elements.
    const std::size_t need = std::max(nl * nl, nr * nr);
    if (itrl < 0 || itrr < 0) require(tbwd, need, "LIB_TRANSMAT");
    if (itrl > 0 || itrr > 0) require(tfwd, need, "LIB_TRANSMAT");
    // In this order: rows back, columns back, rows forward, columns forward.
    if (itrl < 0) apply_rows(mat, ndegl, ndegr, caller_side(itrl, tfwd, tbwd, ndegl));
    if (itrr < 0) apply_columns(mat, ndegl, ndegr, caller_side(itrr, tfwd, tbwd, ndegr));
    if (itrl > 0) apply_rows(mat, ndegl, ndegr, caller_side(itrl, tfwd, tbwd, ndegl));
    if (itrr > 0) apply_columns(mat, ndegl, ndegr, caller_side(itrr, tfwd, tbwd, ndegr));
}

namespace {

// Widening each factor before the products keeps the batch offsets from overflowing int.
std::size_t z(int v) { return static_cast<std::size_t>(v); }

// Where the blocks of a batch lie: block index first (fastest), A(n, lda, *),
// or last, A(lda, ldb, n).  Only lda x ndegr (first) or lda x ldb (last)
// elements per block are addressed; the forms without leading dimensions
// pass ndegl and ndegr for them.
struct Batch {
    const char* name;
    bool index_first;
    int n, lda, ldb;
    // With n = 4, lda = 3, ldb = 3, element i = 1, r = 2, c = 1 lies at 1 + 4 * (2 + 3 * 1) = 21
    // with the block index first, and at 2 + 3 * (1 + 3 * 1) = 14 with it last.
    std::size_t at(int i, int r, int c) const {
        return index_first ? z(i) + z(n) * (z(r) + z(lda) * z(c)) : z(r) + z(lda) * (z(c) + z(ldb) * z(i));
    }
    // With the block index first, columns are the slowest index and ldb has no effect on the
    // offsets, so ndegr columns are enough.
    std::size_t need(int ndegr) const { return index_first ? z(n) * z(lda) * z(ndegr) : z(n) * z(lda) * z(ldb); }
};

// Copies each block out, transforms it and copies it back.
template <typename Transform>
void for_each_block(const Batch& batch, int ndegl, int ndegr, std::span<cplx> a, Transform transform) {
    // An empty batch returns before its array is checked, so that array may have any size.
    if (batch.n < 1) return;
    if (a.size() < batch.need(ndegr)) throw std::invalid_argument(std::string(batch.name) + ": batch array too small");
    if (ndegl <= 0 || ndegr <= 0) return;
    std::vector<cplx> work(z(ndegl) * z(ndegr));
    for (int i = 0; i < batch.n; ++i) {
        for (int c = 0; c < ndegr; ++c)
            for (int r = 0; r < ndegl; ++r) work[z(r) + z(ndegl) * z(c)] = a[batch.at(i, r, c)];
        // The transforms expect a dense block with leading dimension ndegl, which a block in the
        // batch need not be.
        transform(std::span<cplx>(work));
        // Padding between ndegl and lda, or beyond ndegr, is never written.
        for (int c = 0; c < ndegr; ++c)
            for (int r = 0; r < ndegl; ++r) a[batch.at(i, r, c)] = work[z(r) + z(ndegl) * z(c)];
    }
}

void transmat_batch(const Batch& batch, int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a,
                    std::span<const cplx> tfwd, std::span<const cplx> tbwd) {
    for_each_block(batch, ndegl, ndegr, a,
                   [&](std::span<cplx> w) { LIB_TRANSMAT(ndegl, itrl, ndegr, itrr, w, tfwd, tbwd); });
}

void transcub_batch(const Batch& batch, int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a) {
    for_each_block(batch, ndegl, ndegr, a, [&](std::span<cplx> w) { LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, w); });
}

}  // namespace

// The braces fill Batch by position, so its field order must not change. Without separate leading
// dimensions the blocks are packed, with ndegl and ndegr as strides.
void LIB_TRANSMATA(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, std::span<const cplx> tfwd,
                   std::span<const cplx> tbwd, int n) {
    transmat_batch({"LIB_TRANSMATA", true, n, ndegl, ndegr}, ndegl, itrl, ndegr, itrr, a, tfwd, tbwd);
}

void LIB_TRANSMATB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, std::span<const cplx> tfwd,
                   std::span<const cplx> tbwd, int n) {
    transmat_batch({"LIB_TRANSMATB", false, n, ndegl, ndegr}, ndegl, itrl, ndegr, itrr, a, tfwd, tbwd);
}

// Blocks keep apart from each other only while lda >= ndegl; in the forms with the block index
// last, ldb >= ndegr is needed too.
void LIB_TRANSMATD(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a,
                   std::span<const cplx> tfwd, std::span<const cplx> tbwd, int n) {
    transmat_batch({"LIB_TRANSMATD", true, n, lda, ldb}, ndegl, itrl, ndegr, itrr, a, tfwd, tbwd);
}

void LIB_TRANSMATC(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a,
                   std::span<const cplx> tfwd, std::span<const cplx> tbwd, int n) {
    transmat_batch({"LIB_TRANSMATC", false, n, lda, ldb}, ndegl, itrl, ndegr, itrr, a, tfwd, tbwd);
}

// Names ending in A and D have the block index first, those ending in B and C have it last, as in
// the LIB_TRANSMAT family.
void LIB_TRANSCUBA(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, int n) {
    transcub_batch({"LIB_TRANSCUBA", true, n, ndegl, ndegr}, ndegl, itrl, ndegr, itrr, a);
}

void LIB_TRANSCUBB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, int n) {
    transcub_batch({"LIB_TRANSCUBB", false, n, ndegl, ndegr}, ndegl, itrl, ndegr, itrr, a);
}

void LIB_TRANSCUBD(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a, int n) {
    transcub_batch({"LIB_TRANSCUBD", true, n, lda, ldb}, ndegl, itrl, ndegr, itrr, a);
}

void LIB_TRANSCUBC(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a, int n) {
    transcub_batch({"LIB_TRANSCUBC", false, n, lda, ldb}, ndegl, itrl, ndegr, itrr, a);
}

}  // namespace harmonics
