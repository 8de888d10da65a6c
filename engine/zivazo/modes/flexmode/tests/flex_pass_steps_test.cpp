// The steps of the flex pass on what the set-up of the one-band chain left.

#include "flexmode/flex_pass_steps.h"

#include "chain_project.h"
#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "flex/flex_task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

class FlexPassSteps : public flexmode_testing::ChainProject {
protected:
    FlexPassSteps() : ChainProject("flex_pass_steps") {}

    // The set-up of the chain for `runmode`, run in the project folder (the
    // per-q files of IHIFILE lie in the folder the run was started in).
    void set_up(const std::string& runmode, const std::string& hub = {}, const std::string& ihi = {},
                const std::string& ini = {}) {
        make_project();
        if (!ini.empty()) write("chain.ini", ini);
        if (!hub.empty()) write("chain.hub", hub);
        if (!ihi.empty()) write("chain.ihi", ihi);
        run = std::make_unique<zivazo::RunState>();
        f = std::make_unique<flexmode::FlexRun>();
        prepare(*run, "ini+str+hop+hub+ihi+pnt", runmode);
        const auto r = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
        ASSERT_FALSE(r.stopped) << runmode << ": " << r.message << "\n" << r.printed;
    }
    // The tight-binding pass of the set-up run, which must end in a normal
    // stop; `printed` takes what it printed.
    void run_pass(std::string* printed = nullptr) {
        flexmode::FlexPassState state;
        const auto r = run_until_stop([&] {
            bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
        });
        ASSERT_TRUE(r.stopped);
        ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
        if (printed) *printed = r.printed;
    }
    void SetUp() override {
        ChainProject::SetUp();
        cwd = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(cwd);
        ChainProject::TearDown();
    }

    std::unique_ptr<zivazo::RunState> run;
    std::unique_ptr<flexmode::FlexRun> f;
    fs::path cwd;
};

TEST_F(FlexPassSteps, SetChiNamesTheFilesOfTheSetUpsQList) {
    set_up("getchi+1to2from4");
    const int nqpnt = f->d.qpoints.nqpnt;
    ASSERT_GE(nqpnt, 2);
    flex::SetchiResult s;
    const auto r = run_until_stop([&] { s = flexmode::set_chi(*run, *f); });
    ASSERT_FALSE(r.stopped) << r.message << "\n" << r.printed;
    ASSERT_EQ(s.names.names[flex::CHIFILE].size(), static_cast<std::size_t>(nqpnt) + 1);
    EXPECT_EQ(s.names.at(flex::CHIFILE, 2), "chi" + flex::zero_padded(2, nqpnt));
    // The per-q scratch names lie in the scratch folder under the case name.
    EXPECT_EQ(s.scratch.nq, std::max(nqpnt, f->d.kmesh.NKP(1)));
    const std::string first = s.scratch.at(1, 0);
    EXPECT_EQ(first.rfind((dir / "scr" / "chain.scr01k").string(), 0), 0u) << first;
    // The Sigma mesh of IHIFILE became the DMFT loop's real-axis mesh.
    EXPECT_EQ(s.mesh.points.size(), static_cast<std::size_t>(f->ihi.NOMGFLX) + 1);
}

TEST_F(FlexPassSteps, SetChiRefusals) {
    struct Case {
        std::string runmode;  // "%" stands for one past the q list's size
        const char* stop;
    };
    for (const Case& c : {Case{"getchi+1to%from%", "(the q-points, NQPNT)."},
                          Case{"chijey+1to1from4", "needs two spin channels"},
                          // The fixture's HUBFILE names no correlated shell.
                          Case{"setint+1to1from4", "Terminated in <SETCHI>:\nHUBFILE names no correlated shell"}}) {
        SCOPED_TRACE(c.runmode);
        // The set-up does not check the range against the q list.
        std::string runmode = c.runmode;
        if (runmode.find('%') != std::string::npos) {
            set_up("getchi+1to1from4");
            const std::string past = std::to_string(f->d.qpoints.nqpnt + 1);
            for (std::size_t p; (p = runmode.find('%')) != std::string::npos;) runmode.replace(p, 1, past);
        }
        set_up(runmode);
        // The file set-up run reads the chi file of its q-point.
        if (runmode.rfind("setint", 0) == 0)
            std::ofstream(dir / ("chi" + flex::zero_padded(1, f->d.qpoints.nqpnt))) << "chi record";
        const auto r = run_until_stop([&] { flexmode::set_chi(*run, *f); });
        ASSERT_TRUE(r.stopped);
        EXPECT_NE((r.message + r.printed).find(c.stop), std::string::npos) << r.message << "\n" << r.printed;
    }
}

TEST_F(FlexPassSteps, ThePassRunsTheConnectedStepsAndStopsAtTheFirstMissingOne) {
    struct Case {
        const char* runmode;
        const char* last_step;  // the last step that finished
        const char* stop;
        bool vectors;  // Vecgen ran
    };
    // The fixture's HUBFILE names no correlated shell, so the chi step has
    // no channel.
    for (const Case& c : {Case{"getchi+1to2from4", "DMFT",
                               "Terminated in <CHI_FTBCHI>:\nHUBFILE names no correlated shell of the tight-binding basis",
                               true},
                          Case{"chiloc+1to2from4", "SetChi",
                               "Terminated in <CHI_SETLOC>:\nHUBFILE names no correlated shell of the tight-binding basis",
                               false}}) {
        SCOPED_TRACE(c.runmode);
        set_up(c.runmode);
        // A local run sums the chi files of every q-point.
        if (f->task.TASK_CODE == flex::TASK_LOCAL)
            for (int q = 1; q <= f->d.qpoints.nqpnt; ++q)
                std::ofstream(dir / ("chi" + flex::zero_padded(q, f->d.qpoints.nqpnt))) << "chi record";
        flexmode::FlexPassState state;
        const auto r = run_until_stop([&] {
            bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
        });
        ASSERT_TRUE(r.stopped);
        EXPECT_NE((r.message + "\n" + r.printed).find(c.stop), std::string::npos) << r.message << "\n" << r.printed;
        // SetChi left its names for the later steps.
        EXPECT_EQ(state.setchi.names.at(flex::CHIFILE, 1), "chi" + flex::zero_padded(1, f->d.qpoints.nqpnt));
        EXPECT_NE(r.printed.find(" Susceptibility grid : "), std::string::npos);
        // The step lines of the last finished step, and none of the next.
        std::string finished;
        for (const std::string& line : r.lines())
            if (line.find("finished") != std::string::npos) finished = line;
        EXPECT_NE(finished.find(c.last_step), std::string::npos) << r.printed;
        // Vecgen made the lattice vectors of the chain's structure.
        EXPECT_EQ(f->d.lattice_lists.RVEC.empty(), !c.vectors);
        EXPECT_EQ(f->d.lattice_lists.GVEC.empty(), !c.vectors);
    }
}

