// The tight-binding task drivers over the band step's records: the
// Green-function task on the simple cubic s band gives the band problem's
// linear-tetrahedron density of states back with no self-energy, and the
// density of the band moved by the interpolated real self-energy with one
// (ftb_grf_reference.py), on a G mesh of its own or coarser than the
// weight mesh.
#include "dmft_pass/ftb_drivers.h"

#include "cubic_mesh.h"
#include "older_matsubara_mesh.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"
#include "harmonics/lblock.h"
#include "kernels/list_directed.h"
#include "tetrahedra/fermi_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct GrfDosRow {
    double e, d0, up, down;
};
#include "ftb_grf_reference.inc"

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("ftb_drivers_test") {}
};

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// One atom with one s orbital, correlated, on a simple cubic lattice.
PassSettings s_band_settings(int nspin, int nkp, int nkp2) {
    PassSettings s;
    s.nspin = nspin;
    s.nbas = 1;
    s.nkp = nkp;
    s.nkp2 = nkp2;
    s.scheme = 5;
    s.atom_sort = {1};
    s.sort_lmaxb = {0};
    s.sort_lmaxt = {0};
    s.basis_channel = [](int l, int, int) { return l == 0; };
    s.correlated_atom = {1};
    s.correlated_shell = [](int l, int) { return l == 0; };
    s.npol = [](int, int) { return 0; };
    return s;
}

double s_band(const std::array<double, 3>& k) {
    const double tp = 2 * std::numbers::pi;
    return 2 * -0.125 * (std::cos(tp * k[0]) + std::cos(tp * k[1]) + std::cos(tp * k[2]));
}

// The band step's records of both lists (the weight mesh's first when it
// is the longer one), H = e(k) and S = 1 for each spin; `noise` gives the
// band energies an imaginary part of alternating sign, as rounding leaves
// on the eigenvalues of complex Bloch matrices.
void band_step(BandRecords& slot57, const PassSettings& s, int ndiv, int ndiw, bool noise) {
    const int n = s.nspin;
    auto put = [&](int k, bool own, const std::array<double, 3>& q) {
        std::vector<cplx> h(at(n * n)), o(at(n * n));
        for (int sp = 0; sp < n; ++sp) {
            h[at(sp + n * sp)] = cplx(s_band(q), noise ? (k % 2 == 0 ? 1e-16 : -1e-16) : 0.0);
            o[at(sp + n * sp)] = 1.0;
        }
        slot57.put(k, own, h, o);
    };
    if (s.nkp2 > s.nkp)
        for (int k = 1; k <= s.nkp2; ++k) put(k, false, tetrahedra::testing::fractional(k, ndiw));
    for (int k = 1; k <= s.nkp; ++k) put(k, true, tetrahedra::testing::fractional(k, ndiv));
}

