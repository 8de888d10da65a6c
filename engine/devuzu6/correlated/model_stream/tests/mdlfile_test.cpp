// The older MDLFILE from small files: the workbench's layout with its
// annotated rewrite, the key spellings the keyword library accepts, the
// corr sections of one and two spins, and every refusal with the file,
// section and key it names.

#include "model_stream/mdlfile.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace devuzu6 {
namespace {

// The half-filled Hubbard model of the examples, in the workbench's layout.
const std::string kWorkbenchFile = R"(<FILE=MDLFILE,INPUT=MODERN>
****************************************************
<SECTION=CTRL>
 model = HUB
 solver = HUB1
 shape = semi
 ndeg = 2
 nrep = 1
 nspin = 1
 upar = 2.0
 jpar = 0.0
<SECTION=DMFT>
 nmsb = 16
 obnd = 1.0
 nmsl = 1024
 Nmse = 100
 Wmin = -3.0
 Wmax = 3.0
 temp = 0.01
 nitimw = 40
 nitrew = 40
 broy = yes
 nbroy = 15
 mixfun = Delta
 mixing = 0.35
 efermi = 0.0
 epsmdl = 1e-8
<SECTION=HUB1>
 symmet = SUN
<SECTION=CORR>
 tlev = band
 lrep = 2
 edop = 0.0
 econ = 0.0
 tpar = 0.5
 vpar = 0.0
)";

// Swaps the first occurrence of from. When from is absent the test is marked failed and the text
// comes back unchanged, so an edit that no longer fits the sample file cannot pass as a silent
// no-op. The text is taken by value, so the shared sample stays intact and calls can be nested.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "no " << from;
    else text.replace(at, from.size(), to);
    return text;
}

