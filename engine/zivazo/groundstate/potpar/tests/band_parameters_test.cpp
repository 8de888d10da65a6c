// The band-parameter step: record lengths of the band-solution files, which
// files are (re)created when, the band window and the printed table.

#include "potpar/band_parameters.h"
#include "stage_fixture.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;
using testing::Stage;

namespace fs = std::filesystem;

struct BandStage : Stage {
    BandFileSettings files;
    BandWindow window;
    BandScratchFiles scratch;
    fs::path dir;

    BandStage()
        : Stage({ModelSort{29.0, 2.6, 2, 3, 2}, ModelSort{8.0, 1.6, 1, 2, 1}},
                {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}, {cplx(-3.0, 0.0)}}, 2) {
        setup.atom_sort = {0, 0, 1};
        setup.sbasis(2, 0, 1, 0) = 0;
        dir = fs::temp_directory_path() / ("potpar_band_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        files.nlmto = {45, 4};
        files.nadd = {0, 0};
        files.sort_names = {"Cu        ", "O         "};
        files.project = (dir / "proj").string();
        files.scratch_path = [this](int unit) { return (dir / ("proj.scr" + std::to_string(unit))).string(); };
        window.ibtop = {20, 3};
        window.iblow = {5, 1};
        window.nbwin = {16, 3};
    }
    ~BandStage() {
        scratch.clear();
        fs::remove_all(dir);
    }
};

TEST(BandParameters, RecordLengthsOfTheBandFiles) {
    BandStage st;
    st.files.fatdata = 1;
    st.files.ncorb = 10;
    const BandRecordLengths r = band_record_lengths(st.setup, st.files, st.window);
    // NE: two atoms (lmaxt 3, lmaxb 2): 25 + 18 each; one (lmaxt 2, lmaxb 1): 16 + 8.
    EXPECT_EQ(r.ne, 2 * 43 + 24);
    EXPECT_EQ(r.nc1, 2 * 1 * 110);
    EXPECT_EQ(r.nb, 16);
    EXPECT_EQ(r.psi, 16 * 2 * 16 * 220);
    // M: max((45+0)·220, (4+0)·110).
    EXPECT_EQ(r.psk, 16 * 2 * 45 * 220);
    // Q: l = 0, 1, 2 on the two sort-1 atoms (d is a basis orbital at tail energy 1), l = 0, 1 on the third.
    EXPECT_EQ(r.q, 2 * (1 + 9 + 25) + (1 + 9));
    EXPECT_EQ(r.characters, 16 * 2 * 45 * 1 * 1 * r.q);
    EXPECT_EQ(r.pulay, 96 * 3);
    EXPECT_EQ(r.correlated, 16 * 45 * 45 * 4);
    EXPECT_EQ(r.projections, 16 * 10 * 45 * 2);
    st.files.fatdata = 2;
    EXPECT_EQ(band_record_lengths(st.setup, st.files, st.window).characters, 8 * 3 * 2 * 45);
    st.files.fatdata = 0;
    EXPECT_EQ(band_record_lengths(st.setup, st.files, st.window).characters, 16);
}

