// What every task-file reader shares: the control part, the word keys, the
// weight files and the k-point sections with their conversion.

#include "taskfiles/task_sections.h"
#include "taskfiles/task_text.h"
#include "task_file_fixture.h"

#include <cmath>

namespace taskfiles {
namespace {

using testing::expect_vec;
using testing::stop_text;

// Writes small task files to the fixture's one temporary path and checks the helpers the readers
// build on: cutting out the control part, turning key words into codes, reading weight-file names
// and turning k-point sections into shared settings. A test that needs a file calls write, takes
// the text through control_part and hands it to the helper, so the text must be taken again after
// each write. ctx and shared start afresh for each test but carry over between the calls inside
// one, which the tests use to tell kept values from replaced ones.
class TaskFrame : public testing::TaskFileTest {};

TEST_F(TaskFrame, ControlPartEndsAtTheDataHeaderWhateverItsSpelling) {
    for (const char* header : {"<SECTION=DATA>", "< Section = Data >", "  <section=data>  ! results"}) {
        write(std::string("<section=ctrl>\n nomggrf = 4\n") + header + "\n<section=ctrl>\n nomggrf = 9\n");
        const auto text = control_part(path);
        // The fixture's write puts two lines before the body, so the records are those two, the
        // section header and the key, which makes the key record 3. The size is asserted first
        // because the next line indexes that record.
        ASSERT_EQ(text.size(), 4u) << header;
        EXPECT_EQ(zivazo::trimmed(text[3]), "nomggrf = 4") << header;
    }
    // A data header inside a comment ends nothing.
    write("<section=ctrl>\n! <section=data>\n* <section=data>\n nomggrf = 4 ! <section=data>\n");
    // Two opening lines and all four body lines make six, so neither a whole-line comment nor one
    // after a value cuts the text.
    EXPECT_EQ(control_part(path).size(), 6u);
    // A missing file: one blank record, so that every key keeps its default.
    std::filesystem::remove(path);
    ASSERT_EQ(control_part(path).size(), 1u);
    EXPECT_EQ(zivazo::trimmed(control_part(path)[0]), "");
}

TEST_F(TaskFrame, WordKeysAreLoweredAndFreedOfBlanks) {
    write("<section=ctrl>\n K-GRID = Di rs\n MeshGrf = L O G\n");
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    // The blank inside "Di rs" has to go before the word is compared. The fallback is a different
    // grid, KGRID_GBAS, so a word that was not read could not pass for the right answer.
    EXPECT_EQ(kgrid_code(read_word(ctrl, "k-grid", "auto", ""), KGRID_GBAS, "GRFFILE"), KGRID_DIRS);
    EXPECT_EQ(mesh_kind(read_word(ctrl, "meshgrf", "auto", ""), "MESHGRF", "GRFFILE"), 1);
    struct Case {
        const char* word;
        int kind;  // -1: refused
    };
    // Mesh words must match whole: "logarithmic" is refused although it begins with "log", and
    // "lin" although "linear" begins with it.
    for (const Case& c : {Case{"auto", 0}, Case{"linear", 0}, Case{"log", 1}, Case{"logarithmic", -1}, Case{"lin", -1}}) {
        if (c.kind >= 0) {
            EXPECT_EQ(mesh_kind(c.word, "MESHGRF", "GRFFILE"), c.kind) << c.word;
        } else {
            // stop_text joins the message, a newline and the printed lines, so equality with a
            // text that ends in the newline also shows that nothing was printed before the stop.
            EXPECT_EQ(stop_text([&] { mesh_kind(c.word, "MESHGRF", "HYBFILE"); }),
                      "Keyword MESHGRF is not recognized in <HYBFILE>\n")
                << c.word;
        }
    }
    // The k-grid words on four letters; "auto" is each reader's own kind.
    EXPECT_EQ(kgrid_code("cubes", KGRID_GBAS, "GRFFILE"), KGRID_CUBE);
    EXPECT_EQ(kgrid_code("klstx", KGRID_GBAS, "GRFFILE"), KGRID_KLST);
    // Only the second argument differs from the calls above, and "auto" returns just that.
    EXPECT_EQ(kgrid_code("auto", KGRID_DIRS, "GRFFILE"), KGRID_DIRS);
    // An unknown word names the file being read.
    EXPECT_EQ(stop_text([] { kgrid_code("line", KGRID_GBAS, "OPTFILE"); }), "Keyword KGRID is not recognized in <OPTFILE>\n");
}

TEST_F(TaskFrame, WeightFilesKeepTheirNamesWhole) {
    const std::string long_name(135, 'x');
    write("<section=file>\n"
          " enrfile = My Bands.enr\n"
          " qupfile = none of them\n"
          " polfile = " + long_name + "\n");
    auto text = control_part(path);
    TaskWeightFiles f;
    // The result tells whether the section was there. A name sets its switch to 2, a word that
    // begins with "none" sets it to 0.
    EXPECT_TRUE(read_weight_files(text, f, AbsentFileSection::reset));
    EXPECT_EQ(f.enrname, "My Bands.enr");  // blanks and letter case kept
    EXPECT_EQ(f.enrswitch, 2);
    EXPECT_EQ(f.qupswitch, 0);              // begins with "none"
    EXPECT_EQ(f.polname, long_name);        // not cut at 130 characters
    EXPECT_EQ(f.polswitch, 2);

    // Without the section: kept, or reset to "none".
    write("<section=ctrl>\n");
    text = control_part(path);
    // The keep call must come before the reset call: it relies on the values f still holds from
    // the first read, which the reset wipes.
    EXPECT_FALSE(read_weight_files(text, f, AbsentFileSection::keep));
    EXPECT_EQ(f.enrswitch, 2);
    EXPECT_FALSE(read_weight_files(text, f, AbsentFileSection::reset));
    EXPECT_EQ(f.enrname, "none");
    EXPECT_EQ(f.enrswitch, 0);
    EXPECT_EQ(f.polswitch, 0);
}

// The structure's strain rows and their inverse, as the structure reader
// keeps them.
void set_strain(TaskReadContext& ctx, const std::array<Vec3, 3>& rows) {
    const auto& r = rows;
    // Expansion along the first row. The three rows must be linearly independent, since the
    // determinant is divided by below.
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // The adjugate over the determinant.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            // The cyclic indices leave out row j and column i, which gives the transposed cofactor
            // with its sign built in. For i = 0, j = 1 they are a = 2, b = 0, c = 1, d = 2, so the
            // term is r[2][1] r[0][2] - r[2][2] r[0][1].
            const std::size_t a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            ctx.strninv[i][j] = (r[a][c] * r[b][d] - r[a][d] * r[b][c]) / det;
        }
}

TEST_F(TaskFrame, KPointsTakeTheDualBasisOfTheStrainRows) {
    // The rows are deliberately not symmetric: with a symmetric matrix a transposed inverse would
    // pass unnoticed.
    const std::array<Vec3, 3> rows{Vec3{1.0, 0.2, 0.0}, Vec3{0.1, 0.9, 0.3}, Vec3{0.0, -0.2, 1.1}};
    set_strain(ctx, rows);
    // c_i . r_j = delta_ij with c_i the image of the i-th unit vector.
    for (std::size_t i = 0; i < 3; ++i) {
        Vec3 e{};
        e[i] = 1.0;
        const Vec3 c = task_k_vector(e, ctx);
        for (std::size_t j = 0; j < 3; ++j) {
            const double dot = c[0] * rows[j][0] + c[1] * rows[j][1] + c[2] * rows[j][2];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14) << i << " " << j;
        }
    }
    // b/a and c/a divide the second and third components first.
    ctx.strninv = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    // With the unit matrix as strain inverse only the ratios act: 1/2 = 0.5 and 1/4 = 0.25.
    ctx.btoa = 2.0;
    ctx.ctoa = 4.0;
    expect_vec(task_k_vector({1, 1, 1}, ctx), {1.0, 0.5, 0.25}, "axis ratios");
}

