// The qmc mode's solver run on an s shell in the semicircular bath at
// particle-hole symmetry (chem - eloc = U/2): occupation 1/2 and a purely
// imaginary G(i w), for both families; the diagonal form clears off-diagonal
// results; the spectral moments of the free bath impurity.

#include "qmc_fits/solver_run.h"

#include "hirsch_fye/transforms.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace qmc_fits {
namespace {

class SolverRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qmcrun_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        engine::set_output(&log);
    }
    void TearDown() override {
        engine::set_output(nullptr);
        std::filesystem::remove_all(dir);
    }
    QmcFile read(const std::string& method) {
        const std::string path = (dir / "semicircle.qmc").string();
        std::ofstream(path) << "<FILE=QMCFILE,INPUT=MODERN,OVERWRITE=FALSE>\n"
                            << "<section=ctrl>\nmethod = " << method << "\nverboc = none\n"
                            << "<section=mesh>\nnmsb = 12\nnmsl = 31\ntemp = 0.25\nchem = 1.0\n"
                            << "<section=shel>\ncstate = El@0::1s\nf0 = 2.0\nsigint = none\n"
                            << "<section=sets>\nntau = 16\nnwup = 100\nnswp = 2000\nnsmp = 1\n";
        return QMC_READQMC(path);
    }
    std::filesystem::path dir;
    std::ostringstream log;
};

// The diagnostic table goes to the side file the run names, one block of
// nmsb + 1 lines per solver run: the first block of the process to a name
// replaces what an earlier run left, later blocks are added, and a file the
// next run's start removed is made afresh (not written through a stream of
// the old one).
TEST_F(SolverRun, DiagnosticSideFileOfTheRun) {
    const QmcFile f = read("qmcjw1");
    dmftmesh::MeshSettings ms;
    ms.nmsb = f.mesh.nmsb;
    ms.nmsl = f.mesh.nmsl;
    ms.temp = f.mesh.temp;
    ms.grid = f.mesh.grid;
    dmftmesh::FrequencyMeshes meshes;
    dmftmesh::HUB_MSBMESH(ms, meshes);
    ImpurityWorkArrays w;
    QMC_ALLOCATE('A', f, w);
    const std::filesystem::path side = dir / "case.scr97";
    std::ofstream(side) << "a block of an earlier run\n";
    const SolverRunContext ctx{f, meshes, true, side};
    const auto lines = [&] {
        std::ifstream in(side);
        int n = 0;
        for (std::string line; std::getline(in, line); ++n)
            EXPECT_EQ(line.size(), 7u * 13u) << line;  // seven numbers of 13 characters
        return n;
    };
    const int block = f.mesh.nmsb + 1;
    QMC_QMCZUN(ctx, w);
    EXPECT_EQ(lines(), block);
    QMC_QMCZUN(ctx, w);
    EXPECT_EQ(lines(), 2 * block);
    std::filesystem::remove(side);
    QMC_QMCZUN(ctx, w);
    EXPECT_EQ(lines(), block);
}

