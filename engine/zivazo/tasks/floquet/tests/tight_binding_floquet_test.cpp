// The tight-binding form of the Floquet mode against results that do not
// come from its own assembly: the closed form 2 t J0(rho) cos k of a driven
// chain, the eigenphases of the one-period evolution operator of graphene
// and of a driven spin 1/2 (tests/reference/floquet_oracles.py, its output
// beside it), and the identities of a system without a field.

#include "floquet/floquet_outputs.h"
#include "floquet/floquet_state.h"
#include "floquet/tight_binding_floquet.h"

#include "../../tbmodel/tests/model_fixture.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "structure/floquet_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using floquet::FloquetState;
using tbmodel::Vec3;
using tbmodel::testing::ModelFixture;

constexpr double kPi = std::numbers::pi;
using cplx_t = std::complex<double>;

// A scratch folder of the test, removed at the end.
struct fs_tmp {
    std::filesystem::path root;
    fs_tmp() : root(std::filesystem::temp_directory_path() / ("flo_test_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root);
    }
    ~fs_tmp() { std::filesystem::remove_all(root); }
    std::string file(const std::string& name) const { return (root / name).string(); }
};

zivazo::FloquetSettings no_field(int nfzone, double omega) {
    zivazo::FloquetSettings f;
    f.nfzone = nfzone;
    f.omgflo = omega;
    f.vp1 = f.vp2 = f.mf1 = f.mf2 = {0.0, 0.0, 0.0};
    return f;
}

// Everything of the step up to the quasi-energies of the k-points given
// (main mesh = mesh for weights).
struct Floquet {
    FloquetState st;
    void run(ModelFixture& m, const zivazo::FloquetSettings& flo, const std::vector<Vec3>& ks) {
        m.run.s.kband = ks;
        m.run.s.kweight = ks;
        st.sz = floquet::tight_binding_sizes(m.run, flo);
        floquet::tight_binding_window(st);
        floquet::FLO_ALLOCATE(st, "A");
        floquet::FLO_FLOMAT(st, m.run, flo);
        for (int k = 1; k <= static_cast<int>(ks.size()); ++k) {
            floquet::FLO_FTBMAT(st, m.run, flo, k, 0);
            floquet::FLO_FTBEIG(st, m.run, flo, k, 0);
        }
    }
    std::vector<double> quasi(int k) {
        std::vector<double> e;
        for (int r = 0; r < st.order(); ++r) e.push_back(st.quasi_energy(r, k));
        std::sort(e.begin(), e.end());
        return e;
    }
};

double nearest(const std::vector<double>& e, double x) {
    return *std::min_element(e.begin(), e.end(), [x](double a, double b) { return std::abs(a - x) < std::abs(b - x); });
}

// One s orbital with hopping t to both neighbours at distance 1 along x.
void chain(ModelFixture& m, double t) {
    m.build(1, 1, {0}, {{0}}, {{0, 0, 0}}, {{{1, {1, 0, 0}}, {1, {-1, 0, 0}}}});
    m.set(1, 1, 0, 0, 0, 0, t);
    m.set(1, 2, 0, 0, 0, 0, t);
}

// Graphene with C-C distance 1: atom 2 at (-1, 0, 0), the bonds from atom 1
// (-1, 0), (1/2, -sqrt3/2), (1/2, sqrt3/2), lattice vectors (3/2, +-sqrt3/2).
const std::vector<std::vector<tbmodel::testing::Site>>& graphene_sites() {
    const double h = std::sqrt(3.0) / 2.0;
    static const std::vector<std::vector<tbmodel::testing::Site>> sites{
        {{2, {-1, 0, 0}}, {2, {0.5, -h, 0}}, {2, {0.5, h, 0}}}, {{1, {1, 0, 0}}, {1, {-0.5, h, 0}}, {1, {-0.5, -h, 0}}}};
    return sites;
}

void graphene(ModelFixture& m, double t, double overlap = 0.0) {
    m.build(1, 1, {0, 0}, {{0}, {0}}, {{0, 0, 0}, {-1, 0, 0}}, graphene_sites());
    for (int a = 1; a <= 2; ++a)
        for (int n = 1; n <= 3; ++n) m.set(a, n, 0, 0, 0, 0, t, overlap);
}

TEST(TightBindingFloquet, DrivenChainFollowsTheTimeAveragedHopping) {
    // Linear drive rho = vp.d: the band is 2 t J0(rho) cos(2 pi k), collapsing
    // at the first zero of J0.  With nfzone 0 that is the whole matrix; with
    // nfzone 12 and w = 1.5 t the central-zone state still reproduces it
    // (zone truncation: 2e-10 at the collapse, 3e-8 at rho 3.1, measured by
    // the numpy transcription of the oracle script).  The engine's Bessel
    // routine takes J0 and J1 from approximations good to about 1e-9, which
    // bounds the agreement with the exact J0 (3.2e-9 measured at rho 1).
    struct Case {
        double rho, tol;
    };
    const double t = 1.0;
    for (const Case c : {Case{0.3, 4e-9}, Case{1.0, 4e-9}, Case{2.404826, 4e-9}, Case{3.1, 1e-7}}) {
        for (double k : {0.0, 0.1, 0.27, 0.5}) {
            const double exact = 2.0 * t * std::cyl_bessel_j(0.0, c.rho) * std::cos(2.0 * kPi * k);
            for (int nfzone : {0, 12}) {
                ModelFixture m;
                chain(m, t);
                auto flo = no_field(nfzone, 1.5 * t);
                flo.vp1 = {c.rho, 0.0, 0.0};
                Floquet f;
                f.run(m, flo, {{k, 0, 0}});
                const auto e = f.quasi(1);
                ASSERT_EQ(e.size(), static_cast<std::size_t>(2 * nfzone + 1));
                EXPECT_NEAR(nearest(e, exact), exact, c.tol)
                    << "rho " << c.rho << " k " << k << " nfzone " << nfzone;
            }
        }
    }
}

TEST(TightBindingFloquet, CircularlyDrivenGrapheneOpensTheGapOfTheEvolutionOperator) {
    // Quasi-energies at K from the eigenphases of the one-period evolution
    // operator (floquet_oracles.py); the gap is close to 2 (vF A)^2 / w.
    struct Case {
        double A, eps;
    };
    for (const Case c : {Case{0.05, 5.620730069582e-04}, Case{0.1, 2.243175560879e-03}}) {
        ModelFixture m;
        graphene(m, 1.0);
        auto flo = no_field(4, 10.0);
        flo.vp1 = {c.A, 0.0, 0.0};
        flo.vp2 = {0.0, c.A, 0.0};
        flo.phivec = kPi / 2.0;
        Floquet f;
        f.run(m, flo, {{1.0 / 3.0, 1.0 / (3.0 * std::sqrt(3.0)), 0.0}});
        const auto e = f.quasi(1);
        EXPECT_NEAR(nearest(e, -c.eps), -c.eps, 1e-9) << "A " << c.A;
        EXPECT_NEAR(nearest(e, c.eps), c.eps, 1e-9) << "A " << c.A;
        EXPECT_NEAR(2.0 * c.eps, 2.0 * std::pow(1.5 * c.A, 2) / 10.0, 0.004 * 2.0 * c.eps);
    }
}

TEST(TightBindingFloquet, SpinHalfRabiSplittings) {
    // s orbital, static field B0 along z, oscillating field B1 along x
    // (linear) or along x and y a quarter period apart (rotating); w near
    // 2 B0.  The rotating-field approximation gives the Rabi formula
    // exactly; the full linear drive the evolution operator's splitting with
    // its Bloch-Siegert shift; the rotating drive the same either way.
    const double B0 = 0.3, B1 = 0.05, w = 0.58;
    const double rabi_linear = 2.0 * std::sqrt(std::pow(B0 - w / 2.0, 2) + std::pow(B1 / 2.0, 2));
    const double rabi_rotating = 2.0 * std::sqrt(std::pow(B0 - w / 2.0, 2) + B1 * B1);
    struct Case {
        int rfa;
        bool rotating;
        double splitting, tol;
    };
    for (const Case c : {Case{1, false, rabi_linear, 1e-12}, Case{0, false, 0.0542331086, 1e-9},
                         Case{1, true, rabi_rotating, 1e-12}, Case{0, true, 0.1019803903, 1e-9}}) {
        ModelFixture m;
        m.build(2, 2, {0}, {{0}}, {{0, 0, 0}}, {{}});
        m.hop.bmag(0, 1) = B0;
        auto flo = no_field(8, w);
        flo.rfa = c.rfa;
        flo.mf1 = {B1, 0.0, 0.0};
        if (c.rotating) flo.mf2 = {0.0, B1, 0.0};
        flo.phimag = kPi / 2.0;
        Floquet f;
        std::ostringstream log;
        engine::set_output(&log);
        f.run(m, flo, {{0, 0, 0}});
        engine::set_output(nullptr);
        auto e = f.quasi(1);
        // The resonant pair: spin 1 in zone 1 and spin 2 in zone 0 near -0.29.
        std::sort(e.begin(), e.end(), [](double a, double b) { return std::abs(a + 0.29) < std::abs(b + 0.29); });
        EXPECT_NEAR(std::abs(e[1] - e[0]), c.splitting, c.tol) << "rfa " << c.rfa << " rotating " << c.rotating;
    }
}

TEST(TightBindingFloquet, RotatingFieldRepairIsReportedOncePerRun) {
    ModelFixture m;
    m.build(2, 2, {0}, {{0}}, {{0, 0, 0}}, {{}});
    m.hop.bmag(0, 1) = 0.3;
    auto flo = no_field(3, 0.58);
    flo.rfa = 1;
    flo.mf1 = {0.05, 0.0, 0.0};
    Floquet f;
    std::ostringstream log;
    engine::set_output(&log);
    f.run(m, flo, {{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}});
    engine::set_output(nullptr);
    const std::string text = log.str();
    int lines = 0;
    for (std::size_t p = text.find("Hflo-->"); p != std::string::npos; p = text.find("Hflo-->", p + 1)) ++lines;
    EXPECT_EQ(lines, 1) << text;
    EXPECT_NE(text.find("rotating-field approximation"), std::string::npos) << text;
}

TEST(TightBindingFloquet, WithoutAFieldQuasiEnergiesAreTheStaticBandsShiftedByZones) {
    // A non-orthogonal graphene model at a general k: the zone energy enters
    // as -q w S, so the quasi-energies are the static bands minus p w, and
    // the static bands are those of the band mode's own model matrices.
    const Vec3 k{0.13, 0.07, 0.0};
    const double w = 0.7;
    ModelFixture m;
    graphene(m, -0.4, 0.08);
    const auto bands = m.bands(k);
    ModelFixture f2;
    graphene(f2, -0.4, 0.08);
    Floquet f;
    f.run(f2, no_field(2, w), {k});
    std::vector<double> expected;
    for (double e : bands)
        for (int p = -2; p <= 2; ++p) expected.push_back(e - p * w);
    std::sort(expected.begin(), expected.end());
    const auto e = f.quasi(1);
    ASSERT_EQ(e.size(), expected.size());
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], expected[i], 1e-12) << i;
    for (std::size_t j = 0; j < bands.size(); ++j) {
        EXPECT_NEAR(f.st.eband[j], bands[j], 1e-12);
        EXPECT_EQ(f.st.eband_all[j], f.st.eband[j]);
    }
}