TEST(OlderGrfRun, DensityOfStatesIsTheBandProblemsOrThatOfTheBandMovedBySigma) {
    const double mu = 0.05;
    // With spin-orbit coupling (norbs 2; the s band has none of its own)
    // each spin's density of states is half the total, while the local
    // matrices keep their spins.
    const struct {
        int nspin, norbs, ndiv, ndiw;
        bool sigma, noise;
    } cases[] = {{1, 1, 8, 8, false, false}, {1, 1, 4, 8, false, true}, {2, 1, 8, 8, true, true},
                 {2, 1, 4, 8, true, false},  {2, 2, 8, 8, true, false}, {2, 2, 4, 8, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs << " meshes " << c.ndiv << "/"
                                          << c.ndiw << " sigma " << c.sigma << " noise " << c.noise);
        TempDir dir;
        const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(c.ndiv, c.ndiw);
        PassSettings s = s_band_settings(c.nspin, meshes.coarse.points, meshes.fine.points);
        s.norbs = c.norbs;
        const PassLayout layout(s);
        BandRecords slot57(s, layout, (dir.path / "s57").string());
        band_step(slot57, s, c.ndiv, c.ndiw, c.noise);
        const std::vector<CorrelatedChannel> channels = correlated_channels(s, layout);
        ASSERT_EQ(channels.size(), 1u);
        const impurity::AtomSlice zero(harmonics::lblock_length(0));
        const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(2, 1024);
        engine::MemoryBook book;

        FtbGrfInput in;
        in.pass.settings = &s;
        in.pass.layout = &layout;
        in.pass.bands = &slot57;
        in.pass.nmsb = 2;
        in.pass.channels = &channels;
        in.pass.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
        in.grf.sort_name = {"X"};
        in.grf.efermi = mu;
        in.grf.emin = -0.57;
        in.grf.emax = 0.63;
        in.grf.nenrgrf = 8;
        in.grf.ndiv = {c.ndiv, c.ndiv, c.ndiv};
        in.grf.ndiw = {c.ndiw, c.ndiw, c.ndiw};
        in.grf.mqn = [](int, int, int) { return 0; };
        // S_up(x) = 0.1 + 0.2 x on an uneven mesh of x = E - mu, S_down = -S_up:
        // the interpolation between its points is exact.
        in.sigma.x = {-2.0, -0.3, 0.4, 2.0};
        in.sigma.point = [&](int i, int) {
            impurity::AtomSlice x(harmonics::lblock_length(0));
            const double v = c.sigma ? 0.1 + 0.2 * in.sigma.x[at(i)] : 0.0;
            x(0, 1, 1) = v;
            if (c.nspin == 2) x(0, 2, 1) = -v;
            return x;
        };
        in.ksum.meshes = &meshes;
        in.ksum.mesh = &mesh;
        in.ksum.temp = 0.001;
        in.grffile = dir.path / "case.grf";
        in.slot53 = (dir.path / "s53").string();
        in.memory = &book;
        {
            engine::testing::CapturedOutput quiet;
            FTB_GRFRUN(in);
        }
        EXPECT_NEAR(book.current(), 0.0, 1e-12);
        EXPECT_FALSE(std::filesystem::exists(in.slot53));

        // After the header and the channel records: per point the density
        // record, then the s block of each spin.
        const auto lines = lines_of(in.grffile);
        const std::size_t per_point = 1 + at(c.nspin);
        ASSERT_EQ(lines.size(), 13 + 9 * per_point);
        for (int i = 0; i <= 8; ++i) {
            const GrfDosRow& r = kGrfDos[i];
            std::vector<double> head(at(1 + 2 * c.nspin));
            ASSERT_EQ(kernels::read_values(lines[13 + at(i) * per_point], head), kernels::ListStatus::ok);
            EXPECT_NEAR(head[0], r.e, 1e-12);
            for (int sp = 1; sp <= c.nspin; ++sp) {
                const double expected = !c.sigma ? r.d0 / c.nspin : sp == 1 ? r.up : r.down;
                const double dos = c.norbs == 1 ? expected : !c.sigma ? r.d0 / 2 : (r.up + r.down) / 2;
                EXPECT_NEAR(head[at(c.nspin + sp)], dos, 2e-7) << "E " << r.e << " spin " << sp;
                // One orbital: the local spectral matrix is the spin's density.
                std::vector<cplx> block(1);
                ASSERT_EQ(kernels::read_values(lines[13 + at(i) * per_point + at(sp)], block), kernels::ListStatus::ok);
                EXPECT_NEAR(block[0].real(), expected, 2e-7);
                EXPECT_NEAR(block[0].imag(), 0.0, 1e-12);
            }
        }
    }
}

TEST(OlderGrfRun, RealAxisSigmaIsLinearBetweenItsPointsAndHeldAboveTheLast) {
    const PassSettings s = s_band_settings(1, 1, 1);
    RealAxisSigma sigma;
    sigma.x = {-1.0, 0.0, 0.5};
    const double v[] = {2.0, 4.0, -1.0};
    sigma.point = [&](int i, int) {
        impurity::AtomSlice x(1);
        x(0, 1, 1) = cplx(v[i], -v[i]);
        return x;
    };
    const struct {
        double e, expected;
    } rows[] = {{-1.0, 2.0}, {-0.25, 3.5}, {0.0, 4.0}, {0.2, 2.0}, {0.5, -1.0}, {0.9, -1.0}, {-1.5, 1.0}};
    for (const auto& r : rows) {
        const auto out = VUR_SIGINTP(s, sigma, r.e);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(std::abs(out[0](0, 1, 1) - cplx(r.expected, -r.expected)), 0.0, 1e-14) << r.e;
    }
}

