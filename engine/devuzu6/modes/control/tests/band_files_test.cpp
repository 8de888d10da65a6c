// The older file rules of the band stream: the run level each RUNMODE
// gives and the run level's effect on lift, the refusals, the task window,
// the files that stay, and the scratch names.

#include "control/band_files.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace devuzu6 {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

// One band-stream run in its own folder.
struct Rules {
    Rules() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("devuzu6_rules_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
        run.project = (dir / "c").string();
        run.files.SCRATCH_DIR = dir.string() + "/";
        d.ini.lift = 3;
        d.ini.lmto = 1;
        d.window = bandmode::FermiWindow{3, 7, 5, 12};
        zivazo::SymmetryLine line;
        line.points[1] = {0.0, 0.0, 1.0};
        d.str.dirs = {line};
    }
    ~Rules() {
        if (run.outfile.is_open()) run.outfile.close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    engine::testing::Stopped storage(const std::string& inpinfo, const std::string& runmode) {
        run.INPINFO = inpinfo;
        run.INPINFO.resize(130, ' ');
        run.RUNMODE = runmode;
        run.RUNMODE.resize(130, ' ');
        return run_until_stop([&] { BND_STORAGE(run, tables, d); });
    }
    void touch(const std::string& code) const { std::ofstream(run.project + "." + code) << "x\n"; }

    Rules(const Rules&) = delete;
    Rules& operator=(const Rules&) = delete;

    fs::path dir;
    zivazo::RunState run;
    OlderTables tables;
    OlderBandRun d;
};

TEST(OlderFileRules, RunModeGivesTheRunLevelAndLift) {
    struct Case {
        const char* runmode;
        int level, lift, ndivdir;
        bool widened;
    } cases[] = {
        {"con", LEVEL_SETUP, 1, 0, false},
        {"con+scf+out", LEVEL_SCF, 3, 0, false},
        {"scf+dos", LEVEL_SCF, 3, 0, true},   // dos does not lower a self-consistent run
        {"dos", LEVEL_BANDS, 2, 0, true},
        {"scf+hpp", LEVEL_BANDS, 2, 0, false},  // hpp sets bands even after scf
        {"enr+pnt", LEVEL_SETUP, 1, 0, false},  // pnt comes later and sets set-up
        {"bnd", LEVEL_BANDS, 2, 0, false},
        {"scf+psi", LEVEL_SCF, 3, 0, false},
        {"con+fat", LEVEL_FAT_BANDS, 2, 10, true},
    };
    for (const auto& c : cases) {
        Rules r;
        auto& d = r.d;
        const auto o = r.storage("ini+str", c.runmode);
        ASSERT_FALSE(o.stopped) << c.runmode << ": " << o.printed;
        EXPECT_EQ(d.files.output_level, c.level) << c.runmode;
        EXPECT_EQ(d.ini.lift, c.lift) << c.runmode;
        EXPECT_EQ(r.run.lift, c.lift) << c.runmode;
        EXPECT_EQ(d.task.ndivdir, c.ndivdir) << c.runmode;
        EXPECT_EQ(d.window.nbfirst == 1 && d.window.nblast == 12 && d.window.nbcross == 12, c.widened) << c.runmode;
    }
}

TEST(OlderFileRules, RefusedRunsNameWhatIsWrong) {
    struct Case {
        const char* what;
        const char* inpinfo;
        const char* runmode;
        const char* existing;  // a file of that code is there first
        int lmto;
        bool no_lines;
        const char* expected;
    } cases[] = {
        {"out alone", "ini", "out", "", 1, false, "RunMode is not recoginzed. If this is a "},
        {"dos before fat", "ini", "dos+fat", "", 1, false,
         "Creation of FATFILE is not possible in this mode\nsince it requires"},
        {"fat without lines", "ini", "con+fat", "", 1, true, "Section DIRS in STRFILE "},
        {"hub missing", "ini+hub", "scf", "", 1, false, "Hubbard corrections HUBFILE "},
        {"hbr without hub", "ini+str", "con+hbr", "", 1, false, "Hubbard corrections HUBFILE "},
        {"hop missing", "ini+hop", "scf", "", 1, false, "Hoppings integrals HOPFILE "},
        {"enr missing", "ini+enr", "scf", "", 1, false, "Energy bands for weights ENRFILE "},
        {"pnt to be made exists", "ini", "pnt", "pnt", 1, false, "should not exist for this mode."},
        {"pot exists", "ini", "pot", "pot", 1, false, "should not exist if input parameter ICPOT=1"},
        {"rspace without ftr", "ini", "con", "", 3, false, "the screened structure constants in the real"},
    };
    for (const auto& c : cases) {
        Rules r;
        r.d.ini.lmto = c.lmto;
        if (c.no_lines) r.d.str.dirs.clear();
        if (*c.existing) r.touch(c.existing);
        const auto o = r.storage(c.inpinfo, c.runmode);
        EXPECT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.what;
        EXPECT_NE(o.printed.find(c.expected), std::string::npos) << c.what << ":\n" << o.printed;
    }
}

TEST(OlderFileRules, FilesThatStayAndThoseCreated) {
    {
        Rules r;
        r.touch("dos");
        r.touch("scf");
        r.d.ini.lmto = 2;  // screened: ftr is consumed and plays no part
        const auto o = r.storage("ini+str", "con+scf+ftr+dos+out");
        ASSERT_FALSE(o.stopped) << o.printed;
        EXPECT_NE(o.printed.find("Structure constants CONFILE " + r.run.project +
                                 ".con\ncannot be found. It will be created."),
                  std::string::npos)
            << o.printed;
        EXPECT_EQ(r.d.files.status("con"), 1);
        EXPECT_EQ(r.d.files.status("ftr"), 0);
        EXPECT_EQ(r.d.files.status("dos"), 1);
        EXPECT_EQ(r.d.files.status("scf"), 2);
        EXPECT_EQ(r.d.files.status("out"), 2);
        // An earlier result and a task file stay until their writers replace them.
        EXPECT_TRUE(fs::exists(r.run.project + ".dos"));
        EXPECT_TRUE(fs::exists(r.run.project + ".scf"));
        EXPECT_TRUE(r.run.outfile.is_open());
        EXPECT_EQ(r.run.files.PRINT_UNIT, zivazo::OUTFILE_UNIT);
    }
    Rules r;
    r.touch("con");
    ASSERT_FALSE(r.storage("ini", "con").stopped);
    EXPECT_EQ(r.d.files.status("con"), 2);
}

// Files the run writes only when RUNMODE asks: the group file is written
// (never read back), and without scf or pot the loop's density and
// potential travel in the scratch files of units 4 and 12.
TEST(OlderFileRules, ProjectFilesOnlyWhenAsked) {
    struct Case {
        const char* runmode;
        int grp;
        const char *scf, *pot;  // the file's name after the project, or its scratch name
    } cases[] = {
        {"con+grp", 1, ".scr04", ".scr12"},
        {"con+scf", 0, ".scf", ".scr12"},

        {"con+scf+pot", 0, ".scf", ".pot"},
    };
    for (const auto& c : cases) {
        Rules r;
        r.touch("grp");  // an old group file is no input
        const auto o = r.storage("ini+str", c.runmode);
        ASSERT_FALSE(o.stopped) << c.runmode << ": " << o.printed;
        EXPECT_EQ(r.d.files.status("grp"), c.grp) << c.runmode;
        for (auto [code, expected] : {std::pair{"scf", c.scf}, std::pair{"pot", c.pot}}) {
            const std::string& path = r.d.files.path(code);
            const std::string end = std::string(expected);
            EXPECT_EQ(path.substr(path.size() - std::min(path.size(), end.size())), end) << c.runmode << " " << code;
            EXPECT_EQ(path.rfind(r.run.project, 0), 0u) << path;
        }
    }
}

// The task files' control parts with the older keys; a ctrl section far
// down the file is read like any other.
TEST(OlderFileRules, TaskFilesGiveTheirControlSettings) {
    {
        Rules r;
        std::string text = "<FILE=DOSFILE>\n";
        for (int i = 0; i < 120; ++i) text += "! note " + std::to_string(i) + "\n";
        text += "<section=ctrl>\nnenrdos = 4\nemindos = -1.0\nemaxdos = 1.0\nndiv(:) = 6 6 6\n";
        std::ofstream(r.run.project + ".dos") << text;
        const auto o = r.storage("ini", "dos");
        ASSERT_FALSE(o.stopped) << o.printed;
        EXPECT_EQ(r.d.task.nenrdos, 4);
        ASSERT_GE(r.d.task.edos.size(), 5u);
        for (int i = 0; i <= 4; ++i) EXPECT_DOUBLE_EQ(r.d.task.edos[static_cast<std::size_t>(i)], -1.0 + 0.5 * i);
        EXPECT_EQ(r.d.task.ndiv, (std::array<int, 3>{6, 6, 6}));
    }
    // A mesh that would run downwards, or from 1e300, stops the read naming
    // the file and both keys; so does a FATFILE line end beyond any zone.
    struct Refused {
        const char* code;
        std::string text, said;
    };
    const Refused refused[] = {
        {"dos", "<section=ctrl>\nnenrdos = 4\nemindos = 1e300\nemaxdos = 1.0\n",
         ": EmaxDOS = 1 is below EminDOS = 1e+300 (or the step is not finite), so the energy point mesh would run downwards."},
        {"dos", "<section=ctrl>\nnenrdos = 4\nemindos = 0.5\nemaxdos = -0.5\n", ": EmaxDOS = -0.5 is below EminDOS = 0.5"},
        {"grf", "<section=ctrl>\nnenrgrf = 4\nemingrf = 0.5\nemaxgrf = -0.5\n", ": EmaxGRF = -0.5 is below EminGRF = 0.5"},
        {"fat", "<section=ctrl>\n<section=dirs>\n 1 ! # of directions in BZ\n G X\n 0,0,0, 1e300, 0, 0\n",
         ": section <dirs>, line 1 has an end component of 1e+300,"},
    };
    for (const Refused& c : refused) {
        Rules r;
        std::ofstream(r.run.project + "." + c.code) << c.text;
        const auto o = r.storage("ini", c.code);
        EXPECT_TRUE(o.stopped) << c.code << " " << c.text;
        EXPECT_NE(o.printed.find(c.said), std::string::npos) << c.code << " " << o.printed;
    }
    // A task file the reader does not recognise (binary data) is not read
    // as defaults and then overwritten: the run stops and leaves it.
    {
        Rules r;
        const char raw[] = "\x7f" "ELF\x02\x01\x01\0\0\0 junk\n\x13" "7 more\n";
        const std::string garbage(raw, sizeof raw - 1);
        std::ofstream(r.run.project + ".dos", std::ios::binary) << garbage;
        const auto o = r.storage("ini", "dos");
        EXPECT_TRUE(o.stopped);
        EXPECT_NE(o.printed.find("Task file " + r.run.project + ".dos is not recognised"), std::string::npos) << o.printed;
        std::ifstream in(r.run.project + ".dos", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
    }
    {
        Rules r;
        std::ofstream(r.run.project + ".dos") << "";  // empty: the defaults
        EXPECT_FALSE(r.storage("ini", "dos").stopped);
    }
    // The susceptibility task: its own defaults (ten frequencies, all at 0
    // without a range), the weights mesh from the file, the valence mesh
    // not read, the semicore mesh 1 1 1; the Green-function task's range
    // defaults to 0.
    struct TaskCase {
        const char* code;
        const char* ctrl;
        int n;
        double last;
        std::array<int, 3> ndiv, ndiw;
    };
    const TaskCase tasks[] = {
        {"chi", "", 10, 0.0, {5, 5, 5}, {5, 5, 5}},
        {"chi", "nomgchi = 2\nwmaxchi = 0.3\nndiv(:) = 8 8 8\nndiw(:) = 10 10 10\n", 2, 0.3, {5, 5, 5}, {10, 10, 10}},
        {"grf", "", 10, 0.0, {5, 5, 5}, {5, 5, 5}},
    };
    for (const TaskCase& c : tasks) {
        Rules r;
        r.d.ini.ndiv = {5, 5, 5};
        std::ofstream(r.run.project + "." + c.code) << "<section=ctrl>\n" << c.ctrl;
        const auto o = r.storage("ini", std::string("con+") + c.code);
        ASSERT_FALSE(o.stopped) << o.printed;
        const bool chi = std::string(c.code) == "chi";
        const std::vector<double>& mesh = chi ? r.d.task.chi.mesh.omega : r.d.task.green.mesh.omega;
        EXPECT_EQ(chi ? r.d.task.chi.n : r.d.task.green.mesh.n, c.n) << c.ctrl;
        ASSERT_GE(mesh.size(), static_cast<std::size_t>(c.n + 1));
        EXPECT_DOUBLE_EQ(mesh[static_cast<std::size_t>(c.n)], c.last) << c.ctrl;
        EXPECT_EQ(r.d.task.ndiv, c.ndiv) << c.ctrl;
        EXPECT_EQ(r.d.task.ndiw, c.ndiw) << c.ctrl;
        EXPECT_EQ(r.d.task.ndic, (std::array<int, 3>{1, 1, 1})) << c.ctrl;
    }
    Rules r;
    std::ofstream(r.run.project + ".fat") << "<section=ctrl>\nndivdir = 0\n";
    const auto o = r.storage("ini", "con+fat");
    EXPECT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find("Terminated in <STORAGE>:\nCreation of FATFILE is not possible in this mode.\n"),
              std::string::npos)
        << o.printed;
}

// The semicore mesh of a task run: INIFILE's through the DOS, Green-function,
// optics, odf and Fermi-surface readers (1 1 1 when its first division is
// 0), 1 1 1 after the susceptibility reader, untouched by the fat-band one.
TEST(OlderFileRules, TaskReadersKeepTheInifileSemicoreMeshButTheSusceptibilitys) {
    struct Case {
        const char* code;
        std::array<int, 3> ini, expected;
    } cases[] = {
        {"dos", {2, 2, 2}, {2, 2, 2}}, {"grf", {2, 2, 2}, {2, 2, 2}}, {"opt", {2, 2, 1}, {2, 2, 1}},
        {"odf", {2, 2, 2}, {2, 2, 2}}, {"frs", {2, 2, 2}, {2, 2, 2}}, {"chi", {2, 2, 2}, {1, 1, 1}},
        {"fat", {3, 3, 3}, {3, 3, 3}}, {"dos", {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Rules r;
        r.d.ini.ndiv = {8, 8, 8};
        r.d.ini.semicore_mesh = c.ini;
        std::ofstream(r.run.project + "." + c.code) << "<section=ctrl>\nndiv(:) = 8 8 8\n";
        const auto o = r.storage("ini", c.code);
        ASSERT_FALSE(o.stopped) << c.code << o.printed;
        EXPECT_EQ(r.d.task.ndic, c.expected) << c.code;
    }
}

// The older fat-band and Fermi-surface readers take their own keys and
// sections only: nDivDir 10 by default, line labels from columns 2 and 4,
// lines always (a k-point list of the newer files is not theirs); the cube
// in the task files' coordinates (b/a and c/a divided out) and its default.
TEST(OlderFileRules, FatAndFermiSurfaceReadersTakeTheOlderKeys) {
    {
        Rules r;
        std::ofstream(r.run.project + ".fat") << "<section=ctrl>\nk-grid = klst\n<section=dirs>\n 2\n W-K\n"
                                                  " 1,0.5,0, 0.75,0.75,0\n L-G\n 0.5,0.5,0.5, 0,0,0\n"
                                                  "<section=klst>\n1\n0 0 0\n";
        const auto o = r.storage("ini", "fat");
        ASSERT_FALSE(o.stopped) << o.printed;
        EXPECT_EQ(r.d.task.ndivdir, 10);
        EXPECT_EQ(r.d.task.kgrid, taskfiles::KGRID_DIRS);
        ASSERT_EQ(r.d.task.dirs.size(), 2u);
        EXPECT_EQ(r.d.task.dirs[0].start_label, 'W');
        EXPECT_EQ(r.d.task.dirs[0].end_label, 'K');
        EXPECT_EQ(r.d.task.dirs[1].start_label, 'L');
        EXPECT_EQ(r.d.task.dirs[0].start, (taskfiles::Vec3{1.0, 0.5, 0.0}));
        EXPECT_EQ(r.d.task.dirs[1].start, (taskfiles::Vec3{0.5, 0.5, 0.5}));
        EXPECT_TRUE(r.d.task.klst.empty());
    }
    for (const bool cube : {false, true}) {
        Rules r;
        r.d.str.btoa = 1.0;
        r.d.str.ctoa = 2.0;
        std::string text = "<section=ctrl>\nndiv(:) = 4 4 2\n";
        if (cube) text += "<section=cube>\n 2, 0, 0\n 0, 2, 0\n 0, 0, 2\n 1, 1, 1\n";
        std::ofstream(r.run.project + ".frs") << text;
        const auto o = r.storage("ini", "frs");
        ASSERT_FALSE(o.stopped) << o.printed;
        EXPECT_EQ(r.d.task.ndiv, (std::array<int, 3>{4, 4, 2}));
        EXPECT_EQ(r.d.task.ndiw, (std::array<int, 3>{4, 4, 2}));
        const double f = cube ? 2.0 : 1.0;
        EXPECT_EQ(r.d.task.cubevec[2], (taskfiles::Vec3{0.0, 0.0, f / 2.0}));
        EXPECT_EQ(r.d.task.cubevec[3], (taskfiles::Vec3{0.5 * f, 0.5 * f, 0.25 * f}));
        EXPECT_TRUE(r.d.task.mesh_box_set);
        EXPECT_EQ(r.d.task.mesh_box[0], (taskfiles::Vec3{f, 0.0, 0.0}));
    }
}

// A count of lines the section cannot hold stops the read before room is
// made for them (1e8 lines took 5.5 GB of a 12 kB file), naming the file,
// the count record and its value.
TEST(OlderFileRules, FatLineCountBeyondTheSectionStopsBeforeItsRoomIsMade) {
    struct Case {
        const char* count;
        const char* held;
    };
    const Case cases[] = {{"2", "1"}, {"100000000", "1"}, {"1000000000", "1"}, {"2147483647", "1"}, {"1", "0"}};
    for (const auto& c : cases) {
        Rules r;
        std::string text = "<section=ctrl>\n<section=dirs>\n " + std::string(c.count) + "  ! # of directions in BZ\n";
        if (std::string(c.held) == "1") text += " G-X\n 0,0,0, 1,0,0\n";
        std::ofstream(r.run.project + ".fat") << text;
        const auto o = r.storage("ini", "fat");
        ASSERT_TRUE(o.stopped) << c.count;
        EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.count;
        const std::string expected = "FATFILE " + r.run.project + ".fat: section <dirs> gives " + c.count +
                                     " in its record \"# of directions in BZ\", but holds " + c.held + " line(s)";
        EXPECT_NE(o.printed.find(expected), std::string::npos) << c.count << "\n" << o.printed;
    }
}

TEST(OlderFileRules, HundredScratchNamesAndLeftoversRemoved) {
    Rules r;
    const std::string base = r.dir.string() + "/c.scr";
    std::ofstream(base + "07") << "old\n";
    const auto o = r.storage("ini", "scf");
    ASSERT_FALSE(o.stopped) << o.printed;
    EXPECT_EQ(r.tables.scratch_names.front(), base + "01");
    EXPECT_EQ(r.tables.scratch_names[98], base + "99");
    EXPECT_EQ(r.tables.scratch_names.back(), base + "00");
    EXPECT_FALSE(fs::exists(base + "07"));
    EXPECT_NE(o.printed.find(base + "07 DELETED !"), std::string::npos) << o.printed;
}

}  // namespace
}  // namespace devuzu6