TEST_F(FlexPassSteps, TheBandStepMakesTheChainsBandsAndThePassGoesOnToTheChiStep) {
    set_up("getchi+1to2from4");
    flexmode::FlexPassState state;
    bandmode::FtbFlexPassSteps steps = flexmode::ftb_pass_steps(*run, *f, state);
    // The bare band: the Hubbard potential of the fixture's HUBFILE is
    // passed over here.
    steps.hubpot = {};
    const auto r = run_until_stop([&] { bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, steps); });
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("Terminated in <CHI_FTBCHI>:\nHUBFILE names no correlated shell"), std::string::npos)
        << r.message << "\n" << r.printed;
    std::string finished;
    for (const std::string& line : r.lines())
        if (line.find("finished") != std::string::npos) finished = line;
    EXPECT_NE(finished.find("DMFT"), std::string::npos) << r.printed;

    // The bands are the chain's closed form e(k) = 2 t cos(k a), t = -0.25 Ry,
    // at every k-point of the first panel (k in units of 2 pi / a).
    ASSERT_TRUE(state.bands);
    tbmodel::FtbRun& ftb = state.bands->ftb;
    ASSERT_EQ(ftb.nbnd(), 1);
    ASSERT_EQ(ftb.nk(tbmodel::LIST_BAND), f->d.kmesh.NKP(1));
    ASSERT_GT(ftb.nk(tbmodel::LIST_BAND), 2);
    for (int p = 1; p <= ftb.nk(tbmodel::LIST_BAND); ++p) {
        const double kx = ftb.kpoint(p, tbmodel::LIST_BAND)[0];
        EXPECT_NEAR(ftb.energy(1, p, tbmodel::LIST_BAND), -0.5 * std::cos(2.0 * std::numbers::pi * kx), 1e-12)
            << "k-point " << p << ", kx = " << kx;
    }
}

// The HubPOT step on the chain with lda+u on its s shell (U = F0 = 0.2 Ry,
// one spin channel, fully localised double counting): the Hartree-Fock
// potential U n of the other spin and the double counting U (2n - 1/2)
// move the band rigidly by U (1/2 - n), n the occupation per spin of
// HUBFILE (none: the empty shell).  The plain scheme moves nothing and
// lists no potential.  Then the mixer starts its cycle on the scratch file
// of unit 22 and, in the pass's one iteration, mixes nothing.
TEST_F(FlexPassSteps, HubPotMovesTheBandByTheMeanFieldPotentialAndStartsTheMixer) {
    const std::string ldau = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n"
                             "<section=corr>\n cstate = X@1::1s\n split = 0.0\n f0 = 0.2\n solver = matfock\n"
                             " dcount = u(ns-a)\n";
    struct Case {
        std::string hub;
        double shift;  // Ry
        bool listed;   // the three potentials are listed
    };
    for (const Case& c :
         {Case{ldau, 0.1, true},
          Case{ldau + "<section=dhub>\n cState=X@1::1s\n!     s        REAL,Up-Up\n  0.3000000  !      s\n", 0.04, true},
          Case{"<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n", 0.0, false}}) {
        SCOPED_TRACE(c.hub);
        set_up("getchi+1to2from4", c.hub);
        flexmode::FlexPassState state;
        bandmode::FtbFlexPassSteps steps = flexmode::ftb_pass_steps(*run, *f, state);
        // The run ends after the band step.
        steps.ftbchi = [] { engine::TERMINATE("after the band step"); };
        const auto r = run_until_stop([&] { bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, steps); });
        ASSERT_TRUE(r.stopped);
        EXPECT_NE(r.message.find("after the band step"), std::string::npos) << r.message << "\n" << r.printed;
        const std::string pot = r.printed.substr(r.printed.find("***** HubPOT   started"));
        for (const char* section : {"<SECTION=VHUB>", "<SECTION=VDBC>", "<SECTION=VCNS>"})
            EXPECT_EQ(pot.find(section) < pot.find("***** HubPOT   finished"), c.listed) << section << "\n" << r.printed;

        ASSERT_TRUE(state.bands);
        tbmodel::FtbRun& ftb = state.bands->ftb;
        ASSERT_EQ(ftb.nk(tbmodel::LIST_BAND), f->d.kmesh.NKP(1));
        for (int p = 1; p <= ftb.nk(tbmodel::LIST_BAND); ++p) {
            const double kx = ftb.kpoint(p, tbmodel::LIST_BAND)[0];
            ASSERT_NEAR(ftb.energy(1, p, tbmodel::LIST_BAND), -0.5 * std::cos(2.0 * std::numbers::pi * kx) + c.shift, 1e-12)
                << "k-point " << p << ", kx = " << kx;
        }

        const scfsetup::BroydenCycle& cycle = state.mixer.cycle();
        EXPECT_TRUE(cycle.started);
        EXPECT_EQ(cycle.iteration, 1);
        EXPECT_EQ(cycle.mode, 1);
        EXPECT_EQ(cycle.MTER, 0);
        EXPECT_EQ(state.mixing.lbroy, -1);  // no mixing before the first iteration is over
        ASSERT_GE(f->d.files.scratch.size(), 22u);
        EXPECT_EQ(state.mixing.history_file, f->d.files.scratch[21]);
        EXPECT_EQ(fs::path(state.mixing.history_file).parent_path(), dir / "scr");
        EXPECT_EQ(fs::path(state.mixing.history_file).filename().string().rfind("chain.scr22", 0), 0u);
    }
}

}  // namespace

