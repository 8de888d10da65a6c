/*
 * Runs MAG_STORAGE on real files in a temporary directory and checks the names it builds, the
 * files it deletes, the mode it settles on and what a restart takes from stored headers. The
 * fixture fills the run state, grids and response settings before each test; store() then makes
 * the call and hands back whether it stopped, with its message and printed text. The call writes
 * into the control and settings objects as well as the file record, so a test that calls store()
 * repeatedly has to put back the values its next case starts from.
 */
#include <gtest/gtest.h>

#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/magnon_storage.h"
#include "lrt_chi/record_stream.h"

#include <array>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using namespace supercond;

class MagnonStorage : public ::testing::Test {
public:
    void SetUp() override {
        // Process id and test name together keep the directories of tests running at the same time
        // apart.
        dir = fs::temp_directory_path() / ("magnon_storage_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "scratch");
        zivazo::SET_DEFAULTS(run.files);
        zivazo::INIT_FILE_GROUPS(run.files);
        // The slash belongs to the value: scratch names are expected to be SCRATCH_DIR with
        // "case.scr01..." appended directly.
        run.files.SCRATCH_DIR = (dir / "scratch").string() + "/";
        run.project = (dir / "case").string();
        run.INPINFO = "ini+str+lrt";
        run.INPINFO.resize(130, ' ');
        ini.ndiv = {4, 4, 4};
        // Each division is a whole multiple of ndiv (8/4 = 2, 8/4 = 2, 12/4 = 3);
        // ShellFilesOutputAndLimits breaks this to provoke the stop on incommensurate grids.
        ini.weight_mesh = {8, 8, 12};
        lrt.scheme = LRT_MAGNONS;
        lrt.nptb = 2;
        lrt.mymin = -1;
        lrt.mymax = 2;
        // One letter for each value from mymin to mymax: -1 is m, 0 is n, 1 is p, 2 is v. The
        // letter ends the names of a pair's files.
        lrt.mylabel = {'m', 'n', 'p', 'v'};
        lrt.plzshl = 0;
        lrt.plzmax = 2;
        auto& t = lrt.iter;
        t.mymin = -1;
        t.ncomp = 4;
        t.nptb = 2;
        // Eight entries, four components for each of two perturbations, with the component running
        // fastest: (m,1) is entry 0, (n,1) entry 1 and (m,2) entry 4. A zero means that the pair
        // is not computed.
        t.niter = {5, 5, 0, 0, 5, 0, 0, 0};  // (m,1) (n,1) (m,2)
        t.admix.assign(8, {0.6, 0.6, 0.6, 0.6});
        t.adspin.assign(8, {0.2, 0.2, 0.2, 0.2});
        t.ibroy.assign(8, 0);
        lrt.wgtfile = (dir / "wgt").string();
        lrt.eeifile = (dir / "eei").string();
        lrt.drofiles = {(dir / "dro").string()};
        lrt.dpsfiles = {(dir / "dps").string()};
        lrt.dsvfiles = {(dir / "dsv").string()};
        lrt.dpvfiles = {(dir / "dpv").string()};
        lrt.plzfiles = {(dir / "plz").string()};
        lrt.plsfiles = {(dir / "pls").string()};
        lrt.outfile = (dir / "out").string();
        // These three strings make up the name endings: "out" with q-vector 1, frequency 0 and
        // letters mn becomes out1w0mn.
        c.Qvector = "1";
        c.OmegaHi = "0";
        c.task_letters = "mn";
    }
    void TearDown() override {
        if (run.outfile.is_open()) run.outfile.close();
        fs::remove_all(dir);
    }
    // One character is enough for tests of existence, but it is no valid header, which
    // ModeDecisions uses to make a restart check fail.
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    engine::testing::Stopped store(int mode) {
        c.MODE = mode;
        // A fresh record keeps names and flags of an earlier call from satisfying the expectations
        // on this one.
        f = MagnonFiles{};
        auto s = run_until_stop([&] { MAG_STORAGE(run, c, ini, lrt, f); });
        if (run.outfile.is_open()) run.outfile.close();
        return s;
    }

    fs::path dir;
    zivazo::RunState run;
    zivazo::IniSettings ini;
    LinearResponseSettings lrt;
    MagnonControl c;
    MagnonFiles f;
};

TEST_F(MagnonStorage, NamesOfAFreshStart) {
    touch(dir / "out1w0mn");
    touch(dir / "scratch" / "case.scr01q1w0mn");
    // Carries a further ending after the scratch name of this run; it has to be deleted along with
    // the plain name, while the file of q-point 2 stays.
    touch(dir / "scratch" / "case.scr01q1w0mnp2m");
    touch(dir / "scratch" / "case.scr01q2w0mn");  // another q-point
    const auto s = store(1);
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_EQ(f.wgt, (dir / "wgt1w0").string());
    EXPECT_EQ(f.out, (dir / "out1w0mn").string());
    // Pair (m, 2) puts its perturbation after the q-vector and its letter last: dro + 1 + p2 + w0
    // + m.
    EXPECT_EQ(f.dro[lrt.iter.at(-1, 2)], (dir / "dro1p2w0m").string());
    EXPECT_TRUE(f.dro[lrt.iter.at(0, 2)].empty());  // not computed: not named
    EXPECT_EQ(f.scratch[0], run.files.SCRATCH_DIR + "case.scr01q1w0mn");
    EXPECT_FALSE(fs::exists(dir / "scratch" / "case.scr01q1w0mn"));
    EXPECT_FALSE(fs::exists(dir / "scratch" / "case.scr01q1w0mnp2m"));
    EXPECT_TRUE(fs::exists(dir / "scratch" / "case.scr01q2w0mn"));
    EXPECT_NE(s.printed.find("out1w0mn DELETED !"), std::string::npos);
    EXPECT_EQ(f.WGTFLAG, 1);
    EXPECT_EQ(f.EEIFLAG, 0);
    // With plzshl = 0 the PLZFILE is neither flagged nor mentioned in the output.
    EXPECT_EQ(f.PLZFLAG, 0);
    EXPECT_EQ(s.printed.find("PLZFILE"), std::string::npos);
    // Mixing 0.6: bounds 0.3 and 1.0; the magnetization bounds are its value.
    const auto& a = lrt.iter.admix[0];
    EXPECT_DOUBLE_EQ(a[2], 0.3);
    EXPECT_DOUBLE_EQ(a[3], 1.0);
    EXPECT_DOUBLE_EQ(lrt.iter.adspin[0][2], 0.2);
    EXPECT_DOUBLE_EQ(lrt.iter.adspin[0][3], 0.2);
    EXPECT_EQ(lrt.iter.ibroy[0], 1);

    // Blank task letters add nothing.
    c.task_letters = "          ";
    ASSERT_FALSE(store(1).stopped);
    EXPECT_EQ(f.out, (dir / "out1w0").string());
    EXPECT_EQ(f.scratch[0], run.files.SCRATCH_DIR + "case.scr01q1w0");
}

// Each case lists the files present before the call and expects either a stop with a given text or
// a run that goes on, plus the mode left in the control. Mode 2 falls back to 1 when no DROFILE of
// a computed pair exists, and the checks of mode 1 then apply: a leftover DPSFILE alone still
// stops the run.
TEST_F(MagnonStorage, ModeDecisions) {
    struct Case {
        int mode;
        std::vector<std::string> present;
        const char* says;  // "" when the run goes on
        int mode_after;
    };
    const Case cases[] = {
        {1, {"dro1p1w0m"}, "<STORAGE>:: DROFILE EXIST, DELETE IT !", 1},
        {1, {"dro1p1w0v"}, "", 1},  // a pair that is not computed is not looked at
        {2, {}, "", 1},
        {2, {"dps1p1w0n"}, "<STORAGE>:: DPSFILE EXIST, DELETE IT !", 1},
        // a stored density that is no DROFILE stops the restart check, naming it
        {2, {"dro1p1w0m", "dps1p1w0m"}, "dro1p1w0m does not fit the run", 2},
        {5, {"eei1w0"}, "<STORAGE>:: EEIFILE EXIST, DELETE IT !", 5},
    };
    for (const Case& k : cases) {
        // Clears what the previous case and its call left behind. The scratch directory is not a
        // regular file and so survives for the next call.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) fs::remove(e.path());
        for (const auto& name : k.present) touch(dir / name);
        const auto s = store(k.mode);
        const std::string says = k.says;
        EXPECT_EQ(s.stopped, !says.empty()) << k.mode << ": " << s.message;
        if (!says.empty()) {
            // The text may arrive in the stop message or in the printed output, so both are
            // searched.
            EXPECT_NE((s.message + s.printed).find(says), std::string::npos) << s.message << s.printed;
        }
        EXPECT_EQ(c.MODE, k.mode_after) << k.mode;
        if (k.mode == 2 && k.present.empty()) {
            EXPECT_NE(s.printed.find("<STORAGE>:: DROFILE DOES NOT EXIST, MODE IS SET TO ONE"), std::string::npos);
            EXPECT_EQ(s.printed.find("DPSFILE"), std::string::npos);
        }
    }
}

// A DROFILE header as the response-file handler writes it: the counts of
// the run (no atoms, no sorts, one spin block), q, the iteration state.
void write_drofile(const fs::path& path, int natom, double required, std::array<double, 6> mixing,
                   std::array<std::complex<double>, 4> residual) {
    // The order of the puts is the layout of the header, so it must change together with the code
    // that reads it. The explicit int32 fixes the width of the integers.
    lrt_chi::RecordWriter w;
    w.begin();
    // The fixture's run has no atoms, so natom = 0 matches it and natom = 1 produces the mismatch
    // stop.
    for (int v : {natom, 0, 1, 1}) w.put<std::int32_t>(v);
    for (double v : {0.0, 0.0, 0.0}) w.put(v);
    w.put<std::int32_t>(5);
    w.put(required);
    for (int v : {0, 0, 0}) w.put<std::int32_t>(v);
    for (double v : mixing) w.put(v);
    for (const auto& v : residual) w.put(v);
    w.end();
    w.begin();
    w.end();
    w.save(path);
}

// A restart reads every computed pair's stored header: a pair whose stored
// residual is within its required accuracy is not computed again, each
// pair starts from its stored mixing bounds; the eeimat run only reports.
TEST_F(MagnonStorage, RestartTakesOverTheStoredDensities) {
    lrt.outfile = "STDOUT";
    auto& t = lrt.iter;
    // The same accuracy that the test writes into the headers: 5e-7 lies within it, 2e-6 does not.
    t.epsrho.assign(8, 1e-6);
    t.counter1.assign(8, 0);
    struct Case {
        int mode;
        double residual;      // of pair (m, 1); pair (n, 1) stays above its accuracy
        int natom;            // the count the file was written for
        const char* says;     // a stop, "" when the run goes on
        int niter_m1;         // Niter of (m, 1) afterwards
        double admix_m1;      // its density mixing in use afterwards
    };
    // The stored bounds of (m, 1) are 0.1 and 0.4, and a restart in mode 2 begins at their mean,
    // 0.25. Mode 3 keeps the 0.6 of the settings even though 5e-7 is within the accuracy.
    const Case cases[] = {
        {2, 5e-7, 0, "", 0, 0.25},
        {2, 2e-6, 0, "", 5, 0.25},
        {3, 5e-7, 0, "", 5, 0.6},   // update: bounds and Niter stay
        {2, 5e-7, 1, " # OF ATOMS MISMATCH IN <DROFILE>", 5, 0.6},
    };
    for (const auto& k : cases) {
        // The call overwrites these settings. Without the reset the second case would find (m, 1)
        // already at zero iterations from the first and no longer treat it as computed.
        t.niter = {5, 5, 0, 0, 5, 0, 0, 0};
        t.admix.assign(8, {0.6, 0.6, 0.6, 0.6});
        t.adspin.assign(8, {0.2, 0.2, 0.2, 0.2});
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) fs::remove(e.path());
        write_drofile(dir / "dro1p1w0m", k.natom, 1e-6, {0.1, 0.4, 0.3, 0.5, 0.2, 0.6}, {std::complex<double>(k.residual, 0), 0, 0, 0});
        // The residual has magnitude 5e-5, above 1e-6, so (n, 1) keeps its 5 iterations in the
        // cases that go on.
        write_drofile(dir / "dro1p1w0n", k.natom, 1e-6, {0.2, 0.6, 0.3, 0.5, 0.2, 0.6}, {std::complex<double>(3e-5, 4e-5), 0, 0, 0});
        touch(dir / "dps1p1w0m");
        touch(dir / "dps1p1w0n");
        touch(dir / "dps2p1w0m");
        touch(dir / "dro2p1w0m");
        if (k.natom == 0) fs::remove(dir / "dro2p1w0m");  // pair (m, 2) has none: nothing to read
        if (k.natom == 0) fs::remove(dir / "dps2p1w0m");
        const auto s = store(k.mode);
        EXPECT_EQ(s.stopped, std::string(k.says) != "") << k.mode << " " << s.message;
        if (s.stopped) {
            EXPECT_EQ(s.message, k.says);
            // After a stop only the message counts; the expected Niter and mixing apply to runs
            // that go on.
            continue;
        }
        EXPECT_EQ(t.niter[t.at(-1, 1)], k.niter_m1) << k.mode << " " << k.residual;
        EXPECT_EQ(t.niter[t.at(0, 1)], 5);
        EXPECT_DOUBLE_EQ(t.admix[t.at(-1, 1)][0], k.admix_m1);
        if (k.mode == 2) {
            EXPECT_DOUBLE_EQ(t.admix[t.at(-1, 1)][2], 0.1);
            EXPECT_DOUBLE_EQ(t.admix[t.at(-1, 1)][3], 0.4);
            // Both 0.3 with 0.5 and 0.2 with 0.6 average to 0.4, so the spin mixing in use is
            // again a mean of stored bounds, replacing the 0.2 set above.
            EXPECT_DOUBLE_EQ(t.adspin[t.at(0, 1)][0], 0.4);
            EXPECT_DOUBLE_EQ(t.admix[t.at(0, 1)][0], 0.4);
            EXPECT_EQ(t.residual[t.at(0, 1)][0], std::complex<double>(3e-5, 4e-5));
        }
        // one line per pair read; |3e-5 + 4e-5 i| = 5e-5
        const std::string m1 = std::string(" Accuracy reached=") + (k.residual < 1e-6 ? " 0.50E-06" : " 0.20E-05") +
                               "; required= 0.10E-05; Niter set to " + (k.niter_m1 == 0 ? "  0" : "  5") + " for " +
                               (dir / "dro1p1w0m").string();
        // Numbers are printed with a mantissa below one, so 5e-7 reads 0.50E-06, and Niter fills
        // three columns. The line is expected in mode 3 too, where nothing is taken over.
        EXPECT_NE(s.printed.find(m1), std::string::npos) << s.printed;
        EXPECT_NE(s.printed.find(" Accuracy reached= 0.50E-04; required= 0.10E-05; Niter set to   5 for "), std::string::npos)
            << s.printed;
    }
}

