/*
 * Carries band coefficients from the stored k-points to the members of their stars, for the pair k
 * and k + q. A symmetry operation is first gathered into lattice-harmonic blocks, a 2 x 2 spin
 * block, and an image atom and lattice shift per atom. LRT_GETCOEF looks up the operations and
 * records of a pair, reads the stored coefficients and passes them to the rotation, which writes
 * separate output arrays. Projections onto correlated shells take the same operation through a
 * second, unpacking routine. States are addressed throughout by jb = (band - 1) nspin + spin, so
 * with two spins band 3, spin 1 is state 5.
 */
#include "lrt_kernel/band_coefficients.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kernels/same_bits.h"
#include "lrt_kernel/rotation_block.h"
#include "numkernels/complex_product.h"
#include "numkernels/space_group.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

SphereCoefficients::SphereCoefficients(int nlm, int natom, int nkap, int nchannel, int njb)
    : dims_{nlm, natom, nkap, nchannel, njb} {
    // Negative dimensions must be refused before the product below, where the conversion to an
    // unsigned size would turn them into huge lengths. A zero dimension is accepted and gives an
    // empty array.
    for (const int d : dims_)
        if (d < 0) throw std::invalid_argument("sphere coefficients: negative dimension");
    data_.assign(uz(nlm) * uz(natom) * uz(nkap) * uz(nchannel) * uz(njb), cplx{});
}

bool SphereCoefficients::same_bits(const SphereCoefficients& other) const {
    // The shapes are compared as well as the values: a 4 x 1 and a 2 x 2 arrangement of the same
    // four numbers have equal data but mean different coefficients.
    return dims_ == other.dims_ && kernels::same_bits<cplx>(data_, other.data_);
}

void SphereCoefficients::out_of_range() { throw std::out_of_range("sphere coefficients: index outside the array"); }

// Gathers group element g (counted from 1) into one self-contained operation. The harmonic blocks
// are copied out of the rotation tables, and the atom and shift lists are filled in atom order, so
// entry a - 1 belongs to atom a.
ImageOperation image_operation(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations, int g) {
    if (g < 1 || g > group.NGRP) throw std::out_of_range("image_operation: no such group element");
    // The table lengths are checked once here, before the accessors below index them by atom and
    // element.
    if (group.IRGRP.size() < uz(group.NGRP) || group.IPATOM.size() < uz(group.natom) * uz(group.NGRP) ||
        group.RDC.size() < uz(3) * uz(group.natom) * uz(group.NGRP))
        throw std::out_of_range("image_operation: the group's tables are shorter than its elements and atoms");
    ImageOperation op;
    const auto u = rotations.u(group.irgrp(g));
    op.lmat.assign(u.begin(), u.end());
    // The spin block is stored by columns: element (b, c) sits at (b - 1) + 2 (c - 1), so (1, 2)
    // is entry 2. A group whose spin table is too short for its elements gets the unit block,
    // which leaves the spin channels unmixed.
    if (group.USPINGRP.size() >= uz(4) * uz(group.NGRP))
        for (int c = 1; c <= 2; ++c)
            for (int b = 1; b <= 2; ++b) op.spin[uz((b - 1) + 2 * (c - 1))] = group.uspingrp(b, c, g);
    else
        op.spin = {cplx(1.0), cplx{}, cplx{}, cplx(1.0)};
    for (int a = 1; a <= group.natom; ++a) {
        op.atom.push_back(group.ipatom(a, g));
        op.shift.push_back(group.rdc(a, g));
    }
    return op;
}

