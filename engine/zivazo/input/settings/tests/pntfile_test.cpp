/*
 * Runs READPNT on small q-points files and checks the record it fills, the lines it prints and the
 * stops it makes. The fixture builds a unit cubic cell, its symmetry operations and a 4 4 4
 * k-mesh, and hands them over through ctx. A test writes a .pnt text, or lets a generating run
 * make one, then calls run() and examines both the result and the record. Tests that need another
 * k-mesh or cell change the fixture before run(), since the context is read at that call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/makettr.h"
#include "settings/pntfile.h"

namespace {

using namespace zivazo;
using engine::testing::run_until_stop;
namespace fs = std::filesystem;

class PntFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests apart when several run at once, in one
        // program or in many.
        dir = fs::temp_directory_path() / ("pntfile_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        str.rbas = str.rlat = str.kbas = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        ops = kmesh::group_ops(rot);
        set_ndiv({4, 4, 4});
        ctx.project = (dir / "case").string();
        // ctx holds pointers to the fixture's members, so a later change to str, such as setting
        // btoa in a test, reaches READPNT without setting ctx again.
        ctx.str = &str;
        ctx.ops = &ops;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The steps and the dual follow from ndiv, so the three are set together; changing ctx.ndiv
    // alone would leave them describing the old mesh. str.rlat must be filled in first.
    void set_ndiv(std::array<int, 3> n) {
        ctx.ndiv = n;
        ctx.ksteps = kmesh::mesh_steps({str.rlat[0], str.rlat[1], str.rlat[2]}, n);
        ctx.kdual = kmesh::mesh_dual(ctx.ksteps);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // READPNT opens the file. Earlier contents are replaced.
    void write(const std::string& text) { std::ofstream(ctx.project + ".pnt") << text; }
    std::string read() {
        std::ifstream in(ctx.project + ".pnt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Chooses the direction through the two identifiers: "pnt" in inpinfo reads the file, "pnt" in
    // runmode generates it. Both fields are set on every call, so runs of either kind can follow
    // each other in one test. A stop comes back in the result instead of leaving the test as an
    // exception.
    engine::testing::Stopped run(QPointRecord& rec, bool reading) {
        ctx.inpinfo = reading ? "ini str pnt" : "ini str";
        ctx.runmode = reading ? "" : "pnt";
        return run_until_stop([&] { READPNT(rec, ctx); });
    }

    fs::path dir;
    StructureRecord str;
    kmesh::GroupOps ops;
    PntContext ctx;
};

TEST_F(PntFile, GeneratedFileReadsBackAsWritten) {
    QPointRecord gen;
    auto r = run(gen, false);
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(gen.nqpnt, 10);
    const std::string text = read();
    EXPECT_NE(text.find(" Nqdiv(:)= 4  4  4 "), std::string::npos);
    EXPECT_NE(text.find(" Ncdiv(:)= 4  4  4 "), std::string::npos);  // never 0 0 0
    // A point with no other image under the group is 1 of the 4 * 4 * 4 = 64 mesh points, so its
    // weight is 1/64 = 0.015625.
    EXPECT_NE(text.find(" Qwgt    =      0.0156250 ; nGeq = 48 ; nSgq =  1"), std::string::npos);
    EXPECT_NE(text.find("<SECTION=KLST>"), std::string::npos);
    // A second generation refuses to overwrite it.
    QPointRecord again;
    r = run(again, false);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[1], "Q-points file PNTFILE already exist!");

    QPointRecord back;
    r = run(back, true);
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(back.nqdiv, (std::array<int, 3>{4, 4, 4}));
    EXPECT_EQ(back.ncdiv, (std::array<int, 3>{4, 4, 4}));
    ASSERT_EQ(back.nqpnt, 10);
    EXPECT_EQ(back.ncpnt, 10);
    for (std::size_t i = 0; i < 10; ++i)
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(back.qpnt[i][k], gen.qpnt[i][k], 1e-14);
    EXPECT_NEAR(back.qwgt[1], 6.0 / 32.0, 1e-14);  // weights and tables stay
    EXPECT_EQ(r.lines()[1], " Q-points to be read from PntFile          :   10");
}

TEST_F(PntFile, MinimalFileGivesTheMeshOfTheSettings) {
    // The first record alone is enough: with no ctrl section, both q-meshes take the 4 4 4
    // divisions that set_ndiv() gave the k-mesh.
    write("input=modern\n");
    QPointRecord rec;
    const auto r = run(rec, true);
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(rec.nqdiv, (std::array<int, 3>{4, 4, 4}));
    EXPECT_EQ(rec.nqpnt, 10);
    EXPECT_EQ(rec.ncpnt, 10);
    EXPECT_EQ(rec.qcell, str.kbas);
    // The count read from the file is 0 because there is no list, so the 10 points of either mesh
    // come from the divisions. The line for read points is second here too, which is why the test
    // above looks at lines()[1].
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" Q-points generated using nQdiv divisions  :   10",
                                                   " Q-points to be read from PntFile          :    0",
                                                   " Q-points generated using nCdiv divisions  :   10"}));
}

TEST_F(PntFile, IncommensurateGridsAreReported) {
    // Both checks fail here: 6 leaves 2 when divided by 4, and 4 leaves 1 when divided by 3. They
    // are reports and not stops, so the run goes on and the record keeps the divisions as read.
    set_ndiv({6, 6, 6});
    write("input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n ncdiv(:)= 3 3 3\n");
    QPointRecord rec;
    const auto r = run(rec, true);
    ASSERT_FALSE(r.stopped) << r.printed;
    const auto lines = r.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "k-point and q-point grids incommensurate");
    EXPECT_NE(lines[1].find("case.pnt: the q-mesh nqdiv(:) = 4 4 4 does not divide the k-mesh ndiv(:) = 6 6 6 "
                            "of the INIFILE in each direction (4 does not divide 6)"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "q-point grid incommensurates with coarse grid");
    EXPECT_NE(lines[3].find("the coarse q-mesh ncdiv(:) = 3 3 3 does not divide the q-mesh nqdiv(:) = 4 4 4"),
              std::string::npos)
        << lines[3];
    EXPECT_EQ(rec.ncdiv, (std::array<int, 3>{3, 3, 3}));
}

TEST_F(PntFile, ListedPointsReplaceTheMesh) {
    str.btoa = 2.0;
    write("input=modern overwrite=false\n<section=ctrl>\n nqpnt = 2\n<section=qpnt>\n iqpnt=1 ; qpnt(:)= 0 0 0\n"
          " iqpnt=2 ; qpnt(:)= 0.5 0.5 0\n");
    const std::string before = read();
    QPointRecord rec;
    const auto r = run(rec, true);
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(rec.nqpnt, 2);
    EXPECT_EQ(rec.ncpnt, 2);
    // The second coordinate is divided by btoa: 0.5 / 2.0 = 0.25. The first is taken as written.
    EXPECT_EQ(rec.qpnt[1], (Vec3{0.5, 0.25, 0}));
    EXPECT_EQ(rec.cwgt, (std::vector<double>{0, 0}));
    EXPECT_EQ(read(), before);  // overwrite=false leaves the file as it was
}

// A list shorter than its count, and a q-mesh division of zero, are read
// on as before (the missing points are Gamma, the mesh has no points along
// that axis), with a warning that names the file and what it found.
TEST_F(PntFile, ShortListsAndZeroDivisionsAreWarnedNamingTheFile) {
    // ctrl and list are pasted into the ctrl and qpnt sections, so each item must end with its own
    // newline or it would run into the section header after it.
    struct Case {
        std::string ctrl, list;
        std::string warning;  // "" when none
    };
    const std::string file = "Q-points file PNTFILE " + ctx.project + ".pnt: ";
    const Case cases[] = {
        {" nqpnt = 3\n", " iqpnt=1 ; qpnt(:)= 0.5 0 0\n",
         file + "nqpnt = 3 but its list holds 1 q-points (qpnt(:) items);\nq-points 2 to 3 are taken as (0, 0, 0), the Gamma point."},
        {" nqpnt = 2\n", " iqpnt=1 ; qpnt(:)= 0.5 0 0\n iqpnt=2 ; qpnt(:)= 0 0.5 0\n", ""},
        {" nqdiv(:)= 0 2 2\n", "",
         file + "nqdiv(:) = 0 2 2 holds a zero division:\nthe q-mesh has no points along that axis beyond Gamma."},
    };
    for (const auto& c : cases) {
        write("input=modern\n<section=ctrl>\n" + c.ctrl + "<section=qpnt>\n" + c.list);
        QPointRecord rec;
        const auto r = run(rec, true);
        ASSERT_FALSE(r.stopped) << c.ctrl << r.printed;
        if (c.warning.empty()) {
            EXPECT_EQ(r.printed.find("Warning"), std::string::npos) << r.printed;
            continue;
        }
        EXPECT_NE(r.printed.find("Warning from <ReadPNT>:\n" + c.warning + "\n"), std::string::npos) << r.printed;
    }
    // The short list's missing points stay at Gamma.
    write("input=modern\n<section=ctrl>\n nqpnt = 3\n<section=qpnt>\n iqpnt=1 ; qpnt(:)= 0.5 0 0\n");
    QPointRecord rec;
    ASSERT_FALSE(run(rec, true).stopped);
    ASSERT_EQ(rec.qpnt.size(), 3u);
    EXPECT_EQ(rec.qpnt[0], (Vec3{0.5, 0, 0}));
    EXPECT_EQ(rec.qpnt[2], (Vec3{0, 0, 0}));
}

// A count far beyond the list: one warning, the listed point first and the
// rest Gamma in both meshes, without a search for each missing point.
TEST_F(PntFile, CountFarBeyondTheListIsWarnedOnceAndFilledWithGamma) {
    write("input=modern\n<section=ctrl>\n nqpnt = 1000000\n<section=qpnt>\n iqpnt=1 ; qpnt(:)= 0.5 0 0\n");
    QPointRecord rec;
    const auto r = run(rec, true);
    ASSERT_FALSE(r.stopped) << r.printed;
    std::size_t warnings = 0;
    // Searching again from at + 1 steps past the match just counted; from at itself the loop would
    // find the same one for ever.
    for (std::size_t at = r.printed.find("Warning from <ReadPNT>"); at != std::string::npos;
         at = r.printed.find("Warning from <ReadPNT>", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << r.printed;
    EXPECT_NE(r.printed.find("nqpnt = 1000000 but its list holds 1 q-points"), std::string::npos) << r.printed;
    EXPECT_EQ(rec.nqpnt, 1000000);
    ASSERT_EQ(rec.qpnt.size(), 1000000u);
    EXPECT_EQ(rec.cpnt, rec.qpnt);
    EXPECT_EQ(rec.qpnt[0], (Vec3{0.5, 0, 0}));
    EXPECT_EQ(rec.qpnt[1], (Vec3{0, 0, 0}));
    EXPECT_EQ(rec.qpnt.back(), (Vec3{0, 0, 0}));
    EXPECT_EQ(rec.qwgt.size(), 1000000u);
}

TEST_F(PntFile, BadFilesStop) {
    // message is the text of the stop. It is a single blank where the reason is printed instead,
    // and line then holds that reason, expected as the third printed line. An empty line leaves
    // the printed output unchecked.
    struct Case {
        std::string text;
        std::string message, line;
    };
    // The first record is matched without blanks round the equals sign: "input = modern" is
    // refused, while "input=modern" passes in the other tests.
    const Case cases[] = {
        {"input = modern\n", "<PNTFILE> format not recognized!", ""},
        {"", "<PNTFILE> format not recognized!", ""},
        {"input=modern\n<section=qcub>\n 1 0 0\n 0 1 0\n", " ", "ends before the four lines of section qcub (three cell vectors and a shift)."},
        {"input=modern\n<section=ctrl>\n nqpnt = -3\n", " ", "gives a negative number of q-points: nqpnt =-3"},
    };
    for (const auto& c : cases) {
        write(c.text);
        QPointRecord rec;
        const auto r = run(rec, true);
        ASSERT_TRUE(r.stopped) << c.text;
        EXPECT_EQ(r.message, c.message);
        if (!c.line.empty()) {
            ASSERT_GE(r.lines().size(), 3u);
            EXPECT_EQ(r.lines()[0], "Terminated in <ReadPNT>::");
            EXPECT_EQ(r.lines()[2], c.line);
        }
    }
    // The loop leaves its last text on disk, so it must go before the case of a missing file can
    // be tried.
    fs::remove(ctx.project + ".pnt");
    QPointRecord rec;
    const auto missing = run(rec, true);
    ASSERT_TRUE(missing.stopped);
    EXPECT_EQ(missing.lines()[2], "cannot be found!");
}

// Meshes and lists past the memory stop before anything is sized, naming
// the file, the key and the value; the file stays as it was.
TEST_F(PntFile, CountsPastTheMemoryStopBeforeTheyAreSized) {
    // 2000 * 1000 * 1000 = 2000000000 is still below 2147483647, the largest 32-bit integer. In
    // the last case 2147483647 points of 64 bytes are 137438953408 bytes, printed as 128.0 GB in
    // units of 2^30 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"input=modern\n<section=ctrl>\n nqdiv(:) = 2000 1000 1000\n", "nqdiv(:) = 2000 1000 1000 in PNTFILE "},
        {"input=modern\n<section=ctrl>\n nqdiv(:) = 4 4 4\n ncdiv(:) = 2000 1000 1000\n",
         "ncdiv(:) = 2000 1000 1000 in PNTFILE "},
        // The list's points in both meshes and their two weights: 64 bytes each.
        {"input=modern\n<section=ctrl>\n nqpnt = 1000000000\n", "nqpnt = 1000000000 in PNTFILE "},
        {"input=modern\n<section=ctrl>\n nqpnt = 2147483647\n", "would need 128.0 GB of memory"},
    };
    for (const auto& [text, message] : cases) {
        write(text);
        QPointRecord rec;
        const auto r = run(rec, true);
        ASSERT_TRUE(r.stopped) << text;
        EXPECT_NE(r.printed.find(message), std::string::npos) << r.printed;
        EXPECT_EQ(read(), text);
    }
}

TEST_F(PntFile, NeitherIdentifierLeavesTheRecord) {
    QPointRecord rec;
    // The 7 is a marker that would be lost if READPNT filled the record. The identifiers are set
    // by hand because run() puts "pnt" into one of them on every call.
    rec.nqpnt = 7;
    ctx.inpinfo = "ini";
    ctx.runmode = "scf";
    run_until_stop([&] { READPNT(rec, ctx); });
    EXPECT_EQ(rec.nqpnt, 7);
    EXPECT_FALSE(fs::exists(ctx.project + ".pnt"));
}

}  // namespace