// The FtbChi step on the chain with its s shell as the one channel: the
// static bare susceptibility of every q-point of the q list, as CHIFILE
// holds it, against the chain's closed form (the Lindhard function of
// e(k) = -2|t| cos(k a), t = 0.25 Ry, k_F = 0.35 pi / a at 0.7 electrons
// per site),
//   chi(q) = ln|tan((q/2 + k_F)/2) / tan((q/2 - k_F)/2)| / (4 pi |t| sin(q/2)),
// whose q -> 0 limit is the density of states per spin 1 / (2 pi |t| sin k_F).
// The file holds -2 chi: both spins of the one orbital, with the sign of
// the band-pair weights (the band mode's susceptibility file holds the same).
// The q-points 10 and 11 lie on either side of the log peak at 2 k_F.
TEST_F(FlexPassSteps, TheChiStepGivesTheChainsStaticLindhardFunction) {
    set_up("getchi+1to16from16",
           "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n ncrl = 1\n<section=corr>\n cstate = X@1::1s\n",
           "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
           " distchi = linear\n<SECTION=FILE>\n outfile = stdout\n");
    flexmode::FlexPassState state;
    const auto r = run_until_stop([&] {
        bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
    });
    // The pass ran to its end: the FLEX step does nothing in a
    // susceptibility run.
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    EXPECT_NE(r.printed.find("***** FLEX     finished"), std::string::npos) << r.printed;
    ASSERT_EQ(f->d.qpoints.nqpnt, 16);

    const double t = 0.25, kf = 0.35 * std::numbers::pi;
    auto closed = [&](double q) {
        if (q == 0.0) return 1.0 / (2.0 * std::numbers::pi * t * std::sin(kf));
        return std::log(std::abs(std::tan((q / 2 + kf) / 2) / std::tan((q / 2 - kf) / 2))) /
               (4.0 * std::numbers::pi * t * std::sin(q / 2));
    };
    std::vector<double> qx;
    for (int iq = 1; iq <= 16; ++iq) {
        const std::string name = "chi" + flex::zero_padded(iq, 16);
        SCOPED_TRACE(name);
        std::istringstream in(engine::testing::read_file(dir / name));
        std::string line;
        double q[3] = {1, 1, 1}, re = 0, im = 1;
        bool value = false;
        while (std::getline(in, line)) {
            if (line.find("! q-vector") != std::string::npos) std::istringstream(line) >> q[0] >> q[1] >> q[2];
            if (!value && line.rfind(" (", 0) == 0) {
                char c;
                std::istringstream(line) >> c >> re >> c >> im;
                value = true;
            }
        }
        ASSERT_TRUE(value);
        EXPECT_EQ(q[1], 0.0);
        EXPECT_EQ(q[2], 0.0);
        EXPECT_EQ(im, 0.0);
        qx.push_back(q[0]);
        const double ref = closed(2.0 * std::numbers::pi * q[0]);
        // At q = 0 the tetrahedra give the density of states of the mesh
        // cell that holds k_F.
        EXPECT_NEAR(-re / 2, ref, (q[0] == 0.0 ? 5e-4 : 1e-4) * ref) << "qx = " << q[0];
    }
    // The q list is the 16 irreducible points 0, 1/30, ..., 1/2.
    for (int iq = 1; iq <= 16; ++iq) EXPECT_NEAR(qx[static_cast<std::size_t>(iq - 1)], (iq - 1) / 30.0, 1e-6);
}

// The SetLoc step of a chiloc run on the chain: the per-q CHIFILEs of the
// whole q list (here the closed form of the static Lindhard function,
// -2 chi(q), written as the chi step writes them) summed with the q
// weights into q index 0.  With one atom the Bloch phases are 1, so the
// local value is the zone average of -2 chi(q): on the 30-point q mesh the
// trapezoid rule over the 16 irreducible points 0, 1/30, ..., 1/2, whose
// end points stand for one mesh point each and the others for two.
TEST_F(FlexPassSteps, TheLocalSumIsTheZoneAverageOfTheChiFiles) {
    set_up("chiloc+1to16from16",
           "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n ncrl = 1\n<section=corr>\n cstate = X@1::1s\n",
           "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
           " distchi = linear\n<SECTION=FILE>\n outfile = stdout\n");
    ASSERT_EQ(f->d.qpoints.nqpnt, 16);
    const double t = 0.25, kf = 0.35 * std::numbers::pi;
    auto closed = [&](int n) {
        const double q = 2.0 * std::numbers::pi * n / 30.0;
        if (n == 0) return 1.0 / (2.0 * std::numbers::pi * t * std::sin(kf));
        return std::log(std::abs(std::tan((q / 2 + kf) / 2) / std::tan((q / 2 - kf) / 2))) /
               (4.0 * std::numbers::pi * t * std::sin(q / 2));
    };
    double average = 0.0;
    for (int n = 0; n <= 15; ++n) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "<FILE=CHIFILE,INPUT=MODERN>\n<SECTION=CHI0>              ! CHI0(Q,W) DATA:\n"
                      "  %.7f       0.000000       0.000000              ! q-vector\n"
                      "   0.000000                                            ! Frequency\n"
                      "                             cState=X@1::1s         ; cState=X@1::1s        \n"
                      " (%.7f, 0.0000000) !     s          s          s          s    \n",
                      n / 30.0, -2.0 * closed(n));
        write("chi" + flex::zero_padded(n + 1, 16), text);
        average += (n == 0 || n == 15 ? 1.0 : 2.0) / 30.0 * -2.0 * closed(n);
    }
    flexmode::FlexPassState state;
    const auto r = run_until_stop([&] {
        bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
    });
    // A local run stops after SetLoc.
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    EXPECT_NE(r.printed.find("***** SetLoc   finished"), std::string::npos) << r.printed;
    // The stored q weights add up to 2, as the k-point weights do (the
    // spin factor), and the sum is divided by NSPIN = 1.
    double wsum = 0.0;
    for (double w : f->d.qpoints.qwgt) wsum += w;
    EXPECT_NEAR(wsum, 2.0, 1e-12);
    const std::string local = engine::testing::read_file(dir / "chi00");
    const std::size_t at = local.find("\n (");
    ASSERT_NE(at, std::string::npos) << local;
    double re = 0.0, im = 1.0;
    char c = 0;
    std::istringstream(local.substr(at + 2)) >> c >> re >> c >> im;
    EXPECT_NEAR(re, 2.0 * average, 1e-6 * std::abs(average)) << local;
    EXPECT_EQ(im, 0.0);
    EXPECT_NE(local.find("   0.000000       0.000000       0.000000              ! q-vector"), std::string::npos) << local;
}

