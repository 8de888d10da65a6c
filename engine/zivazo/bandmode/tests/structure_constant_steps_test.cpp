// The structure-constant steps fed from the run's settings: a one-atom fcc
// cell whose CONFILE is written where the file table says, read back with
// the run's own geometry, and reused by the next run.

#include "bandmode/structure_constant_steps.h"

#include "engine/testing/run_until_stop.h"
#include "lattice/ewald.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

// Googletest builds a new fixture for each test, so changes a test makes to the settings, file
// modes or k-points never reach the next one. The steps share these members, and a test hands its
// own StructureConstants from step to step.
class StructureConstantSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep the folders of tests running at the same time
        // apart, which matters because TearDown deletes the whole folder.
        dir = fs::temp_directory_path() / ("scsteps_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ini.natom = ini.nsort = 1;
        ini.par = 6.8;
        ini.is = {1};
        ini.sorts.resize(1);
        ini.sorts[0].lmaxb = 2;
        ini.sorts[0].lmaxt = 2;
        ini.sorts[0].lmaxv = 2;
        ini.sorts[0].smts = ini.sorts[0].sasa = 2.5;
        ini.npanel = 1;
        ini.nkap = {2};
        // Indexed by energy first, then panel, both from zero; the extents follow nkap = 2 and
        // npanel = 1.
        ini.ek.resize({2, 1});
        ini.ek(0, 0) = {-0.5, 0.0};
        ini.ek(1, 0) = {0.3, 0.02};
        ini.ndiv = {2, 2, 2};
        ini.semicore_mesh = {2, 2, 2};
        str.rbas = {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}};
        // Reciprocal to rbas without a 2π: the first rows give 0·(-1) + 0.5·1 + 0.5·1 = 1, and
        // unlike rows give 0.
        str.rlat = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
        str.atpos = {{0, 0, 0}};
        files.confile = dir / "cu.con";
        files.madelung = dir / "cu.mad";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The mode stays in files after the call. A stop inside the step comes back as a result, so
    // tests can check its message.
    engine::testing::Stopped strmsh(int mode, StructureConstants& sc) {
        files.confile_mode = mode;
        return run_until_stop([&] { strmsh_step(run, ini, str, xkp, files, sc); });
    }

    fs::path dir;
    zivazo::RunState run;
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
    StructureConstantFiles files;
    // Outer index panel, inner index k-point: xkp[0][1] is the X point.
    std::vector<std::vector<lattice::Vec3>> xkp = {{{0, 0, 0}, {1, 0, 0}}};
};

TEST_F(StructureConstantSteps, ConfileHoldsTheSumsAtTheRunsEnergiesAndIsReused) {
    StructureConstants sc;
    auto o = strmsh(lattice::kConfileCreate, sc);
    ASSERT_FALSE(o.stopped) << o.message;
    ASSERT_TRUE(fs::exists(files.confile));
    // The setup holds energies scaled by par²: 0.3 + 0.02i times 46.24 is 13.872 + 0.9248i.
    EXPECT_LT(std::abs(sc.setup.ekap(0, 1) - lattice::cplx(0.3, 0.02) * (6.8 * 6.8)), 1e-12);

    // Record (X, second energy, on-site vector) against a direct Ewald sum.
    const auto& l = sc.lists;
    const int d = l.idvec(0, 0);
    const int ns = l.NLMS[static_cast<std::size_t>(d)], nd = l.NLMD[static_cast<std::size_t>(d)];
    std::vector<lattice::cplx> got(static_cast<std::size_t>(ns)), gotd(static_cast<std::size_t>(nd));
    lattice::ConfileReader(files.confile, sc.setup).read(0, 1, 1, d, got, gotd);
    // Both energies go into one direct sum, so its output holds a full set of vectors for the
    // first energy before the second begins.
    const std::vector<lattice::cplx> ekap = {sc.setup.ekap(0, 0), sc.setup.ekap(0, 1)};
    std::vector<lattice::cplx> sig(static_cast<std::size_t>(ns * l.NDVEC * 2)), sigd(static_cast<std::size_t>(nd * l.NDVEC * 2));
    lattice::EwaldSums sums(l, sc.geometry.A, sc.geometry.natom());
    sums.DSTR({xkp[0][1], l.LMXS, l.LMXD, ekap, true, true, ns, nd, 2, sig, sigd});
    // Skipping NDVEC vectors of ns values reaches the second energy; with ns = 9, NDVEC = 1 and d
    // = 0 the block starts at 9. The comparison is exact, with no tolerance.
    for (int L = 0; L < ns; ++L)
        EXPECT_EQ(got[static_cast<std::size_t>(L)], sig[static_cast<std::size_t>(L + ns * (d + l.NDVEC))]) << L;

    // The next run with the file named in INPINFO reuses it.
    const auto written = fs::last_write_time(files.confile);
    // An empty object, so nothing computed by the first call can carry over in memory.
    StructureConstants again;
    o = strmsh(lattice::kConfileCheck, again);
    ASSERT_FALSE(o.stopped) << o.message;
    EXPECT_EQ(again.setup.confile_mode, lattice::kConfileCheck);
    // An unchanged write time shows that the check mode did not rewrite the file.
    EXPECT_EQ(fs::last_write_time(files.confile), written);
}

TEST_F(StructureConstantSteps, MissingInputsStopNamingTheStep) {
    StructureConstants sc;
    // This removes the panel entry itself, not just its points, while npanel remains 1.
    xkp.clear();  // no k-points for the panel
    auto o = strmsh(lattice::kConfileCreate, sc);
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.message.find("Strmsh"), std::string::npos) << o.message;

    ini.lmto = lattice::kRspace;
    files.ftr_mode = 1;
    o = run_until_stop([&] { scrcon_step(run, ini, files, sc); });
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.message.find("SCRCON"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find("is not available in this build."), std::string::npos) << o.message;
}

TEST_F(StructureConstantSteps, BareRepresentationHasNoScreening) {
    StructureConstants sc;
    const auto o = run_until_stop([&] { scrcon_step(run, ini, files, sc); });
    ASSERT_FALSE(o.stopped) << o.message;
    // The range includes lmx + 1, one past the highest l of the screening.
    for (int l = 0; l <= sc.screening.lmx + 1; ++l) EXPECT_EQ(sc.screening.alpha(l, 1, 1), lattice::cplx(0.0)) << l;
}

}  // namespace
}  // namespace bandmode