TEST_F(TaskFrame, KPointSectionsReplaceWhatTheyHold) {
    // Filled beforehand, so that a header with no records after it can be seen to leave both lists
    // as they were.
    shared.dirs = {SymmetryLine{{0, 0, 0}, {1, 0, 0}, 'G', 'X'}};
    shared.klst = {Vec3{0.1, 0.2, 0.3}};
    // Only the headers: the lines and the list stay; the cube is the default.
    write("<section=cube>\n1,0,0\n0,1,0\n0,0,1\n0.5,0.5,0.5\n<section=dirs>\n<section=klst>\n");
    auto text = control_part(path);
    read_kpoint_sections(text, ctx, shared, "GET_GETGRF", "GRFFILE");
    ASSERT_EQ(shared.dirs.size(), 1u);
    ASSERT_EQ(shared.klst.size(), 1u);
    expect_vec(shared.cubevec[3], {0.5, 0.5, 0.5}, "fourth cube point");
    EXPECT_FALSE(shared.mesh_box_set);

    // Two things differ from the first read: the grid is now the cube, and the fourth cube point
    // moves from 0.5,0.5,0.5 to the origin. After this read mesh_box is set.
    shared.kgrid = KGRID_CUBE;
    write("<section=cube>\n 2*0.5, 0, 0\n0,1,0\n0,0,1\n0,0,0\n"
          "<section=dirs>\n 2   ! two lines\n Gamma-X\n 0,0,0, 1,0,0\n W - K\n 1,0.5,0, 0.75,0.75,0\n"
          "<section=klst>\n 2\n 0.5 0.5 0.5\n 0.25,0,0\n");
    text = control_part(path);
    read_kpoint_sections(text, ctx, shared, "GET_GETGRF", "GRFFILE");
    ASSERT_TRUE(shared.mesh_box_set);
    expect_vec(shared.mesh_box[0], {1, 0, 0}, "cube edge from an expression");
    ASSERT_EQ(shared.dirs.size(), 2u);
    // The characters either side of the last dash.
    EXPECT_EQ(shared.dirs[0].start_label, 'a');
    EXPECT_EQ(shared.dirs[0].end_label, 'X');
    // In "W - K" the neighbours of the dash are blanks, so blanks become the labels and W and K
    // are not picked up.
    EXPECT_EQ(shared.dirs[1].start_label, ' ');
    EXPECT_EQ(shared.dirs[1].end_label, ' ');
    expect_vec(shared.dirs[1].end, {0.75, 0.75, 0}, "end of the second line");
    ASSERT_EQ(shared.klst.size(), 2u);
    expect_vec(shared.klst[1], {0.25, 0, 0}, "listed point");
}

