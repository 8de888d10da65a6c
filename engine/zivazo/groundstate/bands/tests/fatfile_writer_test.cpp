// FATFILE read back: the control echo line by line, the data part record by
// record, the cube mesh order, the fat-data layouts, and the cases that must
// leave an existing task file untouched.
#include "bands/fatfile_writer.h"

#include "writer_fixture.h"

#include "keyinput/records.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "taskfiles/task_readers.h"

#include <gtest/gtest.h>

namespace bands {
namespace {

using testing::file_lines;
using testing::RecordReader;
using testing::SmallCrystal;

std::string lab(const char* t) { return zivazo::padded(t, 40); }

struct FatCase : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fat_" + std::to_string(::getpid()));
    SmallCrystal c;
    testing::CountingFat fat;
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    FatFileInputs inputs() {
        c.task.tasks.fat = 1;
        return FatFileInputs{dir / "cu.fat", &c.task, &c.s, &c.k, c.ebnd, 0.0, &fat};
    }
    engine::testing::Stopped write(const FatFileInputs& in) {
        return engine::testing::run_until_stop([&] { BND_WRIFAT(in); });
    }
    std::size_t data_line(const std::vector<std::string>& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(" <SECTION=DATA>", 0) == 0) return i;
        ADD_FAILURE() << "no data section";
        return lines.size();
    }
};

