// MDLFILE and the control lines of the models mode, from small files: the
// defaults that differ from QMCFILE's, the accepted spellings, the band
// matrices, the rewrite, and every refusal with its message.

#include "models/mdl_input.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace models {
namespace {

// Gives each test a scratch folder with one settings file in it. Tests either read the file
// directly and inspect the settings, or go through refusal() to get the stop's text.
class MdlFileRead : public engine::testing::ScratchFolderTest {
protected:
    MdlFileRead() : ScratchFolderTest("mdlfile") {}
    // The unnamed stream is destroyed at the end of its statement, so the file is flushed and
    // closed before the path is returned. A second call in the same test replaces case.mdl.
    std::string write(const std::string& body, const std::string& first = "<FILE=MDLFILE,INPUT=MODERN>") {
        const std::string path = (dir / "case.mdl").string();
        std::ofstream(path) << first << "\n" << body;
        return path;
    }
    // Turns the outcome of a read into a string: "accepted" if it returns, otherwise the stop's
    // message and the log. Only RunStop is caught, so another exception type still fails the test.
    std::string refusal(const std::string& body, const std::string& first = "<FILE=MDLFILE,INPUT=MODERN>") {
        try {
            read_mdlfile(write(body, first));
        } catch (const engine::RunStop& stop) {
            // Joining both texts lets a case search for its words without knowing whether they
            // were carried by the exception or printed before it.
            return stop.message() + " | " + log.str();
        }
        return "accepted";
    }
};

TEST_F(MdlFileRead, DefaultsOfAFileWithOnlyItsFirstLine) {
    const std::string path = write("");
    const MdlSettings m = read_mdlfile(path);
    EXPECT_EQ(m.model, kModelHub);
    EXPECT_EQ(m.method, kMethodNone);
    EXPECT_EQ(m.shape, 1);
    EXPECT_EQ(m.mesh.nmsb, 2);       // QMCFILE: 50
    EXPECT_DOUBLE_EQ(m.mesh.temp, 0.01);  // QMCFILE: 0.001
    EXPECT_EQ(m.mesh.grid, 2);
    EXPECT_EQ(m.ndit, 20);
    EXPECT_TRUE(m.broy);
    EXPECT_EQ(m.nbroy, 15);
    EXPECT_EQ(m.mixfun, kMixDelta);
    EXPECT_DOUBLE_EQ(m.mixing, 0.35);
    EXPECT_DOUBLE_EQ(m.epsdmf, 1e-5);
    EXPECT_EQ(m.n(), 2);  // the s shell of the default state
    // The matrix is stored flat with n * n entries, hence 4 zeros for the two spin-orbitals.
    EXPECT_EQ(m.tpar, std::vector<cplx>(4, 0.0));

    // nbroy alone is not taken for the broy key it contains.
    const MdlSettings n = read_mdlfile(write("<section=iter>\nnbroy = 4\n"));
    EXPECT_EQ(n.nbroy, 4);
    EXPECT_TRUE(n.broy);
}

TEST_F(MdlFileRead, SectionsAndSpellings) {
    const std::string body =
        "<section=ctrl>\nmodel = PAM\nmethod = HUB1\nverboc = none\n"
        "<section=dmft>\nnmsb = 64\ntemp = 0.05\nchem = 0.25\n"
        "<section=iter>\nndit = 7\nbroy = no\nmixfun = Sigma\nmixing = 0.5\nepsdmf = 1e-8\n"
        "<section=shel>\ncstate = El@0::2p\nsigint = what\nkstates(:) = 1, 1, 1, 1, 1, 1\n"
        "<section=hub1>\nsymmet = SUN\nnspins = auto\n"
        "<section=band>\ntpar(:) = 0.5, 0.5, 0.5, 0.5, 0.5, 0.5\nvpar(:) = 0.1, 0.2, 0.3, 0.4, 0.5, 0.6\n";
    // The first line mixes case and has blanks around its items, so this also checks that the
    // header is matched loosely.
    const MdlSettings m = read_mdlfile(write(body, "<file=mdlfile, Input = Modern, OVERWRITE = false>"));
    EXPECT_EQ(m.model, kModelPam);
    EXPECT_EQ(m.method, kMethodHub1);
    EXPECT_EQ(m.verboc, 0);
    EXPECT_EQ(m.mesh.nmsb, 64);  // from the dmft section when there is no mesh section
    EXPECT_DOUBLE_EQ(m.shel.chem, 0.25);
    EXPECT_EQ(m.ndit, 7);
    EXPECT_FALSE(m.broy);
    EXPECT_EQ(m.mixfun, kMixSigma);
    EXPECT_EQ(m.shel.kint, -1);  // an unknown sigint is kept, not refused
    EXPECT_EQ(m.shel.npol, 0);
    EXPECT_EQ(m.symmet, kSymmetSun);
    EXPECT_EQ(m.nspins, 1);
    // A p shell in spherical harmonics: the band matrices are diagonal
    // matrices taken there from the cubic ones; a uniform diagonal stays.
    ASSERT_EQ(m.n(), 6);
    // Entry (i, j) sits at i + 6 * j. A unitary change of basis leaves 0.5 times the identity as
    // it is, so every element can be checked.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(std::abs(m.tpar[static_cast<std::size_t>(i + 6 * j)] - (i == j ? 0.5 : 0.0)), 0.0, 1e-15);
    // The entries of vpar differ, so the basis change may move weight between elements. The trace
    // does not depend on the basis and must stay 0.1 + 0.2 + ... + 0.6 = 2.1.
    double trace = 0.0;
    for (int i = 0; i < 6; ++i) trace += m.vpar[static_cast<std::size_t>(i + 6 * i)].real();
    EXPECT_NEAR(trace, 2.1, 1e-14);
}

TEST_F(MdlFileRead, RewrittenWithLabelsUnlessForbidden) {
    const std::string path = write("<section=ctrl>\nmethod = sbmf\n<section=sbmf>\nsymmet = crf\n");
    // The returned settings are dropped on purpose: what counts here is that reading writes the
    // labelled text back to the same path.
    read_mdlfile(path);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Section titles after the headers, labels after the items, in one column.
    EXPECT_NE(text.find("<section=ctrl>         ! CONTROL PARAMETERS:\n"), std::string::npos) << text;
    // The 13 characters of the item are followed by 10 blanks, the 14 of the section header by 9,
    // so both marks stand in column 24.
    EXPECT_NE(text.find("method = sbmf          ! impurity solver choice\n"), std::string::npos) << text;
    EXPECT_NE(text.find("symmet = crf           ! SUN/CRF/MAT\n"), std::string::npos) << text;

    const std::string kept = "<section=ctrl>\nmethod = sbmf\n";
    const std::string path2 = write(kept, "<FILE=MDLFILE,INPUT=MODERN,OVERWRITE=FALSE>");
    read_mdlfile(path2);
    std::ifstream in2(path2);
    const std::string text2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    // The whole text is compared, not a fragment, so even an added label or a changed blank would
    // show. The newline after the first line comes from write().
    EXPECT_EQ(text2, "<FILE=MDLFILE,INPUT=MODERN,OVERWRITE=FALSE>\n" + kept);
}

TEST_F(MdlFileRead, Refusals) {
    struct Case {
        std::string body, first, message;
    };
    const std::string modern = "<FILE=MDLFILE,INPUT=MODERN>";
    // Each message is a fragment to be found in the refusal text. In the first case the complete
    // header stands on the second line and is still refused, so it counts only on the first. Two
    // cases give nbroy = 1, one with broy = no, because the limit holds even when that mixing is
    // off. The temp = 0 case names no grid and so relies on the imaginary axis being the default.
    const Case cases[] = {
        {"<FILE=MDLFILE,INPUT=MODERN>\n", "<FILE=MDLFILE>", "<MDLFILE> format not recognized!"},
        {"<section=ctrl>\nmodel = tb\n", modern, "Wrong <<scheme>> keyword in MDLFILE"},
        {"<section=ctrl>\nmethod = dmft\n", modern, "Wrong <<method>> keyword in MDLFILE"},
        {"<section=ctrl>\nverboc = loud\n", modern, "Syntax error in control line VERBOC"},
        {"<section=iter>\nmixfun = green\n", modern, "Mixing function not recognized in MDLFILE"},
        {"<section=mesh>\nkfrm = guess\n", modern, "Keyword KFRM not recognized in MDLFILE"},
        {"<section=ctrl>\nmethod = hub1\n<section=hub1>\nsymmet = abc\n", modern, "Wrong <<symmet>> keyword in MDLFILE"},
        {"<section=ctrl>\nmethod = irat\n<section=irat>\nsymmet = mat\n", modern, "Wrong <<nspins>> keyword in MDLFILE"},
        {"<section=ctrl>\nmethod = qmcf\n<section=qmcf>\nqmcfile = nowhere\n", modern, "<QMCFILE> not found!"},
        {"<section=ctrl>\nmethod = ratf\n", modern, "<RATFILE> not found!"},
        {"<section=iter>\nndit = 3\nmixng = 0.5\n", modern, "ITER"},
        {"<section=iter>\nnbroy = 1\n", modern, "nbroy = 1: the mixing history needs at least 2 entries"},
        {"<section=iter>\nbroy = no\nnbroy = 1\n", modern, "nbroy = 1: the mixing history needs at least 2 entries"},
        {"<section=shel>\nsigint = mom2\nnpol = 2\n", modern, "npol = 2"},
        {"<section=mesh>\ntemp = 0\n", modern, "<SECTION=MESH>, temp = 0.00000: T should not be 0 if grid=IMAG"},
        {"<section=mesh>\ngrid = imag\ntemp = -0.01\n", modern, "<SECTION=MESH>, temp = -0.01000: T should not be 0"},
        {"<section=mesh>\ngrid = real\nnomg = 0\n", modern, "<SECTION=MESH>, nomg = 0: the real axis (grid = real) needs"},
        {"<section=mesh>\ngrid = real\nnomg = -3\n", modern, "nomg = -3"},
    };
    for (const Case& c : cases) {
        // refusal() appends the log to its result, so text left from an earlier case could satisfy
        // this search and hide a missing message.
        log.str("");
        const std::string r = refusal(c.body, c.first);
        EXPECT_NE(r.find(c.message), std::string::npos) << c.body << " -> " << r;
    }
    // The real axis takes a zero temperature.
    EXPECT_EQ(refusal("<section=mesh>\ngrid = real\ntemp = 0\nnomg = 60\n"), "accepted");
    // The real-axis count does not matter on the imaginary axis.
    EXPECT_EQ(refusal("<section=mesh>\ngrid = imag\nnomg = 0\n"), "accepted");
}

TEST_F(MdlFileRead, SolverFilesKeepTheirCase) {
    // The name has capitals and no extension: the reader must add .qmc and .qms itself and must
    // not fold the case as it does for keywords such as "mixfun = Sigma".
    const std::string settings = (dir / "Sub" / "QmcCase").string();
    // An output stream does not create folders, so this has to come before the two files are
    // written.
    std::filesystem::create_directories(dir / "Sub");
    // The .qmc file must exist, since a missing one stops the read with "<QMCFILE> not found!", as
    // in the refusals above.
    std::ofstream(settings + ".qmc") << "x\n";
    std::ofstream(settings + ".qms") << "old results\n";
    const MdlSettings m = read_mdlfile(
        write("<section=ctrl>\nmethod = qmcf\n<section=qmcf>\nqmcfile = " + settings + "\nqmsfile = " + settings + "\n"));
    EXPECT_EQ(m.qmcfile, settings + ".qmc");
    EXPECT_EQ(m.qmsfile, settings + ".qms");
    EXPECT_TRUE(std::filesystem::exists(settings + ".qms"));  // replaced when written, not deleted at set-up
}

TEST(MdlControlLines, AcceptedAndRefused) {
    struct Case {
        std::string inpinfo, runmode;
        bool accepted;
        std::string shown;
    };
    // A refused line is shown with its recognised keys blanked out. In "mdl+ini" the three letters
    // of mdl become three blanks, leaving "   +ini". In "out+out" only the first out is taken, so
    // a repeated key remains and is refused.
    const Case cases[] = {
        {"M D L", "+", true, ""},
        {"+mdl+", "grf + OUT", true, ""},
        {"mdl+ini", "out", false, "INPINFO string translated:   +ini"},
        {"mdl", "", false, "RUNMODE string translated:Error: Blank RUNMODE String!"},
        {"mdl", "models:", false, "RUNMODE string translated:models:"},
        {"mdl", "out+out", false, "RUNMODE string translated:   +out"},
    };
    for (const Case& c : cases) {
        std::ostringstream log;
        // Output is redirected to a stream local to this pass of the loop, so the pointer must be
        // reset before that stream goes out of scope.
        engine::set_output(&log);
        // MDL_CTRLINF rewrites its arguments in place, and the table is const, so it gets copies.
        // The originals are still needed for the failure text.
        std::string inpinfo = c.inpinfo, runmode = c.runmode;
        bool accepted = true;
        try {
            MDL_CTRLINF(inpinfo, runmode);
        } catch (const engine::RunStop&) {
            accepted = false;
        }
        engine::set_output(nullptr);
        EXPECT_EQ(accepted, c.accepted) << c.inpinfo << " | " << c.runmode;
        if (!c.accepted) {
            EXPECT_NE(log.str().find(c.shown), std::string::npos) << log.str();
        } else {
            // Trailing blanks are cut before comparing, so padding does not matter. "M D L" must
            // come back as "mdl", with inner blanks removed and letters lowered, while the plus
            // signs of "+mdl+" survive.
            EXPECT_EQ(inpinfo.substr(0, inpinfo.find_last_not_of(" ") + 1), c.inpinfo == "M D L" ? "mdl" : "+mdl+");
        }
    }
}

}  // namespace
}  // namespace models