TEST_F(SolverRun, HalfFilledShellInTheSemicircularBath) {
    for (const char* method : {"qmcjw1", "qmcqx1"}) {
        const QmcFile f = read(method);
        dmftmesh::MeshSettings ms;
        ms.nmsb = f.mesh.nmsb;
        ms.nmsl = f.mesh.nmsl;
        ms.nomg = f.mesh.nomg;
        ms.temp = f.mesh.temp;
        ms.grid = f.mesh.grid;
        dmftmesh::FrequencyMeshes meshes;
        dmftmesh::HUB_MSBMESH(ms, meshes);
        ImpurityWorkArrays w;
        QMC_ALLOCATE('A', f, w);
        const SolverRunContext ctx{f, meshes, true};
        std::vector<double> occ, reg, sig;
        for (int b = 0; b < 6; ++b) {
            if (f.qmc.method / 10 == 1)
                QMC_QMCZUN(ctx, w);
            else
                QMC_QMCMOQ(ctx, w);
            occ.push_back(0.5 * (w.ImpMom2[w.mom(0, 0, 0)].real() + w.ImpMom2[w.mom(1, 1, 0)].real()));
            reg.push_back(w.ImpMsb1[w.at(0, 0, 0)].real());
            EXPECT_EQ(w.ImpMsb1[w.at(0, 1, 3)], cplx(0.0)) << method;
            EXPECT_LT(w.ImpMsb1[w.at(0, 0, 0)].imag(), -0.1) << method;
            sig.push_back(w.ImpMsb2[w.at(0, 0, 0)].real());
        }
        const auto stat = [](const std::vector<double>& x) {
            double m = 0.0, v = 0.0;
            for (double y : x) m += y / static_cast<double>(x.size());
            for (double y : x) v += (y - m) * (y - m) / static_cast<double>(x.size() - 1);
            return std::pair{m, std::sqrt(v / static_cast<double>(x.size()))};
        };
        const auto [n, dn] = stat(occ);
        const auto [g, dg] = stat(reg);
        EXPECT_LT(std::fabs(n - 0.5), 3 * dn + 1e-3) << method << " n " << n << " +- " << dn;
        EXPECT_LT(std::fabs(g), 3 * dg + 1e-3) << method << " Re G " << g << " +- " << dg;
        // Sigma carries the Hartree term U/2 back: Re Sigma = U/2 at symmetry.
        const auto [sr, dsr] = stat(sig);
        EXPECT_LT(std::fabs(sr - 1.0), 3 * dsr + 1e-3) << method << " Re Sigma " << sr << " +- " << dsr;
        QMC_ALLOCATE('D', f, w);
        EXPECT_TRUE(w.ImpMsb1.empty());
    }
}

