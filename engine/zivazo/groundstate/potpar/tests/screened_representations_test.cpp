// The two screened representations of the structure constants at a k-point:
// the Dyson screening of the Ewald-summed constants and the Bloch sum of
// the real-space screened constants of a cluster describe the same
// short-ranged constants; they agree up to the cluster truncation.

#include "potpar/bloch_sums.h"
#include "potpar/real_space_screening.h"
#include "potpar/screening_transformation.h"
#include "cubic_pair.h"
#include "stage_fixture.h"

#include "engine/testing/captured_output.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lattice/screened_constants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;
namespace fs = std::filesystem;

constexpr double kPar = 6.8;

struct Fcc : testing::Stage {
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(6);
    lattice::ClusterTables clusters;
    lattice::ScreeningConstants screening;
    lattice::ScreenedConstants blocks;
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    std::unique_ptr<lattice::EwaldSums> sums;
    std::unique_ptr<RecordFile> bloch;
    fs::path dir;

    lattice::ScrconSetup step;

    // ek: the tail energies of each panel.
    explicit Fcc(double rloc, const std::vector<std::vector<cplx>>& ek = {{cplx(-0.2, 0.0)}})
        : Stage({ModelSort{29.0, 2.4, 1, 2, 1}}, ek) {
        static int made = 0;
        dir = fs::temp_directory_path() / ("potpar_fcc_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
        fs::create_directories(dir);
        const lattice::Mat3 fcc{lattice::Vec3{0, 0.5, 0.5}, lattice::Vec3{0.5, 0, 0.5}, lattice::Vec3{0.5, 0.5, 0}};
        engine::testing::CapturedOutput quiet;
        lattice::ClusterInput ci;
        ci.A = fcc;
        ci.TAU = {{0, 0, 0}};
        ci.IS = {1};
        ci.labels = {"for Cu    "};
        ci.RLOC = {rloc};
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        ci.rotl1 = kmesh::group_ops(rot).rotl1;
        ci.IGATOM.assign(ci.rotl1.size(), {1});
        clusters = lattice::MAKEENV(ci);
        const double wsr = std::cbrt(3.0 * kPar * kPar * kPar / 4.0 / (4.0 * M_PI));
        screening = lattice::ALPCON({{2.6, 2.4, 1, 2, 2}}, ek, kPar, lattice::kScreened);
        lattice::ScrconSetup& s = step;
        s.PAR = kPar;
        s.WSR = wsr;
        s.TAU = ci.TAU;
        s.IS = ci.IS;
        s.sorts = {{1, 2, 2.4, clusters.RLOC[0], "for Cu    "}};
        s.clusters = &clusters;
        s.screening = &screening;
        s.EK = ek[0];
        s.lmto = lattice::kRspace;
        s.mode = lattice::kFtrCreate;
        s.ftrfile = dir / "case.ftr";
        s.gaunt = &gaunt;
        blocks = lattice::SCRCON(s);
        // The k-space side.
        setup.alat = kPar;
        setup.avw = wsr;
        setup.atom_sort = {0};
        set_screening_constants(setup, screening);
        geometry.PAR = kPar;
        geometry.A = fcc;
        geometry.B = lattice::reciprocal(fcc);
        geometry.TAU = {{0, 0, 0}};
        geometry.IS = {1};
        geometry.LMAXB = {1};
        geometry.LMAXT = {2};
        geometry.LMAXV = {2};
        geometry.NKAP = {1};
        geometry.XKP = {{lattice::Vec3{0, 0, 0}}};
        lists = lattice::VECGEN(geometry);
        sums = std::make_unique<lattice::EwaldSums>(lists, fcc, 1);
        bloch = create_bloch_sum_records((dir / "con").string(), lists, 1);
    }
    ~Fcc() { fs::remove_all(dir); }

    StructureConstants dyson(const lattice::Vec3& k) {
        setup.lmto = 2;
        const BlochSumSetup bs{&lists, sums.get(), &gaunt, setup.avw};
        StructureConstants sc = testing::bloch_constants(context(), bs, *bloch, lists, k, 0);
        STRALP(context(), sc, 0);
        return sc;
    }
    StructureConstants cluster(const lattice::Vec3& k, int ipan = 0) {
        setup.lmto = 3;
        RealSpaceScreening rs;
        rs.valence = &blocks;
        rs.clusters = &clusters;
        rs.positions = {lattice::Vec3{0, 0, 0}};
        rs.step = &step;
        StructureConstants sc;
        sc.allocate(2, 1, 1, 1);
        SCRSTR(context(), rs, k, sc, ipan);
        return sc;
    }
};

// Largest difference of the SK blocks (rows to lmaxt, basis columns), and with
// derivatives also of the SKDOT blocks, relative to the largest element of a.
double worst_difference(const StructureConstants& a, const StructureConstants& b, bool derivatives = false) {
    double worst = 0.0, scale = 0.0;
    for (int Lp = 0; Lp < 4; ++Lp) {
        for (int L = 0; L < 9; ++L) {
            worst = std::max(worst, std::abs(a.sk(L, 0, Lp, 0, 0) - b.sk(L, 0, Lp, 0, 0)));
            scale = std::max(scale, std::abs(a.sk(L, 0, Lp, 0, 0)));
        }
        if (derivatives)
            for (int L = 0; L < 4; ++L) {
                worst = std::max(worst, std::abs(a.skdot(L, 0, Lp, 0, 0) - b.skdot(L, 0, Lp, 0, 0)));
                scale = std::max(scale, std::abs(a.skdot(L, 0, Lp, 0, 0)));
            }
    }
    return worst / scale;
}

double worst_difference(Fcc& cell, const lattice::Vec3& k) { return worst_difference(cell.dyson(k), cell.cluster(k)); }

TEST(ScreenedRepresentations, DysonAndClusterConstantsAgree) {
    Fcc small(1.2), large(1.6);
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.25, 0.1, 0.0}, lattice::Vec3{0.5, 0.5, 0.5}}) {
        const double ds = worst_difference(small, k), dl = worst_difference(large, k);
        EXPECT_LT(ds, 1e-2);
        EXPECT_LT(dl, 1e-4);  // the larger cluster comes much closer
        EXPECT_LT(dl, ds);
    }
}

}  // namespace
}  // namespace potpar

