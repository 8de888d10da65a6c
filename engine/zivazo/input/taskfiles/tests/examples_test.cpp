// The sample task files of examples/taskfiles read as the band workbench
// writes them, and damaged copies of them stop with a message that says
// what is wrong.

#include "taskfiles/task_readers.h"
#include "task_file_fixture.h"

#include "engine/testing/read_file.h"

#include <functional>

namespace taskfiles {
namespace {

using testing::stop_text;

const std::string kDir = std::string(SORVANE_EXAMPLES_DIR) + "taskfiles/";

// Holds one settings object for each kind of task file, while ctx and shared come from the base
// fixture. GoogleTest builds a new fixture for each test, but within a test successive reads work
// on the same objects, so values left by one reader are there for the next.
class Samples : public testing::TaskFileTest {
protected:
    void SetUp() override {
        // The samples are written for an fcc crystal.
        ctx.rlat = {Vec3{-1, 1, 1}, Vec3{1, -1, 1}, Vec3{1, 1, -1}};
        ctx.ndiv = {8, 8, 8};
        // Readers such as GET_GETTOP take their default divisions from shared rather than ctx, so
        // both must be filled.
        shared.ndiv = ctx.ndiv;
    }
    // Reads `file` (a sample or a damaged copy) with the reader of its kind.
    void read(const std::string& name, const std::string& file) {
        // The reader is chosen by the sample's name, not by the path, because a damaged copy lies
        // under another path. "case.top" gives "top". The two grf samples and band.hyb are told
        // apart by full name first, as the ending alone would not separate band.grf from qmc.grf.
        const std::string kind = name.substr(name.find('.') + 1);
        if (name == "band.grf") GET_GETGRF(file, ctx, shared, green);
        else if (name == "band.hyb") GET_GETHYB(file, ctx, shared, green);
        else if (name == "qmc.grf") QMC_READGRF(file, green, output, real_axis);
        else if (kind == "img") GET_GETIMG(file, ctx, shared, image);
        else if (kind == "opt") GET_GETOPT(file, ctx, shared, optics);
        else if (kind == "tra") GET_GETTRA(file, ctx, shared, transport);
        else if (kind == "hiq") GETHIQ(file, ctx, shared, chi);
        else if (kind == "top") GET_GETTOP(file, ctx, shared, topology);
        else if (kind == "ads") INI_GETADS(file, ads);
        else if (kind == "fat") SUP_GETFAT(file, ctx, shared);
        else FAIL() << name;
    }
    GreenTaskSettings green;
    GreenOutputSettings output;
    RealAxisMesh real_axis;
    ImageTaskSettings image;
    OpticsTaskSettings optics;
    TransportTaskSettings transport;
    ChiTaskSettings chi;
    TopologyTaskSettings topology;
    AdsSettings ads;
};

// Reads the samples in one run through the same shared object and checks a few values from them.
// Exact comparison of doubles is intended: mesh ends and centres have to come out without rounding
// error.
TEST_F(Samples, EverySampleReads) {
    read("band.grf", kDir + "band.grf");
    EXPECT_EQ(green.mesh.n, 40);
    // With 40 intervals, index 40 is the last point and must equal the upper limit exactly.
    EXPECT_EQ(green.mesh.omega[40], 1.0);
    read("band.hyb", kDir + "band.hyb");
    EXPECT_EQ(green.mesh.n, 20);
    read("qmc.grf", kDir + "qmc.grf");
    EXPECT_EQ(output.wspin, 2);
    read("case.img", kDir + "case.img");
    EXPECT_EQ(shared.dirs.size(), 3u);
    EXPECT_EQ(shared.fatdata, 2);
    read("case.opt", kDir + "case.opt");
    EXPECT_EQ(optics.mesh.n, 100);
    read("case.tra", kDir + "case.tra");
    // The sample has nomgtra = 20, so index 10 is the middle of the mesh and has to be exactly
    // zero.
    EXPECT_EQ(transport.mesh.omega[10], 0.0);
    EXPECT_EQ(transport.damtra, 0.005);  // kept as its size
    read("case.hiq", kDir + "case.hiq");
    EXPECT_EQ(chi.lwave, 2);
    EXPECT_EQ(shared.ndiw, (std::array<int, 3>{24, 24, 24}));
    read("case.top", kDir + "case.top");
    // The section's two tori replace the six built-in ones, and both must have matched one of
    // those to be accepted.
    EXPECT_EQ(topology.tori.size(), 2u);
    // The sample's own ndivtor, not the default derived from the mesh divisions.
    EXPECT_EQ(topology.ndivtor, 12);
    read("case.ads", kDir + "case.ads");
    EXPECT_EQ(ads.energy.size(), 201u);
    read("supra.fat", kDir + "supra.fat");
    EXPECT_EQ(shared.ndivdir, 30);
}

// Each case changes one passage of a sample, reads the copy and looks for the message as a part of
// the output. A changed wording in a reader therefore has to be changed here as well.
TEST_F(Samples, DamagedCopiesStopWithTheirMessage) {
    struct Case {
        // find must occur in the sample exactly as written, blanks and line breaks included;
        // replace takes its place, and message is the text expected in the output.
        std::string sample, find, replace, message;
    };
    // What stands between a mesh's last frequency and its bandwidth.
    const std::string kLogTail = "! Effectve bandwidth for the mesh\n ";
    // Line breaks in find pin a passage to its place, such as the count directly above the first
    // torus. Raising that count from 2 to 3 asks for records up to 13, which the section does not
    // have. The cases on mesh limits also drop the bandwidth and turn log into linear, so that the
    // order of the limits is tested apart from the bandwidth rules. "(no stop)" marks a read
    // expected to finish: ndivpla = -4 is not used by the z2inv scheme. The ndivtor of 2000000000
    // is even, so it passes the parity check and reaches the memory check.
    const Case cases[] = {
        {"band.grf", "meshgrf = log", "meshgrf = logarithmic", "Keyword MESHGRF is not recognized in <GRFFILE>"},
        {"band.grf", "wbndgrf = 0.1", "wbndgrf = 2.5", "<GET_GETGRF> :: Set WbndGrf<WmaxGrf-WminGrf"},
        {"band.grf", "wbndgrf = 0.1", "wbndgrf = 0", "needs a positive WbndGrf in <GRFFILE>"},
        {"band.grf", "k-grid = gbas", "k-grid = grid", "Keyword KGRID is not recognized in <GRFFILE>"},
        {"band.grf", "ndiv(:) = 8 8 8", "ndiv(:) = 8 8 x", "Infinite looping detected in subroutine"},
        {"band.hyb", "meshgrf = linear", "meshgrf = lin", "Keyword MESHGRF is not recognized in <HYBFILE>"},
        {"qmc.grf", "yharm = Cubic", "yharm = Cube", "Wrong <<Yharm>> keyword in GRFFILE"},
        {"qmc.grf", "format = Complex", "format = Double", "Wrong <<format>> keyword in GRFFILE"},
        {"case.img", "mapdata = true", "mapdata = yes", "<GET_GETIMG>:: Wrong parameter MapData in IMGFILE"},
        {"case.img", " X-W\n", " XW\n", "<GET_GETIMG>:: Error in Reading DIRS"},
        {"case.img", " 3\n G-X", " 4\n G-X", "Section <dirs> of <IMGFILE> ends before its record"},
        {"case.opt", "scheme = optics", "scheme = spectra", "Keyword SCHEME is not recognized in <OPTFILE>"},
        {"case.opt", "wmaxopt = 2.0", "wmaxopt = -2.0", "<GET_GETOPT> :: Set WmaxOpt>WminOpt"},
        {"case.tra", "nomgtra = 20", "nomgtra = 21", "<GET_GETTRA>:: NOMGTRA MUST BE EVEN"},
        {"case.tra", "wbndtra = 0.01", "wbndtra = 1.5", "<GET_GETTRAH>:: Grid failure: Wmax<Wbnd"},
        {"case.tra", "scheme = tra", "scheme = heat", "Keyword SCHEME is not recognized in <TRAFILE>"},
        {"case.hiq", "l-wave = d-wave", "l-wave = f-wave", "L-WAVE=3 NOT READY"},
        {"case.hiq", "tbharm = tbcub", "tbharm = sphere", "<GETHIQ>: TBHarm keyword not recognized!"},
        {"case.hiq", "nomgchi = 20", "nomgchi = 19", "<READCHI>:: NOMGCHI MUST BE EVEN"},
        {"case.hiq", "wbndchi = 0.05", "wbndchi = 1.0", "<READCHI>:: Grid failure: Wmax<Wbnd"},
        {"case.top", "ndivtor = 12", "ndivtor = 11", "<GET_GETTOP> :: NDIVTOR MUST BE EVEN"},
        {"case.top", "  0.5  0.5 -0.5", "  0.5  0.5  0.5", "<GET_GETTOP>:: Wrong Torus in TOPFILE!"},
        {"case.top", "scheme = z2inv", "scheme = chern\n k-grid = tori", "KGRID should be PLAQ in <TOPFILE>"},
        {"case.top", " 2\n! Torus z1", " 3\n! Torus z1", "Section <tori> of <TOPFILE> ends before its record"},
        {"case.ads", "meshads = linear", "meshads = log", "needs a positive WbndAds in <ADSFILE>"},
        {"case.ads", "meshads = linear", "meshads = line", "Keyword MESHADS is not recognized in <ADSFILE>"},
        {"supra.fat", "k-grid = dirs", "k-grid = path", "Keyword KGRID is not recognized in <FATFILE>"},
        // Each reader names its own file for a k-grid word it does not know.
        {"band.hyb", "k-grid = auto", "k-grid = xyz", "Keyword KGRID is not recognized in <HYBFILE>"},
        {"case.opt", "k-grid = gbas", "k-grid = xyz", "Keyword KGRID is not recognized in <OPTFILE>"},
        {"case.tra", "k-grid = gbas", "k-grid = xyz", "Keyword KGRID is not recognized in <TRAFILE>"},
        {"case.img", "k-grid = dirs", "k-grid = xyz", "Keyword KGRID is not recognized in <IMGFILE>"},
        // Meshes with no room for their points, or whose ends do not bound them.
        {"case.opt", "nomgopt = 100", "nomgopt = -1", "nomgopt = -1 in input FILE cannot be negative."},
        {"case.tra", "nomgtra = 20", "nomgtra = -2", "nomgtra = -2 in input FILE cannot be negative."},
        {"case.hiq", "nomgchi = 20", "nomgchi = -4", "nomgchi = -4 in input FILE cannot be negative."},
        {"band.grf", "nomggrf = 40", "nomggrf = -1", "nomggrf = -1 in input FILE cannot be negative."},
        {"case.opt", "wmaxopt = 2.0", "wmaxopt = 1e308", "of the nomgopt mesh is not a number; the limits are too large"},
        {"case.opt", "wmaxopt = 2.0\n" + kLogTail + "wbndopt = 0.05\n! Frequency mesh: linear/log\n meshopt = log",
         "wmaxopt = 0.0\n meshopt = linear", "wminopt = 0.00000 and wmaxopt = 0.00000 in"},
        {"case.tra", "wmaxtra = 1.0\n" + kLogTail + "wbndtra = 0.01\n! Frequency mesh: linear/log\n meshtra = log",
         "wmaxtra = -1.0\n meshtra = linear", "needs wmintra below wmaxtra"},
        {"case.hiq", "wmaxchi = 1.0\n" + kLogTail + "wbndchi = 0.05\n! Frequency mesh: linear/log\n meshchi = log",
         "wmaxchi = -1.0\n meshchi = linear", "needs wminchi below wmaxchi"},
        {"band.grf", "wmaxgrf = 1.0\n" + kLogTail + "wbndgrf = 0.1\n! Frequency mesh: linear/log\n meshgrf = log",
         "wmaxgrf = -2.0\n meshgrf = linear", "a mesh of nomggrf = 40 intervals needs wmingrf below wmaxgrf"},
        // Surface grids without divisions and surface sections without surfaces.
        {"case.top", "ndivtor = 12", "ndivtor = 0", "ndivtor = 0 in input FILE has no divisions"},
        {"case.top", " 2\n! Torus z1", " 0\n! Torus z1", "Section <tori> of <TOPFILE> input FILE gives 0 surfaces"},
        {"case.top", "ndivtor = 12", "ndivtor = 12\n ndivpla = -4", "(no stop)"},
        {"case.top", "ndivtor = 12", "ndivtor = 2000000000", "ndivtor = 2000000000 in input FILE would need"},
        {"supra.fat", " X-L\n", " X L\n", "<GET_GETFAT>:: Error in Reading DIRS"},
    };
    // The fixture objects are not reset between cases, so a case starts with what earlier ones
    // left in shared and the settings.
    for (const Case& c : cases) {
        std::string text = engine::testing::read_file(kDir + c.sample);
        // Finds the first occurrence, so a passage that appears more than once is changed in one
        // place.
        const auto at = text.find(c.find);
        // Without a match, replace would throw for a position past the end. A sample edited
        // without its case ends the test here, with the sample and the passage named.
        ASSERT_NE(at, std::string::npos) << c.sample << ": " << c.find;
        text.replace(at, c.find.size(), c.replace);
        // The temporary stream is closed at the end of the statement, so the copy is complete on
        // disk before the reader opens it. Opening it also truncates the copy of the previous
        // case.
        std::ofstream(path) << text;
        // The sample name picks the reader, while path supplies the damaged text.
        const std::string out = stop_text([&] { read(c.sample, path); });
        // A failed expectation does not end the loop, so one run reports all cases whose message
        // differs.
        EXPECT_NE(out.find(c.message), std::string::npos) << c.sample << ": " << c.replace << "\n" << out;
    }
}

// Inputs that once crashed a reader, read out of memory or took gigabytes
// before their file was checked.
TEST_F(Samples, InputsThatBrokeAReaderAreRefused) {
    // These inputs are complete files of their own, not edits of a sample, so a case needs no
    // passage to replace.
    struct Case {
        const char* file;
        const char* kind;  // the sample whose reader takes it
        const char* message;
    };
    // Two tori fill records 0 to 9, so nsec is 10. A count of 3e7 would need records up to 1 + 4 *
    // 30000000 = 120000001; require_records sees this and names record 10, the first one missing.
    const Case cases[] = {
        // A TORI count of 3e7 in a section of two tori: refused before the
        // list is sized for it.
        {"top_tori_3e7", "case.top", "Section <tori> of <TOPFILE> ends before its record 10"},
        {"opt_nomg_-5", "case.opt", "nomgopt = -5 in input FILE cannot be negative."},
    };
    for (const Case& c : cases) {
        // The file name is appended without a separator, so TASKFILES_TEST_DATA has to end with
        // one. The files are read where they lie, without a copy at path.
        const std::string out = stop_text([&] { read(c.kind, std::string(TASKFILES_TEST_DATA) + c.file); });
        EXPECT_NE(out.find(c.message), std::string::npos) << c.file << "\n" << out;
    }
}

}  // namespace
}  // namespace taskfiles
