// The local matrices of a correlated p shell (mean-field levels, inverse
// local overlap, local Green function, occupation matrix) from the projections of the band states of a four-orbital tight-binding
// model with overlap, against local_levels_reference.py (numpy/scipy).
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/local_green.h"
#include "dmft_pass/local_levels.h"
#include "dmftmesh/frequency_mesh.h"
#include "numlib/cfinv.h"
#include "older_matsubara_mesh.h"
#include "sp_atom_settings.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "impurity_model/shell_basis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kT = 0.01;

using M4 = std::array<std::array<double, 4>, 4>;
constexpr M4 kH0{{{-0.30, 0.02, 0.01, 0.00}, {0.02, 0.10, 0.03, 0.00}, {0.01, 0.03, 0.12, 0.02}, {0.00, 0.00, 0.02, 0.08}}};
constexpr M4 kH1{{{0.20, 0.05, 0.00, 0.04}, {0.05, -0.10, 0.02, 0.00}, {0.00, 0.02, 0.06, 0.01}, {0.04, 0.00, 0.01, -0.05}}};
constexpr M4 kH2{{{0.0, 0.03, -0.02, 0.0}, {-0.03, 0.0, 0.01, 0.02}, {0.02, -0.01, 0.0, 0.015}, {0.0, -0.02, -0.015, 0.0}}};
constexpr M4 kS1{{{0.0, 0.3, 0.1, 0.0}, {0.3, 0.0, 0.2, 0.1}, {0.1, 0.2, 0.0, 0.3}, {0.0, 0.1, 0.3, 0.0}}};
constexpr M4 kS2{{{0.0, 0.2, 0.0, -0.1}, {-0.2, 0.0, 0.1, 0.0}, {0.0, -0.1, 0.0, 0.2}, {0.1, 0.0, -0.2, 0.0}}};
const std::vector<double> kWeights{0.3, 0.5, 0.7, 0.5};

struct Reference {
    int spin;
    double cut;
    std::array<cplx, 27> values;  // oinv, eimp, then A of the p block, column by column
};
const Reference kReference[] = {
#include "local_levels_reference.inc"
};

// One atom with an s and a p channel; the p shell is correlated.  Spin 2
// has its p levels 0.05 Ry higher.  An isolated shell keeps only its on-site
// levels (the p block of H0) and a unit overlap: no hopping to or within it.
struct SpModel {
    PassSettings settings;
    PassLayout layout;
    numkernels::LocalMatrixShape shape;
    std::vector<PencilPoles> poles;  // per k-point
    std::vector<std::vector<cplx>> hk, sk;  // H and S per k-point
    ProjectionSums sums;
    double cut = 10.0;

