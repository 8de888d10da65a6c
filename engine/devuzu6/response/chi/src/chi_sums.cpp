/*
 * Builds the Lindhard susceptibility of the tight-binding bands as records over orbital pairs,
 * spin channels, q-points and frequencies. chi_pairs numbers the orbital pairs. For one q-point
 * and frequency INTCHI_SETUP zeroes the channel blocks, and INTCHI then adds one irreducible point
 * and one star class per call, so the set-up has to come first. INTCHI needs the FTBVEC
 * projections of the same ik and j, because both find the q-shifted point through the first
 * operation of class j. Atoms, orbitals, bands, states and operations count from 1, frequencies
 * from 0.
 */
#include "chi_tb/chi_sums.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <cmath>
#include <numbers>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Positions run by l, then m: (0,0) is 1, (1,-1) is 2 and (2,2) is 9, so the orbitals up to lmax
// fill exactly (lmax + 1)^2 places.
int lm_index(int l, int m) { return l * l + l + m + 1; }


}  // namespace

// Both orbitals of a pair sit on one atom, and the count runs on from atom to atom. With s and p
// flagged on atom 1 and s alone on atom 2, atom 1 takes pairs 1 to 16 and atom 2 takes pair 17.
ChiPairs chi_pairs(const tbmodel::ModelBasis& basis) {
    ChiPairs p;
    int lmax = 0;
    for (int l : basis.lmax) lmax = std::max(lmax, l);
    p.nlm = (lmax + 1) * (lmax + 1);
    p.natom = basis.natom;
    // Zero marks a pair with an orbital outside the basis; real pairs start at 1, so the two
    // cannot be confused.
    p.ipair.assign(at(p.nlm * p.nlm * p.natom), 0);
    for (int a = 1; a <= basis.natom; ++a) {
        const int la = basis.lmax[at(a - 1)];
        for (int l = 0; l <= la; ++l) {
            if (!basis.in_basis(l, a)) continue;
            for (int m = -l; m <= l; ++m)
                for (int lp = 0; lp <= la; ++lp) {
                    if (!basis.in_basis(lp, a)) continue;
                    for (int mp = -lp; mp <= lp; ++mp)
                        p.ipair[at((lm_index(l, m) - 1) + p.nlm * ((lm_index(lp, mp) - 1) + p.nlm * (a - 1)))] = ++p.npair;
                }
        }
    }
    return p;
}

// Equal spins keep their own number and the two flips follow: with nspin = 2, (1,2) is channel 3
// and (2,1) is channel 4. For spins up to nspin the result stays within nspin * nspin, which
// ChiRecords::number relies on.
int chi_channel(int s1, int s2, int nspin) {
    if (s1 == s2) return s1;
    return s1 == 1 ? nspin + 1 : nspin + 2;
}

double chi_channel_factor(int s1, int s2) {
    if (s1 == s2) return 1.0;
    return s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2;
}

// Without spinors a spin flip in the first pair must be undone by the second. Of the 16
// combinations of two spins six pass, four diagonal and two flipped. Passing does not mean
// contributing: (1,1)(2,2) passes, but the spin tests inside INTCHI leave its block at zero.
bool chi_spins_held(int s1, int s2, int s3, int s4, int norbs) {
    if (norbs == 2) return true;
    return (s1 == s2 && s3 == s4) || (s1 == 1 && s2 == 2 && s3 == 2 && s4 == 1) ||
           (s1 == 2 && s2 == 1 && s3 == 1 && s4 == 2);
}

ChiRecords::ChiRecords(int nspin, int nomgchi, int npair, int nrad)
    : nspin_(nspin), nomgchi_(nomgchi), npair_(npair), nrad_(nrad) {}

