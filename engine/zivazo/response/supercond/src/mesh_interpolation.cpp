/*
 * Carries data known at the reduced points of a q-mesh over to arbitrary k-points. Each k-point
 * gets four weighted mesh corners, and each corner names a stored point and the group operation
 * that leads from it to the corner. The stored atom-pair blocks are turned by that operation in
 * spherical components, given a phase for the atoms' lattice shifts, and summed with the corner
 * weights. The rotation tables must be built beforehand from the same group, in the same operation
 * order as the grid's operation numbers.
 */
#include "supercond/mesh_interpolation.h"

#include "engine/run_stop.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "phonon_ptb/spherical_blocks.h"
#include "settings/pntfile.h"

#include <algorithm>
#include <numbers>
#include <string>

namespace supercond {

// Entry g - 1 of the result belongs to operation g of the group, and the corner tables rely on
// that order. The rotation matrix is looked up under irgrp(g), the operation's number in the
// general rotation table, while atoms and shifts go by g itself.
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

// Computes r(a i, b j) = phase * sum over m, n of conj(W(a, m)) conj(W(b, n)) s(m pi, n pj), where
// pi and pj are the atoms listed for i and j under the operation. r must not overlap s, because
// entries of s are read again for later components.
void rotate_spherical_blocks(std::span<const cplx> s, std::span<cplx> r, int natom, const PairRotation& g,
                             const Vec3d& qc) {
    const double twopi = 2 * std::numbers::pi;
    auto w = [&](int a, int m) { return std::conj(g.W[static_cast<std::size_t>(a + 3 * m)]); };
    for (int j = 1; j <= natom; ++j)
        for (int i = 1; i <= natom; ++i) {
            const auto& di = g.shift[static_cast<std::size_t>(i - 1)];
            const auto& dj = g.shift[static_cast<std::size_t>(j - 1)];
            double phi = 0;
            // Only the difference of the two shifts enters, so a block with i = j has phase 1. For
            // qc = (0.5, 0, 0) and shifts differing by (1, 0, 0), phi is 0.5 and the block changes
            // sign.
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

// The rotation matrices act on spherical components, so the Cartesian blocks are converted before
// the rotation and converted back after it.
std::vector<cplx> rotate_cartesian_blocks(std::span<const cplx> d, int natom, const PairRotation& g, const Vec3d& qc) {
    std::vector<cplx> s(d.size()), r(d.size()), out(d.size());
    phonon_ptb::DYN_SPHTRANS(d, s, natom);
    rotate_spherical_blocks(s, r, natom, g, qc);
    phonon_ptb::DYN_TRANSMAT(r, out, natom);
    return out;
}

// Divisions, point map, operation map and tetrahedron corners must come from the same mesh, so one
// flag selects all four.
tetrahedra::ReciprocalGrid pnt_grid(const zivazo::QPointRecord& pnt, PntMesh which, const std::array<Vec3d, 3>& rlat,
                                    const std::array<Vec3d, 3>& kbas) {
    const bool coarse = which == PntMesh::coarse;
    tetrahedra::ReciprocalGrid grid;
    grid.b = rlat;
    grid.generators = kbas;
    grid.n = coarse ? pnt.ncdiv : pnt.nqdiv;
    grid.t1 = coarse ? pnt.cmap.v : pnt.qmap.v;
    grid.t2 = coarse ? pnt.cops.v : pnt.qops.v;
    grid.corners = coarse ? pnt.ctetra : pnt.qtetra;
    return grid;
}

namespace {

// Sum over the corners of every k-point of w times the corner's rotated
// data (`slot` values per k-point).
template <class Rotate>
std::vector<cplx> mix_corners(std::span<const Vec3d> kpoints, const tetrahedra::ReciprocalGrid& grid, std::size_t files,
                              std::size_t group, std::size_t slot, Rotate rotated) {
    std::vector<cplx> out(slot * kpoints.size());
    for (std::size_t ik = 0; ik < kpoints.size(); ++ik) {
        // Corner numbers and operation numbers count from 1 and are lowered by one for the
        // callback. Corner number 0 marks a corner that contributes nothing.
        const auto corner = tetrahedra::TTR_INTPNT(kpoints[ik], grid);
        for (std::size_t m = 0; m < 4; ++m) {
            const int c = corner.c1[m], g = corner.c2[m];
            if (c == 0) continue;
            // The tables come from the run's own mesh reduction, so a number
            // outside them is a fault of this code, not of the input.
            if (c < 0 || static_cast<std::size_t>(c) > files || g < 1 || static_cast<std::size_t>(g) > group)
                engine::stop_in("SUP_READDYN", {"Corner point " + std::to_string(c) + " or operation " +
                                                std::to_string(g) + " lies outside the q-mesh tables."});
            const std::vector<cplx> r = rotated(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(g - 1));
            for (std::size_t e = 0; e < slot; ++e) out[slot * ik + e] += corner.w[m] * r[e];
        }
    }
    return out;
}

}  // namespace

std::vector<cplx> interpolate_pair_blocks(std::span<const std::vector<cplx>> files, std::span<const Vec3d> points,
                                          std::span<const Vec3d> kpoints, const tetrahedra::ReciprocalGrid& grid,
                                          std::span<const PairRotation> group, int natom) {
    const std::size_t block = static_cast<std::size_t>(9 * natom * natom);
    // points[c] is the q-point at which files[c] was computed. The phase is taken there and not at
    // the k-point being interpolated.
    return mix_corners(kpoints, grid, files.size(), group.size(), block, [&](std::size_t c, std::size_t g) {
        return rotate_cartesian_blocks(files[c], natom, group[g], points[c]);
    });
}

std::vector<std::vector<cplx>> harmonic_rotations(const harmonics::RotationData& rot,
                                                  const numkernels::SpaceGroup& group, int L, int kind) {
    // Each operation owns a column of the matrix entries for l = 0..L plus one leading element,
    // which keeps the entries numbered from 1.
    const std::size_t col = static_cast<std::size_t>(harmonics::lblock_length(L) + 1);
    std::vector<cplx> tmat(col * harmonics::MAX_GROUP_ELEMENTS);
    harmonics::LIB_TBTRANSCUB(tmat, L, kind, rot, group.IRGRP);
    std::vector<std::vector<cplx>> out;
    for (int g = 1; g <= group.NGRP; ++g) {
        // Columns stand under the general operation number, and the result is put into group
        // order. If the third operation has irgrp 7, its column starts at 6 * col and becomes
        // entry 2.
        const auto first = tmat.begin() + static_cast<std::ptrdiff_t>(col * static_cast<std::size_t>(group.irgrp(g) - 1));
        out.emplace_back(first, first + static_cast<std::ptrdiff_t>(col));
    }
    return out;
}

// The T slices turn only in their atoms and components. The W slices turn in their harmonic
// indexes as well, apart from slice 0, which lies before the first l block. u is one entry of
// harmonic_rotations made for the same operation as g and the same L.
RotatedCoupling rotate_coupling(const CouplingFileData& f, int natom, int L, const PairRotation& g,
                                std::span<const cplx> u, const Vec3d& qc) {
    const std::size_t block = static_cast<std::size_t>(9 * natom * natom);
    const int K = harmonics::lblock_length(L);
    std::vector<cplx> s(block), r(block);
    // every slice: to spherical components, components and atoms rotated
    auto rotate_slices = [&](const std::vector<cplx>& in, std::size_t slices) {
        std::vector<cplx> out(in.size());
        for (std::size_t h = 0; h < slices; ++h) {
            const std::span<const cplx> slice(in.data() + block * h, block);
            phonon_ptb::DYN_SPHTRANS(slice, s, natom);
            rotate_spherical_blocks(s, std::span<cplx>(out.data() + block * h, block), natom, g, qc);
        }
        return out;
    };
    // Each slice is copied to r first, because the result is written over the place it came from.
    // s and r are shared by all slices, so these loops cannot be run in parallel as they stand.
    auto to_cartesian = [&](std::vector<cplx>& v, std::size_t slices) {
        for (std::size_t h = 0; h < slices; ++h) {
            std::copy_n(v.data() + block * h, block, r.begin());
            phonon_ptb::DYN_TRANSMAT(r, std::span<cplx>(v.data() + block * h, block), natom);
        }
    };
    RotatedCoupling out;
    out.T = rotate_slices(f.T, 4);
    to_cartesian(out.T, 4);
    const std::vector<cplx> x = rotate_slices(f.W, static_cast<std::size_t>(K + 1));
    // the harmonic index of block l: R_l(m1, m2) = sum conj(U(m1, m3)) X_l(m3, m4) U(m2, m4)
    out.W = x;
    for (int l = 0; l <= L; ++l) {
        // Block l starts at slice o and fills n * n slices with the first index running fastest.
        // For L = 2 the blocks hold 1 + 9 + 25 = 35 slices.
        const int n = 2 * l + 1, o = 1 + harmonics::lblock_offset(l);
        auto U = [&](int p, int q) { return u[static_cast<std::size_t>(o + p + n * q)]; };
        for (std::size_t e = 0; e < block; ++e)
            for (int m1 = 0; m1 < n; ++m1)
                for (int m2 = 0; m2 < n; ++m2) {
                    // Sums read x and results go to out.W, because every element of a block needs
                    // all the unrotated slices of that l.
                    cplx sum = 0;
                    for (int m3 = 0; m3 < n; ++m3)
                        for (int m4 = 0; m4 < n; ++m4)
                            sum += std::conj(U(m1, m3)) * x[e + block * static_cast<std::size_t>(o + m3 + n * m4)] * U(m2, m4);
                    out.W[e + block * static_cast<std::size_t>(o + m1 + n * m2)] = sum;
                }
    }
    to_cartesian(out.W, static_cast<std::size_t>(K + 1));
    return out;
}

// W and T travel as one slot per k-point, so corners are searched and couplings rotated once for
// both. The harmonics list must match group entry by entry, as the same g indexes both.
RotatedCoupling interpolate_coupling(std::span<const CouplingFileData> files, std::span<const Vec3d> points,
                                     std::span<const Vec3d> kpoints, const tetrahedra::ReciprocalGrid& grid,
                                     std::span<const PairRotation> group, std::span<const std::vector<cplx>> harmonics,
                                     int natom, int L) {
    const std::size_t block = static_cast<std::size_t>(9 * natom * natom);
    // For natom = 2 and L = 2, block is 36, nw is 36 * 36 = 1296 and nt is 144. The parameter
    // named harmonics does not hide the namespace, since lookup before :: ignores variables.
    const std::size_t nw = block * static_cast<std::size_t>(harmonics::lblock_length(L) + 1), nt = 4 * block;
    const auto both = mix_corners(kpoints, grid, files.size(), group.size(), nw + nt, [&](std::size_t c, std::size_t g) {
        auto r = rotate_coupling(files[c], natom, L, group[g], harmonics[g], points[c]);
        r.W.insert(r.W.end(), r.T.begin(), r.T.end());
        return r.W;
    });
    RotatedCoupling out;
    for (std::size_t ik = 0; ik < kpoints.size(); ++ik) {
        // The cut at nw must follow the order of joining above, W before T.
        const auto first = both.begin() + static_cast<std::ptrdiff_t>((nw + nt) * ik);
        out.W.insert(out.W.end(), first, first + static_cast<std::ptrdiff_t>(nw));
        out.T.insert(out.T.end(), first + static_cast<std::ptrdiff_t>(nw), first + static_cast<std::ptrdiff_t>(nw + nt));
    }
    return out;
}

}  // namespace supercond
