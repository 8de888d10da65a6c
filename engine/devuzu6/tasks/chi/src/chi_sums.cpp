/*
 * Builds the orbital response blocks from eigenvectors and tetrahedron weights. chi_pairs numbers
 * the orbital pairs that index a block, and ChiRecords keeps one block for each pair of spin
 * channels, q and frequency. FTBVEC reads the vectors at k and at the mesh point of k+q, and
 * carry_states rotates them to the wanted star member. INTCHI then adds that point's band sums to
 * the blocks. INTCHI_SETUP must run before the first INTCHI of a q and frequency, and the blocks
 * are complete once every owning class has been added and the result symmetrised.
 */
#include "chi_tb/chi_sums.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <numbers>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Starts at 1, so l = 0 gives 1 and l = 1 gives 2 to 4; tables indexed with it subtract 1.
int lm_index(int l, int m) { return l * l + l + m + 1; }


}  // namespace

// Numbers the pairs of orbitals on the same atom consecutively, atom after atom, and stores the
// number under (first, second, atom). An atom with l = 0 and 1 has 4 orbitals and takes the
// numbers 1 to 16, so the next atom starts at 17. Zero remains for combinations outside the basis,
// so a caller must look up basis orbitals before subtracting 1.
ChiPairs chi_pairs(const tbmodel::ModelBasis& basis) {
    ChiPairs p;
    int lmax = 0;
    for (int l : basis.lmax) lmax = std::max(lmax, l);
    p.nlm = (lmax + 1) * (lmax + 1);
    p.natom = basis.natom;
    // The table is sized by the largest l of any atom, which leaves unused zeros for atoms with a
    // smaller one.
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

// Diagonal channels keep their spin number and the mixed ones follow: for nspin = 2, (1, 1), (2,
// 2), (1, 2), (2, 1) become 1, 2, 3, 4. For nspin = 1 channel 1 is the sole one.
int chi_channel(int s1, int s2, int nspin) {
    if (s1 == s2) return s1;
    return s1 == 1 ? nspin + 1 : nspin + 2;
}

// The factors go with the m and p channels. INTCHI multiplies two of them, so (1, 2) with (2, 1)
// gets -2 and two diagonal channels get 1.
double chi_channel_factor(int s1, int s2) {
    if (s1 == s2) return 1.0;
    return s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2;
}

// Integer division unfolds p = 1, 2, 3, 4 into (1, 1), (2, 1), (1, 2), (2, 2), the first function
// running fastest. For p = 3 this is 3 - 2 * 1 = 1 and 3 - 1 = 2. The formula holds for these four
// values.
std::pair<int, int> chi_radial_pair(int p) { return {p - 2 * (p / 3), p - p / 2}; }

// With two spinor components any spins can couple. With one, either both pairs are diagonal or the
// second pair undoes the flip of the first.
bool chi_spins_held(int s1, int s2, int s3, int s4, int norbs) {
    if (norbs == 2) return true;
    return (s1 == s2 && s3 == s4) || (s1 == 1 && s2 == 2 && s3 == 2 && s4 == 1) ||
           (s1 == 2 && s2 == 1 && s3 == 1 && s4 == 2);
}

ChiRecords::ChiRecords(int nspin, int nomgchi, int npair, int nrad)
    : nspin_(nspin), nomgchi_(nomgchi), npair_(npair), nrad_(nrad) {}

// Packs the channels, q and frequency into one key, unique while channels run from 1 to nspin
// squared and iw from 0 to nomgchi. For nspin = 2, channels 2 and 3 at iq = 1, iw = 1 give 3 + 4 *
// 1 + 16 * 1 = 23. The wide type keeps long q lists from overflowing.
long long ChiRecords::number(int c12, int c34, int iq, int iw) const {
    const long long s2 = static_cast<long long>(nspin_) * nspin_;
    return c34 + s2 * (c12 - 1) + s2 * s2 * ((static_cast<long long>(iq) - 1) * (nomgchi_ + 1) + iw);
}

// Creates the block filled with zeros on first use and returns the same one afterwards, contents
// included. The size is formed as an int, so 2 * npair^2 * nrad^2 has to stay below 2^31.
std::vector<cplx>& ChiRecords::block(int c12, int c34, int iq, int iw) {
    auto& b = records_[number(c12, c34, iq, iw)];
    if (b.empty()) b.assign(at(npair_ * npair_ * nrad_ * nrad_ * 2), cplx{});
    return b;
}

// Unlike block, this does not create anything: a null result means the block was not asked for
// before.
const std::vector<cplx>* ChiRecords::find(int c12, int c34, int iq, int iw) const {
    const auto it = records_.find(number(c12, c34, iq, iw));
    return it == records_.end() ? nullptr : &it->second;
}

// mu runs fastest, which lets INTCHI write a whole column through one pointer. With npair = 16 and
// nrad = 1, mu = 3, nu = 2, slice 2 is element 2 + 16 * (1 + 16) = 274.
std::size_t ChiRecords::index(int mu, int nu, int kappa, int alpha, int slice) const {
    return at((mu - 1) + npair_ * ((nu - 1) + npair_ * ((kappa - 1) + nrad_ * ((alpha - 1) + nrad_ * (slice - 1)))));
}

// Gives the orbital amplitudes of each state at the star members of k and k+q. The gather callback
// fills the buffers with the amplitudes at the mesh points, one state at a time; each atom then
// takes those of the atom its operation names, rotated in m, turned in spin and multiplied by a
// Bloch phase.
ChiProjections carry_states(const ChiCarry& c, const ChiGather& gather) {
    const tbmodel::ModelBasis& basis = *c.basis;
    const int nspin = c.nspin, norbs = c.norbs;
    int lmax = 0;
    for (int l : basis.lmax) lmax = std::max(lmax, l);
    ChiProjections z;
    z.nlm = (lmax + 1) * (lmax + 1);
    z.natom = basis.natom;
    z.norbs = norbs;
    z.nstates = c.nbnd * nspin;
    z.nrho = c.nrho;
    z.zk.assign(at(z.nlm * z.natom * norbs * z.nstates * z.nrho), cplx{});
    z.zkq = z.zk;

    const ChiOperation& o1 = *c.op_k;
    const ChiOperation& o2 = *c.op_kq;
    // The buffer needs a slot per spinor component, or per spin when the spins are separate,
    // because slot numbers follow the spin in that case.
    const int slots = norbs == 2 ? 2 : nspin;
    ChiStateBuffers buf;
    buf.nlm = z.nlm;
    buf.natom = z.natom;
    buf.slots = slots;
    buf.pk.resize(at(z.nlm * z.natom * slots * z.nrho));
    buf.pq.resize(buf.pk.size());
    // exp(2 pi i k.p): k = (0.5, 0, 0) with p = (1, 0, 0) gives th = pi and the factor -1.
    auto phase = [](const Vec3& kv, const Vec3& p) {
        const double th = 2.0 * std::numbers::pi * (kv[0] * p[0] + kv[1] * p[1] + kv[2] * p[2]);
        return cplx(std::cos(th), std::sin(th));
    };

    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= c.nbnd; ++b) {
            // Clearing matters because gather may leave parts unset, or skip a state altogether;
            // the amplitudes of the previous state would otherwise show through.
            std::fill(buf.pk.begin(), buf.pk.end(), cplx{});
            std::fill(buf.pq.begin(), buf.pq.end(), cplx{});
            gather(s, b, buf);
            const int jb = (b - 1) * nspin + s;
            for (int a = 1; a <= basis.natom; ++a) {
                const int lmax_a = basis.lmax[at(a - 1)];
                // A negative lmax marks an atom without orbitals; its entries stay zero.
                if (lmax_a < 0) continue;
                // The atom and the phase are looked up apart for k and k+q, since the two points
                // are reached by different operations.
                const int a1 = o1.atom[at(a - 1)], a2 = o2.atom[at(a - 1)];
                const cplx ek = phase(c.k, o1.image[at(a - 1)]), eq = phase(c.kq, o2.image[at(a - 1)]);
                for (int rho = 1; rho <= z.nrho; ++rho)
                    for (int sg = 1; sg <= norbs; ++sg)
                        for (int l = 0; l <= lmax_a; ++l)
                            for (int m = -l; m <= l; ++m) {
                                cplx sk{}, sq{};
                                if (basis.in_basis(l, a)) {
                                    // With one component the spin is conserved: the sum shrinks to
                                    // slot s and the diagonal element (s, s) of the spin matrix.
                                    // With two, row sg of the matrix mixes both slots.
                                    const int sp0 = norbs == 1 ? s : 1, sp1 = norbs == 1 ? s : norbs;
                                    for (int sp = sp0; sp <= sp1; ++sp) {
                                        const int row = norbs == 1 ? s : sg;
                                        const cplx u1 = o1.spin[at((row - 1) + 2 * (sp - 1))];
                                        const cplx u2 = o2.spin[at((row - 1) + 2 * (sp - 1))];
                                        for (int mp = -l; mp <= l; ++mp) {
                                            const std::size_t d = at(harmonics::lblock_index(l, m, mp));
                                            sk += u1 * o1.rotation[d] * buf.pk[buf.index(lm_index(l, mp), a1, sp, rho)];
                                            sq += u2 * o2.rotation[d] * buf.pq[buf.index(lm_index(l, mp), a2, sp, rho)];
                                        }
                                    }
                                }
                                // Orbitals outside the basis are stored too, as zeros, because sk
                                // and sq were not added to.
                                z.zk[z.index(lm_index(l, m), a, sg, jb, rho)] = ek * sk;
                                z.zkq[z.index(lm_index(l, m), a, sg, jb, rho)] = eq * sq;
                            }
            }
        }
    return z;
}