// A setint run on the chain's s shell (F0 = U = 0.2 Ry, one spin channel):
// the interaction file of each q-point of the range is made from its chi
// file, and the record files are gone afterwards.  Within one spin channel
// of a single orbital the Hartree and exchange parts of U cancel (Pauli),
// so the vertex and the interaction vanish whatever chi0 is.
TEST_F(FlexPassSteps, SetintMakesTheInteractionFromTheChiFile) {
    set_up("setint+1to2from16",
           "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n ncrl = 1\n<section=corr>\n cstate = X@1::1s\n"
           " f0 = 0.2\n",
           "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
           " distchi = linear\n<SECTION=FILE>\n outfile = stdout\n");
    const double chi[2] = {-1.4289901, -1.4412345};
    for (int n = 0; n < 2; ++n) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "<FILE=CHIFILE,INPUT=MODERN>\n<SECTION=CHI0>              ! CHI0(Q,W) DATA:\n"
                      "  %.7f       0.000000       0.000000              ! q-vector\n"
                      "   0.000000                                            ! Frequency\n"
                      "                             cState=X@1::1s         ; cState=X@1::1s        \n"
                      " (%.7f, 0.0000000) !     s          s          s          s    \n",
                      n / 30.0, chi[n]);
        write("chi" + flex::zero_padded(n + 1, 16), text);
    }
    flexmode::FlexPassState state;
    const auto r = run_until_stop([&] {
        bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
    });
    // A file set-up run stops after SetChi.
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    EXPECT_NE(r.printed.find("***** SetChi   finished"), std::string::npos) << r.printed;
    for (int n = 0; n < 2; ++n) {
        const std::string name = "int" + flex::zero_padded(n + 1, 16);
        SCOPED_TRACE(name);
        const std::string text = engine::testing::read_file(dir / name);
        EXPECT_EQ(text.rfind("<FILE=INTFILE,INPUT=MODERN>", 0), 0u) << text;
        EXPECT_NE(text.find(n == 0 ? "   0.000000       0.000000       0.000000              ! q-vector"
                                   : "  0.3333333E-01   0.000000       0.000000              ! q-vector"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(" ( 0.0000000, 0.0000000)!     s          s          s          s"), std::string::npos)
            << text;
    }
    for (const auto& e : fs::directory_iterator(dir / "scr"))
        EXPECT_EQ(e.path().filename().string().find("scr3"), std::string::npos) << e.path();
}

namespace {

// The 3 x 3 block `tag` of the JMAT section of a JEYFILE (or of another
// section), rows x, y, z: of the shell pair `pair` (from 0, in the file's
// order).
std::vector<std::complex<double>> jmat_block(const std::string& text, const std::string& tag, int pair = 0,
                                             const std::string& name = "<SECTION=JMAT>") {
    std::vector<std::complex<double>> out;
    const std::size_t section = text.find(name);
    if (section == std::string::npos) return out;
    std::istringstream in(text.substr(section));
    for (std::string line; std::getline(in, line);) {
        if (line.size() < tag.size() || line.compare(line.size() - tag.size(), tag.size(), tag) != 0) continue;
        if (pair-- > 0) continue;
        std::getline(in, line);  // the column head
        for (int row = 0; row < 3 && std::getline(in, line); ++row) {
            std::istringstream l(line);
            for (int col = 0; col < 3; ++col) {
                char c;
                double re = 0.0, im = 0.0;
                l >> c >> re >> c >> im >> c;
                out.emplace_back(re, im);
            }
        }
        break;
    }
    return out;
}

}  // namespace

// The exchange sum of chijey on the chain with two spins split by a
// constrained on-site field (lda+c, V_up = -0.05 Ry, V_dn = +0.05 Ry): the
// spin torque of the field, T = i[S, H], between the bands at k and k + q
// summed with the static pair weights, K(q) = b^2 sum_k [(f_up(k) -
// f_dn(k+q)) / (e_up(k) - e_dn(k+q)) + (up <-> dn)], b = -0.05 Ry.  The
// oracle (reference/chain_exchange.py) sums the closed-form bands over 2e6
// points.  At q = 0 it is the torque sum rule K(0) = -b0 (n_up - n_dn),
// the field times the moment (the run's Fermi level and the closed form's
// agree to 1e-7 Ry).  The collinear field leaves xx = yy real, no zz and,
// up to the tetrahedra's asymmetry between the two spin orders, no xy.
// JHIFILE holds the same xx by the other road, chi0 of the run's CHIFILE
// records between the torque vertices of the shell.
namespace {

// The chain with two spins split by the constrained field of its shell.
std::string spin_split_ini() {
    std::string ini = engine::testing::read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-chain-chi" / "chain.ini");
    ini.replace(ini.find("lift = Bands"), 12, "lift = SCF");
    ini.replace(ini.find("nspin = 1"), 9, "nspin = 2");
    return ini;
}
// `frame`: further keys of the shell's corr section.
std::string spin_split_hub(const std::string& frame = {}) {
    return "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+c\n ncrl = 1\n format = real\n"
           "<section=corr>\n cstate = X@1::1s\n" +
           frame +
           "<section=vcns>\n cState=X@1::1s\n!     s        REAL,Up-Up\n"
           " -0.0500000  !      s\n!     s        REAL,Dn-Dn\n  0.0500000  !      s\n";
}
// The static chi mesh; `frames`: further keys of the control section.
std::string static_ihi(const std::string& frames = {}) {
    return "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
           " distchi = linear\n" +
           frames + "<SECTION=FILE>\n outfile = stdout\n";
}

}  // namespace

TEST_F(FlexPassSteps, ChijeyGivesTheTorqueSumOfTheSpinSplitChain) {
    set_up("chijey+1to16from16", spin_split_hub(), static_ihi(), spin_split_ini());
    ASSERT_NO_FATAL_FAILURE(run_pass());

    struct Case {
        int iq;
        double K;  // Ry, the oracle
    };
    for (const Case c : {Case{1, -0.0035800}, Case{2, -0.0035967}, Case{9, -0.0051598}, Case{16, -0.0045464}}) {
        const std::string name = "jey" + flex::zero_padded(c.iq, 16);
        SCOPED_TRACE(name);
        const std::string text = engine::testing::read_file(dir / name);
        // The on-site section stands in the file of q index 1 alone.
        EXPECT_EQ(text.find("<SECTION=JNOT>") != std::string::npos, c.iq == 1);
        const std::vector<std::complex<double>> J = jmat_block(text, "!spn-spn");
        ASSERT_EQ(J.size(), 9u) << text;
        EXPECT_NEAR(J[0].real(), c.K, 1e-3 * std::abs(c.K));
        EXPECT_EQ(J[0], J[4]);
        EXPECT_EQ(J[8], std::complex<double>{});
        for (int e : {1, 2, 3, 5, 6, 7}) EXPECT_LT(std::abs(J[static_cast<std::size_t>(e)]), 5e-3 * std::abs(c.K)) << e;
        // Only the spin kind carries the field's torque.
        EXPECT_EQ(jmat_block(text, "!tot-tot"), J);
        const std::string jhi = engine::testing::read_file(dir / ("jhi" + flex::zero_padded(c.iq, 16)));
        const std::vector<std::complex<double>> X = jmat_block(jhi, "! Chi_SS", 0, "<SECTION=JCHI>");
        ASSERT_EQ(X.size(), 9u) << jhi;
        EXPECT_EQ(X[0], J[0]);
        EXPECT_EQ(X[4], J[4]);
    }
}

