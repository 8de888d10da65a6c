// The density matrix of the band task on the simple cubic s band: the
// k-sum over the irreducible pairs, the pairs the group generates, the
// local occupations and the charge listing against the zone sum of
// simple_cubic_density_matrix.py beside this test, and the band energy,
// which for this model is also 6 t times the nearest-neighbour element.

#include "scf/ftb_density_matrix.h"
#include "scf/ftb_band_run.h"
#include "scf/ftb_energy.h"
#include "dmftmesh/tb_density_matrix.h"
#include "simple_cubic_site.h"
#include "cubic_mesh.h"
#include "dmft_pass/ftb_drivers.h"
#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "older_matsubara_mesh.h"
#include "tetrahedra/fermi_search.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;
namespace fs = std::filesystem;

constexpr double kT = -0.125;

// The 5^3 mesh, whole or reduced to one point per star of the cubic group
// (the signed permutations of the coordinates, modulo 1) with the star's
// size as its multiplicity.
struct Mesh {
    std::vector<Vec3> points;
    std::vector<int> multiplicity;
};

Mesh cubic_mesh(bool reduced) {
    Mesh m;
    std::vector<std::array<int, 3>> seen;
    auto key = [](int x) { return ((x % 5) + 5) % 5; };
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int l = 0; l < 5; ++l) {
                if (!reduced) {
                    m.points.push_back({i / 5.0, j / 5.0, l / 5.0});
                    m.multiplicity.push_back(1);
                    continue;
                }
                if (std::find(seen.begin(), seen.end(), std::array<int, 3>{i, j, l}) != seen.end()) continue;
                std::vector<std::array<int, 3>> star;
                std::array<int, 3> v{i, j, l};
                std::sort(v.begin(), v.end());
                do {
                    for (int sign = 0; sign < 8; ++sign) {
                        const std::array<int, 3> w{key(sign & 1 ? -v[0] : v[0]), key(sign & 2 ? -v[1] : v[1]), key(sign & 4 ? -v[2] : v[2])};
                        if (std::find(star.begin(), star.end(), w) == star.end()) star.push_back(w);
                    }
                } while (std::next_permutation(v.begin(), v.end()));
                seen.insert(seen.end(), star.begin(), star.end());
                m.points.push_back({i / 5.0, j / 5.0, l / 5.0});
                m.multiplicity.push_back(static_cast<int>(star.size()));
            }
    return m;
}

// The HOPFILE of the s+p cell: s-s, s-p_x, p_x-p_x and p_y-p_y bonds along
// x, and with `pz_bond` a p_z-p_z bond of the p_y strength as well.
void write_sp_hopfile(const std::string& path, bool pz_bond) {
    std::ofstream(path) << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = bnd1\n yharm = cubic\n format = real\n"
                           " fill = 2.0\n ntbs = 2\n<section=tbas>\n hstate = X@1::1s\n<section=tbas>\n hstate = X@1::2p\n"
                           "<section=hopp>\n nhop = "
                        << (pz_bond ? 5 : 4)
                        << "\n! title\n"
                           " X@1::1s{s}    | X@1::1s{s}    | 1,0,0 | -1.0 | 0.0\n"
                           " X@1::1s{s}    | X@1::2p{x}    | 1,0,0 |  0.5 | 0.0\n"
                           " X@1::2p{x}    | X@1::2p{x}    | 1,0,0 |  0.3 | 0.0\n"
                           " X@1::2p{y}    | X@1::2p{y}    | 1,0,0 | -0.1 | 0.0\n"
                        << (pz_bond ? " X@1::2p{z}    | X@1::2p{z}    | 1,0,0 | -0.1 | 0.0\n" : "");
}

class FtbDensityMatrix : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ftb_density_matrix_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        devuzu6::testing::simple_cubic_site(ini, rot, clusters, ctx, 0, 1, 1, (dir / "case.hop").string(), &group);
        ctx.print = [](std::string_view) {};
        std::ofstream(ctx.path) << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = Bnd1\n format = real\n fill = 1.0\n"
                                   " ntbs = 1\n<section=tbas>\n hstate = X@1::1s\n<section=hopp>\n nhop = 1\n! title\n"
                                   " X@1::1s{s} | X@1::1s{s} | 1,0,0 | "
                                << kT << " | 0.0\n";
        const auto r = run_until_stop([&] { older_READHOP(hop, ini, ctx); });
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        model = older_hopfile_model(hop, ini, tau, clusters);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<TbBandPass> band_pass(const Mesh& mesh) {
        TbBandSettings s;
        s.kmain = mesh.points;
        s.vectors = dir / "case.ftbvec";
        auto pass = std::make_unique<TbBandPass>(s, model);
        pass->run();
        return pass;
    }

    fs::path dir;
    zivazo::IniSettings ini;
    OlderHopContext ctx;
    OlderHopModel hop;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    numkernels::SpaceGroup group;
    const std::vector<Vec3> tau{{0, 0, 0}};
    TbModel model;
};

