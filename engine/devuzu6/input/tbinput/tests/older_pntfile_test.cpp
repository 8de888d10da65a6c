#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/makettr.h"
#include "tbinput/older_pntfile.h"

namespace {

using namespace devuzu6;
using engine::testing::run_until_stop;
using zivazo::Vec3;
namespace fs = std::filesystem;

class OlderPnt : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("older_pnt_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        str.rbas = str.rlat = str.kbas = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        ops = kmesh::group_ops(rot);  // the 48 operations of the cube
        ctx.path = (dir / "case.pnt").string();
        ctx.str = &str;
        ctx.ops = &ops;
        ctx.ndiv = {4, 4, 4};
        ctx.memory = &memory;
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& text) { std::ofstream(ctx.path) << text; }
    std::string read() {
        std::ifstream in(ctx.path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    engine::testing::Stopped run(zivazo::QPointRecord& rec, const std::string& inpinfo, const std::string& runmode) {
        ctx.inpinfo = inpinfo;
        ctx.runmode = runmode;
        return run_until_stop([&] { older_READPNT(rec, ctx); });
    }

    fs::path dir;
    zivazo::StructureRecord str;
    kmesh::GroupOps ops;
    engine::MemoryBook memory;
    OlderPntContext ctx;
};

// The images of a point under the 48 operations of the cube, counted by
// hand: (1/2,0,0) has the six images ±x, ±y, ±z (two of each pair differ by
// a reciprocal vector, and both count) and eight operations fixing it.
TEST_F(OlderPnt, ImageClassesOfTheCube) {
    struct Case {
        Vec3 q;
        int nGeq, nSgq;
    };
    const Case cases[] = {
        {{0, 0, 0}, 48, 1},       {{0.5, 0, 0}, 8, 6},      {{0.25, 0.25, 0}, 4, 12},
        {{0.5, 0.5, 0.5}, 6, 8},  {{0.25, 0.5, 0}, 2, 24},  {{0.25, 0.5, 0.75}, 1, 48},
    };
    const kmesh::Mat3 dual = kmesh::mesh_dual(kmesh::mesh_steps({str.rlat[0], str.rlat[1], str.rlat[2]}, {4, 4, 4}));
    for (const Case& c : cases) {
        const zivazo::QStar star = SYMQVEC(c.q, dual, ops);
        EXPECT_EQ(star.nGeq, c.nGeq) << c.q[0] << " " << c.q[1] << " " << c.q[2];
        EXPECT_EQ(star.nSgq, c.nSgq) << c.q[0] << " " << c.q[1] << " " << c.q[2];
        EXPECT_EQ(star.nGeq * star.nSgq, 48);
    }
    // A point off the mesh stops the run under the routine's own name.
    const auto r = run_until_stop([&] { (void)SYMQVEC({0.1, 0, 0}, dual, ops); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<SYMQVEC>: Q-COORDINATES ARE NOT INTEGER");
}

TEST_F(OlderPnt, MadeFileReadsBackInALaterRun) {
    zivazo::QPointRecord made;
    auto r = run(made, "ini str", "pnt");
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(made.nqdiv, (std::array<int, 3>{4, 4, 4}));
    ASSERT_EQ(made.nqpnt, 10);  // the irreducible points of a 4x4x4 mesh of the cube
    EXPECT_GT(memory.current(), 0.0);
    const std::string text = read();
    EXPECT_EQ(text.rfind("<FILE=PNTFILE,INPUT=MODERN>\n" + std::string(50, '*') + "\n", 0), 0u) << text;
    EXPECT_NE(text.find(" Nqdiv(:)= 4  4  4 "), std::string::npos) << text;
    EXPECT_NE(text.find(" Nqpnt   =  10 "), std::string::npos) << text;
    EXPECT_NE(text.find(" Qpnt(:) =  0.00000000000000E+00  0.00000000000000E+00  0.00000000000000E+00"), std::string::npos) << text;
    // Gamma: weight 1/64 of the 2 electrons' mesh sum, halved.
    EXPECT_NE(text.find(" Qwgt    =  0.1562500E-01 ; nGeq = 48 ; nSgq =  1"), std::string::npos) << text;
    EXPECT_EQ(text.find("NCDIV"), std::string::npos);
    EXPECT_EQ(text.find("QCUB"), std::string::npos);
    // Every point: nGeq times nSgq is the number of operations.
    std::istringstream in(text);
    int lines = 0;
    for (std::string l; std::getline(in, l);)
        if (l.find("nGeq =") != std::string::npos) {
            const int g = std::stoi(l.substr(l.find("nGeq =") + 6, 3));
            const int s = std::stoi(l.substr(l.find("nSgq =") + 6, 3));
            EXPECT_EQ(g * s, 48) << l;
            ++lines;
        }
    EXPECT_EQ(lines, 10);

    // A second run that wants to make it again refuses.
    zivazo::QPointRecord again;
    r = run(again, "ini str", "pnt");
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Terminated in <READPNT>:", "Q-points file PNTFILE already exist!"}));

    // Listed as input as well as output: read mode.
    zivazo::QPointRecord back;
    r = run(back, "ini str pnt", "pnt");
    ASSERT_FALSE(r.stopped) << r.printed;
    ASSERT_EQ(back.nqpnt, 10);
    for (std::size_t i = 0; i < 10; ++i)
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(back.qpnt[i][k], made.qpnt[i][k], 1e-14);
    const std::string relabelled = read();
    for (const char* label : {"! CONTROL DATA:", "! Q-POINT LIST:", "! BZ divisions for q-mesh", "! # of q-points avaiable"})
        EXPECT_NE(relabelled.find(label), std::string::npos) << label;
}

TEST_F(OlderPnt, ListedPointsInFileOrder) {
    str.ctoa = 2.0;
    write("<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\n nqdiv(:)= 2 2 1\n nqpnt = 3\n<section=qpnt>\n"
          " iqpnt=7 ; qpnt(:)= 0.5, 0.5, 0.5\n iqpnt=1 ; qpnt(:)= 0.25 0 0\n<section=qcub>\n 1 0 0\n");
    zivazo::QPointRecord rec;
    const auto r = run(rec, "ini str pnt", "");
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(rec.nqdiv, (std::array<int, 3>{2, 2, 1}));
    ASSERT_EQ(rec.nqpnt, 3);
    EXPECT_EQ(rec.qpnt[0], (Vec3{0.5, 0.5, 0.25}));  // the third component over c/a
    EXPECT_EQ(rec.qpnt[1], (Vec3{0.25, 0, 0}));
    EXPECT_EQ(rec.qpnt[2], (Vec3{0, 0, 0}));  // no third item: the preset
    // ... which the run is warned of, as the newer engine warns.
    EXPECT_NE(r.printed.find("Warning from <ReadPNT>:\nQ-points file PNTFILE " + ctx.path +
                             ": nqpnt = 3 but its list holds 2 q-points (qpnt(:) items);\n"
                             "q-points 3 to 3 are taken as (0, 0, 0), the Gamma point."),
              std::string::npos)
        << r.printed;

    // A list as long as its count: no warning.
    write("<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\n nqdiv(:)= 2 2 1\n nqpnt = 2\n<section=qpnt>\n"
          " iqpnt=7 ; qpnt(:)= 0.5, 0.5, 0.5\n iqpnt=1 ; qpnt(:)= 0.25 0 0\n");
    zivazo::QPointRecord whole;
    EXPECT_EQ(run(whole, "ini str pnt", "").printed.find("Warning"), std::string::npos);
}

TEST_F(OlderPnt, MissingSectionsKeepThePresets) {
    write("input=modern\n");
    zivazo::QPointRecord rec;
    rec.nqpnt = 5;
    const auto r = run(rec, "pnt", "");
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(rec.nqdiv, (std::array<int, 3>{4, 4, 4}));
    EXPECT_EQ(rec.nqpnt, 0);
    EXPECT_TRUE(rec.qpnt.empty());
}

TEST_F(OlderPnt, NotListedTouchesNothing) {
    zivazo::QPointRecord rec;
    rec.nqpnt = 2;
    const auto r = run(rec, "ini str hub", "out dos");
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(rec.nqpnt, 2);
    EXPECT_FALSE(fs::exists(ctx.path));
}

TEST_F(OlderPnt, FilesThatStop) {
    struct Case {
        const char* text;  // nullptr: no file
        std::vector<std::string> lines;
    };
    const std::vector<std::string> unknown{"Terminated in <READPNT>:", "Q-points file PNTFILE is not recoginized.", "Check its format."};
    const Case cases[] = {
        {nullptr, {"Terminated in <ReadPNT>::", "Q-points file PNTFILE " + ctx.path, "cannot be found!"}},
        {"", unknown},
        {"input = modern\n", unknown},
        {"input=classic\n", unknown},
    };
    for (const Case& c : cases) {
        fs::remove(ctx.path);
        if (c.text != nullptr) write(c.text);
        zivazo::QPointRecord rec;
        const auto r = run(rec, "pnt", "");
        EXPECT_TRUE(r.stopped) << (c.text ? c.text : "(none)");
        EXPECT_EQ(r.lines(), c.lines) << (c.text ? c.text : "(none)");
    }
    // A list past the memory stops before it is made, naming the file.
    write("<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\n nqpnt = 1000000000\n");
    {
        zivazo::QPointRecord rec;
        const auto r = run(rec, "pnt", "");
        EXPECT_TRUE(r.stopped);
        EXPECT_NE(r.printed.find("nqpnt = 1000000000 in PNTFILE " + ctx.path + " would need"), std::string::npos)
            << r.printed;
    }
    // The form word is looked for in columns 1 to 80.
    for (int column : {80, 81}) {
        write(std::string(static_cast<std::size_t>(column - 1), ' ') + "input=modern\n");
        zivazo::QPointRecord rec;
        const auto r = run(rec, "pnt", "");
        EXPECT_EQ(r.stopped, column == 81) << column;
    }
}

}  // namespace