// The file set-up runs on the exchange files of a chijey run.  setjhi makes
// JHIFILE anew from the run's CHIFILE records and the shell's moment
// vertices: the file chijey wrote, every character.  rotjey carries the
// tensors of JEYFILE from the global frame to the shell's local one, here
// turned by 90 degrees about x: a tensor T becomes R^T T R with R that
// rotation, so the transverse pair xx = yy, zz = 0 of the collinear field
// along z becomes xx = zz, yy = 0; the on-site section (q index 1 alone)
// turns alike, and the other q-points' files hold no on-site section.
TEST_F(FlexPassSteps, SetjhiAndRotjeyWorkOnTheFilesOfAChijeyRun) {
    set_up("chijey+1to2from16", spin_split_hub(), static_ihi(), spin_split_ini());
    ASSERT_NO_FATAL_FAILURE(run_pass()) << "chijey";
    std::vector<std::string> jey, jhi;
    for (int q : {1, 2}) {
        jey.push_back(engine::testing::read_file(dir / ("jey" + flex::zero_padded(q, 16))));
        jhi.push_back(engine::testing::read_file(dir / ("jhi" + flex::zero_padded(q, 16))));
        fs::remove(dir / ("jhi" + flex::zero_padded(q, 16)));
    }

    set_up("setjhi+1to2from16", spin_split_hub(), static_ihi(), spin_split_ini());
    ASSERT_NO_FATAL_FAILURE(run_pass()) << "setjhi";
    for (int q : {1, 2})
        EXPECT_EQ(engine::testing::read_file(dir / ("jhi" + flex::zero_padded(q, 16))), jhi[std::size_t(q - 1)]) << q;

    set_up("rotjey+1to2from16",
           spin_split_hub(" outsys = local\n outaxis = 1.0, 0.0, 0.0\n outangle = 1.5707963267948966\n"),
           static_ihi(" inpsys = global\n outsys = local\n"), spin_split_ini());
    ASSERT_NO_FATAL_FAILURE(run_pass()) << "rotjey";
    // Element (i, j) of a 3 x 3 block at 3 i + j, rows x, y, z; `sense` +1
    // or -1, the two senses of the quarter turn (which one a frame's angle
    // means is the frames' own convention).
    auto turned = [](const std::vector<std::complex<double>>& T, int sense) {
        std::vector<std::complex<double>> X(9);
        const int R[3][3] = {{1, 0, 0}, {0, 0, -sense}, {0, sense, 0}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        X[std::size_t(3 * i + j)] += double(R[a][i] * R[b][j]) * T[std::size_t(3 * a + b)];
        return X;
    };
    auto worst = [](const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b) {
        double w = 0.0;
        for (std::size_t e = 0; e < 9; ++e) w = std::max(w, std::abs(a[e] - b[e]));
        return w;
    };
    for (int q : {1, 2}) {
        SCOPED_TRACE(q);
        const std::string text = engine::testing::read_file(dir / ("jey" + flex::zero_padded(q, 16)));
        EXPECT_EQ(text.find("<SECTION=JNOT>") != std::string::npos, q == 1);
        for (const char* section : {"<SECTION=JMAT>", "<SECTION=JNOT>"}) {
            if (q == 2 && std::string(section) == "<SECTION=JNOT>") continue;
            SCOPED_TRACE(section);
            const auto before = jmat_block(jey[std::size_t(q - 1)], "!tot-tot", 0, section);
            const auto after = jmat_block(text, "!tot-tot", 0, section);
            ASSERT_EQ(before.size(), 9u);
            ASSERT_EQ(after.size(), 9u) << text;
            // (the on-site tensor of a shell without a local density matrix is zero)
            if (std::string(section) == "<SECTION=JMAT>") {
                EXPECT_GT(std::abs(before[4]), 1e-4);
                EXPECT_GT(worst(after, before), std::abs(before[4]) / 2);
                // the small xy of the tetrahedra that tells the two senses apart
                if (q == 2) {
                    EXPECT_GT(std::abs(before[1]), 1e-6);
                }
            }
            EXPECT_LT(std::min(worst(after, turned(before, 1)), worst(after, turned(before, -1))), 2e-7);
        }
    }
}

// The spin-fluctuation lambdas of spflam on the files of getspf and setint
// (the chain with two spins, U = F0 = 0.2 Ry on its s shell, two q-points,
// the static mesh): a getspf file reads back (its norms line held the band
// step's whole table, so the reader took the rest as the q line and stopped
// at the block header).  For one s shell the projection of the spin
// pattern a = (s1 s2 s3 s4) is spfl(a) times the interaction's element:
// W - U of INTFILE in the first row, the antisymmetrised vertex (-U in the
// spin-flip patterns, 0 for equal spins) in the second; the channels are
// Eff = (a_1 + a_7 + a_10 + a_16) / 2, T = (a_1 + a_16) / 2 and S_0 =
// a_4 + a_13 - T.  The lines of a q-point show the harmonic s, the summary
// of s(e) sums the q-points with their weights over NSPIN.  The chain has
// no Fermi-surface pairs at either q: at q = 0 a state pairs with itself
// (f - f = 0, so getspf writes zeros there) and a Fermi surface of two
// points meets its shift by another q nowhere.  The getspf file of q = 0
// is given values of its own before setint and spflam read it.
TEST_F(FlexPassSteps, SpflamPrintsTheLambdasOfTheStoredRecords) {
    const std::string hub =
        "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n ncrl = 1\n<section=corr>\n cstate = X@1::1s\n"
        " f0 = 0.2\n";
    std::string printed;
    for (const char* runmode : {"getspf+1to2from16", "setint+1to2from16", "spflam+1to2from16"}) {
        SCOPED_TRACE(runmode);
        set_up(runmode, hub, static_ihi(), spin_split_ini());
        ASSERT_NO_FATAL_FAILURE(run_pass(&printed));
        if (std::string(runmode).rfind("getspf", 0) != 0) continue;
        // The patterns a collinear chain fills (s1 s2 s3 s4 with s1 = s4 and
        // s2 = s3: 1, 7, 10 and 16 in the file's order, n) get s(e) =
        // 100 + n and s = 200 + n in place of the zeros; the others stay zero.
        std::istringstream in(engine::testing::read_file(dir / "spf01"));
        std::string marked;
        int pattern = 0, values = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("cState=") != std::string::npos) ++pattern;
            if (line.rfind(" ( 0.0000000, 0.0000000) !", 0) == 0 && pattern > 0) {
                ++values;
                if (pattern == 1 || pattern == 7 || pattern == 10 || pattern == 16) {
                    const bool first = line.find("s(e)") != std::string::npos;
                    char number[64];
                    std::snprintf(number, sizeof number, " (%11.7f, 0.0000000)", (first ? 100.0 : 200.0) + pattern);
                    line = number + line.substr(line.find(" !"));
                }
            }
            marked += line + "\n";
        }
        ASSERT_EQ(values, 32) << "getspf's file of q = 0 holds other than zeros:\n" << marked;
        write("spf01", marked);
    }
    using C = std::complex<double>;
    // The first complex number on the line `skip` lines after the first line
    // ending in `tag`.
    auto value = [](const std::string& text, const std::string& tag, int skip = 1) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::size_t end = line.find_last_not_of(' ');
            if (end == std::string::npos || end + 1 < tag.size() || line.compare(end + 1 - tag.size(), tag.size(), tag) != 0)
                continue;
            for (int k = 0; k < skip; ++k) std::getline(in, line);
            std::istringstream l(line);
            char c;
            double re = 0.0, im = 0.0;
            l >> c >> re >> c >> im;
            return C(re, im);
        }
        ADD_FAILURE() << "no line ending in " << tag;
        return C{};
    };
    auto row = [](const std::string& text, const std::string& tag) {
        std::vector<C> out;
        const std::size_t at_tag = text.find(tag);
        if (at_tag == std::string::npos) return out;
        std::istringstream l(text.substr(text.rfind('\n', at_tag) + 1, at_tag));
        char c;
        double re = 0.0, im = 0.0;
        for (int k = 0; k < 5 && (l >> c >> re >> c >> im >> c); ++k) out.emplace_back(re, im);
        return out;
    };
    const std::string spf = engine::testing::read_file(dir / "spf01"), wint = engine::testing::read_file(dir / "int01");
    const double U = 0.2, w1 = f->d.qpoints.qwgt.at(0) / 2.0;
    struct Case {
        const char* tag;
        int layer;     // 1 s(e), 2 s
        double scale;  // the q weight over NSPIN in the summary
    };
    for (const Case c : {Case{"!Weff,WTm,WTz,WTp,WS", 2, 1.0}, Case{"! <Y(W-U)Y>/<YY>", 1, w1}}) {
        SCOPED_TRACE(c.tag);
        auto a = [&](const char* spins, bool fluctuation) {
            const C s = value(spf, spins, c.layer);
            if (fluctuation) return s * value(wint, spins);
            const bool flip = std::string(spins) == "! Up-Dn Dn-Up" || std::string(spins) == "! Dn-Up Up-Dn";
            return s * (flip ? -U : 0.0);
        };
        for (const bool fluctuation : {true, false}) {
            const std::string tag =
                fluctuation ? c.tag : (c.layer == 2 ? "!Ueff,UTm,UTz,UTp,US" : "! <Y( U )Y>/<YY>");
            const std::vector<C> got = row(printed, tag);
            ASSERT_EQ(got.size(), 5u) << tag << "\n" << printed;
            const C a1 = a("! Up-Up Up-Up", fluctuation), a16 = a("! Dn-Dn Dn-Dn", fluctuation);
            const C a7 = a("! Up-Dn Dn-Up", fluctuation), a10 = a("! Dn-Up Up-Dn", fluctuation);
            const C a4 = a("! Dn-Dn Up-Up", fluctuation), a13 = a("! Up-Up Dn-Dn", fluctuation);
            const C T = (a1 + a16) / 2.0;
            const C expected[5] = {(a1 + a7 + a10 + a16) / 2.0, T, T, T, a4 + a13 - T};
            EXPECT_GT(std::abs(expected[0]), 1.0);
            for (int k = 0; k < 5; ++k)
                EXPECT_LT(std::abs(got[std::size_t(k)] - c.scale * expected[k]), 2e-6 * std::abs(c.scale * expected[0]))
                    << tag << " column " << k;
        }
    }
}

