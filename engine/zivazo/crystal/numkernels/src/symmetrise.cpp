/*
 * Symmetrises local matrices over the space group: each atom's l-block becomes the average, times
 * wgt, of the rotated blocks of its image atoms. The two entry points share one routine and differ
 * only in whether the orbital and spin rotations are conjugated. Contributions are gathered in wrk
 * while a stays unchanged, and a is overwritten at the end. The group must already hold its
 * elements, atom images and spin matrices.
 */
#include "numkernels/symmetrise.h"

#include <stdexcept>

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

namespace numkernels {

namespace {

struct SpinBlock {
    int sigma1, sigma2;  // spins of the block
    int spin, kind;      // its slot in the set
};

// Kind 1 holds the spin-diagonal blocks and kind 2, present when norbs is 2, pairs a spin with its
// opposite. With nspin = 2 and norbs = 2 the order is (1,1), (2,2), (1,2), (2,1).
std::vector<SpinBlock> stored_blocks(const LocalMatrixShape& s) {
    std::vector<SpinBlock> blocks;
    for (int kind = 1; kind <= s.norbs; ++kind)
        for (int spin = 1; spin <= s.nspin; ++spin)
            blocks.push_back({spin, kind == 1 ? spin : s.nspin + 1 - spin, spin, kind});
    return blocks;
}

// An l beyond the atom's shell list counts as not correlated, so the lists may be shorter than
// lmax + 1.
bool correlated(const LocalMatrixShape& s, int atom, int l) {
    const auto& shells = s.icorsh[static_cast<std::size_t>(atom - 1)];
    return static_cast<std::size_t>(l) < shells.size() && shells[static_cast<std::size_t>(l)] != 0;
}

int lmax_of(const LocalMatrixShape& s, int atom) {
    return s.sort_lmax[static_cast<std::size_t>(s.atom_sort[static_cast<std::size_t>(atom - 1)] - 1)];
}

void symmetrise(const harmonics::RotationData& rot, const SpaceGroup& group, const LocalMatrixShape& s,
                std::span<cplx> a, std::span<cplx> wrk, double wgt, const std::function<void()>& check_abort,
                bool conjugated) {
    // Called once, before a or wrk is touched, and not again inside the loops.
    if (check_abort) check_abort();
    // Atoms read the input blocks of other atoms, so writing into a during the gather would feed
    // finished results back into the sum.
    if (a.size() < s.size() || wrk.size() < s.size() || a.data() == wrk.data())
        throw std::invalid_argument("VUR_BLKACC: A and WRK must be distinct arrays of the set's size");
    if (group.NGRP < 1)
        engine::stop_in(conjugated ? "VUR_BLKACC2" : "VUR_BLKACC1",
                        {"The space group has no elements; it must be set up before symmetrising."});
    // Checked for all atoms before the first write, so this failure leaves both arrays as they
    // were.
    for (int atom = 1; atom <= s.natom; ++atom)
        if (harmonics::lblock_length(lmax_of(s, atom)) > s.nlmbg)
            throw std::invalid_argument("VUR_BLKACC: LMXSRT beyond the l-blocked length NLMBG");

    // Only the length each atom uses is cleared; wrk beyond it is not touched.
    const auto blocks = stored_blocks(s);
    for (const auto& b : blocks)
        for (int atom = 1; atom <= s.natom; ++atom)
            for (int e = 0; e < harmonics::lblock_length(lmax_of(s, atom)); ++e)
                wrk[s.index(e, atom, b.spin, b.kind)] = 0.0;

    std::vector<cplx> rotated;
    for (int g = 1; g <= group.NGRP; ++g) {
        const auto d_all = rot.u(group.irgrp(g));
        auto spin_u = [&](int s1, int s2) { return group.uspingrp(s1, s2, g); };
        for (int atom = 1; atom <= s.natom; ++atom) {
            if (s.icorat[static_cast<std::size_t>(atom - 1)] == 0) continue;
            // The gather runs from the image atom into this one, using this atom's l range for
            // both, so the two need the same shell layout.
            const int source = group.ipatom(atom, g);
            for (int l = 0; l <= lmax_of(s, atom); ++l) {
                if (!correlated(s, atom, l)) continue;
                const int n = 2 * l + 1;
                const int off = harmonics::lblock_offset(l);
                auto dm = [&](int m1, int m2) {
                    const cplx v = d_all[static_cast<std::size_t>(harmonics::lblock_index(l, m1, m2))];
                    return conjugated ? std::conj(v) : v;
                };
                // X = D S D^+ (or conj(D) S D^T) for every stored input block.
                rotated.assign(blocks.size() * static_cast<std::size_t>(n * n), 0.0);
                // The orbital rotation does not depend on the output spins, so it is done once per
                // input block and reused for every output block below.
                for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
                    cplx* x = rotated.data() + bi * static_cast<std::size_t>(n * n);
                    for (int m1 = -l; m1 <= l; ++m1)
                        for (int m2 = -l; m2 <= l; ++m2) {
                            cplx sum = 0.0;
                            for (int h = -l; h <= l; ++h)
                                for (int e = -l; e <= l; ++e)
                                    sum += dm(m1, h) *
                                           a[s.index(off + (h + l) + n * (e + l), source, blocks[bi].spin,
                                                     blocks[bi].kind)] *
                                           std::conj(dm(m2, e));
                            // The first index runs fastest, as in a: for l = 1, m1 = 0 and m2 = 1
                            // land at 1 + 3 * 2 = 7.
                            x[(m1 + l) + n * (m2 + l)] = sum;
                        }
                }
                for (const auto& out : blocks) {
                    for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
                        const auto& in = blocks[bi];
                        // The left spin index transforms with U and the right one with its
                        // conjugate, matching D on the left and its adjoint on the right. With a
                        // unit spin matrix only the input block with the same spins gets a nonzero
                        // weight.
                        cplx u1 = spin_u(out.sigma1, in.sigma1);
                        cplx u2 = std::conj(spin_u(out.sigma2, in.sigma2));
                        if (conjugated) {
                            u1 = std::conj(u1);
                            u2 = std::conj(u2);
                        }
                        const cplx weight = u1 * u2;
                        if (weight == cplx(0.0, 0.0)) continue;
                        const cplx* x = rotated.data() + bi * static_cast<std::size_t>(n * n);
                        for (int k = 0; k < n * n; ++k) wrk[s.index(off + k, atom, out.spin, out.kind)] += weight * x[k];
                    }
                }
            }
        }
    }