// c34 runs fastest, then c12, iw and iq. With nspin = 2 and nomgchi = 3, channels (3,4) at iq = 1,
// iw = 0 give 4 + 4 * 2 = 12, and (1,1) at iq = 2 gives 1 + 16 * 4 = 65. Numbers are unique only
// while channels stay in 1..nspin^2 and iw in 0..nomgchi.
long long ChiRecords::number(int c12, int c34, int iq, int iw) const {
    const long long s2 = static_cast<long long>(nspin_) * nspin_;
    return c34 + s2 * (c12 - 1) + s2 * s2 * ((static_cast<long long>(iq) - 1) * (nomgchi_ + 1) + iw);
}

// The first request creates the record filled with zeros; later ones return the same storage with
// its sums intact.
std::vector<cplx>& ChiRecords::block(int c12, int c34, int iq, int iw) {
    auto& b = records_[number(c12, c34, iq, iw)];
    if (b.empty()) b.assign(at(npair_ * npair_ * nrad_ * nrad_ * 2), cplx{});
    return b;
}

// Never creates a record: one that was not requested through block gives a null pointer, not
// zeros, so callers have to test it. The storage stays owned by this object.
const std::vector<cplx>* ChiRecords::find(int c12, int c34, int iq, int iw) const {
    const auto it = records_.find(number(c12, c34, iq, iw));
    return it == records_.end() ? nullptr : &it->second;
}

// mu runs fastest and slice slowest. With npair = 16 and nrad = 1, element (2, 3, 1, 1, 2) lies at
// 1 + 16 * (2 + 16) = 289.
std::size_t ChiRecords::index(int mu, int nu, int kappa, int alpha, int slice) const {
    return at((mu - 1) + npair_ * ((nu - 1) + npair_ * ((kappa - 1) + nrad_ * ((alpha - 1) + nrad_ * (slice - 1)))));
}