namespace {

// The ferromagnetic two-sublattice chain: A at 0 and B at a/2, one s
// orbital each, the hopping t = -0.25 Ry to the two neighbours, on both
// sites the constrained spin field -(Delta/2) sigma_z, two electrons per
// cell (the up bands full, the down bands empty).
const char* const kAbIni = R"(<FILE=INIFILE, INPUT=MODERN, TRACE=FALSE>
<section=head>
title = two-sublattice chain
<section=ctrl>
lift = SCF
lmto = Screened
fulpot = FTB
lgroup = Find
<section=exch>
lda = Vosko
lsd = auto
<section=iter>
niter1 = 1
<section=main>
natom = 2
nsort = 2
nspin = 2
norbs = 1
par0 = 2.0
vv0 = 1.0
is(:) = 1 2
rcls = 1.05
<section=sort>
name = A
znuc = 1
smts = ?
sasa = ?
lmaxv = 1
lmaxt = 1
rloc = 1.05
<section=sort>
name = B
znuc = 1
smts = ?
sasa = ?
lmaxv = 1
lmaxt = 1
rloc = 1.05
<section=ffts>
kfrm = find
chem = 0.0
temp = 0.0
ndiv(:) = 60 1 1
)";
const char* const kAbStr = R"(<FILE=STRFILE,INPUT=MODERN>
 <SECTION=HEDS>          ! STRUCTURE TITLE:
  slabl=two-sublattice chain
 <SECTION=CTRS>          ! CONTROL STRUCTURE:
  natom=2                ! # of atoms
  btoa= 2.00000          ! b over a ratio
  ctoa= 3.00000          ! c over a ratio
  icrd=1                 ! controls coordinate system
  iang=0                 ! controls angles between A,B,C
  nvecs=500              ! # of structure vectors
  evald= 1.00000         ! Evalds splitting parameter
 <SECTION=TRAN>          ! PRIMITIVE TRANSLATIONS:
  1, 0, 0
  0, 1, 0
  0, 0, 1
 <SECTION=BASS>          ! BASIS ATOMS :
  0, 0, 0
  1/2, 0, 0
 <SECTION=SYMM>          ! SYMMETRY GROUP:
  rsys=C                 ! (C)ubic or (H)exagonal system
)";
const char* const kAbHop = R"(<FILE=HOPFILE,INPUT=MODERN>
<section=ctrl>
 scheme = Electrons
 hopmod = hopp
 format = Real
 ntbs = 2
 fill = 2.0
