// The structure-constant steps fed from the run's settings: a one-atom fcc
// cell whose CONFILE is written where the file table says, read back with
// the run's own geometry, and reused by the next run.

#include "bandmode/setup_structure_constants.h"

#include "engine/testing/run_until_stop.h"
#include "lattice/ewald.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

// A run's settings reduced to what the structure-constant steps need. SetUp leaves
// d.lattice_geometry and d.lattice_lists alone; a test that uses them has to call strmsh first.
class StructureConstantSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("scsteps_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        auto& ini = d.ini;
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
        // Indexed (energy, panel): two energies for the one panel, the second with a small
        // imaginary part.
        ini.ek.resize({2, 1});
        ini.ek(0, 0) = {-0.5, 0.0};
        ini.ek(1, 0) = {0.3, 0.02};
        d.radii.SMT = d.radii.SASA = {2.5};
        d.kmesh.NDIV = {2, 2, 2};
        d.kmesh.NDIC = {2, 2, 2};
        // The outer list runs over panels, the inner one over k-points: Gamma and X for the only
        // panel.
        d.kmesh.XKP = {{{0, 0, 0}, {1, 0, 0}}};
        // Each row of rlat gives 1 with the same row of rbas and 0 with the others, e.g. (0, 0.5,
        // 0.5) with (-1, 1, 1) is 1 and with (1, -1, 1) is 0. Change both together.
        d.str.rbas = {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}};
        d.str.rlat = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
        d.str.atpos = {{0, 0, 0}};
        d.files.kinds["con"].path = (dir / "cu.con").string();
        run.project = "cu";
        run.files.SCRATCH_DIR = dir.string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path confile() const { return d.files.path("con"); }

    // The mode goes in through the status of the "con" file in the file table, and a stop is
    // returned for the test to examine.
    engine::testing::Stopped strmsh(int mode) {
        d.files.kinds["con"].status = mode;
        return run_until_stop([&] { make_structure_constants(run, d); });
    }

    fs::path dir;
    zivazo::RunState run;
    BandModeRun d;
};

TEST_F(StructureConstantSteps, ConfileHoldsTheSumsAtTheRunsEnergiesAndIsReused) {
    auto o = strmsh(lattice::kConfileCreate);
    ASSERT_FALSE(o.stopped) << o.message;
    ASSERT_TRUE(fs::exists(confile()));

    // The reader set up from the run's geometry; energies in units of
    // (2 pi / par)^2.
    lattice::StrmshSetup s;
    s.geometry = &d.lattice_geometry;
    s.lists = &d.lattice_lists;
    s.lmto = d.ini.lmto;
    s.NDIV = d.kmesh.NDIV;
    s.NDIC = d.kmesh.NDIC;
    s.EK = {{d.ini.ek(0, 0), d.ini.ek(1, 0)}};
    s.XKP = d.kmesh.XKP;
    // ekap takes (panel, energy), the reverse of ini.ek. With par squared = 46.24, the energy 0.3
    // + 0.02i becomes 13.872 + 0.9248i.
    EXPECT_LT(std::abs(s.ekap(0, 1) - lattice::cplx(0.3, 0.02) * (6.8 * 6.8)), 1e-12);

    // Record (X, second energy, on-site vector) against a direct Ewald sum.
    const auto& l = d.lattice_lists;
    const int dv = l.idvec(0, 0);
    const int ns = l.NLMS[static_cast<std::size_t>(dv)], nd = l.NLMD[static_cast<std::size_t>(dv)];
    std::vector<lattice::cplx> got(static_cast<std::size_t>(ns)), gotd(static_cast<std::size_t>(nd));
    // Indices count from 0: panel 0, k-point 1 (X), energy 1, vector dv.
    lattice::ConfileReader(confile(), s).read(0, 1, 1, dv, got, gotd);
    const std::vector<lattice::cplx> ekap = {s.ekap(0, 0), s.ekap(0, 1)};
    std::vector<lattice::cplx> sig(static_cast<std::size_t>(ns * l.NDVEC * 2)), sigd(static_cast<std::size_t>(nd * l.NDVEC * 2));
    lattice::EwaldSums sums(l, d.lattice_geometry.A, d.lattice_geometry.natom());
    sums.DSTR({d.kmesh.XKP[0][1], l.LMXS, l.LMXD, ekap, true, true, ns, nd, 2, sig, sigd});
    // sig runs over harmonics, then vectors, then energies, so the second energy starts NDVEC
    // vectors further on. The comparison is exact: the file must give back the sums without
    // rounding.
    for (int L = 0; L < ns; ++L)
        EXPECT_EQ(got[static_cast<std::size_t>(L)], sig[static_cast<std::size_t>(L + ns * (dv + l.NDVEC))]) << L;

    // The next run with the file named in INPINFO reuses it.
    const auto written = fs::last_write_time(confile());
    o = strmsh(lattice::kConfileCheck);
    ASSERT_FALSE(o.stopped) << o.message;
    // The mode still being "check" and the unchanged write time together show that the file was
    // accepted and not written again.
    EXPECT_EQ(d.confile_mode, lattice::kConfileCheck);
    EXPECT_EQ(fs::last_write_time(confile()), written);
}

TEST_F(StructureConstantSteps, MissingKPointsStopNamingTheStep) {
    d.kmesh.XKP.clear();  // no k-points for the panel
    const auto o = strmsh(lattice::kConfileCreate);
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.message.find("Strmsh"), std::string::npos) << o.message;
    // The stop has to come before the file is created, so that no CONFILE is left for a later run
    // to pick up.
    EXPECT_FALSE(fs::exists(confile()));
}

TEST_F(StructureConstantSteps, BareRepresentationHasNoScreening) {
    const auto o = run_until_stop([&] { make_screened_constants(run, d); });
    ASSERT_FALSE(o.stopped) << o.message;
    // SetUp leaves ini.lmto at its default, which gives the bare representation. The screening is
    // then exactly zero for each l up to and including lmx + 1, and no screened records are
    // stored.
    for (int l = 0; l <= d.screening.lmx + 1; ++l) EXPECT_EQ(d.screening.alpha(l, 1, 1), lattice::cplx(0.0)) << l;
    EXPECT_TRUE(d.screened.records.empty());
}

}  // namespace
}  // namespace bandmode