// Two electrons (one spin channel) in every state below 0, 2/125 for each
// point of the star: the whole mesh, or its 10 irreducible points with the
// group completing the sum, give the same matrix.
TEST_F(FtbDensityMatrix, SimpleCubicBandAgainstTheZoneSum) {
    for (const bool reduced : {false, true}) {
        const Mesh mesh = cubic_mesh(reduced);
        const std::string which = reduced ? "irreducible points" : "whole mesh";
        if (reduced) {
            ASSERT_EQ(mesh.points.size(), 10u);
            ASSERT_EQ(std::accumulate(mesh.multiplicity.begin(), mesh.multiplicity.end(), 0), 125);
        }
        const auto pass = band_pass(mesh);
        auto d = ftb_density(model, clusters, group, rot, {"for X     "});
        const StateWeight w = [&](int j, int k) {
            return pass->energy(j, k, MESH_MAIN) < 0.0 ? 2.0 / 125.0 * mesh.multiplicity[static_cast<std::size_t>(k - 1)] : 0.0;
        };
        // A pass before this one leaves nothing behind: mode 0 starts anew.
        for (int k = 1; k <= pass->points(MESH_MAIN); ++k) FTB_DMATK(*d, *pass, w, k, 1);
        for (int k = 1; k <= pass->points(MESH_MAIN); ++k) FTB_DMATK(*d, *pass, w, k, 0);
        for (int k = 1; k <= pass->points(MESH_MAIN); ++k) FTB_DMATK(*d, *pass, w, k, 1);
        std::ostringstream out;
        FTB_PREPARE(*d, out);

        DensityMatrix& dm = d->dm;
        EXPECT_NEAR(std::abs(dm.at(0, 0, 0, 0, 0, 0) - 0.912), 0.0, 1e-12) << which;
        EXPECT_NEAR(std::abs(dm.hub(0, 0, 0, 0, 0, 0) - 0.912), 0.0, 1e-12) << which;
        // The six nearest neighbours: one independent, five made by the group.
        int neighbours = 0, independent = 0;
        for (int p = 1; p <= clusters.NENV[0]; ++p) {
            const auto& R = clusters.RENV[0][static_cast<std::size_t>(p)];
            if (std::abs(R[0] * R[0] + R[1] * R[1] + R[2] * R[2] - 1.0) > 1e-9) continue;
            ++neighbours;
            independent += clusters.IRRENV[0][static_cast<std::size_t>(p)] == 1;
            EXPECT_NEAR(std::abs(dm.at(0, 0, 0, p, 0, 0) - 0.335108350559987), 0.0, 1e-12) << which << " pair " << p;
        }
        EXPECT_EQ(neighbours, 6);
        EXPECT_EQ(independent, 1);
        EXPECT_EQ(out.str(), " Total valence charge true/found= 0.10000E+01   0.91200E+00\n"
                             "    Charge:              Moment:\n"
                             " ( 0.91200, 0.00000)  ( 0.00000, 0.00000)  for X     \n")
            << which;

        // The band energy of the same weights, and the bond sum t D over
        // the six neighbours.
        const double band = FTB_BANDENER(*pass, w);
        EXPECT_NEAR(band, -0.251331262919990, 1e-12) << which;
        EXPECT_NEAR(band, 6.0 * kT * dm.at(0, 0, 0, 1, 0, 0).real(), 1e-12) << which;

        // The on-site block reaches the correlated shells' occupations.
        zivazo::hub::LocalSet dhub(1, 1, 1, 1);
        put_local_occupations(dm, dhub);
        EXPECT_NEAR(std::abs(dhub(0, 1, 1, 1) - 0.912), 0.0, 1e-12) << which;
    }
}