void rotate_sphere_coefficients(const CoefficientLimits& lim, const ImageOperation& op, const Vec3& k, int lo, int hi,
                                const SphereCoefficients& basis_in, const SphereCoefficients& wave_in,
                                SphereCoefficients& basis_out, SphereCoefficients& wave_out) {
    // For each output atom a, channel b and harmonic j of l, the result is the sum over c and jp
    // of spin(b, c) exp(2 pi i k . shift_a) U(l; j, jp) times the input at atom op.atom[a - 1].
    // The outputs must already have their shape and must not be the input arrays, because they are
    // zeroed before the inputs are read.
    const int natom = lim.natom();
    if (static_cast<int>(op.atom.size()) < natom || static_cast<int>(op.shift.size()) < natom ||
        static_cast<int>(lim.lmaxt.size()) < natom)
        throw std::invalid_argument("rotate_sphere_coefficients: operation or limits shorter than the atoms");
    const bool spinor = lim.norbs == 2;
    // The identity (no atom moved, no lattice shift, unit rotation and spin
    // blocks) carries every coefficient onto itself: a unit factor and exact
    // zeros give each sum below its one term exactly, so the copy is the same.
    bool identity = op.spin[0] == cplx(1.0) && op.spin[1] == cplx{} && op.spin[2] == cplx{} && op.spin[3] == cplx(1.0);
    for (int a = 1; a <= natom && identity; ++a) {
        const auto& t = op.shift[uz(a - 1)];
        identity = op.atom[uz(a - 1)] == a && t[0] == 0.0 && t[1] == 0.0 && t[2] == 0.0;
    }
    int lmax_all = 0;
    for (int a = 1; a <= natom; ++a) lmax_all = std::max(lmax_all, lim.lmaxt[uz(a - 1)] + 1);
    // Stopping at a missing rotation block leaves the identity flag set. That is no acceptance:
    // the copy branch below checks the block length for each atom's own cutoff and throws there.
    for (int l = 0; l <= lmax_all && identity; ++l) {
        if (harmonics::lblock_length(l) > static_cast<int>(op.lmat.size())) break;
        for (int j = 0; j <= 2 * l && identity; ++j)
            for (int jp = 0; jp <= 2 * l && identity; ++jp)
                identity = op.lmat[uz(harmonics::lblock_index(l, j - l, jp - l))] == (j == jp ? cplx(1.0) : cplx{});
    }
    // The factors (spin block (b, c)) x (structure phase) x U(l; j, jp) of
    // each atom, the same for every state and radial function: made once,
    // as the sums below made them term by term.  Each (l, b, c) holds its
    // (2l + 1)^2 factors by column jp, j running along memory: the sums
    // below take one input harmonic jp into every output j at once.
    auto block_offset = [](int l) { return uz(4) * uz((l * (4 * l * l - 1)) / 3); };  // 4 sum_{l' < l} (2l' + 1)^2
    // Example: l = 1, b = 2, c = 1, jp = 2, j = 0 lies at 4 + 9 + 6 + 0 = 19. The 4 skips the four
    // l = 0 blocks of one factor each, the 9 skips the (1, 1) block of l = 1, and the 6 skips two
    // columns of three.
    auto factor_at = [&block_offset](int l, int b, int c, int j, int jp) {
        const std::size_t n = uz(2 * l + 1);
        return block_offset(l) + n * n * uz((b - 1) + 2 * (c - 1)) + n * uz(jp) + uz(j);
    };
    std::vector<std::vector<cplx>> factors(uz(natom));
    // With no states, no radial functions or the identity, the factors would never be read, so
    // they are not made.
    if (!identity && lo <= hi && lim.nkap >= 1)
        for (int a = 1; a <= natom; ++a) {
            const auto& t = op.shift[uz(a - 1)];
            // The phase comes from the lattice shift of the output atom. With k = (0.5, 0, 0) and
            // shift (1, 0, 0), phi is pi and the factor is -1, apart from rounding.
            const double phi = 2.0 * std::numbers::pi * (k[0] * t[0] + k[1] * t[1] + k[2] * t[2]);
            const cplx p = std::polar(1.0, phi);
            const int lmaxw = lim.lmaxt[uz(a - 1)] + 1;
            std::vector<cplx>& f = factors[uz(a - 1)];
            // The offset of the first l not held is the total length: for lmaxw = 3 it is 4 (1 + 9
            // + 25 + 49) = 336 factors.
            f.assign(block_offset(lmaxw + 1), cplx{});
            for (int l = 0; l <= lmaxw; ++l) {
                if (harmonics::lblock_length(l) > static_cast<int>(op.lmat.size()))
                    throw std::invalid_argument("rotate_sphere_coefficients: rotation blocks end below l = " +
                                                std::to_string(l));
                // Only the spin blocks the sums read: all four for spinors,
                // else each spin's own (the others stay zero, unread).
                for (int b = 1; b <= 2; ++b)
                    for (int c = 1; c <= 2; ++c) {
                        if (!spinor && (b != c || b > lim.nspin)) continue;
                        const cplx sp = numkernels::times(op.spin[uz((b - 1) + 2 * (c - 1))], p);
                        for (int jp = 0; jp <= 2 * l; ++jp)
                            for (int j = 0; j <= 2 * l; ++j)
                                f[factor_at(l, b, c, j, jp)] =
                                    numkernels::times(sp, op.lmat[uz(harmonics::lblock_index(l, j - l, jp - l))]);
                    }
            }
        }
    for (int s = 1; s <= lim.nspin; ++s)
        for (int n = lo; n <= hi; ++n) {
            const int jb = (n - 1) * lim.nspin + s;
            for (int ikap = 1; ikap <= lim.nkap; ++ikap)
                for (int a = 1; a <= natom; ++a) {
                    if (identity) {
                        const int lmaxb = lim.lmaxb[uz(a - 1)];
                        const int lmaxw = lim.lmaxt[uz(a - 1)] + 1;
                        // The copy needs no rotation block, yet it makes the same demand as the
                        // general branch, so a table that is too short fails whichever operation
                        // is asked for.
                        if (harmonics::lblock_length(lmaxw) > static_cast<int>(op.lmat.size()))
                            throw std::invalid_argument("rotate_sphere_coefficients: rotation blocks end below l = " +
                                                        std::to_string(lmaxw));
                        const int b_lo = spinor ? 1 : s, b_hi = spinor ? 2 : s;
                        // The harmonics of one (atom, kappa, channel, state) lie
                        // one after the other, lm fastest: a run each, its ends
                        // checked through the arrays' own indexing.
                        const int nw = (lmaxw + 1) * (lmaxw + 1);
                        for (int b = 1; b <= lim.nchannel(); ++b) {
                            // Without spinors a state of spin s has coefficients in channel s
                            // only. The other channel is written with zeros rather than skipped,
                            // since the output may still hold an earlier pair's values.
                            const bool own = b >= b_lo && b <= b_hi;
                            cplx* wo = &wave_out(1, a, ikap, b, jb);
                            (void)wave_out(nw, a, ikap, b, jb);
                            if (own) {
                                const cplx* wi = &wave_in(1, a, ikap, b, jb);
                                (void)wave_in(nw, a, ikap, b, jb);
                                std::copy_n(wi, nw, wo);
                            } else {
                                std::fill_n(wo, nw, cplx{});
                            }
                            // A negative lmaxb means that the atom has no basis harmonics, and
                            // basis_out is then left untouched for it.
                            if (lmaxb < 0) continue;
                            // The basis run ends at the smaller of the two cutoffs: lmaxb = 2 with
                            // lmaxw = 3 gives 9 of the 16 harmonics. Elements of basis_out above
                            // that run are not written, so a reader must stay within lmaxb.
                            const int nb = (std::min(lmaxb, lmaxw) + 1) * (std::min(lmaxb, lmaxw) + 1);
                            cplx* bo = &basis_out(1, a, ikap, b, jb);
                            (void)basis_out(nb, a, ikap, b, jb);
                            const cplx* bi = own ? &basis_in(1, a, ikap, b, jb) : nullptr;
                            if (own) (void)basis_in(nb, a, ikap, b, jb);
                            for (int l = 0; l <= std::min(lmaxb, lmaxw); ++l) {
                                // The lowest bit of the basis code decides whether this l and
                                // radial function carries basis coefficients. Where it is clear,
                                // zeros are written in place of the input.
                                const bool basis = (lim.basis_code(l, a, ikap) & 1) != 0;
                                for (int lm = l * l; lm < (l + 1) * (l + 1); ++lm) bo[lm] = own && basis ? bi[lm] : cplx{};
                            }
                        }
                        continue;
                    }
                    const std::vector<cplx>& f = factors[uz(a - 1)];
                    // The input comes from atom a1, while the cutoffs and basis codes below are
                    // those of output atom a. The result is complete only if the operation links
                    // atoms that share these limits.
                    const int a1 = op.atom[uz(a - 1)];
                    const int lmaxb = lim.lmaxb[uz(a - 1)];
                    const int lmaxw = lim.lmaxt[uz(a - 1)] + 1;
                    const int nw = (lmaxw + 1) * (lmaxw + 1);
                    const int nb = lmaxb < 0 ? 0 : (std::min(lmaxb, lmaxw) + 1) * (std::min(lmaxb, lmaxw) + 1);
                    const int b_lo = spinor ? 1 : s, b_hi = spinor ? 2 : s;
                    // The harmonics of one (atom, kappa, channel, state) lie
                    // one after the other, lm fastest: a run each, its ends
                    // checked once through the arrays' own indexing.
                    for (int b = 1; b <= lim.nchannel(); ++b) {
                        cplx* wo = &wave_out(1, a, ikap, b, jb);
                        (void)wave_out(nw, a, ikap, b, jb);
                        // Clearing comes first because the blocks below are summed into the
                        // output, one input channel after the other. It also leaves zeros in
                        // channels the state does not own and in harmonics outside the basis.
                        std::fill_n(wo, nw, cplx{});
                        if (nb == 0) continue;
                        cplx* bo = &basis_out(1, a, ikap, b, jb);
                        (void)basis_out(nb, a, ikap, b, jb);
                        std::fill_n(bo, nb, cplx{});
                    }
                    // Without spinors only the pointer of channel s is set. The sums below run
                    // over the same b_lo .. b_hi, so the null entry is never used.
                    std::array<const cplx*, 2> wi{}, bi{};
                    for (int c = b_lo; c <= b_hi; ++c) {
                        wi[uz(c - 1)] = &wave_in(1, a1, ikap, c, jb);
                        (void)wave_in(nw, a1, ikap, c, jb);
                        if (nb == 0) continue;
                        bi[uz(c - 1)] = &basis_in(1, a1, ikap, c, jb);
                        (void)basis_in(nb, a1, ikap, c, jb);
                    }
                    // Each output j sums over c, then jp, in that order; the
                    // outputs of one (l, b) are summed side by side.
                    for (int l = 0; l <= lmaxw; ++l) {
                        const bool basis = l <= lmaxb && (lim.basis_code(l, a, ikap) & 1) != 0;
                        // The harmonics of l start at l * l, counted from 0: for l = 2 the five
                        // values at 4 .. 8 are rotated among themselves, and different l never
                        // mix.
                        const int first = l * l, nj = 2 * l + 1;
                        for (int b = b_lo; b <= b_hi; ++b) {
                            cplx* w = &wave_out(1, a, ikap, b, jb) + first;
                            cplx* v = basis ? &basis_out(1, a, ikap, b, jb) + first : nullptr;
                            for (int c = b_lo; c <= b_hi; ++c) {
                                const cplx* fc = f.data() + factor_at(l, b, c, 0, 0);
                                add_rotated_block(nj, fc, wi[uz(c - 1)] + first, w);
                                if (basis) add_rotated_block(nj, fc, bi[uz(c - 1)] + first, v);
                            }
                        }
                    }
                }
        }
}

