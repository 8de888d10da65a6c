// The Green-function task on LMTO bands, on the simple cubic s band of the
// tight-binding task's test (one orbital, H = e(k), S = 1) made an LMTO: its
// orbital has a tail in its own sphere through a structure constant, and
// the sphere overlaps give the state a weight w = 1.75 in the s shell
// (head 2, mixed 0.5, tail 1, structure constant 0.5: 2 - 2 * 0.25 + 0.25).
// A self-energy c then moves the band by w c, so the task must give back the
// band's linear-tetrahedron density of states D0 (ftb_grf_reference.py of
// the tight-binding driver) at E - w c, and the local spectral matrix
// w D0(E - w c).  Chosen w c = -+0.15, one mesh step, the references are the
// neighbouring points; with c = 0 the points themselves.  The weights mesh
// is 8^3; with a G mesh of 4^3 the task makes the poles of the weights
// mesh's own points.
#include "lmtopar/lmt_grf_run.h"

#include "cubic_mesh.h"
#include "older_matsubara_mesh.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"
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

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("lmt_grf_run_test") {}
};

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

double s_band(const std::array<double, 3>& k) {
    const double tp = 2 * std::numbers::pi;
    return 2 * -0.125 * (std::cos(tp * k[0]) + std::cos(tp * k[1]) + std::cos(tp * k[2]));
}

TEST(LmtoGrfRun, DensitiesAreTheBandsMovedByTheShellWeightTimesSigma) {
    constexpr double kMu = 0.05, kWeight = 1.75;
    struct Case {
        int nspin;
        bool moved;
        int ndiv;  // the G mesh; the weights mesh is 8^3
    };
    for (const Case cs : {Case{1, false, 8}, Case{1, true, 8}, Case{2, false, 4}, Case{2, true, 8}, Case{2, true, 4}}) {
        const int nspin = cs.nspin, ndiv = cs.ndiv;
        const bool moved = cs.moved;
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin << " sigma " << moved << " G mesh " << ndiv);
        TempDir dir;
        const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(ndiv, 8);
        PassSettings s;
        s.nspin = nspin;
        s.nbas = 1;
        s.nkp = meshes.coarse.points;
        s.nkp2 = meshes.fine.points;
        s.scheme = 5;
        s.atom_sort = {1};
        s.sort_lmaxb = {0};
        s.sort_lmaxt = {0};
        s.basis_channel = [](int l, int, int) { return l == 0; };
        s.correlated_atom = {1};
        s.correlated_shell = [](int l, int) { return l == 0; };
        s.npol = [](int, int) { return 0; };
        const PassLayout layout(s);
        LmtoSites sites;
        sites.nspin = nspin;
        sites.atom_sort = {1};
        sites.sort_lmaxb = {0};
        sites.sort_lmaxt = {0};
        sites.basis = s.basis_channel;
        // The band pass's records, the weights mesh's first when it is a
        // list of its own.
        BandRecords slot57(s, layout, (dir.path / "s57").string());
        auto put = [&](int k, bool own, int divisions) {
            std::vector<cplx> h(at(nspin * nspin)), o(h.size());
            for (int sp = 0; sp < nspin; ++sp) {
                h[at(sp + nspin * sp)] = s_band(tetrahedra::testing::fractional(k, divisions));
                o[at(sp + nspin * sp)] = 1.0;
            }
            slot57.put(k, own, h, o);
        };
        if (s.nkp2 > s.nkp)
            for (int k = 1; k <= s.nkp2; ++k) put(k, false, 8);
        for (int k = 1; k <= s.nkp; ++k) put(k, true, ndiv);
        const impurity::AtomSlice zero(harmonics::lblock_length(0));
        const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(2, 1024);
        engine::MemoryBook book;

        LmtGrfInput in;
        in.settings = &s;
        in.layout = &layout;
        in.sites = &sites;
        in.bands = &slot57;
        in.structure_constants = [](int, bool) {
            return StructureConstants([](int, int, int, int, int) { return cplx(0.5, 0.0); });
        };
        in.row = [&layout](int, int atom, int tail, int spin) { return layout.idxbas(0, 0, atom, tail, spin); };
        const OverlapTable overlaps = [](int, int, int, int, int, int) {
            return SphereOverlaps{2.0, 0.5, 0.5, 1.0};
        };
        in.projection = in.sphere = overlaps;
        in.nmsb = 2;
        in.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
        in.grf.sort_name = {"X"};
        in.grf.efermi = kMu;
        in.grf.emin = -0.57;
        in.grf.emax = 0.63;
        in.grf.nenrgrf = 8;
        in.grf.ndiv = {ndiv, ndiv, ndiv};
        in.grf.ndiw = {8, 8, 8};
        in.grf.mqn = [](int, int, int) { return 0; };
        // Spin 1 moved down by a mesh step, spin 2 up.
        const double c = 0.15 / kWeight;
        in.sigma.x = {-2.0, 2.0};
        in.sigma.point = [&](int, int) {
            impurity::AtomSlice x(harmonics::lblock_length(0));
            x(0, 1, 1) = moved ? -c : 0.0;
            if (nspin == 2) x(0, 2, 1) = moved ? c : 0.0;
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
            LMT_GRFRUN(in);
        }
        EXPECT_NEAR(book.current(), 0.0, 1e-12);
        EXPECT_FALSE(std::filesystem::exists(in.slot53));

        const auto lines = lines_of(in.grffile);
        const std::size_t per_point = 1 + at(nspin);
        ASSERT_EQ(lines.size(), 13 + 9 * per_point);
        for (int i = 0; i <= 8; ++i) {
            std::vector<double> head(at(1 + 2 * nspin));
            ASSERT_EQ(kernels::read_values(lines[13 + at(i) * per_point], head), kernels::ListStatus::ok);
            EXPECT_NEAR(head[0], kGrfDos[i].e, 1e-12);
            for (int sp = 1; sp <= nspin; ++sp) {
                const int from = !moved ? i : sp == 1 ? i + 1 : i - 1;
                if (from < 0 || from > 8) continue;
                const double expected = kGrfDos[from].d0 / nspin;
                EXPECT_NEAR(head[at(nspin + sp)], expected, 2e-7) << "E " << kGrfDos[i].e << " spin " << sp;
                std::vector<cplx> block(1);
                ASSERT_EQ(kernels::read_values(lines[13 + at(i) * per_point + at(sp)], block), kernels::ListStatus::ok);
                EXPECT_NEAR(block[0].real(), kWeight * expected, 4e-7) << "E " << kGrfDos[i].e << " spin " << sp;
                EXPECT_NEAR(block[0].imag(), 0.0, 1e-12);
            }
        }
    }
}

// The LMTO basis has no spin-flip self-energy records or tail weights: the
// task with spin-orbit coupling stops before it writes anything, naming the
// HUBFILE scheme and the INIFILE key.
TEST(LmtoGrfRun, SpinOrbitCouplingIsRefusedNamingTheSchemeAndTheKey) {
    TempDir dir;
    PassSettings s;
    s.nspin = 2;
    s.norbs = 2;
    s.nbas = 1;
    s.scheme = 5;
    LmtGrfInput in;
    in.settings = &s;
    in.grffile = dir.path / "case.grf";
    const auto r = engine::testing::run_until_stop([&] { LMT_GRFRUN(in); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::fatal);
    EXPECT_NE(r.printed.find("LMT_GRFRUN"), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find("HUBFILE scheme \"lda+sgm\""), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find("INIFILE key norbs = 2"), std::string::npos) << r.printed;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
}  // namespace devuzu6
