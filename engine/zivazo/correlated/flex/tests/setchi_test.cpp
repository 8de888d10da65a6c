// The SetChi step: the grid lines, the DMFT mesh taken from the Sigma mesh,
// the order of the file work of each file set-up keyword, and the stale
// scratch files removed only once the names have passed their checks.

#include "flex/setchi.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace flex {
namespace {

using engine::testing::run_until_stop;

// The set-up step is exercised from tasks that CHI_CTRLINF builds out of run modes such as
// "rotchi+2to3from4". Grid lines and the DMFT mesh are checked on meshes made in memory, with no
// IHIFILE read. The order of the file work is checked by handing file_setup_run callbacks that
// only note their names, so no record is touched. Only the last test uses real files: it runs
// SETCHI twice in a scratch folder, once into a conflict and once without.
FlexTask task_of(std::string runmode) {
    std::string inpinfo = "ini+str+hub+ihi";
    return CHI_CTRLINF(inpinfo, runmode);
}

// build_sum_mesh comes last because it joins the two meshes set before it. The last index of each
// mesh is stored beside it and must match the count used to build it. With nflx = 0 the FLEX mesh
// is the single point -2.
IhiSettings meshes(const FlexTask& t, int nflx) {
    IhiSettings s;
    s.NOMGCHI = 4;
    s.NOMGFLX = nflx;
    s.chi = taskfiles::chi_frequency_mesh(4, taskfiles::MESH_LINEAR, -1.0, 1.0, 0.0, flex_mesh_rule(true));
    s.flx = taskfiles::chi_frequency_mesh(nflx, taskfiles::MESH_LINEAR, -2.0, 2.0, 0.0, flex_mesh_rule(false));
    build_sum_mesh(s, t);
    return s;
}

TEST(Setchi, GridLinesAndTheDmftMesh) {
    // Eight FLEX steps over -2..2 give 0.5, the same as four chi steps over -1..1, so the
    // integration grid is even: 12 steps from -3 to 3.
    const IhiSettings s = meshes(task_of("sigmaq+1to1from1"), 8);
    const auto lines = grid_lines(s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  Susceptibility grid : NomgChi=      4  ; WminChi=-0.1000000E+01  ; WmaxChi= 0.1000000E+01");
    EXPECT_EQ(lines[1], "  Self-Energy    grid : NomgFlx=      8  ; WminFlx=-0.2000000E+01  ; WmaxFlx= 0.2000000E+01");
    EXPECT_EQ(lines[2], "  Integration    grid : NomgWgt=     12  ; WminWgt=-0.3000000E+01  ; WmaxWgt= 0.3000000E+01");
    // The weights of the DMFT mesh add up to the width of the Sigma mesh.
    const RealAxisMesh m = dmft_mesh(s);
    ASSERT_EQ(m.points.size(), 9u);
    EXPECT_EQ(m.points.front(), -2.0);
    EXPECT_EQ(m.points.back(), 2.0);
    EXPECT_NEAR(std::accumulate(m.weights.begin(), m.weights.end(), 0.0), 4.0, 1e-14);
    const RealAxisMesh one = dmft_mesh(meshes(task_of("getchi+1to1from1"), 0));
    EXPECT_EQ(one.points, std::vector<double>{-2.0});
    EXPECT_EQ(one.weights, std::vector<double>{0.0});
}

TEST(Setchi, FileSetupRunsInTheOrderOfItsKeyword) {
    struct Case {
        const char* runmode;
        bool rotation;
        const char* calls;
    };
    // Each q is read, and rewritten if needed, before the next one starts. Deletions wait until
    // the last q is through, and the ihi step closes the run. A keyword that is no file set-up,
    // like getchi, calls nothing.
    const Case cases[] = {
        {"rotchi+2to3from4", false, "rchi0-2 rchi0-3 del2 del3 ihi"},  // read (and so checked), not rewritten
        {"rotchi+2to3from4", true, "rchi0-2 wchi0-2 rchi0-3 wchi0-3 del2 del3 ihi"},
        {"setint+1to1from4", false, "rchi0-1 wwint-1 del1 ihi"},
        {"setint+1to1from4", true, "rchi0-1 wchi0-1 wwint-1 del1 ihi"},
        {"sethii+1to1from4", false, "rchi0-1 wchii-1 del1 ihi"},
        {"setjhi+1to1from4", false, "rchi0-1 jwjchi-1 del1 ihi"},
        {"rotjey+1to1from4", true, "jrjnot-1 jrjmat-1 del1 ihi"},
        {"rotjhi+1to1from4", true, "jrjchi-1 del1 ihi"},
        {"spflam+1to1from4", false, "rchi0-1 rspfl-1 rwint-1 spflams del1 ihi"},
        {"getchi+1to1from4", true, ""},
    };
    // Indexed by the value of RecordKind, so the words must stay in the order of that enum.
    static const char* kWord[] = {"chi0", "spfl", "wint", "chii"};
    for (const Case& c : cases) {
        std::string calls;
        auto add = [&](const std::string& s) { calls += (calls.empty() ? "" : " ") + s; };
        FileSetupSteps st{[&](RecordKind k, int q) { add("r" + std::string(kWord[static_cast<int>(k)]) + "-" + std::to_string(q)); },
                          [&](RecordKind k, int q) { add("w" + std::string(kWord[static_cast<int>(k)]) + "-" + std::to_string(q)); },
                          [&](const char* s, int q) { add("jr" + std::string(s) + "-" + std::to_string(q)); },
                          [&](const char* s, int q) { add("jw" + std::string(s) + "-" + std::to_string(q)); },
                          [&] { add("spflams"); },
                          [&](int q) { add("del" + std::to_string(q)); },
                          [&] { add("ihi"); },
                          {}};
        IhiSettings ihi;
        // With the codes left at their defaults no rotation is due; changing OUTHARM alone brings
        // in the wchi0 steps.
        if (c.rotation) ihi.OUTHARM = 1;
        file_setup_run(task_of(c.runmode), ihi, st);
        EXPECT_EQ(calls, c.calls) << c.runmode << (c.rotation ? " with rotation" : "");
    }
}

class SetchiFiles : public engine::testing::ScratchFolderTest {
protected:
    SetchiFiles() : ScratchFolderTest("flex_setchi") {}
};

TEST_F(SetchiFiles, StaleScratchFilesGoOnlyAfterTheChecks) {
    // Joining an empty name leaves a separator at the end, which the plain string joins below need
    // to land inside the folder.
    const std::string scr = (dir / "").string();
    const FlexTask t = task_of("getchi+1to4from4");
    IhiSettings ihi = meshes(t, 0);
    ihi.qfile[CHIFILE] = (dir / "chi").string();
    // Scratch file 7 of q = 2, the name that SETCHI itself gives in ok.scratch.at(7, 2).
    const std::string stale = scr + "case.scr07k2";
    std::ofstream(stale) << "old";
    // A CHIFILE of the range already there: the run stops, the scratch file stays.
    std::ofstream(dir / "chi3") << "made before";
    // The conflict is at q = 3 and the stale file at q = 2. Work done q by q would already have
    // deleted it on reaching the conflict, so its survival shows that the names are checked over
    // the whole range first.
    const auto r = run_until_stop([&] { SETCHI(t, ihi, 4, 4, scr, "case", {}); });
    EXPECT_EQ(r.message, "<SETCHI>:: CHIFILE EXIST, DELETE IT !");
    EXPECT_TRUE(std::filesystem::exists(stale));
    std::filesystem::remove(dir / "chi3");
    SetchiResult ok;
    const auto done = run_until_stop([&] { ok = SETCHI(t, ihi, 4, 4, scr, "case", {}); });
    EXPECT_FALSE(done.stopped);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_NE(done.printed.find(" " + stale + " DELETED !\n"), std::string::npos) << done.printed;
    EXPECT_EQ(ok.names.at(CHIFILE, 2), (dir / "chi2").string());
    EXPECT_EQ(ok.scratch.at(7, 2), stale);
}

}  // namespace
}  // namespace flex
