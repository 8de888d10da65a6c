// The band terms of the dynamical matrix through the phonon pass: a
// three-band insulator (bands 1 and 2 full) at two k-points, one atom
// displaced along z, its first-order band matrices, second-order
// expectation values and, when screened, the first-order potential of an
// induced density handed in as the response loop would.  The band terms
// that reach BNDMAT are the curvature of the band energy, which the numpy
// script beside the test (data/band_curvature_reference.py) takes from the
// eigenvalues of H0 + u H1 + u^2/2 H2 + v V by central differences: E_uu
// without screening, E_uu + E_uv with V.

#include "phonon_ptb/dynamical_band_terms.h"
#include "phonon_ptb/spherical_blocks.h"

#include "phonons/phonon_symmetry.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace phonon_ptb {
namespace {

using responsesums::FirstOrderMatrices;

constexpr double kEuu = 0.3320634434, kEuv = 0.0822222124;

using M3 = std::array<std::array<cplx, 3>, 3>;

M3 herm(std::array<double, 3> d, std::array<cplx, 3> up) {
    M3 m{};
    for (int i = 0; i < 3; ++i) m[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = d[static_cast<std::size_t>(i)];
    m[0][1] = up[0];
    m[0][2] = up[1];
    m[1][2] = up[2];
    m[1][0] = std::conj(up[0]);
    m[2][0] = std::conj(up[1]);
    m[2][1] = std::conj(up[2]);
    return m;
}

struct Kpoint {
    double w;
    std::vector<double> e;
    M3 h1, h2, v;
};

const std::vector<Kpoint>& kpoints() {
    using c = cplx;
    static const std::vector<Kpoint> k{
        {0.25, {-0.8, -0.3, 0.6}, herm({0.2, -0.1, 0.05}, {c(0.1, 0.05), c(0.3, -0.1), c(0.15, 0.2)}),
         herm({0.4, 0.3, 0.2}, {c(0.0, 0.1), c(0.05, 0.0), c(-0.1, 0.0)}),
         herm({0.1, 0.0, -0.1}, {c(0.05, 0.0), c(-0.2, 0.1), c(0.1, -0.05)})},
        {0.75, {-0.6, -0.1, 0.9}, herm({-0.1, 0.2, 0.1}, {c(0.2, -0.1), c(0.1, 0.25), c(-0.3, 0.1)}),
         herm({0.1, 0.5, 0.3}, {c(0.2, 0.0), c(0.0, -0.1), c(0.05, 0.05)}),
         herm({0.0, 0.2, 0.05}, {c(0.0, -0.1), c(0.15, 0.0), c(0.2, 0.1)})},
    };
    return k;
}

std::vector<cplx> run_pass(int natom, const std::vector<int>& task, const BandTermSource& src,
                           DynamicalBandTerms& terms);

// The one-atom model bound to the pass.
struct Pass {
    bool screened;
    responsesums::Displacements sel;
    std::vector<int> task{0, 1, 0};  // (0, 1): atom 1 along z
    lrt_chi::WeightRecordLayout layout{0, 0};
    std::vector<std::vector<double>> weights;
    std::vector<FirstOrderMatrices> first;
    std::vector<std::vector<cplx>> delv;
    std::vector<std::string> trace;
    BandTermSource src;

    explicit Pass(bool with_v) : screened(with_v) {
        sel.natom = 1;
        sel.nspin = 1;
        sel.mask = task;
        for (const Kpoint& k : kpoints()) {
            weights.push_back({k.w});
            FirstOrderMatrices f;
            f.resize(3, 1);
            std::vector<cplx> v(f.delh.size());
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    const auto x = f.index(i, j, 0, 1);
                    f.delh[x] = k.h1[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
                    if (screened) v[x] = k.v[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
                }
            first.push_back(std::move(f));
            delv.push_back(std::move(v));
        }
        src.nstates = 3;
        src.site_terms = [this](int j, int, int p, responsesums::SecondOrderTerms& d2) {
            trace.push_back("site " + std::to_string(j) + " " + std::to_string(p));
            for (cplx x : d2.hk) EXPECT_EQ(x, cplx()) << "the pair starts from zero";
            const Kpoint& k = kpoints()[static_cast<std::size_t>(j - 1)];
            for (int n = 1; n <= 3; ++n)
                d2.hk[d2.index(0, 1, 0, 1, n, 1)] = k.h2[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(n - 1)];
        };
        // The sphere and interstitial pieces of this model add nothing: the
        // second-order terms are the site terms.
        src.perturbation = [this](int mu, int a, int j, int, int) {
            trace.push_back("terms " + std::to_string(mu) + " " + std::to_string(a) + " " + std::to_string(j));
            PerturbationBandTerms t;
            t.spheres.mode = 1;
            return t;
        };
        src.pair = [this](int j, int, int) {
            const Kpoint& k = kpoints()[static_cast<std::size_t>(j - 1)];
            PairBandSums b;
            b.bands.nbemp = 3;
            b.bands.nbfil = 2;
            b.bands.nbtot = 3;
            b.bands.e_k = k.e;
            b.bands.e_kq = k.e;
            b.bands.weights = weights[static_cast<std::size_t>(j - 1)];
            b.bands.layout = &layout;
            b.first = &first[static_cast<std::size_t>(j - 1)];
            b.second = &first[static_cast<std::size_t>(j - 1)];
            b.delv2 = delv[static_cast<std::size_t>(j - 1)];
            return b;
        };
    }

    std::vector<cplx> run(DynamicalBandTerms& terms) { return run_pass(1, task, src, terms); }
};

// One q-point's pass (two k-points, one panel) with the band terms bound to
// it, the identity as the group of q, and BNDMAT with zero real-space pieces.
std::vector<cplx> run_pass(int natom, const std::vector<int>& task, const BandTermSource& src,
                           DynamicalBandTerms& terms) {
    PhononPassShape shape;
    shape.LRTMODE = kModeDynmat;
    shape.natom = natom;
    shape.TASK = task;
    shape.nkpan = {2};
    shape.KQSEL = [](int, int) { return 0; };
    PhononPassSteps steps;
    terms.bind(steps, src);
    // The closing symmetrisation with the identity alone.
    std::vector<cplx> rot(static_cast<std::size_t>(harmonics::lblock_length(1)));
    for (int l = 0; l <= 1; ++l)
        for (int m = -l; m <= l; ++m) rot[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
    phonons::PhononSymmetry g;
    g.mode = kModeDynmat;
    g.elements.resize(1);
    g.elements[0].rot = rot;
    for (int a = 1; a <= natom; ++a) {
        g.elements[0].iatr.push_back(a);
        g.elements[0].tau.push_back({0.0, 0.0, 0.0});
    }
    phonons::PerturbationTable ptb{natom, task};
    steps.symmetrise = [&] { phonons::PHN_SYMDYN(ptb, g, terms.dband()); };
    PHN_DELBND(shape, steps);

    DynMatRun run;
    run.natom = natom;
    const std::vector<int> isort(static_cast<std::size_t>(natom), 1);
    const std::vector<std::string> names{"Al"};
    run.ISORT = isort;
    run.SORTNAME = names;
    run.TASK = task;
    std::vector<cplx> dynq;
    engine::testing::CapturedOutput out;
    terms.dynamical_matrix(run, DynMatPieces{}, dynq);
    EXPECT_EQ(out.lines_containing("LOST OF ACCURACY"), 0) << out.str();
    return dynq;
}

TEST(DynamicalBandTerms, BandTermsOfTheBandsAreTheCurvatureOfTheBandEnergy) {
    for (bool screened : {false, true}) {
        SCOPED_TRACE(screened ? "first-order potential handed in" : "no induced density");
        Pass pass(screened);
        DynamicalBandTerms terms(pass.sel, 1, false);
        const std::vector<cplx> dynq = pass.run(terms);
        const double want = kEuu + (screened ? kEuv : 0.0);
        cplx band;
        for (int c = 1; c <= 6; ++c) band += terms.dband()[0].at(0, 1, 0, 1, c);
        EXPECT_NEAR(band.real(), want, 1e-6);
        EXPECT_NEAR(band.imag(), 0.0, 1e-12);
        // Every formula that takes the band terms (the real-space pieces are zero).
        for (int s = 1; s <= 3; ++s) EXPECT_NEAR(std::abs(dynq[pair_index(3, 1, 3, 1, s, 1)] - want), 0.0, 1e-6) << s;
        // Pieces per pair and perturbation, band sums per pair.
        const std::vector<std::string> order{"site 1 1", "terms 0 1 1", "site 2 1", "terms 0 1 2"};
        EXPECT_EQ(pass.trace, order);
        EXPECT_EQ(terms.weight_warnings(), 0);
    }
}

// A two-atom model in Cartesian displacements i = 3 (atom - 1) + alpha
// (from 0) at two k-points: the first-order Hamiltonian and overlap
// matrices between the states at k + q (rows) and at k (columns), and the
// states' second-order terms S(i, j), turned to the spherical components
// the pass works in, all nine displacements selected.
struct CartesianModel {
    std::vector<std::vector<double>> e_k, e_kq;
    std::vector<std::vector<double>> weights{{0.25}, {0.75}};
    std::function<cplx(int i, int k, int r, int c)> h, o;
    std::function<cplx(int i, int j, int k, int n)> s;

    // Cartesian DYNQ (four slots).
    std::vector<cplx> dynamical_matrix() const {
        const auto& T = spherical_transform();
        auto cT = [&](int m, int al) { return std::conj(T[static_cast<std::size_t>(m + 1)][static_cast<std::size_t>(al)]); };
        const std::vector<int> task(6, 1);
        responsesums::Displacements sel;
        sel.natom = 2;
        sel.mask = task;
        lrt_chi::WeightRecordLayout layout{0, 0};
        std::vector<FirstOrderMatrices> first(2);
        std::vector<std::vector<cplx>> no_screening(2);
        for (int k = 0; k < 2; ++k) {
            FirstOrderMatrices& f = first[static_cast<std::size_t>(k)];
            f.resize(3, 2);
            for (int a = 1; a <= 2; ++a)
                for (int m = -1; m <= 1; ++m)
                    for (int r = 1; r <= 3; ++r)
                        for (int c = 1; c <= 3; ++c)
                            for (int al = 0; al < 3; ++al) {
                                f.delh[f.index(r, c, m, a)] += cT(m, al) * h(3 * (a - 1) + al, k, r - 1, c - 1);
                                if (o) f.delo[f.index(r, c, m, a)] += cT(m, al) * o(3 * (a - 1) + al, k, r - 1, c - 1);
                            }
            no_screening[static_cast<std::size_t>(k)].assign(f.delh.size(), cplx());
        }
        BandTermSource src;
        src.nstates = 3;
        src.site_terms = [&](int j, int, int, responsesums::SecondOrderTerms& d2) {
            for (int a1 = 1; a1 <= 2; ++a1)
                for (int a2 = 1; a2 <= 2; ++a2)
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2)
                            for (int n = 1; n <= 3; ++n)
                                for (int al = 0; al < 3; ++al)
                                    for (int be = 0; be < 3; ++be)
                                        d2.hk[d2.index(m1, a1, m2, a2, n, 1)] +=
                                            cT(m1, al) * cT(m2, be) * s(3 * (a1 - 1) + al, 3 * (a2 - 1) + be, j - 1, n - 1);
        };
        src.pair = [&](int j, int, int) {
            const auto k = static_cast<std::size_t>(j - 1);
            PairBandSums b;
            b.bands.nbemp = 3;
            b.bands.nbfil = 2;
            b.bands.nbtot = 3;
            b.bands.e_k = e_k[k];
            b.bands.e_kq = e_kq[k];
            b.bands.weights = weights[k];
            b.bands.layout = &layout;
            b.first = b.second = &first[k];
            b.delv2 = no_screening[k];
            return b;
        };
        DynamicalBandTerms terms(sel, 1, false);
        return run_pass(2, task, src, terms);
    }
};

// Closed forms of the matrix elements, written out the same way in the
// numpy script data/band_hessian_reference.py.
cplx hermitian_first(int i, int k, int r, int c) {
    if (r == c) return 0.25 * std::cos(0.5 * i + 1.9 * r + 0.3 * k);
    if (r > c) return std::conj(hermitian_first(i, k, c, r));
    return {0.3 * std::sin(1.3 * i + 0.7 * r + 1.1 * c + 2.1 * k), 0.2 * std::cos(0.9 * i + 1.7 * r - 0.4 * c + k)};
}
cplx second_diagonal(int i, int j, int k, int n) { return 0.15 * std::cos(0.4 * (i + j) + 0.1 * i * j + 1.2 * n + k); }

// At q = 0 the Cartesian band terms that reach BNDMAT are the band energy's
// Hessian (real, symmetric) from the numpy script.
TEST(DynamicalBandTerms, TwoAtomsGiveTheHessianOfTheBandEnergy) {
    const double hessian[6][6] = {
        {-0.238099523, -0.116989721, 0.087885349, 0.003709300, -0.296524125, -0.411885190},
        {-0.116989721, -0.299021863, -0.273553843, -0.140358830, -0.066200512, -0.070668141},
        {0.087885349, -0.273553843, -0.505363942, -0.293070651, 0.151575669, 0.356032995},
        {0.003709300, -0.140358830, -0.293070651, -0.194938246, 0.137578376, 0.380458631},
        {-0.296524125, -0.066200512, 0.151575669, 0.137578376, 0.015264567, 0.013889562},
        {-0.411885190, -0.070668141, 0.356032995, 0.380458631, 0.013889562, -0.285496907},
    };
    CartesianModel model;
    model.e_k = model.e_kq = {{-0.8, -0.3, 0.6}, {-0.6, -0.1, 0.9}};
    model.h = hermitian_first;
    model.s = second_diagonal;
    const std::vector<cplx> dynq = model.dynamical_matrix();
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (int al = 1; al <= 3; ++al)
                for (int be = 1; be <= 3; ++be) {
                    const cplx d = dynq[pair_index(al, a, be, b, 2, 2)];
                    EXPECT_NEAR(d.real(), hessian[3 * (a - 1) + al - 1][3 * (b - 1) + be - 1], 1e-6) << a << al << b << be;
                    EXPECT_NEAR(d.imag(), 0.0, 1e-9) << a << al << b << be;
                }
}

// At q != 0 (other bands at k + q, first-order matrices that are not
// Hermitian, overlaps that change) the band terms are Hermitian, and those
// of -q, whose states are the time-reversed ones (conjugate matrix elements,
// the same energies), are their conjugates.
TEST(DynamicalBandTerms, AtAFiniteWaveVectorTheBandTermsAreHermitianAndConjugateAtMinusQ) {
    auto h = [](int i, int k, int r, int c) {
        return cplx(0.3 * std::sin(1.3 * i + 0.7 * r + 1.1 * c + 2.1 * k), 0.2 * std::cos(0.9 * i + 1.7 * r - 0.4 * c + k));
    };
    auto o = [](int i, int k, int r, int c) {
        return cplx(0.05 * std::cos(0.7 * i - 0.3 * r + 0.9 * c + k), 0.04 * std::sin(1.1 * i + 0.2 * r + 0.5 * c + 2 * k));
    };
    // S(i, j) Hermitian in (i, j) for every state.
    auto s = [](int i, int j, int k, int n) {
        return cplx(0.15 * std::cos(0.4 * (i + j) + 0.1 * i * j + 1.2 * n + k), 0.05 * std::sin(0.6 * (i - j) + 0.1 * (i - j) * k));
    };
    CartesianModel q;
    q.e_k = {{-0.8, -0.3, 0.6}, {-0.6, -0.1, 0.9}};
    q.e_kq = {{-0.7, -0.45, 0.75}, {-0.5, -0.2, 0.8}};
    q.h = h;
    q.o = o;
    q.s = s;
    CartesianModel mq = q;
    mq.h = [h](int i, int k, int r, int c) { return std::conj(h(i, k, r, c)); };
    mq.o = [o](int i, int k, int r, int c) { return std::conj(o(i, k, r, c)); };
    mq.s = [s](int i, int j, int k, int n) { return std::conj(s(i, j, k, n)); };
    const std::vector<cplx> dq = q.dynamical_matrix(), dmq = mq.dynamical_matrix();
    double scale = 0.0;
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (int al = 1; al <= 3; ++al)
                for (int be = 1; be <= 3; ++be) {
                    const cplx d = dq[pair_index(al, a, be, b, 2, 2)];
                    scale = std::max(scale, std::abs(d));
                    EXPECT_NEAR(std::abs(d - std::conj(dq[pair_index(be, b, al, a, 2, 2)])), 0.0, 1e-12) << a << al << b << be;
                    EXPECT_NEAR(std::abs(dmq[pair_index(al, a, be, b, 2, 2)] - std::conj(d)), 0.0, 1e-12) << a << al << b << be;
                }
    EXPECT_GT(scale, 0.05);
    // Not a real matrix: the test would not see a lost conjugate otherwise.
    EXPECT_GT(std::abs(dq[pair_index(1, 1, 2, 2, 2, 2)].imag()), 1e-3);
}

// Inputs the source cannot give stop the pass naming what is missing: a
// pair without its first-order matrices, and the Taylor key on a source
// without the Taylor pass's entries (which would otherwise be called empty).
TEST(DynamicalBandTerms, MissingInputsStopTheStep) {
    struct Case {
        const char* name;
        bool taylor, no_matrices;
        const char* text;
    };
    for (const Case c : {Case{"pair without matrices", false, true, "lacks its first-order band matrices"},
                         Case{"Taylor key without its sources", true, false,
                              "internal error: the Taylor terms of the dynamical matrix were asked for on a band-term"}}) {
        SCOPED_TRACE(c.name);
        Pass pass(false);
        if (c.no_matrices) pass.src.pair = [&](int, int, int) { return PairBandSums{}; };
        DynamicalBandTerms terms(pass.sel, 1, c.taylor);
        const auto out = engine::testing::run_until_stop([&] { pass.run(terms); });
        EXPECT_TRUE(out.stopped);
        EXPECT_NE(out.printed.find(c.text), std::string::npos) << out.printed;
    }
}

}  // namespace
}  // namespace phonon_ptb
