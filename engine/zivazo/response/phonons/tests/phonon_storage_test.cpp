#include <gtest/gtest.h>

#include "lrt_chi/completion_mark.h"
#include "lrt_chi/record_stream.h"

#include "engine/testing/run_until_stop.h"
#include "phonons/phonon_storage.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/linear_response_settings.h"

#include <array>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using namespace phonons;

class PhononStorage : public ::testing::Test {
public:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("phonon_storage_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "scratch");
        ini = zivazo::IniSettings{};  // the table of refused set-ups calls SetUp once per case
        zivazo::SET_DEFAULTS(run.files);
        zivazo::INIT_FILE_GROUPS(run.files);
        run.files.SCRATCH_DIR = (dir / "scratch").string() + "/";
        run.project = (dir / "case").string();
        run.INPINFO = "ini+str+lrt";
        run.INPINFO.resize(130, ' ');
        ini.natom = 2;
        ini.ndiv = {4, 4, 4};
        ini.weight_mesh = {8, 8, 12};
        lrt.plzshl = 0;
        lrt.plzmax = 3;
        lrt.outfile = "out";
        lrt.wgtfile = (dir / "wgt").string();
        lrt.phnfile = (dir / "phn").string();
        lrt.epifile = (dir / "epi").string();
        lrt.drofiles = {(dir / "dro").string()};
        lrt.dpsfiles = {(dir / "dps").string()};
        lrt.dsvfiles = {(dir / "dsv").string()};
        lrt.dpvfiles = {(dir / "dpv").string()};
        lrt.plzfiles = {(dir / "plz").string()};
        lrt.plsfiles = {(dir / "pls").string()};
        lrt.outfile = (dir / "out").string();
        c.QVEC = "3";
        c.TASKLBL = "a1m";
        ptb = {2, std::vector<int>(6, 0)};
        ptb.at(-1, 1) = 4;
    }
    void TearDown() override {
        if (run.outfile.is_open()) run.outfile.close();
        fs::remove_all(dir);
    }
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    engine::testing::Stopped store(int mode) {
        c.MODE = mode;
        f = PhononFiles{};
        auto s = run_until_stop([&] { PHN_STORAGE(run, c, ini, lrt, ptb, f); });
        if (run.outfile.is_open()) run.outfile.close();
        return s;
    }

    fs::path dir;
    zivazo::RunState run;
    zivazo::IniSettings ini;
    supercond::LinearResponseSettings lrt;
    PhononControl c;
    PerturbationTable ptb;
    PhononFiles f;
};

TEST_F(PhononStorage, NamesAndFlagsOfAFreshStart) {
    touch(dir / "out3a1m");
    touch(dir / "scratch" / "case.scr07q3a1m");
    touch(dir / "scratch" / "case.scr07q4a1m");  // another q-point: left alone
    const auto s = store(1);
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_EQ(f.wgt, (dir / "wgt3").string());
    EXPECT_EQ(f.phn, (dir / "phn3").string());
    EXPECT_EQ(f.WGTFLAG, 1);
    EXPECT_EQ(f.PHNFLAG, 0);
    EXPECT_EQ(f.CONFLAG, 1);
    ASSERT_EQ(f.dro.size(), 1u);
    EXPECT_EQ(f.dro[0], (dir / "dro3m01").string());
    EXPECT_EQ(f.ptblbl[4], "z02");
    EXPECT_EQ(f.out, (dir / "out3a1m").string());
    EXPECT_EQ(ini.semicore_mesh, ini.ndiv);
    EXPECT_FALSE(fs::exists(dir / "scratch" / "case.scr07q3a1m"));
    EXPECT_TRUE(fs::exists(dir / "scratch" / "case.scr07q4a1m"));
    EXPECT_NE(s.printed.find("case.scr07q3a1m DELETED !"), std::string::npos) << s.printed;
    EXPECT_NE(s.printed.find("out3a1m DELETED !"), std::string::npos) << s.printed;
    EXPECT_NE(s.printed.find("<STORAGE>:: WGTFILE DOES NOT EXIST, WILL BE MADE"), std::string::npos);
    ASSERT_EQ(f.scrname.size(), 99u);
    EXPECT_EQ(f.scrname[6], run.files.SCRATCH_DIR + "case.scr07q3a1m");
}

