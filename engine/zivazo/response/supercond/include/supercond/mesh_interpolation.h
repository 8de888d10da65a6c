#pragma once
// The per-q-point matrices of the phonon runs spread over the k-mesh: every
// k-point lies in a tetrahedron of the coarse q-mesh, each corner of which is
// the image of a point with a file under a group operation; the file matrix
// is rotated onto the corner and the four corners are mixed with the
// point's linear-interpolation weights.
//
// The matrices are (3, natom, 3, natom) Cartesian blocks in the convention
//   D(a, i, b, j; q) = sum_L Phi_ab(atom i in cell 0; atom j in cell L) exp(-2 pi i q.L),
// q in units of 2 pi / a and L in units of a.  A group element g maps x to
// M(x - t) and atom i to M(tau_i - t) = tau_P(i) + Delta_i (its atom table and
// lattice shifts), and the mesh node k is the image of its point q_c with
// M k = q_c.  Then
//   D(k)_ij = exp(2 pi i q_c.(Delta_j - Delta_i)) M^T D(q_c)_P(i)P(j) M,
// which in spherical components (m = -1, 0, +1) reads
//   R(a, i, b, j) = phase sum_mn conj(W(a, m)) conj(W(b, n)) S(m, P(i), n, P(j))
// with W the l = 1 block of the group element's harmonics rotation.

#include "supercond/qpoint_files.h"
#include "tetrahedra/point_location.h"

#include <array>
#include <complex>
#include <span>
#include <vector>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}
namespace zivazo {
struct QPointRecord;
}

namespace supercond {

using cplx = std::complex<double>;

// What the rotation of one corner takes from a group element.
struct PairRotation {
    std::array<cplx, 9> W{};       // W(a, m) at a + 3 m, the l = 1 block of the element's rotation
    std::vector<int> atom;         // P(i), i = 1..natom, from 1
    std::vector<Vec3d> shift;      // Delta_i, units of a
};

// One entry per element of the space group, in its order.
std::vector<PairRotation> pair_rotations(const harmonics::RotationData& rot, const numkernels::SpaceGroup& group);

// The rotation of the spherical blocks S of the matrix at q_c onto the
// corner: R as above.  `s` and `r` hold 9 natom^2 values and must not overlap.
void rotate_spherical_blocks(std::span<const cplx> s, std::span<cplx> r, int natom, const PairRotation& g,
                             const Vec3d& qc);

// The Cartesian matrix d of q_c rotated onto the corner: to spherical
// components, rotated, and back.
std::vector<cplx> rotate_cartesian_blocks(std::span<const cplx> d, int natom, const PairRotation& g, const Vec3d& qc);

// A q-mesh of PNTFILE as the point location takes it: its tables and the
// structure's reciprocal cell (the spans point into `pnt`).  The coarse mesh
// carries the PHNFILE points, the fine one (the k-mesh of the supra run)
// the EPIFILE points.
enum class PntMesh { coarse, fine };
tetrahedra::ReciprocalGrid pnt_grid(const zivazo::QPointRecord& pnt, PntMesh which, const std::array<Vec3d, 3>& rlat,
                                    const std::array<Vec3d, 3>& kbas);

// The matrices of every k-point: `files` holds one matrix per point of the
// mesh (`points`, the q_c of the rotation), in their order; corners without
// a point (table entry 0) are left out.  The point location's failures stop
// the run.
std::vector<cplx> interpolate_pair_blocks(std::span<const std::vector<cplx>> files, std::span<const Vec3d> points,
                                          std::span<const Vec3d> kpoints, const tetrahedra::ReciprocalGrid& grid,
                                          std::span<const PairRotation> group, int natom);

// The harmonics rotation of every group element, K + 1 entries each in the
// channel layout (entry 0, then block l's element (m, n) at
// 1 + lblock_offset(l) + m + n (2l + 1)): the column of the element's
// rotation-table entry built by LIB_TBTRANSCUB for harmonics of kind `kind`.
std::vector<std::vector<cplx>> harmonic_rotations(const harmonics::RotationData& rot,
                                                  const numkernels::SpaceGroup& group, int L, int kind);

// The coupling and transport data of q_c (one EPIFILE) rotated onto the
// corner: every slice's component and atom indices as for the dynamical
// matrix, and the harmonic index of block l as conj(U) X U^T.
struct RotatedCoupling {
    std::vector<cplx> W, T;
};
RotatedCoupling rotate_coupling(const CouplingFileData& f, int natom, int L, const PairRotation& g,
                                std::span<const cplx> u, const Vec3d& qc);

// The coupling (K + 1 slices) and transport (4 slices) data of every
// k-point, k-point slowest, from one EPIFILE per point of the mesh.
RotatedCoupling interpolate_coupling(std::span<const CouplingFileData> files, std::span<const Vec3d> points,
                                     std::span<const Vec3d> kpoints, const tetrahedra::ReciprocalGrid& grid,
                                     std::span<const PairRotation> group, std::span<const std::vector<cplx>> harmonics,
                                     int natom, int L);

}  // namespace supercond