// The Matsubara pass with no self-energy, double counting or broadening:
// every pole is the band energy with the band norm 1 at every energy index,
// the chemical potential of the lattice Green function's count is the band
// pass's Fermi level for the same filling and temperature (the band pass's
// own tetrahedron integration, BND_TTRINT, with TTR_EFERMI), and the final
// pass's pair density matrix is the band pass's: sum over k of the state's
// occupation weight times the Bloch phase of the pair, on-site and for the
// six nearest neighbours.
TEST(OlderDmftRun, BarePassGivesTheBandPassBack) {
    const int ndiv = 6, nmsb = 24;
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        TempDir dir;
        const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(ndiv, ndiv);
        PassSettings s = s_band_settings(nspin, meshes.coarse.points, meshes.fine.points);
        s.scheme = 3;
        const PassLayout layout(s);
        BandRecords slot57(s, layout, (dir.path / "s57").string());
        band_step(slot57, s, ndiv, ndiv, false);
        const std::vector<CorrelatedChannel> channels = correlated_channels(s, layout);
        const impurity::AtomSlice zero(harmonics::lblock_length(0));
        // The records of slot 54 hold a zero self-energy and hybridisation.
        SigmaRecords slot54(s, layout, 3, (dir.path / "s54").string());
        for (int ie = 0; ie <= nmsb; ++ie)
            for (int section = 0; section <= 1; ++section) slot54.put(ie, 1, section, zero);
        const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
        const double temp = 0.01, fill = 1.3;
        engine::MemoryBook book;

        FtbPassInput in;
        in.settings = &s;
        in.layout = &layout;
        in.bands = &slot57;
        in.nmsb = nmsb;
        in.channels = &channels;
        in.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
        MatsubaraSigma sigma;
        sigma.records = &slot54;
        sigma.static_sigma = {zero};
        WorkingSigma work;
        PoleTables tables(s, layout, nmsb, &book);
        GreenKSumInput ksum;
        ksum.meshes = &meshes;
        ksum.mesh = &mesh;
        ksum.bzint = 1;
        ksum.temp = temp;
        double mu = 0.0;
        GreenWeights w(tables.lattice);
        {
            ProjectionRecords slot53(layout, (dir.path / "s53").string());
            engine::testing::CapturedOutput quiet;
            ftb_lattice_pass(in, sigma, work, tables, slot53);
            mu = EFERMI_SEARCH(ksum, tables.lattice, w, 0.05, fill, 0, 0, 1e-12);
        }
        const LatticePoles& lp = tables.lattice;
        for (int k = 1; k <= s.nkp; ++k)
            for (int n = 1; n <= nspin; ++n) {
                EXPECT_NEAR(std::abs(lp.bnorm(n, k) - 1.0), 0.0, 1e-12);
                const double e = s_band(tetrahedra::testing::fractional(k, ndiv));
                for (int ie = 0; ie <= nmsb + 1; ++ie) ASSERT_NEAR(std::abs(lp.eigg(n, k, ie) - e), 0.0, 1e-12) << k << " " << ie;
                ASSERT_NEAR(std::abs(lp.eigw(n, k, nmsb + 1) - e), 0.0, 1e-12);
            }

        // The band pass: the same bands through its own integration.
        std::vector<double> bands;
        for (int k = 1; k <= s.nkp; ++k)
            for (int n = 1; n <= nspin; ++n) bands.push_back(s_band(tetrahedra::testing::fractional(k, ndiv)));
        tetrahedra::BandPassSettings bs;
        bs.bzint = 1;
        bs.temp = temp;
        bs.nspin = nspin;
        const tetrahedra::BandPassBands bb{1, {bands, nspin}, {bands, nspin}};
        tetrahedra::BandWeights bw;
        bw.resize(nspin, s.nkp);
        const auto count = [&](double ef) {
            const tetrahedra::LevelCount c = tetrahedra::BND_TTRINT(ef, 1, meshes, bs, bb, bw);
            return tetrahedra::TrialCount{c.tos, c.dos};
        };
        const tetrahedra::FermiSearchResult band = tetrahedra::TTR_EFERMI(0.05, fill, 100, 1e-12, 0.8, count);
        ASSERT_EQ(band.status, tetrahedra::FermiSearchStatus::converged);
        EXPECT_NEAR(mu, band.ef, 1e-10);
        (void)count(mu);

        // The final pass into the pair density of the atom with itself and
        // its six neighbours.
        PairDensityGeometry g;
        g.nspin = nspin;
        g.atom_lmax = {0};
        g.shell = [](int l, int) { return l == 0; };
        g.row = [&](int, int, int sp) { return layout.idxbas(0, 0, 1, 1, sp); };
        g.tau = {Vec3{}};
        const std::vector<Vec3> bonds = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        g.neighbours.resize(1);
        for (const Vec3& r : bonds) g.neighbours[0].push_back({1, r, 1});
        g.image = [](int a, int) { return a; };
        g.shift = [](int, int) { return Vec3{}; };
        g.spin_rotation = [](int i, int p, int) { return cplx(i == p ? 1.0 : 0.0); };
        g.orbital_rotation = [](int, int m, int mp, int) { return cplx(m == mp ? 1.0 : 0.0); };
        PairDensityPass pd;
        pd.geometry = &g;
        pd.weights = &w;
        pd.mesh = &mesh;
        pd.temp = temp;
        pd.scheme = 3;
        pd.nmsb = nmsb;
        std::vector<Vec3> kpoints;
        for (int k = 1; k <= s.nkp; ++k) kpoints.push_back(tetrahedra::testing::fractional(k, ndiv));
        PairDensity dmat(1, 1, 6, nspin, 1);
        {
            ProjectionRecords slot53(layout, (dir.path / "s53").string());
            ftb_final_pass(in, sigma, work, tables, slot53, pd, kpoints, dmat);
        }
        for (int nu = 0; nu <= 6; ++nu)
            for (int sp = 1; sp <= nspin; ++sp) {
                cplx expected{};
                for (int k = 1; k <= s.nkp; ++k) {
                    const Vec3& q = kpoints[at(k - 1)];
                    const Vec3& r = bonds[at(nu)];
                    const double phase = 2 * std::numbers::pi * (q[0] * r[0] + q[1] * r[1] + q[2] * r[2]);
                    expected += bw.tos(sp, k) * std::polar(1.0, phase);
                }
                EXPECT_NEAR(std::abs(dmat(1, 1, 1, nu, sp, 1) - expected), 0.0, 1e-10) << "nu " << nu << " spin " << sp << " "
                                                                                      << dmat(1, 1, 1, nu, sp, 1) << expected;
            }
        // The on-site block holds the electrons of each spin.
        EXPECT_NEAR(dmat(1, 1, 1, 0, 1, 1).real() * nspin, fill, 1e-10);
    }
}

