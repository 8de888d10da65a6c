/*
 * Exercises READLRT, which fills lrt from the settings file case.lrt and can also change ini, the
 * run task and the file itself. The fixture points the project name into a directory of its own; a
 * test writes the file text, sets the task and calls read(), then checks settings, messages and
 * the final text of the file. read() starts from fresh lrt settings, but ini and task carry over
 * from one call to the next, so loops set again what their cases depend on. An accepted file may
 * be rewritten with labels, while a refused one has to stay byte for byte as written.
 */
#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/linear_response_settings.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using supercond::LinearResponseSettings;

class ReadLrt : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("read_lrt_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        zivazo::SET_DEFAULTS(run.files);
        zivazo::INIT_FILE_GROUPS(run.files);
        // The settings file is found from the project name: a project ending in case gives
        // case.lrt, the path that file() returns.
        run.project = (dir / "case").string();
        // The lrt code in this list switches the reading on; without it READLRT ignores the file.
        run.INPINFO = "ini+str+lrt";
        ini.natom = 2;
        // Both atoms belong to sort 1. Sorts are numbered from 1, so this refers to the single
        // element made below.
        ini.is = {1, 1};
        ini.sorts.resize(1);
        ini.niter1 = 15;
        ini.admix1 = 0.25;
        // The tests expect READLRT to leave lift at 2 or 4 and frcpul at 0, 1 or 2, so the start
        // values 3 and 7 show whether it wrote them at all.
        ini.lift = 3;
        ini.frcpul = 7;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path file() const { return dir / "case.lrt"; }
    void write(const std::string& text) { std::ofstream(file()) << text; }
    engine::testing::Stopped read() {
        // Without this reset a value left by the previous file could pass for one that the present
        // file set.
        lrt = LinearResponseSettings{};
        return run_until_stop([&] { supercond::READLRT(run, ini, task, lrt); });
    }

    fs::path dir;
    zivazo::RunState run;
    zivazo::IniSettings ini;
    LinearResponseSettings lrt;
    int task = 0;
};

const std::string head = "<FILE=LRTFILE,INPUT=MODERN>\n";

TEST_F(ReadLrt, WithoutTheCodeNothingIsReadAndNothingChanges) {
    run.INPINFO = "ini+str";
    // If the file were read, this first line would stop the run.
    write("garbage\n");
    lrt.scheme = 2;
    // Called directly because read() would clear lrt first: the scheme has to go from 2 to 0
    // through this call itself.
    const auto s = run_until_stop([&] { supercond::READLRT(run, ini, task, lrt); });
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(lrt.scheme, 0);
    EXPECT_EQ(ini.lift, 3);
    EXPECT_EQ(ini.frcpul, 7);
}

TEST_F(ReadLrt, FirstLineOnlyGivesThePhononDefaults) {
    write(head);
    const auto s = read();
    ASSERT_FALSE(s.stopped) << s.printed << s.message;
    EXPECT_EQ(lrt.scheme, supercond::LRT_PHONONS);
    EXPECT_EQ(lrt.nptb, 2);
    EXPECT_EQ(lrt.mymin, -1);
    EXPECT_EQ(lrt.mymax, 1);
    // Built from the whole range, so the blank in the last of the four places is compared too.
    EXPECT_EQ(std::string(lrt.mylabel.begin(), lrt.mylabel.end()), "m0p ");
    EXPECT_EQ(lrt.delrad, 2);
    EXPECT_EQ(lrt.delcor, 1);
    EXPECT_EQ(lrt.tbharm, 1);
    EXPECT_EQ(lrt.phnfile, "phn");
    EXPECT_EQ(lrt.outfile, "out");
    EXPECT_EQ(lrt.enr_source, 0);
    // A run without run task: no iterations, run level 2, no dynamical matrix.
    EXPECT_EQ(lrt.niter1, 0);
    EXPECT_EQ(ini.lift, 2);
    EXPECT_EQ(ini.frcpul, 0);
    EXPECT_EQ(lrt.screening, 1);
    EXPECT_EQ(ini.later.lrt_scheme, supercond::LRT_PHONONS);
    // Six entries are nptb = 2 times the three components from -1 to 1.
    ASSERT_EQ(lrt.iter.niter.size(), 6u);
    // The file gives no mixing factor, so the value is ini.admix1 from SetUp.
    EXPECT_DOUBLE_EQ(lrt.iter.admix[lrt.iter.at(1, 2)][3], 0.25);
}