    explicit SpModel(int nspin, bool isolated = false) : settings(dmft_test::sp_atom_settings(nspin, 4, 4)), layout(settings) {
        shape.nlmbg = harmonics::lblock_length(1);
        shape.natd = shape.natom = 1;
        shape.nspd = shape.nspin = nspin;
        shape.norbs = 1;
        shape.atom_sort = {1};
        shape.sort_lmax = {1};
        shape.icorat = {1};
        shape.icorsh = {{0, 1}};
        const int n = 4 * nspin;
        const KMatrixShape ks{nspin, 1, 4, 0};
        const impurity::AtomSlice zero(harmonics::lblock_length(1));
        for (int j = 1; j <= 4; ++j) {
            const double t = 0.37 * j;
            std::vector<cplx> h(at(n * n)), s(h.size());
            for (int sp = 0; sp < nspin; ++sp)
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r) {
                        const std::size_t x = at(4 * sp + r + n * (4 * sp + c));
                        const bool cut_off = isolated && (r > 0 || c > 0);
                        const double on_site = cut_off && (r == 0) != (c == 0) ? 0.0 : kH0[at(r)][at(c)];
                        const double hop = cut_off ? 0.0 : 1.0;
                        h[x] = cplx(on_site + hop * std::cos(t) * kH1[at(r)][at(c)], hop * std::sin(t) * kH2[at(r)][at(c)]);
                        if (sp == 1 && r == c && r > 0) h[x] += 0.05;
                        s[x] = cplx((r == c ? 1.0 : 0.0) + hop * 0.1 * std::cos(t) * kS1[at(r)][at(c)],
                                    hop * 0.1 * std::sin(t) * kS2[at(r)][at(c)]);
                    }
            const auto km = build_kpoint_matrices(ks, h, s, 0.0, {}, [&](int) -> const impurity::AtomSlice& { return zero; },
                                                  [&](int) -> const impurity::AtomSlice& { return zero; });
            poles.push_back(decompose_pencil(ks, km, j, 0));
            hk.push_back(h);
            sk.push_back(s);
        }
        sums.settings = &settings;
        sums.layout = &layout;
        sums.wkpt = kWeights;
        sums.band_energy = [this](int nn, int k) { return poles[at(k - 1)].e[at(nn - 1)]; };
        sums.shell_weight = [this](int nn, int k, int, int) { return poles[at(k - 1)].e[at(nn - 1)].real() < cut ? 1.0 : 0.0; };
        sums.record = [this](int i, int s, int v, int k, int) { return record(i, s, v, k); };
        sums.symmetrise = [](std::span<cplx> a, double f) {
            for (cplx& x : a) x *= f;
        };
    }
    // The p-shell parts of the band state's right and left vectors; tails
    // hold the same, for the tests of the ASA form.
    ProjectionRecord record(int i, int s, int v, int k) const {
        const PencilPoles& p = poles[at(k - 1)];
        const int nn = settings.nspin * (i - 1) + s;
        ProjectionRecord r;
        for (int m = -1; m <= 1; ++m) {
            const int row = layout.idxbas(1, m, 1, 1, v);
            r.xh.push_back(p.x[at(row - 1 + p.m * (nn - 1))]);
            r.lh.push_back(p.l[at(row - 1 + p.m * (nn - 1))]);
        }
        r.xt = r.xh;
        r.lt = r.lh;
        return r;
    }
};

TEST(OlderLocalLevels, InverseOverlapAndLevelsOfTheShellMatchTheGeneralisedEigenproblem) {
    // Rows: both spins, every band or the bands below 0.15 Ry against
    // local_levels_reference.py; and the isolated shell with every band,
    // whose band states are its own orbitals: oinv = 1 and eimp = its
    // on-site level matrix, in closed form.  Each in the tight-binding form
    // and the ASA form with only O1 = 1 (tails) or O4 = 1 (heads), which
    // must give the same sums.
    const struct {
        int method, which;  // which O is 1 for method 1
    } forms[] = {{0, 0}, {1, 1}, {1, 4}};
    const struct {
        double cut;
        bool isolated;
    } models[] = {{10.0, false}, {0.15, false}, {10.0, true}};
    for (const int nspin : {1, 2})
        for (const auto& model : models)
            for (const auto& form : forms) {
                SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " cut " << model.cut << " isolated "
                                                << model.isolated << " method " << form.method << " O" << form.which);
                SpModel m(nspin, model.isolated);
                m.cut = model.cut;
                m.sums.method = form.method;
                m.sums.overlap = [&](int w, int, int, int, int, int, int) { return cplx(w == form.which ? 1.0 : 0.0); };
                std::vector<cplx> eimp(m.shape.size(), cplx(7.0)), oinv(eimp);
                VUR_GRFLEV(m.sums, m.shape, eimp, oinv);
                for (int s = 1; s <= nspin; ++s) {
                    const Reference* ref = nullptr;
                    for (const auto& r : kReference)
                        if (r.spin == s && r.cut == model.cut) ref = &r;
                    ASSERT_NE(ref, nullptr);
                    for (int m2 = -1; m2 <= 1; ++m2)
                        for (int m1 = -1; m1 <= 1; ++m1) {
                            const std::size_t e = m.shape.index(harmonics::lblock_index(1, m1, m2), 1, s, 1);
                            const std::size_t q = at(m1 + 1 + 3 * (m2 + 1));
                            cplx want_oinv = ref->values[q], want_eimp = ref->values[9 + q];
                            if (model.isolated) {
                                // Orbital r of the p shell sits at idxbas - 1 - 4 (s - 1).
                                const int r = m.layout.idxbas(1, m1, 1, 1, s) - 1 - 4 * (s - 1);
                                const int c = m.layout.idxbas(1, m2, 1, 1, s) - 1 - 4 * (s - 1);
                                want_oinv = m1 == m2 ? 1.0 : 0.0;
                                want_eimp = kH0[at(r)][at(c)] + (s == 2 && m1 == m2 ? 0.05 : 0.0);
                            }
                            EXPECT_LT(std::abs(oinv[e] - want_oinv), 2e-10) << s << " " << m1 << " " << m2;
                            EXPECT_LT(std::abs(eimp[e] - want_eimp), 2e-10) << s << " " << m1 << " " << m2;
                        }
                    // The uncorrelated s shell keeps what it held.
                    EXPECT_EQ(oinv[m.shape.index(0, 1, s, 1)], cplx(7.0));
                    EXPECT_EQ(eimp[m.shape.index(0, 1, s, 1)], cplx(7.0));
                }
            }
}

