/*
 * Rotates complex matrix blocks, stored by columns, from one orbital basis to another, with a
 * separate code for the row side and the column side. LIB_TRANSCUB handles codes up to 4 in
 * magnitude with matrices from side_matrix; LIB_TRANSMAT forwards those codes to it and otherwise
 * multiplies by the matrices the caller passes in. The remaining entry points run one of these two
 * over a batch of n blocks: for_each_block copies a block into dense work space, transforms it and
 * writes it back, and each entry point supplies only the offset formula of its storage layout.
 * Everything works in place. Wrong shapes or codes end in engine::TERMINATE, while arrays that are
 * too short throw std::invalid_argument.
 */
#include "harmonics/transform.h"

#include "side_matrices.h"

#include "engine/run_stop.h"

#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace harmonics {

namespace {

// Codes 0 and +-2 leave their side unchanged, so no side matrix is requested for them. Unlike 0,
// +-2 must still pass the size check in LIB_TRANSCUB.
bool acts(int code) { return code != 0 && code != 2 && code != -2; }

void require(std::span<const cplx> s, std::size_t n, const char* what) {
    if (s.size() < n) throw std::invalid_argument(std::string(what) + ": array too small");
}

// M := A M over the first ndegr columns (rows side).
void apply_rows(std::span<cplx> m, int ndegl, int ndegr, const std::vector<cplx>& a) {
    // The old column is saved first, because each new element needs all the old ones while the
    // column is being overwritten.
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
            // Element (c, k) of A is read conjugated, which applies A^H without forming it. Both
            // sides can therefore use side_matrix in the same orientation, giving A M A^H when
            // size and code agree.
            for (int k = 0; k < ndegr; ++k) sum += row[static_cast<std::size_t>(k)] * std::conj(a[static_cast<std::size_t>(c + ndegr * k)]);
            m[static_cast<std::size_t>(r + ndegl * c)] = sum;
        }
    }
}

[[noreturn]] void stop_cubic_l() { engine::TERMINATE("<LIB_TRANSCUB>:: Cubic harmonics need L<=3"); }

}  // namespace

// A transformed side must have 2*(2l+1) orbitals. The checks run before the array is touched, so a
// stop leaves tmat unchanged.
void LIB_TRANSCUB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> tmat) {
    if (ndegl == 0 || ndegr == 0) return;
    // Integer division recovers l from the size: 10 gives (5 - 1)/2 = 2. A size of 8 gives l = 1,
    // whose proper size is 6, so the test below rejects it unless the code of that side is 0.
    const int ll = (ndegl / 2 - 1) / 2;
    const int lr = (ndegr / 2 - 1) / 2;
    if (ndegl != 2 * (2 * ll + 1) && itrl != 0) engine::TERMINATE("<LIB_TRANSCUB>::2*(2*LL+1).NE.NDEGL");
    if (ndegr != 2 * (2 * lr + 1) && itrr != 0) engine::TERMINATE("<LIB_TRANSCUB>::2*(2*LR+1).NE.NDEGR");
    if (std::abs(itrl) > 4 || std::abs(itrr) > 4) engine::TERMINATE("<LIB_TRANSCUB>:: Transformation not ready");
    if (ndegl < 0 || ndegr < 0) return;
    require(tmat, static_cast<std::size_t>(ndegl) * static_cast<std::size_t>(ndegr), "LIB_TRANSCUB");
    // Only codes +-1 carry the limit on l: size 14 (l = 3) passes, size 18 (l = 4) stops.
    if ((std::abs(itrl) == 1 && ll > 3) || (std::abs(itrr) == 1 && lr > 3)) stop_cubic_l();
    if (acts(itrl)) apply_rows(tmat, ndegl, ndegr, detail::side_matrix(ll, itrl));
    if (acts(itrr)) apply_columns(tmat, ndegl, ndegr, detail::side_matrix(lr, itrr));
}