// Accepted values and the settings they leave, each on an otherwise default file.
TEST_F(ReadLrt, AcceptedValues) {
    // text and run_task go in, the other fields are what must come out. note tells whether the
    // message about the changed dynamical-matrix code is printed.
    struct Case {
        const char* text;
        int run_task;
        int scheme, lwave, tbharm, delrad, delcor, frcpul, niter1, lift;
        bool note;
    };
    // For the iteration count, tasks 1 to 3 use the file's niter1 or, when it is absent or "#",
    // the 15 from ini. Tasks 4 and 5 end with one iteration, task 5 even with niter1=40, and task
    // 0 with none. The magnons entry also carries a full polarization basis, because that scheme
    // stops without one.
    const Case cases[] = {
        // scheme: the first letters decide, case folded
        {"<section=ctrl>\n scheme=Magnons\n<section=pols>\n pol_a=1,0,0\n pol_b=0,1,0\n pol_c=0,0,1\n", 1, 3, 0, 1, 2, 1, 0, 15, 4, false},
        {"<section=ctrl>\n scheme=phononsxyz\n", 1, 2, 0, 1, 2, 1, 0, 15, 4, false},
        {"<section=ctrl>\n scheme=lrtscf\n", 0, 1, 0, 1, 2, 1, 0, 15, 4, false},  // lrtscf makes run task 1
        {"<section=ctrl>\n l-wave=spd\n", 1, 2, 0, 1, 2, 1, 0, 15, 4, false},
        {"<section=ctrl>\n l-wave=d\n tbharm=fscub\n", 1, 2, 2, 4, 2, 1, 0, 15, 4, false},
        {"<section=ctrl>\n delrad=off\n delcor=auto\n", 1, 2, 0, 1, 1, 1, 0, 15, 4, false},
        {"<section=ctrl>\n delcor=on\n", 1, 2, 0, 1, 2, 2, 0, 15, 4, false},
        // the dynamical-matrix code and the iteration count follow the run task
        {"<section=ctrl>\n dynmat=oka1\n", 1, 2, 0, 1, 2, 1, 0, 15, 4, false},
        {"<section=ctrl>\n dynmat=oka1\n", 4, 2, 0, 1, 2, 1, 2, 1, 4, false},
        {"<section=ctrl>\n dynmat=oka*\n", 4, 2, 0, 1, 2, 1, 1, 1, 4, false},
        {"<section=ctrl>\n dynmat=none\n", 4, 2, 0, 1, 2, 1, 2, 1, 4, true},
        {"<section=ctrl>\n dynmat=auto\n", 4, 2, 0, 1, 2, 1, 2, 1, 4, false},
        {"<section=iter>\n niter1=40\n", 5, 2, 0, 1, 2, 1, 0, 1, 4, false},
        {"<section=iter>\n niter1=#\n", 2, 2, 0, 1, 2, 1, 0, 15, 4, false},
        {"<section=iter>\n niter1=40\n", 2, 2, 0, 1, 2, 1, 0, 40, 4, false},
        {"<section=iter>\n niter1=40\n", 0, 2, 0, 1, 2, 1, 0, 0, 2, false},
        // 0 response iterations: the response start only, for every task that iterates
        {"<section=iter>\n niter1=0\n", 1, 2, 0, 1, 2, 1, 0, 0, 4, false},
        {"<section=iter>\n niter1=0\n", 3, 2, 0, 1, 2, 1, 0, 0, 4, false},
    };
    for (const Case& c : cases) {
        write(head + c.text);
        // Set for each case, because READLRT can change the task itself, as lrtscf turns 0 into 1.
        task = c.run_task;
        // The previous case left 2 or 4 here; starting again from 3 shows that this call sets the
        // level.
        ini.lift = 3;
        const auto s = read();
        ASSERT_FALSE(s.stopped) << c.text << s.printed << s.message;
        EXPECT_EQ(lrt.scheme, c.scheme) << c.text;
        EXPECT_EQ(lrt.lwave, c.lwave) << c.text;
        EXPECT_EQ(lrt.tbharm, c.tbharm) << c.text;
        EXPECT_EQ(lrt.delrad, c.delrad) << c.text;
        EXPECT_EQ(lrt.delcor, c.delcor) << c.text;
        EXPECT_EQ(ini.frcpul, c.frcpul) << c.text;
        EXPECT_EQ(lrt.niter1, c.niter1) << c.text;
        EXPECT_EQ(ini.lift, c.lift) << c.text;
        // Compares two truth values, so the message must also be absent where it is not expected.
        // It belongs to dynmat=none under task 4; auto under the same task ends with the same code
        // 2 but prints nothing.
        EXPECT_EQ(s.printed.find(" <READLRT>:: FOR MODE=4, DYN.MAT IS SET TO OKA*") != std::string::npos, c.note)
            << c.text << s.printed;
        if (c.run_task == 4 || c.run_task == 5) {
            EXPECT_EQ(lrt.plzshl, 0) << c.text;
        }
    }
    // lrtscf: one perturbation, component 2 alone, run task fstart
    write(head + "<section=ctrl>\n scheme=lrtscf\n");
    task = 0;
    ASSERT_FALSE(read().stopped);
    EXPECT_EQ(task, 1);
    EXPECT_EQ(lrt.nptb, 1);
    EXPECT_EQ(lrt.mymin, 2);
    EXPECT_EQ(lrt.label(2), 'v');
    // ASSERT guards the element access below; a single perturbation with a single component leaves
    // one entry.
    ASSERT_EQ(lrt.pair_table.size(), 1u);
    EXPECT_EQ(lrt.pair_table[0], 1.0);
}

