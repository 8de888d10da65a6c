// The sphere part of a panel's first-order density against a direct sum
// over synthetic bands: every band has bra coefficients at k and ket
// coefficients (and their first-order change) at k + q on the T and B
// functions of two atoms of different sorts, two tail energies and both
// spins with spin-orbit channels.  The density matrices the pass would
// accumulate are formed from them, and the radial components the routine
// builds must give, as sum_LM i^L rho_LM Y_LM, the density evaluated in
// real space from the bands' sphere functions -- bra at spin s, ket at the
// paired spin, B functions only where the channel is a basis channel.
// The local matrices are checked term by term with their signs and the
// spin-pair factor; the band-pass record numbering by hand.

#include "lrt_kernel/sphere_density.h"

#include "harmonics/lblock.h"
#include "harmonics/ylm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <tuple>

namespace lrt_kernel {
namespace {

// Draws random band coefficients, radial functions and overlaps, hands LRT_DROBND the density
// matrices formed from them, and recomputes its output independently. Synthetic owns the tables:
// its constructor fills them and sums the first-order matrices over bands, ground does the same
// for the unperturbed ones on request, and input wraps both in callbacks. The first test goes back
// to the single bands through state and compares at points in space, the second rebuilds the local
// matrices from the same tables, and the last checks record numbers without any of this data.
std::size_t uz(int i) { return static_cast<std::size_t>(i); }
// Comes from a complex power, so ipow(2) is -1 only up to rounding; results built with it are
// compared within a tolerance.
cplx ipow(int n) { return std::pow(cplx(0.0, 1.0), n); }

// The seed is fixed and the constructor's argument takes no part in the drawing, so two objects
// with different lmaxv hold identical random data. Atoms and spins count from 1, while bands, lm
// and tail energies count from 0 in these maps.
struct Synthetic {
    static constexpr int kBands = 3, kNk = 2, kNr = 2;
    responsesums::SphereRecordShape s;
    // T functions reach l = 2 on atom 1 but only l = 1 on atom 2, so a mix-up of the two atoms'
    // limits changes the result.
    std::vector<int> lmaxt{2, 1};
    std::mt19937 gen{44};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
    cplx rc() { return {uni(), uni()}; }
    // Coefficients (band, X, lm, atom, k, spin) in maps for clarity.
    std::map<std::tuple<int, int, int, int, int, int>, cplx> alpha, beta, dbeta;
    std::vector<double> w;
    std::map<std::tuple<int, int, int>, AugmentationFunctions> funcs;  // (a, sigma, k)
    std::map<std::pair<int, int>, FirstOrderDensityMatrices> K;        // (ispin, iorb)
    std::map<std::tuple<int, int, int>, lrt_setup::RadialOverlapChanges> R;  // (a, ispin, iorb)
    std::map<std::tuple<int, int, int>, lrt_setup::RadialOverlaps> O;        // (sort, ispin, iorb)

    // Basis channels: l <= lmaxb = 1, except p of atom 1 at the second tail energy.
    static bool basis(int l, int a, int k) { return l <= 1 && !(a == 1 && l == 1 && k == 1); }

