#pragma once
// The k-mesh sums of the chi(q, w) task for one q-point and one frequency:
// HIQ_INTHIQ adds the tetrahedron weights of the WGTFILE over the star of q
// and the irreducible k-points; HIQ_SUMHIQ then averages the harmonic and
// tensor parts over the operations that keep q.

#include "chiq/hiq_arrays.h"

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace lrt_chi {
class WgtFileReader;
}

namespace chiq {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

// The star of the current q as the sums read it.
struct StarPairs {
    int nstar = 0;                  // star members (one WGTFILE record block each)
    std::vector<Vec3> kpt;          // irreducible k-points, Cartesian (2 pi / a)
    // flag(c, k) at (c - 1) + nstar (k - 1); negative: the pair is skipped.
    std::vector<int> flag;
    // R^-1 v for the first operation of star member c.
    std::function<Vec3(int c, const Vec3& v)> carry;
    // M(i, j) at i + 3 j: t_j = sum_i M(i, j) v_i are the coordinates of v
    // in steps of the tetrahedron mesh.
    std::array<double, 9> frac{};
};

// HIQ_INTHIQ(IQ, J): q Cartesian, w = the J-th mesh frequency.  The file
// must hold the records of this q and w; a point k' = R^-1 k or k' + q off
// the tetrahedron mesh stops the run ("<HIQ_INTHIQ>:: K-POINT IS NOT ON GRID").
void HIQ_INTHIQ(HiqArrays& hiq, int iq, int j, const Vec3& q, double w, const StarPairs& star,
                const lrt_chi::WgtFileReader& file);

// The operations a q-point's results are averaged over and their matrices.
struct QSymmetry {
    // Rotation-table slot of each operation (from 1; at least one).
    std::vector<int> slots;
    // harm_trans(0:nharm, slot) at h + (nharm + 1)(slot - 1): the harmonic
    // transformation of LIB_TBTRANSCUB.
    std::span<const cplx> harm_trans;
    // The l = 1 block R(nu, mu), nu, mu = -1..1, at (nu + 1) + 3 (mu + 1).
    std::function<std::array<cplx, 9>(int slot)> rotl1;
};

// HIQ_SUMHIQ(IQ, J): replaces the (IQ, J) slices of the harmonic and tensor
// parts by their averages over the operations; an empty operation list
// stops the run.
void HIQ_SUMHIQ(HiqArrays& hiq, int iq, int j, const QSymmetry& sym);

// Block element (r, c), r, c = 0..2l, of the harmonic index h(l; r, c).
constexpr int harmonic_index(int l, int r, int c) { return l * (2 * l - 1) * (2 * l + 1) / 3 + 1 + r + (2 * l + 1) * c; }

}  // namespace chiq