TEST(BandParameters, ValencePanelRecreatesTheFilesItIsAskedFor) {
    BandStage st;
    st.files.ipsi = 2;
    st.files.ipsk = 0;
    st.files.ifat = 1;
    st.files.fatdata = 0;
    const std::string psi = st.files.project + ".psi";
    {
        std::ofstream stale(psi);
        stale << "an earlier run's coefficients";
    }
    engine::testing::CapturedOutput out;
    BND_BNDPAR(st.context(), st.files, st.window, st.scratch, 0);
    ASSERT_EQ(st.scratch.count(15), 1u);
    EXPECT_EQ(st.scratch[15]->path(), psi);
    EXPECT_EQ(fs::file_size(psi), 0u);
    EXPECT_EQ(st.scratch[15]->record_bytes(), 16 * 2 * 16 * 220);
    EXPECT_EQ(st.scratch.count(11), 0u);  // IPSK 0: left alone
    EXPECT_EQ(st.scratch.count(16), 0u);  // no Pulay forces
    ASSERT_EQ(st.scratch.count(17), 1u);
    EXPECT_EQ(st.scratch[17]->record_bytes(), 16);
    // A semicore panel creates nothing but copies a fixed window into the valence panel.
    st.scratch.clear();
    st.window.ibtop_fix = 30, st.window.iblow_fix = 2, st.window.nbwin_fix = 29;
    BND_BNDPAR(st.context(), st.files, st.window, st.scratch, 1);
    EXPECT_TRUE(st.scratch.empty());
    EXPECT_EQ(st.window.ibtop[0], 30);
    EXPECT_EQ(st.window.iblow[0], 2);
    EXPECT_EQ(st.window.nbwin[0], 29);
    // A partly fixed window changes nothing.
    st.window.ibtop[0] = 20;
    st.window.nbwin_fix = -1;
    BND_BNDPAR(st.context(), st.files, st.window, st.scratch, 1);
    EXPECT_EQ(st.window.ibtop[0], 20);
}

TEST(BandParameters, CorrelatedSchemeWithoutCorrelatedOrbitalsStops) {
    BandStage st;
    st.files.hub_scheme = 3;
    st.files.ncorb = 0;
    engine::testing::CapturedOutput out;
    try {
        BND_BNDPAR(st.context(), st.files, st.window, st.scratch, 0);
        FAIL() << "no stop";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<BND_BNDPAR> :: Correlated subset not defined");
    }
    EXPECT_EQ(st.scratch.count(57), 1u);
    EXPECT_EQ(st.scratch.count(14), 0u);
}

TEST(BandParameters, TableOfTheOrbitals) {
    BandStage st;
    st.arrays.ENU(0, 0, 0, 0, 1) = -0.25;
    st.arrays.DNU(0, 0, 0, 0, 1) = -1.5;
    st.arrays.CNU(0, 0, 0, 0, 1) = 0.125;
    st.arrays.WNU(0, 0, 0, 0, 1) = 2.0;
    st.arrays.PNU(0, 0, 0, 0, 1) = 3.3;  // principal number trunc(0 + 1 + 3.3) = 4
    st.setup.mnu(0, 0, 0, 0) = kBandCentre;
    st.setup.sortpan(1, 0) = 0;  // sort 2 takes no part: no column line, but its orbitals print
    engine::testing::CapturedOutput out;
    BND_BNDPAR(st.context(), st.files, st.window, st.scratch, 0);
    const auto lines = out.lines();
    EXPECT_EQ(lines[0], " 2kappa spin-up panel # 1 : Band Structure Calculation of E(k) with :");
    const std::string columns = std::string("     Eny:    ") + "     Dny:    " + "     Cny:    " + "     Wny:    " + " Et=";
    EXPECT_EQ(out.lines_containing(columns), 4);  // sort 1 at two tail energies, two spins
    EXPECT_EQ(out.lines_containing(" Et=    -0.100 Cu        "), 2);
    const std::string first = std::string("     -0.25000     -1.50000      0.12500      2.00000 for 4s-state, center");
    EXPECT_EQ(out.lines_containing(first), 1);
    EXPECT_EQ(out.lines_containing(" kappa spin-dn panel # 1"), 0);
    EXPECT_EQ(out.lines_containing(" 2kappa spin-dn panel # 1 : Band Structure Calculation of E(k) with :"), 1);
    // Sort 1: s, p, d at tail energy 1 and s, p at 2; sort 2: s, p at both; two spins.
    EXPECT_EQ(out.lines_containing("fix.E ") + out.lines_containing("center"), 2 * (3 + 2 + 2 + 2));
}

}  // namespace
}  // namespace potpar