    // The argument is the highest L kept for each atom's density. A product of two harmonics up to
    // l reaches 2l, so {4, 2} is complete for T limits {2, 1}, and smaller values truncate.
    Synthetic(std::vector<int> lmaxv) {
        s.natom = 2;
        s.nspin = 2;
        s.norbs = 2;
        s.nradmax = kNr;
        s.nlmv = 25;
        s.nloc = harmonics::lblock_length(1);
        // Sort and atom numbers coincide, which lets basis serve both callbacks and lets the
        // overlaps, asked for by sort, be stored by atom.
        s.atom_sort = {1, 2};
        s.lmaxv = lmaxv;
        s.lmaxb = {1, 1};
        s.nrad = {kNr, kNr};
        for (int n = 0; n < kBands; ++n) w.push_back(0.5 + 0.5 * uni());
        for (int n = 0; n < kBands; ++n)
            for (int x = 0; x < 2; ++x)
                for (int lm = 0; lm < 9; ++lm)
                    for (int a = 1; a <= 2; ++a)
                        for (int k = 0; k < kNk; ++k)
                            for (int sp = 1; sp <= 2; ++sp) {
                                // Values are drawn for lm 0 to 8 everywhere, also above atom 2's
                                // limit and for B channels outside the basis. These reach the
                                // density matrices as nonzero entries, so the routine has to leave
                                // them out itself to agree with the direct sum.
                                alpha[{n, x, lm, a, k, sp}] = rc();
                                beta[{n, x, lm, a, k, sp}] = rc();
                                dbeta[{n, x, lm, a, k, sp}] = rc();
                            }
        for (int a = 1; a <= 2; ++a)
            for (int sp = 1; sp <= 2; ++sp)
                for (int k = 0; k < kNk; ++k) {
                    AugmentationFunctions& f = funcs[{a, sp, k}];
                    for (auto* v : {&f.ft, &f.fb, &f.dft[0], &f.dft[1], &f.dfb[0], &f.dfb[1]}) {
                        v->resize(3);
                        for (auto& fl : *v) {
                            // Radial points run from 0 to kNr inclusive, three in all.
                            fl.resize(kNr + 1);
                            for (auto& x : fl) x = rc();
                        }
                    }
                }
        for (int io = 1; io <= 2; ++io)
            for (int is = 1; is <= 2; ++is) {
                // The bra has spin s1 and the ket s2: equal for iorb 1, opposite for iorb 2, so
                // iorb 2 with ispin 1 pairs bra spin 1 with ket spin 2.
                const int s1 = is, s2 = io == 1 ? is : 3 - is;
                FirstOrderDensityMatrices& k = K[{is, io}];
                k.nlm = 9;
                k.natom = 2;
                k.nk = kNk;
                for (auto& b : k.b) b.assign(uz(9 * 9 * 2 * kNk * kNk), cplx());
                for (int a = 1; a <= 2; ++a)
                    for (int k1 = 0; k1 < kNk; ++k1)
                        for (int k2 = 0; k2 < kNk; ++k2)
                            for (int lm1 = 0; lm1 < 9; ++lm1)
                                for (int lm2 = 0; lm2 < 9; ++lm2)
                                    for (int x = 0; x < 2; ++x)
                                        for (int y = 0; y < 2; ++y) {
                                            cplx sum;
                                            // Only the ket carries the first-order change here.
                                            // The changes of the radial functions enter
                                            // separately, through dft and dfb.
                                            for (int n = 0; n < kBands; ++n)
                                                sum += w[uz(n)] * std::conj(alpha[{n, x, lm1, a, k1, s1}]) * dbeta[{n, y, lm2, a, k2, s2}];
                                            k.b[block(x, y)][k.index(lm1, lm2, a, k1, k2)] = sum;
                                        }
                for (int a = 1; a <= 2; ++a) {
                    auto& r = R[{a, is, io}];
                    r.nk = kNk;
                    r.lmbmax = 1;
                    r.lmaxt = 2;
                    for (auto* v : {&r.rmb[0], &r.rmb[1], &r.rmb[2], &r.rmt}) {
                        // Two tail energies for the bra, two for the ket and l = 0 to 2 make 12
                        // entries, stored as k1 + 2 * (k2 + 2 * l).
                        v->resize(uz(kNk * kNk * 3));
                        for (auto& x : *v) x = rc();
                    }
                    auto& o = O[{a, is, io}];
                    for (auto* v : {&o.tt, &o.tb, &o.bt, &o.bb}) {
                        v->resize(uz(kNk * kNk * 3));
                        for (auto& x : *v) x = rc();
                    }
                }
            }
    }
    // x belongs to the bra and y to the ket, with 1 for a B function and 0 for a T function, so
    // block(0, 1) is kTB.
    static int block(int x, int y) { return x == 1 ? (y == 1 ? kBB : kBT) : (y == 1 ? kTB : kTT); }

