/*
 * Collects pairs of columns whose outer products belong in large response arrays, and applies many
 * of them in one matrix product instead of one at a time. Both classes follow the same cycle: grow
 * makes room for columns beyond the width already held, and flush adds the product of all held
 * columns to the caller's arrays and sets width back to zero. Neither of them raises width, so it
 * must be advanced as columns are filled, and results are complete only after a final flush.
 */
#include "lrt_kernel/held_pair_columns.h"

#include "engine/run_stop.h"

#include <cblas.h>

#include <algorithm>
#include <stdexcept>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// C += A B^T through BLAS, column-major (m x k by n x k).
void rank_update(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    // An atom block can have zero basis rows, which makes the product empty. The transpose is
    // taken without conjugation, so any conjugate must already be in the stored columns.
    if (m <= 0 || n <= 0 || k <= 0) return;
    const cplx one(1.0);
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, m, n, k, &one, a, lda, b, ldb, &one, c, ldc);
}

}  // namespace

void DensityMatrixColumns::grow(int more) {
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        // Columns lie one after the other with a fixed number of rows, so a resize leaves the held
        // columns at their places. Only x is measured, which relies on x and y having equal
        // length.
        const std::size_t need = rows(a) * uz(width + more);
        if (atoms[a].x.size() < need) {
            atoms[a].x.resize(need);
            atoms[a].y.resize(need);
        }
    }
}

// Compares the block layout alone; the number of held columns and the allocated room play no part.
bool DensityMatrixColumns::same_shape(const DensityMatrixColumns& other) const {
    if (nk != other.nk || atoms.size() != other.atoms.size()) return false;
    for (std::size_t a = 0; a < atoms.size(); ++a)
        if (atoms[a].nlt != other.atoms[a].nlt || atoms[a].basis_rows != other.atoms[a].basis_rows) return false;
    return true;
}

// Splits each atom's product into blocks by (k1, k2): x supplies the rows of k1, y those of k2,
// and every column pair held contributes to each block.
void DensityMatrixColumns::flush(FirstOrderDensityMatrices& ocr) {
    if (width <= 0) return;
    for (std::size_t ia = 0; ia < atoms.size(); ++ia) {
        const Atom& at = atoms[ia];
        const int a = static_cast<int>(ia) + 1;
        const std::size_t nlt = uz(at.nlt);
        if (nlt == 0) continue;
        const std::size_t ld = uz(ocr.nlm);
        const int n = at.nlt, ldx = static_cast<int>(rows(ia)), ldc = ocr.nlm;
        for (int k1 = 0; k1 < nk; ++k1)
            for (int k2 = 0; k2 < nk; ++k2) {
                if (ld < nlt || ocr.b[kTT].size() < ocr.index(0, 0, a, k1, k2) + ld * nlt)
                    engine::TERMINATE("DELTOS: the first-order density matrices are smaller than the atom's harmonics.");
                cplx* BB = ocr.b[kBB].data() + ocr.index(0, 0, a, k1, k2);
                cplx* BT = ocr.b[kBT].data() + ocr.index(0, 0, a, k1, k2);
                cplx* TB = ocr.b[kTB].data() + ocr.index(0, 0, a, k1, k2);
                cplx* TT = ocr.b[kTT].data() + ocr.index(0, 0, a, k1, k2);
                // Each k has a slot of 2 nlt rows, B part first and T part after it. With nlt = 4
                // and k1 = 1, xB starts at row 8 and xT at row 12.
                const cplx* xB = at.x.data() + 2 * nlt * uz(k1);
                const cplx* xT = xB + nlt;
                const cplx* yB = at.y.data() + 2 * nlt * uz(k2);
                const cplx* yT = yB + nlt;
                // A B slot is nlt rows long, but only its first basis_rows entries enter the
                // products; T parts use all nlt.
                const int b1 = at.basis_rows[uz(k1)], b2 = at.basis_rows[uz(k2)];
                rank_update(b1, b2, width, xB, ldx, yB, ldx, BB, ldc);
                rank_update(b1, n, width, xB, ldx, yT, ldx, BT, ldc);
                rank_update(n, b2, width, xT, ldx, yB, ldx, TB, ldc);
                rank_update(n, n, width, xT, ldx, yT, ldx, TT, ldc);
            }
    }
    // The storage stays allocated, so the next columns overwrite the old ones from column 0, and a
    // second flush in a row does nothing.
    width = 0;
}