// Refused files stop the run with their text and leave LRTFILE as written,
// also when the fault is found after the sections.
TEST_F(ReadLrt, RefusedFilesStayAsWritten) {
    // The defaults let most entries give just text and message: radpot 1 passes the check on the
    // LRWF key, and run task 0 asks for no response iterations.
    struct Case {
        std::string text;
        const char* says;
        int radpot = 1;
        int run_task = 0;
    };
    // The first entry differs from head only by the blanks around the equals sign, which is enough
    // to refuse it. In the second, phonon is refused because the word lacks its last letter, while
    // extra letters after phonons are accepted. The negative niter1 entries need task 1 or 2,
    // since a run that iterates nothing does not refuse the count.
    const Case cases[] = {
        {"<FILE=LRTFILE,INPUT = MODERN>\n", "LrtFile not recognozed!"},
        {head + "<section=ctrl>\n scheme=phonon\n", "<READLRT>: Scheme keyword not recognized!"},
        {head + "<section=ctrl>\n pfield=plwave9\n", "<READLRT>: keyword PField not recognized!"},
        {head + "<section=ctrl>\n stoner=maybe\n", "<READLRT>: Stoner keyword not recognized!"},
        {head + "<section=ctrl>\n delrad=half\n", "<READLRT>: DelRad keyword not recognized!"},
        {head + "<section=ctrl>\n delcor=half\n", "<READLRT>: DelCor keyword not recognized!"},
        {head + "<section=ctrl>\n delrad=off\n delcor=on\n", "<READLRT>: DelCor should match DelRad"},
        {head + "<section=ctrl>\n dynmat=oka2\n", "<READLRT>: DynMat keyword not recognized!"},
        {head + "<section=ctrl>\n l-wave=f\n", "<READLRT>: L-Wave=3 not ready!"},
        {head + "<section=ctrl>\n l-wave=x\n", "<READLRT>: L-Wave keyword not recognized!"},
        {head + "<section=ctrl>\n tbharm=sphere\n", "<READLRT>: TBHarm keyword not recognized!"},
        {head + "<section=iter>\n nitre1=3\n", "<SECTION=ITER>"},
        {head + "<section=file>\n                     outfile=x\n", "Subscript out of bounds detected."},
        {head, "<LRTFILE> LRWF KEY CANNOT BE ZERO!", 0},
        // values the response cannot work with, named with file, section and value
        {head + "<section=ctrl>\n plzshl=-1\n", "case.lrt, <SECTION=CTRL>, plzshl = -1: the polarizability shells"},
        {head + "<section=iter>\n niter1=-1\n", "case.lrt, <SECTION=ITER>, niter1 = -1: a count of response",
         1, 1},
        {head + "<section=iter>\n niter1=-2\n", "niter1 = -2: a count of response iterations cannot be negative", 1, 2},
        {head + "<section=iter>\n admix1=-0.5\n", "<SECTION=ITER>, admix1 = -0.5: a mixing factor cannot be negative"},
        {head + "<section=iter>\n admixh=-1\n", "admixh = -1: a mixing factor"},
    };
    for (const Case& c : cases) {
        write(c.text);
        // One case sets 0 and the next puts 1 back. The last case leaves 1, which the reads after
        // the loop rely on.
        ini.radpot = c.radpot;
        task = c.run_task;
        const auto s = read();
        EXPECT_TRUE(s.stopped) << c.text;
        EXPECT_NE((s.printed + s.message).find(c.says), std::string::npos) << c.text << s.printed << s.message;
        // The rewriting therefore has to come after the last check that can stop the run;
        // otherwise a refused file would already carry labels.
        EXPECT_EQ(engine::testing::read_file(file()), c.text);
    }
    // An INIFILE niter1 reaches the response only where the LRTFILE has none.
    ini.niter1 = -3;
    write(head);
    task = 1;
    const auto from_ini = read();
    EXPECT_TRUE(from_ini.stopped);
    // The message names the INIFILE as the source, so that nobody searches the LRTFILE for a -3 it
    // does not contain.
    EXPECT_NE(from_ini.printed.find("niter1 = -3: not given, so taken from the INIFILE's niter1"), std::string::npos)
        << from_ini.printed;
    task = 0;
    EXPECT_FALSE(read().stopped);  // a run without a response task iterates nothing
    fs::remove(file());
    const auto s = read();
    EXPECT_TRUE(s.stopped);
    EXPECT_NE(s.message.find("LrtFile does not exist!"), std::string::npos);
}