    // NGRP is at least 1 here because of the check above. With 48 elements and wgt = 1 each
    // contribution counts 1/48.
    const double scale = wgt / group.NGRP;
    for (int atom = 1; atom <= s.natom; ++atom) {
        // The skips must match those of the gather: wrk holds zeros for uncorrelated atoms and
        // shells, and copying them would wipe entries of a that are meant to keep their input
        // values.
        if (s.icorat[static_cast<std::size_t>(atom - 1)] == 0) continue;
        for (int l = 0; l <= lmax_of(s, atom); ++l) {
            if (!correlated(s, atom, l)) continue;
            const int off = harmonics::lblock_offset(l);
            for (const auto& b : blocks)
                for (int k = 0; k < (2 * l + 1) * (2 * l + 1); ++k)
                    a[s.index(off + k, atom, b.spin, b.kind)] = wrk[s.index(off + k, atom, b.spin, b.kind)] * scale;
        }
    }
}

}  // namespace

void VUR_BLKACC1(const harmonics::RotationData& rot, const SpaceGroup& group, const LocalMatrixShape& shape,
                 std::span<cplx> a, std::span<cplx> wrk, double wgt, const std::function<void()>& check_abort) {
    symmetrise(rot, group, shape, a, wrk, wgt, check_abort, false);
}

// Equivalent, for the real wgt, to conjugating a, applying VUR_BLKACC1 and conjugating the result.
void VUR_BLKACC2(const harmonics::RotationData& rot, const SpaceGroup& group, const LocalMatrixShape& shape,
                 std::span<cplx> a, std::span<cplx> wrk, double wgt, const std::function<void()>& check_abort) {
    symmetrise(rot, group, shape, a, wrk, wgt, check_abort, true);
}

}  // namespace numkernels
