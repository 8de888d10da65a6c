// The readers of GRFFILE, HYBFILE, the Green-function output control,
// ADSFILE, FATFILE, IMGFILE, OPTFILE, TRAFILE and HIQFILE: defaults, the
// words each key accepts, and what one reader may and may not change of
// another task's settings.

#include "taskfiles/task_readers.h"
#include "task_file_fixture.h"

#include <cmath>
#include <sstream>

namespace taskfiles {
namespace {

using testing::stop_text;

// Runs the task-file readers on short files and checks the settings they leave. A reader fills its
// own settings struct, and many also write the k-grid, divisions and file names into shared, where
// the next reader finds them. Several tests therefore call readers one after another on the same
// objects and check what is kept, replaced or returned to its default. Wrong words and impossible
// meshes end in a stop, whose text is compared.
class Readers : public testing::TaskFileTest {};

TEST_F(Readers, GreenFunctionFilesWithoutControlKeepTheirDefaults) {
    // The count of 7 stands behind the data header, outside the control part, so it must not reach
    // the mesh.
    write("<section=data>\n nomggrf = 7\n");
    GreenTaskSettings g;
    // Unlike the 12s in ctx, so the result shows that the default divisions come from shared. ndiw
    // starts at 12 as well and has to follow to 6.
    shared.ndiv = {6, 6, 6};
    GET_GETGRF(path, ctx, shared, g);
    EXPECT_EQ(g.mesh.n, 0);
    // A count of 0 still gives one frequency, plus the unfilled slot that brings the size to n +
    // 2.
    EXPECT_EQ(g.mesh.omega, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(shared.kgrid, KGRID_GBAS);
    EXPECT_EQ(shared.ndiv, (std::array<int, 3>{6, 6, 6}));
    EXPECT_EQ(shared.ndiw, shared.ndiv);
    EXPECT_EQ(shared.ndic, (std::array<int, 3>{1, 1, 1}));
}

TEST_F(Readers, GreenFunctionMeshServesBothTasks) {
    GreenTaskSettings g;
    // This flag decides what GET_GETHYB does with the mesh: while it is 1 the mesh already in g
    // stays, so n remains 4 although HYBFILE asks for 2. Once it is 0 the same file builds its
    // own.
    g.grf = 1;
    write("<section=ctrl>\n nomggrf = 4\n wmingrf = -1\n wmaxgrf = 1\n k-grid = cube\n"
          "<section=file>\n qupfile = bands.qup\n");
    GET_GETGRF(path, ctx, shared, g);
    EXPECT_EQ(g.mesh.omega, (std::vector<double>{-1.0, -0.5, 0.0, 0.5, 1.0, 0.0}));
    EXPECT_EQ(shared.kgrid, KGRID_CUBE);
    EXPECT_EQ(shared.qupswitch, 2);
    // HYBFILE with its own count and no file section: the mesh of GRFFILE
    // stays, and the quasiparticle bands GRFFILE named stay its own and the
    // run's.
    write("<section=ctrl>\n nomggrf = 2\n meshgrf = log\n wbndgrf = 0.1\n wmaxgrf = 1\n", "HYBFILE");
    g.hyb = 1;
    GET_GETHYB(path, ctx, shared, g);
    EXPECT_EQ(g.mesh.n, 4);
    EXPECT_EQ(g.grf_files.qupswitch, 2);
    EXPECT_EQ(g.hyb_files.qupswitch, 0);
    EXPECT_EQ(shared.qupswitch, 2);
    EXPECT_EQ(shared.qupname, "bands.qup");
    // Alone, HYBFILE builds the mesh as GRFFILE would.
    g.grf = 0;
    // The file on disk is unchanged since the last call, so the new mesh is due to the flag alone.
    // wmingrf is not in the file and gives the lower end 0.
    GET_GETHYB(path, ctx, shared, g);
    ASSERT_EQ(g.mesh.n, 2);
    EXPECT_EQ(g.mesh.omega[0], 0.0);
    EXPECT_EQ(g.mesh.omega[2], 1.0);
}

TEST_F(Readers, GreenFunctionMessagesNameTheirReader) {
    struct Case {
        const char* kind;
        const char* body;
        const char* message;
    };
    // Keys left out take their defaults, and these bring on the range stops. Without wmaxgrf the
    // upper end is not above the lower one; with wmaxgrf = 1 and wbndgrf = 1 the bound equals the
    // width 1 - 0, and it has to be smaller; without wbndgrf it is not positive.
    const Case cases[] = {
        {"GRFFILE", "<section=ctrl>\n meshgrf = logarithmic\n", "Keyword MESHGRF is not recognized in <GRFFILE>"},
        {"HYBFILE", "<section=ctrl>\n meshgrf = LINEAR X\n", "Keyword MESHGRF is not recognized in <HYBFILE>"},
        {"HYBFILE", "<section=ctrl>\n k-grid = mesh\n", "Keyword KGRID is not recognized in <HYBFILE>"},
        {"GRFFILE", "<section=dirs>\n 1\n GX\n 0,0,0,1,0,0\n", "<GET_GETGRF>:: Error in Reading DIRS"},
        {"HYBFILE", "<section=dirs>\n 1\n GX\n 0,0,0,1,0,0\n", "<GET_GETFAT>:: Error in Reading DIRS"},
        {"GRFFILE", "<section=ctrl>\n nomggrf = 4\n meshgrf = log\n wbndgrf = 0.1\n", "<GET_GETGRF> :: Set WmaxGrf>WminGrf"},
        {"HYBFILE", "<section=ctrl>\n nomggrf = 4\n meshgrf = log\n wmaxgrf = 1\n wbndgrf = 1\n",
         "<GET_GETHYB> :: Set WbndGrf<WmaxGrf-WminGrf"},
        {"HYBFILE", "<section=ctrl>\n nomggrf = 4\n meshgrf = log\n wmaxgrf = 1\n",
         "A logarithmic frequency mesh needs a positive WbndGrf in <HYBFILE>"},
    };
    for (const Case& c : cases) {
        write(c.body, c.kind);
        // Made anew for each case, so that no mesh or flag left by an earlier case decides whether
        // HYBFILE builds its own mesh.
        GreenTaskSettings g;
        const std::string kind = c.kind;
        const std::string out = stop_text([&] {
            if (kind == "GRFFILE") GET_GETGRF(path, ctx, shared, g);
            else GET_GETHYB(path, ctx, shared, g);
        });
        EXPECT_NE(out.find(c.message), std::string::npos) << c.message << "\n" << out;
    }
}

TEST_F(Readers, GreenFunctionOutputControlOfTheModes) {
    GreenTaskSettings g;
    GreenOutputSettings out;
    RealAxisMesh mesh;
    // Set beforehand, so that the check after the call can show the count was left alone.
    mesh.nomg = 3;
    QMC_READGRF(path, g, out, mesh);  // no file
    EXPECT_EQ(out.yharm, 1);
    EXPECT_EQ(out.worbs, 1);
    EXPECT_EQ(out.wspin, 1);
    EXPECT_EQ(out.format, 2);
    EXPECT_EQ(mesh.nomg, 3);

    // Atoms mode: the shell's spinor system stores both orbits and spins,
    // and its range is 1.2 F0 either side.
    GreenOutputInputs in{0.5, 3};
    mesh.grid = 1;
    write("<section=ctrl>\n nomggrf = 4\n");
    RAT_READGRF(path, in, g, out, mesh);
    EXPECT_EQ(out.yharm, 3);
    EXPECT_EQ(out.worbs, 2);
    EXPECT_EQ(out.wspin, 2);
    ASSERT_EQ(mesh.nomg, 4);
    // This mesh holds nomg + 1 values, without the extra slot that g.mesh.omega carries.
    ASSERT_EQ(mesh.omega.size(), 5u);
    // The range follows from the 0.5 in the inputs: 1.2 * 0.5 = 0.6, taken with both signs because
    // the file gives neither end.
    EXPECT_NEAR(mesh.omega[0].real(), -0.6, 1e-15);
    EXPECT_NEAR(mesh.omega[4].real(), 0.6, 1e-15);
    EXPECT_EQ(g.mesh.n, 4);
    write("<section=ctrl>\n yharm = Cubic\n");
    RAT_READGRF(path, in, g, out, mesh);
    // The default of worbs follows yharm: the word in the file replaces the 3 from the inputs, and
    // worbs drops from 2 to 1 although the file has no such key.
    EXPECT_EQ(out.worbs, 1);

    // The real axis rebuilt linearly: n + 1 in the weights' divisor.
    write("<section=ctrl>\n nomggrf = 4\n wmingrf = -1\n wmaxgrf = 1\n yharm = SPHERICAL\n format = real\n");
    MDL_READGRF(path, in, g, out, mesh);
    EXPECT_EQ(out.yharm, 2);
    EXPECT_EQ(out.format, 1);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_NEAR(mesh.omega[static_cast<std::size_t>(i)].real(), -1.0 + 0.5 * i, 1e-15);
        EXPECT_EQ(mesh.omega[static_cast<std::size_t>(i)].imag(), 0.0);
        // The width 2 over n + 1 = 5 gives 0.4, not the spacing 0.5, so the five weights add up to
        // the width.
        EXPECT_NEAR(mesh.weight[static_cast<std::size_t>(i)], 0.4, 1e-15);
        EXPECT_EQ(mesh.factor[static_cast<std::size_t>(i)], 0.0);
    }
    // On the imaginary axis the mesh stays as the mode made it.
    RealAxisMesh imag;
    imag.nomg = 7;
    QMC_READGRF(path, g, out, imag);
    EXPECT_EQ(imag.nomg, 7);
    EXPECT_TRUE(imag.omega.empty());

    // A control section past the ninety-ninth line is still found.
    std::ostringstream longer;
    for (int i = 0; i < 118; ++i) longer << "! comment line\n";
    longer << "<section=ctrl>\n worbs = both\n";
    write(longer.str());
    QMC_READGRF(path, g, out, imag);
    EXPECT_EQ(out.worbs, 2);

    struct Case {
        const char* body;
        const char* message;
    };
    // The short form "sph" is refused although SPHERICAL was accepted above.
    for (const Case& c : {Case{" yharm = sph\n", "Wrong <<Yharm>> keyword in GRFFILE"},
                          Case{" worbs = two\n", "Wrong <<Worbs>> keyword in GRFFILE"},
                          Case{" wspin = up\n", "Wrong <<Wspin>> keyword in GRFFILE"},
                          Case{" format = binary\n", "Wrong <<format>> keyword in GRFFILE"}}) {
        write(std::string("<section=ctrl>\n") + c.body);
        EXPECT_EQ(stop_text([&] { QMC_READGRF(path, g, out, imag); }), std::string(c.message) + "\n");
    }
}

TEST_F(Readers, EnergyGridOfTheAtomsMode) {
    AdsSettings ads;
    INI_GETADS(path, ads);  // no file: 101 energies, all 0
    ASSERT_EQ(ads.energy.size(), 101u);
    EXPECT_EQ(ads.energy[100], 0.0);
    write("<section=ctrl>\n nenrads = 10\n eminads = -1\n emaxads = 1\n", "ADSFILE");
    INI_GETADS(path, ads);
    // The grid has nenrads + 1 energies and no spare slot, so 10 steps of 2/10 = 0.2 run from -1
    // to 1 with both ends included.
    ASSERT_EQ(ads.energy.size(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(ads.energy[static_cast<std::size_t>(i)], -1.0 + 0.2 * i, 1e-15);
    struct Case {
        const char* body;
        const char* message;
    };
    // eminads defaults to 0, so emaxads = 1 gives a width of 1, and a wbndads of 1 is refused
    // because it must be smaller than the width.
    for (const Case& c : {Case{" meshads = logs\n", "Keyword MESHADS is not recognized in <ADSFILE>"},
                          Case{" meshads = log\n eminads = 1\n emaxads = 0\n", "<INI_GETADS> :: Set EmaxAds>EminAds"},
                          Case{" meshads = log\n emaxads = 1\n wbndads = 1\n", "<INI_GETADS> :: Set WbndAds<EMaxAds-EMinAds"},
                          Case{" meshads = log\n emaxads = 1\n", "A logarithmic energy mesh needs a positive WbndAds in <ADSFILE>"}}) {
        write(std::string("<section=ctrl>\n") + c.body, "ADSFILE");
        EXPECT_NE(stop_text([&] { INI_GETADS(path, ads); }).find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(Readers, FatFileOfBothModes) {
    shared.ndiv = {8, 8, 8};
    // Neither the 10 that shared starts with nor a key in a file: the reader takes ndivdir from
    // ctx, while the main divisions come from shared.
    ctx.ndivdir = 17;
    SUP_GETFAT(path, ctx, shared);  // no file
    EXPECT_EQ(shared.kgrid, KGRID_DIRS);
    EXPECT_EQ(shared.fatdata, 1);
    EXPECT_EQ(shared.winbot, NO_LIMIT);
    EXPECT_EQ(shared.wintop, NO_LIMIT);
    EXPECT_EQ(shared.ndiv, (std::array<int, 3>{8, 8, 8}));
    EXPECT_EQ(shared.ndiw, shared.ndiv);
    EXPECT_EQ(shared.ndivdir, 17);
    struct Case {
        const char* word;
        int supra, band;
    };
    // Both readers go over the same file in turn. They agree on every word here except "atom",
    // which is 1 for SUP_GETFAT and 2 for GET_GETFAT. Letter case does not matter.
    for (const Case& c : {Case{"FALSE", 0, 0}, Case{"None", 0, 0}, Case{"stored", 1, 1}, Case{"yes", 1, 1},
                          Case{"atom", 1, 2}}) {
        write(std::string("<section=ctrl>\n fatdata = ") + c.word + "\n winbot = -0.25\n", "FATFILE");
        SUP_GETFAT(path, ctx, shared);
        EXPECT_EQ(shared.fatdata, c.supra) << c.word;
        // The sign is dropped: -0.25 in the file is kept as 0.25.
        EXPECT_EQ(shared.winbot, 0.25);
        GET_GETFAT(path, ctx, shared);
        EXPECT_EQ(shared.fatdata, c.band) << c.word;
    }
    // A key the reader does not know is passed over, as in every task file:
    // the run goes on and the defaults stand.
    write("<section=ctrl>\n kgrid = gbas\n colour = red\n fatdata = none\n", "FATFILE");
    // The key the reader knows is spelled k-grid, so kgrid = gbas counts as unknown and the grid
    // stays KGRID_DIRS, while the known fatdata in the same section still takes effect.
    SUP_GETFAT(path, ctx, shared);
    EXPECT_EQ(shared.kgrid, KGRID_DIRS);
    EXPECT_EQ(shared.fatdata, 0);
}

TEST_F(Readers, ImageFile) {
    ImageTaskSettings img;
    // damimg and, below, shared.ndivdir are set before the call because without a file the reader
    // must leave both at the values it finds.
    img.damimg = 0.02;
    ctx.method = 4;
    shared.ndivdir = 33;
    GET_GETIMG(path, ctx, shared, img);  // no file
    EXPECT_EQ(shared.kgrid, KGRID_DIRS);
    EXPECT_EQ(img.poldata, 0);
    EXPECT_EQ(img.srfdata, 0);
    EXPECT_EQ(img.mapdata, 1);
    EXPECT_EQ(img.widdata, 0);
    EXPECT_EQ(shared.fatdata, 1);
    EXPECT_EQ(shared.winbot, NO_LIMIT);
    EXPECT_EQ(shared.wintop, NO_LIMIT);  // method FTB
    EXPECT_EQ(img.damimg, 0.02);
    EXPECT_EQ(shared.ndivdir, 33);
    // Nothing else changes between the two calls, so the default of wintop depends on the method:
    // NO_LIMIT before, ctx.window = 0.5 now.
    ctx.method = 1;
    GET_GETIMG(path, ctx, shared, img);
    EXPECT_EQ(shared.wintop, 0.5);  // method ASA: the linear-response window

    struct Case {
        const char* line;
        int ImageTaskSettings::*field;
        int value;
    };
    // "auto" depends on the key: 1 for mapdata, 0 for poldata. Longer words pass on their leading
    // letters, so "truely" counts as true and "nonesuch" as none.
    for (const Case& c : {Case{" mapdata = AUTO", &ImageTaskSettings::mapdata, 1},
                          Case{" poldata = auto", &ImageTaskSettings::poldata, 0},
                          Case{" poldata = stored", &ImageTaskSettings::poldata, 1},
                          Case{" widdata = truely", &ImageTaskSettings::widdata, 1},
                          Case{" srfdata = nonesuch", &ImageTaskSettings::srfdata, 0}}) {
        write(std::string("<section=ctrl>\n") + c.line + "\n", "IMGFILE");
        GET_GETIMG(path, ctx, shared, img);
        // The member pointer lets one table check different fields: c.field is taken first and
        // then applied to img.
        EXPECT_EQ(img.*c.field, c.value) << c.line;
    }
    // "yes" is a valid fatdata word in FATFILE, but these four keys refuse it. The message spells
    // the key as in this list.
    for (const char* key : {"PolData", "SrfData", "MapData", "WidData"}) {
        write(std::string("<section=ctrl>\n ") + key + " = yes\n", "IMGFILE");
        EXPECT_EQ(stop_text([&] { GET_GETIMG(path, ctx, shared, img); }),
                  std::string("<GET_GETIMG>:: Wrong parameter ") + key + " in IMGFILE\n");
    }
    write("<section=ctrl>\n fatdata = atom\n winbot = -0.5\n wintop = -2\n damimg = 0.001\n", "IMGFILE");
    GET_GETIMG(path, ctx, shared, img);
    EXPECT_EQ(shared.fatdata, 2);
    EXPECT_EQ(shared.winbot, 0.5);
    // ctx.method is still 1 here, so a wintop in the file overrides the window default. Like
    // winbot, it is kept without its sign.
    EXPECT_EQ(shared.wintop, 2.0);
    EXPECT_EQ(img.damimg, 0.001);
}

TEST_F(Readers, ImageFileWithoutFileSectionLeavesEarlierWeightFiles) {
    // Stands for names left by a reader that ran before. Without a file section the image task's
    // own copy goes to "none", and the shared one must not be wiped with it.
    shared.enrname = "earlier.enr";
    shared.enrswitch = 2;
    ImageTaskSettings img;
    write("<section=ctrl>\n", "IMGFILE");
    GET_GETIMG(path, ctx, shared, img);
    EXPECT_EQ(img.files.enrswitch, 0);
    EXPECT_EQ(shared.enrswitch, 2);
    EXPECT_EQ(shared.enrname, "earlier.enr");
}

TEST_F(Readers, OpticsFile) {
    OpticsTaskSettings opt;
    GET_GETOPT(path, ctx, shared, opt);  // no file
    EXPECT_EQ(opt.scheme, OPT_OPTICS);
    ASSERT_EQ(opt.mesh.n, 10);
    // The defaults are ten steps from 0 to 1.
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(opt.mesh.omega[static_cast<std::size_t>(i)], 0.1 * i, 1e-15);
    EXPECT_EQ(shared.kgrid, KGRID_GBAS);

    // What the band workbench writes: capitals, no labels.
    write("<SECTION=CTRL>\n nOmgOpt = 4\n WminOPT = 0.0\n WmaxOPT = 2.0\n nDiv(:) = 4 4 4\n", "OPTFILE");
    GET_GETOPT(path, ctx, shared, opt);
    EXPECT_EQ(opt.scheme, OPT_OPTICS);
    EXPECT_EQ(opt.mesh.omega, (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0, 0.0}));
    EXPECT_EQ(shared.ndiv, (std::array<int, 3>{4, 4, 4}));

    // Hall: one frequency whatever the count, no logarithmic checks.
    write("<section=ctrl>\n scheme = Hall\n nomgopt = 20\n wminopt = 0.1\n meshopt = log\n", "OPTFILE");
    GET_GETOPT(path, ctx, shared, opt);
    EXPECT_EQ(opt.scheme, OPT_HALL);
    EXPECT_EQ(opt.mesh.n, 0);
    // The mid-point of wminopt = 0.1 and the default upper end 1: (0.1 + 1) / 2 = 0.55. The 2.0 of
    // the previous file does not linger, although opt is reused.
    EXPECT_NEAR(opt.mesh.omega[0], 0.55, 1e-15);

    // Berry: the file's window is the Berry window; the run's own window is
    // not changed.
    write("<section=ctrl>\n scheme = BERRY\n window = 0.3\n", "OPTFILE");
    GET_GETOPT(path, ctx, shared, opt);
    EXPECT_EQ(opt.scheme, OPT_BERRY);
    EXPECT_EQ(opt.window, 0.3);
    EXPECT_EQ(ctx.window, 0.5);
    write("<section=ctrl>\n scheme = optical\n window = 0.3\n", "OPTFILE");
    GET_GETOPT(path, ctx, shared, opt);
    EXPECT_EQ(opt.scheme, OPT_OPTICS);
    // Outside the Berry scheme the window key has no effect: opt.window goes back to the 0.5 of
    // ctx, not the 0.3 in the file.
    EXPECT_EQ(opt.window, 0.5);

    struct Case {
        const char* body;
        const char* message;
    };
    // "hello" shares its first letter with Hall and is still refused. In the last case wbndopt = 1
    // equals the default width 1 - 0 and so is too large.
    for (const Case& c : {Case{" scheme = hello\n", "Keyword SCHEME is not recognized in <OPTFILE>"},
                          Case{" meshopt = logarithmic\n", "Keyword MESHOPT is not recognized in <OPTFILE>"},
                          Case{" meshopt = log\n wminopt = 1\n wmaxopt = 0.5\n wbndopt = 0.1\n", "<GET_GETOPT> :: Set WmaxOpt>WminOpt"},
                          Case{" meshopt = log\n wbndopt = 1\n", "<GET_GETOPT> :: Set WbndOpt<WmaxOpt-WminOpt"}}) {
        write(std::string("<section=ctrl>\n") + c.body, "OPTFILE");
        EXPECT_NE(stop_text([&] { GET_GETOPT(path, ctx, shared, opt); }).find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(Readers, TransportFileKeepsItsOwnOpticsMesh) {
    OpticsTaskSettings opt;
    write("<section=ctrl>\n nomgopt = 2\n wmaxopt = 4\n", "OPTFILE");
    GET_GETOPT(path, ctx, shared, opt);
    TransportTaskSettings tra;
    // path itself still holds the OPTFILE text written above, so another name is needed to get a
    // missing file.
    GET_GETTRA(path + ".missing", ctx, shared, tra);  // no file
    EXPECT_EQ(tra.scheme, TRA_TRANSPORT);
    EXPECT_EQ(tra.nomgpair, 0);
    ASSERT_EQ(tra.mesh.n, 10);
    EXPECT_NEAR(tra.mesh.omega[3], 0.3, 1e-15);
    EXPECT_EQ(tra.optics_mesh.n, 10);
    EXPECT_EQ(tra.wintra, 0.1);
    EXPECT_EQ(tra.winbot, NO_LIMIT);
    EXPECT_EQ(tra.wintop, NO_LIMIT);
    EXPECT_EQ(shared.kgrid, KGRID_DIRS);
    // The optics task's mesh is still the one OPTFILE gave.
    EXPECT_EQ(opt.mesh.omega, (std::vector<double>{0.0, 2.0, 4.0, 0.0}));

    write("<section=ctrl>\n scheme = Matrix\n nomgtra = 20\n wmintra = -1\n meshtra = log\n wbndtra = 0.01\n winbot = -3\n",
          "TRAFILE");
    GET_GETTRA(path, ctx, shared, tra);
    EXPECT_EQ(tra.scheme, TRA_MATRIX);
    // nomgpair was 0 for the default mesh. Here, with a logarithmic mesh running to both sides of
    // zero, it takes the count 20.
    EXPECT_EQ(tra.nomgpair, 20);
    // The centre of the two-sided mesh lies at index 20/2 = 10 and is exactly zero, not merely
    // close to it.
    EXPECT_EQ(tra.mesh.omega[10], 0.0);
    EXPECT_EQ(tra.winbot, 3.0);
    struct Case {
        const char* body;
        const char* message;
    };
    // TRAFILE carries the optics keys too, so a bad meshopt or wbndopt stops this reader under its
    // own name. The scheme "hall" belongs to OPTFILE only. The odd count needs a negative wmintra
    // and a logarithmic mesh to be refused. The last body opens a second section, which leaves the
    // control section before it empty.
    for (const Case& c : {Case{" scheme = hall\n", "Keyword SCHEME is not recognized in <TRAFILE>"},
                          Case{" meshtra = logs\n", "Keyword MESHTRA is not recognized in <TRAFILE>"},
                          Case{" meshopt = logs\n", "Keyword MESHOPT is not recognized in <TRAFILE>"},
                          Case{" nomgtra = 9\n wmintra = -1\n meshtra = log\n wbndtra = 0.01\n", "<GET_GETTRA>:: NOMGTRA MUST BE EVEN"},
                          Case{" meshopt = log\n wbndopt = 2\n", "<GET_GETTRA> :: Set WbndOpt<WmaxOpt-WminOpt"},
                          Case{"<section=dirs>\n 1\n GX\n 0,0,0,1,0,0\n", "<GET_GETFAT>:: Error in Reading DIRS"}}) {
        write(std::string("<section=ctrl>\n") + c.body, "TRAFILE");
        EXPECT_NE(stop_text([&] { GET_GETTRA(path, ctx, shared, tra); }).find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(Readers, SusceptibilityFile) {
    ChiTaskSettings chi;
    shared.ndiw = {0, 0, 0};
    GETHIQ(path, ctx, shared, chi);  // no file
    EXPECT_EQ(chi.lwave, 0);
    EXPECT_EQ(chi.tbharm, 1);
    EXPECT_EQ(chi.n, 0);
    EXPECT_EQ(chi.mesh.omega[0], 0.0);
    EXPECT_EQ(chi.mesh.weight[0], 0.0);
    EXPECT_EQ(shared.ndiw, shared.ndiv);  // a first division of 0 takes the main mesh
    EXPECT_EQ(shared.ndic, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(chi.window, 0.5);

    struct Word {
        const char* line;
        int ChiTaskSettings::*field;
        int value;
    };
    // A lone "p" does without the "-wave", and "autox" passes as "auto", which for tbharm is the
    // same code as tbcubic.
    for (const Word& w : {Word{" l-wave = S-wave", &ChiTaskSettings::lwave, 0}, Word{" l-wave = auto", &ChiTaskSettings::lwave, 0},
                          Word{" l-wave = d-wave", &ChiTaskSettings::lwave, 2}, Word{" l-wave = p", &ChiTaskSettings::lwave, 1},
                          Word{" tbharm = FSVEL", &ChiTaskSettings::tbharm, 5}, Word{" tbharm = tbcubic", &ChiTaskSettings::tbharm, 1},
                          Word{" tbharm = autox", &ChiTaskSettings::tbharm, 1}, Word{" tbharm = tbhex", &ChiTaskSettings::tbharm, 2}}) {
        write(std::string("<section=ctrl>\n") + w.line + "\n", "HIQFILE");
        GETHIQ(path, ctx, shared, chi);
        EXPECT_EQ(chi.*w.field, w.value) << w.line;
    }
    write("<section=ctrl>\n ndiv(:) = 8 8 8\n ndiw(:) = 4 4 4\n nomgchi = 4\n wmaxchi = 1\n window = 0.7\n", "HIQFILE");
    GETHIQ(path, ctx, shared, chi);
    // The first division is 4 and not 0, so ndiw keeps the file's values instead of following the
    // 8s of ndiv.
    EXPECT_EQ(shared.ndiw, (std::array<int, 3>{4, 4, 4}));
    EXPECT_EQ(chi.mesh.omega, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0, 0.0}));
    // Unlike in OPTFILE, the window key needs no particular scheme to take effect; without it the
    // value was the 0.5 of ctx.
    EXPECT_EQ(chi.window, 0.7);

    struct Case {
        const char* body;
        const char* message;
    };
    // "f" is understood as 3 but has a stop of its own, different from the one for an unknown
    // letter. A key with nothing after the equals sign is refused and does not fall back to the
    // default.
    for (const Case& c : {Case{" l-wave = f\n", "L-WAVE=3 NOT READY"},
                          Case{" l-wave = x\n", "Keyword L-WAVE is not recognized in <HIQFILE>"},
                          Case{" l-wave =\n", "Keyword L-WAVE is not recognized in <HIQFILE>"},
                          Case{" tbharm = sphere\n", "<GETHIQ>: TBHarm keyword not recognized!"},
                          Case{" meshchi = logs\n", "Keyword MESHCHI is not recognized in <HIQFILE>"}}) {
        write(std::string("<section=ctrl>\n") + c.body, "HIQFILE");
        EXPECT_EQ(stop_text([&] { GETHIQ(path, ctx, shared, chi); }), std::string(c.message) + "\n") << c.message;
    }
}

}  // namespace
}  // namespace taskfiles
