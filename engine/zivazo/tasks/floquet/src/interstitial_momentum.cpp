/*
 * Adds the interstitial part of the gradient matrix between envelope functions and makes the whole
 * matrix anti-Hermitian. The gradient of an envelope of moment l is a combination of envelopes of
 * l + 1 and l - 1 on the same site, so matrix elements of the gradient reduce to plain overlaps.
 * interstitial_overlap therefore tabulates kets up to one moment beyond the basis, and
 * add_interstitial_momentum combines them with the factors of envelope_gradient and Gaunt
 * coefficients. impose_gradient_symmetry comes last, on the finished sum.
 */
#include "floquet/interstitial_momentum.h"

#include "potpar/work_memory.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The l of a zero-based moment index, the largest l with l * l <= L: L = 3 gives 1 and L = 4 gives
// 2.
int l_of(int L) {
    int l = 0;
    while ((l + 1) * (l + 1) <= L) ++l;
    return l;
}

}  // namespace

// Factors of the raised and lowered envelope for energy e and sphere radius w. For l = 0 there is
// no lower moment, and down is zero.
EnvelopeGradient envelope_gradient(int l, cplx e, double w) {
    const cplx I(0.0, 1.0);
    // (d/dr - l/r) K_l = -(2l+1)/w K_(l+1) and (d/dr + (l+1)/r) K_l =
    // E w/(2l-1) K_(l-1); the moments' phases i^l turn both into +i.
    return {I * kSqrt4PiOver3 * (2.0 * l + 1.0) / w, l > 0 ? I * kSqrt4PiOver3 * e * w / (2.0 * l - 1.0) : cplx{}};
}

// Overlap matrix of the envelopes outside the spheres, with its own index over moment, atom and
// kappa. The rows computed are those with l <= lmaxb, the columns go to lmaxb + 1; a reader must
// not ask for a row of the extra moment.
InterstitialOverlap interstitial_overlap(const potpar::StageContext& ctx, const potpar::StructureConstants& sk, int ipan) {
    const potpar::OrbitalSetup& s = ctx.setup;
    const potpar::ParameterArrays& A = ctx.arrays;
    const int K = s.nkap.at(at(ipan)), natom = s.natom();
    InterstitialOverlap o;
    o.nlm = (s.lmaxbmax + 2) * (s.lmaxbmax + 2);
    o.natom = natom;
    // Combinations that an atom does not have stay at -1, since atoms with a smaller lmaxb leave
    // gaps in the rectangular table.
    o.idx.assign(at(o.nlm) * at(natom) * at(K), -1);
    for (int k = 0; k < K; ++k)
        for (int a = 0; a < natom; ++a) {
            const int lx = s.sort_of_atom(a).lmaxb + 1;
            // Dense numbering: an atom with lmaxb = 1 gets (1 + 2)^2 = 9 entries for each kappa.
            for (int L = 0; L < (lx + 1) * (lx + 1); ++L) o.idx[at(L) + at(o.nlm) * (at(a) + at(natom) * at(k))] = o.count++;
        }
    o.values = potpar::allocate_or_stop<cplx>(at(o.count) * at(o.count), "OPTPAR_MAT", "O2");
    const double alat3 = s.alat * s.alat * s.alat;
    auto ts = [&](int l, int t) { return A.QALP(l, t); };
    struct TailFactor {
        int R2, L2;
        cplx factor;
    };
    std::vector<TailFactor> tail_row;
    // Bra rows of the basis moments, ket columns one moment further.
    for (int k = 0; k < K; ++k)
        for (int R = 0; R < natom; ++R) {
            const int t = s.atom_sort.at(at(R));
            for (int L = 0; L < (s.sort_of_atom(R).lmaxb + 1) * (s.sort_of_atom(R).lmaxb + 1); ++L) {
                const int l = l_of(L), I = o.index(L, R, k);
                for (int kp = 0; kp < K; ++kp) {
                    // The all-space integral of two envelopes of one energy
                    // enters whatever the band pass's overlap keeps: the
                    // sphere-only overlap is a choice of the charge count,
                    // the gradient acts on the functions themselves.
                    const bool equal = std::abs(s.ek(kp, ipan) - s.ek(k, ipan)) <= 1e-10;
                    // The tail sum's factors of the bra row, made once for all
                    // ket columns of this moment (the zero structure constants
                    // left out, the sum in its order over R2 and L2).
                    tail_row.clear();
                    for (int R2 = 0; R2 < natom; ++R2) {
                        const int t2 = s.atom_sort.at(at(R2));
                        const int nt = (s.sort_of_atom(R2).lmaxt + 1) * (s.sort_of_atom(R2).lmaxt + 1);
                        for (int L2 = 0; L2 < nt; ++L2) {
                            const cplx b = sk.sk(L2, R2, L, R, k);
                            if (b == cplx{}) continue;
                            const int l2 = l_of(L2);
                            // The factor depends on the bra and on kp but not on Rp or Lp, so the
                            // loops over ket columns below can reuse it.
                            tail_row.push_back({R2, L2, std::conj(b) * ts(l2, t2) * ts(l2, t2) * A.ENJJ(k, kp, l2, t2)});
                        }
                    }
                    for (int Rp = 0; Rp < natom; ++Rp) {
                        const int tp = s.atom_sort.at(at(Rp));
                        const int lx = s.sort_of_atom(Rp).lmaxb + 1;
                        for (int Lp = 0; Lp < (lx + 1) * (lx + 1); ++Lp) {
                            const int lp = l_of(Lp);
                            cplx v{};
                            // The head-head integral exists just for one and the same site and
                            // moment. The two head-tail terms follow with a minus sign, one
                            // expanding the bra's tail at the ket's site and the other the ket's
                            // tail at the bra's site; the tail-tail sum over the sites R2 is added
                            // at the end.
                            if (R == Rp && L == Lp) v += A.ENHH(k, kp, lp, tp);
                            v -= std::conj(sk.sk(Lp, Rp, L, R, k)) * ts(lp, tp) * A.ENJH(k, kp, lp, tp);
                            v -= sk.sk(L, R, Lp, Rp, kp) * ts(l, t) * A.ENHJ(k, kp, l, t);
                            if (equal) v -= alat3 * sk.skdot(L, R, Lp, Rp, kp);
                            for (const TailFactor& f : tail_row) v += f.factor * sk.sk(f.L2, f.R2, Lp, Rp, kp);
                            o(I, o.index(Lp, Rp, kp)) = v;
                        }
                    }
                }
            }
        }
    return o;
}

