/*
 * Builds the functions inside the atomic spheres and sums the first-order density they carry.
 * augmentation_functions combines phi, phidot and their changes into T and B functions and the
 * changes of those. LRT_DROBND reads such tables through its input and pairs them with two sets of
 * coefficients, K from the first-order density matrices and N from the ground density records. Its
 * radial output gains K times the function products plus N times their change, and its local
 * output gains the same pairing with overlap integrals in place of mesh functions. Both outputs
 * are added to, so the caller must size them and set their starting values.
 */
#include "lrt_kernel/sphere_density.h"

#include "harmonics/gaunt.h"
#include "harmonics/lblock.h"
#include "kernels/vector_extensions.h"
#include "numkernels/complex_product.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lrt_kernel {

namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

// Returns i to the power n for either sign of n. The remainder keeps the sign of n, so 4 is added
// before the second reduction: n = -3 gives -3, then 1, and returns i, which is i^-3.
cplx ipow(int n) {
    static constexpr cplx p[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    return p[((n % 4) + 4) % 4];
}

}  // namespace

// Works l by l on the mesh of phi[l], whose length sets the size of every result for that l. The
// other three radial tables must have at least as many l entries as pp and as many points as
// phi[l].
AugmentationFunctions augmentation_functions(const std::vector<std::vector<double>>& phi,
                                             const std::vector<std::vector<double>>& phidot,
                                             const std::vector<std::vector<cplx>>& dphi,
                                             const std::vector<std::vector<cplx>>& dphidot,
                                             const std::vector<ChannelParameters>& pp) {
    AugmentationFunctions f;
    const std::size_t nl = pp.size();
    for (auto* v : {&f.ft, &f.fb, &f.dft[0], &f.dft[1], &f.dfb[0], &f.dfb[1]}) v->resize(nl);
    for (std::size_t l = 0; l < nl; ++l) {
        const ChannelParameters& p = pp[l];
        const std::size_t n = phi[l].size();
        for (auto* v : {&f.ft, &f.fb, &f.dft[0], &f.dft[1], &f.dfb[0], &f.dfb[1]}) (*v)[l].resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            const double u = phi[l][r], ud = phidot[l][r];
            f.ft[l][r] = p.tnorm * (p.tphi * u + p.tdot * ud);
            // The minus sign belongs to the B function itself, so the radial sums in LRT_DROBND
            // need no separate sign for B.
            f.fb[l][r] = -(p.bphi * u + p.bdot * ud);
            for (int v = 0; v < 2; ++v) {
                // Entry 0 uses the coefficients as they are and entry 1 their conjugates. phi and
                // phidot are real, so conjugated coefficients give the conjugated function, and
                // entry 1 goes with the bra side; dphi and dphidot enter unconjugated in both.
                const cplx tphi = v == 0 ? p.tphi : std::conj(p.tphi), tdot = v == 0 ? p.tdot : std::conj(p.tdot);
                const cplx bphi = v == 0 ? p.bphi : std::conj(p.bphi), bdot = v == 0 ? p.bdot : std::conj(p.bdot);
                f.dft[v][l][r] = p.tnorm * (p.dtphi[v] * u + p.dtdot[v] * ud + tphi * dphi[l][r] + tdot * dphidot[l][r]);
                f.dfb[v][l][r] = -(p.dbphi[v] * u + p.dbdot[v] * ud + bphi * dphi[l][r] + bdot * dphidot[l][r]);
            }
        }
    }
    return f;
}

// Gives the 1-based place of a block, with k1 running fastest, then k2, atom, spin and iorb, and
// whole panels first. With nkap = {2, 3} and one atom, spin and orbital pair, panel 1 takes 2 * 2
// = 4 records, so panel 2 with k2 = 2, k1 = 1 gives 4 + (1 * 3 + 1) = 8.
long long ground_density_record(std::span<const int> nkap, int ipan, int iorb, int ispin, int natom, int nspin,
                                int norbs, int atom, int k2, int k1) {
    long long off = 0;
    const int npan = static_cast<int>(nkap.size());
    for (int p = 1; p <= std::min(ipan - 1, npan); ++p) {
        const long long n = nkap[uz(p - 1)];
        off += n * n * norbs * nspin * natom;
    }
    // ipan is 1-based and must lie within nkap, because the panel's own length is read here. The
    // 64-bit n also keeps the products above and below out of int arithmetic.
    const long long n = nkap[uz(ipan - 1)];
    return off + (((static_cast<long long>((iorb - 1) * nspin + ispin - 1) * natom + atom - 1) * n + k2 - 1) * n + k1);
}

