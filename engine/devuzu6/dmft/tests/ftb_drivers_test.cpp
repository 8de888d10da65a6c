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
#include "harmonics/lblock.h"
#include "kernels/list_directed.h"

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

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() / ("ftb_drivers_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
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
    const struct {
        int nspin, ndiv, ndiw;
        bool sigma, noise;
    } cases[] = {{1, 8, 8, false, false}, {1, 4, 8, false, true}, {2, 8, 8, true, true}, {2, 4, 8, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nspin " << c.nspin << " meshes " << c.ndiv << "/" << c.ndiw << " sigma "
                                          << c.sigma << " noise " << c.noise);
        TempDir dir;
        const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(c.ndiv, c.ndiw);
        const PassSettings s = s_band_settings(c.nspin, meshes.coarse.points, meshes.fine.points);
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
                EXPECT_NEAR(head[at(c.nspin + sp)], expected, 2e-7) << "E " << r.e << " spin " << sp;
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