TEST(TightBindingFloquet, PeierlsBlocksAreUnitaryAndConjugateOnReverseBonds) {
    // sum_n J_n(rho)^2 = 1 over the central row (to the 1e-9 of the Bessel
    // routine's J0 and J1); the on-site bond carries the identity; the
    // reverse bond carries the conjugate transpose.
    ModelFixture m;
    graphene(m, 1.0);
    auto flo = no_field(12, 1.0);
    flo.vp1 = {1.7, 0.3, 0.0};
    flo.vp2 = {-0.4, 1.1, 0.0};
    flo.phivec = 0.9;
    Floquet f;
    f.run(m, flo, {{0, 0, 0}});
    for (int a = 1; a <= 2; ++a)
        for (int j = 0; j <= 3; ++j) {
            double sum = 0.0;
            for (int q = -12; q <= 12; ++q) sum += std::norm(f.st.peierls_block(0, q, a, j));
            EXPECT_NEAR(sum, 1.0, 1e-8) << a << " " << j;
        }
    for (int p = -12; p <= 12; ++p)
        for (int q = -12; q <= 12; ++q) {
            EXPECT_EQ(f.st.peierls_block(p, q, 1, 0), (p == q ? floquet::cplx(1.0) : floquet::cplx{}));
            // Bond 2 of atom 1 and bond 2 of atom 2 are reverses of each other.
            EXPECT_NEAR(std::abs(f.st.peierls_block(p, q, 1, 2) - std::conj(f.st.peierls_block(q, p, 2, 2))), 0.0, 1e-14);
        }
}