// Codes beyond 4 in magnitude select the caller's matrices, and only their sign matters then:
// positive reads tfwd, negative reads tbwd. For smaller codes neither span is read, so both may be
// empty.
void LIB_TRANSMAT(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> mat, std::span<const cplx> tfwd,
                  std::span<const cplx> tbwd) {
    const bool left_custom = std::abs(itrl) > 4;
    const bool right_custom = std::abs(itrr) > 4;
    if (!left_custom && !right_custom) {
        LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, mat);
        return;
    }
    // Both sides must be of the same kind. Even code 0 on one side cannot be combined with, say, 5
    // on the other.
    if (left_custom != right_custom) engine::TERMINATE("<LIB_TRANSMAT>:: Wrong Transformation");
    if (ndegl <= 0 || ndegr <= 0) return;
    const std::size_t nl = static_cast<std::size_t>(ndegl), nr = static_cast<std::size_t>(ndegr);
    require(mat, nl * nr, "LIB_TRANSMAT");
    // One matrix serves both sides, read with leading dimension nl on the left and nr on the
    // right, so it has to cover the larger square. Only the direction a sign asks for is checked.
    const std::size_t need = std::max(nl * nl, nr * nr);
    if (itrl < 0 || itrr < 0) require(tbwd, need, "LIB_TRANSMAT");
    if (itrl > 0 || itrr > 0) require(tfwd, need, "LIB_TRANSMAT");
    std::vector<cplx> w(nl * nr);
    // Each step below refreshes w from mat, so the second step works on the result of the first.
    // Both codes are nonzero here, hence exactly one left and one right step run; their order does
    // not affect the product.
    auto copy = [&] { std::copy(mat.begin(), mat.begin() + static_cast<std::ptrdiff_t>(nl * nr), w.begin()); };
    auto M = [&](std::size_t r, std::size_t c) -> cplx& { return mat[r + nl * c]; };
    auto W = [&](std::size_t r, std::size_t c) { return w[r + nl * c]; };
    // M := conj(tbwd) M.
    if (itrl < 0) {
        copy();
        for (std::size_t c = 0; c < nr; ++c)
            for (std::size_t r = 0; r < nl; ++r) {
                cplx sum = 0.0;
                for (std::size_t k = 0; k < nl; ++k) sum += std::conj(tbwd[r + nl * k]) * W(k, c);
                M(r, c) = sum;
            }
    }
    // M := M tbwd^T. For a unitary F with tfwd = F and tbwd = conj(F), two negative codes undo two
    // positive ones: F (F^H M F) F^H = M.
    if (itrr < 0) {
        copy();
        for (std::size_t j = 0; j < nr; ++j)
            for (std::size_t r = 0; r < nl; ++r) {
                cplx sum = 0.0;
                for (std::size_t k = 0; k < nr; ++k) sum += W(r, k) * tbwd[j + nr * k];
                M(r, j) = sum;
            }
    }
    // M := tfwd^H M; the conjugated element is taken with its indices exchanged.
    if (itrl > 0) {
        copy();
        for (std::size_t c = 0; c < nr; ++c)
            for (std::size_t r = 0; r < nl; ++r) {
                cplx sum = 0.0;
                for (std::size_t k = 0; k < nl; ++k) sum += std::conj(tfwd[k + nl * r]) * W(k, c);
                M(r, c) = sum;
            }
    }
    // M := M tfwd, the right-hand partner of the step above.
    if (itrr > 0) {
        copy();
        for (std::size_t j = 0; j < nr; ++j)
            for (std::size_t r = 0; r < nl; ++r) {
                cplx sum = 0.0;
                for (std::size_t k = 0; k < nr; ++k) sum += W(r, k) * tfwd[k + nr * j];
                M(r, j) = sum;
            }
    }
}

namespace {

// Copies block i of a batch out, transforms it and copies it back.  `at`
// gives the offset of element (r, c) of block i.
template <typename Offset, typename Transform>
void for_each_block(int ndegl, int ndegr, std::span<cplx> a, int n, Offset at, Transform transform) {
    // An empty batch or block returns before the transform is called, so the code and shape checks
    // inside it do not run either.
    if (n < 1 || ndegl <= 0 || ndegr <= 0) return;
    std::vector<cplx> work(static_cast<std::size_t>(ndegl) * static_cast<std::size_t>(ndegr));
    for (int i = 0; i < n; ++i) {
        // Gathering into dense storage lets the transforms assume leading dimension ndegl whatever
        // the layout of the batch. Elements that `at` does not reach, such as padding rows, keep
        // their values.
        for (int c = 0; c < ndegr; ++c)
            for (int r = 0; r < ndegl; ++r) work[static_cast<std::size_t>(r + ndegl * c)] = a[at(i, r, c)];
        transform(std::span<cplx>(work));
        for (int c = 0; c < ndegr; ++c)
            for (int r = 0; r < ndegl; ++r) a[at(i, r, c)] = work[static_cast<std::size_t>(r + ndegl * c)];
    }
}

void check_batch(std::span<cplx> a, std::size_t need, const char* name) {
    if (a.size() < need) throw std::invalid_argument(std::string(name) + ": batch array too small");
}

std::size_t z(int v) { return static_cast<std::size_t>(v); }

}  // namespace