// Eigenvectors are read only at two irreducible points and rotated, by op1 for k and by op2 for
// the q-shifted point. Each projection is a phase times the spin matrix times the rotation within
// l, applied to the coefficients of the atom the operation points to.
ChiProjections FTBVEC(const TbBandPass& pass, const kmesh::QTables& t, const std::vector<ChiOperation>& ops, int ik,
                      int j) {
    const TbModel& model = pass.model();
    const tbmodel::ModelBasis& basis = model.basis;
    const int nspin = pass.settings().nspin, norbs = pass.settings().norbs;
    int lmax = 0;
    for (int l : basis.lmax) lmax = std::max(lmax, l);
    ChiProjections z;
    z.nlm = (lmax + 1) * (lmax + 1);
    z.natom = basis.natom;
    z.norbs = norbs;
    // State numbers index the arrays directly, so room is kept from state 1; bands below
    // first_band keep zeros and add nothing in INTCHI.
    z.nstates = pass.last_band() * nspin;
    z.zk.assign(at(z.nlm * z.natom * norbs * z.nstates), cplx{});
    z.zkq = z.zk;

    const int op1 = t.ISTAR[at(j - 1)].front();
    const int kk = t.ikq(ik, op1), op2 = t.iopkq(ik, op1);
    const Vec3 k = pass.kpoint(ik, MESH_MAIN), kq = pass.kpoint(kk, MESH_MAIN);
    const ChiOperation& o1 = ops[at(op1 - 1)];
    const ChiOperation& o2 = ops[at(op2 - 1)];
    // Without spinors the slot is the spin channel itself. With spinors both components of a state
    // must be loaded before the spin matrix can mix them.
    const int slots = norbs == 2 ? 2 : nspin;
    // Projection buffers (lm, atom, spinor slot).
    std::vector<cplx> pk(at(z.nlm * z.natom * slots)), pq(pk.size());
    auto pidx = [&](int lm, int a, int c) { return at((lm - 1) + z.nlm * ((a - 1) + z.natom * (c - 1))); };
    auto phase = [](const Vec3& kv, const Vec3& p) {
        const double th = 2.0 * std::numbers::pi * (kv[0] * p[0] + kv[1] * p[1] + kv[2] * p[2]);
        return cplx(std::cos(th), std::sin(th));
    };

    for (int s = 1; s <= nspin; ++s)
        for (int b = pass.first_band(); b <= pass.last_band(); ++b) {
            std::fill(pk.begin(), pk.end(), cplx{});
            std::fill(pq.begin(), pq.end(), cplx{});
            const int c0 = norbs == 1 ? s : 1, c1 = norbs == 1 ? s : norbs;
            for (int c = c0; c <= c1; ++c) {
                const std::vector<cplx> vk = pass.read_vector(ik, c, s, b), vq = pass.read_vector(kk, c, s, b);
                for (int a = 1; a <= basis.natom; ++a)
                    for (int l = 0; l <= basis.lmax[at(a - 1)]; ++l) {
                        if (!basis.in_basis(l, a)) continue;
                        for (int m = -l; m <= l; ++m) {
                            const int row = basis.index(a, l, m, 1);
                            pk[pidx(lm_index(l, m), a, c)] = vk[at(row)];
                            pq[pidx(lm_index(l, m), a, c)] = vq[at(row)];
                        }
                    }
            }
            // Spins are interleaved: with nspin = 2, band 3 of spin 1 is state 5. INTCHI reads
            // energies and projections by the same formula.
            const int jb = (b - 1) * nspin + s;
            for (int a = 1; a <= basis.natom; ++a) {
                const int lmax_a = basis.lmax[at(a - 1)];
                if (lmax_a < 0) continue;
                // Coefficients come from atoms a1 and a2, which may differ from each other, but
                // both results are stored under atom a.
                const int a1 = o1.atom[at(a - 1)], a2 = o2.atom[at(a - 1)];
                const cplx ek = phase(k, o1.image[at(a - 1)]), eq = phase(kq, o2.image[at(a - 1)]);
                for (int sg = 1; sg <= norbs; ++sg)
                    for (int l = 0; l <= lmax_a; ++l)
                        for (int m = -l; m <= l; ++m) {
                            cplx sk{}, sq{};
                            if (basis.in_basis(l, a)) {
                                const int sp0 = norbs == 1 ? s : 1, sp1 = norbs == 1 ? s : norbs;
                                for (int sp = sp0; sp <= sp1; ++sp) {
                                    // Without spinors only the diagonal element (s, s) of the 2 x
                                    // 2 spin matrix enters; with spinors sg is the row and both
                                    // components are summed.
                                    const int row = norbs == 1 ? s : sg;
                                    const cplx u1 = o1.spin[at((row - 1) + 2 * (sp - 1))];
                                    const cplx u2 = o2.spin[at((row - 1) + 2 * (sp - 1))];
                                    for (int mp = -l; mp <= l; ++mp) {
                                        const std::size_t d = at(harmonics::lblock_index(l, m, mp));
                                        sk += u1 * o1.rotation[d] * pk[pidx(lm_index(l, mp), a1, sp)];
                                        sq += u2 * o2.rotation[d] * pq[pidx(lm_index(l, mp), a2, sp)];
                                    }
                                }
                            }
                            z.zk[z.index(lm_index(l, m), a, sg, jb)] = ek * sk;
                            z.zkq[z.index(lm_index(l, m), a, sg, jb)] = eq * sq;
                        }
            }
        }
    return z;
}

// Requests all nspin^4 channel combinations, also those INTCHI skips, so find returns a block for
// each of them. INTCHI only adds, so a call between two of its points would wipe the sums gathered
// so far.
void INTCHI_SETUP(ChiRecords& rec, int nspin, int iq, int iw) {
    for (int s1 = 1; s1 <= nspin; ++s1)
        for (int s2 = 1; s2 <= nspin; ++s2)
            for (int s3 = 1; s3 <= nspin; ++s3)
                for (int s4 = 1; s4 <= nspin; ++s4) {
                    auto& b = rec.block(chi_channel(s1, s2, nspin), chi_channel(s3, s4, nspin), iq, iw);
                    std::fill(b.begin(), b.end(), cplx{});
                }
}