// Counts the elements of the k-point lists, the two k + q tables and the operations' vectors. The
// vectors' own headers, spare capacity and the remaining members, such as the spin blocks, are
// left out.
std::size_t CoefficientTables::bytes() const {
    std::size_t b = 0;
    for (const auto& k : kpt) b += sizeof(Vec3) * k.size();
    for (const auto* t : {&kq_index, &kq_op})
        for (const auto& v : *t) b += sizeof(int) * v.size();
    for (const ImageOperation& op : ops)
        b += sizeof(cplx) * op.lmat.size() + sizeof(int) * op.atom.size() + sizeof(Vec3) * op.shift.size();
    return b;
}

int CoefficientTables::kq(const std::vector<std::vector<int>>& t, int ik, int op, int ipan) const {
    const int nk = nkpt[uz(ipan - 1)];
    // The tables run over k-points fastest, then operations: with 4 k-points in the panel, k-point
    // 2 under operation 3 is entry 1 + 4 * 2 = 9. The indices are not checked here, so callers
    // must pass them in range.
    return t[uz(ipan - 1)][uz((ik - 1) + nk * (op - 1))];
}

namespace {

// The projection vectors of bands lo..hi unpacked onto the correlated
// shells and rotated by `op` into out (lm, atom, set, channel, jb).
void rotate_projections(const CoefficientTables& t, const ImageOperation& op, const Vec3& k, int lo, int hi,
                        const std::vector<cplx>& proj, int nbh, SphereCoefficients& out) {
    const CoefficientLimits& lim = t.limits;
    const int natom = lim.natom(), nspin = lim.nspin, nch = lim.nchannel();
    int lmax = 0, nset = 1;
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l) {
            lmax = std::max(lmax, lim.lmaxb[uz(a - 1)]);
            nset = std::max(nset, t.corr_count(l, a));
        }
    // States are counted from band 1 even when lo is higher. The projections must therefore have a
    // column for each state up to hi, including those below lo, which are not read.
    const int njb = nspin * hi;
    if (proj.size() < uz(nbh) * uz(njb)) throw std::invalid_argument("LRT_GETCOEF: projection group too short");
    // An output that is large enough is kept with its contents. Only the states lo .. hi of
    // correlated shells are overwritten below, so other elements may still hold values of an
    // earlier call.
    if (out.nlm() < (lmax + 1) * (lmax + 1) || out.natom() < natom || out.nkap() < nset || out.nchannel() < nch ||
        out.njb() < njb)
        out = SphereCoefficients((lmax + 1) * (lmax + 1), natom, nset, nch, njb);
    SphereCoefficients unpacked((lmax + 1) * (lmax + 1), natom, nset, nch, njb);
    const bool spinor = lim.norbs == 2;
    for (int s = 1; s <= nspin; ++s)
        for (int n = lo; n <= hi; ++n) {
            const int jb = (n - 1) * nspin + s;
            // The position in the packed vector restarts for each state and advances over atoms,
            // l, shell sets and m, in that nesting. A first atom with a single l = 2 set uses
            // positions 0 .. 4, which go to lm = 5 .. 9. Changing the loop order would assign
            // projections to the wrong orbitals.
            int e = 0;
            for (int a = 1; a <= natom; ++a) {
                if (t.corr_atom[uz(a - 1)] == 0) continue;
                for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l) {
                    if (t.corr_shell(l, a) == 0) continue;
                    for (int i = 1; i <= t.corr_count(l, a); ++i)
                        for (int m = -l; m <= l; ++m) {
                            if (e >= nbh) throw std::invalid_argument("LRT_GETCOEF: more correlated orbitals than projections");
                            const cplx v = proj[uz(e) + uz(nbh) * uz(jb - 1)];
                            ++e;
                            // A spinor state has one projection value per orbital here. It is
                            // placed in both channels, and the spin block then acts on that pair.
                            for (int c = spinor ? 1 : s; c <= (spinor ? 2 : s); ++c) unpacked(l * l + l + m + 1, a, i, c, jb) = v;
                        }
                }
            }
            // The rotation needs a second pass because the source atom a1 may come later in the
            // list than a, so all atoms must be unpacked first. A source shell that was not
            // unpacked contributes zeros.
            for (int a = 1; a <= natom; ++a) {
                if (t.corr_atom[uz(a - 1)] == 0) continue;
                const auto& sh = op.shift[uz(a - 1)];
                const cplx p = std::polar(1.0, 2.0 * std::numbers::pi * (k[0] * sh[0] + k[1] * sh[1] + k[2] * sh[2]));
                const int a1 = op.atom[uz(a - 1)];
                for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l) {
                    if (t.corr_shell(l, a) == 0) continue;
                    for (int i = 1; i <= t.corr_count(l, a); ++i)
                        for (int j = 0; j <= 2 * l; ++j) {
                            const int lm = l * l + j + 1;
                            for (int b = 1; b <= nch; ++b) out(lm, a, i, b, jb) = 0.0;
                            for (int b = spinor ? 1 : s; b <= (spinor ? 2 : s); ++b) {
                                cplx sum = 0.0;
                                for (int c = spinor ? 1 : s; c <= (spinor ? 2 : s); ++c)
                                    for (int jp = 0; jp <= 2 * l; ++jp)
                                        sum += op.spin[uz((b - 1) + 2 * (c - 1))] * p *
                                               op.lmat[uz(harmonics::lblock_index(l, j - l, jp - l))] *
                                               unpacked(l * l + jp + 1, a1, i, c, jb);
                                out(lm, a, i, b, jb) = sum;
                            }
                        }
                }
            }
        }
}

}  // namespace