// Block index fastest: the elements of one block lie n apart. With n = 4 and ndegl = 6, element
// (2, 3) of block 1, counted from 0, is at 1 + 4*(2 + 6*3) = 81.
void LIB_TRANSMATA(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, std::span<const cplx> tfwd,
                   std::span<const cplx> tbwd, int n) {
    // The guard on n keeps a negative count from turning into a huge unsigned size; such a batch
    // is simply skipped.
    if (n >= 1) check_batch(a, z(n) * z(ndegl) * z(ndegr), "LIB_TRANSMATA");
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(i) + z(n) * (z(r) + z(ndegl) * z(c)); },
                   [&](std::span<cplx> w) { LIB_TRANSMAT(ndegl, itrl, ndegr, itrr, w, tfwd, tbwd); });
}

// Blocks follow one another without gaps. With ndegl = 6 and ndegr = 10, element (2, 3) of block 1
// is at 2 + 6*(3 + 10*1) = 80.
void LIB_TRANSMATB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, std::span<const cplx> tfwd,
                   std::span<const cplx> tbwd, int n) {
    if (n >= 1) check_batch(a, z(n) * z(ndegl) * z(ndegr), "LIB_TRANSMATB");
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(r) + z(ndegl) * (z(c) + z(ndegr) * z(i)); },
                   [&](std::span<cplx> w) { LIB_TRANSMAT(ndegl, itrl, ndegr, itrr, w, tfwd, tbwd); });
}

// As LIB_TRANSMATA, but with lda rows reserved per column; columns stay disjoint only for lda >=
// ndegl.
void LIB_TRANSMATD(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a,
                   std::span<const cplx> tfwd, std::span<const cplx> tbwd, int n) {
    // With the block index fastest, the last column used is ndegr, so the size needed does not
    // depend on ldb.
    if (n >= 1) check_batch(a, z(n) * z(lda) * z(ndegr), "LIB_TRANSMATD");
    (void)ldb;  // the trailing extent does not enter the addressing
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(i) + z(n) * (z(r) + z(lda) * z(c)); },
                   [&](std::span<cplx> w) { LIB_TRANSMAT(ndegl, itrl, ndegr, itrr, w, tfwd, tbwd); });
}

// Here the block index is slowest, so ldb does set the distance lda*ldb between blocks. With lda =
// ldb = 14, element (2, 3) of block 1 is at 2 + 14*(3 + 14) = 240.
void LIB_TRANSMATC(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a,
                   std::span<const cplx> tfwd, std::span<const cplx> tbwd, int n) {
    // Counts the padding of the last block too, so the array must hold n full lda by ldb blocks.
    if (n >= 1) check_batch(a, z(n) * z(lda) * z(ldb), "LIB_TRANSMATC");
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(r) + z(lda) * (z(c) + z(ldb) * z(i)); },
                   [&](std::span<cplx> w) { LIB_TRANSMAT(ndegl, itrl, ndegr, itrr, w, tfwd, tbwd); });
}

// Layout of LIB_TRANSMATA. This and the three routines below call LIB_TRANSCUB directly, so a code
// beyond 4 in magnitude stops the run instead of selecting caller matrices.
void LIB_TRANSCUBA(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, int n) {
    if (n >= 1) check_batch(a, z(n) * z(ndegl) * z(ndegr), "LIB_TRANSCUBA");
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(i) + z(n) * (z(r) + z(ndegl) * z(c)); },
                   [&](std::span<cplx> w) { LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, w); });
}

// Layout of LIB_TRANSMATB, with contiguous blocks.
void LIB_TRANSCUBB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, int n) {
    if (n >= 1) check_batch(a, z(n) * z(ndegl) * z(ndegr), "LIB_TRANSCUBB");
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(r) + z(ndegl) * (z(c) + z(ndegr) * z(i)); },
                   [&](std::span<cplx> w) { LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, w); });
}

// Layout of LIB_TRANSMATD: block index fastest, padded rows, ldb without influence.
void LIB_TRANSCUBD(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a, int n) {
    if (n >= 1) check_batch(a, z(n) * z(lda) * z(ndegr), "LIB_TRANSCUBD");
    (void)ldb;
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(i) + z(n) * (z(r) + z(lda) * z(c)); },
                   [&](std::span<cplx> w) { LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, w); });
}

// Layout of LIB_TRANSMATC: padded blocks one after another, both lda and ldb entering the offset.
void LIB_TRANSCUBC(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a, int n) {
    if (n >= 1) check_batch(a, z(n) * z(lda) * z(ldb), "LIB_TRANSCUBC");
    for_each_block(ndegl, ndegr, a, n, [&](int i, int r, int c) { return z(r) + z(lda) * (z(c) + z(ldb) * z(i)); },
                   [&](std::span<cplx> w) { LIB_TRANSCUB(ndegl, itrl, ndegr, itrr, w); });
}

}  // namespace harmonics