TEST_F(ReadLrt, RewriteLabelsItemsAndHonoursOverwriteFalse) {
    // The items cover the different fates of a line: scheme has a comment that gets replaced,
    // niter1 asks for its default with "?", enrfile keeps its comment, and phnfile receives a
    // label.
    write(head + "<section=ctrl>\n scheme=magnons ! mine\n<section=iter>\n niter1=?\n<section=pols>\n pol_a=1,0,0\n"
                 " pol_b=0,1,0\n pol_c=0,0,1\n<section=file>\n enrfile=NONE ! kept\n phnfile=case.q\n");
    task = 1;
    ASSERT_FALSE(read().stopped);
    const std::string out = engine::testing::read_file(file());
    EXPECT_NE(out.find("! CONTROL PARAMETERS:"), std::string::npos) << out;
    EXPECT_NE(out.find("scheme=magnons"), std::string::npos) << out;
    EXPECT_NE(out.find("! Scheme phonons/magnons/lrtscf"), std::string::npos) << out;
    // The line of scheme is rebuilt with the standard label, and the user's comment is lost with
    // the old line.
    EXPECT_EQ(out.find("! mine"), std::string::npos) << out;
    EXPECT_NE(out.find("niter1=15"), std::string::npos) << out;  // "?" shows the default
    // enrfile keeps the user's comment: its line is not rebuilt
    EXPECT_NE(out.find("! kept"), std::string::npos) << out;
    EXPECT_EQ(out.find("! Energy bands for weights"), std::string::npos) << out;
    EXPECT_NE(out.find("! Phonon spectrum"), std::string::npos) << out;
    // only the lower-case word means no file
    EXPECT_EQ(lrt.enr_source, 2);
    EXPECT_EQ(lrt.phnfile, "case.q");

    // Blanks around the equals sign are accepted for OVERWRITE, though INPUT does not allow them.
    const std::string frozen = "<FILE=LRTFILE,INPUT=MODERN, OVERWRITE = False>\n<section=ctrl>\n scheme=magnons\n"
                               "<section=pols>\n pol_a=1,0,0\n pol_b=0,1,0\n pol_c=0,0,1\n";
    write(frozen);
    ASSERT_FALSE(read().stopped);
    // The read succeeded and the settings were taken, yet no label or default was added to the
    // text.
    EXPECT_EQ(engine::testing::read_file(file()), frozen);
}