// Every state pair (n, n') first gets its energy weights; then, for each spin combination held and
// each orbital pair nu, the projections are contracted in two stages. aa and cg belong to n at k
// with n' at the q-shifted point, z to the reverse. The projections must reach band nbnd. The
// return value counts the weights that had to be reset.
int INTCHI(ChiRecords& rec, const ChiSumInput& in, const ChiWeights& w, const kmesh::QTables& t,
           const ChiProjections& z, int ik, int j, int iq, int iw) {
    const TbBandPass& pass = *in.pass;
    const tbmodel::ModelBasis& basis = pass.model().basis;
    const ChiPairs& pairs = *in.pairs;
    const ChiWindow& win = in.window;
    const int nspin = win.nspin, norbs = win.norbs, nlast = win.nlast, nfirst = win.nfirst;
    const double omega = in.omega, d2 = in.broad * in.broad;
    const ChiWeightRecord& r = w.at(ik, j);
    std::vector<double> WB = r.wb;  // repaired copies stay for this call
    auto wb = [&](int n, int c) -> double& { return WB[at((n - 1) + r.N * (c - 1))]; };
    const int kq = t.ikq(ik, t.ISTAR[at(j - 1)].front());
    auto ek = [&](int b, int s) { return pass.energy((b - 1) * nspin + s, ik, MESH_MAIN); };
    auto eq = [&](int b, int s) { return pass.energy((b - 1) * nspin + s, kq, MESH_MAIN); };
    int repaired = 0;
    auto repair = [&](bool wrong) {
        if (!wrong) return;
        engine::write_line(" <INTCHI> :: ERROR IN WEIGHTS");
        ++repaired;
    };

    // Weights of (filled n, empty n'): aa, Z, cg.
    struct W3 {
        double aa = 0.0, z = 0.0, cg = 0.0;
    };
    const int nst = nlast * nspin, nbnd = in.nbnd;
    // n covers bands 1..nlast and n' bands nfirst..nbnd, so the window bands appear on both sides.
    std::vector<W3> weights(at(nst * nbnd * nspin));
    auto wat = [&](int b, int s, int bp, int sp) -> W3& {
        return weights[at(((b - 1) * nspin + s - 1) + nst * ((bp - 1) * nspin + sp - 1))];
    };
    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= nlast; ++b)
            for (int sp = 1; sp <= nspin; ++sp)
                for (int bp = nfirst; bp <= nbnd; ++bp) {
                    double dp = ek(b, s) + omega - eq(bp, sp);
                    double dm = omega - eq(b, s) + ek(bp, sp);
                    W3& x = wat(b, s, bp, sp);
                    // Neither band is in the window: n is full and n' empty at every point, so the
                    // occupation difference is the whole point weight.
                    if (b < nfirst && bp > nlast) {
                        x.aa = r.w / dp;
                        x.z = r.w / dm;
                    } else if (b < nfirst) {
                        const int Y = win.index(bp, sp);
                        // At a vanishing denominator the window weight is set to the full weight,
                        // so the quotient becomes 0 / 1 = 0. It is reported only if it was off by
                        // 1e-10 or more, and later pairs of this call with the same Y see the new
                        // value.
                        if (std::fabs(dp) <= 1e-10) {
                            repair(std::fabs(r.w - wb(Y, 2)) >= 1e-10);
                            wb(Y, 2) = r.w;
                            dp = 1.0;
                        }
                        if (std::fabs(dm) <= 1e-10) {
                            repair(std::fabs(r.w - wb(Y, 1)) >= 1e-10);
                            wb(Y, 1) = r.w;
                            dm = 1.0;
                        }
                        x.aa = (r.w - wb(Y, 2)) / dp;
                        x.z = (r.w - wb(Y, 1)) / dm;
                    } else if (bp > nlast) {
                        const int P = win.index(b, s);
                        // Here n' is empty, so the numerator is the window weight of n alone and
                        // is set to zero instead. Column 1 of wb goes with a state at k, column 2
                        // with one at the shifted point.
                        if (std::fabs(dp) <= 1e-10) {
                            repair(std::fabs(wb(P, 1)) >= 1e-10);
                            wb(P, 1) = 0.0;
                            dp = 1.0;
                        }
                        if (std::fabs(dm) <= 1e-10) {
                            repair(std::fabs(wb(P, 2)) >= 1e-10);
                            wb(P, 2) = 0.0;
                            dm = 1.0;
                        }
                        x.aa = wb(P, 1) / dp;
                        x.z = wb(P, 2) / dm;
                    } else {
                        const int P = win.index(b, s), Y = win.index(bp, sp);
                        // The last term is a point sum whose cut dp / (dp^2 + d2) approaches 1 /
                        // dp far from zero and vanishes at dp = 0, so no reset is needed. With
                        // broad = 0.1, dp = 0.1 gives 5 where 1 / dp would give 10.
                        x.aa = r.X6(P, Y, 1) + r.X6(P, Y, 3) - r.X6(P, Y, 5) + wb(P, 1) * dp / (dp * dp + d2);
                        // The arguments are swapped to (Y, P) because n' is now the state at k.
                        x.z = r.X6(Y, P, 2) + r.X6(Y, P, 4) - r.X6(Y, P, 6) + wb(P, 2) * dm / (dm * dm + d2);
                        // Only pairs with both bands in the window get a delta weight; elsewhere
                        // cg keeps its initial zero.
                        x.cg = -std::numbers::pi * r.X4(P, Y, 1);
                    }
                }

    const int nlm = pairs.nlm, natom = basis.natom;
    auto ZK = [&](int lm, int a, int c, int n) { return z.zk[z.index(lm, a, c, n)]; };
    auto ZKQ = [&](int lm, int a, int c, int n) { return z.zkq[z.index(lm, a, c, n)]; };
    std::vector<cplx> A1(at(nlm * natom * nst)), A2(A1.size()), A3(A1.size());
    auto aidx = [&](int lm, int a, int n) { return at((lm - 1) + nlm * ((a - 1) + natom * (n - 1))); };
    // The flagged (l, m) of an atom, in loop order.
    auto orbitals = [&](int a) {
        std::vector<std::pair<int, int>> out;
        for (int l = 0; l <= basis.lmax[at(a - 1)]; ++l)
            if (basis.in_basis(l, a))
                for (int m = -l; m <= l; ++m) out.emplace_back(l, m);
        return out;
    };

    for (int s1 = 1; s1 <= nspin; ++s1)
        for (int s2 = 1; s2 <= nspin; ++s2)
            for (int s3 = 1; s3 <= nspin; ++s3)
                for (int s4 = 1; s4 <= nspin; ++s4) {
                    if (!chi_spins_held(s1, s2, s3, s4, norbs)) continue;
                    std::vector<cplx>& blk = rec.block(chi_channel(s1, s2, nspin), chi_channel(s3, s4, nspin), iq, iw);
                    const double f = chi_channel_factor(s1, s2) * chi_channel_factor(s3, s4);
                    // Without spinors a projection has the single component 1, and the spin is
                    // selected through the states s and sp below.
                    const int h1 = norbs == 2 ? s1 : 1, h2 = norbs == 2 ? s2 : 1, h3 = norbs == 2 ? s3 : 1,
                              h4 = norbs == 2 ? s4 : 1;
                    for (int J = 1; J <= natom; ++J)
                        for (const auto& [l1, m1] : orbitals(J))
                            for (const auto& [l2, m2] : orbitals(J)) {
                                const int L1 = lm_index(l1, m1), L2 = lm_index(l2, m2);
                                const int nu = pairs.at(L1, L2, J);
                                // Stage 1: the empty side n' contracted.
                                for (int s = 1; s <= nspin; ++s)
                                    for (int b = 1; b <= nlast; ++b) {
                                        // Summing over n' here leaves one orbital index per filled
                                        // state, so stage 2 need not repeat that sum for every mu.
                                        const int n = (b - 1) * nspin + s;
                                        for (int P = 1; P <= natom; ++P)
                                            for (int l3 = 0; l3 <= basis.lmax[at(P - 1)]; ++l3)
                                                for (int m3 = -l3; m3 <= l3; ++m3) {
                                                    const int L3 = lm_index(l3, m3);
                                                    cplx a1{}, a2{}, a3{};
                                                    if (basis.in_basis(l3, P))
                                                        for (int sp = 1; sp <= nspin; ++sp)
                                                            for (int bp = nfirst; bp <= nbnd; ++bp) {
                                                                const int np = (bp - 1) * nspin + sp;
                                                                const W3& x = wat(b, s, bp, sp);
                                                                // n' must carry spin s1 = s4 and n spin s2. For
                                                                // (1,2)(2,1) that is n' of spin 1 and n of spin 2.
                                                                if (norbs == 2 || (sp == s1 && s1 == s4 && s == s2)) {
                                                                    const cplx T = f * std::conj(ZKQ(L1, J, h1, np)) * ZK(L2, J, h2, n) *
                                                                                   ZKQ(L3, P, h4, np);
                                                                    a1 += x.aa * T;
                                                                    a2 += x.cg * T;
                                                                }
                                                                // The reverse term swaps the roles: for (1,2)(2,1),
                                                                // n' has spin 2 and n spin 1.
                                                                if (norbs == 2 || (sp == s3 && s3 == s2 && s == s1)) {
                                                                    const cplx U = f * std::conj(ZKQ(L1, J, h1, n)) * ZK(L2, J, h2, np) *
                                                                                   std::conj(ZK(L3, P, h3, np));
                                                                    a3 += x.z * U;
                                                                }
                                                            }
                                                    // Written for every orbital up to lmax, with zeros
                                                    // for those not flagged, so nothing of the previous
                                                    // nu stays in the buffers.
                                                    A1[aidx(L3, P, n)] = a1;
                                                    A2[aidx(L3, P, n)] = a2;
                                                    A3[aidx(L3, P, n)] = a3;
                                                }
                                    }
                                // Stage 2: the filled side n contracted.
                                for (int s = 1; s <= nspin; ++s)
                                    for (int b = 1; b <= nlast; ++b) {
                                        const int n = (b - 1) * nspin + s;
                                        for (int P = 1; P <= natom; ++P)
                                            for (const auto& [la, ma] : orbitals(P))
                                                for (const auto& [lb, mb] : orbitals(P)) {
                                                    const int La = lm_index(la, ma), Lb = lm_index(lb, mb);
                                                    const int mu = pairs.at(La, Lb, P);
                                                    // Completes the first term: Lb is the L3 of stage 1,
                                                    // and the factor of La on n is still to be
                                                    // multiplied in.
                                                    if (norbs == 2 || (s == s3 && s3 == s2)) {
                                                        const cplx c = std::conj(ZK(La, P, h3, n));
                                                        blk[rec.index(mu, nu, 1, 1, 1)] += A1[aidx(Lb, P, n)] * c;
                                                        blk[rec.index(mu, nu, 1, 1, 2)] += A2[aidx(Lb, P, n)] * c;
                                                    }
                                                    // In the reverse term La is the L3 of stage 1. It
                                                    // enters with a minus sign and only in slice 1.
                                                    if (norbs == 2 || (s == s4 && s4 == s1))
                                                        blk[rec.index(mu, nu, 1, 1, 1)] -= A3[aidx(La, P, n)] * ZKQ(Lb, P, h4, n);
                                                }
                                    }
                            }
                }
    return repaired;
}

}  // namespace devuzu6