// Counts everything allocated by grow, including room beyond the current width.
std::size_t DensityMatrixColumns::bytes() const {
    std::size_t b = 0;
    for (const Atom& a : atoms) b += sizeof(cplx) * (a.x.size() + a.y.size());
    return b;
}

void InterstitialColumns::grow(int more) {
    const std::size_t cols = uz(width + more);
    // Orbital and wave parts are tested separately because their row counts, nb and len, differ;
    // either may be zero and then takes no room.
    if (o1.size() < uz(nb) * cols) {
        o1.resize(uz(nb) * cols);
        o2.resize(uz(nb) * cols);
    }
    if (x.size() < uz(len) * cols) {
        x.resize(uz(len) * cols);
        y.resize(uz(len) * cols);
    }
}

void InterstitialColumns::flush(OuterProductRecord& rec, std::span<cplx> density, const numkernels::PlaneWaveBox* in_box) {
    if (width <= 0) return;
    if (len > 0 && !in_box) throw std::invalid_argument("DTOSINT: the plane-wave box is missing");
    const std::size_t lz = uz(len);
    // The outer-product record is updated only with keyt set, while the density below is updated
    // whenever there are waves.
    if (keyt && nb > 0) {
        const cplx one(1.0);
        if (len > 0) {
            if (rec.x1.size() < uz(nb) * lz || rec.x2.size() < uz(nb) * lz)
                throw std::invalid_argument("DTOSINT: the outer-product record is shorter than the orbitals' waves");
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, nb, len, width, &one, o1.data(), nb, x.data(), len, &one,
                        rec.x1.data(), nb);
            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, nb, len, width, &one, o2.data(), nb, y.data(), len, &one,
                        rec.x2.data(), nb);
        }
        if (rec.w.size() < uz(nb) * uz(nb))
            throw std::invalid_argument("DTOSINT: the outer-product record is shorter than the orbitals");
        // The row index of w comes from o2 and the column index from o1, the reverse of the order
        // in which the pairs are named.
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, nb, nb, width, &one, o2.data(), nb, o1.data(), nb, &one,
                    rec.w.data(), nb);
    }
    if (len > 0) {
        const numkernels::PlaneWaveBox& box = *in_box;
        // Every element is written by the product (beta 0).
        thread_local std::vector<cplx> z;
        // The buffer is kept per thread and only grows. A longer one left by an earlier call still
        // fits, because len, not the buffer's size, is the leading dimension.
        if (z.size() < lz * lz) z.resize(lz * lz);
        const cplx one(1.0), zero{};
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, len, len, width, &one, x.data(), len, y.data(), len, &zero,
                    z.data(), len);
        // The table serves only if it covers all len waves; otherwise each difference is asked of
        // the box. Its columns are nt long, which may exceed len, hence the separate stride.
        const bool table = box.tabulated >= len && box.differences.size() >= uz(box.tabulated) * uz(box.tabulated);
        const std::size_t nt = uz(box.tabulated);
        // z by rows, so that the sums below run along memory (a copy in
        // tiles; the sums keep their order).
        thread_local std::vector<cplx> rows;
        if (rows.size() < lz * lz) rows.resize(lz * lz);
        constexpr std::size_t tile = 16;
        // The min cuts the last tile: with lz = 20 the tiles cover 0 to 15 and 16 to 19.
        for (std::size_t j0 = 0; j0 < lz; j0 += tile)
            for (std::size_t i0 = 0; i0 < lz; i0 += tile)
                for (std::size_t j = j0; j < std::min(j0 + tile, lz); ++j)
                    for (std::size_t i = i0; i < std::min(i0 + tile, lz); ++i) rows[j + lz * i] = z[i + lz * j];
        for (int i = 0; i < len; ++i) {
            const cplx* zi = rows.data() + lz * uz(i);
            for (int j = 0; j < len; ++j) {
                const int d = table ? box.differences[uz(j) + nt * uz(i)] : box.difference(j, i);
                // A negative index marks a pair with no wave to add to, and its product is
                // dropped.
                if (d < 0) continue;
                if (uz(d) >= density.size())
                    throw std::invalid_argument("DTOSINT: a plane-wave difference beyond the density's waves");
                density[uz(d)] += zi[j];
            }
        }
    }
    width = 0;
}

std::size_t InterstitialColumns::bytes() const { return sizeof(cplx) * (o1.size() + o2.size() + x.size() + y.size()); }

}  // namespace lrt_kernel