namespace potpar {
namespace {

// A lower panel has no stored blocks: its real-space constants are screened
// on the spot at the panel's own tail energy with the panel's own screening
// constants.  They must be what the valence path gives a cell whose valence
// panel has that energy, and come as close to the Dyson screening of the
// Ewald-summed constants as the valence panel does.
TEST(ScreenedRepresentations, LowerPanelIsScreenedAtItsOwnEnergy) {
    const cplx lower(-0.45, 0.0);
    Fcc two(1.6, {{cplx(-0.2, 0.0)}, {lower}}), one(1.6, {{lower}});
    ASSERT_NE(two.screening.alpha(0, 1, 1, 2), two.screening.alpha(0, 1, 1, 1));
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.25, 0.1, 0.0}, lattice::Vec3{0.5, 0.5, 0.5}}) {
        const StructureConstants panel2 = two.cluster(k, 1);
        EXPECT_LT(worst_difference(one.cluster(k), panel2, true), 1e-12);
        EXPECT_LT(worst_difference(one.dyson(k), panel2), 1e-4);
    }
}

}  // namespace
}  // namespace potpar

namespace potpar {
namespace {

// Two sorts with different cut-offs on a cubic cell (s, p, d basis with f
// tails at the corner; s, p basis with d tails at the centre).  The cluster
// route must give what the Dyson screening gives for every block, the energy
// derivatives of the d rows of the corner atom in the columns of the centre
// atom included.
struct Cubic : testing::Stage {
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(8);
    lattice::ClusterTables clusters;
    lattice::ScreeningConstants screening;
    lattice::ScreenedConstants blocks;
    lattice::ScrconSetup step;
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    std::unique_ptr<lattice::EwaldSums> sums;
    std::unique_ptr<RecordFile> bloch;
    fs::path dir;