TEST(TightBindingFloquet, ABondWithoutItsReverseStopsTheRun) {
    // The second case has a neighbour of atom 2 with the opposite
    // translation, but it is atom 2 itself: only the reverse bond to atom 1
    // may serve as the conjugate.
    struct Case {
        std::vector<int> lmax;
        std::vector<std::vector<int>> shells;
        std::vector<Vec3> tau;
        std::vector<std::vector<tbmodel::testing::Site>> sites;
    };
    const std::vector<Case> cases{
        {{0}, {{0}}, {{0, 0, 0}}, {{{1, {1, 0, 0}}}}},
        {{0, 0}, {{0}, {0}}, {{0, 0, 0}, {0.5, 0, 0}}, {{{2, {0, 0, 0}}}, {}}},
    };
    for (const Case& c : cases) {
        ModelFixture m;
        m.build(1, 1, c.lmax, c.shells, c.tau, c.sites);
        auto flo = no_field(1, 1.0);
        flo.vp1 = {0.5, 0.0, 0.0};
        Floquet f;
        std::ostringstream log;
        engine::set_output(&log);
        try {
            f.run(m, flo, {{0, 0, 0}});
            ADD_FAILURE() << "no stop";
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), "<FLO_FLOMAT>:: CANNOT FIND CONJUGATE");
            EXPECT_NE(log.str().find("Bond of atom 1, neighbour 1"), std::string::npos) << log.str();
        }
        engine::set_output(nullptr);
    }
}