void add_interstitial_momentum(const potpar::StageContext& ctx, const potpar::StructureConstants& sk,
                               const potpar::BasisPositions& basis, const harmonics::GauntTable& gnt,
                               const MomentumMatrix& optmat, int ipan) {
    ctx.poll_abort();
    const potpar::OrbitalSetup& s = ctx.setup;
    const int K = s.nkap.at(at(ipan)), natom = s.natom();
    double count = 0.0;
    // The same count as the index of interstitial_overlap, needed beforehand so that the matrix is
    // booked before it is allocated: one atom with lmaxb = 2 and K = 2 gives 2 * 16 = 32, hence
    // 1024 complex numbers.
    for (int a = 0; a < natom; ++a) count += K * std::pow(s.sort_of_atom(a).lmaxb + 2.0, 2);
    const engine::MemoryCharge work(ctx.memory, potpar::complex_megabytes(count * count), "OPTPAR_MAT");
    const InterstitialOverlap o2 = interstitial_overlap(ctx, sk, ipan);
    // The gradient of the ket envelopes: moments l' + 1 and l' - 1 at the
    // ket's own site.
    for (int mu = -1; mu <= 1; ++mu)
        for (int spin = 0; spin < s.nspin; ++spin)
            for (int k1 = 0; k1 < K; ++k1)
                for (int R = 0; R < natom; ++R)
                    for (int l = 0; l <= s.sort_of_atom(R).lmaxb; ++l) {
                        if (!s.is_atom_basis(l, R, k1, ipan)) continue;
                        for (int m = -l; m <= l; ++m) {
                            const int L = l * (l + 1) + m, i = basis(L, R, k1, spin), I = o2.index(L, R, k1);
                            for (int k2 = 0; k2 < K; ++k2)
                                for (int Rp = 0; Rp < natom; ++Rp) {
                                    const double w = ctx.sphere(s.atom_sort.at(at(Rp))).smt();
                                    for (int lp = 0; lp <= s.sort_of_atom(Rp).lmaxb; ++lp) {
                                        if (!s.is_atom_basis(lp, Rp, k2, ipan)) continue;
                                        const EnvelopeGradient g = envelope_gradient(lp, s.ek(k2, ipan), w);
                                        for (int mp = -lp; mp <= lp; ++mp) {
                                            const int Lp = lp * (lp + 1) + mp, j = basis(Lp, Rp, k2, spin), m2 = mp + mu;
                                            // The raised moment exists for each mu, as |m2| is at
                                            // most lp + 1. lp = 1, mp = 1, mu = 1 gives m2 = 2 and
                                            // Lu = 8, the last entry of l = 2.
                                            const int Lu = (lp + 1) * (lp + 2) + m2;
                                            cplx v = g.up * gnt(0, Lu + 1, Lp + 1) * o2(I, o2.index(Lu, Rp, k2));
                                            // The lowered moment needs |m2| <= lp - 1. Without
                                            // this test Ld would point into a neighbouring l: lp =
                                            // 1, m2 = 1 would give Ld = 1, which belongs to l = 1.
                                            if (lp > 0 && std::abs(m2) < lp) {
                                                const int Ld = (lp - 1) * lp + m2;
                                                v += g.down * gnt(0, Ld + 1, Lp + 1) * o2(I, o2.index(Ld, Rp, k2));
                                            }
                                            // Adds to what the caller has already stored, so a
                                            // second call on the same matrix would count the
                                            // interstitial part twice.
                                            optmat(i, j, mu) += v;
                                        }
                                    }
                                }
                        }
                    }
}

// Replaces each element and its partner (j, i, -mu) by their anti-Hermitian mean. Both are read
// before either is written, so working in place is possible; when the loops reach the partner
// later, the mean reproduces itself. A diagonal element at mu = 0 keeps its imaginary part alone:
// 0.2 + 3i becomes 3i.
void impose_gradient_symmetry(const MomentumMatrix& optmat) {
    const int n = optmat.n;
    for (int mu = -1; mu <= 1; ++mu) {
        const double p = mu == 0 ? 1.0 : -1.0;  // (-1)^μ
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const cplx a = 0.5 * (optmat(i, j, mu) - p * std::conj(optmat(j, i, -mu)));
                optmat(i, j, mu) = a;
                optmat(j, i, -mu) = -p * std::conj(a);
            }
    }
}

void OPTPAR_MAT(const potpar::StageContext& ctx, const potpar::StructureConstants& sk, const potpar::BasisPositions& basis,
                const harmonics::GauntTable& gnt, const MomentumMatrix& optmat, int ipan) {
    add_interstitial_momentum(ctx, sk, basis, gnt, optmat, ipan);
    impose_gradient_symmetry(optmat);
}

}  // namespace floquet
