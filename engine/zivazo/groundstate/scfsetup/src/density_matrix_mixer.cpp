/*
 * Mixes the pair density matrix with Broyden's method and rebuilds what the mixing vector leaves
 * out. MIXDEN packs the blocks of the independent pairs into one vector, lets MIX_BROYKERN mix it
 * against the history file, writes the result back, regenerates the symmetry-related pairs and
 * then derives the on-site copy and the charges. Step number and restart flag live in a
 * BroydenCycle that outlasts the call, so a mode 1 call, which stores the input, has to come
 * before the first mode 2 call, which takes a step. symmetrise_pairs stands apart and averages
 * over the whole group.
 */
#include "scfsetup/density_matrix_mixer.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <ostream>

namespace scfsetup {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The l-blocked position of element (m, m') of block l: the blocks below l
// hold l(2l-1)(2l+1)/3 elements, m fastest.
std::size_t lblock(int l, int m, int mp) {
    // The division is exact. For l = 2 the blocks below take 2*3*5/3 = 10 places (1 + 9), so m =
    // -1, m' = 0 lands at 10 + 1 + 5*2 = 21.
    return at(l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) + (2 * l + 1) * (mp + l));
}
// Equals the start lblock would give to block lmax + 1: lmax = 2 gives 3*5*7/3 = 35 = 1 + 9 + 25.
int lblocked_size(int lmax) { return (lmax + 1) * (2 * lmax + 1) * (2 * lmax + 3) / 3; }

// Calls f(a, p, l1, l2, s, o) for every block of the vector, in its order.
template <class F>
void for_each_block(const DensityMatrixPairs& q, F&& f) {
    // This nesting fixes the layout of the mixing vector, and so of the records in the history
    // file. Changing it while a history is in use would mix unrelated elements.
    for (int o = 0; o < q.norbs; ++o)
        for (int s = 0; s < q.nspin; ++s)
            for (int a = 0; a < q.natom; ++a) {
                if (q.lmaxb[at(a)] < 0) continue;
                for (std::size_t p = 0; p < q.nbatom[at(a)].size(); ++p) {
                    // Only pairs of type 1 enter the vector. Those of type -1 are images of them
                    // and are filled in by regenerate_symmetric_pairs.
                    if (q.nbtype[at(a)][p] != 1) continue;
                    const int b = q.nbatom[at(a)][p];
                    for (int l1 = 0; l1 <= q.lmaxb[at(a)]; ++l1) {
                        if (!q.orbmask[at(a)][at(l1)]) continue;
                        for (int l2 = 0; l2 <= q.lmaxb[at(b)]; ++l2)
                            if (q.orbmask[at(b)][at(l2)]) f(a, static_cast<int>(p), l1, l2, s, o);
                    }
                }
            }
}

}  // namespace

// Both arrays start at zero. dhub has room for the l-diagonal blocks up to lmax only, while dmat
// holds full nlm x nlm blocks for each pair.
DensityMatrix::DensityMatrix(int nlm_, int natom_, int npair_, int nspin_, int norbs_, int lmax_)
    : nlm(nlm_), natom(natom_), npair(npair_), nspin(nspin_), norbs(norbs_), lmax(lmax_),
      dmat(static_cast<std::size_t>(nlm_ * nlm_ * natom_ * npair_ * nspin_ * norbs_)),
      dhub(static_cast<std::size_t>(lblocked_size(lmax_) * natom_ * nspin_ * norbs_)) {}


std::size_t DensityMatrix::hub_index(int l, int m, int mp, int a, int s, int o) const {
    return lblock(l, m, mp) + static_cast<std::size_t>(lblocked_size(lmax)) * static_cast<std::size_t>(a + natom * (s + nspin * o));
}

cplx& DensityMatrix::hub(int l, int m, int mp, int a, int s, int o) { return dhub[hub_index(l, m, mp, a, s, o)]; }

