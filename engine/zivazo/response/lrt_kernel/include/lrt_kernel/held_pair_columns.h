#pragma once
// The band-pair sums end in rank updates C += X Y^T of a few columns per
// k-point (two per occupied state): products of a handful of columns that
// BLAS runs far below its speed, and, in the interstitial half, a scatter
// of the whole plane-wave square onto the density's waves per k-point.
// The sums are linear in the columns, so the columns of several k-points
// are kept here side by side and summed by one wide product (and one
// scatter) when enough have gathered or the sums are read: the same terms,
// added in another order (the last bits may differ).

#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/interstitial_density.h"
#include "lrt_kernel/sphere_density.h"
#include "numkernels/plane_wave_convolution.h"

#include <cstddef>
#include <span>
#include <vector>

namespace lrt_kernel {

// The columns a k-point adds to one block set of a wide sum: `width` more
// columns of every operand, appended after those held.
inline constexpr int kHeldColumns = 128;  // columns gathered before a flush

// DELTOS's columns for the first-order density matrices of one spin pair:
// per atom x = [ck, dk] and y = [dq, -q] by state, the rows of each radial
// function k its basis block (nlt, zero outside the basis) then its wave
// block (nlt), k after k.  BB(k1, k2) += xB(k1) yB(k2)^T, BT += xB yT^T,
// TB += xT yB^T, TT += xT yT^T, the basis sides over the rows up to the
// last harmonic of k's basis only: beyond it they hold zeros, which would
// add nothing.
struct DensityMatrixColumns {
    struct Atom {
        int nlt = 0;
        std::vector<int> basis_rows;  // by radial function k: the rows up to its basis's last harmonic
        std::vector<cplx> x, y;        // 2 nk nlt rows by column
    };
    int nk = 0, width = 0;
    std::vector<Atom> atoms;  // by atom from 0

    std::size_t rows(std::size_t a) const { return 2 * static_cast<std::size_t>(nk) * static_cast<std::size_t>(atoms[a].nlt); }
    // Room for `more` columns after those held.
    void grow(int more);
    // The same atoms, radial functions and basis rows.
    bool same_shape(const DensityMatrixColumns& other) const;
    // The held columns into ocr; nothing held afterwards.
    void flush(FirstOrderDensityMatrices& ocr);
    std::size_t bytes() const;
};

// DTOSINT's columns for the products' record and the interstitial density
// of one spin pair: o1 = [doq, -pq], o2 = [k, dok] (nb rows) and
// x = [p, dpk], y = [dpq, -q] (len plane waves) by state.  x1 += o1 x^T,
// x2 += o2 y^T and w += o2 o1^T with the Taylor key on; the density takes
// x y^T on the differences of the plane waves.
struct InterstitialColumns {
    int nb = 0, len = 0, width = 0;
    bool keyt = false;
    std::vector<cplx> o1, o2, x, y;

    // Room for `more` columns after those held.
    void grow(int more);
    // The held columns into rec (Taylor key on) and onto density's waves by
    // the differences of box; nothing held afterwards.
    void flush(OuterProductRecord& rec, std::span<cplx> density, const numkernels::PlaneWaveBox* box);
    std::size_t bytes() const;
};

}  // namespace lrt_kernel