// A file name may hold "#": only a value that is the bare marker keeps the
// preset, and the rewritten file shows the name as given.
TEST_F(ReadLrt, FileNamesHoldingMarkerCharacters) {
    struct Case {
        std::string item, name, written;
        bool labelled;  // the item's line was rebuilt with its label
    };
    // A bare "#" keeps the preset phn and stays in the file, while "?" also keeps the preset but
    // is replaced by it and labelled. In the third entry the outer blanks are dropped from the
    // name and the inner one is kept.
    const Case cases[] = {{"phnfile=case#1.q", "case#1.q", " phnfile=case#1.q", true},
                          {"phnfile=#2.q", "#2.q", " phnfile=#2.q", true},
                          {"phnfile= Case A#.q ", "Case A#.q", " phnfile= Case A#.q", true},
                          {"phnfile=#", "phn", " phnfile=#", false},
                          {"phnfile=?", "phn", " phnfile=phn", true}};
    task = 1;
    for (const Case& c : cases) {
        write(head + "<section=file>\n " + c.item + "\n");
        const auto s = read();
        ASSERT_FALSE(s.stopped) << c.item << s.printed << s.message;
        EXPECT_EQ(lrt.phnfile, c.name) << c.item;
        const std::string out = engine::testing::read_file(file());
        const auto at = out.find(" phnfile=");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        // Drops the label from the exclamation mark on; without a label find returns npos and
        // substr takes the whole line.
        const std::string value = line.substr(0, line.find('!'));
        // Strips the blanks between value and label. Those at the front stay, so the blank after
        // the equals sign in the third case is compared too.
        EXPECT_EQ(value.substr(0, value.find_last_not_of(' ') + 1), c.written) << c.item;
        EXPECT_EQ(line.find("! Phonon spectrum") != std::string::npos, c.labelled) << line;
    }
}