namespace {

// The orbital block l1 x l2 of pair (a, p) in block (s, o) turned by
// rotation r, R1^H D R2, element (n1, n2) at n1 + l1 + (2 l1 + 1)(n2 + l2).
void rotated_block(const DensityMatrixPairs& q, const DensityMatrix& dm, int r, int a, int p, int l1, int l2, int s, int o,
                   std::vector<cplx>& x) {
    const int w1 = 2 * l1 + 1;
    x.assign(at(w1 * (2 * l2 + 1)), cplx{});
    for (int n2 = -l2; n2 <= l2; ++n2)
        for (int n1 = -l1; n1 <= l1; ++n1) {
            cplx sum = 0.0;
            // A double sum for each element, over the source block only. The index l*l + l + m
            // counts from 0, so l = 1 covers 1..3 and l = 2 covers 4..8.
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int m2 = -l2; m2 <= l2; ++m2)
                    sum += std::conj(q.u(r, l1, m1, n1)) * dm.at(l1 * l1 + l1 + m1, l2 * l2 + l2 + m2, a, p, s, o) * q.u(r, l2, m2, n2);
            x[at(n1 + l1 + w1 * (n2 + l2))] = sum;
        }
}

// The column spin of block (s, o): s itself, or the other spin in the
// spin-flip block.
int column_spin(const DensityMatrixPairs& q, int s, int o) { return o == 0 ? s : q.nspin - 1 - s; }

// How much of block (s, o) of a pair goes into block (t, ot) of its image
// under element g.  A spinor density matrix turns as W^H D W with
// W = R (x) U, U the element's spin rotation, so that block (s1, s2) feeds
// (t1, t2) with conj(U(s1, t1)) U(s2, t2); otherwise every block keeps its
// spins.
cplx spin_weight(const DensityMatrixPairs& q, std::size_t g, int s, int o, int t, int ot) {
    // Without a second orbital block or a spin rotation the weight is 1 on the block itself and 0
    // elsewhere, so the image differs from the source by the orbital rotation alone.
    if (q.norbs != 2 || !q.spin) return s == t && o == ot ? 1.0 : 0.0;
    const int g1 = static_cast<int>(g);
    // With nspin = 2, block (s, o) = (0, 1) has row spin 0 and column spin 1, and (t, ot) = (1, 1)
    // has row 1 and column 0, so the weight is conj(U(0, 1)) U(1, 0).
    return std::conj(q.spin(g1, s, t)) * q.spin(g1, column_spin(q, s, o), column_spin(q, t, ot));
}

// Calls f(s, o) for every spin block of the matrix.
template <class F>
void for_each_spin_block(const DensityMatrixPairs& q, F&& f) {
    for (int o = 0; o < q.norbs; ++o)
        for (int s = 0; s < q.nspin; ++s) f(s, o);
}

// The image under element g of the l1 x l2 block of pair (a, p), every
// spin block of it: image[t + nspin ot] from the rotated source blocks.
void image_blocks(const DensityMatrixPairs& q, const DensityMatrix& dm, std::size_t g, int a, int p, int l1, int l2,
                  std::vector<std::vector<cplx>>& image) {
    const int r = q.rotation[g];
    const std::size_t nblock = at(q.nspin * q.norbs), size = at((2 * l1 + 1) * (2 * l2 + 1));
    // The images have to start at zero, because several source blocks may add to the same target.
    image.assign(nblock, std::vector<cplx>(size));
    std::vector<cplx> x;
    for_each_spin_block(q, [&](int s, int o) {
        // The orbital rotation is the costly part and does not depend on the target spins, so it
        // is done once for each source block and then shared out by weight.
        rotated_block(q, dm, r, a, p, l1, l2, s, o, x);
        for_each_spin_block(q, [&](int t, int ot) {
            const cplx w = spin_weight(q, g, s, o, t, ot);
            if (w == 0.0) return;
            std::vector<cplx>& y = image[at(t + q.nspin * ot)];
            for (std::size_t i = 0; i < size; ++i) y[i] += w * x[i];
        });
    });
}

}  // namespace

