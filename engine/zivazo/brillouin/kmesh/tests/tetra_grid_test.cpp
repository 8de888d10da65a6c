// The run's k-meshes handed to the tetrahedron integration: a free-electron
// band on the irreducible points of the fcc meshes must give the electron
// count and density of states of the Fermi sphere.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "kmesh/tetra_grid.h"
#include "kmesh_fixture.h"

namespace {

using namespace kmesh;

// |k|^2 of the image of k in the first zone (k, b in units of 2 pi / a).
double free_electron(const Vec3& k, const Mat3& b) {
    double best = 1e300;
    for (int n1 = -2; n1 <= 2; ++n1)
        for (int n2 = -2; n2 <= 2; ++n2)
            for (int n3 = -2; n3 <= 2; ++n3) {
                const Vec3 q = k + double(n1) * b[0] + double(n2) * b[1] + double(n3) * b[2];
                best = std::min(best, q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            }
    return best;
}

// Electron count and DOS at E = kF^2 of the free-electron band on the fcc
// meshes (divisions of the tetrahedron and of the weights mesh).
tetrahedra::LevelCount sphere_count(int ndiv, int ndiw, double kf) {
    KMeshInput in;
    in.NDIV = in.NDIC = {ndiv, ndiv, ndiv};
    in.NDIW = {ndiw, ndiw, ndiw};
    in.B = lattice::reciprocal(fixture::fcc());
    in.BZVEC = in.B;
    in.NBNDWIN = {0};
    in.ops = fixture::cubic_group();
    engine::testing::CapturedOutput quiet;
    const KMesh mesh = MAKETTR(in);
    const auto meshes = band_pass_meshes(mesh, 6.8, "BND_TTRINT");
    tetrahedra::check_band_pass_meshes(meshes);
    EXPECT_EQ(meshes.coarse.points, mesh.NKP(1));
    EXPECT_EQ(meshes.fine.points, mesh.NKW(1));

    std::vector<double> on_v, on_w;
    for (const auto& k : mesh.XKP[0]) on_v.push_back(free_electron(k, in.B));
    for (const auto& k : mesh.XKW[0]) on_w.push_back(free_electron(k, in.B));
    tetrahedra::BandPassBands bands;
    bands.nband = 1;
    bands.on_tetrahedron_mesh = {on_v, 1};
    bands.on_weights_mesh = {on_w, 1};
    tetrahedra::BandPassSettings settings;
    tetrahedra::BandWeights weights;
    weights.resize(1, mesh.NKP(1));
    const auto r = tetrahedra::BND_TTRINT(kf * kf, 1, meshes, settings, bands, weights);
    EXPECT_FALSE(r.tos_mismatch || r.dos_mismatch) << ndiv << "/" << ndiw;
    double sum = 0.0;
    for (double w : weights.wtos) sum += w;
    EXPECT_NEAR(sum, r.tos, 1e-10) << ndiv << "/" << ndiw;
    return r;
}

TEST(TetraGrid, FreeElectronSphereOfTheFccMeshes) {
    // A Fermi sphere of radius kF = 0.5 (2 pi / a) lies inside the zone,
    // whose volume is 4 (2 pi / a)^3: two electrons per state give
    // N = 2 (4 pi / 3) kF^3 / 4 and dN/dE = 2 * 4 pi kF^2 / (2 kF) / 4.
    const double kf = 0.5;
    const double count = 2.0 * 4.0 * std::numbers::pi / 3.0 * kf * kf * kf / 4.0;
    const double dos = std::numbers::pi * kf;
    const auto n16 = sphere_count(16, 16, kf), n32 = sphere_count(32, 32, kf);
    // The totals belong to the weights mesh alone.
    const auto coarse = sphere_count(8, 16, kf);
    EXPECT_NEAR(coarse.tos, n16.tos, 1e-12);
    EXPECT_NEAR(coarse.dos, n16.dos, 1e-12);
    // Linear tetrahedra err by the square of the mesh step: halving it
    // quarters the error, and the extrapolation to a zero step meets the
    // sphere.
    EXPECT_NEAR((count - n16.tos) / (count - n32.tos), 4.0, 0.2);
    EXPECT_NEAR((4.0 * n32.tos - n16.tos) / 3.0 / count, 1.0, 1e-3);
    EXPECT_NEAR(n32.tos / count, 1.0, 1e-2);
    EXPECT_NEAR(n32.dos / dos, 1.0, 2e-2);
}

TEST(TetraGrid, MeshWithoutWeightsIsRefused) {
    KMesh mesh;
    mesh.has_weights = false;
    const auto r = engine::testing::run_until_stop([&] { band_pass_meshes(mesh, 1.0, "BND_TTRINT"); });
    EXPECT_NE(r.printed.find("BND_TTRINT"), std::string::npos) << r.printed;
}

}  // namespace
