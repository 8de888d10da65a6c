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
#include <optional>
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

        // A phonon run's OmegaHi: the weights are made at that frequency,
        // which the file's header keeps and PRINTQ reports.
        r.omega = 0.002;
        const fs::path at_omega = dir / "cu.scr40w";
        const auto chi_w = run_until_stop([&] { response_weights(r, work, t, ef, inside.nbot, inside.ntop, at_omega); });
        ASSERT_FALSE(chi_w.stopped) << chi_w.message;
        const std::optional<lrt_chi::WgtHeader> h = lrt_chi::read_wgt_header(at_omega);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->w, 0.002) << nspin;
        EXPECT_NE(chi_w.printed.find(" Frequency       =      0.0020000 Ry"), std::string::npos) << chi_w.printed;
        fs::remove_all(dir);
    }
}

void expect_same_tables(const kmesh::QTables& a, const kmesh::QTables& b, const std::string& what) {
    EXPECT_EQ(a.q, b.q) << what;
    EXPECT_EQ(a.IQIRR, b.IQIRR) << what;
    EXPECT_EQ(a.NSTAR, b.NSTAR) << what;
    EXPECT_EQ(a.NGQ, b.NGQ) << what;
    EXPECT_EQ(a.ISTAR, b.ISTAR) << what;
    EXPECT_EQ(a.IKQ, b.IKQ) << what;
    EXPECT_EQ(a.IOPKQ, b.IOPKQ) << what;
    EXPECT_EQ(a.KSTAR, b.KSTAR) << what;
    EXPECT_EQ(a.KSTGRID.n, b.KSTGRID.n) << what;
    EXPECT_EQ(a.KSTGRID.v, b.KSTGRID.v) << what;
    EXPECT_EQ(a.IKQW, b.IKQW) << what;
    EXPECT_EQ(a.nkp, b.nkp) << what;
    EXPECT_EQ(a.nkw, b.nkw) << what;
}

// The kept tables of successive SCF iterations: each call gives what a fresh
// BZMESH and DELMSW give for its input, made again whenever q, the shift,
// the translations or the operations change, and the same tables, not made
// again, while the input stays; every call prints the same lines.
TEST(ResponseWeights, KeptQTablesFollowTheirInput) {
    FccCell cell(4, 1);
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    const kmesh::GroupOps ops = kmesh::group_ops(rot);
    const kmesh::GroupOps other_ops = ops;
    ResponseWeightsInput zero;
    zero.kmesh = &cell.mesh;
    zero.b = cell.geometry.B;
    zero.ops = &ops;
    zero.group = &cell.group;
    ResponseWeightsInput moved = zero;
    // A mesh point off Gamma: its partners at k + q are other points.
    for (std::size_t i = 0; i < 3; ++i) moved.q[i] = 0.25 * cell.geometry.B[0][i];
    ResponseWeightsInput shifted = zero;
    shifted.bzshift = {0.5, 0.5, 0.5};
    ResponseWeightsInput other_group = zero;
    other_group.ops = &other_ops;

    struct Call {
        const char* what;
        const ResponseWeightsInput* in;
        bool made;  // whether the call has to make the tables anew
    };
    const Call calls[] = {
        {"first", &zero, true},      {"same again", &zero, false},       {"q moved", &moved, true},
        {"q kept", &moved, false},   {"back to q = 0", &zero, true},     {"shift", &shifted, true},
        {"back", &zero, true},       {"other operations", &other_group, true},
    };
    KeptQTables kept;
    EXPECT_TRUE(run_until_stop([&] { (void)kept.tables(); }).stopped);
    const int* last = nullptr;
    bool moved_once = false;
    for (const Call& c : calls) {
        kmesh::QTables fresh;
        const auto made = run_until_stop([&] { fresh = response_q_tables(*c.in); });
        const kmesh::QTables* kept_tables = nullptr;
        const auto given = run_until_stop([&] { kept_tables = &kept.of(*c.in); });
        ASSERT_FALSE(made.stopped || given.stopped) << c.what << made.message << given.message;
        const kmesh::QTables& got = *kept_tables;
        expect_same_tables(got, fresh, c.what);
        // The listing of the step is the same whether the tables were kept.
        EXPECT_EQ(given.printed, made.printed) << c.what;
        EXPECT_NE(given.printed.find("Symmetry analysis for q"), std::string::npos) << c.what;
        EXPECT_EQ(&kept.tables(), &got) << c.what;
        if (!c.made) {
            EXPECT_EQ(got.IKQ.data(), last) << c.what << ": made again";
        }
        last = got.IKQ.data();
        if (c.in == &moved) {
            int off = 0;
            for (int ik = 1; ik <= got.nkp; ++ik) off += got.ikq(ik, got.ISTAR.front().front()) != ik;
            moved_once = moved_once || off > 0;
        }
    }
    EXPECT_TRUE(moved_once) << "the moved q should pair points with other points";
}

}  // namespace
}  // namespace bandmode