TEST(TightBindingFloquet, HermiticityRepairKeepsTheLowerTriangle) {
    // Deviations of 1e-5 and more are listed (row, column, size), smaller
    // ones repaired silently; the diagonal loses its imaginary part.
    using floquet::cplx;
    std::vector<cplx> H{{1.0, 3e-6}, {1e-5, 0.0}, {2.0, 1.0}, {0.0, 0.0}, {2.0, 0.0}, {0.4, 9e-6},
                        {2.0, -1.0}, {0.4, 0.0}, {3.0, 0.0}};
    std::vector<cplx> O{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 2e-5}, {0.0, 0.0},
                        {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
    std::ostringstream log;
    engine::set_output(&log);
    floquet::hermiticity_repair(H, O, 3, {"Hflo-->", "Oflo-->"});
    engine::set_output(nullptr);
    const std::string text = log.str();
    EXPECT_NE(text.find("Hflo-->"), std::string::npos);
    // H(2,1) - conj(H(1,2)) = 1e-5: reported; H(3,2) against H(2,3) differs
    // by 9e-6: silent; H(3,1) = conj(H(1,3)): silent; Im H(1,1) = 3e-6: silent.
    int hlines = 0;
    for (std::size_t p = text.find("Hflo-->"); p != std::string::npos; p = text.find("Hflo-->", p + 1)) ++hlines;
    EXPECT_EQ(hlines, 1) << text;
    EXPECT_NE(text.find("Hflo-->           2           1"), std::string::npos) << text;
    EXPECT_NE(text.find("Oflo-->           2           2"), std::string::npos) << text;
    EXPECT_EQ(H[3], cplx(1e-5, 0.0));   // upper (1,2) from the lower (2,1)
    EXPECT_EQ(H[7], cplx(0.4, -9e-6));  // upper (2,3) from the lower (3,2)
    EXPECT_EQ(H[0], cplx(1.0, 0.0));
    EXPECT_EQ(O[4], cplx(1.0, 0.0));
}

TEST(TightBindingFloquet, FilingFollowsTheMeshes) {
    // Main mesh one k-point, mesh for weights two: mode 0 fills the main
    // mesh only, mode 1 the weight mesh only.
    ModelFixture m;
    chain(m, 1.0);
    const auto flo = no_field(1, 1.5);
    m.run.s.kband = {{0.1, 0, 0}};
    m.run.s.kweight = {{0.1, 0, 0}, {0.25, 0, 0}};
    FloquetState st;
    st.sz = floquet::tight_binding_sizes(m.run, flo);
    floquet::tight_binding_window(st);
    floquet::FLO_ALLOCATE(st, "A");
    floquet::FLO_FLOMAT(st, m.run, flo);
    floquet::FLO_FTBMAT(st, m.run, flo, 1, 0);
    floquet::FLO_FTBEIG(st, m.run, flo, 1, 0);
    floquet::FLO_FTBMAT(st, m.run, flo, 2, 1);
    floquet::FLO_FTBEIG(st, m.run, flo, 2, 1);
    const double c1 = 2.0 * std::cos(2.0 * kPi * 0.1), c2 = 2.0 * std::cos(2.0 * kPi * 0.25);
    // Zone 0 of the ordered states is the middle one.
    EXPECT_NEAR(st.quasi_energy(1, 1), c1, 1e-13);
    EXPECT_EQ(st.quasi_energy_wgt(1, 1), 0.0);
    EXPECT_NEAR(st.quasi_energy_wgt(1, 2), c2, 1e-13);
    EXPECT_NEAR(st.eband_wgt[1], c2, 1e-13);
    EXPECT_NEAR(st.eband[0], c1, 1e-13);
}

TEST(TightBindingFloquet, WindowMatricesHoldTheLargerOrder) {
    struct Case {
        int form, nband, numbnd, nfzone, nspin, order;
    };
    for (const Case c : {Case{floquet::FORM_LMTO, 5, 3, 1, 2, 18}, Case{floquet::FORM_LMTO, 5, 2, 0, 2, 10},
                         Case{floquet::FORM_TIGHT_BINDING, 4, 4, 2, 1, 4}}) {
        FloquetState st;
        st.sz.form = c.form;
        st.sz.nband = c.nband;
        st.sz.nfzone = c.nfzone;
        st.sz.nspin = c.nspin;
        st.sz.nkpt = st.sz.nkpt_wgt = 1;
        st.sz.natom = 1;
        st.window.numbnd = c.numbnd;
        st.window.nextra = 2 * c.nfzone * c.numbnd;
        floquet::FLO_ALLOCATE(st, "A");
        EXPECT_EQ(st.hmat_order, c.order);
        EXPECT_EQ(st.hmat.size(), static_cast<std::size_t>(c.order * c.order));
        EXPECT_EQ(st.flo_eband.size(), static_cast<std::size_t>(st.order()));
        floquet::FLO_ALLOCATE(st, "D");
        EXPECT_TRUE(st.hmat.empty());
        EXPECT_EQ(st.flo_eband.size(), static_cast<std::size_t>(st.order()));
    }
}

}  // namespace

