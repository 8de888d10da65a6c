// The q = 0 tables and the tetrahedron weights of the band-mode response on
// the bands of a real band pass (the copper-like fcc cell): at q = 0 every
// point is its own partner at k + q, and the weights written for the window
// bands sum, band by band at every k-point, to the ground-state occupations
// and densities of states of the band integration at the pass's level, which
// PRINTQ checks (an "IERR" line for any point that fails); their totals are
// the window's electrons and the density of states of the pass's own count.

#include "bandmode/chi_task.h"

#include "bandmode/band_pass_work.h"
#include "fcc_cell.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "bands/band_window.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lrt_chi/wgtfile.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using testing::FccCell;
using testing::kPar;
using testing::pass_input;

TEST(ResponseWeights, QZeroTablesAndWeightsMatchTheBandPass) {
    for (int nspin : {1, 2}) {
        FccCell cell(4, nspin);
        BandPassWorkInput w = cell.input();
        w.window = {1, 9, 9, 9};
        BandPassWork work(w);
        BandPassInput in = pass_input(work, 11.0);
        in.input_first = 1;
        in.input_last = 9;
        zivazo::RunState run;
        double ef = 0.0;
        FermiWindow window;
        const auto pass = run_until_stop([&] { BND_BANDS(run, in, work.steps(), ef, window); });
        ASSERT_FALSE(pass.stopped) << pass.message;

        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        const kmesh::GroupOps ops = kmesh::group_ops(rot);
        ResponseWeightsInput r;
        r.kmesh = &cell.mesh;
        r.b = cell.geometry.B;
        r.ops = &ops;
        r.group = &cell.group;
        r.volume = kPar * kPar * kPar / 4.0;
        r.broad = 0.01;

        const kmesh::QTables t = response_q_tables(r);
        ASSERT_EQ(t.NSTAR, 1);
        int moved = 0;
        for (int ik = 1; ik <= t.nkp; ++ik) moved += t.ikq(ik, t.ISTAR.front().front()) != ik;
        EXPECT_EQ(moved, 0) << nspin;

        const fs::path dir = engine::testing::unique_temp_path("response_weights");
        fs::create_directories(dir);
        const fs::path wgt = dir / "cu.scr40";
        const bands::BandWindow inside = bands::GET_BAND_WINDOW(work.panel1_bands(), ef, -0.5, 0.5);
        const auto chi = run_until_stop([&] { response_weights(r, work, t, ef, inside.nbot, inside.ntop, wgt); });
        EXPECT_FALSE(chi.stopped) << chi.message;
        EXPECT_TRUE(fs::exists(wgt));
        EXPECT_EQ(chi.printed.find("IERR"), std::string::npos) << chi.printed;
        EXPECT_NE(chi.printed.find("TEST,TOSK,DOSK=="), std::string::npos) << chi.printed;
        EXPECT_GE(inside.nwin, 1);

        // The totals over the window bands, per spin: the electrons above the
        // filled bands below the window, and the density of states at the
        // level of the pass's own tetrahedron count.
        const std::size_t at = chi.printed.find("AL-states: TEST,TOSK,DOSK==");
        ASSERT_NE(at, std::string::npos) << chi.printed;
        std::istringstream totals(chi.printed.substr(at + 27, chi.printed.find('\n', at) - at - 27));
        double test = 0.0, tos = 0.0, dos = 0.0;
        totals >> test >> tos >> dos;
        double pass_dos = 0.0;
        const auto& wt = work.weights();
        for (int p = 1; p <= wt.points; ++p)
            for (int st = 1; st <= 9 * nspin; ++st) pass_dos += wt.dos(st, p);
        EXPECT_NEAR(test, 2.0, 1e-6) << nspin;
        EXPECT_NEAR(tos, (11.0 - 2.0 * (inside.nbot - 1)) / nspin, 1e-6) << nspin;
        EXPECT_GT(pass_dos, 1.0) << nspin;
        EXPECT_NEAR(dos, pass_dos / nspin, 1e-6) << nspin;
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace bandmode