TEST_F(TaskFrame, DamagedKPointSectionsStopNamingTheSection) {
    struct Case {
        const char* what;
        const char* body;
        const char* message;
    };
    // The record numbers in the messages count from the line after the header. A dirs section has
    // its count, then a label and a coordinate record per line, so with a count of 2 and one line
    // given, record 4 is the first one absent. In klst each point takes one record, so one point
    // after the count leaves record 3 absent.
    const Case cases[] = {
        {"label without a dash", "<section=dirs>\n 1\n GX\n 0,0,0,1,0,0\n", "<GET_GETIMG>:: Error in Reading DIRS"},
        {"dash in column 1 only", "<section=dirs>\n 1\n-GX\n 0,0,0,1,0,0\n", "<GET_GETIMG>:: Error in Reading DIRS"},
        {"fewer lines than counted", "<section=dirs>\n 2\n G-X\n 0,0,0,1,0,0\n",
         "Section <dirs> of <IMGFILE> ends before its record 4"},
        {"count that is no number", "<section=klst>\n two\n 0 0 0\n", "Bad count in section <klst> of <IMGFILE>"},
        {"negative count", "<section=klst>\n -1\n", "Bad count in section <klst> of <IMGFILE>"},
        {"point that is no number", "<section=klst>\n 1\n 0.5 x 0.5\n", "Bad k-point in section <klst> of <IMGFILE>"},
        {"point with a NaN", "<section=klst>\n 1\n 0.5 nan 0.5\n", "Bad k-point in section <klst> of <IMGFILE>"},
        {"count past the records", "<section=klst>\n 2000000000\n 0 0 0\n", "Section <klst> of <IMGFILE> ends before its record 3"},
        {"cube of three points", "<section=cube>\n 1,0,0\n 0,1,0\n 0,0,1\n", "Section <cube> of <IMGFILE> ends before its record 4"},
    };
    for (const Case& c : cases) {
        write(c.body);
        auto text = control_part(path);
        // The reader and file names are passed in, and the messages quote one or the other. shared
        // is not reset between the cases.
        const std::string out = stop_text([&] { read_kpoint_sections(text, ctx, shared, "GET_GETIMG", "IMGFILE"); });
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
    }
}

}  // namespace
}  // namespace taskfiles