// The splitting of a shell along its axis: +-split z on the spin-diagonal
// blocks, split (x + iy) / sqrt 2 and -split (x - iy) / sqrt 2 on the
// spin-flip blocks with spin-orbit coupling; "auto" and "kickup" shells lose
// it once the static index is reached, "always" shells keep it.
TEST(OlderDmftRun, SpinSplittingFollowsTheShellsAxisAndMode) {
    for (const int norbs : {1, 2})
        for (const int ispl : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "norbs " << norbs << " ispl " << ispl);
            PassSettings s = s_band_settings(2, 1, 1);
            s.norbs = norbs;
            MatsubaraSigma sigma;
            impurity::AtomSlice base(harmonics::lblock_length(0));
            base(0, 1, 1) = 0.3;
            base(0, 2, 1) = 0.3;
            sigma.static_sigma = {base};
            sigma.splits = {{1, 0, 0.1, {0.6, 0.0, 0.8}, ispl}};
            WorkingSigma work;
            for (int pass = 0; pass < 2; ++pass) {
                VUR_SIGMATS(s, sigma, 3, 2, work);  // the static index: no records read
                const double on = pass == 0 || ispl == 1 ? 0.1 : 0.0;
                const impurity::AtomSlice& x = work.sigma[0];
                EXPECT_NEAR(std::abs(x(0, 1, 1) - (0.3 + on * 0.8)), 0.0, 1e-15);
                EXPECT_NEAR(std::abs(x(0, 2, 1) - (0.3 - on * 0.8)), 0.0, 1e-15);
                if (norbs == 2) {
                    EXPECT_NEAR(std::abs(x(0, 1, 2) - on * 0.6 / std::sqrt(2.0)), 0.0, 1e-15);
                    EXPECT_NEAR(std::abs(x(0, 2, 2) + on * 0.6 / std::sqrt(2.0)), 0.0, 1e-15);
                }
            }
            EXPECT_EQ(sigma.splits[0].split, ispl == 1 ? 0.1 : 0.0);
        }
}