// Works in place: the sources are pairs of type 1 and the targets pairs of type -1, so no source
// is overwritten before it is read. Where several elements lead to the same generated pair, the
// last one sets it, since the values are assigned and not summed.
void regenerate_symmetric_pairs(const DensityMatrixPairs& q, DensityMatrix& dm) {
    // The image of the independent pair under each element that maps it onto a generated one.
    const auto ngroup = q.rotation.size();
    std::vector<std::vector<cplx>> image;
    for_each_block(q, [&](int a, int p, int l1, int l2, int s, int o) {
        // image_blocks already covers every spin block, so the calls for the other (s, o) would
        // only repeat the work.
        if (s != 0 || o != 0) return;  // the spin blocks of a pair go together
        for (std::size_t g = 0; g < ngroup; ++g) {
            const int a2 = q.ipatom[at(a)][g];
            const int p2 = q.sympair[at(a)][at(p)][g];
            if (q.nbtype[at(a2)][at(p2)] != -1) continue;
            image_blocks(q, dm, g, a, p, l1, l2, image);
            for_each_spin_block(q, [&](int t, int ot) {
                const std::vector<cplx>& y = image[at(t + q.nspin * ot)];
                for (int n2 = -l2; n2 <= l2; ++n2)
                    for (int n1 = -l1; n1 <= l1; ++n1)
                        dm.at(l1 * l1 + l1 + n1, l2 * l2 + l2 + n2, a2, p2, t, ot) = y[at(n1 + l1 + (2 * l1 + 1) * (n2 + l2))];
            });
        }
    });
}

// Replaces the matrix by its average over the group, taking every pair as a source whatever its
// type. Each pair sends its image under each element to the pair it is mapped onto, weighted by
// 1/ngroup; with 4 elements each image counts 0.25. An empty group leaves the matrix as it is.
void symmetrise_pairs(const DensityMatrixPairs& q, DensityMatrix& dm) {
    const auto ngroup = q.rotation.size();
    if (ngroup == 0) return;
    // A separate sum is needed because a pair may be the target of one element and still be read
    // as the source for another.
    std::vector<cplx> sum(dm.dmat.size());
    const double share = 1.0 / static_cast<double>(ngroup);
    std::vector<std::vector<cplx>> image;
    for (int a = 0; a < q.natom; ++a) {
        if (q.lmaxb[at(a)] < 0) continue;
        for (std::size_t p = 0; p < q.nbatom[at(a)].size(); ++p) {
            const int b = q.nbatom[at(a)][p];
            for (int l1 = 0; l1 <= q.lmaxb[at(a)]; ++l1) {
                if (!q.orbmask[at(a)][at(l1)]) continue;
                for (int l2 = 0; l2 <= q.lmaxb[at(b)]; ++l2) {
                    if (!q.orbmask[at(b)][at(l2)]) continue;
                    for (std::size_t g = 0; g < ngroup; ++g) {
                        const int a2 = q.ipatom[at(a)][g];
                        const int p2 = q.sympair[at(a)][p][g];
                        image_blocks(q, dm, g, a, static_cast<int>(p), l1, l2, image);
                        for_each_spin_block(q, [&](int t, int ot) {
                            const std::vector<cplx>& y = image[at(t + q.nspin * ot)];
                            for (int n2 = -l2; n2 <= l2; ++n2)
                                for (int n1 = -l1; n1 <= l1; ++n1)
                                    sum[dm.index(l1 * l1 + l1 + n1, l2 * l2 + l2 + n2, a2, p2, t, ot)] +=
                                        share * y[at(n1 + l1 + (2 * l1 + 1) * (n2 + l2))];
                        });
                    }
                }
            }
        }
    }
    // Elements that no image reached, such as those of orbitals masked out, are zero from here on.
    dm.dmat = std::move(sum);
}