TEST_F(MagnonStorage, ShellFilesOutputAndLimits) {
    lrt.plzshl = 1;
    lrt.outfile = "STDOUT";
    // Only the PLSFILE exists beforehand, which separates the two flag values: 1 for a file that
    // will be made, 2 for one that exists and will be checked.
    touch(dir / "pls1g2");
    auto s = store(1);
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_EQ(f.OUTFLAG, 0);
    EXPECT_EQ(f.PLZFLAG, 1);
    EXPECT_EQ(f.PLSFLAG, 2);
    EXPECT_EQ(f.plz[1], (dir / "plz1g2").string());
    EXPECT_NE(s.printed.find("<STORAGE>:: PLZFILE DOES NOT EXIST, WILL BE MADE"), std::string::npos);
    EXPECT_NE(s.printed.find("<STORAGE>:: PLSFILE  EXIST, WILL BE CHECKED"), std::string::npos);
    // 10 is no multiple of the 4 divisions in ndiv.
    ini.weight_mesh = {8, 8, 10};
    s = store(1);
    EXPECT_NE(s.message.find(" Incommensurate k-point grids"), std::string::npos);
    // The grid is made commensurate again so that the next stop comes from the limit and not from
    // the mesh.
    ini.weight_mesh = {8, 8, 12};
    lrt.plzmax = 1000;
    EXPECT_NE(store(1).message.find("<MAG_STORAGE>:: IPLZ>999 NOT ASSUMED"), std::string::npos);
    // plzmax is still 1000 here, yet the stop must name NPTB, so that limit has to be tested
    // before the one on IPLZ.
    lrt.nptb = 1000;
    EXPECT_NE(store(1).message.find("<MAG_STORAGE>:: NPTB>999 NOT ASSUMED"), std::string::npos);
}

}  // namespace