    Cubic() : Stage({ModelSort{29.0, 2.4, 2, 3, 1}, ModelSort{20.0, 2.2, 1, 2, 1}}, {{cplx(-0.2, 0.0)}}) {
        dir = fs::temp_directory_path() / ("potpar_cubic_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const lattice::Mat3 sc{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        const double par = 5.6;
        engine::testing::CapturedOutput quiet;
        lattice::ClusterInput ci;
        ci.A = sc;
        ci.TAU = {{0, 0, 0}, {0.5, 0.5, 0.5}};
        ci.IS = {1, 2};
        ci.labels = {"for A     ", "for B     "};
        ci.RLOC = {1.8, 1.8};
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        ci.rotl1 = kmesh::group_ops(rot).rotl1;
        ci.IGATOM.assign(ci.rotl1.size(), {1, 2});
        clusters = lattice::MAKEENV(ci);
        const double wsr = std::cbrt(3.0 * par * par * par / 2.0 / (4.0 * M_PI));
        screening = lattice::ALPCON({{2.5, 2.4, 2, 3, 3}, {2.3, 2.2, 1, 2, 2}}, {{cplx(-0.2, 0.0)}}, par, lattice::kScreened);
        step.PAR = par;
        step.WSR = wsr;
        step.TAU = ci.TAU;
        step.IS = ci.IS;
        step.sorts = {{2, 3, 2.4, clusters.RLOC[0], "for A     "}, {1, 2, 2.2, clusters.RLOC[1], "for B     "}};
        step.clusters = &clusters;
        step.screening = &screening;
        step.EK = {cplx(-0.2, 0.0)};
        step.lmto = lattice::kRspace;
        step.mode = lattice::kFtrCreate;
        step.ftrfile = dir / "case.ftr";
        step.gaunt = &gaunt;
        blocks = lattice::SCRCON(step);
        setup.alat = par;
        setup.avw = wsr;
        setup.atom_sort = {0, 1};
        set_screening_constants(setup, screening);
        geometry.PAR = par;
        geometry.A = sc;
        geometry.B = sc;
        geometry.TAU = ci.TAU;
        geometry.IS = ci.IS;
        geometry.LMAXB = {2, 1};
        geometry.LMAXT = {3, 2};
        geometry.LMAXV = {3, 2};
        geometry.NKAP = {1};
        geometry.XKP = {{lattice::Vec3{0, 0, 0}}};
        lists = lattice::VECGEN(geometry);
        sums = std::make_unique<lattice::EwaldSums>(lists, sc, 2);
        bloch = create_bloch_sum_records((dir / "con").string(), lists, 1);
    }
    ~Cubic() { fs::remove_all(dir); }

    StructureConstants dyson(const lattice::Vec3& k) {
        setup.lmto = 2;
        const BlochSumSetup bs{&lists, sums.get(), &gaunt, setup.avw};
        StructureConstants sc = testing::bloch_constants(context(), bs, *bloch, lists, k, 0);
        STRALP(context(), sc, 0);
        return sc;
    }
    StructureConstants cluster(const lattice::Vec3& k) {
        setup.lmto = 3;
        RealSpaceScreening rs;
        rs.valence = &blocks;
        rs.clusters = &clusters;
        rs.positions = {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.5, 0.5, 0.5}};
        rs.step = &step;
        StructureConstants sc;
        sc.allocate(3, 2, 2, 1);
        SCRSTR(context(), rs, k, sc, 0);
        return sc;
    }
};

// The cluster truncation leaves about 1e-3; a block left out is off by its
// whole size.
TEST(ScreenedRepresentations, MixedCutOffsAgreeBlockByBlock) {
    Cubic cell;
    const int nb[2] = {9, 4}, nt[2] = {16, 9};
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.25, 0.1, 0.0}}) {
        const StructureConstants a = cell.dyson(k), b = cell.cluster(k);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double ds = 0.0, dd = 0.0, ss = 0.0, sd = 0.0;
                for (int Lp = 0; Lp < nb[i]; ++Lp) {
                    for (int L = 0; L < nt[j]; ++L) {
                        ds = std::max(ds, std::abs(a.sk(L, j, Lp, i, 0) - b.sk(L, j, Lp, i, 0)));
                        ss = std::max(ss, std::abs(a.sk(L, j, Lp, i, 0)));
                    }
                    for (int L = 0; L < nb[j]; ++L) {
                        dd = std::max(dd, std::abs(a.skdot(L, j, Lp, i, 0) - b.skdot(L, j, Lp, i, 0)));
                        sd = std::max(sd, std::abs(a.skdot(L, j, Lp, i, 0)));
                    }
                }
                EXPECT_LT(ds / ss, 3e-3) << "SK rows of atom " << j + 1 << ", columns of atom " << i + 1;
                EXPECT_LT(dd / sd, 3e-3) << "SKDOT rows of atom " << j + 1 << ", columns of atom " << i + 1;
            }
    }
}

}  // namespace
}  // namespace potpar