namespace {

// The writers' view of a model whose every shell is selected.
bands::WriterStructure writer_structure(const ModelFixture& m) {
    bands::WriterStructure s;
    s.natom = m.run.s.natom;
    s.nsort = s.natom;
    s.nspin = m.run.s.nspin;
    s.norbs = m.run.s.norbs;
    for (int a = 1; a <= s.natom; ++a) {
        s.is.push_back(a);
        s.lmaxb.push_back(m.run.basis.lmax[static_cast<std::size_t>(a - 1)]);
        s.natsort.push_back(1);
        s.sortname.push_back("X         ");
        s.lsel.emplace_back(static_cast<std::size_t>(s.lmaxb.back() + 1), 1);
        s.nprinc.emplace_back(static_cast<std::size_t>(s.lmaxb.back() + 1), 1);
    }
    return s;
}

TEST(TightBindingFloquet, CentralZoneCharactersAreComplete) {
    // Sum over all Floquet states of the central-zone density matrices is
    // the unit matrix on every shell (the eigenvectors are a complete
    // orthonormal set with unit overlap), with or without a drive; without
    // one every state lies in one zone, so its weight is 1 or 0.
    struct Case {
        double A;
        int nspin, norbs;
    };
    const fs_tmp dir;
    for (const Case c : {Case{0.0, 1, 1}, Case{0.3, 1, 1}, Case{0.3, 2, 1}, Case{0.3, 2, 2}}) {
        ModelFixture m;
        m.build(c.nspin, c.norbs, {1, 0}, {{0, 1}, {0}}, {{0, 0, 0}, {-1, 0, 0}}, graphene_sites());
        for (int n = 1; n <= 3; ++n)
            for (int s = 1; s <= c.nspin; ++s) {
                m.set(1, n, 0, 0, 0, 0, -0.3, 0.0, s);
                m.set(1, n, 1, 1, 0, 0, 0.2, 0.0, s);
                m.set(1, n, 1, -1, 0, 0, cplx_t(0.0, 0.1), 0.0, s);
                m.set(2, n, 0, 0, 0, 0, -0.3, 0.0, s);
                m.set(2, n, 0, 0, 1, 1, 0.2, 0.0, s);
                m.set(2, n, 0, 0, 1, -1, cplx_t(0.0, -0.1), 0.0, s);
            }
        m.set(1, 0, 1, 0, 1, 0, 0.5);
        if (c.norbs == 2) m.hop.alsc(1, 1) = 0.05;
        if (c.nspin == 2) m.hop.bmag(0, 2) = 0.02;
        auto flo = no_field(2, 0.9);
        flo.vp1 = {c.A, 0.0, 0.0};
        flo.vp2 = {0.0, c.A, 0.0};
        flo.phivec = kPi / 2.0;
        if (c.nspin == 2) flo.mf1 = {0.01, 0.0, 0.0};
        const bands::WriterStructure ws = writer_structure(m);
        Floquet f;
        f.run(m, flo, {{0.11, 0.05, 0.0}});
        floquet::FloquetFatRecords fat(dir.file("fat"), ws, f.st.nflo(), 1);
        floquet::FLO_FTBFAT(f.st, m.run, ws, 1, 0, &fat);
        std::vector<floquet::cplx> rec(static_cast<std::size_t>(fat.values()));
        fat.read_orbital(1, rec);
        const int nfat = bands::fat_block_count(ws), npair = c.norbs * c.norbs, nflo = f.st.nflo();
        // Sum over states and spin blocks, for each spin-diagonal pair.
        for (int w = 1; w <= (c.norbs == 2 ? 2 : 1); ++w) {
            std::vector<floquet::cplx> sum(static_cast<std::size_t>(nfat));
            for (int sb = 1; sb <= c.nspin; ++sb)
                for (int j = 1; j <= nflo; ++j) {
                    // With norbs 1 the record of spin block sb holds spin sb.
                    for (int e = 0; e < nfat; ++e)
                        sum[static_cast<std::size_t>(e)] +=
                            rec[static_cast<std::size_t>(e + nfat * ((w - 1) + npair * ((j - 1) + nflo * (sb - 1))))];
                }
            const double total = c.norbs == 1 ? c.nspin : 1.0;
            for (int a = 1; a <= 2; ++a)
                for (int l = 0; l <= ws.lmaxb[static_cast<std::size_t>(a - 1)]; ++l) {
                    const int off = bands::fat_block_offset(ws, a, l);
                    for (int m1 = 0; m1 <= 2 * l; ++m1)
                        for (int m2 = 0; m2 <= 2 * l; ++m2)
                            EXPECT_NEAR(std::abs(sum[static_cast<std::size_t>(off + m1 + (2 * l + 1) * m2)] -
                                                 (m1 == m2 ? total : 0.0)),
                                        0.0, 1e-12)
                                << "A " << c.A << " nspin " << c.nspin << " norbs " << c.norbs << " atom " << a << " l " << l;
                }
        }
        // Atom sums: without a field 1 or 0 per state (summed over atoms).
        if (c.A == 0.0) {
            std::vector<double> atoms(static_cast<std::size_t>(2 * nflo * c.nspin));
            fat.read_atom(1, atoms);
            for (int j = 0; j < nflo; ++j) {
                const double x = atoms[static_cast<std::size_t>(2 * j)] + atoms[static_cast<std::size_t>(2 * j + 1)];
                EXPECT_TRUE(std::abs(x) < 1e-12 || std::abs(x - 1.0) < 1e-12) << j << " " << x;
            }
        }
    }
}

}  // namespace