// The magnon polarization basis: the vectors are normalised and must be
// orthonormal; matrix 4 is the a, b, c basis in spherical components.
TEST_F(ReadLrt, MagnonPolarizations) {
    const std::string ctrl = head + "<section=ctrl>\n scheme=magnons\n indmax=3\n<section=pols>\n";
    // pol_a has length 2 and must come out as (1, 0, 0). With b along z and c along -y the basis
    // is orthonormal but not the unit matrix, so swapped columns or a lost sign would show.
    write(ctrl + " scale(:)=1,2,3,4\n pol_a=2,0,0\n pol_b=0,0,1\n pol_c=0,-1,0\n");
    task = 1;
    auto s = read();
    ASSERT_FALSE(s.stopped) << s.printed << s.message;
    EXPECT_EQ(lrt.nptb, 3);
    EXPECT_EQ(lrt.mymax, 2);
    EXPECT_EQ(lrt.scale[3], 4.0);
    // Matrix 8 holds a, b, c as columns, element (r, c) at r + 3c: place 0 is the x part of a,
    // place 5 = 2 + 3 the z part of b, and place 7 = 1 + 6 the y part of c, which is -1.
    EXPECT_EQ(lrt.basis[7][0], supercond::cplx(1, 0));
    EXPECT_EQ(lrt.basis[7][5], supercond::cplx(1, 0));
    EXPECT_EQ(lrt.basis[7][7], supercond::cplx(-1, 0));
    // matrix 6 (index 5) is the plain transpose of the spherical unit vectors
    // (1, -i, 0)/sqrt2, (0, 0, 1), (-1, -i, 0)/sqrt2; matrix 3 (index 2) their
    // conjugate transpose; by columns, element (row r, column c) at r + 3c.
    const double h = 1.0 / std::sqrt(2.0);
    const supercond::cplx i1(0, 1);
    // Each group of three is one column: the x parts of the three unit vectors, then their y
    // parts, then their z parts. Only the y parts are imaginary, so the conjugate below differs in
    // the middle group alone.
    const supercond::Basis3 six{h, 0, -h, -i1 * h, 0, -i1 * h, 0, 1, 0};
    const supercond::Basis3 three{h, 0, -h, i1 * h, 0, i1 * h, 0, 1, 0};
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_NEAR(std::abs(lrt.basis[5][k] - six[k]), 0.0, 1e-15) << k;
        EXPECT_NEAR(std::abs(lrt.basis[2][k] - three[k]), 0.0, 1e-15) << k;
    }
    // matrix 4 (index 3) is matrix 3 times the a, b, c columns: a = x, b = z, c = -y.
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_NEAR(std::abs(lrt.basis[3][r] - three[r]), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(lrt.basis[3][r + 3] - three[r + 6]), 0.0, 1e-15);
        // c is -y, so the third column is the negative of the y column and the sum of the two
        // vanishes.
        EXPECT_NEAR(std::abs(lrt.basis[3][r + 6] + three[r + 3]), 0.0, 1e-15);
    }
    EXPECT_EQ(lrt.basis[0], supercond::Basis3{});
    EXPECT_EQ(lrt.basis[4], supercond::Basis3{});

    struct Case {
        const char* pols;
        const char* says;
    };
    // A missing pol_c takes the value of pol_b and then fails the orthogonality test, whereas a
    // missing pol_a is reported as not set. The third entry has a and b at 45 degrees. The last
    // gives three scale values where the accepted file above gives four.
    const Case refused[] = {
        {" pol_a=1,0,0\n pol_b=0,1,0\n", "<INI_READLRT>: Basis ABC not orthogonal!"},  // pol_c repeats pol_b
        {" pol_b=0,1,0\n", "<READLRT>: POLARIZATIONS NOT SET IN LRTFILE"},
        {" pol_a=1,0,0\n pol_b=1,1,0\n pol_c=0,0,1\n", "<INI_READLRT>: Basis ABC not orthogonal!"},
        {" scale(:)=1,2,3\n pol_a=1,0,0\n pol_b=0,1,0\n pol_c=0,0,1\n", ""},
    };
    for (const Case& c : refused) {
        write(ctrl + c.pols);
        s = read();
        EXPECT_TRUE(s.stopped) << c.pols;
        EXPECT_NE((s.printed + s.message).find(c.says), std::string::npos) << c.pols << s.printed << s.message;
    }
}

TEST_F(ReadLrt, PhononBasisEdge) {
    // lmaxb 1 with the p orbital in the basis at a tail energy that is not positive.
    ini.natom = 1;
    ini.is = {1};
    // The highest moment is 1, so the p orbital is the one the check looks at.
    ini.sorts[0].lmaxb = 1;
    ini.nkap = {1};
    ini.ek.resize({1, 1}, supercond::cplx(-0.1, 0));
    // The fill value -1 leaves the p orbital in the basis; the first index is the moment, so entry
    // (1, 0, 0, 0) belongs to p.
    ini.orbitals.basatm.resize({3, 1, 1, 1}, -1);
    write(head);
    auto s = read();
    EXPECT_TRUE(s.stopped);
    EXPECT_NE(s.message.find("<READLRT>:: SET ILSB TO ILSB+1 IN <INIFILE>"), std::string::npos) << s.message;
    EXPECT_EQ(engine::testing::read_file(file()), head);
    // A positive tail energy alone lifts the refusal, with the p orbital still in the basis.
    ini.ek(0, 0) = supercond::cplx(0.2, 0);
    EXPECT_FALSE(read().stopped);
    // The refused energy is put back, so the next read can pass only because p has left the basis.
    // Both conditions must hold together for the stop.
    ini.ek(0, 0) = supercond::cplx(-0.1, 0);
    ini.orbitals.basatm(1, 0, 0, 0) = 0;  // highest moment below lmaxb
    EXPECT_FALSE(read().stopped);
}

}  // namespace