// The DMFT drivers' density matrix with no self-energy, double counting or
// broadening: the band pass keeps its Bloch matrices, the Matsubara pass
// decomposes them at every energy index, its chemical potential is the band
// pass's Fermi level for the same electron count at the same temperature,
// and the frequency sums of its poles, handed to the density matrix point
// by point, give the band pass's density matrix (FTB_DMATK with the band
// pass's own tetrahedron weights) on the site and at every neighbour.
TEST_F(FtbDensityMatrix, DmftPassWithoutSelfEnergyGivesTheBandPassDensityMatrix) {
    const int ndiv = 5, nmsb = 20;
    const double temp = 0.01, fill = 0.8;
    const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(ndiv, ndiv);
    std::vector<Vec3> points;
    for (int k = 1; k <= meshes.coarse.points; ++k) {
        const auto q = tetrahedra::testing::fractional(k, ndiv);
        points.push_back({q[0], q[1], q[2]});
    }
    PassSettings p;
    p.nbas = model.n();
    p.nkp = p.nkp2 = meshes.coarse.points;
    p.atom_sort = {1};
    p.sort_lmaxb = {0};
    p.sort_lmaxt = {0};
    p.basis_channel = [](int l, int, int) { return l == 0; };
    p.correlated_atom = {1};
    p.correlated_shell = [](int l, int) { return l == 0; };
    p.npol = [](int, int) { return 0; };
    const PassLayout layout(p);
    BandRecords slot57(p, layout, (dir / "s57").string());
    TbBandSettings bs;
    bs.kmain = points;
    bs.vectors = dir / "case.ftbvec";
    bs.store_matrices = [&](int ik, int mesh, const std::vector<cplx>& h, const std::vector<cplx>& o) {
        slot57.put(ik, mesh == MESH_MAIN, h, o);
    };
    TbBandPass pass(bs, model);
    pass.run();

    const impurity::AtomSlice zero(harmonics::lblock_length(0));
    SigmaRecords slot54(p, layout, 3, (dir / "s54").string());
    for (int ie = 0; ie <= nmsb; ++ie)
        for (int section = 0; section <= 1; ++section) slot54.put(ie, 1, section, zero);
    const std::vector<CorrelatedChannel> channels = correlated_channels(p, layout);
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    FtbPassInput in;
    in.settings = &p;
    in.layout = &layout;
    in.bands = &slot57;
    in.nmsb = nmsb;
    in.channels = &channels;
    in.vdc = [&zero](int) -> const impurity::AtomSlice& { return zero; };
    MatsubaraSigma sigma;
    sigma.records = &slot54;
    sigma.static_sigma = {zero};
    WorkingSigma work;
    engine::MemoryBook book;
    PoleTables tables(p, layout, nmsb, &book);
    GreenWeights w(tables.lattice);
    GreenKSumInput ksum;
    ksum.meshes = &meshes;
    ksum.mesh = &mesh;
    ksum.temp = temp;
    double mu = 0.0;
    ProjectionRecords slot53(layout, (dir / "s53").string());
    {
        engine::testing::CapturedOutput quiet;
        ftb_lattice_pass(in, sigma, work, tables, slot53);
        mu = EFERMI_SEARCH(ksum, tables.lattice, w, 0.0, fill, 0, 0, 1e-12);
    }

    // The band pass at its own Fermi level.
    tetrahedra::BandPassSettings bp;
    bp.temp = temp;
    const tetrahedra::BandPassBands bands{1, {pass.emain, pass.states()}, {pass.emain, pass.states()}};
    tetrahedra::BandWeights bw;
    bw.resize(pass.states(), pass.points(MESH_MAIN));
    const auto count = [&](double ef) {
        const tetrahedra::LevelCount c = tetrahedra::BND_TTRINT(ef, 1, meshes, bp, bands, bw);
        return tetrahedra::TrialCount{c.tos, c.dos};
    };
    const tetrahedra::FermiSearchResult band = tetrahedra::TTR_EFERMI(0.0, fill, 100, 1e-12, 0.8, count);
    ASSERT_EQ(band.status, tetrahedra::FermiSearchStatus::converged);
    EXPECT_NEAR(mu, band.ef, 1e-10);
    auto from_bands = ftb_density(model, clusters, group, rot, {"for X     "});
    const StateWeight weight = [&](int j, int k) { return bw.tos(j, k); };
    for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(*from_bands, pass, weight, k, 0);
    for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(*from_bands, pass, weight, k, 1);

    // The DMFT final pass, point by point into the density matrix.
    PairDensityPass pd;
    pd.weights = &w;
    pd.mesh = &mesh;
    pd.temp = temp;
    pd.nmsb = nmsb;
    const int order = p.nspin * p.nbas;
    std::vector<std::vector<cplx>> rho(points.size(), std::vector<cplx>(static_cast<std::size_t>(order * order)));
    ftb_lattice_pass(in, sigma, work, tables, slot53, [&](int ie, int k, const PencilPoles& poles) {
        add_pole_density(pd, poles, k, ie, p.nspin, p.nbas, rho[static_cast<std::size_t>(k - 1)]);
    });
    auto from_dmft = ftb_density(model, clusters, group, rot, {"for X     "});
    for (int k = 1; k <= pass.points(MESH_MAIN); ++k)
        add_point_density(*from_dmft, pass.kpoint(k, MESH_MAIN), rho[static_cast<std::size_t>(k - 1)]);
    symmetrise_pairs(from_dmft->pairs, from_dmft->dm);

    const auto& a = from_bands->dm.dmat;
    const auto& b = from_dmft->dm.dmat;
    ASSERT_EQ(a.size(), b.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(std::abs(a[i] - b[i]), 0.0, 1e-10) << i;
        largest = std::max(largest, std::abs(a[i]));
    }
    EXPECT_NEAR(a[0].real(), fill, 1e-10);  // the site holds the electrons
    EXPECT_GT(largest, 0.1);
}