<section=tbas>
 hstate = A@1::0s
<section=tbas>
 hstate = B@2::0s
<section=hopp>
 nhop = 3

 A@1::0s{s} | B@2::0s{s} | 0.5, 0.0, 0.0 | -0.25 | 0.0
 A@1::0s{s} | A@1::0s{s} | 0.0, 0.0, 0.0 | 0.0 | 1.0
 B@2::0s{s} | B@2::0s{s} | 0.0, 0.0, 0.0 | 0.0 | 1.0
)";

std::string ab_hub(double half_delta) {
    char v[64];
    std::snprintf(v, sizeof v, "%.7f", half_delta);
    std::string text = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+c\n ncrl = 2\n format = real\n";
    for (const char* s : {"A@1::1s", "B@2::1s"}) text += std::string("<section=corr>\n cstate = ") + s + "\n";
    text += "<section=vcns>\n";
    for (const char* s : {"A@1::1s", "B@2::1s"})
        text += std::string(" cState=") + s + "\n!     s        REAL,Up-Up\n -" + v + "  !      s\n!     s        REAL,Dn-Dn\n  " +
                v + "  !      s\n";
    return text;
}

}  // namespace

// The force theorem on that chain: turning the field of sublattice B
// rigidly by theta changes the band energy by E''(0) theta^2 / 2, and
// E''(0) = -K_AB(q = 0), the transverse exchange sum between the
// sublattices (the row sum rule K_BB + K_BA = <[S_y, [S_y, H_B]]> = b m
// takes out the on-site terms; b = -Delta/2, m = 1 per site).  The oracle
// (reference/ab_chain_rotation.py) diagonalises the turned chain on 4000
// points and differentiates E(theta): per bond -1.139 t^2/Delta at Delta =
// 10|t| and -1.008 t^2/Delta at 40|t| (the superexchange t^2/Delta in the
// limit; the ferromagnet is unstable).
TEST_F(FlexPassSteps, GetjeyOnTheTwoSublatticeChainIsTheCurvatureOfTheTurnedBandEnergy) {
    struct Case {
        double ratio;  // Delta / |t|
        double kab;    // -E''(0), Ry per cell
    };
    for (const Case c : {Case{10.0, 0.0569309}, Case{40.0, 0.0125945}}) {
        SCOPED_TRACE("Delta = " + std::to_string(c.ratio) + " |t|");
        case_name = "ab";
        write("ab.ini", kAbIni);
        write("ab.str", kAbStr);
        write("ab.hop", kAbHop);
        const double half = c.ratio * 0.25 / 2.0;
        write("ab.hub", ab_hub(half));
        write("ab.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
                        " distchi = linear\n<SECTION=FILE>\n outfile = stdout\n");
        write("ab.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) = 1 1 1\n nqpnt = 0\n");
        fs::create_directories(dir / "scr");
        fs::remove(dir / "jey1");
        run = std::make_unique<zivazo::RunState>();
        f = std::make_unique<flexmode::FlexRun>();
        prepare(*run, "ini+str+hop+hub+ihi+pnt", "getjey+1to1from1");
        const auto setup = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
        ASSERT_FALSE(setup.stopped) << setup.message << "\n" << setup.printed;
        flexmode::FlexPassState state;
        const auto r = run_until_stop([&] {
            bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
        });
        ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
        const std::string text = engine::testing::read_file(dir / "jey1");
        // The blocks of the shell pairs (A, A), (A, B), (B, A), (B, B).
        std::vector<std::vector<std::complex<double>>> pairs;
        for (int p = 0; p < 4; ++p) {
            pairs.push_back(jmat_block(text, "!spn-spn", p));
            ASSERT_EQ(pairs.back().size(), 9u) << text;
        }
        EXPECT_NEAR(pairs[1][0].real(), c.kab, 1e-5 * c.kab);
        EXPECT_EQ(pairs[1][0], pairs[2][0]);
        EXPECT_EQ(pairs[1][0], pairs[1][4]);
        EXPECT_NEAR(-pairs[1][0].real() / 2.0 / (0.0625 / (c.ratio * 0.25)),
                    c.ratio == 10.0 ? -1.139 : -1.008, 1e-3);
        // The row sum rule: K_AA + K_AB = b m = -Delta/2.
        EXPECT_NEAR(pairs[0][0].real() + pairs[1][0].real(), -half, 1e-6 * half);
    }
}

namespace {

// The half-metallic ferromagnet on the bcc lattice (a = 2 bohr): one s
// orbital per site, the hoppings t1 = -0.05 Ry to the eight neighbours at
// a(1/2, 1/2, 1/2) and t2 = -0.02 Ry to the six at a(1, 0, 0), on every
// site the constrained spin field -b0 sigma_z with b0 = 0.6 Ry, wider than
// the band (0.8 Ry), and 0.6 electrons per site: the up band is partly
// filled and the down band empty.
const char* const kBccIni = R"(<FILE=INIFILE, INPUT=MODERN, TRACE=FALSE>
<section=head>
title = bcc half-metal
<section=ctrl>
lift = SCF
lmto = Screened
fulpot = FTB
lgroup = Find
<section=exch>
lda = Vosko
lsd = auto
<section=iter>
niter1 = 1
<section=main>
natom = 1
nsort = 1
nspin = 2
norbs = 1
par0 = 2.0
vv0 = 1.0
is(:) = 1
rcls = 1.05
<section=sort>
name = X
znuc = 1
smts = ?
sasa = ?
lmaxv = 1
lmaxt = 1
rloc = 1.05
<section=ffts>
kfrm = find
chem = 0.0
temp = 0.0
ndiv(:) = 16 16 16
)";
const char* const kBccStr = R"(<FILE=STRFILE,INPUT=MODERN>
 <SECTION=HEDS>          ! STRUCTURE TITLE:
  slabl=bcc half-metal
 <SECTION=CTRS>          ! CONTROL STRUCTURE:
  natom=1                ! # of atoms
  btoa= 1.00000          ! b over a ratio
  ctoa= 1.00000          ! c over a ratio
  icrd=1                 ! controls coordinate system
  iang=0                 ! controls angles between A,B,C
  nvecs=500              ! # of structure vectors
  evald= 1.00000         ! Evalds splitting parameter
 <SECTION=TRAN>          ! PRIMITIVE TRANSLATIONS:
  -0.5, 0.5, 0.5
  0.5, -0.5, 0.5
  0.5, 0.5, -0.5
 <SECTION=BASS>          ! BASIS ATOMS :
  0, 0, 0
 <SECTION=SYMM>          ! SYMMETRY GROUP:
  rsys=C                 ! (C)ubic or (H)exagonal system
)";
const char* const kBccHop = R"(<FILE=HOPFILE,INPUT=MODERN>
<section=ctrl>
 scheme = Electrons
 hopmod = hopp
 format = Real
 ntbs = 1
 fill = 0.6