void LRT_GETCOEF(const CoefficientTables& t, int ik, int iw, int ipan, CoefficientPair& out) {
    if (ipan < 1 || ipan > static_cast<int>(t.nkpt.size()) || ik < 1 || ik > t.nkpt[uz(ipan - 1)] || iw < 1 ||
        iw > static_cast<int>(t.star_op.size()))
        throw std::out_of_range("LRT_GETCOEF: k-point, star member or panel outside the tables");
    // The star member selects the operation for k. The point k + q has its own stored k-point and
    // its own operation, both looked up from k and that operation, so the two sides of the pair
    // are in general rotated differently.
    const int op = t.star_op[uz(iw - 1)];
    const int kq = t.kq(t.kq_index, ik, op, ipan);
    const int opq = t.kq(t.kq_op, ik, op, ipan);
    // Records are numbered through all panels: with 8 k-points in panel 1, k-point 3 of panel 2 is
    // record 11. The window records read in the other branch take no offset, as they exist for
    // panel 1 only.
    long long off = 0;
    for (int p = 1; p < ipan; ++p) off += t.nkpt[uz(p - 1)];
    int lo = 1, hi = 0;
    if (t.runtask_state != 5) {
        hi = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
        t.read(11, off + ik, lo, hi, out.cf_k_basis, out.cf_k_wave);
        // k + q on k itself (q = 0): the same record.
        if (kq == ik) {
            out.cf_kq_basis = out.cf_k_basis;
            out.cf_kq_wave = out.cf_k_wave;
        } else {
            t.read(11, off + kq, lo, hi, out.cf_kq_basis, out.cf_kq_wave);
        }
    } else {
        // The window records are written for the first panel only; rotating
        // what another panel's call left in the buffers would hand on the
        // bands of a different k-point.
        if (ipan != 1)
            engine::stop_in("LRT_GETCOEF", {"The window bands are kept for panel 1 only; panel " +
                                                std::to_string(ipan) + " was asked for."});
        // The window may begin above band 1. States below lo are then not rotated, and whatever
        // the output arrays held for them stays.
        lo = t.nb_empty[0];
        hi = t.nb_filled[0];
        t.read(15, ik, lo, hi, out.cf_k_basis, out.cf_k_wave);
        if (kq == ik) {
            out.cf_kq_basis = out.cf_k_basis;
            out.cf_kq_wave = out.cf_k_wave;
        } else {
            t.read(15, kq, lo, hi, out.cf_kq_basis, out.cf_kq_wave);
        }
    }
    // Output arrays of another shape than what was read are remade.
    auto like = [](SphereCoefficients& dst, const SphereCoefficients& src) {
        if (dst.nlm() != src.nlm() || dst.natom() != src.natom() || dst.nkap() != src.nkap() ||
            dst.nchannel() != src.nchannel() || dst.njb() != src.njb())
            dst = SphereCoefficients(src.nlm(), src.natom(), src.nkap(), src.nchannel(), src.njb());
    };
    // The rotation writes through the outputs' own indexing and does not resize them, so their
    // shapes must be settled before it is called. Arrays that already match keep their storage and
    // old values.
    like(out.vk_basis, out.cf_k_basis);
    like(out.vk_wave, out.cf_k_wave);
    like(out.vkq_basis, out.cf_kq_basis);
    like(out.vkq_wave, out.cf_kq_wave);
    std::vector<cplx> proj_k, proj_kq;
    // When this does not hold, vk_cor and vkq_cor are not touched and may still belong to an
    // earlier call.
    const bool correlated = t.hub_scheme == 4 && ipan == 1;
    if (correlated) {
        if (!t.read_projections || !t.corr_shell || !t.corr_count ||
            static_cast<int>(t.corr_atom.size()) < t.limits.natom())
            throw std::invalid_argument("LRT_GETCOEF: correlated shells or projection reader missing");
        // The projections must come from the same set of records as the coefficients, with the
        // same numbering: the window's unit by plain k-point, the other by the offset record.
        const int unit = t.runtask_state == 5 ? 15 : 11;
        t.read_projections(unit, t.runtask_state == 5 ? ik : off + ik, lo, hi, proj_k);
        t.read_projections(unit, t.runtask_state == 5 ? kq : off + kq, lo, hi, proj_kq);
    }
    const auto& kpt = t.kpt[uz(ipan - 1)];
    if (correlated) {
        // nb_h of the first panel is the length of each state's projection vector. A shell list
        // that asks for more orbitals than this stops the run, while a shorter one leaves the rest
        // unread.
        rotate_projections(t, t.ops[uz(op - 1)], kpt[uz(ik - 1)], lo, hi, proj_k, t.nb_h[0], out.vk_cor);
        rotate_projections(t, t.ops[uz(opq - 1)], kpt[uz(kq - 1)], lo, hi, proj_kq, t.nb_h[0], out.vkq_cor);
    }
    rotate_sphere_coefficients(t.limits, t.ops[uz(op - 1)], kpt[uz(ik - 1)], lo, hi, out.cf_k_basis, out.cf_k_wave,
                               out.vk_basis, out.vk_wave);
    // The same point by the same operation: the same rotated coefficients
    // (every state from band 1 is rotated, so nothing of an earlier pair
    // stays in either).
    if (kq == ik && opq == op && lo == 1) {
        out.vkq_basis = out.vk_basis;
        out.vkq_wave = out.vk_wave;
        return;
    }
    rotate_sphere_coefficients(t.limits, t.ops[uz(opq - 1)], kpt[uz(kq - 1)], lo, hi, out.cf_kq_basis,
                               out.cf_kq_wave, out.vkq_basis, out.vkq_wave);
}

}  // namespace lrt_kernel