// The half-filled band with the Hubbard-I self-energy U/2 + U^2/(4 i w_n)
// and the double counting U/2: the Green function 1/(z - e - U^2/(4z)) has
// the two Hubbard bands E+-(e) = (e +- sqrt(e^2 + U^2))/2 with the weights
// +-E+-/sqrt(e^2 + U^2), so each spin's density at k is sum r+- f(E+-).  The
// DMFT drivers' final pass, handed to the run's density matrix and
// completed by FTB_PREPARE, gives its tetrahedron zone integral on the site
// and at the six neighbours (hubbard1_density_matrix.py beside this test),
// to the accuracy of the 61-point Matsubara mesh (2e-6 here; 7e-5 with 25
// points, 1e-7 with 151).
TEST_F(FtbDensityMatrix, DmftFinalPassHandsTheHubbardOneDensityMatrixToTheRun) {
    const int ndiv = 6, nmsb = 60;
    const double temp = 0.01, fill = 1.0, U = 0.8;
    const tetrahedra::BandPassMeshes meshes = tetrahedra::testing::cubic_meshes(ndiv, ndiv);
    std::vector<Vec3> points;
    for (int k = 1; k <= meshes.coarse.points; ++k) {
        const auto q = tetrahedra::testing::fractional(k, ndiv);
        points.push_back({q[0], q[1], q[2]});
    }
    PassSettings p;
    p.nbas = model.n();
    p.nkp = p.nkp2 = meshes.coarse.points;
    p.atom_sort = {1};
    p.sort_lmaxb = {0};
    p.sort_lmaxt = {0};
    p.basis_channel = [](int l, int, int) { return l == 0; };
    p.correlated_atom = {1};
    p.correlated_shell = [](int l, int) { return l == 0; };
    p.npol = [](int, int) { return 0; };
    const PassLayout layout(p);
    BandRecords slot57(p, layout, (dir / "s57").string());
    TbBandSettings bs;
    bs.kmain = points;
    bs.vectors = dir / "case.ftbvec";
    bs.store_matrices = [&](int ik, int mesh, const std::vector<cplx>& h, const std::vector<cplx>& o) {
        slot57.put(ik, mesh == MESH_MAIN, h, o);
    };
    TbBandPass pass(bs, model);
    pass.run();

    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    impurity::AtomSlice half(harmonics::lblock_length(0));
    half(0, 1, 1) = U / 2;
    SigmaRecords slot54(p, layout, 3, (dir / "s54").string());
    for (int ie = 0; ie <= nmsb; ++ie) {
        impurity::AtomSlice sigma = half;
        sigma(0, 1, 1) += U * U / (4.0 * cplx(0.0, mesh.wmsb[static_cast<std::size_t>(ie)]));
        slot54.put(ie, 1, 0, sigma);
        slot54.put(ie, 1, 1, half);
    }
    const std::vector<CorrelatedChannel> channels = correlated_channels(p, layout);
    FtbPassInput in;
    in.settings = &p;
    in.layout = &layout;
    in.bands = &slot57;
    in.nmsb = nmsb;
    in.channels = &channels;
    in.vdc = [&half](int) -> const impurity::AtomSlice& { return half; };
    MatsubaraSigma sigma;
    sigma.records = &slot54;
    sigma.static_sigma = {half};
    WorkingSigma work;
    engine::MemoryBook book;
    PoleTables tables(p, layout, nmsb, &book);
    GreenWeights w(tables.lattice);
    GreenKSumInput ksum;
    ksum.meshes = &meshes;
    ksum.mesh = &mesh;
    ksum.temp = temp;
    double mu = 1.0;
    {
        ProjectionRecords slot53(layout, (dir / "s53").string());
        engine::testing::CapturedOutput quiet;
        ftb_lattice_pass(in, sigma, work, tables, slot53);
        mu = EFERMI_SEARCH(ksum, tables.lattice, w, 0.05, fill, 0, 0, 1e-12);
    }
    // Particle-hole symmetry of the mesh; in the Hubbard gap the count
    // hardly changes with the level.
    EXPECT_NEAR(mu, 0.0, 1e-6);

    PairDensityPass pd;
    pd.weights = &w;
    pd.mesh = &mesh;
    pd.temp = temp;
    pd.nmsb = nmsb;
    std::vector<std::vector<cplx>> rho;
    {
        ProjectionRecords slot53(layout, (dir / "s53").string());
        rho = ftb_final_density(in, sigma, work, tables, slot53, pd);
    }
    auto density = ftb_density(model, clusters, group, rot, {"for X     "});
    std::ostringstream out;
    put_dmft_density(*density, pass, rho, out);
    EXPECT_EQ(out.str(), " Total valence charge true/found= 0.10000E+01   0.10000E+01\n"
                         "    Charge:              Moment:\n"
                         " ( 1.00000, 0.00000)  ( 0.00000, 0.00000)  for X     \n");
    const DensityMatrix& dm = density->dm;
    EXPECT_NEAR(std::abs(dm.at(0, 0, 0, 0, 0, 0) - 1.0), 0.0, 1e-8);
    EXPECT_NEAR(std::abs(dm.hub(0, 0, 0, 0, 0, 0) - 1.0), 0.0, 1e-8);
    int neighbours = 0;
    for (int q = 1; q <= clusters.NENV[0]; ++q) {
        const auto& R = clusters.RENV[0][static_cast<std::size_t>(q)];
        if (std::abs(R[0] * R[0] + R[1] * R[1] + R[2] * R[2] - 1.0) > 1e-9) continue;
        ++neighbours;
        EXPECT_NEAR(std::abs(dm.at(0, 0, 0, q, 0, 0) - 0.144047178306), 0.0, 5e-6) << "pair " << q << " " << dm.at(0, 0, 0, q, 0, 0);
    }
    EXPECT_EQ(neighbours, 6);
}