namespace {

TEST(TightBindingFloquet, StepNeedsPresetHoppings) {
    // Every hopping mode but "hopp" stops the step before anything is made.
    for (int mode : {tbmodel::HOPMOD_SIGN, tbmodel::HOPMOD_MULT, tbmodel::HOPMOD_KINT, tbmodel::HOPMOD_DUMP,
                     tbmodel::HOPMOD_FUNK}) {
        ModelFixture m;
        chain(m, 1.0);
        m.run.s.kband = {{0.1, 0, 0}};
        m.run.s.hopmod = mode;
        FloquetState st;
        int outputs = 0;
        try {
            floquet::FLO_FTBFLO(st, m.run, no_field(1, 1.0), writer_structure(m), "", false,
                                [&](const FloquetState&, const floquet::FloquetFatRecords*) { ++outputs; });
            ADD_FAILURE() << "no stop for mode " << mode;
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), "<FLO_FTBFLO> :: Hopping integrals must be preset");
        }
        EXPECT_EQ(outputs, 0);
        EXPECT_FALSE(st.work_allocated);
        EXPECT_TRUE(st.flo_eband.empty());
    }
    // With "hopp" the step runs its k-points and hands the results on.
    ModelFixture m;
    chain(m, 1.0);
    m.run.s.kband = m.run.s.kweight = {{0.1, 0, 0}, {0.3, 0, 0}};
    FloquetState st;
    int outputs = 0;
    floquet::FLO_FTBFLO(st, m.run, no_field(1, 1.5), writer_structure(m), "", false,
                        [&](const FloquetState& s, const floquet::FloquetFatRecords* fat) {
                            ++outputs;
                            EXPECT_EQ(fat, nullptr);
                            EXPECT_FALSE(s.work_allocated);
                        });
    EXPECT_EQ(outputs, 1);
    EXPECT_NEAR(st.quasi_energy(1, 2), 2.0 * std::cos(2.0 * kPi * 0.3), 1e-13);
}