TEST_F(FatCase, ControlEchoReproducesTheTaskSettings) {
    c.task.kgrid = bandmode::KGRID_DIRS;
    c.task.ndivdir = 20;
    c.task.fatdata = 0;
    c.task.enrname = "12345678901234567890";        // 20: short form
    c.task.qupname = "123456789012345678901";       // 21: right-aligned in 130
    c.task.dirs = {{{0, 0, 0}, {0.5, 0, 0}, 'G', 'X'}};
    c.task.klst = {{0.25, 0.5, 0.125}};
    c.s.btoa = 2.0;  // the echo multiplies y by b/a
    c.task.cubevec[3] = {0.5, 0.25, 0.5};
    ASSERT_FALSE(write(inputs()).stopped);
    const auto l = file_lines(dir / "cu.fat");
    const std::vector<std::string> head = {
        " <FILE=FATFILE,INPUT=MODERN>",
        "****************************************************",
        " <SECTION=CTRL>               ! CONTROL PARAMETERS:",
        " K-grid = Dirs                " + lab("! Gbas/Dirs/Cube/Klst grid generation"),
        " nDiv(:)=   1    1    0       " + lab("! Tetrahedron mesh"),
        " nDiw(:)=   2    2    0       " + lab("! Tetrahedron mesh for weights"),
        " nDivDir= 20                  " + lab("! # of divisions"),
        " FatData= none                " + lab("! store partial characters(true/none)"),
        " WinBot =     0.7000000       " + lab("! Select bands to output: Ef-WinBot"),
        " WinTop =     0.2000000       " + lab("! Select bands to output: Ef+WinTop"),
        " <SECTION=FILE>               ! WEIGHTS FILE:",
        " EnrFile=12345678901234567890 " + lab("! Energy Bands for weights"),
        " QupFile=" + std::string(109, ' ') + "123456789012345678901",
        " PolFile=none                 " + lab("! Green function poles for weights"),
        " <SECTION=CUBE>               ! DRAWING CUBE:",
        "      1.0000000 ,      0.0000000 ,      0.0000000",
        "      0.0000000 ,      2.0000000 ,      0.0000000",
        "      0.0000000 ,      0.0000000 ,      1.0000000",
        "      0.5000000 ,      0.5000000 ,      0.5000000",
        " <SECTION=DIRS>               ! HIGH-SYMMETRY LINES:",
        "          1                ! # of directions in BZ",
        " G-X",
        "      0.00000,     0.00000,     0.00000,     0.50000,     0.00000,     0.00000",
        " <SECTION=KLST>               ! EXTERNAL K POINTS:",
        "             1             !# of external k-points",
        "      0.25000000000000,     1.00000000000000,     0.12500000000000",
        " <SECTION=DATA>              ! FAT BANDS DATA:",
    };
    ASSERT_GE(l.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << "line " << i + 1;
}

// The preset "no limit" of the window (1e14) does not fit F14.7: it is
// written in E14.7, in the same columns, and the task-file reader of the
// next run reads it back.
TEST_F(FatCase, AWindowWithoutLimitIsWrittenAsANumberTheNextRunReads) {
    c.task.kgrid = bandmode::KGRID_DIRS;
    c.task.ndivdir = 20;
    c.task.dirs = {{{0, 0, 0}, {0.5, 0, 0}, 'G', 'X'}};
    c.task.winbot = taskfiles::NO_LIMIT;
    c.task.wintop = 0.2;
    c.k.mesh.div = {1, 1, 1};  // a mesh the reader takes
    ASSERT_FALSE(write(inputs()).stopped);
    const auto l = file_lines(dir / "cu.fat");
    EXPECT_EQ(l.at(8), " WinBot = 0.1000000E+15       " + lab("! Select bands to output: Ef-WinBot"));
    EXPECT_EQ(l.at(9), " WinTop =     0.2000000       " + lab("! Select bands to output: Ef+WinTop"));
    taskfiles::TaskShared back;
    engine::testing::CapturedOutput quiet;
    const auto r = engine::testing::run_until_stop([&] { taskfiles::GET_GETFAT((dir / "cu.fat").string(), {}, back); });
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(back.winbot, taskfiles::NO_LIMIT);
    EXPECT_EQ(back.wintop, 0.2);
}

TEST_F(FatCase, DataPartReadsBackWithWindowEnergiesAndOrbitalBlocks) {
    c.task.kgrid = bandmode::KGRID_GBAS;
    c.task.fatdata = 1;
    ASSERT_FALSE(write(inputs()).stopped);
    const auto l = file_lines(dir / "cu.fat");
    RecordReader r{l, data_line(l) + 1};
    // natom nsort nspin norbs is(2) lmaxb(2) natsort(2) nkapp nbw 1 nbw nk ndir ndivdir
    // (E_F closes the record)
    EXPECT_EQ(r.take<double>(18),
              (std::vector<double>{2, 2, 2, 1, 1, 2, 1, -1, 1, 1, 2, 2, 1, 2, 3, 0, 0, 0.0}));
    EXPECT_EQ(r.line(), "Cu        E         ");
    EXPECT_EQ(r.line(), "");                            // no directions
    EXPECT_EQ(r.take<int>(2), (std::vector<int>{1, 1}));  // LSEL of atom 1, nothing for atom 2
    EXPECT_EQ(r.take<int>(2), (std::vector<int>{4, 5}));  // NPRINC: the last kappa wins
    const int nfat = 1 + 9;
    for (int ik = 1; ik <= 3; ++ik) {
        auto block = r.take<double>(3 + 4);
        EXPECT_DOUBLE_EQ(block[0], 0.1 * ik);
        EXPECT_DOUBLE_EQ(block[3], SmallCrystal::energy(2, 1, ik));
        EXPECT_DOUBLE_EQ(block[4], SmallCrystal::energy(3, 1, ik));
        EXPECT_DOUBLE_EQ(block[5], SmallCrystal::energy(2, 2, ik));
        EXPECT_DOUBLE_EQ(block[6], SmallCrystal::energy(3, 2, ik));
        // One record per selected l: element fastest, then band 2..3, spin.
        for (int lsel = 0; lsel <= 1; ++lsel) {
            const int n = (2 * lsel + 1) * (2 * lsel + 1);
            const int off = lsel == 0 ? 0 : 1;
            auto v = r.take<cplx>(static_cast<std::size_t>(n * 2 * 2));
            std::size_t i = 0;
            for (int sp = 1; sp <= 2; ++sp)
                for (int b = 2; b <= 3; ++b)
                    for (int e = 0; e < n; ++e, ++i) {
                        const int pos = off + e + nfat * ((b - 1) + 3 * (sp - 1));
                        EXPECT_EQ(v[i], cplx(pos + 1, ik)) << ik << " l" << lsel << " b" << b << " s" << sp;
                    }
        }
    }
    EXPECT_EQ(r.pos, l.size());
}

TEST_F(FatCase, AtomWeightsAndBlocksBeyondFShellsAreZero) {
    c.task.fatdata = 2;
    ASSERT_FALSE(write(inputs()).stopped);
    auto l = file_lines(dir / "cu.fat");
    RecordReader r{l, data_line(l) + 1};
    r.take<double>(18);
    r.line();
    r.line();
    r.take<int>(2);
    r.take<int>(2);
    r.take<double>(7);
    auto w = r.take<double>(2 * 2 * 2);  // atom fastest, bands 2..3, spins
    EXPECT_EQ(w[0], 1000.0 + 1 + 2);     // atom 1, band 2, spin 1: position 1 + natom (b - 1)
    EXPECT_EQ(w[7], 1000.0 + 2 + 2 * (2 + 3 * 1));

    // A g shell in the basis: the characters are formed up to f, so its
    // blocks are written as zeros, not as whatever the record holds.
    c.s.lmaxb = {4, -1};
    const BasisChannel channels[] = {{4, 1, 1, 0}};
    basis_l_lists(c.s, channels);
    c.task.fatdata = 1;
    ASSERT_FALSE(write(inputs()).stopped);
    l = file_lines(dir / "cu.fat");
    RecordReader g{l, data_line(l) + 1};
    g.take<double>(18);
    g.line();
    g.line();
    g.take<int>(5);
    g.take<int>(5);
    g.take<double>(7);
    for (cplx v : g.take<cplx>(81 * 4)) EXPECT_EQ(v, cplx(0, 0));
}

TEST_F(FatCase, CubeMeshWritesEveryPointAndRefusesAnUnmappedOne) {
    c.task.kgrid = bandmode::KGRID_CUBE;
    ASSERT_FALSE(write(inputs()).stopped);
    auto l = file_lines(dir / "cu.fat");
    RecordReader r{l, data_line(l) + 1};
    r.take<double>(18);
    r.line();
    r.line();
    r.take<int>(2);
    r.take<int>(2);
    for (int expected_ik : {1, 2, 3, 1}) EXPECT_DOUBLE_EQ(r.take<double>(7)[0], 0.1 * expected_ik);
    EXPECT_EQ(r.pos, l.size());

    // A mesh point without a k-point stops the run and keeps the old file.
    c.k.mesh.map[2] = 0;
    const auto before = file_lines(dir / "cu.fat");
    auto s = write(inputs());
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.message, "<BND_WRIFAT>: K-POINT MAP INCOMPLETE");
    EXPECT_NE(s.printed.find("(0,1,0)"), std::string::npos);
    EXPECT_EQ(file_lines(dir / "cu.fat"), before);
}

TEST_F(FatCase, SwitchedOffTaskTouchesNothing) {
    { std::ofstream(dir / "cu.fat") << "old\n"; }
    auto in = inputs();
    c.task.tasks.fat = 0;
    EXPECT_FALSE(write(in).stopped);
    EXPECT_EQ(file_lines(dir / "cu.fat"), std::vector<std::string>{"old"});
}

}  // namespace
}  // namespace bands