// The eigenbasis of the levels of a p shell, by hand:
//  - two spins without spin-orbit coupling: the up block couples m = -1 and
//    0 by 0.05 on levels 0.2 (eigenvalues 0.15, 0.25) beside m = 1 at 0.4,
//    the down block is 0.1 higher; each spin is solved apart, so the
//    levels come per block in ascending order;
//  - with spin-orbit coupling: levels 0.1 (up) and -0.1 (down) coupled
//    between the spins of each m by w = 0.3 + 0.1i, stored times +sqrt 2
//    (row spin 1) and -sqrt 2 (row spin 2), and an anti-Hermitian part q
//    = 0.02 + 0.03i that is left out: every m gives -+sqrt(0.01 + |w|^2) =
//    -+sqrt(0.11), three times each.
// The vectors must be a pair the impurity model takes as the "diagonal"
// solver basis (T S^T = 1) in which the Hermitian part of the levels is
// diagonal with these values; the levels themselves stay as they were.
TEST(OlderLocalLevels, LevelEigenbasisDiagonalisesTheHermitianPartOfTheLevels) {
    struct Case {
        int norbs;
        std::array<double, 6> levels;
    };
    const double r = std::sqrt(0.11);
    const Case cases[] = {{1, {0.15, 0.25, 0.4, 0.25, 0.35, 0.5}}, {2, {-r, -r, -r, r, r, r}}};
    const cplx w(0.3, 0.1), q(0.02, 0.03);
    for (const Case& c : cases) {
        PassSettings s = dmft_test::sp_atom_settings(2, 1, 1);
        s.norbs = c.norbs;
        numkernels::LocalMatrixShape shape;
        shape.nlmbg = harmonics::lblock_length(1);
        shape.natd = shape.natom = 1;
        shape.nspd = shape.nspin = 2;
        shape.norbs = c.norbs;
        shape.atom_sort = {1};
        shape.sort_lmax = {1};
        shape.icorat = {1};
        shape.icorsh = {{0, 1}};
        std::vector<cplx> eimp(shape.size());
        auto put = [&](int m1, int m2, int spin, int part, cplx v) {
            eimp[shape.index(harmonics::lblock_index(1, m1, m2), 1, spin, part)] = v;
        };
        if (c.norbs == 1) {
            for (int spin = 1; spin <= 2; ++spin) {
                const double up = spin == 1 ? 0.0 : 0.1;
                put(-1, -1, spin, 1, 0.2 + up);
                put(0, 0, spin, 1, 0.2 + up);
                put(-1, 0, spin, 1, 0.05);
                put(0, -1, spin, 1, 0.05);
                put(1, 1, spin, 1, 0.4 + up);
            }
        } else {
            for (int m = -1; m <= 1; ++m) {
                put(m, m, 1, 1, 0.1);
                put(m, m, 2, 1, -0.1);
                put(m, m, 1, 2, std::sqrt(2.0) * (w + q));
                put(m, m, 2, 2, -std::sqrt(2.0) * (std::conj(w) - std::conj(q)));
            }
        }
        const std::vector<cplx> before = eimp;
        std::vector<cplx> zlev(shape.size()), zlevc(shape.size());
        VUR_IMPLEV(s, shape, eimp, zlev, zlevc);
        EXPECT_EQ(eimp, before) << "norbs " << c.norbs;

        auto slice = [&](const std::vector<cplx>& set) {
            impurity::AtomSlice x(harmonics::lblock_length(1));
            for (int part = 1; part <= c.norbs; ++part)
                for (int spin = 1; spin <= 2; ++spin)
                    for (int e = 0; e < x.nlm(); ++e) x(e, spin, part) = set[shape.index(e, 1, spin, part)];
            return x;
        };
        const ShellForm form{1, 2, c.norbs, "atom 1, l = 1"};
        const impurity::AtomSlice first = slice(zlev), second = slice(zlevc);
        const SolverBasis b = build_solver_basis(kCrdDiagonal, form, &first, &second);
        ShellMatrix levels(6), hermitian(6);
        unpack_lblock(slice(eimp), form, levels);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) hermitian(i, j) = 0.5 * (levels(i, j) + std::conj(levels(j, i)));
        to_solver_basis(b, hermitian);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i)
                EXPECT_NEAR(std::abs(hermitian(i, j) - (i == j ? c.levels[at(i - 1)] : 0.0)), 0.0, 1e-12)
                    << "norbs " << c.norbs << " element " << i << "," << j;
        if (c.norbs == 1) {
            for (int i = 1; i <= 3; ++i)
                for (int j = 4; j <= 6; ++j) EXPECT_EQ(b.t(i, j), cplx(0.0)) << "the spins stay apart";
        }
    }
}