// Keeps one case.mdl in the scratch folder: write() replaces it, the reader under test may rewrite
// it in place, and text() shows what it holds afterwards.
class OlderMdlFile : public engine::testing::ScratchFolderTest {
protected:
    OlderMdlFile() : ScratchFolderTest("oldmdl") {}
    std::string write(const std::string& text) {
        const std::string path = (dir / "case.mdl").string();
        // The stream is a temporary, closed at the end of this statement, so the contents are on
        // disk before the path is handed to the reader.
        std::ofstream(path) << text;
        return path;
    }
    std::string text() const {
        std::ifstream in(dir / "case.mdl");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stop's message, or "accepted".
    std::string refusal(const std::string& file) {
        // Writes the file afresh on each call, so text() afterwards shows what the reader made of
        // exactly this input. Only a RunStop becomes a string; another exception leaves the helper
        // and fails the test.
        try {
            read_older_mdlfile(write(file));
        } catch (const engine::RunStop& stop) {
            return stop.message();
        }
        return "accepted";
    }
};

TEST_F(OlderMdlFile, TheWorkbenchLayoutIsReadAndRewrittenWithItsLabelsOnce) {
    const std::string path = write(kWorkbenchFile);
    // The reader returns the settings and also rewrites the file at path, so text() below gives
    // the annotated version and no longer kWorkbenchFile.
    const OlderMdlSettings m = read_older_mdlfile(path);
    EXPECT_EQ(m.model, kModelHub);
    EXPECT_EQ(m.solver, kSolverHub1);
    EXPECT_EQ(m.symmet, kSymmetSun);
    EXPECT_EQ(m.ndeg, 2);
    EXPECT_EQ(m.nmsb, 16);
    EXPECT_EQ(m.nmse, 100);
    EXPECT_DOUBLE_EQ(m.wmin, -3.0);
    EXPECT_DOUBLE_EQ(m.epsmdl, 1e-8);
    EXPECT_EQ(m.mixfun, kMixDelta);
    EXPECT_TRUE(m.broy);
    // A fatal check, because the next line indexes the vector and would read past its end if it
    // were empty.
    ASSERT_EQ(m.lrep.size(), 1u);
    EXPECT_EQ(m.lrep[0], 2);
    EXPECT_DOUBLE_EQ(m.level(1, 1), -1.0);  // edop - (ndeg - 1) U / 2
    EXPECT_DOUBLE_EQ(m.tpar[0], 0.5);
    EXPECT_EQ(m.ncnf, 3);
    EXPECT_EQ(m.ncnf0, 1);
    const std::string once = text();
    EXPECT_NE(once.find("<SECTION=DMFT>"), std::string::npos);
    // The sample text contains none of these labels, so finding them shows that they were added by
    // the rewrite.
    EXPECT_NE(once.find("! # of Matsubara frequencies"), std::string::npos) << once;
    EXPECT_NE(once.find("! SUN/CRF/MAT"), std::string::npos) << once;
    EXPECT_NE(once.find("! quarter of bandwidth"), std::string::npos) << once;
    EXPECT_NE(once.find("! CORRELATED LEVELS"), std::string::npos) << once;
    // The annotated file reads back to the same settings and stays as it is.
    const OlderMdlSettings again = read_older_mdlfile(path);
    EXPECT_EQ(again.nmsb, 16);
    EXPECT_DOUBLE_EQ(again.upar, 2.0);
    EXPECT_EQ(text(), once);
    // No case.mdl.tmp may be left beside the file once reading is over.
    EXPECT_FALSE(std::filesystem::exists(dir / "case.mdl.tmp"));
}

TEST_F(OlderMdlFile, KeySpellingsAndTheBroydenKeysInEitherOrder) {
    // nbroy before broy: the history length and the flag are both read.
    std::string f = replaced(kWorkbenchFile, " broy = yes\n nbroy = 15\n", " NBROY=10\n broy = no\n");
    // Moves nitrew onto the temp line behind a semicolon, which tests two keys on one line along
    // with odd blanks and a capital. The original nitrew line is removed next, since the key would
    // otherwise stand twice with 7 and 40.
    f = replaced(f, " temp = 0.01\n", " Temp   =0.02; nitrew = 7\n");
    f = replaced(f, " nitrew = 40\n", "");
    const OlderMdlSettings m = read_older_mdlfile(write(f));
    // The history length is kept although broy = no switches the flag off.
    EXPECT_EQ(m.nbroy, 10);
    EXPECT_FALSE(m.broy);
    EXPECT_DOUBLE_EQ(m.temp, 0.02);
    EXPECT_EQ(m.nitrew, 7);
    // Words: capitals and inner blanks; an unknown solver gives -1.
    const OlderMdlSettings q = read_older_mdlfile(write(replaced(
        replaced(kWorkbenchFile, " model = HUB", " model = P a M"), " solver = HUB1", " solver = QMCM")));
    EXPECT_EQ(q.model, kModelPam);
    EXPECT_EQ(q.solver, kSolverOther);
    EXPECT_EQ(q.symmet, kSymmetCrf);  // no solver section read
}

TEST_F(OlderMdlFile, TwoSpinsTakeTheirSectionsByTheirNames) {
    const std::string corr = "<SECTION=CORR>\n tlev = band\n lrep = 2\n edop = 0.0\n econ = 0.0\n tpar = 0.5\n vpar = 0.0\n";
    // The SU(N) solver takes one level of one spin, so the symmetry has to change together with
    // nspin. lrep drops to 1 below for a similar reason: one level of one orbital in each of two
    // spins makes up ndeg = 2, as one level of two orbitals did for a single spin.
    std::string f = replaced(replaced(kWorkbenchFile, " nspin = 1", " nspin = 2"), " symmet = SUN", " symmet = CRF");
    f = replaced(f, " lrep = 2", " lrep = 1");
    f = replaced(f, "tlev = band", "tlev = band-dn");
    f = replaced(f, "tpar = 0.5", "tpar = 0.25");
    // The appended section keeps tpar = 0.5 while the first one now has 0.25, so the two values
    // tell which section went to which spin.
    f += replaced(replaced(corr, "band", "band-up"), "lrep = 2", "lrep = 1");
    const OlderMdlSettings m = read_older_mdlfile(write(f));
    EXPECT_EQ(m.nspin, 2);
    EXPECT_DOUBLE_EQ(m.tpar[m.at(1, 2)], 0.25);  // the first section is the -dn one
    EXPECT_DOUBLE_EQ(m.tpar[m.at(1, 1)], 0.5);
    EXPECT_EQ(m.ncnf, 2);
    EXPECT_EQ(m.ncnf0, 2);
    // Without the second section the spin of the second pass is unknown.
    const std::string one = replaced(f, replaced(replaced(corr, "band", "band-up"), "lrep = 2", "lrep = 1"), "");
    EXPECT_EQ(refusal(one), "Spin not recognized in <MDLFILE>");
}

TEST_F(OlderMdlFile, RefusalsNameTheFileTheSectionAndTheKeyAndLeaveTheFileAsItWas) {
    struct Case {
        std::string from, to, message;
    };
    // Built the same way as in write(), so the expected messages can contain the path before the
    // file exists.
    const std::string file = (dir / "case.mdl").string();
    // Each row changes one piece of the valid sample, and its message is matched as a substring.
    // The obnd and temp rows end before the number, which leaves its printed form open.
    const std::vector<Case> cases{
        {" nmsb = 16", " nmsb = 2", "<MDLFILE> " + file + ", <SECTION=DMFT>, nmsb = 2: "},
        {" obnd = 1.0", " obnd = 0", "<SECTION=DMFT>, obnd = "},
        {" temp = 0.01", " temp = -0.01", "<SECTION=DMFT>, temp = "},
        {" nmsl = 1024", " nmsl = -1", "<SECTION=DMFT>, nmsl = -1: "},
        {" Nmse = 100", " Nmse = -2", "<SECTION=DMFT>, nmse = -2: "},
        {" nbroy = 15", " nbroy = 1", "<SECTION=DMFT>, nbroy = 1: "},
        {" tpar = 0.5", " tpar = 0", "<SECTION=CORR>, tpar = 0: level 1, spin 1"},
        {" symmet = SUN", " symmet = MAT", "<SECTION=HUB1>, symmet = MAT: "},
        {" nspin = 1", " nspin = 3", "<SECTION=CTRL>, nspin = 3: "},
        {" model = HUB", " model = hubbard", "Wrong <<scheme>> keyword in MDLFILE"},
        {" mixfun = Delta", " mixfun = green", "Mixing function not recognized in MDLFILE"},
        {" symmet = SUN", " symmet = cubic", "Wrong <<symmet>> keyword in MDLFILE"},
        {" lrep = 2", " lrep = 1", "Wrong # of representations"},
        {"<FILE=MDLFILE,INPUT=MODERN>", "<FILE=MDLFILE,INPUT=CLASSIC>", "<MDLFILE> format not recognized!"},
        // A second level without its corr section has no band.
        {" nrep = 1", " nrep = 2", "<SECTION=CORR>, tpar = 0: level 2, spin 1"},
    };
    for (const Case& c : cases) {
        const std::string f = replaced(kWorkbenchFile, c.from, c.to);
        EXPECT_NE(refusal(f).find(c.message), std::string::npos) << c.to << ": " << refusal(f);
        // A refused file must still equal the input byte for byte, without labels added before the
        // stop.
        EXPECT_EQ(text(), f) << c.to;
    }
    // An empty file exists but has no header, so it gets the format message and not the one for a
    // missing file.
    EXPECT_EQ(refusal(""), "<MDLFILE> format not recognized!");
    std::filesystem::remove(dir / "case.mdl");
    try {
        // Called directly, since refusal() would first write the file that has just been removed.
        read_older_mdlfile(file);
        ADD_FAILURE() << "a missing file was read";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<MDLFILE> not found!");
    }
}

// Counts checked against the memory before anything is sized, each named
// with its file and section; the file stays as it was.
TEST_F(OlderMdlFile, CountsPastTheMemoryAreRefusedBeforeTheyAreSized) {
    struct Case {
        std::string from, to, message;
    };
    const std::string file = (dir / "case.mdl").string();
    // The first three rows are too large by a single count. In the last the count is named
    // together with the meshes: 100000000 levels on the 17 points of nmsb = 16 already make 1.7e9
    // entries for one quantity.
    const std::vector<Case> cases{
        {" nrep = 1", " nrep = 1000000000", "nrep = 1000000000 in MDLFILE " + file + ", <SECTION=CTRL> would need"},
        {" Nmse = 100", " Nmse = 2000000000", "nmse = 2000000000 in MDLFILE " + file + ", <SECTION=DMFT> would need"},
        {" nmsb = 16", " nmsb = 2000000000", "nmsb = 2000000000 in MDLFILE " + file + ", <SECTION=DMFT> would need"},
        {" nrep = 1", " nrep = 100000000", "nrep = 100000000 (with nmsb = 16 and nmse = 100) in MDLFILE"},
    };
    for (const Case& c : cases) {
        const std::string f = replaced(kWorkbenchFile, c.from, c.to);
        std::ostringstream printed;
        // The count and its place are looked for in the printed output, not in the stop's message,
        // so the output is captured around the call.
        engine::set_output(&printed);
        const std::string message = refusal(f);
        // Printed lives for one pass of the loop, so the engine must let go of its address before
        // the stream is destroyed.
        engine::set_output(nullptr);
        EXPECT_NE(printed.str().find(c.message), std::string::npos) << c.to << ": " << message << "\n" << printed.str();
        EXPECT_EQ(text(), f) << c.to;
    }
}

TEST_F(OlderMdlFile, SolverChoicesThatWouldLeaveLevelsOrResultsUnset) {
    // Leaves out econ and vpar; the file is still accepted below once the symmetry is CRF.
    const std::string corr2 = "<SECTION=CORR>\n tlev = band\n lrep = 1\n edop = 0.0\n tpar = 0.5\n";
    // Two levels of one orbital each again add up to ndeg = 2, so the representation count is not
    // what gets refused.
    std::string two_levels = replaced(replaced(kWorkbenchFile, " nrep = 1", " nrep = 2"), " lrep = 2", " lrep = 1");
    two_levels += corr2;
    EXPECT_NE(refusal(two_levels).find("<SECTION=HUB1>, symmet = SUN: the SU(N) solver takes one level of one spin"),
              std::string::npos)
        << refusal(two_levels);
    EXPECT_EQ(refusal(replaced(two_levels, " symmet = SUN", " symmet = CRF")), "accepted");
    for (const std::string solver : {"SBMF", "IRAT"}) {
        // The section is renamed along with the solver, so that symmet stands under the name of
        // the solver chosen.
        std::string f = replaced(replaced(kWorkbenchFile, " solver = HUB1", " solver = " + solver),
                                 "<SECTION=HUB1>", "<SECTION=" + solver + ">");
        // Accepted before nitimw is changed, which ties the refusal that follows to nitimw = 0
        // alone.
        EXPECT_EQ(refusal(f), "accepted") << solver;
        f = replaced(f, " nitimw = 40", " nitimw = 0");
        EXPECT_NE(refusal(f).find("<SECTION=DMFT>, nitimw = 0: "), std::string::npos) << refusal(f);
    }
    // hub1 with no Matsubara iteration is a run of its own (not converged).
    EXPECT_EQ(refusal(replaced(kWorkbenchFile, " nitimw = 40", " nitimw = 0")), "accepted");
}

TEST_F(OlderMdlFile, TheIdentifierMustStandInINPINFO) {
    write(kWorkbenchFile);
    try {
        // The path goes in without its extension, and the first argument lists the identifiers.
        // The file is present and valid, so the stop can only come from the missing mdl.
        MDL_READMDL("ini", (dir / "case").string());
        ADD_FAILURE() << "read without the identifier";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<MDLFILE> identifier not found!");
    }
    // The same file is read once mdl stands in the list, here joined to another identifier by a
    // plus sign.
    EXPECT_EQ(MDL_READMDL("mdl+pnt", (dir / "case").string()).ndeg, 2);
}

}  // namespace
}  // namespace devuzu6