<section=tbas>
 hstate = X@1::0s
<section=hopp>
 nhop = 3

 X@1::0s{s} | X@1::0s{s} | 0.0, 0.0, 0.0 |  0.0  | 1.0
 X@1::0s{s} | X@1::0s{s} | 0.5, 0.5, 0.5 | -0.05 | 0.0
 X@1::0s{s} | X@1::0s{s} | 1.0, 0.0, 0.0 | -0.02 | 0.0
)";
const char* const kBccHub = R"(<FILE=HUBFILE,INPUT=MODERN>
<section=ctrl>
 scheme = lda+c
 ncrl = 1
 format = real
<section=corr>
 cstate = X@1::1s
<section=vcns>
 cState=X@1::1s
!     s        REAL,Up-Up
 -0.6000000  !      s
!     s        REAL,Dn-Dn
  0.6000000  !      s
)";

// The q-point of a JEYFILE (units 2 pi / a): the line after the section head.
std::vector<double> jey_q(const std::string& text) {
    std::istringstream in(text.substr(text.find("<SECTION=JMAT>")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream l(line);
    std::vector<double> q(3);
    l >> q[0] >> q[1] >> q[2];
    return q;
}

}  // namespace

// getjey on the bcc half-metal, every irreducible point of a 4 x 4 x 4
// q-mesh: the torque sum K(q) = b0^2 sum_k f_up(k) [1 / (e_up(k) -
// e_dn(k+q)) + 1 / (e_up(k) - e_dn(k-q))] of the three-dimensional zone,
// whose q dependence gives the exchange of the first shells (to leading
// order J_R = -t_R^2 / (4 b0)).  The oracle (reference/bcc_exchange.py)
// sums the same expression on a 200^3 mesh.  The sums of the run go over
// the irreducible k-points of each q-point's own little group with the
// tetrahedron pair weights of the 16^3 mesh, whose error falls as the
// square of the mesh step (3 % of K(q) - K(0) here, 0.8 % on 32^3 points,
// always toward the oracle): the test holds K(q) - K(0) to 4 % and the sum
// rule K(0) = -b0 m to 1e-6.  A sum over the wrong k-points of a q-point's
// little group, or a lost spin-flip pair, is off by far more.
TEST_F(FlexPassSteps, GetjeyOnTheBccHalfMetalIsTheTorqueSumOfTheZone) {
    case_name = "bcc";
    write("bcc.ini", kBccIni);
    write("bcc.str", kBccStr);
    write("bcc.hop", kBccHop);
    write("bcc.hub", kBccHub);
    write("bcc.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n wmaxchi = 0.0\n"
                     " distchi = linear\n<SECTION=FILE>\n outfile = stdout\n");
    write("bcc.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) = 4 4 4\n nqpnt = 0\n");
    fs::create_directories(dir / "scr");
    run = std::make_unique<zivazo::RunState>();
    f = std::make_unique<flexmode::FlexRun>();
    prepare(*run, "ini+str+hop+hub+ihi+pnt", "getjey+1to8from8");
    const auto setup = run_until_stop([&] { flexmode::CHI_SETUP(*run, *f); });
    ASSERT_FALSE(setup.stopped) << setup.message << "\n" << setup.printed;
    flexmode::FlexPassState state;
    const auto r = run_until_stop([&] {
        bandmode::FLX_FTBSCF(*run, f->task.TASK_CODE, flexmode::ftb_pass_steps(*run, *f, state));
    });
    ASSERT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    struct Case {
        double q[3];  // 2 pi / a
        double K;     // Ry, the oracle on 240^3 points
    };
    const Case cases[] = {{{0, 0, 0}, -0.36},           {{0, 0.25, 0.25}, -0.3550486},   {{0, 0.5, 0.5}, -0.3483493},
                          {{0.25, 0.25, 0.5}, -0.3470320}, {{0.5, 0.5, 0.5}, -0.3456315}, {{0.5, 1, 1}, -0.3462824},
                          {{0.75, 0.75, 1}, -0.3359874}, {{1, 1, 1}, -0.3246090}};
    for (int iq = 1; iq <= 8; ++iq) {
        const Case& c = cases[iq - 1];
        SCOPED_TRACE("q index " + std::to_string(iq));
        const std::string text = engine::testing::read_file(dir / ("jey" + flex::zero_padded(iq, 8)));
        const std::vector<double> q = jey_q(text);
        for (int x = 0; x < 3; ++x) ASSERT_NEAR(q[static_cast<std::size_t>(x)], c.q[x], 1e-6) << text;
        const std::vector<std::complex<double>> J = jmat_block(text, "!spn-spn");
        ASSERT_EQ(J.size(), 9u) << text;
        EXPECT_EQ(J[0], J[4]);
        EXPECT_EQ(J[0].imag(), 0.0);
        EXPECT_EQ(J[8], std::complex<double>{});
        if (iq == 1) {
            // The sum rule: the field times the moment, -0.6 Ry x 0.6.
            EXPECT_NEAR(J[0].real(), c.K, 1e-6);
        } else {
            // The linear tetrahedra of 16^3 points leave 3 % of K(q) - K(0)
            // (0.8 % on 32^3 points).
            EXPECT_NEAR(J[0].real() - cases[0].K, c.K - cases[0].K, 0.04 * (c.K - cases[0].K));
        }
    }
}