// s and p orbitals with the four two-centre parameters along +x completed
// by the cube's group, the states below -0.2 Ry occupied: on the
// irreducible points the group's average of every bond block, rotated
// with the harmonics' rotation matrices, is the plain sum over the whole
// mesh, block by block, on the site and at the neighbours.  The DMFT post
// pass of the newer engine, which rotates each point's states instead,
// must give the same matrix on the same irreducible points.
TEST_F(FtbDensityMatrix, RotatedBlocksOfSAndPOrbitalsMakeTheZoneSum) {
    lattice::ClusterTables env;
    harmonics::RotationData rot1;
    numkernels::SpaceGroup group1;
    zivazo::IniSettings ini1;
    OlderHopContext ctx1;
    devuzu6::testing::simple_cubic_site(ini1, rot1, env, ctx1, 1, 1, 1, (dir / "sp.hop").string(), &group1);
    ctx1.print = [](std::string_view) {};
    write_sp_hopfile(ctx1.path, false);
    OlderHopModel sp;
    const auto r = run_until_stop([&] { older_READHOP(sp, ini1, ctx1); });
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const TbModel m = older_hopfile_model(sp, ini1, tau, env);
    ASSERT_EQ(m.n(), 4);
    enum class Sum { plain, older, newer };
    auto sum = [&](const Mesh& mesh, Sum how) {
        TbBandSettings s;
        s.kmain = mesh.points;
        s.vectors = dir / "sp.ftbvec";
        TbBandPass pass(s, m);
        pass.run();
        auto d = ftb_density(m, env, group1, rot1, {"for X     "});
        const StateWeight w = [&](int j, int k) {
            return pass.energy(j, k, MESH_MAIN) < -0.2 ? 2.0 / 125.0 * mesh.multiplicity[static_cast<std::size_t>(k - 1)] : 0.0;
        };
        if (how == Sum::plain) {
            // The whole mesh as it is: the reverse Bloch sum of each
            // point's occupied states, with no average.
            std::vector<cplx> folded(d->dm.dmat.size());
            for (int k = 1; k <= pass.points(MESH_MAIN); ++k) {
                const int N = pass.order();
                std::vector<cplx> rho(static_cast<std::size_t>(N * N));
                for (int e = 1; e <= N; ++e) {
                    const std::vector<cplx> c = pass.read_vector(k, 1, 1, e);
                    for (int col = 0; col < N; ++col)
                        for (int row = 0; row < N; ++row)
                            rho[static_cast<std::size_t>(row + N * col)] += w(e, k) * c[static_cast<std::size_t>(row)] *
                                                                             std::conj(c[static_cast<std::size_t>(col)]);
                }
                m.bonds.fold(pass.kpoint(k, MESH_MAIN), 1.0, rho, folded, false);
            }
            return folded;
        }
        if (how == Sum::newer) {
            // The DMFT post pass's sum of the newer engine: each point's
            // states rotated by every operation, on every pair.
            dmftmesh::TbPairs p;
            p.natom = 1;
            p.lmax = 1;
            p.atom_lmax = {1};
            p.tau = tau;
            p.env = &env;
            const tbmodel::ModelBasis* basis = &m.basis;
            p.row = [basis](int lm, int atom, int spin) {
                const int l = lm > 1 ? 1 : 0;
                return basis->index(atom, l, lm - 1 - l * (l + 1), spin) + 1;
            };
            p.rot = &rot1;
            p.group = &group1;
            dmftmesh::TbDensityMatrix t(p);
            const int N = pass.order();
            for (int k = 1; k <= pass.points(MESH_MAIN); ++k) {
                std::vector<cplx> c(static_cast<std::size_t>(N * N)), occ(static_cast<std::size_t>(N));
                for (int e = 1; e <= N; ++e) {
                    const std::vector<cplx> v = pass.read_vector(k, 1, 1, e);
                    std::copy(v.begin(), v.end(), c.begin() + N * (e - 1));
                    occ[static_cast<std::size_t>(e - 1)] = 0.5 * w(e, k);
                }
                const auto cell = [N](int row, int e) { return static_cast<std::size_t>(row - 1 + N * (e - 1)); };
                dmftmesh::VUR_FTBEXP(
                    t, p, pass.kpoint(k, MESH_MAIN), occ, [&](int row, int e) { return c[cell(row, e)]; },
                    [&](int row, int e) { return std::conj(c[cell(row, e)]); });
            }
            // That sum holds the conjugate of the reverse Bloch sum's element.
            std::vector<cplx> out(d->dm.dmat.size());
            for (int pr = 0; pr <= env.NENV[0]; ++pr)
                for (int lm1 = 1; lm1 <= 4; ++lm1)
                    for (int lm2 = 1; lm2 <= 4; ++lm2)
                        out[d->dm.index(lm1 - 1, lm2 - 1, 0, pr, 0, 0)] = std::conj(t(lm1, lm2, 1, pr, 1, 1));
            return out;
        }
        for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(*d, pass, w, k, 0);
        for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(*d, pass, w, k, 1);
        std::ostringstream out;
        FTB_PREPARE(*d, out);
        return d->dm.dmat;
    };
    const std::vector<cplx> zone = sum(cubic_mesh(false), Sum::plain);
    for (const Sum how : {Sum::older, Sum::newer}) {
        const std::string which = how == Sum::older ? "band task" : "DMFT post pass";
        const std::vector<cplx> reduced = sum(cubic_mesh(true), how);
        ASSERT_EQ(zone.size(), reduced.size());
        double largest = 0.0, worst = 0.0, worst_onsite = 0.0;
        for (std::size_t i = 0; i < zone.size(); ++i) {
            largest = std::max(largest, std::abs(zone[i]));
            worst = std::max(worst, std::abs(zone[i] - reduced[i]));
            // The on-site block comes first.
            if (i < 16) worst_onsite = std::max(worst_onsite, std::abs(zone[i] - reduced[i]));
        }
        EXPECT_GT(largest, 0.1);
        EXPECT_LT(worst_onsite, 1e-12) << which;
        EXPECT_LT(worst, 1e-12) << which << ": largest element " << largest;
    }
}

