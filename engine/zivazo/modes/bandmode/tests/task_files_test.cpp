// The task-file readers on small files as the band workbench writes them,
// and the DOS energy mesh.

#include "bandmode/dos_mesh.h"
#include "bandmode/task_files.h"
#include "bands/task_output.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;

// GoogleTest builds a new fixture for each test, so path, ctx and task start fresh and a test may
// change them freely. A test that reads several files in a row gives each reading its own settings
// object where leftovers would matter.
class TaskFile : public ::testing::Test {
protected:
    // Also runs for a test that wrote no file: remove then returns false and does not throw.
    void TearDown() override { std::filesystem::remove(path); }
    // Puts two header lines before the body and replaces what an earlier call wrote. The stream is
    // a temporary, so it is flushed and closed at the end of the statement and a reader called
    // next sees the complete file.
    const std::string& write(const std::string& body, const std::string& kind = "DOSFILE") {
        std::ofstream(path) << "<FILE=" << kind << ",INPUT=MODERN,TRACE=TRUE>\n"
                            << std::string(59, '*') << "\n"
                            << body;
        return path;
    }
    std::string path = engine::testing::unique_temp_path("taskfile").string();
    // Values the readers fall back on when the file is silent; the tests below expect 12 divisions
    // and a window of 0.5 from here.
    TaskReadContext ctx = [] {
        TaskReadContext c;
        c.ndiv = {12, 12, 12};
        c.window = 0.5;
        return c;
    }();
    BandTaskSettings task;
};

void expect_vec(const Vec3& v, const Vec3& e, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], e[static_cast<std::size_t>(i)], 1e-12) << what;
}

TEST_F(TaskFile, MissingOrBareFilesGiveEachReadersDefaults) {
    // k-grid "auto" means something different per file.
    GET_FRSFILE(path, ctx, task);  // no file at all
    EXPECT_EQ(task.kgrid, KGRID_CUBE);
    EXPECT_TRUE(task.mesh_box_set);
    // Entries 0 to 2 of cubevec are the axes and entry 3 is the origin, the order of the four
    // records in the cube section.
    expect_vec(task.cubevec[3], {0.5, 0.5, 0.5}, "default origin");
    EXPECT_EQ(task.ndiv, (std::array<int, 3>{12, 12, 12}));
    EXPECT_EQ(task.ndiw, task.ndiv);
    EXPECT_EQ(task.ndic, (std::array<int, 3>{1, 1, 1}));
    EXPECT_DOUBLE_EQ(task.winbot, 0.5);
    EXPECT_DOUBLE_EQ(task.wintop, 0.5);
    EXPECT_EQ(task.frsvec, 0);

    write("<SECTION=CTRL>\n");
    BandTaskSettings dos;
    GET_GETDOS(path, ctx, dos);
    EXPECT_EQ(dos.kgrid, KGRID_GBAS);
    EXPECT_EQ(dos.fatdata, 1);
    // 100 intervals give 101 points, and the array carries one more entry behind them, so 102.
    // Index 100 is therefore the top of the mesh, here exactly zero.
    ASSERT_EQ(dos.edos.size(), 102u);
    EXPECT_EQ(dos.edos[100], 0.0);

    ctx.method = 4;  // ftb: no window limit by default
    BandTaskSettings fat;
    GET_GETFAT(path, ctx, fat);
    EXPECT_EQ(fat.kgrid, KGRID_DIRS);
    EXPECT_EQ(fat.fatdata, 1);
    // The huge limit replaces the context's window of 0.5, which the first reading above took for
    // both ends.
    EXPECT_EQ(fat.winbot, 1e14);
    EXPECT_EQ(fat.wintop, 1e14);
    EXPECT_FALSE(fat.mesh_box_set);
}