// The bath impurity of the kernel tests (levels +-1, V = 0.5, U = 2,
// beta = 5, half filling) with its hybridisation in ImpMsb4: at L = 10 the
// solver's G(i w_0) is the spline transform of the exact Trotter g(tau)
// (hirsch_fye/tests/reference/hirsch_fye_reference.py) with the moments of
// half filling, within 3 sigma, and n = 1/2; both families.
TEST_F(SolverRun, BathImpurityThroughTheWorkArrays) {
    const std::vector<double> gtau = {0.5000000, 0.3267903, 0.2412901, 0.1977123, 0.1767339,
                                      0.1704554, 0.1767339, 0.1977123, 0.2412901, 0.3267903};
    for (const char* method : {"qmcjw1", "qmcqx1"}) {
        const std::string path = (dir / "bath.qmc").string();
        std::ofstream(path) << "<FILE=QMCFILE,INPUT=MODERN,OVERWRITE=FALSE>\n"
                            << "<section=ctrl>\nmethod = " << method << "\nverboc = none\n"
                            << "<section=mesh>\nnmsb = 255\nnmsl = 255\ntemp = 0.2\nchem = 1.0\n"
                            << "<section=shel>\ncstate = El@0::1s\nf0 = 2.0\nsigint = none\n"
                            << "<section=sets>\nntau = 10\nnwup = 100\nnswp = 3000\nnsmp = 1\n";
        const QmcFile f = QMC_READQMC(path);
        dmftmesh::MeshSettings ms;
        ms.nmsb = f.mesh.nmsb;
        ms.nmsl = f.mesh.nmsl;
        ms.nomg = f.mesh.nomg;
        ms.temp = f.mesh.temp;
        dmftmesh::FrequencyMeshes meshes;
        dmftmesh::HUB_MSBMESH(ms, meshes);
        ImpurityWorkArrays w;
        QMC_ALLOCATE('A', f, w);
        const auto delta = [](double wk) { return 0.25 / cplx(-1.0, wk) + 0.25 / cplx(1.0, wk); };
        // Expected: the back-transform of the exact g with the half-filling moments.
        const int L = 10, nw = 2 * f.mesh.nmsl + 2;
        std::vector<double> mesh(static_cast<size_t>(nw));
        std::vector<cplx> X(static_cast<size_t>(nw)), gt(gtau.begin(), gtau.end()), gw(static_cast<size_t>(nw));
        for (int m = 0; m < nw; ++m) {
            mesh[static_cast<size_t>(m)] = (2.0 * (m + 1) - 1.0 - nw) * std::numbers::pi / 5.0;
            X[static_cast<size_t>(m)] = cplx(0.0, mesh[static_cast<size_t>(m)]) - delta(mesh[static_cast<size_t>(m)]);
        }
        double c1 = 0.0, c2 = 0.0;
        hirsch_fye::QMC_HARTREE(2, nw, X, std::vector<double>{0.0, 2.0, 2.0, 0.0}, std::vector<double>{0.5, 0.5},
                                std::vector<double>{0.5, 0.0, 0.0, 0.5}, mesh, c1, c2, 1);
        hirsch_fye::QMC_MOMFOUR(L, nw, 5.0, gt, gw, 1, c1, c2);
        const cplx expected = gw[static_cast<size_t>(nw / 2)];
        std::vector<double> occ, img;
        for (int b = 0; b < 8; ++b) {
            for (int k = 0; k <= f.mesh.nmsb; ++k)
                for (int i = 0; i < 2; ++i) w.ImpMsb4[w.at(i, i, k)] = delta(meshes.wmsb[static_cast<size_t>(k)]);
            const SolverRunContext ctx{f, meshes, false};
            if (f.qmc.method / 10 == 1)
                QMC_QMCZUN(ctx, w);
            else
                QMC_QMCMOQ(ctx, w);
            occ.push_back(w.ImpMom2[w.mom(0, 0, 0)].real());
            img.push_back(w.ImpMsb1[w.at(0, 0, 0)].imag());
        }
        const auto stat = [](const std::vector<double>& x) {
            double m = 0.0, v = 0.0;
            for (double y : x) m += y / static_cast<double>(x.size());
            for (double y : x) v += (y - m) * (y - m) / static_cast<double>(x.size() - 1);
            return std::pair{m, std::sqrt(v / static_cast<double>(x.size()))};
        };
        const auto [n, dn] = stat(occ);
        const auto [g, dg] = stat(img);
        EXPECT_LT(std::fabs(n - 0.5), 3 * dn + 1e-3) << method << " n " << n << " +- " << dn;
        EXPECT_LT(std::fabs(g - expected.imag()), 3 * dg + 1e-4)
            << method << " Im G(i w0) " << g << " +- " << dg << " expected " << expected.imag();
    }
}