// The ends of the chemical-potential search on a flat band at e = 0.02
// (count 2 f(e - mu), T = 0.01): a start that already holds the target
// count (mu0 = 0.03: 2 / (1 + e^-1); mu0 = 0.02 on the band: half its
// states) is returned after one count, another start finds the level, and a
// target the band cannot hold (more than its two states) stops the run once
// the counts run out.
TEST(OlderDmftRun, ChemicalPotentialSearchEnds) {
    const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(1, 1);
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(2, 1024);
    LatticePoles poles(1, 1, 2, 1, 1);
    for (int ie = 0; ie <= 3; ++ie) poles.eigw(1, 1, ie) = poles.eigg(1, 1, ie) = 0.02;
    poles.ebndw(1, 1) = poles.ebndg(1, 1) = 0.02;
    poles.bnorm(1, 1) = 1.0;
    GreenWeights w(poles);
    GreenKSumInput ksum;
    ksum.meshes = &meshes;
    ksum.mesh = &mesh;
    ksum.temp = 0.01;
    const struct {
        double mu0, target, mu;
        bool stops;
        int counts;  // " EF,TOS,DOS=" lines
    } rows[] = {{0.03, 1.4621171572600098, 0.03, false, 1},
                {0.02, 1.0, 0.02, false, 1},
                {0.0, 1.4621171572600098, 0.03, false, -1},
                {0.0, 2.5, 0.0, true, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "mu0 " << r.mu0 << " target " << r.target);
        double mu = -1.0;
        const auto out = engine::testing::run_until_stop([&] { mu = EFERMI_SEARCH(ksum, poles, w, r.mu0, r.target, 0, 0); });
        EXPECT_EQ(out.stopped, r.stops) << out.printed;
        if (r.stops) {
            EXPECT_EQ(out.message, "THE EXCEEDING OF ITMAX IN EFERMI_SEARCH");
        }
        int lines = 0;
        for (std::size_t p = out.printed.find(" EF,TOS,DOS="); p != std::string::npos; p = out.printed.find(" EF,TOS,DOS=", p + 1))
            ++lines;
        if (r.counts > 0) {
            EXPECT_EQ(lines, r.counts);
        }
        if (!r.stops) {
            EXPECT_NEAR(mu, r.mu, r.counts == 1 ? 0.0 : 1e-6);
        }
    }
}

TEST(OlderGrfRun, MeshWithoutIntervalsIsItsMinimum) {
    GrfSettings g;
    g.emin = -0.3;
    g.emax = 0.4;
    g.nenrgrf = 0;
    EXPECT_EQ(grf_mesh(g, 0), -0.3);
    g.nenrgrf = 7;
    EXPECT_NEAR(grf_mesh(g, 7), 0.4, 1e-15);
}

}  // namespace
}  // namespace devuzu6