TEST(OlderLocalLevels, AShellWithoutBandsStopsTheRun) {
    SpModel m(1);
    m.cut = -1.0;  // below every band
    std::vector<cplx> eimp(m.shape.size()), oinv(eimp);
    const auto r = engine::testing::run_until_stop([&] { VUR_GRFLEV(m.sums, m.shape, eimp, oinv); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<HYBFUN>:: Error in inversion program");
}

// The resolvent weights of a point sum, w_k / (i w_e - E_n(k)), and the
// reference weights and occupations they go with: the Matsubara terms of the
// occupation matrix then cancel against the static term's -T WGRF0, and what
// is left is the density matrix of the occupied states.
struct PointWeights {
    LatticePoles poles;
    GreenWeights w;
    PointWeights(const SpModel& m, const dmftmesh::FrequencyMeshes& mesh, int nmsb, double cut)
        : poles(m.settings.nspin, 4, nmsb, 4, 4), w(poles) {
        for (int k = 1; k <= 4; ++k)
            for (int n = 1; n <= poles.order(); ++n) {
                const cplx e = m.poles[at(k - 1)].e[at(n - 1)];
                for (int iw = 0; iw <= nmsb; ++iw) {
                    const cplx g = kWeights[at(k - 1)] / (cplx(0.0, mesh.wmsb[at(iw)]) - e);
                    w.wgrf(n, k, iw) = g;
                    w.wgrf0(n, k) += mesh.smsb[at(iw)] * g;
                }
                w.wocc0(n, k) = e.real() < cut ? kWeights[at(k - 1)] : 0.0;
            }
    }
};

// The p block of the occupation matrix dhub against the reference's
// values at the cut 0.15, scaled by `factor`.
void expect_occupations_of_the_reference(const SpModel& m, const std::vector<cplx>& dhub, int nspin, cplx factor) {
    for (int s = 1; s <= nspin; ++s) {
        const Reference* ref = nullptr;
        for (const auto& r : kReference)
            if (r.spin == s && r.cut == 0.15) ref = &r;
        ASSERT_NE(ref, nullptr);
        for (int m2 = -1; m2 <= 1; ++m2)
            for (int m1 = -1; m1 <= 1; ++m1) {
                const cplx got = dhub[m.shape.index(harmonics::lblock_index(1, m1, m2), 1, s, 1)];
                EXPECT_LT(std::abs(got - factor * ref->values[at(18 + m1 + 1 + 3 * (m2 + 1))]), 1e-11) << s << m1 << m2;
            }
    }
}

// 1/2 nspin sum_k w_k (z S_k - H_k)^-1 of the model's four points,
// inverted directly: the band sum the local Green function must give.
std::vector<cplx> resolvent_sum(const SpModel& m, cplx z, int n, int nspin) {
    std::vector<cplx> sum(at(n * n));
    for (int k = 0; k < 4; ++k) {
        std::vector<cplx> g(at(n * n));
        for (std::size_t x = 0; x < g.size(); ++x) g[x] = z * m.sk[at(k)][x] - m.hk[at(k)][x];
        std::vector<int> piv(at(n));
        int info = 0;
        numlib::LIB_CFINV(n, g, n, piv, info);
        EXPECT_EQ(info, 0);
        for (std::size_t x = 0; x < g.size(); ++x) sum[x] += 0.5 * nspin * kWeights[at(k)] * g[x];
    }
    return sum;
}

TEST(OlderLocalGreen, LocalGreenFunctionIsTheShellBlockOfTheResolvent) {
    // With point weights w_k / (z - E_n) the band sum is
    // 1/2 nspin sum_k w_k [(z S - H)^-1] on the p block, inverted here
    // directly; the ASA form with only O4 = 1 must give the same.
    const int nmsb = 4;
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    for (const int nspin : {1, 2})
        for (const int method : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " method " << method);
            SpModel m(nspin);
            m.sums.method = method;
            m.sums.overlap = [](int w, int, int, int, int, int, int) { return cplx(w == 4 ? 1.0 : 0.0); };
            PointWeights pw(m, mesh, nmsb, 10.0);
            LocalGreenInput in{&m.sums, &pw.w, &mesh, kT, nmsb, {}};
            std::vector<cplx> green(m.shape.size()), dhub(green.size());
            const int n = 4 * nspin;
            for (const int e : {0, 3}) {
                VUR_SIGUPD(in, m.shape, e, green, dhub);
                const cplx z(0.0, mesh.wmsb[at(e)]);
                const std::vector<cplx> sum = resolvent_sum(m, z, n, nspin);
                for (int s = 1; s <= nspin; ++s)
                    for (int m2 = -1; m2 <= 1; ++m2)
                        for (int m1 = -1; m1 <= 1; ++m1) {
                            const int r = m.layout.idxbas(1, m1, 1, 1, s), c = m.layout.idxbas(1, m2, 1, 1, s);
                            const cplx got = green[m.shape.index(harmonics::lblock_index(1, m1, m2), 1, s, 1)];
                            EXPECT_LT(std::abs(got - sum[at(r - 1 + n * (c - 1))]), 1e-12) << e << " " << s << m1 << m2;
                        }
            }
        }
}

TEST(OlderLocalGreen, OccupationMatrixIsTheDensityMatrixOfTheOccupiedStates) {
    // Over e = 0..nmsb and the static slot: dhub = sum_k w_k sum over the
    // states below 0.15 Ry of V V^H on the p block, that is 2 A of
    // local_levels_reference.py; e = 0 clears what dhub held, the static
    // slot leaves G zero and prints dhub once.  Under lda+rat every call
    // reads the records of index 0.
    const int nmsb = 6;
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    for (const int nspin : {1, 2})
        for (const int scheme : {3, 4}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " scheme " << scheme);
            SpModel m(nspin);
            m.settings.scheme = scheme;
            std::vector<int> slots;
            m.sums.record = [&](int i, int s, int v, int k, int ie) {
                slots.push_back(ie);
                return m.record(i, s, v, k);
            };
            PointWeights pw(m, mesh, nmsb, 0.15);
            int printed = 0;
            LocalGreenInput in{&m.sums, &pw.w, &mesh, kT, nmsb, [&](std::span<const cplx>) { ++printed; }};
            std::vector<cplx> green(m.shape.size(), cplx(3.0)), dhub(green.size(), cplx(5.0));
            for (int e = 0; e <= nmsb + 1; ++e) VUR_SIGUPD(in, m.shape, e, green, dhub);
            EXPECT_EQ(printed, 1);
            for (const cplx g : green) EXPECT_EQ(g, cplx{});
            EXPECT_EQ(dhub[m.shape.index(0, 1, 1, 1)], cplx{});
            const int maxslot = *std::max_element(slots.begin(), slots.end());
            EXPECT_EQ(maxslot, scheme == 4 ? 0 : nmsb + 1);
            expect_occupations_of_the_reference(m, dhub, nspin, 2.0);
        }
}