// Reads pair 0 of each atom as its on-site block and keeps the part diagonal in l. The orbital
// mask is not consulted, and an atom with negative lmaxb contributes nothing. It has to run again
// after each change of dmat, as dhub is a plain copy.
void copy_onsite_blocks(const DensityMatrixPairs& q, DensityMatrix& dm) {
    for (int o = 0; o < q.norbs; ++o)
        for (int s = 0; s < q.nspin; ++s)
            for (int a = 0; a < q.natom; ++a)
                for (int l = 0; l <= q.lmaxb[at(a)]; ++l)
                    for (int m2 = -l; m2 <= l; ++m2)
                        for (int m1 = -l; m1 <= l; ++m1)
                            dm.hub(l, m1, m2, a, s, o) = dm.at(l * l + l + m1, l * l + l + m2, a, 0, s, o);
}

double atom_charges(const DensityMatrixPairs& q, DensityMatrix& dm, std::vector<cplx>& charge, std::vector<cplx>& moment) {
    charge.assign(at(q.natom), cplx{});
    moment.assign(at(q.natom), cplx{});
    double found = 0.0;
    for (int a = 0; a < q.natom; ++a)
        for (int l = 0; l <= q.lmaxb[at(a)]; ++l) {
            if (!q.orbmask[at(a)][at(l)]) continue;
            for (int m = -l; m <= l; ++m) {
                const int lm = l * l + l + m;
                const cplx d1 = dm.at(lm, lm, a, 0, 0, 0), d2 = dm.at(lm, lm, a, 0, q.nspin - 1, 0);
                // With nspin = 1 both terms are the same element and c equals it. With nspin = 2
                // the factor cancels the half: diagonals 0.9 and 0.4 give charge 1.3 and moment
                // 0.5.
                const cplx c = (d1 + d2) / 2.0 * static_cast<double>(q.nspin);
                charge[at(a)] += c;
                moment[at(a)] += d1 - d2;
                found += c.real();
            }
        }
    return found;
}

// Appends the elements with m1 fastest inside each block. The length follows from the masks and
// pair types, so these must stay unchanged for as long as a history is in use.
std::vector<cplx> DensityMatrixMixer::gather(const DensityMatrixPairs& q, DensityMatrix& dm) const {
    std::vector<cplx> v;
    for_each_block(q, [&](int a, int p, int l1, int l2, int s, int o) {
        for (int m2 = -l2; m2 <= l2; ++m2)
            for (int m1 = -l1; m1 <= l1; ++m1) v.push_back(dm.at(l1 * l1 + l1 + m1, l2 * l2 + l2 + m2, a, p, s, o));
    });
    return v;
}

// The inverse of gather, which relies on the same walk and the same q. Generated pairs keep their
// old values until regenerate_symmetric_pairs runs.
void DensityMatrixMixer::scatter(const std::vector<cplx>& v, const DensityMatrixPairs& q, DensityMatrix& dm) const {
    std::size_t i = 0;
    for_each_block(q, [&](int a, int p, int l1, int l2, int s, int o) {
        for (int m2 = -l2; m2 <= l2; ++m2)
            for (int m1 = -l1; m1 <= l1; ++m1) dm.at(l1 * l1 + l1 + m1, l2 * l2 + l2 + m2, a, p, s, o) = v[i++];
    });
}

