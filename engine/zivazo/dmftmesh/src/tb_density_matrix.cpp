/*
 * Accumulates the density matrix between tight-binding orbitals on neighbouring atoms from the
 * state coefficients at single k-points. VUR_FTBEXP averages over the operations of the space
 * group, but fills only the pairs whose environment flag is 1. complete_by_symmetry then derives
 * the pairs flagged -1 by rotating those blocks, so it belongs after the last k-point has been
 * added. Since the k-sum only adds, the matrix must be cleared before a new sum starts.
 */
#include "dmftmesh/tb_density_matrix.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"

#include <cmath>
#include <numbers>

namespace dmftmesh {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// One-based combined index: l = 0 gives 1, l = 1 gives 2 to 4 and l = 2 begins at 5.
int lm_of(int l, int m) { return l * (l + 1) + m + 1; }

// An l belongs to the basis if at least one of its m has a positive row number in spin 1. The test
// against atom_lmax comes first, so a larger l is turned down without asking for a row.
bool in_basis(const TbPairs& p, int l, int atom) {
    if (l > p.atom_lmax[at(atom - 1)]) return false;
    for (int m = -l; m <= l; ++m)
        if (p.row(lm_of(l, m), atom, 1) > 0) return true;
    return false;
}

// The rotation matrices are stored under their own numbering, which irgrp gives for group
// operation g; m1 is the row and m2 the column.
cplx wigner(const TbPairs& p, int g, int l, int m1, int m2) {
    return p.rot->u(p.group->irgrp(g))[at(harmonics::lblock_index(l, m1, m2))];
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Environment entries count from 0, hence NENVMAX + 1 places per atom. Without an environment one
// place per atom remains, but VUR_FTBEXP and complete_by_symmetry both need env to be set.
TbDensityMatrix::TbDensityMatrix(const TbPairs& p) {
    nlm_ = at((p.lmax + 1) * (p.lmax + 1));
    natom_ = at(p.natom);
    nsite_ = at(p.env ? p.env->NENVMAX + 1 : 1);
    nspin_ = at(p.nspin);
    v_.assign(nlm_ * nlm_ * natom_ * nsite_ * nspin_ * at(p.norbs), cplx{});
}

void TbDensityMatrix::clear() { std::fill(v_.begin(), v_.end(), cplx{}); }

// For each state and operation, the coefficients are first rotated into w1 (right) and w2 (left)
// for all atoms, and then multiplied pair by pair with the lattice phase. This way the rotation is
// done once per atom and not once per pair.
void VUR_FTBEXP(TbDensityMatrix& d, const TbPairs& p, const Vec3& k, std::span<const cplx> w,
                const std::function<cplx(int row, int e)>& right, const std::function<cplx(int row, int e)>& left) {
    const auto& env = *p.env;
    const auto& grp = *p.group;
    const int nop = grp.NGRP;
    // The weights are divided by the number of operations below, so an empty group cannot be
    // accepted.
    if (nop < 1) engine::stop_in("VUR_FTBEXP", {"The space group has no operations."});
    const int nlm = (p.lmax + 1) * (p.lmax + 1);
    // W1 and W2 of every atom, orbital and spin slot.
    std::vector<cplx> w1(at(p.natom * nlm * 2)), w2(w1.size());
    // The atom runs fastest, then lm, then the spin slot, of which there is room for two.
    auto idx = [&](int atom, int lm, int slot) { return at((atom - 1) + p.natom * ((lm - 1) + nlm * (slot - 1))); };
    for (int e = 1; e <= static_cast<int>(w.size()); ++e) {
        // States of negligible weight skip the whole loop over operations. These include states
        // outside the window, whose weight is zero in every slot but 0.
        if (std::abs(w[at(e - 1)]) <= 1e-14) continue;
        const cplx we = w[at(e - 1)] / static_cast<double>(nop);
        // With one component, spins do not mix and the states alternate between them: for nspin =
        // 2, state 3 gives (3 - 1) % 2 + 1 = 1. Otherwise s = 0 and both spins take part.
        const int s = p.norbs == 1 ? (e - 1) % p.nspin + 1 : 0;
        for (int g = 1; g <= nop; ++g) {
            // Only basis orbitals and the active spins are written below, so values of the
            // previous operation or state would otherwise survive in the other places.
            std::fill(w1.begin(), w1.end(), cplx{});
            std::fill(w2.begin(), w2.end(), cplx{});
            for (int G = 1; G <= p.nspin; ++G) {
                if (p.norbs == 1 && G != s) continue;
                for (int J = 1; J <= p.natom; ++J) {
                    const cplx ph = std::polar(1.0, kTwoPi * dot(k, grp.rdc(J, g)));
                    // The rotated coefficient of atom J is gathered from the rows of its image
                    // under g, with the phase for the lattice vector rdc.
                    const int image = grp.ipatom(J, g);
                    for (int l = 0; l <= p.atom_lmax[at(J - 1)]; ++l) {
                        if (!in_basis(p, l, J)) continue;
                        for (int m1 = -l; m1 <= l; ++m1) {
                            cplx a{}, b{};
                            for (int N = 1; N <= p.nspin; ++N) {
                                if (p.norbs == 1 && N != s) continue;
                                const cplx u = grp.uspingrp(G, N, g);
                                for (int m2 = -l; m2 <= l; ++m2) {
                                    const int row = p.row(lm_of(l, m2), image, N);
                                    if (row <= 0) continue;
                                    const cplx f = wigner(p, g, l, m1, m2) * u * ph;
                                    a += right(row, e) * f;
                                    // The left coefficients take the conjugate factor. If left is
                                    // the conjugate of right, w2 is therefore the conjugate of w1
                                    // after rotation too.
                                    b += left(row, e) * std::conj(f);
                                }
                            }
                            w1[idx(J, lm_of(l, m1), G)] = a;
                            w2[idx(J, lm_of(l, m1), G)] = b;
                        }
                    }
                }
            }
            for (int u = 1; u <= p.norbs; ++u)
                for (int s1 = 1; s1 <= p.nspin; ++s1) {
                    if (p.norbs == 1 && s1 != s) continue;
                    // The second component couples opposite spins: for nspin = 2, s1 = 1 goes with
                    // t = 2 and s1 = 2 with t = 1.
                    const int t = u == 1 ? s1 : p.nspin - s1 + 1;
                    for (int J = 1; J <= p.natom; ++J) {
                        const auto ja = at(J - 1);
                        for (int L = 0; L <= env.NENV[ja]; ++L) {
                            // Pairs with another flag are left at their old value; those marked -1
                            // are filled by complete_by_symmetry.
                            if (env.IRRENV[ja][at(L)] != 1) continue;
                            const int M = env.IATENV[ja][at(L)];
                            Vec3 T{};
                            // T points from atom M to atom J, including the lattice shift of this
                            // environment entry.
                            for (std::size_t x = 0; x < 3; ++x)
                                T[x] = p.tau[ja][x] - p.tau[at(M - 1)][x] + env.RENV[ja][at(L)][x];
                            const Vec3 kk{k[0] + p.kshift[0], k[1] + p.kshift[1], k[2] + p.kshift[2]};
                            const cplx P = std::polar(1.0, kTwoPi * dot(kk, T));
                            for (int l = 0; l <= p.atom_lmax[ja]; ++l) {
                                if (!in_basis(p, l, J)) continue;
                                for (int lp = 0; lp <= p.atom_lmax[at(M - 1)]; ++lp) {
                                    if (!in_basis(p, lp, M)) continue;
                                    for (int m1 = -l; m1 <= l; ++m1)
                                        for (int m2 = -lp; m2 <= lp; ++m2) {
                                            const cplx a = w1[idx(M, lm_of(lp, m2), t)] * w2[idx(J, lm_of(l, m1), s1)] * we;
                                            // Same product with the roles of left and right
                                            // exchanged. For real we and left = conj(right),
                                            // conj(b) equals a, so a weight of 0.5 contributes 1.0
                                            // times the product.
                                            const cplx b = w2[idx(M, lm_of(lp, m2), t)] * w1[idx(J, lm_of(l, m1), s1)] * we;
                                            d(lm_of(l, m1), lm_of(lp, m2), J, L, s1, u) += P * (a + std::conj(b));
                                        }
                                }
                            }
                        }
                    }
                }
        }
    }
}

void complete_by_symmetry(TbDensityMatrix& d, const TbPairs& p) {
    const auto& env = *p.env;
    const auto& grp = *p.group;
    const double r2 = std::sqrt(2.0);
    // Gives the two spin indices and the scale of a component. Component 1 has equal spins and
    // scale 1; component 2 has opposite spins, with +sqrt(2) for s = 1 and -sqrt(2) for s = 2.
    auto spin_pair = [&](int s, int o, int& first, int& second, double& h) {
        if (o == 1) {
            first = second = s;
            h = 1.0;
        } else {
            first = p.nspin - s + 1;
            second = s;
            h = s == 1 ? r2 : -r2;
        }
    };
    for (int a = 1; a <= p.natom; ++a) {
        const auto aa = at(a - 1);
        for (int k = 0; k <= env.NENV[aa]; ++k) {
            if (env.IRRENV[aa][at(k)] != 1) continue;
            const int b = env.IATENV[aa][at(k)];
            for (int l = 0; l <= p.atom_lmax[aa]; ++l) {
                if (!in_basis(p, l, a)) continue;
                for (int lp = 0; lp <= p.atom_lmax[at(b - 1)]; ++lp) {
                    if (!in_basis(p, lp, b)) continue;
                    for (int g = 1; g <= grp.NGRP; ++g) {
                        const int a2 = grp.ipatom(a, g);
                        // Operation g takes atom a to a2 and its entry k to entry k2 of a2.
                        const int k2 = env.IGENV[at(g - 1)][aa][at(k)];
                        // Writing only to entries flagged -1 keeps the sources, flagged 1,
                        // unchanged while they are still being read. If several operations reach
                        // the same target, the last one determines it.
                        if (env.IRRENV[at(a2 - 1)][at(k2)] != -1) continue;
                        for (int o = 1; o <= p.norbs; ++o)
                            for (int s = 1; s <= p.nspin; ++s) {
                                int sg = 0, sg2 = 0;
                                double h = 1.0;
                                spin_pair(s, o, sg, sg2, h);
                                for (int m = -l; m <= l; ++m)
                                    for (int mp = -lp; mp <= lp; ++mp) {
                                        cplx sum{};
                                        for (int o2 = 1; o2 <= p.norbs; ++o2)
                                            for (int s2 = 1; s2 <= p.nspin; ++s2) {
                                                if (p.norbs == 1 && s2 != s) continue;
                                                int tau = 0, s2b = 0;
                                                double h2 = 1.0;
                                                spin_pair(s2, o2, tau, s2b, h2);
                                                // h / h2 converts from the scale of the source
                                                // component to that of the target: going from
                                                // component 2 with s2 = 1 to component 1 gives 1 /
                                                // sqrt(2), while staying within component 1 gives 1.
                                                const cplx spin =
                                                    (h / h2) * grp.uspingrp(sg, tau, g) * std::conj(grp.uspingrp(sg2, s2b, g));
                                                cplx orbital{};
                                                // The first index carries the conjugate rotation,
                                                // as the k-sum builds the pairs.
                                                for (int mu = -l; mu <= l; ++mu)
                                                    for (int mup = -lp; mup <= lp; ++mup)
                                                        orbital += std::conj(wigner(p, g, l, m, mu)) *
                                                                   d(lm_of(l, mu), lm_of(lp, mup), a, k, s2, o2) *
                                                                   wigner(p, g, lp, mp, mup);
                                                sum += spin * orbital;
                                            }
                                        d(lm_of(l, m), lm_of(lp, mp), a2, k2, s, o) = sum;
                                    }
                            }
                    }
                }
            }
        }
    }
}

}  // namespace dmftmesh