    // Tail energies come in counted from 1, the ket's before the bra's, hence the k1 - 1 and k2 -
    // 1 in the map keys.
    GroundDensityRecord ground(int io, int is, int a, int k2, int k1) {
        const int s1 = is, s2 = io == 1 ? is : 3 - is;
        GroundDensityRecord g;
        g.nb = 4;
        // T blocks follow the atom's own limit, 9 harmonics on atom 1 and 4 on atom 2, while B has
        // 4 on both. The kTB block of atom 1 is therefore 9 by 4.
        g.nt = (lmaxt[uz(a - 1)] + 1) * (lmaxt[uz(a - 1)] + 1);
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) {
                const int rows = x == 1 ? g.nb : g.nt, cols = y == 1 ? g.nb : g.nt;
                auto& b = g.b[block(x, y)];
                b.resize(uz(rows * cols));
                for (int lm2 = 0; lm2 < cols; ++lm2)
                    for (int lm1 = 0; lm1 < rows; ++lm1) {
                        cplx sum;
                        for (int n = 0; n < kBands; ++n)
                            sum += w[uz(n)] * std::conj(alpha[{n, x, lm1, a, k1 - 1, s1}]) * beta[{n, y, lm2, a, k2 - 1, s2}];
                        // The bra harmonic runs fastest, and the stride is this block's own row
                        // count.
                        b[uz(lm1 + rows * lm2)] = sum;
                    }
            }
        return g;
    }

    // The callbacks capture this object, and those returning references point into its maps, so it
    // must outlive the returned input. A key that was not filled throws from at() instead of
    // giving zeros.
    SphereDensityInput input() {
        SphereDensityInput in;
        in.shape = &s;
        in.lmaxt = lmaxt;
        in.nkap = kNk;
        in.in_basis = [](int l, int a, int k) { return basis(l, a, k); };
        in.in_basis_sort = [](int l, int sort, int k) { return basis(l, sort, k); };
        in.functions = [this](int a, int sp, int k) -> const AugmentationFunctions& { return funcs.at({a, sp, k}); };
        in.density_matrices = [this](int is, int io) -> const FirstOrderDensityMatrices& { return K.at({is, io}); };
        in.overlap_changes = [this](int a, int is, int io) -> const lrt_setup::RadialOverlapChanges& { return R.at({a, is, io}); };
        in.overlaps = [this](int sort, int is, int io) -> const lrt_setup::RadialOverlaps& { return O.at({sort, is, io}); };
        in.ground_density = [this](int io, int is, int a, int k2, int k1) { return ground(io, is, a, k2, k1); };
        return in;
    }

    // sum over the sphere orbitals of atom a: i^l c(lm) Y_lm(x) times the
    // chosen function of each (X, l, k); conj_bra conjugates i^l c Y and
    // the function (unless `plain_function`).
    using Coeff = std::map<std::tuple<int, int, int, int, int, int>, cplx>;
    // A negative side takes the radial function itself, 0 or 1 its change from dft[side] or
    // dfb[side]. For a bra the angular part is conjugated in either case but the function only
    // when side is negative: the change used in the bra is multiplied in as stored.
    cplx state(const Coeff& c, int n, int a, int sp, const std::vector<cplx>& y, int r, bool bra, int side) {
        cplx sum;
        const AugmentationFunctions* fk[kNk] = {&funcs.at({a, sp, 0}), &funcs.at({a, sp, 1})};
        for (int k = 0; k < kNk; ++k)
            for (int l = 0; l <= lmaxt[uz(a - 1)]; ++l)
                for (int x = 0; x < 2; ++x) {
                    // The same rule that the routine gets through in_basis; without it the sum
                    // would include B terms that the density must not contain.
                    if (x == 1 && !basis(l, a, k)) continue;
                    const auto& f = *fk[k];
                    const cplx fr = side < 0 ? (x == 0 ? f.ft : f.fb)[uz(l)][uz(r)]
                                             : (x == 0 ? f.dft[side] : f.dfb[side])[uz(l)][uz(r)];
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * l + l + m;
                        const cplx ang = ipow(l) * c.at({n, x, lm, a, k, sp}) * y[uz(lm)];
                        if (!bra) sum += ang * fr;
                        else sum += std::conj(ang) * (side < 0 ? std::conj(fr) : fr);
                    }
                }
        return sum;
    }
};