void DensityMatrixMixer::MIXDEN(int iteration, int mode, MixdenSettings& set, const DensityMatrixPairs& q, DensityMatrix& dm,
                                std::ostream& out, const std::function<void()>& poll) {
    if (poll) poll();
    // Iteration 1 is therefore left unmixed whatever the input says. The raised value is stored in
    // the caller's settings.
    set.ibroy = std::max(set.ibroy, 1);
    BroydenCycle& c = *cycle_;
    if (!c.started) {
        c.history = BroydenHistory(set.history_file, set.nbroy);
        // Kept because the waiting iterations below overwrite set.lbroy with -1; it is restored
        // from here once mixing begins.
        c.lbroy0 = set.lbroy;
        c.MTER = 0;
        c.restart = true;
        c.started = true;
    }
    c.iteration = iteration;
    c.mode = mode;
    // With ibroy = 3, iterations 1 to 3 return here and iteration 4 is the first to go on.
    if (set.ibroy >= iteration) {
        set.lbroy = c.lbroy = -1;
        return;
    }
    set.lbroy = c.lbroy = c.lbroy0;
    if (set.lbroy < 0) return;
    // MIX_BROYKERN accepts steps 0 .. nbroy - 1. With nbroy = 5, step 4 is the last one and the
    // next call has to restart.
    if (c.MTER == set.nbroy - 1) {
        engine::write_line(" <MIXROB>:: MTER>NTERMEM, BROYDEN RESTARTED");  // a list-directed line
        c.restart = true;
    }
    if (c.restart) {
        // Step 0 creates a new file and only stores the vector. A restart in mode 2 goes straight
        // to step 1 instead, which takes its input from record 1 of the file already there, so
        // that file must exist.
        c.MTER = mode == 2 ? 1 : 0;
    } else {
        // After step 0 the mixed input is already in record 1 of the history, so a further mode 1
        // call has nothing to store.
        if (mode == 1 && c.MTER > 0) return;
        if (mode == 2) ++c.MTER;
    }

    std::vector<cplx> v = gather(q, dm);
    // 16 bytes for each complex element, in units of 2^20 bytes: 65536 elements count as 1. Each
    // way out below this point releases the same amount.
    const double mb = static_cast<double>(v.size()) * 16.0 / 1048576.0;
    if (book_) book_->add(mb, "<MIXDEN> Subroutine");
    std::vector<cplx> mixed(v.size());
    // Unit weights make the metric of the Broyden step the plain sum over elements.
    const std::vector<double> weights(v.size(), 1.0);
    const auto status = MIX_BROYKERN(v, mixed, weights, c.MTER, set.admixb, c.history);
    if (status != BroydenStatus::ok) {
        if (book_) book_->release(mb);
        engine::stop_in("MIXDEN", {"The Broyden step " + std::to_string(c.MTER) + " of iteration " + std::to_string(iteration) +
                                       " failed: " +
                                       (status == BroydenStatus::vanishing_residual
                                            ? "the density-matrix residual vanishes."
                                            : "the overlap of the history cannot be inverted."),
                                   "The density matrix is left unmixed."});
    }
    // Step 0 has only stored the vector, so the matrix needs no change. Clearing the flag lets the
    // next mode 2 call advance to step 1.
    if (c.MTER == 0) {
        c.restart = false;
        if (book_) book_->release(mb);
        return;
    }
    scatter(mixed, q, dm);

    // The order matters: the on-site copy and the charges read pair 0 of every atom, which may be
    // a generated pair and is out of date until this call.
    regenerate_symmetric_pairs(q, dm);
    copy_onsite_blocks(q, dm);
    std::vector<cplx> charge, moment;
    const double found = atom_charges(q, dm, charge, moment);
    out << " Broyden Mixing for DenMat, Iter-Weight=" << kernels::format_E(c.history.w[at(c.MTER)], 14, 7) << '\n';
    out << " Total valence charge true/found=" << kernels::format_E(q.fill, 12, 5) << "  " << kernels::format_E(found, 12, 5) << '\n';
    out << "    Charge:          Moment:      after Broyden\n";
    for (int a = 0; a < q.natom; ++a)
        out << ' ' << zivazo::CMPS_TO_CHAR(charge[at(a)], 1e-7) << "  " << zivazo::CMPS_TO_CHAR(moment[at(a)], 1e-7) << "  "
            << q.label[at(a)] << '\n';
    out << ' ' << std::string(46, '-') << '\n';
    out.flush();
    // Left set, the flag would send the next mode 2 call back to step 1.
    c.restart = false;
    if (book_) book_->release(mb);
}

}  // namespace scfsetup