void LRT_DROBND(const SphereDensityInput& in, std::vector<cplx>& radial, std::vector<cplx>& local) {
    // In this task state both outputs stay exactly as they were passed in.
    if (in.runtask_state == 5) return;
    const responsesums::SphereRecordShape& s = *in.shape;
    const int n = in.nkap;
    // Function of type X (0 = T, 1 = B) of (a, sigma, k), l, and its changes.
    auto F = [&](int x, const AugmentationFunctions& f, int l) -> const std::vector<cplx>& {
        return x == 0 ? f.ft[uz(l)] : f.fb[uz(l)];
    };
    // v picks the plain (0) or conjugated-coefficient (1) change made by augmentation_functions.
    auto dF = [&](int x, const AugmentationFunctions& f, int v, int l) -> const std::vector<cplx>& {
        return x == 0 ? f.dft[v][uz(l)] : f.dfb[v][uz(l)];
    };
    // Pair block of bra type x and ket type y.
    auto block = [](int x, int y) { return x == 1 ? (y == 1 ? kBB : kBT) : (y == 1 ? kTB : kTT); };
    // conj(F_x) F_y and the change of that product, by (x, y), for one (l1, l2).
    std::vector<cplx> cfx[2], change[4], product[4];
    // The Gaunt coefficients the sums take: l1, l2 <= the largest lmaxt.
    int lmax = 0;
    for (int l : in.lmaxt) lmax = std::max(lmax, l);
    // They depend on their indices alone: each thread makes the table once
    // (grown when a larger lmax comes) and keeps it for every later pass.
    thread_local harmonics::GauntTable gaunts;
    if (gaunts.lg < lmax) gaunts = harmonics::make_gaunt_table(lmax);
    // L / 2 is enough to tell the terms apart, since L moves in steps of two for a given (l1, l2):
    // l1 = 1, l2 = 2 gives L = 1 and 3, stored at 0 and 1. The two other indices are 1-based
    // positions of (l, m).
    const auto gaunt = [&](int l2, int m2, int L, int l1, int m1) {
        return gaunts(L / 2, l2 * l2 + l2 + m2 + 1, l1 * l1 + l1 + m1 + 1);
    };
    // Summed coefficients (kc, nc) of each (x, y) per LM (0-based) of one
    // (l1, l2), and the LMs they reach.
    const std::size_t nLM = uz((2 * lmax + 1) * (2 * lmax + 1));
    // Eight numbers for each LM: four (x, y) pairs, each with its K coefficient followed by its N
    // coefficient. L reaches at most l1 + l2 <= 2 lmax, which sets nLM.
    std::vector<cplx> coef(8 * nLM);
    std::vector<char> used(nLM, 0);
    std::vector<std::size_t> touched;
    for (int iorb = 1; iorb <= s.norbs; ++iorb)
        for (int ispin = 1; ispin <= s.nspin; ++ispin) {
            const FirstOrderDensityMatrices& K = in.density_matrices(ispin, iorb);
            // The first iorb couples a spin with itself, and the others couple it with the
            // opposite one: for nspin = 2, ispin = 1 gives s2 = 2. The factor f divides the local
            // matrices only, by 1, sqrt(2) or -sqrt(2).
            const int s1 = ispin, s2 = iorb == 1 ? ispin : s.nspin - ispin + 1;
            const double f = s1 == s2 ? 1.0 : (s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
            for (int a = 1; a <= s.natom; ++a) {
                const int sort = s.sort(a);
                const int lt = in.lmaxt[uz(sort - 1)], lv = s.lmaxv[uz(sort - 1)], lb = s.lmaxb[uz(sort - 1)];
                const int nr = s.nrad[uz(sort - 1)];
                const lrt_setup::RadialOverlapChanges& R = in.overlap_changes(a, ispin, iorb);
                const lrt_setup::RadialOverlaps& O = in.overlaps(sort, ispin, iorb);
                for (int k1 = 0; k1 < n; ++k1)
                    for (int k2 = 0; k2 < n; ++k2) {
                        const AugmentationFunctions& f1 = in.functions(a, s1, k1);
                        const AugmentationFunctions& f2 = in.functions(a, s2, k2);
                        // The record lookup takes 1-based k indices with k2 before k1, unlike the
                        // 0-based K.index and function lookups.
                        const GroundDensityRecord N = in.ground_density(iorb, ispin, a, k2 + 1, k1 + 1);
                        // Terms 1 and 2: radial components.  The change of
                        // the functions' product, (dF_x)* F_y + F_x* dF_y, and
                        // F_x* depend on (l1, l2, x, y) only: made once for all
                        // (m1, m2, L).
                        if (nr >= 0)
                            for (int l1 = 0; l1 <= lt; ++l1)
                                for (int l2 = 0; l2 <= lt; ++l2) {
                                    // T functions take part for every l up to lt, B functions only
                                    // where the basis holds that l at this k. The bra and ket
                                    // sides are tested separately, so nx and ny may differ.
                                    const int nx = in.in_basis(l1, a, k1) ? 2 : 1, ny = in.in_basis(l2, a, k2) ? 2 : 1;
                                    for (int x = 0; x < nx; ++x) {
                                        const auto& fx = F(x, f1, l1);
                                        // The bra change is used without conjugation because entry
                                        // 1 was already built on conjugated coefficients; the ket
                                        // below takes entry 0.
                                        const auto& dfx = dF(x, f1, 1, l1);
                                        std::vector<cplx>& c = cfx[uz(x)];
                                        // The mesh runs from 0 to nr inclusive, hence nr + 1
                                        // points. The vectors are scratch kept between passes, and
                                        // each point in that range is overwritten before it is
                                        // read.
                                        c.resize(uz(nr + 1));
                                        for (int r = 0; r <= nr; ++r) c[uz(r)] = std::conj(fx[uz(r)]);
                                        for (int y = 0; y < ny; ++y) {
                                            const auto& fy = F(y, f2, l2);
                                            const auto& dfy = dF(y, f2, 0, l2);
                                            std::vector<cplx>& d = change[uz(2 * x + y)];
                                            std::vector<cplx>& pr = product[uz(2 * x + y)];
                                            d.resize(uz(nr + 1));
                                            pr.resize(uz(nr + 1));
                                            for (int r = 0; r <= nr; ++r) {
                                                const auto ur = uz(r);
                                                d[ur] = numkernels::times(dfx[ur], fy[ur]) + numkernels::times(c[ur], dfy[ur]);
                                                pr[ur] = numkernels::times(c[ur], fy[ur]);
                                            }
                                        }
                                    }
                                    // The (m1, m2, L) terms of one LM share the radial
                                    // functions: their coefficients are summed first,
                                    // then each LM takes one pass over the mesh.
                                    touched.clear();
                                    for (int m1 = -l1; m1 <= l1; ++m1)
                                        for (int m2 = -l2; m2 <= l2; ++m2) {
                                            const int lm1 = l1 * l1 + l1 + m1, lm2 = l2 * l2 + l2 + m2;
                                            // L keeps the parity of l1 + l2, starts at the
                                            // smallest value the two can couple to, and is cut at
                                            // lv, the largest L the radial output holds for this
                                            // sort.
                                            for (int L = std::abs(l1 - l2); L <= std::min(l1 + l2, lv); L += 2) {
                                                if (L < std::abs(m2 - m1)) continue;
                                                // l1 - l2 + L is even here, so the phase is 1 or -1:
                                                // l1 = 1, l2 = 0, L = 1 gives ipow(-2) = -1.
                                                const cplx wg = ipow(-(l1 - l2 + L)) * gaunt(l2, m2, L, l1, m1);
                                                if (wg == cplx()) continue;
                                                const std::size_t LM = uz(L * L + L + (m2 - m1));
                                                cplx* c = coef.data() + 8 * LM;
                                                // Coefficients are cleared on the first touch of an
                                                // LM, so the whole array need not be zeroed for each
                                                // (l1, l2).
                                                if (!used[LM]) {
                                                    used[LM] = 1;
                                                    touched.push_back(LM);
                                                    std::fill(c, c + 8, cplx());
                                                }
                                                for (int x = 0; x < nx; ++x)
                                                    for (int y = 0; y < ny; ++y) {
                                                        const int bk = block(x, y);
                                                        c[2 * (2 * x + y)] += wg * K.b[bk][K.index(lm1, lm2, a, k1, k2)];
                                                        // The N record holds nb harmonics on a B side. A B
                                                        // index past that has no N term, while its K term is
                                                        // still added.
                                                        const bool in_n = (x == 0 || lm1 < N.nb) && (y == 0 || lm2 < N.nb);
                                                        if (in_n) c[2 * (2 * x + y) + 1] += wg * N.at(bk, lm1, lm2);
                                                    }
                                            }
                                        }
                                    for (std::size_t LM : touched) {
                                        // The flag must drop back to 0 here, or the next (l1, l2)
                                        // would skip clearing this LM and add to old sums.
                                        used[LM] = 0;
                                        const cplx* c = coef.data() + 8 * LM;
                                        // s.radial counts LM from 1, while the table position LM
                                        // starts at 0.
                                        cplx* out = radial.data() + s.radial(0, static_cast<int>(LM) + 1, a, ispin, iorb);
                                        for (int x = 0; x < nx; ++x)
                                            for (int y = 0; y < ny; ++y) {
                                                const cplx kc = c[2 * (2 * x + y)], nc = c[2 * (2 * x + y) + 1];
                                                const cplx* pr = product[uz(2 * x + y)].data();
                                                const cplx* d = change[uz(2 * x + y)].data();
                                                using numkernels::times;
                                                // out does not overlap pr or d.
SORVANE_IVDEP
                                                for (int r = 0; r <= nr; ++r)
                                                    out[r] += times(kc, pr[r]) + times(nc, d[r]);
                                            }
                                    }
                                }
                        // Term 3: local matrices.
                        for (int l = 0; l <= lb; ++l) {
                            // The B and mixed integrals are taken only if the basis holds l at
                            // both k1 and k2; otherwise the T-T term stands alone.
                            const bool both = in.in_basis_sort(l, sort, k1) && in.in_basis_sort(l, sort, k2);
                            const std::size_t ri = R.index(k1, k2, l);
                            const std::size_t oi = uz(k1 + n * (k2 + n * l));
                            for (int i1 = 0; i1 <= 2 * l; ++i1)
                                for (int i2 = 0; i2 <= 2 * l; ++i2) {
                                    const int lm1 = l * l + i1, lm2 = l * l + i2;
                                    // Bra and ket share one l in this term, and the pattern is N
                                    // times the change of the integral plus K times the integral,
                                    // as in the radial part.
                                    cplx sum = N.at(kTT, lm1, lm2) * R.rmt[ri] + K.b[kTT][K.index(lm1, lm2, a, k1, k2)] * O.tt[oi];
                                    if (both) {
                                        sum += N.at(kBB, lm1, lm2) * R.rmb[0][ri] + K.b[kBB][K.index(lm1, lm2, a, k1, k2)] * O.bb[oi];
                                        // The mixed terms are subtracted explicitly, since no
                                        // function carrying the B sign enters here.
                                        sum -= N.at(kTB, lm1, lm2) * R.rmb[1][ri] + K.b[kTB][K.index(lm1, lm2, a, k1, k2)] * O.tb[oi];
                                        sum -= N.at(kBT, lm1, lm2) * R.rmb[2][ri] + K.b[kBT][K.index(lm1, lm2, a, k1, k2)] * O.bt[oi];
                                    }
                                    local[s.local(harmonics::lblock_index(l, i1 - l, i2 - l), a, ispin, iorb)] += sum / f;
                                }
                        }
                    }
            }
        }
}

}  // namespace lrt_kernel