// The moments the pole fit reads, on the bath impurity without interaction
// (U = 0, level 0.3 below the chemical potential), where every flip is
// accepted and the solver's G is G0: the whole spectrum has weight 1 and
// first moment -0.3; the occupied part n and int w A f, which the solver
// gets from T sum_nu [(Delta + Sigma - Sigma(oo)) G], are the one-particle
// sums over the levels of the impurity and its two bath levels (mpmath):
// n = 0.709017012, int w A f = -0.403311799.  The imaginary-time grid
// leaves O(dtau^2).
TEST_F(SolverRun, MomentsOfTheFreeBathImpurity) {
    constexpr double kN = 0.709017012, kM1 = -0.403311799;
    for (const char* method : {"qmcjw1", "qmcqx1"}) {
        double err[2] = {0.0, 0.0};
        for (int ntau : {16, 32}) {
            const std::string path = (dir / "free.qmc").string();
            std::ofstream(path) << "<FILE=QMCFILE,INPUT=MODERN,OVERWRITE=FALSE>\n"
                                << "<section=ctrl>\nmethod = " << method << "\nverboc = none\n"
                                << "<section=mesh>\nnmsb = 255\nnmsl = 255\ntemp = 0.2\nchem = 0.3\n"
                                << "<section=shel>\ncstate = El@0::1s\nf0 = 0.0\nsigint = none\n"
                                << "<section=sets>\nntau = " << ntau << "\nnwup = 10\nnswp = 20\nnsmp = 1\n";
            const QmcFile f = QMC_READQMC(path);
            dmftmesh::MeshSettings ms;
            ms.nmsb = f.mesh.nmsb;
            ms.nmsl = f.mesh.nmsl;
            ms.nomg = f.mesh.nomg;
            ms.temp = f.mesh.temp;
            dmftmesh::FrequencyMeshes meshes;
            dmftmesh::HUB_MSBMESH(ms, meshes);
            ImpurityWorkArrays w;
            QMC_ALLOCATE('A', f, w);
            for (int k = 0; k <= f.mesh.nmsb; ++k)
                for (int i = 0; i < 2; ++i) {
                    const double wk = meshes.wmsb[static_cast<size_t>(k)];
                    w.ImpMsb4[w.at(i, i, k)] = 0.25 / cplx(-1.0, wk) + 0.25 / cplx(1.0, wk);
                }
            const SolverRunContext ctx{f, meshes, false};
            if (f.qmc.method / 10 == 1)
                QMC_QMCZUN(ctx, w);
            else
                QMC_QMCMOQ(ctx, w);
            const double tol = 1.2e-3 * (16.0 / ntau) * (16.0 / ntau);
            for (int i = 0; i < 2; ++i) {
                const std::string what = std::string(method) + " L " + std::to_string(ntau);
                EXPECT_NEAR(w.ImpMom1[w.mom(i, i, 0)].real(), 1.0, 1e-12) << what;
                EXPECT_NEAR(w.ImpMom1[w.mom(i, i, 1)].real(), -0.3, 1e-12) << what;
                EXPECT_NEAR(w.ImpMom2[w.mom(i, i, 0)].real(), kN, tol) << what;
                EXPECT_NEAR(w.ImpMom2[w.mom(i, i, 1)].real(), kM1, tol) << what;
                EXPECT_EQ(w.ImpMom1[w.mom(i, i, 2)], cplx(0.0)) << what;  // not measured
                EXPECT_EQ(w.ImpMom1[w.mom(i, 1 - i, 1)], cplx(0.0)) << what;
            }
            err[ntau / 32] = std::fabs(w.ImpMom2[w.mom(0, 0, 1)].real() - kM1);
        }
        EXPECT_LT(err[1], err[0] / 2.0) << method;  // the grid's error, not a bias of the sum
    }
}

// The work arrays take the shapes of the settings of each "A"; "D" frees.
TEST(WorkArrays, ShapesFollowTheCurrentSettings) {
    QmcFile f;
    f.shel.Lorb = 0;
    f.shel.Nrat = 0;
    f.shel.Nmomx = 5;
    f.shel.npld = 0;
    f.mesh.Nmsm = 50;
    ImpurityWorkArrays w;
    QMC_ALLOCATE('a', f, w);
    EXPECT_FALSE(w.allocated);
    QMC_ALLOCATE('A', f, w);
    EXPECT_EQ(w.ImpMom1.size(), 2u * 2 * 11);
    EXPECT_EQ(w.ImpMsb4.size(), 2u * 2 * 51);
    EXPECT_EQ(w.ImpLoc6.size(), 4u);
    EXPECT_TRUE(w.ImpRat1.empty());
    EXPECT_TRUE(w.ImpPld4.empty());
    // A d shell with six poles read next: a second "A" reshapes.
    f.shel.Lorb = 2;
    f.shel.Nrat = 6;
    f.shel.Nmomx = 6;
    QMC_ALLOCATE('A', f, w);
    EXPECT_EQ(w.ImpMom2.size(), 10u * 10 * 13);
    EXPECT_EQ(w.ImpRat3.size(), 10u * 10 * 6);
    EXPECT_EQ(w.ImpMsb1.size(), 10u * 10 * 51);
    EXPECT_EQ(w.at(1, 0, 1), 100u + 1);
    QMC_ALLOCATE('D', f, w);
    QMC_ALLOCATE('D', f, w);
    EXPECT_TRUE(w.ImpMom2.empty());
}

}  // namespace
}  // namespace qmc_fits