// A DROFILE header as the response-file handler writes it for `natom`
// atoms, no sorts, one spin block: q, the iteration state; then the mark
// of `completed` iterations (none at all when negative).
void write_drofile(const fs::path& path, int natom, int nspin, std::array<double, 6> mixing,
                   std::array<std::complex<double>, 4> residual, int completed = 1) {
    lrt_chi::RecordWriter w;
    w.begin();
    for (int v : {natom, 0, nspin, 1}) w.put<std::int32_t>(v);
    for (double v : {0.0, 0.0, 0.0}) w.put(v);
    w.put<std::int32_t>(4);
    w.put(1e-5);
    for (int v : {0, 0, 0}) w.put<std::int32_t>(v);
    for (double v : mixing) w.put(v);
    for (const auto& v : residual) w.put(v);
    w.end();
    if (completed >= 0) lrt_chi::write_completion_mark(w, completed);
    w.save(path);
}

// A DPSFILE reduced to its closing mark (the storage check reads no more).
void write_dpsfile(const fs::path& path, int completed = 1) {
    lrt_chi::RecordWriter w;
    if (completed >= 0) lrt_chi::write_completion_mark(w, completed);
    w.save(path);
}

// The restart check of the computed perturbation (m, atom 1): a rstart
// drops it when its stored residuals are within the required accuracy and
// takes its stored mixing bounds, an update takes the bounds only, a
// dynmat run only reports; spin residuals count with two spins.
TEST_F(PhononStorage, RestartCheckOfTheStoredDensity) {
    struct Case {
        int mode, nspin_file, nspin_run;
        std::complex<double> r0, r3;
        const char* says;   // a stop, "" when the run goes on
        int task_after;
        double mixing_after;
        const char* line;
    };
    const Case cases[] = {
        {2, 1, 1, {3e-6, 4e-6}, {}, "", 0, 0.25, " Accuracy reached= 0.50E-05; required= 0.10E-04; Niter set to   0 for "},
        {2, 1, 1, {3e-5, 0}, {}, "", 4, 0.25, " Accuracy reached= 0.30E-04; required= 0.10E-04; Niter set to   4 for "},
        {3, 1, 1, {3e-6, 0}, {}, "", 4, 0.25, " Accuracy reached= 0.30E-05; required= 0.10E-04; Niter set to   4 for "},
        {4, 1, 1, {3e-6, 0}, {}, "", 4, 0.6, " Accuracy reached= 0.30E-05; required= 0.10E-04; Niter set to   4 for "},
        {2, 2, 2, {1e-6, 0}, {2e-5, 0}, "", 4, 0.25, " Accuracy reached= 0.20E-04; required= 0.10E-04; Niter set to   4 for "},
        {2, 2, 1, {1e-6, 0}, {}, " # OF SPINS MISMATCH IN <DROFILE>", 4, 0.6, ""},
    };
    for (const auto& k : cases) {
        ptb.at(-1, 1) = 4;
        ini.nspin = k.nspin_run;
        auto& t = lrt.iter;
        t.mymin = -1;
        t.ncomp = 3;
        t.nptb = 2;
        t.niter.assign(6, 0);
        t.epsrho.assign(6, 1e-5);
        t.counter1.assign(6, 0);
        t.admix.assign(6, {0.6, 0.6, 0.6, 0.6});
        t.adspin.assign(6, {0.2, 0.2, 0.2, 0.2});
        t.ibroy.assign(6, 0);
        for (const char* name : {"dro3m01", "dps3m01"}) fs::remove(dir / name);
        write_drofile(dir / "dro3m01", 2, k.nspin_file, {0.1, 0.4, 0.3, 0.5, 0.2, 0.6}, {k.r0, 0, 0, k.r3});
        write_dpsfile(dir / "dps3m01");
        const auto s = store(k.mode);
        EXPECT_EQ(s.stopped, std::string(k.says) != "") << k.mode << " " << s.message;
        if (s.stopped) {
            EXPECT_EQ(s.message, k.says);
            continue;
        }
        EXPECT_EQ(ptb.at(-1, 1), k.task_after) << k.mode;
        EXPECT_DOUBLE_EQ(t.admix[0][0], k.mixing_after) << k.mode;
        if (k.mixing_after == 0.25) {
            EXPECT_DOUBLE_EQ(t.adspin[0][0], 0.4);
        }
        // the other perturbations keep the set-up bounds: half and twice the mixing
        EXPECT_DOUBLE_EQ(t.admix[1][2], 0.3);
        EXPECT_DOUBLE_EQ(t.admix[1][3], 1.0);
        EXPECT_NE(s.printed.find(std::string(k.line) + (dir / "dro3m01").string()), std::string::npos) << s.printed;
    }
}