TEST_F(TaskFile, ControlKeysAreReadInAnyCaseAndStopBeforeTheResults) {
    // Keys and section names mix upper and lower case on purpose. The ndivdir under DATA repeats a
    // control key with another value, to show up a reader that runs on into the results.
    write("<SECTION=CTRL>\n"
          " K-Grid = DIRS\n"
          " nDiv(:) = 8, 8, 8\n"
          " nDivDir = 20\n"
          " FatData = Atoms\n"
          " WinBot = -0.3\n"
          "! wintop = 7\n"
          "<section=file>\n"
          " enrfile = None\n"
          " qupfile = none.qup\n"
          "<SECTION=DATA>\n"
          " ndivdir = 99\n",
          "FATFILE");
    GET_GETFAT(path, ctx, task);
    EXPECT_EQ(task.kgrid, KGRID_DIRS);
    EXPECT_EQ(task.ndiv, (std::array<int, 3>{8, 8, 8}));
    EXPECT_EQ(task.ndiw, task.ndiv);
    EXPECT_EQ(task.ndivdir, 20);
    EXPECT_EQ(task.fatdata, 2);
    // The file has -0.3: the sign is dropped, so the bottom limit is kept as a positive distance.
    EXPECT_DOUBLE_EQ(task.winbot, 0.3);
    EXPECT_DOUBLE_EQ(task.wintop, 0.5);  // the commented key is not read
    EXPECT_EQ(task.enrswitch, 2);        // "None" is a name, not "none"
    EXPECT_EQ(task.enrname, "None");
    // The lower-case none.qup leaves this switch at 0 while the capitalised None above gives 2, so
    // case counts in these file names although it does not in keys.
    EXPECT_EQ(task.qupswitch, 0);
}

TEST_F(TaskFile, KPointSectionsAreConvertedToTheLatticeAxes) {
    // With both ratios at 2, the second and third components are halved on reading: the origin
    // 0.5, 0.5, 1/2 becomes 0.5, 0.25, 0.25. The origin also mixes decimals with a fraction, and
    // the listed point is separated by blanks instead of commas.
    ctx.btoa = 2.0;
    ctx.ctoa = 2.0;
    // Set beforehand so that the size check below shows the file's two lines replacing this one,
    // not being added to it.
    task.dirs = {SymmetryLine{}};  // the structure's one line
    write("<SECTION=CTRL>\n"
          " k-grid = cube\n"
          "<SECTION=CUBE>\n"
          " 1.0, 0.0, 0.0\n"
          " 0.0, 1.0, 0.0\n"
          " 0.0, 0.0, 1.0\n"
          " 0.5, 0.5, 1/2\n"
          "<SECTION=DIRS>\n"
          " 2\n"
          " G-X\n"
          " 0,0,0  ,  1,0,0\n"
          " X-G-M\n"
          " 1,0,0  ,  1,1,0\n"
          "<SECTION=KLST>\n"
          " 1\n"
          " 0.5 0.5 0.5\n",
          "FRSFILE");
    GET_FRSFILE(path, ctx, task);
    EXPECT_EQ(task.kgrid, KGRID_CUBE);
    ASSERT_TRUE(task.mesh_box_set);
    expect_vec(task.cubevec[1], {0.0, 0.5, 0.0}, "second axis");
    expect_vec(task.mesh_box[3], {0.5, 0.25, 0.25}, "origin");
    ASSERT_EQ(task.dirs.size(), 2u);
    EXPECT_EQ(task.dirs[0].start_label, 'G');
    EXPECT_EQ(task.dirs[0].end_label, 'X');
    // X-G-M has two dashes; the labels are the letters on either side of the last one, hence G and
    // M.
    EXPECT_EQ(task.dirs[1].start_label, 'G');
    EXPECT_EQ(task.dirs[1].end_label, 'M');
    expect_vec(task.dirs[1].end, {1.0, 0.5, 0.0}, "end of line 2");
    ASSERT_EQ(task.klst.size(), 1u);
    expect_vec(task.klst[0], {0.5, 0.25, 0.25}, "listed point");
}