// s and p orbitals with spin-orbit coupling: the two-centre parameters of
// the test above (with the pi bonds of p_y and p_z alike) for both spins,
// and on the p shell the on-site term lambda L.S (complex harmonics with
// the Condon-Shortley phase, spin up first), which the cube's group keeps
// only when each operation turns the spins by its SU(2) matrix along with
// the orbitals.  On the irreducible points the group average of every
// spinor block, the spin-flip blocks included, is then the plain sum over
// the whole mesh; the same average with the spins left alone is not.
TEST_F(FtbDensityMatrix, SpinOrbitBlocksTurnWithTheSpinsToMakeTheZoneSum) {
    lattice::ClusterTables env;
    harmonics::RotationData rot1;
    numkernels::SpaceGroup orbital_group;
    zivazo::IniSettings ini1;
    OlderHopContext ctx1;
    devuzu6::testing::simple_cubic_site(ini1, rot1, env, ctx1, 1, 2, 2, (dir / "so.hop").string(), &orbital_group);
    ctx1.print = [](std::string_view) {};
    write_sp_hopfile(ctx1.path, true);
    OlderHopModel sp;
    const auto r = run_until_stop([&] { older_READHOP(sp, ini1, ctx1); });
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    TbModel m = older_hopfile_model(sp, ini1, tau, env);
    ASSERT_EQ(m.n(), 4);

    // lambda L.S, S = sigma / 2: L_z S_z on the diagonal, L_- S_+ / 2 from
    // down to up and L_+ S_- / 2 from up to down.  The tables keep the
    // spin-flip block by the spin of the column orbital.
    const double lambda = 0.4;
    const auto lplus = [](int m1, int m2) { return m1 == m2 + 1 ? std::sqrt(2.0 - m2 * (m2 + 1.0)) : 0.0; };
    hopping::HoppingArrays& t = m.tables;
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2) {
            const int i = 3 + m1, j = 3 + m2;
            t.hoppings[t.at(i, j, 1, 0, 1, 1)] += m1 == m2 ? 0.5 * lambda * m1 : 0.0;
            t.hoppings[t.at(i, j, 1, 0, 2, 1)] -= m1 == m2 ? 0.5 * lambda * m1 : 0.0;
            t.hoppings[t.at(i, j, 1, 0, 2, 2)] += 0.5 * lambda * lplus(m2, m1);  // row up, column down: L_-
            t.hoppings[t.at(i, j, 1, 0, 1, 2)] += 0.5 * lambda * lplus(m1, m2);  // row down, column up: L_+
        }

    // The group of the spin-orbit run: the same operations, now with their
    // spin rotations, in the order the clusters were made with.
    numkernels::SpaceGroup group2;
    std::vector<double> origin = {0, 0, 0};
    numkernels::GROUPS(rot1, group2, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, origin, std::vector<int>{1}, 1, 1, 2,
                       std::vector<double>(3, 0.0), std::vector<double>(3, 0.0), 1e-5);
    ASSERT_EQ(group2.NGRP, 48);
    ASSERT_EQ(group2.IRGRP, orbital_group.IRGRP);

    const double cut = -0.1;
    enum class Sum { plain, turned, unturned };
    auto sum = [&](const Mesh& mesh, Sum how) {
        TbBandSettings s;
        s.kmain = mesh.points;
        s.nspin = 2;
        s.norbs = 2;
        s.vectors = dir / "so.ftbvec";
        TbBandPass pass(s, m);
        pass.run();
        const int N = pass.order();
        EXPECT_EQ(N, 8);
        // At Gamma the s and p shells do not mix: the p levels, 0.2 each
        // without the coupling, split into j = 3/2 at 0.2 + lambda / 2 (four
        // states) and j = 1/2 at 0.2 - lambda (two).
        std::vector<double> gamma;
        for (int e = 1; e <= N; ++e) gamma.push_back(pass.energy(e, 1, MESH_MAIN));
        std::sort(gamma.begin(), gamma.end());
        const double expect[] = {-6.0, -6.0, 0.2 - lambda, 0.2 - lambda, 0.4, 0.4, 0.4, 0.4};
        for (int e = 0; e < N; ++e) EXPECT_NEAR(gamma[static_cast<std::size_t>(e)], expect[e], 1e-12) << "Gamma state " << e;
        double gap = 1.0;
        for (int k = 1; k <= pass.points(MESH_MAIN); ++k)
            for (int e = 1; e <= N; ++e) gap = std::min(gap, std::abs(pass.energy(e, k, MESH_MAIN) - cut));
        EXPECT_GT(gap, 1e-3);  // no degenerate set is split by the cut
        const StateWeight w = [&](int e, int k) {
            return pass.energy(e, k, MESH_MAIN) < cut ? 1.0 / 125.0 * mesh.multiplicity[static_cast<std::size_t>(k - 1)] : 0.0;
        };
        auto d = ftb_density(m, env, group2, rot1, {"for X     "});
        if (how == Sum::plain) {
            // Every point of the whole mesh: the states' spinors, the up
            // half first, folded back with no average.
            std::vector<cplx> folded(d->dm.dmat.size());
            const int n = pass.n();
            for (int k = 1; k <= pass.points(MESH_MAIN); ++k) {
                std::vector<cplx> rho(static_cast<std::size_t>(N * N));
                for (int e = 1; e <= N; ++e) {
                    std::vector<cplx> c;
                    for (int half = 1; half <= 2; ++half) {
                        const std::vector<cplx> v = pass.read_vector(k, half, (e - 1) % 2 + 1, (e - 1) / 2 + 1);
                        c.insert(c.end(), v.begin(), v.begin() + n);
                    }
                    for (int col = 0; col < N; ++col)
                        for (int row = 0; row < N; ++row)
                            rho[static_cast<std::size_t>(row + N * col)] += w(e, k) * c[static_cast<std::size_t>(row)] *
                                                                             std::conj(c[static_cast<std::size_t>(col)]);
                }
                m.bonds.fold(pass.kpoint(k, MESH_MAIN), 1.0, rho, folded, false);
            }
            return folded;
        }
        EXPECT_TRUE(static_cast<bool>(d->pairs.spin));
        if (how == Sum::unturned) d->pairs.spin = {};
        for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(*d, pass, w, k, 0);
        for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(*d, pass, w, k, 1);
        std::ostringstream out;
        FTB_PREPARE(*d, out);
        return d->dm.dmat;
    };
    const std::vector<cplx> zone = sum(cubic_mesh(false), Sum::plain);
    // The on-site p block's spin-flip part (block 2) carries <L.S>: it is
    // what the test is about, so it must be there.
    const DensityMatrix layout(4, 1, env.NENVMAX + 1, 2, 2, 1);
    double flip = 0.0;
    for (int s = 0; s < 2; ++s)
        for (int m1 = 1; m1 <= 3; ++m1)
            for (int m2 = 1; m2 <= 3; ++m2) flip = std::max(flip, std::abs(zone[layout.index(m1, m2, 0, 0, s, 1)]));
    EXPECT_GT(flip, 1e-2);
    for (const Sum how : {Sum::turned, Sum::unturned}) {
        const std::vector<cplx> reduced = sum(cubic_mesh(true), how);
        ASSERT_EQ(zone.size(), reduced.size());
        double worst = 0.0, worst_flip = 0.0;
        for (int o = 0; o < 2; ++o)
            for (int s = 0; s < 2; ++s)
                for (int p = 0; p <= env.NENV[0]; ++p)
                    for (int lm1 = 0; lm1 < 4; ++lm1)
                        for (int lm2 = 0; lm2 < 4; ++lm2) {
                            const std::size_t i = layout.index(lm1, lm2, 0, p, s, o);
                            worst = std::max(worst, std::abs(zone[i] - reduced[i]));
                            if (o == 1) worst_flip = std::max(worst_flip, std::abs(zone[i] - reduced[i]));
                        }
        if (how == Sum::turned) {
            EXPECT_LT(worst, 1e-12);
        } else {
            EXPECT_GT(worst_flip, 1e-3);  // the spins left alone miss the spin-flip blocks
        }
    }
}