// A run on stored densities (rstart, update, dynmat, epimat) takes a
// DROFILE and DPSFILE only when each closes with the mark of a completed
// iteration: the files an fstart leaves when it is stopped in its first
// iteration (mark 0), and files of a layout without the mark, are refused
// naming the file.
TEST_F(PhononStorage, StoredDensitiesMustCloseACompletedIteration) {
    struct Case {
        int mode, dro_mark, dps_mark;
        const char* says;  // "" when the run goes on
    };
    const Case cases[] = {
        {2, 1, 1, ""},
        {4, 7, 6, ""},
        {5, 3, 3, ""},
        {2, 0, 0, "DROFILE"},
        {2, -1, 1, "DROFILE"},
        {2, 1, 0, "DPSFILE"},
        {3, 2, -1, "DPSFILE"},
        {4, 0, 1, "DROFILE"},
        {5, 0, 0, "DROFILE"},
        {5, 2, 0, "DPSFILE"},
    };
    for (const auto& k : cases) {
        ptb.at(-1, 1) = 4;
        for (const char* name : {"dro3m01", "dps3m01"}) fs::remove(dir / name);
        write_drofile(dir / "dro3m01", 2, 1, {0.1, 0.4, 0.3, 0.5, 0.2, 0.6}, {3e-5, 0, 0, 0}, k.dro_mark);
        write_dpsfile(dir / "dps3m01", k.dps_mark);
        const auto s = store(k.mode);
        const std::string kind = k.says;
        EXPECT_EQ(s.stopped, !kind.empty()) << k.mode << " " << k.dro_mark << " " << k.dps_mark << ": " << s.message;
        if (kind.empty()) continue;
        EXPECT_EQ(s.message, "<STORAGE>:: " + kind + " HOLDS NO COMPLETED ITERATION");
        const std::string file = (dir / (kind == "DROFILE" ? "dro3m01" : "dps3m01")).string();
        EXPECT_NE(s.printed.find(kind + " " + file + " holds no completed response iteration"), std::string::npos)
            << s.printed;
    }
}

TEST_F(PhononStorage, ModeDecisions) {
    struct Case {
        int mode;
        std::vector<std::string> present;  // files made before the call
        const char* says;     // "" when the run goes on
        int mode_after;
    };
    const Case cases[] = {
        {1, {"dro3m01"}, "<STORAGE>:: DROFILE EXIST, DELETE IT !", 1},
        {1, {"dps3m01"}, "<STORAGE>:: DPSFILE EXIST, DELETE IT !", 1},
        // every first-order file left over is named, the first kind in the stop
        {1, {"dro3m01", "dps3m01"}, "<STORAGE>:: DROFILE EXIST, DELETE IT !", 1},
        {4, {"phn3"}, "<STORAGE>:: PHNFILE EXIST, DELETE IT !", 4},
        {5, {"epi3"}, "<STORAGE>:: EPIFILE EXIST, DELETE IT !", 5},
        // epimat names the stored densities it starts from, left to their
        // reader when absent; one present that is no response file stops
        // it, naming the file
        {5, {}, "", 5},
        {5, {"dro3m01"}, "dro3m01", 5},
        {2, {}, "", 1},           // rstart without densities: a fresh start
        // a missing density makes it a fresh start, in which a present one is refused
        {2, {"dps3m01"}, "<STORAGE>:: DPSFILE EXIST, DELETE IT !", 1},
        // a stored density that is no DROFILE stops the restart check, naming it
        {2, {"dro3m01", "dps3m01"}, "dro3m01 does not fit the run", 2},
        {3, {}, "<STORAGE>:: DROFILE MUST EXIST!", 3},
        {3, {}, "dro3m01 of perturbation m01 is not there: rstart, update, dynmat and epimat go on", 3},
    };
    for (const Case& k : cases) {
        for (const char* name : {"dro3m01", "dps3m01", "phn3", "epi3"}) fs::remove(dir / name);
        for (const auto& name : k.present) touch(dir / name);
        const auto s = store(k.mode);
        const std::string says = k.says;
        EXPECT_EQ(s.stopped, !says.empty()) << k.mode << " " << k.present.size() << ": " << s.message;
        if (!says.empty()) {
            EXPECT_NE((s.message + s.printed).find(says), std::string::npos) << s.message << s.printed;
        }
        // A file the run would make anew is named in the stop.
        if (says.find("EXIST, DELETE IT !") != std::string::npos) {
            for (const std::string& name : k.present) {
                const std::string kind = name.rfind("dro", 0) == 0 ? "DROFILE" : name.rfind("dps", 0) == 0 ? "DPSFILE"
                                                                                   : says.substr(says.find(":: ") + 3, 7);
                EXPECT_NE(s.printed.find(kind + " " + (dir / name).string() + " is there from an earlier run."),
                          std::string::npos)
                    << s.printed;
            }
        }
        EXPECT_EQ(c.MODE, k.mode_after) << k.mode << " " << k.present.size();
        if (k.mode == 2 && k.present.empty()) {
            EXPECT_NE(s.printed.find("<STORAGE>:: DROFILE DOES NOT EXIST, MODE IS SET TO ONE"), std::string::npos);
        }
        if (k.mode == 5 && !s.stopped) {
            EXPECT_EQ(f.WGTFLAG, 0);
            EXPECT_EQ(f.psk_switch, 0);
            ASSERT_EQ(f.dro.size(), 1u);
            EXPECT_EQ(f.dro[0], (dir / "dro3m01").string());
            ASSERT_EQ(f.dps.size(), 1u);
            EXPECT_EQ(f.dps[0], (dir / "dps3m01").string());
        }
    }
}

