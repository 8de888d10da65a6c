/*
 * Computes, for one k-point and panel, a three-component force term for each band, spinor
 * component and atom, and stores it in FRCPULK. A table of gradient couplings is built first.
 * Then, for each spin and sphere, the orbitals of all atoms are expanded as tails in that sphere,
 * contracted with the sphere's overlap and one-centre blocks, and multiplied by the gradients of
 * the same tails. Two sums grow in parallel, one Hamiltonian-like and one overlap-like, and are
 * joined through the band energy at the end. The coefficients CLMB, the tables SKV and SKB and the
 * energies EBND are only read, so they must be filled beforehand.
 */
#include "bands/sphere_forces.h"

#include "potpar/one_centre_records.h"

#include <cmath>

namespace bands {
namespace {

// Square root of 4 pi / 3, the factor that turns an l = 1 spherical harmonic into the matching
// component of a unit vector.
constexpr double kSqrt4PiOver3 = 2.046653415892977;

// One-based index: (0,0) gives 1, (1,-1) gives 2, (1,1) gives 4 and (2,-2) gives 5. An m outside
// -l..l is not caught and lands in a neighbouring shell, so callers must test the range first.
int lm_of(int l, int m) { return l * l + l + m + 1; }

}  // namespace

// ik, ipan and the band, atom and kappa numbers are one-based. norbs is expected to be 1 or 2. On
// an early return FRCPULK keeps whatever it held.
void LMTVAR(int ik, int ipan, int mode, BandPassArrays& a, const PanelBasis& basis, const SphereForceInputs& in) {
    if (in.dynmat == 0 || mode == 1) return;
    const int nspin = a.counts().nspin;
    const int natom = basis.natom;
    const int nkp = basis.nkapp;
    const int itop = in.itop[static_cast<std::size_t>(ipan - 1)];
    const int lmxv = a.counts().lmxv();
    // Tails are needed one shell above the largest l, because a gradient couples l to l + 1. For
    // lmxv = 2 this makes 16 entries instead of 9.
    const int nlmv2 = (lmxv + 2) * (lmxv + 2);
    const cplx I(0.0, 1.0);
    const double alat3 = in.alat * in.alat * in.alat;

    // Gradient coupling coefficients of every sphere.
    const int nlmv = (lmxv + 1) * (lmxv + 1);
    std::vector<cplx> gradc(static_cast<std::size_t>(nlmv * natom * 3 * 2));
    // c runs over -1, 0, 1. Kind 1 couples shell l to l - 1 and kind 2 couples it to l + 1.
    auto G = [&](int L, int at, int c, int kind) -> cplx& {
        return gradc[static_cast<std::size_t>((L - 1) + nlmv * ((at - 1) + natom * ((c + 1) + 3 * (kind - 1))))];
    };
    for (int at = 1; at <= natom; ++at) {
        const double smt = in.smt[static_cast<std::size_t>(basis.sort(at) - 1)];
        for (int c = -1; c <= 1; ++c)
            for (int l = 0; l <= basis.lmaxt_of(at); ++l)
                for (int m = -l; m <= l; ++m) {
                    const int L = lm_of(l, m);
                    // The upper neighbour needs no range test, since |m - c| never exceeds l + 1.
                    // With l = 1, m = 1, c = -1 it is (2,2), index 9.
                    G(L, at, c, 2) = I * double(2 * l + 1) * kSqrt4PiOver3 * in.gnt(0, L, lm_of(l + 1, m - c)) / smt;
                    // The lower neighbour may not exist. For l = 1, m = 1, c = 0 the index would
                    // be lm_of(0, 1) = 2, which belongs to shell 1, so the coefficient is set to
                    // zero instead.
                    G(L, at, c, 1) = l >= 1 && std::abs(m - c) <= l - 1
                                         ? I * kSqrt4PiOver3 * smt * in.gnt(0, L, lm_of(l - 1, m - c)) / double(2 * l - 1)
                                         : cplx{};
                }
    }

    const int nband = a.counts().nband[static_cast<std::size_t>(ipan - 1)];
    std::vector<cplx> fham(static_cast<std::size_t>(3 * natom * in.norbs * nband)), fovl(fham.size());
    auto F = [&](std::vector<cplx>& f, int c, int b, int j, int n) -> cplx& {
        return f[static_cast<std::size_t>((c + 1) + 3 * ((b - 1) + natom * ((j - 1) + in.norbs * (n - 1))))];
    };
    // Scratch for one sphere and one band, overwritten each time. TS holds the full tail sum per
    // spin component, while TA and HA are resolved by the atom b that the force acts on.
    std::vector<cplx> tsum(static_cast<std::size_t>(nlmv2 * nkp * 2)), tatm(static_cast<std::size_t>(nlmv2 * nkp * natom)),
        hatm(tatm.size());
    auto TS = [&](int L, int k, int s) -> cplx& { return tsum[static_cast<std::size_t>((L - 1) + nlmv2 * ((k - 1) + nkp * (s - 1)))]; };
    auto TA = [&](int L, int k, int at) -> cplx& { return tatm[static_cast<std::size_t>((L - 1) + nlmv2 * ((k - 1) + nkp * (at - 1)))]; };
    auto HA = [&](int L, int k, int at) -> cplx& { return hatm[static_cast<std::size_t>((L - 1) + nlmv2 * ((k - 1) + nkp * (at - 1)))]; };
    std::vector<potpar::OneCentreBlocks> blocks(static_cast<std::size_t>(nkp * nkp));
    auto BLK = [&](int k1, int k2) -> potpar::OneCentreBlocks& { return blocks[static_cast<std::size_t>((k1 - 1) + nkp * (k2 - 1))]; };
    // Spinor orbitals: the spin-flip blocks (spin-orbit coupling) with bra
    // spin j and ket spin j' != j, and with bra j' and ket j.  They couple
    // component j of the force to the other component of the band, in the
    // Hamiltonian-like sums as the band's own Hamiltonian has them; the
    // overlap has no spin-flip part.
    const bool flip = in.norbs == 2;
    // Empty when norbs is 1, so FLO and FLI may be called only under flip.
    std::vector<potpar::OneCentreBlocks> flips_out(flip ? blocks.size() : 0), flips_in(flips_out.size());
    auto FLO = [&](int k1, int k2) -> potpar::OneCentreBlocks& { return flips_out[static_cast<std::size_t>((k1 - 1) + nkp * (k2 - 1))]; };
    auto FLI = [&](int k1, int k2) -> potpar::OneCentreBlocks& { return flips_in[static_cast<std::size_t>((k1 - 1) + nkp * (k2 - 1))]; };

    for (int isp = 1; isp <= nspin; ++isp) {
        // The sums hold one spin at a time and are written out at the end of each pass, so they
        // must restart from zero here.
        std::fill(fham.begin(), fham.end(), cplx{});
        std::fill(fovl.begin(), fovl.end(), cplx{});
        for (int j = 1; j <= in.norbs; ++j) {
            // Spin channel of the data: the outer spin for scalar orbitals, the component j for
            // spinors.
            const int d = in.norbs == 1 ? isp : j;
            for (int sa = 1; sa <= natom; ++sa) {
                const int sort = basis.sort(sa);
                const int lt = basis.lmaxt_of(sa), lb = basis.lmaxb_of(sa);
                const int other = 3 - j;
                // All kappa pairs are loaded before the bands, because the amplitudes read both
                // (k, kp) and the transposed pair (kp, k).
                for (int k1 = 1; k1 <= nkp; ++k1)
                    for (int k2 = 1; k2 <= nkp; ++k2) {
                        in.one_centre->get((d - 1) / nspin, (d - 1) % nspin, sa - 1, k1 - 1, k2 - 1, BLK(k1, k2));
                        if (flip) {
                            in.one_centre->get(1, j - 1, sa - 1, k1 - 1, k2 - 1, FLO(k1, k2));
                            in.one_centre->get(1, other - 1, sa - 1, k1 - 1, k2 - 1, FLI(k1, k2));
                        }
                    }
                if (lt < 0) continue;
                for (int n = 1; n <= itop; ++n) {
                    // Bands of the two spins are interleaved: with nspin = 2, n = 3 and isp = 2
                    // give np = 6.
                    const int np = (n - 1) * nspin + isp;
                    auto Z = [&](int L, int at, int k) { return a.CLMB(L, at, k, d, np); };
                    // Tails at this sphere.
                    for (int k = 1; k <= nkp; ++k)
                        for (int l = 0; l <= lt + 1; ++l)
                            for (int m = -l; m <= l; ++m) {
                                const int L = lm_of(l, m);
                                // Heads stop at lb and their gradient reaches lb + 1, so HA is not
                                // read beyond that shell.
                                const bool head_range = l <= lb + 1;
                                TS(L, k, 1) = TS(L, k, 2) = 0.0;
                                cplx hsum = 0.0;
                                for (int a2 = 1; a2 <= natom; ++a2) {
                                    // Cleared before the skip below, since the later loop over b
                                    // also reads atoms that have no basis functions.
                                    TA(L, k, a2) = 0.0;
                                    HA(L, k, a2) = 0.0;
                                    if (basis.lmaxb_of(a2) < 0) continue;
                                    for (int l2 = 0; l2 <= basis.lmaxb_of(a2); ++l2) {
                                        if (!basis.in_basis(l2, a2, k)) continue;
                                        for (int m2 = -l2; m2 <= l2; ++m2) {
                                            const int L2 = lm_of(l2, m2);
                                            const cplx s = a.SKV(L, sa, L2, a2, k);
                                            // Both spinor components are summed whatever j is,
                                            // because the spin-flip terms need the other one.
                                            if (in.norbs == 2) {
                                                for (int sg = 1; sg <= 2; ++sg) TS(L, k, sg) += s * a.CLMB(L2, a2, k, sg, np);
                                            } else {
                                                TS(L, k, 1) += s * a.CLMB(L2, a2, k, isp, np);
                                            }
                                            TA(L, k, a2) -= s * Z(L2, a2, k);
                                            if (head_range) HA(L, k, a2) -= a.SKB(L, sa, L2, a2, k) * Z(L2, a2, k);
                                        }
                                    }
                                    hsum += HA(L, k, a2);
                                }
                                // The centre sphere gets the whole sum back, so TA summed over
                                // atoms is zero and a rigid shift of the crystal gives no force.
                                // With contributions t1 and t2 at sphere 1, atom 1 ends with -t1 +
                                // (t1 + t2) = t2 and atom 2 with -t2.
                                TA(L, k, sa) += TS(L, k, j);
                                // Same balance for HA. hsum already includes the centre's own
                                // term, so this must follow the loop over atoms.
                                if (head_range) HA(L, k, sa) += -hsum;
                            }
                    // Amplitudes and gradient terms.
                    for (int k = 1; k <= nkp; ++k) {
                        const cplx ek = in.ekap(k, ipan);
                        for (int l = 0; l <= lt; ++l)
                            for (int m = -l; m <= l; ++m) {
                                const int L = lm_of(l, m);
                                // ov and hv will multiply conjugated gradients, ow and hw plain
                                // ones. The first pair takes the blocks with k on the bra side,
                                // the second with k on the ket side.
                                cplx ov = 0.0, ow = 0.0, hv = 0.0, hw = 0.0;
                                for (int kp = 1; kp <= nkp; ++kp) {
                                    ov += in.ovrtt(k, kp, l, sort, d) * TS(L, kp, j);
                                    ow += std::conj(in.ovrtt(kp, k, l, sort, d)) * TS(L, kp, j);
                                    if (l <= lb && basis.in_basis(l, sa, kp)) {
                                        ov -= in.ovrth(k, kp, l, sort, d) * Z(L, sa, kp);
                                        ow -= std::conj(in.ovrht(kp, k, l, sort, d)) * Z(L, sa, kp);
                                    }
                                    auto& bk = BLK(k, kp);   // (k1 = k, k2 = kp)
                                    auto& bt = BLK(kp, k);   // (k1 = kp, k2 = k)
                                    // The overlap above is diagonal in L, but the one-centre
                                    // Hamiltonian mixes L2 of all shells up to lt, hence the inner
                                    // double loop.
                                    for (int l2 = 0; l2 <= lt; ++l2)
                                        for (int m2 = -l2; m2 <= l2; ++m2) {
                                            const int L2 = lm_of(l2, m2);
                                            hv += bk.JJ(L - 1, L2 - 1) * TS(L2, kp, j);
                                            hw += std::conj(bt.JJ(L2 - 1, L - 1)) * TS(L2, kp, j);
                                            if (l2 <= lb && basis.in_basis(l2, sa, kp)) {
                                                hv -= bk.JH(L - 1, L2 - 1) * Z(L2, sa, kp);
                                                hw -= std::conj(bt.HJ(L2 - 1, L - 1)) * Z(L2, sa, kp);
                                            }
                                        }
                                    if (flip) {
                                        auto& fo = FLO(k, kp);  // bra j (k), ket j' (kp)
                                        auto& fi = FLI(kp, k);  // bra j' (kp), ket j (k)
                                        for (int l2 = 0; l2 <= lt; ++l2)
                                            for (int m2 = -l2; m2 <= l2; ++m2) {
                                                const int L2 = lm_of(l2, m2);
                                                hv += fo.JJ(L - 1, L2 - 1) * TS(L2, kp, other);
                                                hw += std::conj(fi.JJ(L2 - 1, L - 1)) * TS(L2, kp, other);
                                                if (l2 <= lb && basis.in_basis(l2, sa, kp)) {
                                                    const cplx z = a.CLMB(L2, sa, kp, other, np);
                                                    hv -= fo.JH(L - 1, L2 - 1) * z;
                                                    hw -= std::conj(fi.HJ(L2 - 1, L - 1)) * z;
                                                }
                                            }
                                    }
                                }
                                // The loops summed conjugated blocks times plain coefficients.
                                // Conjugating once here leaves plain blocks times conjugated
                                // coefficients, as a bra requires.
                                ow = std::conj(ow);
                                hw = std::conj(hw);
                                cplx ao = 0.0, ah = 0.0;
                                // This head term exists only for orbitals in the basis with a real
                                // kappa energy; otherwise ao and ah stay zero.
                                if (l <= lb && basis.in_basis(l, sa, k) && ek.imag() == 0.0) {
                                    ao = -alat3 * Z(L, sa, k);
                                    ah = -alat3 * ek * Z(L, sa, k);
                                }
                                for (int b = 1; b <= natom; ++b) {
                                    cplx T[3], H[3];
                                    for (int c = -1; c <= 1; ++c) {
                                        const bool exists = l >= 1 && std::abs(m - c) <= l - 1;
                                        const int up = lm_of(l + 1, m - c);
                                        const int dn = exists ? lm_of(l - 1, m - c) : 0;
                                        // dn is 0 when there is no lower neighbour, and the test
                                        // on exists keeps that index from being used.
                                        T[c + 1] = G(L, sa, c, 2) * TA(up, k, b) + (exists ? G(L, sa, c, 1) * ek * TA(dn, k, b) : cplx{});
                                        // The lower-shell part needs TA as well as HA, so both
                                        // must be complete for this sphere before the gradients
                                        // are formed.
                                        H[c + 1] = l > lb ? cplx{}
                                                          : G(L, sa, c, 2) * HA(up, k, b) +
                                                                (exists ? G(L, sa, c, 1) * (ek * HA(dn, k, b) + TA(dn, k, b) / (in.alat * in.alat))
                                                                        : cplx{});
                                    }
                                    for (int c = -1; c <= 1; ++c) {
                                        // Conjugating a spherical vector component c gives (-1)^c
                                        // times component -c. Hence the sign p and the index 1 -
                                        // c: for c = 1 it reads element 0, component -1, with sign
                                        // -1.
                                        const double p = c == 0 ? 1.0 : -1.0;
                                        F(fham, c, b, j, n) += p * (ah * std::conj(H[1 - c]) + hv * std::conj(T[1 - c])) + hw * T[c + 1];
                                        F(fovl, c, b, j, n) += p * (ao * std::conj(H[1 - c]) + ov * std::conj(T[1 - c])) + ow * T[c + 1];
                                    }
                                }
                            }
                    }
                }
            }
        }
        // Runs only after all spheres, because each sphere adds to the force on every atom b.
        for (int n = 1; n <= itop; ++n) {
            const int np = (n - 1) * nspin + isp;
            for (int j = 1; j <= in.norbs; ++j)
                for (int b = 1; b <= natom; ++b)
                    for (int c = -1; c <= 1; ++c)
                        a.FRCPULK(c, b, j, np, 1) = F(fham, c, b, j, n) - a.EBND(np, ik, ipan) * F(fovl, c, b, j, n);
        }
    }
}

}  // namespace bands