TEST_F(TaskFile, StrainEntersThroughTheDualBasisOfItsRows) {
    // Strain rows (1, 0.5, 0), (0, 1, 0), (0, 0, 1); the dual basis of the
    // rows is the columns of the inverse.
    ctx.strninv = {Vec3{1, -0.5, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    // The rows of the inverse act on the vector: the first component is -0.5 * 2 = -1. The
    // transposed matrix would give (0, 2, 0), so this input tells the two apart.
    expect_vec(task_k_vector({0, 2, 0}, ctx), {-1.0, 2.0, 0.0}, "sheared");
    // What the readers take in, the writers give back.
    ctx.btoa = 1.5;
    ctx.ctoa = 0.8;
    bands::WriterStructure s;
    // Must stay the inverse of ctx.strninv, and the two ratios must match as well, or the round
    // trip below cannot return k.
    s.strain = {{{1, 0.5, 0}, {0, 1, 0}, {0, 0, 1}}};
    s.btoa = ctx.btoa;
    s.ctoa = ctx.ctoa;
    const Vec3 k{0.3, -0.7, 1.1};
    expect_vec(bands::to_task_representation(task_k_vector(k, ctx), s), k, "read and written back");
}

TEST_F(TaskFile, WithoutADirsSectionTheStructuresLinesStay) {
    task.dirs = {SymmetryLine{{0, 0, 0}, {1, 0, 0}, 'G', 'X'}};
    // The section header is there but no count or record follows it, and that leaves the preset
    // line untouched.
    write("<SECTION=CTRL>\n<SECTION=DIRS>\n", "FATFILE");
    GET_GETFAT(path, ctx, task);
    ASSERT_EQ(task.dirs.size(), 1u);
    EXPECT_EQ(task.dirs[0].end_label, 'X');
}

TEST_F(TaskFile, BadInputStopsTheRunNamingTheFile) {
    struct Case {
        const char* what;
        const char* kind;
        const char* body;
        const char* message;  // stop message or a printed line
    };
    // The inputs sit close to the limits they test. In the last case the width 2 equals the range
    // 1 - (-1) = 2, so the width has to be strictly smaller than the range. A label record with
    // its dash in column 1 has no letter in front of it to serve as start label.
    const Case cases[] = {
        {"k-grid", "FRSFILE", "<SECTION=CTRL>\n k-grid = line\n", "Keyword KGRID is not recognized in <FRSFILE>"},
        {"k-grid dos", "DOSFILE", "<SECTION=CTRL>\n k-grid = mesh\n", "Keyword KGRID is not recognized in <DOSFILE>"},
        {"vecdata", "FRSFILE", "<SECTION=CTRL>\n vecdata = velocity\n", "Keyword VECDATA is not recognized in <FRSFILE>"},
        {"meshdos", "DOSFILE", "<SECTION=CTRL>\n meshdos = logarithmic\n", "Keyword MESHDOS is not recognized in <DOSFILE>"},
        {"dash only in column 1", "FATFILE", "<SECTION=CTRL>\n<SECTION=DIRS>\n 1\n-GX\n 0,0,0,1,0,0\n",
         "<GET_GETFAT>:: Error in Reading DIRS"},
        {"dirs shorter than its count", "FATFILE", "<SECTION=CTRL>\n<SECTION=DIRS>\n 2\n G-X\n 0,0,0,1,0,0\n",
         "Section <dirs> of <FATFILE> ends before its record"},
        {"cube with three records", "FRSFILE", "<SECTION=CTRL>\n<SECTION=CUBE>\n 1,0,0\n 0,1,0\n 0,0,1\n",
         "Section <cube> of <FRSFILE> ends before its record"},
        {"unreadable klst point", "DOSFILE", "<SECTION=CTRL>\n<SECTION=KLST>\n 1\n 0.5 x 0.5\n",
         "Bad k-point in section <klst> of <DOSFILE>"},
        {"log mesh with no interval", "DOSFILE",
         "<SECTION=CTRL>\n nenrdos = 0\n emindos = -1\n emaxdos = 1\n wbnddos = 0.5\n meshdos = log\n",
         "A logarithmic energy mesh needs at least one interval in <DOSFILE>"},
        {"log mesh with no width", "DOSFILE",
         "<SECTION=CTRL>\n emindos = -1\n emaxdos = 1\n wbnddos = 0\n meshdos = LOG\n",
         "A logarithmic energy mesh needs a positive WbndDOS in <DOSFILE>"},
        {"log mesh falling", "DOSFILE", "<SECTION=CTRL>\n emindos = 1\n emaxdos = -1\n meshdos = log\n",
         "<GET_GETDOS> :: Set EmaxDOS>EminDOS"},
        {"log mesh too wide", "DOSFILE",
         "<SECTION=CTRL>\n emindos = -1\n emaxdos = 1\n wbnddos = 2\n meshdos = log\n",
         "<GET_GETDOS> :: Set WbndDOS<EMaxDOS-EMinDOS"},
    };
    for (const auto& c : cases) {
        write(c.body, c.kind);
        // New settings for each case, so that nothing read before an earlier stop carries over.
        BandTaskSettings t;
        auto o = run_until_stop([&] {
            // Made a string so that the comparisons below look at the text and not at pointers.
            const std::string kind = c.kind;
            if (kind == "FRSFILE") GET_FRSFILE(path, ctx, t);
            else if (kind == "DOSFILE") GET_GETDOS(path, ctx, t);
            else GET_GETFAT(path, ctx, t);
        });
        EXPECT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.what;
        // The expected text may be in the stop message or in a printed line, so both are joined
        // and searched.
        EXPECT_NE((o.message + "\n" + o.printed).find(c.message), std::string::npos)
            << c.what << "\n" << o.message << "\n" << o.printed;
    }
}

TEST_F(TaskFile, SpinFieldsNeedSpinOrbitCoupling) {
    write("<SECTION=CTRL>\n vecdata = Spin\n", "FRSFILE");
    auto o = run_until_stop([&] { GET_FRSFILE(path, ctx, task); });
    EXPECT_FALSE(o.stopped);
    // Compares the whole output, so any further printed line fails the test. The request is
    // dropped with a notice and the run goes on.
    EXPECT_EQ(o.printed, "<FRSFILE>:: No spin fields calculation possible if NORBS=1\n");
    EXPECT_EQ(task.frsvec, 0);
    // The same file is read again with only norbs changed, which ties the refusal above to that
    // value.
    ctx.norbs = 2;
    GET_FRSFILE(path, ctx, task);
    EXPECT_EQ(task.frsvec, 2);
}

TEST(DosEnergyMesh, LinearAndLogarithmicMeshes) {
    const auto lin = dos_energy_mesh(4, MESHDOS_LINEAR, -1.0, 1.0, 0.0);
    // Four intervals give five points plus a trailing zero that is not a mesh point: n + 2 entries
    // in all.
    const std::vector<double> lin_expected{-1.0, -0.5, 0.0, 0.5, 1.0, 0.0};
    EXPECT_EQ(lin, lin_expected);
    // With no interval the first entry is still the lower end, not the result of a division by
    // zero.
    EXPECT_EQ(dos_energy_mesh(0, MESHDOS_LINEAR, -0.7, 1.0, 0.0)[0], -0.7);
    // The size n + 2 reaches zero at n = -2, and the result is an empty array.
    EXPECT_TRUE(dos_energy_mesh(-2, MESHDOS_LINEAR, 0.0, 1.0, 0.0).empty());

    // alpha = ln 2 and A = 2/1023: point i lies at -1 + (2^i - 1) 2/1023.
    const auto log = dos_energy_mesh(10, MESHDOS_LOG, -1.0, 1.0, 0.5);
    ASSERT_EQ(log.size(), 12u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(log[static_cast<std::size_t>(i)], -1.0 + (std::pow(2.0, i) - 1.0) * 2.0 / 1023.0, 1e-14) << i;
    // Exact comparison, stricter than the loop's tolerance: the last point must be the upper end
    // itself, without rounding error.
    EXPECT_EQ(log[10], 1.0);
    // Point 8 by hand: 2^8 - 1 = 255, and -1 + 255 * 2/1023 = -0.501466. Steps double from one
    // point to the next, so the mesh is finest at the lower end.
    EXPECT_NEAR(log[8], -0.501466, 1e-6);
}

}  // namespace
}  // namespace bandmode