TEST_F(PhononStorage, RefusedSetUps) {
    struct Case {
        std::function<void(PhononStorage&)> edit;
        const char* says;
    };
    const Case cases[] = {
        {[](PhononStorage& t) { t.c.QVEC = "1x"; }, "QVEC \"1x\" is not an integer"},
        {[](PhononStorage& t) { t.ini.weight_mesh = {8, 8, 6}; }, " Incommensurate k-point grids"},
        {[](PhononStorage& t) { t.ini.weight_mesh = {8, 8, 6}; }, "INIFILE ndiw(:) = 8 8 6 is not a multiple of ndiv(:) = "},
        {[](PhononStorage& t) { t.ini.natom = 100; }, "<STORAGE>:: INUC>99 NOT ASSUMED"},
        {[](PhononStorage& t) {
             t.ini.lmto = 3;
             t.ini.ini_name = "case.ini";
         },
         "INIFILE case.ini, key lmto = rspace:"},
        {[](PhononStorage& t) { t.lrt.plzmax = 1000; }, "<STORAGE>:: NPLZ>999 NOT ASSUMED"},
        {[](PhononStorage& t) { t.run.INPINFO = "ini+hub"; t.run.INPINFO.resize(130, ' '); }, "should exist for this mode."},
        {[](PhononStorage& t) {
             t.lrt.plzshl = 1;
             t.c.MODE = 4;
         },
         "PLZFILE MUST EXIST IF MODE=5 AND LPLZ>0"},
    };
    for (const Case& k : cases) {
        SetUp();
        k.edit(*this);
        const int mode = c.MODE == -1 ? 1 : c.MODE;
        const auto s = store(mode);
        EXPECT_TRUE(s.stopped) << k.says;
        EXPECT_NE((s.printed + s.message).find(k.says), std::string::npos) << s.printed << s.message;
    }
}

TEST_F(PhononStorage, StandardOutputAndPolarizabilityNames) {
    lrt.outfile = "STDOUT";
    lrt.plzshl = 1;
    touch(dir / "plz3g1");
    const auto s = store(4);
    ASSERT_TRUE(s.stopped);  // dynmat goes on to the restart check
    EXPECT_EQ(f.OUTFLAG, 0);
    EXPECT_EQ(run.files.PRINT_UNIT, run.files.OUTPUT_UNIT);
    EXPECT_EQ(f.PLZFLAG, 2);
    ASSERT_EQ(f.plz.size(), 3u);
    EXPECT_EQ(f.plz[2], (dir / "plz3g3").string());
    EXPECT_NE(s.printed.find("<STORAGE>:: PLZFILE  EXIST, WILL BE CHECKED"), std::string::npos);
    EXPECT_NE(s.printed.find("<STORAGE>:: PLSFILE DOES NOT EXIST, WILL BE MADE"), std::string::npos);
}

}  // namespace
