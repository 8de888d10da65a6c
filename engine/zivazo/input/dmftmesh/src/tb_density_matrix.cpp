/*
 * Sums weighted products of Bloch-state coefficients into a density matrix between the orbitals of
 * each atom and those of its neighbour sites. For each state and each space-group operation,
 * VUR_FTBEXP first rotates the coefficients into w1 and w2, then multiplies them in pairs with the
 * phase of the image k-point. TbDensityMatrix owns the storage and starts at zero; since
 * VUR_FTBEXP only adds, one matrix can collect many k-points and needs clear() before a new sum.
 */
#include "dmftmesh/tb_density_matrix.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "lattice/clusters.h"
#include "numkernels/space_group.h"

#include <cmath>
#include <numbers>

namespace dmftmesh {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Combined index from 1: l = 0 gives 1, and l = 2, m = -1 gives 6 - 1 + 1 = 6.
int lm_of(int l, int m) { return l * (l + 1) + m + 1; }

// An l counts as present as soon as one of its m values has a row. The test looks at spin 1 alone,
// so the spins are taken to share one set of orbitals.
bool in_basis(const TbPairs& p, int l, int atom) {
    if (l > p.atom_lmax[at(atom - 1)]) return false;
    for (int m = -l; m <= l; ++m)
        if (p.row(lm_of(l, m), atom, 1) > 0) return true;
    return false;
}

cplx wigner(const TbPairs& p, int g, int l, int m1, int m2) {
    return p.rot->u(p.group->irgrp(g))[at(harmonics::lblock_index(l, m1, m2))];
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The point whose Bloch states the rotated components of operation g are.
Vec3 rotated_point(const TbPairs& p, int g, const Vec3& k) {
    Vec3 r{};
    // The nine elements after the single l = 0 one are the l = 1 block, which rotates a vector.
    kernels::LIB_ROTVEC(k[0], k[1], k[2], r[0], r[1], r[2], p.rot->u(p.group->irgrp(g)).subspan(1, 9), 2);
    return r;
}

}  // namespace

TbDensityMatrix::TbDensityMatrix(const TbPairs& p) {
    nlm_ = at((p.lmax + 1) * (p.lmax + 1));
    natom_ = at(p.natom);
    // Site 0 is stored besides up to NENVMAX neighbours; without an environment one site per atom
    // remains.
    nsite_ = at(p.env ? p.env->NENVMAX + 1 : 1);
    nspin_ = at(p.nspin);
    v_.assign(nlm_ * nlm_ * natom_ * nsite_ * nspin_ * at(p.norbs), cplx{});
}

void TbDensityMatrix::clear() { std::fill(v_.begin(), v_.end(), cplx{}); }

// Needs p.env and p.group set, although the constructor accepts a missing env, and a matrix built
// from the same p. The callbacks take the row and the state number e, both from 1.
void VUR_FTBEXP(TbDensityMatrix& d, const TbPairs& p, const Vec3& k, std::span<const cplx> w,
                const std::function<cplx(int row, int e)>& right, const std::function<cplx(int row, int e)>& left) {
    const auto& env = *p.env;
    const auto& grp = *p.group;
    const int nop = grp.NGRP;
    if (nop < 1) engine::stop_in("VUR_FTBEXP", {"The space group has no operations."});
    const int nlm = (p.lmax + 1) * (p.lmax + 1);
    // W1 and W2 of every atom, orbital and spin slot.
    std::vector<cplx> w1(at(p.natom * nlm * 2)), w2(w1.size());
    auto idx = [&](int atom, int lm, int slot) { return at((atom - 1) + p.natom * ((lm - 1) + nlm * (slot - 1))); };
    for (int e = 1; e <= static_cast<int>(w.size()); ++e) {
        if (std::abs(w[at(e - 1)]) <= 1e-14) continue;
        // Dividing by the number of operations turns the sum over g into a group average.
        const cplx we = w[at(e - 1)] / static_cast<double>(nop);
        // With norbs = 1 the states alternate in spin: for nspin = 2, e = 1, 2, 3 have spin 1, 2,
        // 1. With norbs = 2 a state has both components and s is not used.
        const int s = p.norbs == 1 ? (e - 1) % p.nspin + 1 : 0;
        for (int g = 1; g <= nop; ++g) {
            std::fill(w1.begin(), w1.end(), cplx{});
            std::fill(w2.begin(), w2.end(), cplx{});
            for (int G = 1; G <= p.nspin; ++G) {
                if (p.norbs == 1 && G != s) continue;
                for (int J = 1; J <= p.natom; ++J) {
                    const cplx ph = std::polar(1.0, kTwoPi * dot(k, grp.rdc(J, g)));
                    // Coefficients are taken from the rows of the image atom but stored under J.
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
                                    // w2 gets the conjugate factor. If left is the conjugate of
                                    // right, w2 is therefore the conjugate of w1.
                                    const cplx f = wigner(p, g, l, m1, m2) * u * ph;
                                    a += right(row, e) * f;
                                    b += left(row, e) * std::conj(f);
                                }
                            }
                            w1[idx(J, lm_of(l, m1), G)] = a;
                            w2[idx(J, lm_of(l, m1), G)] = b;
                        }
                    }
                }
            }
            // The rotated components are the states of the image point kk.
            const Vec3 kk = rotated_point(p, g, {k[0] + p.kshift[0], k[1] + p.kshift[1], k[2] + p.kshift[2]});
            for (int u = 1; u <= p.norbs; ++u)
                for (int s1 = 1; s1 <= p.nspin; ++s1) {
                    if (p.norbs == 1 && s1 != s) continue;
                    // The first block pairs equal spins; the second pairs 1 with 2 and 2 with 1.
                    const int t = u == 1 ? s1 : p.nspin - s1 + 1;
                    for (int J = 1; J <= p.natom; ++J) {
                        const auto ja = at(J - 1);
                        // NENV is the last site index, so the loop takes NENV + 1 sites, which is
                        // why the constructor adds one.
                        for (int L = 0; L <= env.NENV[ja]; ++L) {
                            const int M = env.IATENV[ja][at(L)];
                            Vec3 T{};
                            for (std::size_t x = 0; x < 3; ++x)
                                T[x] = p.tau[ja][x] - p.tau[at(M - 1)][x] + env.RENV[ja][at(L)][x];
                            // Uses the rotated point kk, since w1 and w2 now describe states
                            // there: a product kk * T of 0.25 gives the factor i.
                            const cplx P = std::polar(1.0, kTwoPi * dot(kk, T));
                            for (int l = 0; l <= p.atom_lmax[ja]; ++l) {
                                if (!in_basis(p, l, J)) continue;
                                for (int lp = 0; lp <= p.atom_lmax[at(M - 1)]; ++lp) {
                                    if (!in_basis(p, lp, M)) continue;
                                    for (int m1 = -l; m1 <= l; ++m1)
                                        for (int m2 = -lp; m2 <= lp; ++m2) {
                                            // Adding the conjugate of the swapped product makes
                                            // the result Hermitian in kind. With left the
                                            // conjugate of right, a + conj(b) equals 2 Re(we) *
                                            // w1(M) * conj(w1(J)), so a real weight counts twice.
                                            const cplx a = w1[idx(M, lm_of(lp, m2), t)] * w2[idx(J, lm_of(l, m1), s1)] * we;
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

}  // namespace dmftmesh