// Finds the mesh point kk that stands for k+q and the two operations leading from the mesh points
// to class j. The result points into ops, which must outlive it, and the caller still has to fill
// in basis, nspin, norbs and nbnd.
ChiCarry chi_carry(const kmesh::QTables& t, const std::vector<ChiOperation>& ops, const std::vector<Vec3>& kpoints,
                   int ik, int j, int& kk) {
    const int op1 = t.ISTAR[at(j - 1)].front();
    kk = t.ikq(ik, op1);
    const int op2 = t.iopkq(ik, op1);
    ChiCarry c;
    // The checked access turns a point or operation number outside its table, zero included, into
    // an exception.
    c.k = kpoints.at(at(ik - 1));
    c.kq = kpoints.at(at(kk - 1));
    c.op_k = &ops.at(at(op1 - 1));
    c.op_kq = &ops.at(at(op2 - 1));
    return c;
}

// Supplies carry_states with tight-binding eigenvectors. Both vectors of a state are read at mesh
// points, ik and kk, and the carrying to class j is left to the operations.
ChiProjections FTBVEC(const TbBandPass& pass, const kmesh::QTables& t, const std::vector<ChiOperation>& ops, int ik,
                      int j) {
    const tbmodel::ModelBasis& basis = pass.model().basis;
    const int nspin = pass.settings().nspin, norbs = pass.settings().norbs;
    std::vector<Vec3> kpoints;
    for (int i = 1; i <= pass.points(MESH_MAIN); ++i) kpoints.push_back(pass.kpoint(i, MESH_MAIN));
    int kk = 0;
    ChiCarry c = chi_carry(t, ops, kpoints, ik, j, kk);
    c.basis = &basis;
    c.nspin = nspin;
    c.norbs = norbs;
    c.nbnd = pass.last_band();
    return carry_states(c, [&](int s, int b, ChiStateBuffers& buf) {
        // Bands the pass does not hold keep the zeros carry_states has put in the buffers.
        if (b < pass.first_band()) return;
        // With one component, the component number passed on is the spin itself, matching the slot
        // that carry_states reads.
        const int c0 = norbs == 1 ? s : 1, c1 = norbs == 1 ? s : norbs;
        for (int cc = c0; cc <= c1; ++cc) {
            const std::vector<cplx> vk = pass.read_vector(ik, cc, s, b), vq = pass.read_vector(kk, cc, s, b);
            for (int a = 1; a <= basis.natom; ++a)
                for (int l = 0; l <= basis.lmax[at(a - 1)]; ++l) {
                    if (!basis.in_basis(l, a)) continue;
                    for (int m = -l; m <= l; ++m) {
                        // The row is used as an offset from 0 without subtracting 1, unlike the
                        // numbers from lm_index.
                        const int row = basis.index(a, l, m, 1);
                        buf.pk[buf.index(lm_index(l, m), a, cc, 1)] = vk[at(row)];
                        buf.pq[buf.index(lm_index(l, m), a, cc, 1)] = vq[at(row)];
                    }
                }
        }
    });
}