TEST(TightBindingFloquet, TheFatBandRecordsAreBookedUnderTheBandPassRoutine) {
    // The density matrices and their packed copy, 2 x 16 bytes for each of
    // LDIM (1 for s shells) x natom x norbs^2 x NFLO x nspin elements, are on
    // the book while a record is made; mode 1 makes none.
    const fs_tmp dir;
    for (const int mode : {0, 1}) {
        ModelFixture m;
        graphene(m, 1.0);
        Floquet f;
        f.run(m, no_field(2, 3.0), {{0.1, 0.0, 0.0}});
        engine::MemoryBook book;
        m.run.s.memory = &book;
        const bands::WriterStructure ws = writer_structure(m);
        floquet::FloquetFatRecords fat(dir.file("fat"), ws, f.st.nflo(), 1);
        floquet::FLO_FTBFAT(f.st, m.run, ws, 1, mode, &fat);
        EXPECT_EQ(book.current(), 0.0) << mode;
        if (mode == 1) {
            EXPECT_EQ(book.peak(), 0.0);
            continue;
        }
        EXPECT_EQ(book.peak_routine(), "<BND_LMTFAT> Subroutine");
        EXPECT_DOUBLE_EQ(book.peak(), engine::MemoryBook::megabytes(2.0 * 16.0 * 2 * f.st.nflo()));
        EXPECT_EQ(f.st.nflo(), 10);
    }
}

}  // namespace