// One electron in the complex p orbital psi = (|1> + i|0>)/sqrt 2, held as
// <m1|rho|m2> = psi_m1 conj(psi_m2): the correlated shells receive
// <c+_m1 c_m2> = conj(psi_m1) psi_m2, the order the Hubbard potential is
// built from (the LDA+U tests fix it by the levels of such an orbital), in
// the spin-diagonal and the spin-off-diagonal blocks alike.
TEST(FtbLocalOccupations, AComplexOrbitalReachesTheShellsAsCPlusC) {
    const double r = 1.0 / std::sqrt(2.0);
    const cplx psi[3] = {0.0, cplx(0.0, r), cplx(r, 0.0)};  // m = -1, 0, 1
    DensityMatrix dm(4, 1, 1, 2, 2, 1);
    for (int o = 0; o < 2; ++o)
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int m2 = -1; m2 <= 1; ++m2)
                dm.hub(1, m1, m2, 0, o, o) = (o == 0 ? 1.0 : 0.25) * psi[m1 + 1] * std::conj(psi[m2 + 1]);
    zivazo::hub::LocalSet dhub(harmonics::lblock_length(1), 1, 2, 2);
    put_local_occupations(dm, dhub);
    for (int o = 0; o < 2; ++o)
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int m2 = -1; m2 <= 1; ++m2) {
                const cplx n = (o == 0 ? 1.0 : 0.25) * std::conj(psi[m1 + 1]) * psi[m2 + 1];
                EXPECT_NEAR(std::abs(dhub(harmonics::lblock_index(1, m1, m2), 1, o + 1, o + 1) - n), 0.0, 1e-15)
                    << "block " << o << " m " << m1 << m2;
            }
}