TEST(OlderLocalGreen, TailsAlongTheHeadsScaleTheShellMatricesByTheirOverlapSum) {
    // With the tail parts of every band state along its head parts, U3 =
    // alpha U1 and U4 = beta U2 (alpha, beta real), each of the four overlap
    // terms of the atomic-sphere form is the head-head one times a number.
    // G is the tight-binding form's (the resolvent's shell block) times
    // f = conj(O4) - beta conj(O2) - alpha conj(O3) + alpha beta conj(O1);
    // in dhub the conjugate partners take U3 with O2 and U4 with O3, so
    // their factor is f' = f with alpha and beta exchanged, and, the states'
    // part X L^T of the density matrix being Hermitian (L = conj X), dhub is
    // (f + f')/2 times 2 A of local_levels_reference.py.  An exchanged O2
    // and O3 (alpha != beta), O1 and O4 (alpha beta != 1), a missing
    // conjugation of the overlaps or a wrong vector in a conjugate partner
    // breaks the scaling.
    struct Case {
        double alpha, beta;
        std::array<cplx, 4> o;  // O1..O4
    };
    const Case cases[] = {
        {0.5, -0.3, {cplx(0.2, 0.1), cplx(0.3, -0.2), cplx(-0.1, 0.4), cplx(0.9, 0.05)}},
        {2.0, 0.7, {cplx(-0.4, 0.3), cplx(0.1, 0.25), cplx(0.35, -0.15), cplx(1.1, -0.2)}},
        {0.0, 0.0, {cplx(0.6, 0.6), cplx(0.5, -0.5), cplx(-0.7, 0.2), cplx(0.8, 0.3)}},  // f = conj(O4)
    };
    const int nmsb = 6;
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    for (const Case& c : cases)
        for (const int nspin : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " alpha " << c.alpha << " beta " << c.beta);
            SpModel m(nspin);
            m.sums.method = 1;
            m.sums.overlap = [&c](int w, int, int, int, int, int, int) { return c.o[at(w - 1)]; };
            m.sums.record = [&m, &c](int i, int s, int v, int k, int) {
                ProjectionRecord r = m.record(i, s, v, k);
                for (cplx& x : r.xt) x *= c.alpha;
                for (cplx& x : r.lt) x *= c.beta;
                return r;
            };
            const auto factor = [&c](double a, double b) {
                return std::conj(c.o[3]) - b * std::conj(c.o[1]) - a * std::conj(c.o[2]) + a * b * std::conj(c.o[0]);
            };
            const cplx f = factor(c.alpha, c.beta), fd = 0.5 * (f + factor(c.beta, c.alpha));
            PointWeights pw(m, mesh, nmsb, 0.15);
            LocalGreenInput in{&m.sums, &pw.w, &mesh, kT, nmsb, {}};
            std::vector<cplx> green(m.shape.size()), dhub(green.size());
            const int n = 4 * nspin;
            for (int e = 0; e <= nmsb + 1; ++e) {
                VUR_SIGUPD(in, m.shape, e, green, dhub);
                if (e != 0 && e != 3) continue;
                const cplx z(0.0, mesh.wmsb[at(e)]);
                const std::vector<cplx> sum = resolvent_sum(m, z, n, nspin);
                for (int s = 1; s <= nspin; ++s)
                    for (int m2 = -1; m2 <= 1; ++m2)
                        for (int m1 = -1; m1 <= 1; ++m1) {
                            const int r = m.layout.idxbas(1, m1, 1, 1, s), col = m.layout.idxbas(1, m2, 1, 1, s);
                            const cplx got = green[m.shape.index(harmonics::lblock_index(1, m1, m2), 1, s, 1)];
                            EXPECT_LT(std::abs(got - f * sum[at(r - 1 + n * (col - 1))]), 1e-12) << e << " " << s << m1 << m2;
                        }
            }
            expect_occupations_of_the_reference(m, dhub, nspin, 2.0 * fd);
        }
}

}  // namespace
}  // namespace devuzu6