TEST(SphereDensity, RadialComponentsGiveTheBandSumInRealSpace) {
    Synthetic sy({4, 2});
    std::vector<cplx> radial(sy.s.radial_size()), local(sy.s.local_size());
    LRT_DROBND(sy.input(), radial, local);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double worst = 0.0, size = 0.0;
    for (int io = 1; io <= 2; ++io)
        for (int is = 1; is <= 2; ++is) {
            const int s1 = is, s2 = io == 1 ? is : 3 - is;
            for (int a = 1; a <= 2; ++a)
                for (int p = 0; p < 3; ++p) {
                    std::vector<cplx> y(25);
                    const double x = u(gen), yy = u(gen), z = u(gen), len = std::sqrt(x * x + yy * yy + z * z);
                    harmonics::LIB_YLM(x / len, yy / len, z / len, 4, y);
                    for (int r = 0; r <= Synthetic::kNr; ++r) {
                        cplx want;
                        for (int n = 0; n < Synthetic::kBands; ++n) {
                            const cplx bra = sy.state(sy.alpha, n, a, s1, y, r, true, -1);
                            // The product rule in three terms: changed ket coefficients, changed
                            // bra function (side 1), changed ket function (side 0).
                            want += sy.w[uz(n)] * (bra * sy.state(sy.dbeta, n, a, s2, y, r, false, -1) +
                                                   sy.state(sy.alpha, n, a, s1, y, r, true, 1) *
                                                       sy.state(sy.beta, n, a, s2, y, r, false, -1) +
                                                   bra * sy.state(sy.beta, n, a, s2, y, r, false, 0));
                        }
                        cplx got;
                        const int lv = sy.s.lmaxv[uz(a - 1)];
                        for (int L = 0; L <= lv; ++L)
                            for (int M = -L; M <= L; ++M)
                                got += ipow(L) * radial[sy.s.radial(r, L * L + L + M + 1, a, is, io)] * y[uz(L * L + L + M)];
                        worst = std::max(worst, std::abs(got - want));
                        size = std::max(size, std::abs(want));
                    }
                }
        }
    // The error is measured against the largest density met, and the next check keeps that scale
    // from being so small that the comparison means nothing.
    EXPECT_LT(worst, 1e-12 * size) << worst << " of " << size;
    EXPECT_GT(size, 1.0);

    // A smaller lmaxv keeps the components up to it and adds nothing above.
    Synthetic cut({2, 1});
    std::vector<cplx> r2(cut.s.radial_size()), l2(cut.s.local_size());
    LRT_DROBND(cut.input(), r2, l2);
    for (int io = 1; io <= 2; ++io)
        for (int is = 1; is <= 2; ++is)
            for (int a = 1; a <= 2; ++a)
                for (int LM = 1; LM <= 25; ++LM)
                    for (int r = 0; r <= Synthetic::kNr; ++r) {
                        const std::size_t k = sy.s.radial(r, LM, a, is, io);
                        // With limits {2, 1}, components 1 to 9 stay on atom 1 and 1 to 4 on atom
                        // 2; the rest up to 25 must be zero.
                        const bool kept = LM <= (cut.s.lmaxv[uz(a - 1)] + 1) * (cut.s.lmaxv[uz(a - 1)] + 1);
                        ASSERT_NEAR(std::abs(r2[k] - (kept ? radial[k] : cplx())), 0.0, 1e-13) << LM;
                    }
    // The local matrices do not depend on lmaxv, so they must agree exactly.
    EXPECT_EQ(l2, local);
}

