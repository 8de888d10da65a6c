/*
 * Carries 3 by 3 atom-pair blocks from the irreducible points of a coarse mesh to arbitrary
 * k-points. The rotations from pair_rotations and the mesh from coarse_grid are prepared first.
 * For each k-point, interpolate_pair_blocks then looks up the corners of the enclosing
 * tetrahedron, rotates the stored matrix of each used corner and adds it with its weight. Corner
 * numbers index files and points alike, so both lists must have the same order.
 */
#include "supercond/mesh_interpolation.h"

#include "engine/run_stop.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "phonon_ptb/spherical_blocks.h"
#include "settings/pntfile.h"

#include <numbers>
#include <string>

namespace supercond {

// Operation g ends up at index g - 1, and within it atom i at index i - 1. Later lookups subtract
// one from their 1-based numbers accordingly.
std::vector<PairRotation> pair_rotations(const harmonics::RotationData& rot, const numkernels::SpaceGroup& group) {
    std::vector<PairRotation> out;
    for (int g = 1; g <= group.NGRP; ++g) {
        PairRotation p;
        const auto u = rot.u(group.irgrp(g));
        for (std::size_t k = 0; k < 9; ++k) p.W[k] = u[1 + k];  // elements 2..10: the l = 1 block
        for (int i = 1; i <= group.natom; ++i) {
            p.atom.push_back(group.ipatom(i, g));
            p.shift.push_back(group.rdc(i, g));
        }
        out.push_back(std::move(p));
    }
    return out;
}

// The block of pair (i, j) is built from the source block of the image pair (pi, pj), with the
// conjugated l = 1 matrix applied to both component indices. Source and result must be separate
// storage, because a block already written may still be needed as a source.
void rotate_spherical_blocks(std::span<const cplx> s, std::span<cplx> r, int natom, const PairRotation& g,
                             const Vec3d& qc) {
    const double twopi = 2 * std::numbers::pi;
    auto w = [&](int a, int m) { return std::conj(g.W[static_cast<std::size_t>(a + 3 * m)]); };
    for (int j = 1; j <= natom; ++j)
        for (int i = 1; i <= natom; ++i) {
            const auto& di = g.shift[static_cast<std::size_t>(i - 1)];
            const auto& dj = g.shift[static_cast<std::size_t>(j - 1)];
            double phi = 0;
            // Only the difference of the two shifts counts, so blocks with i = j get phase 1. A
            // sum of 0.5 gives the factor -1.
            for (std::size_t x = 0; x < 3; ++x) phi += qc[x] * (dj[x] - di[x]);
            const cplx phase = std::polar(1.0, twopi * phi);
            const int pi = g.atom[static_cast<std::size_t>(i - 1)], pj = g.atom[static_cast<std::size_t>(j - 1)];
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a) {
                    cplx sum = 0;
                    for (int n = 0; n < 3; ++n)
                        for (int m = 0; m < 3; ++m) sum += w(a, m) * w(b, n) * s[pair_index(m, pi, n, pj, natom)];
                    r[pair_index(a, i, b, j, natom)] = phase * sum;
                }
        }
}

// The rotation matrices act on spherical components, so the blocks are converted, rotated and
// converted back.
std::vector<cplx> rotate_cartesian_blocks(std::span<const cplx> d, int natom, const PairRotation& g, const Vec3d& qc) {
    std::vector<cplx> s(d.size()), r(d.size()), out(d.size());
    phonon_ptb::DYN_SPHTRANS(d, s, natom);
    rotate_spherical_blocks(s, r, natom, g, qc);
    phonon_ptb::DYN_TRANSMAT(r, out, natom);
    return out;
}

tetrahedra::ReciprocalGrid coarse_grid(const zivazo::QPointRecord& pnt, const std::array<Vec3d, 3>& rlat,
                                       const std::array<Vec3d, 3>& kbas) {
    tetrahedra::ReciprocalGrid grid;
    grid.b = rlat;
    grid.generators = kbas;
    grid.n = pnt.ncdiv;
    grid.t1 = pnt.cmap.v;
    grid.t2 = pnt.cops.v;
    grid.corners = pnt.ctetra;
    return grid;
}

// The result keeps all blocks of one k-point together: for two atoms a block has 36 numbers, and
// the third k-point starts at index 72.
std::vector<cplx> interpolate_pair_blocks(std::span<const std::vector<cplx>> files, std::span<const Vec3d> points,
                                          std::span<const Vec3d> kpoints, const tetrahedra::ReciprocalGrid& coarse,
                                          std::span<const PairRotation> group, int natom) {
    const std::size_t block = static_cast<std::size_t>(9 * natom * natom);
    std::vector<cplx> out(block * kpoints.size());
    for (std::size_t ik = 0; ik < kpoints.size(); ++ik) {
        const auto corner = tetrahedra::TTR_INTPNT(kpoints[ik], coarse);
        for (std::size_t m = 0; m < 4; ++m) {
            const int c = corner.c1[m], g = corner.c2[m];
            // Corner number 0 marks an unused corner, which adds nothing. It has to be skipped
            // before the range check, which would otherwise let it through to index c - 1.
            if (c == 0) continue;
            // The tables come from the run's own mesh reduction, so a number
            // outside them is a fault of this code, not of the input.
            if (c < 0 || static_cast<std::size_t>(c) > files.size() || g < 1 || static_cast<std::size_t>(g) > group.size())
                engine::stop_in("SUP_READDYN", {"Corner point " + std::to_string(c) + " or operation " +
                                                std::to_string(g) + " lies outside the coarse q-mesh tables."});
            // The phase uses the irreducible point the matrix belongs to, not the k-point being
            // filled.
            const auto rotated = rotate_cartesian_blocks(files[static_cast<std::size_t>(c - 1)], natom,
                                                         group[static_cast<std::size_t>(g - 1)],
                                                         points[static_cast<std::size_t>(c - 1)]);
            for (std::size_t e = 0; e < block; ++e) out[block * ik + e] += corner.w[m] * rotated[e];
        }
    }
    return out;
}

}  // namespace supercond