// The energy test compares with the previous call's total (0 before the
// first); a total that is not finite stops the run before it is printed.
TEST(FtbEnergy, ConvergesOnTheChangeOfTheTotalAndStopsOnANonFiniteOne) {
    zivazo::RunState run;
    TightBindingEnergy e(1e-7);
    const auto r1 = run_until_stop([&] { EXPECT_FALSE(e.FTB_ENERGY(run, -0.25, 0.01, 0.0)); });
    ASSERT_FALSE(r1.stopped) << r1.printed;
    EXPECT_NE(r1.printed.find(" *       TOTAL   ENERGY  =-0.24000000000000         *"), std::string::npos) << r1.printed;
    const auto r2 = run_until_stop([&] { EXPECT_TRUE(e.FTB_ENERGY(run, -0.25 + 5e-8, 0.01, 0.0)); });
    ASSERT_FALSE(r2.stopped) << r2.printed;
    const auto r3 = run_until_stop([&] { EXPECT_FALSE(e.FTB_ENERGY(run, -0.25 + 5e-7, 0.01, 0.0)); });
    ASSERT_FALSE(r3.stopped) << r3.printed;
    // Before the first call the previous total is 0.
    TightBindingEnergy first(1e-7);
    const auto r4 = run_until_stop([&] { EXPECT_TRUE(first.FTB_ENERGY(run, 5e-8, 0.0, 0.0)); });
    ASSERT_FALSE(r4.stopped) << r4.printed;
    const auto bad = run_until_stop([&] { (void)e.FTB_ENERGY(run, std::nan(""), 0.0, 0.0); });
    EXPECT_TRUE(bad.stopped);
    EXPECT_NE(bad.printed.find("the total energy is not a finite number"), std::string::npos) << bad.printed;
    EXPECT_EQ(bad.printed.find("TOTAL   ENERGY"), std::string::npos) << bad.printed;
}

}  // namespace
}  // namespace devuzu6