// Creates and clears the blocks of all nspin^4 spin combinations, 16 for two spins, including
// those INTCHI passes over, so later stages find a zero block there.
void INTCHI_SETUP(ChiRecords& rec, int nspin, int iq, int iw) {
    for (int s1 = 1; s1 <= nspin; ++s1)
        for (int s2 = 1; s2 <= nspin; ++s2)
            for (int s3 = 1; s3 <= nspin; ++s3)
                for (int s4 = 1; s4 <= nspin; ++s4) {
                    auto& b = rec.block(chi_channel(s1, s2, nspin), chi_channel(s3, s4, nspin), iq, iw);
                    std::fill(b.begin(), b.end(), cplx{});
                }
}

// Adds the contribution of one k-point and star class. It first turns the tetrahedron weights into
// one set of factors per pair of bands, then contracts them with the amplitudes in two stages, so
// that the double sum over bands is not repeated for each pair of orbital pairs. The return value
// counts the weights that had to be replaced.
int INTCHI(ChiRecords& rec, const ChiSumInput& in, const ChiWeights& w, const kmesh::QTables& t,
           const ChiProjections& z, int ik, int j, int iq, int iw) {
    const ChiBands& pass = *in.bands;
    const tbmodel::ModelBasis& basis = *pass.basis;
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
    // Reports and counts a weight that should have been zero or full at a vanishing denominator
    // but was not; the caller's next statement replaces it in either case.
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
    // Rows cover the bands up to nlast and columns those up to nbnd, both with spin fastest.
    // Columns below nfirst stay zero, since two bands filled everywhere do not form a pair.
    std::vector<W3> weights(at(nst * nbnd * nspin));
    auto wat = [&](int b, int s, int bp, int sp) -> W3& {
        return weights[at(((b - 1) * nspin + s - 1) + nst * ((bp - 1) * nspin + sp - 1))];
    };
    // A pair of a band filled everywhere and a window band weighs the
    // window band's empty share of its corner, (w - WB)/Delta.  That share
    // lies where the band is above E_F, so Delta is taken there: with the
    // band's corner energy raised to E_F when it lies below.  Likewise the
    // filled share of a window band against a band empty everywhere lies
    // below E_F.  At the corner energy itself the quotient blows up when the
    // window band's corner falls next to the filled band's energy (a split
    // degeneracy, 1e-6 ... 1e-3 apart) while its occupation is fractional.
    const double ef = in.efermi;
    // Take ef = 0, a filled band at -0.1001 and a window band with its corner at -0.1. At omega =
    // 0 the plain difference is -0.0001, while raising the corner to 0 gives -0.1001, so the
    // quotient stays moderate.
    auto empty_share = [&](double e) { return std::max(e, ef); };
    auto filled_share = [&](double e) { return std::min(e, ef); };
    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= nlast; ++b)
            for (int sp = 1; sp <= nspin; ++sp)
                for (int bp = nfirst; bp <= nbnd; ++bp) {
                    // dp belongs to the process from b at k to bp at k+q, and dm to the one with b
                    // at k+q and bp at k. This is why the columns of WB and the indices of X6
                    // change places between aa and z below.
                    double dp = ek(b, s) + omega - eq(bp, sp);
                    double dm = omega - eq(b, s) + ek(bp, sp);
                    if (b < nfirst && bp <= nlast) {
                        dp = ek(b, s) + omega - empty_share(eq(bp, sp));
                        dm = omega - eq(b, s) + empty_share(ek(bp, sp));
                    } else if (b >= nfirst && bp > nlast) {
                        dp = filled_share(ek(b, s)) + omega - eq(bp, sp);
                        dm = omega - filled_share(eq(b, s)) + ek(bp, sp);
                    }
                    W3& x = wat(b, s, bp, sp);
                    if (b < nfirst && bp > nlast) {
                        // A filled band at -0.6 and an empty one at 0.4 with omega = 0 and r.w =
                        // 0.02 give dp = -1, dm = 1, hence aa = -0.02 and z = 0.02. As stage 2
                        // subtracts the z part, both processes add up with the same sign.
                        x.aa = r.w / dp;
                        x.z = r.w / dm;
                    } else if (b < nfirst) {
                        const int Y = win.index(bp, sp);
                        // A vanishing denominator is acceptable only if the empty share vanishes
                        // with it. Setting the occupation to the full weight and dp to 1 makes the
                        // term 0 / 1, and later pairs of this call read the replaced occupation.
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
                        // The empty share is the full weight less the occupied one, taken at k+q
                        // for aa and at k for z.
                        x.aa = (r.w - wb(Y, 2)) / dp;
                        x.z = (r.w - wb(Y, 1)) / dm;
                    } else if (bp > nlast) {
                        const int P = win.index(b, s);
                        // The mirror case: here the filled share of the window band has to vanish,
                        // so its weight is replaced by 0.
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
                        // Adds the stored parts 1 and 3 and exchanges part 5 for a damped term at
                        // the actual omega. Where part 5 and the damped term agree, parts 1 and 3
                        // remain alone. The damping d2 replaces the zero tests of the other
                        // branches.
                        x.aa = r.X6(P, Y, 1) + r.X6(P, Y, 3) - r.X6(P, Y, 5) + wb(P, 1) * dp / (dp * dp + d2);
                        x.z = r.X6(Y, P, 2) + r.X6(Y, P, 4) - r.X6(Y, P, 6) + wb(P, 2) * dm / (dm * dm + d2);
                        // Pairs inside the window are the one source of cg, and so of slice 2; the
                        // other branches leave it at 0.
                        x.cg = -std::numbers::pi * r.X4(P, Y, 1);
                    }
                }

    const int nlm = pairs.nlm, natom = basis.natom, nrad = rec.nrad();
    // Radial pairs beyond the first refer to function 2, so nrad above 1 needs two functions per
    // orbital.
    if ((nrad == 1 ? 1 : 2) > z.nrho)
        engine::stop_in("INTCHI", {"The eigenvector step gave " + std::to_string(z.nrho) + " radial functions for " +
                                   std::to_string(nrad) + " radial pairs."});
    int rho1 = 1, rho2 = 1, rho3 = 1, rho4 = 1;
    auto ZK = [&](int lm, int a, int c, int n, int rho) { return z.zk[z.index(lm, a, c, n, rho)]; };
    auto ZKQ = [&](int lm, int a, int c, int n, int rho) { return z.zkq[z.index(lm, a, c, n, rho)]; };
    std::vector<cplx> A1(at(nlm * natom * nst)), A2(A1.size()), A3(A1.size());
    // Orbital fastest, then atom, then the filled-side state; G1, G2 and H3 share this layout with
    // A1 to A3.
    auto aidx = [&](int lm, int a, int n) { return at((lm - 1) + nlm * ((a - 1) + natom * (n - 1))); };
    // The flagged (l, m) of every atom, in loop order.
    std::vector<std::vector<std::pair<int, int>>> flagged(at(natom));
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= basis.lmax[at(a - 1)]; ++l)
            if (basis.in_basis(l, a))
                for (int m = -l; m <= l; ++m) flagged[at(a - 1)].emplace_back(l, m);
    auto orbitals = [&](int a) -> const std::vector<std::pair<int, int>>& { return flagged[at(a - 1)]; };
    // The empty-side sums of stage 1 that do not depend on the column's
    // second orbital (G1, G2: of its first orbital L1) or on its first (H3:
    // of its second orbital L2), each (L3, P, n); H3 for every L2 of J.
    std::vector<cplx> G1(A1.size()), G2(A1.size());
    std::vector<std::vector<cplx>> H3(at(nlm));

    for (int s1 = 1; s1 <= nspin; ++s1)
        for (int s2 = 1; s2 <= nspin; ++s2)
            for (int s3 = 1; s3 <= nspin; ++s3)
                for (int s4 = 1; s4 <= nspin; ++s4) {
                    if (!chi_spins_held(s1, s2, s3, s4, norbs)) continue;
                    std::vector<cplx>& blk = rec.block(chi_channel(s1, s2, nspin), chi_channel(s3, s4, nspin), iq, iw);
                    // The factor enters through zk and zq in stage 1, so each term of either slice
                    // carries it exactly once.
                    const double f = chi_channel_factor(s1, s2) * chi_channel_factor(s3, s4);
                    // With two components the spins select the component. With one, the component
                    // index is 1 and the spin is enforced by the tests on s and sp instead.
                    const int h1 = norbs == 2 ? s1 : 1, h2 = norbs == 2 ? s2 : 1, h3 = norbs == 2 ? s3 : 1,
                              h4 = norbs == 2 ? s4 : 1;
                    for (int alpha = 1; alpha <= nrad; ++alpha)
                        for (int kappa = 1; kappa <= nrad; ++kappa) {
                            // alpha sets the radial functions of the column's orbitals and kappa
                            // those of the row's.
                            std::tie(rho1, rho2) = chi_radial_pair(alpha);
                            std::tie(rho3, rho4) = chi_radial_pair(kappa);
                            for (int J = 1; J <= natom; ++J) {
                                // H3 of every L2 of atom J.
                                for (const auto& [l2, m2] : orbitals(J)) {
                                    const int L2 = lm_index(l2, m2);
                                    std::vector<cplx>& h = H3[at(L2 - 1)];
                                    // Reset for each J, since H3 is keyed by orbital and the same
                                    // L2 occurs on other atoms.
                                    h.assign(A1.size(), cplx{});
                                    for (int s = 1; s <= nspin; ++s)
                                        for (int b = 1; b <= nlast; ++b) {
                                            const int n = (b - 1) * nspin + s;
                                            for (int P = 1; P <= natom; ++P)
                                                for (const auto& [l3, m3] : orbitals(P)) {
                                                    const int L3 = lm_index(l3, m3);
                                                    cplx a3{};
                                                    for (int sp = 1; sp <= nspin; ++sp) {
                                                        // With one component the empty state must have the
                                                        // spin of the second and third index and the filled
                                                        // one that of the first. For spins (1, 1) with (2,
                                                        // 2) this fails throughout, so that block gets
                                                        // nothing although it is a held combination.
                                                        if (!(norbs == 2 || (sp == s3 && s3 == s2 && s == s1))) continue;
                                                        for (int bp = nfirst; bp <= nbnd; ++bp) {
                                                            const int np = (bp - 1) * nspin + sp;
                                                            a3 += wat(b, s, bp, sp).z * ZK(L2, J, h2, np, rho2) *
                                                                  std::conj(ZK(L3, P, h3, np, rho3));
                                                        }
                                                    }
                                                    h[aidx(L3, P, n)] = a3;
                                                }
                                        }
                                }
                                for (const auto& [l1, m1] : orbitals(J)) {
                                    const int L1 = lm_index(l1, m1);
                                    // G1, G2 of L1.
                                    for (int s = 1; s <= nspin; ++s)
                                        for (int b = 1; b <= nlast; ++b) {
                                            const int n = (b - 1) * nspin + s;
                                            for (int P = 1; P <= natom; ++P)
                                                for (const auto& [l3, m3] : orbitals(P)) {
                                                    const int L3 = lm_index(l3, m3);
                                                    cplx g1{}, g2{};
                                                    for (int sp = 1; sp <= nspin; ++sp) {
                                                        // The same rule for the other process: the empty
                                                        // state takes the spin of the first and fourth
                                                        // index, the filled one that of the second.
                                                        if (!(norbs == 2 || (sp == s1 && s1 == s4 && s == s2))) continue;
                                                        for (int bp = nfirst; bp <= nbnd; ++bp) {
                                                            const int np = (bp - 1) * nspin + sp;
                                                            const W3& x = wat(b, s, bp, sp);
                                                            // The amplitude product is the same for both slices,
                                                            // so the weights aa and cg share one pass over the
                                                            // empty bands.
                                                            const cplx t = std::conj(ZKQ(L1, J, h1, np, rho1)) * ZKQ(L3, P, h4, np, rho4);
                                                            g1 += x.aa * t;
                                                            g2 += x.cg * t;
                                                        }
                                                    }
                                                    G1[aidx(L3, P, n)] = g1;
                                                    G2[aidx(L3, P, n)] = g2;
                                                }
                                        }
                                    for (const auto& [l2, m2] : orbitals(J)) {
                                        const int L2 = lm_index(l2, m2);
                                        const int nu = pairs.at(L1, L2, J);
                                        const std::vector<cplx>& h = H3[at(L2 - 1)];
                                        // Stage 1: the empty side n' contracted.
                                        for (int s = 1; s <= nspin; ++s)
                                            for (int b = 1; b <= nlast; ++b) {
                                                const int n = (b - 1) * nspin + s;
                                                // These are the filled-state amplitudes on the
                                                // column's atom J; the ones on the row's atom P
                                                // follow in stage 2.
                                                const cplx zk = f * ZK(L2, J, h2, n, rho2);
                                                const cplx zq = f * std::conj(ZKQ(L1, J, h1, n, rho1));
                                                for (int P = 1; P <= natom; ++P)
                                                    for (const auto& [l3, m3] : orbitals(P)) {
                                                        const std::size_t i = aidx(lm_index(l3, m3), P, n);
                                                        // Just the basis orbitals are overwritten. Stage 2
                                                        // walks the same lists, so older values in the other
                                                        // places are not read.
                                                        A1[i] = zk * G1[i];
                                                        A2[i] = zk * G2[i];
                                                        A3[i] = zq * h[i];
                                                    }
                                            }
                                        // Stage 2: the filled side n contracted.
                                        cplx* const col1 = &blk[rec.index(1, nu, kappa, alpha, 1)];
                                        cplx* const col2 = &blk[rec.index(1, nu, kappa, alpha, 2)];
                                        for (int s = 1; s <= nspin; ++s)
                                            for (int b = 1; b <= nlast; ++b) {
                                                const int n = (b - 1) * nspin + s;
                                                for (int P = 1; P <= natom; ++P)
                                                    for (const auto& [la, ma] : orbitals(P))
                                                        for (const auto& [lb, mb] : orbitals(P)) {
                                                            const int La = lm_index(la, ma), Lb = lm_index(lb, mb);
                                                            const int mu = pairs.at(La, Lb, P);
                                                            // The spin tests repeat those made for the empty
                                                            // side: s has to match the second and third index
                                                            // for the terms with A1 and A2, and the first and
                                                            // fourth for the term with A3.
                                                            if (norbs == 2 || (s == s3 && s3 == s2)) {
                                                                const cplx c = std::conj(ZK(La, P, h3, n, rho3));
                                                                // The row pair (La, Lb) takes La from the conjugated
                                                                // amplitude at k and Lb from the one at k+q. In A1
                                                                // the index Lb was contracted with the empty side,
                                                                // whereas in A3 it was La.
                                                                col1[mu - 1] += A1[aidx(Lb, P, n)] * c;
                                                                col2[mu - 1] += A2[aidx(Lb, P, n)] * c;
                                                            }
                                                            if (norbs == 2 || (s == s4 && s4 == s1))
                                                                col1[mu - 1] -= A3[aidx(La, P, n)] * ZKQ(Lb, P, h4, n, rho4);
                                                        }
                                            }
                                    }
                                }
                            }
                        }
                }
    // The blocks have been added to whatever this count is; a nonzero value means that some pairs
    // used a replaced occupation.
    return repaired;
}

}  // namespace devuzu6