TEST(SphereDensity, LocalMatricesCarryTheirSignsAndTheSpinPairFactor) {
    Synthetic sy({4, 2});
    const auto in = sy.input();
    // The start value is not zero, so the test also shows that the routine adds to local and does
    // not overwrite it.
    std::vector<cplx> radial(sy.s.radial_size()), local(sy.s.local_size(), cplx(0.25, -0.5));
    LRT_DROBND(in, radial, local);
    for (int io = 1; io <= 2; ++io)
        for (int is = 1; is <= 2; ++is) {
            // The spin-pair terms are divided by this factor, so its sign matters: for iorb 2,
            // ispin 2 a kTB term has -1 / -sqrt(2), about +0.707.
            const double f = io == 1 ? 1.0 : (is == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
            for (int a = 1; a <= 2; ++a)
                for (int l = 0; l <= 1; ++l)
                    for (int i1 = 0; i1 <= 2 * l; ++i1)
                        for (int i2 = 0; i2 <= 2 * l; ++i2) {
                            cplx want(0.25, -0.5);
                            const auto& R = sy.R.at({a, is, io});
                            const auto& O = sy.O.at({a, is, io});
                            const auto& K = sy.K.at({is, io});
                            for (int k1 = 0; k1 < 2; ++k1)
                                for (int k2 = 0; k2 < 2; ++k2) {
                                    const auto N = sy.ground(io, is, a, k2 + 1, k1 + 1);
                                    const bool both = Synthetic::basis(l, a, k1) && Synthetic::basis(l, a, k2);
                                    // For example k1 = 1, k2 = 0 and l = 1 give entry 1 + 2 * (0 +
                                    // 2 * 1) = 5.
                                    const std::size_t e = uz(k1 + 2 * (k2 + 2 * l));
                                    const int m1 = l * l + i1, m2 = l * l + i2;
                                    // (block, sign, radial change, overlap)
                                    const std::tuple<int, double, const std::vector<cplx>*, const std::vector<cplx>*> terms[4] = {
                                        {kTT, 1.0, &R.rmt, &O.tt}, {kBB, 1.0, &R.rmb[0], &O.bb},
                                        {kTB, -1.0, &R.rmb[1], &O.tb}, {kBT, -1.0, &R.rmb[2], &O.bt}};
                                    // If either tail energy lacks the basis channel, only the T-T
                                    // term stays, and the mixed blocks go too. For p of atom 1
                                    // that leaves 4 + 1 + 1 + 1 = 7 terms over the four pairs,
                                    // against 16 for s.
                                    for (int t = 0; t < (both ? 4 : 1); ++t) {
                                        const auto& [b, sign, rr, oo] = terms[t];
                                        // Each block gives two products: unperturbed density times
                                        // changed overlap, and changed density times unperturbed
                                        // overlap.
                                        want += sign / f * (N.at(b, m1, m2) * (*rr)[e] + K.b[b][K.index(m1, m2, a, k1, k2)] * (*oo)[e]);
                                    }
                                }
                            const std::size_t k = sy.s.local(harmonics::lblock_index(l, i1 - l, i2 - l), a, is, io);
                            ASSERT_NEAR(std::abs(local[k] - want), 0.0, 1e-12) << io << is << a << l;
                        }
        }
    // The matrix-element tasks add nothing.
    auto idle = sy.input();
    idle.runtask_state = 5;
    const auto before = local;
    LRT_DROBND(idle, radial, local);
    EXPECT_EQ(local, before);
}

TEST(SphereDensity, BandPassRecordNumbers) {
    const std::vector<int> nkap{2, 3};
    struct Row {
        int ipan, iorb, ispin, atom, k2, k1;
        long long rec;
    };
    // k1 runs fastest, then k2, atom, spin and iorb, with whole panels in front. Panel 1 has 2 * 2
    // * 2 * 2 * 2 = 32 records, so panel 2 starts at 33. There the block per atom is 3 * 3 = 9,
    // and the last row gives 32 + 36 + 9 + 6 + 1 + 1 = 85.
    for (const Row r : {Row{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 1, 3}, {1, 1, 1, 2, 1, 1, 5},
                        {1, 1, 2, 1, 1, 1, 9}, {1, 2, 1, 1, 1, 1, 17}, {2, 1, 1, 1, 1, 1, 33}, {2, 2, 1, 2, 3, 2, 85}})
        EXPECT_EQ(ground_density_record(nkap, r.ipan, r.iorb, r.ispin, 2, 2, 2, r.atom, r.k2, r.k1), r.rec) << r.rec;
}

}  // namespace
}  // namespace lrt_kernel
