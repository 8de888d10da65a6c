// RATFILE read from small files: every section's values, the bath assembly,
// the rewrite, and the values refused with their file and key or line.

#include "clustersolver/ratfile.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace clustersolver {
namespace {

// Writes a RATFILE body into the scratch folder and reads it back. Tests of accepted input call
// RAT_READRAT themselves; tests of refused input go through refusal, which turns the stop into a
// string to search.
class RatfileRead : public engine::testing::ScratchFolderTest {
protected:
    RatfileRead() : ScratchFolderTest("ratfile") {}
    // The name is fixed, so each call replaces the file of the call before. The temporary stream
    // closes at the end of its statement, and the file is complete on disk before a read begins.
    std::string write(const std::string& body, const std::string& first = "<FILE=RATFILE,INPUT=MODERN>") {
        const std::string path = (dir / "case.rat").string();
        std::ofstream(path) << first << "\n" << body;
        return path;
    }
    // The stop message and the log are joined because a case may find its text in either. Only
    // RunStop is caught; another exception fails the test.
    std::string refusal(const std::string& body) {
        try {
            RAT_READRAT(write(body));
        } catch (const engine::RunStop& stop) {
            return stop.message() + " | " + log.str();
        }
        return "accepted";
    }
};

const std::string kCtrl = "<section=ctrl>\nmethod = clsdr1\n";

// Sets values that differ from the defaults and mixes upper and lower case. The two blev sections
// match nbat = 2 and give 2 + 1 bath levels. Each level takes ten vhyb values, one per
// spin-orbital of the d shell.
const std::string kFull =
    "<section=ctrl>\nmethod = ClsDR2\norbmom = none\ncharge = 26\nldafun = perdew\nggafun = 91\nrelkey = Scalar\n"
    "<section=rscf>\nepsrat = 1e-6\nniter1 = 80\nbroyden = off\n"
    "<section=conf>\n  name     n l  j   occ   level\n  3d5/2    3 2 5/2 4.6 -0.5\n  4s1/2    4 0 1/2 2 -0.3\n"
    "<section=slat>\n  name  F0 F2 F4\n  3d       0.7 0.75 0.462\n  4s       0.4\n"
    "<section=mesh>\ngrid = real\nfill = 4.5\ntemp = 0.01\n"
    "<section=shel>\ncstate = Fe@1::3d\nnfill = 3\nnfluc = 1\nf2 = 0.8\n"
    "<section=clus>\nnbat = 2\nwcutbas = 2.0\nbathlev = SCF hyb\n"
    "<section=blev>\nndeg = 2\nebat(:) = -0.5 0.5\nvscl = 0.5\n"
    "vhyb(:) = 1 0 0 0 0 0 0 0 0 0  0 0 0 0 0 2 0 0 0 0\n"
    "<section=blev>\nbstate = second\nndeg = 1\nebat(:) = 0.25\nvhyb(:) = 0 0 0 0 0 0 0 0 0 3\n"
    "<section=rden>\n3\n0.0 1.0\n1.0 0.5\n5.0 0.1\n10.0 0.0\n";

// Reads kFull once and checks the parsed values, the bath put together from both blocks, and the
// text that the read leaves in the file.
TEST_F(RatfileRead, EverySection) {
    RatFile f;
    try {
        f = RAT_READRAT(write(kFull));
    } catch (const engine::RunStop& s) {
        FAIL() << s.message() << " | " << log.str();
    }
    EXPECT_EQ(f.ctrl.method, 32);
    EXPECT_EQ(f.ctrl.orbmom, 0);
    // The body has no title; the symbol follows from charge = 26.
    EXPECT_EQ(f.ctrl.rtitle.substr(0, 2), "fe");
    EXPECT_EQ(f.ctrl.ilda, 5);
    EXPECT_EQ(f.ctrl.igga, 1);
    EXPECT_EQ(f.ctrl.relkey, 1);
    EXPECT_DOUBLE_EQ(f.rscf.epsrat, 1e-6);
    EXPECT_EQ(f.rscf.niter1, 80);
    EXPECT_FALSE(f.rscf.broyden);
    // kFull does not set mixing, so this is the default.
    EXPECT_DOUBLE_EQ(f.rscf.mixing, 0.3);
    ASSERT_EQ(f.conf.size(), 2u) << log.str();
    EXPECT_EQ(f.conf[0].n, 3);
    EXPECT_EQ(f.conf[0].l, 2);
    // The column j is kept doubled to stay an integer: 5/2 becomes 5.
    EXPECT_EQ(f.conf[0].twoJ, 5);
    EXPECT_DOUBLE_EQ(f.conf[0].occupation, 4.6);
    EXPECT_DOUBLE_EQ(f.conf[0].level, -0.5);
    // Sum of the occupation column, 4.6 + 2.
    EXPECT_DOUBLE_EQ(f.Nel, 6.6);
    EXPECT_DOUBLE_EQ(f.slater[0][2], 0.462);
    EXPECT_DOUBLE_EQ(f.slater[1][0], 0.4);
    EXPECT_EQ(f.mesh.grid, 1);
    // No key gives l directly; 2 belongs to the 3d that ends cstate.
    EXPECT_EQ(f.shel.Lorb, 2);
    EXPECT_DOUBLE_EQ(f.shel.Slater[1], 0.8);
    EXPECT_EQ(f.clus.bathlev, 3);
    // wextbas is not in the body and takes the value of wcutbas.
    EXPECT_DOUBLE_EQ(f.clus.wextbas, 2.0);
    // Bath: three levels, block by block; vscl halves the first block.
    ASSERT_EQ(f.bath.Nhyb, 3);
    EXPECT_DOUBLE_EQ(f.bath.energy[1].real(), 0.5);
    EXPECT_DOUBLE_EQ(f.bath.energy[2].real(), 0.25);
    // The index is orbital + 10 * level. Level 0 has 1 * 0.5 in orbital 0 and level 1 has 2 * 0.5
    // = 1.0 in orbital 5. Level 2 belongs to the second block, which sets no vscl, and keeps its
    // 3.
    EXPECT_DOUBLE_EQ(f.bath.hybridization[0].real(), 0.5);
    EXPECT_DOUBLE_EQ(f.bath.hybridization[5 + 10].real(), 1.0);
    EXPECT_DOUBLE_EQ(f.bath.hybridization[9 + 20].real(), 3.0);
    // Names are padded with blanks to ten characters.
    EXPECT_EQ(f.bath.blocks[1].bstate, "second    ");
    EXPECT_EQ(f.bath.blocks[0].bstate, "          ");  // not the next block's
    // fill 4.5 rounds to 5, nfluc 1: cluster fillings 4 .. 6; shell 2 .. 4.
    for (int n = 0; n <= 13; ++n) EXPECT_EQ(f.bath.clusterFillingAllowed[static_cast<std::size_t>(n)], n >= 4 && n <= 6) << n;
    // Cluster fillings 4 to 6 less shell fillings 2 to 4 leave 0 to 4 electrons for the bath; its
    // three orbitals hold at most 3, so each filling from 0 to 3 is allowed.
    for (int m = 0; m <= 3; ++m) EXPECT_EQ(f.bath.bathFillingAllowed[static_cast<std::size_t>(m)], 1) << m;
    ASSERT_TRUE(f.densityGiven);
    // The count line in rden is the index of the last point, so 3 announces four points.
    EXPECT_EQ(f.rdenX.size(), 4u);
    EXPECT_DOUBLE_EQ(f.rdenY[2], 0.1);
    // The rewrite labels the sections and keeps what it does not own.
    std::ifstream in((dir / "case.rat").string());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("! CONTROL PARAMETERS:"), std::string::npos);
    EXPECT_NE(text.find("3d5/2    3 2 5/2 4.6 -0.5"), std::string::npos);
}

// RATFILE -> RSCFILE -> RATFILE: every setting, the bath, conf (4.6
// electrons stay 4.6), slat and rden read back as they were.
TEST_F(RatfileRead, RewriteReadsBackAsWritten) {
    const std::string path = write(kFull, "<FILE=RATFILE,INPUT=MODERN>  ! first line kept");
    RatFile a = RAT_READRAT(path);
    // Long decimals, so that a rewrite with too few digits shows up in the comparisons below.
    a.conf[0].level = -0.512345678901;
    a.slater[0] = {0.7, 0.751234567, 0.4621, 0.0};
    const std::vector<double> r = {0.0, 1.0e-6, 0.5, 2.0, 7.5};
    const std::vector<double> rho = {123.4567891, 100.0, 0.25, 1.0e-9, 0.0};
    const std::string rsc = (dir / "case.rsc").string();
    // The target already exists with other content. Were it appended to, its old first line would
    // fail the check at the end of this test.
    std::ofstream(rsc) << "stale\n";
    // The density goes in separately as r and rho, and it is these five points, not the four read
    // into a, that have to come back.
    RAT_WRITERAT(path, rsc, a, r, rho);
    const RatFile b = RAT_READRAT(rsc);
    EXPECT_EQ(b.ctrl.method, a.ctrl.method);
    EXPECT_EQ(b.ctrl.ilda, a.ctrl.ilda);
    EXPECT_EQ(b.ctrl.relkey, a.ctrl.relkey);
    EXPECT_EQ(b.rscf.niter1, a.rscf.niter1);
    EXPECT_EQ(b.rscf.broyden, a.rscf.broyden);
    EXPECT_EQ(b.mesh.grid, a.mesh.grid);
    EXPECT_DOUBLE_EQ(b.shel.fill, a.shel.fill);
    EXPECT_EQ(b.shel.Lorb, a.shel.Lorb);
    EXPECT_DOUBLE_EQ(b.shel.Slater[1], a.shel.Slater[1]);
    EXPECT_EQ(b.clus.bathlev, a.clus.bathlev);
    ASSERT_EQ(b.bath.Nhyb, a.bath.Nhyb);
    // Compared exactly. The values in a already include vscl; if the rewrite kept the factor
    // beside the scaled values, 0.5 would come back as 0.25.
    for (std::size_t i = 0; i < a.bath.hybridization.size(); ++i)
        EXPECT_EQ(b.bath.hybridization[i], a.bath.hybridization[i]) << i;
    ASSERT_EQ(b.conf.size(), a.conf.size());
    for (std::size_t i = 0; i < a.conf.size(); ++i) {
        EXPECT_EQ(b.conf[i].n, a.conf[i].n);
        EXPECT_EQ(b.conf[i].l, a.conf[i].l);
        EXPECT_EQ(b.conf[i].twoJ, a.conf[i].twoJ);
        EXPECT_DOUBLE_EQ(b.conf[i].occupation, a.conf[i].occupation);
        EXPECT_DOUBLE_EQ(b.conf[i].level, a.conf[i].level);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(b.slater[i][static_cast<std::size_t>(k)], a.slater[i][static_cast<std::size_t>(k)]);
    }
    ASSERT_TRUE(b.densityGiven);
    ASSERT_EQ(b.rdenX.size(), r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        // An absolute tolerance, enough for seven decimals. The density of 1e-9 may therefore come
        // back as zero.
        EXPECT_NEAR(b.rdenX[i], r[i], 5e-8);
        EXPECT_NEAR(b.rdenY[i], rho[i], 5e-8);
    }
    std::ifstream in(rsc);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("first line kept"), std::string::npos) << first;
}

TEST_F(RatfileRead, OverwriteFalseLeavesTheFileAndDefaultsHold) {
    // The header also has blanks around the equals sign and a capital in Modern, and still has to
    // be recognised.
    const std::string path = write(kCtrl, "<FILE=RATFILE, INPUT = Modern, OVERWRITE = FALSE>");
    std::ifstream in0(path);
    const std::string before((std::istreambuf_iterator<char>(in0)), std::istreambuf_iterator<char>());
    const RatFile f = RAT_READRAT(path);
    std::ifstream in(path);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without OVERWRITE = FALSE a successful read would have put its section labels into the file.
    EXPECT_EQ(before, after);
    EXPECT_EQ(f.ctrl.ilda, 4);
    // With no charge given the symbol is a plain e.
    EXPECT_EQ(f.ctrl.rtitle.substr(0, 2), "e ");
    EXPECT_EQ(f.clus.nbat, 0);
    EXPECT_EQ(f.bath.Nhyb, 0);
    EXPECT_DOUBLE_EQ(f.clus.epshub, 1e-12);
    EXPECT_TRUE(f.rscf.broyden);
    EXPECT_FALSE(f.densityGiven);
}

TEST_F(RatfileRead, Refusals) {
    std::string conf37 = "<section=conf>\ntitles\n";
    for (int i = 0; i < 37; ++i) conf37 += "  1s       1 0 1/2 1 -1\n";
    struct Case { std::string body, message; };
    // Each body has one entry to refuse, and the message need only contain the given text. Some
    // sit just past a limit: ndeg 15 against 14, or 14 + 14 + 4 = 32 bath orbitals against 31. In
    // rden a count of 2 promises three points, fewer than the four required, and a count of 4
    // promises five where four lines follow.
    const std::vector<Case> cases = {
        {"<section=ctrl>\norbmom = find\n", "Syntax error in control line METHOD"},
        {"<section=ctrl>\nmethod = clsxx1\n", "Syntax error in control line METHOD"},
        {kCtrl + "orbmom = some\n", "Syntax error in control line ORBMOM"},
        {kCtrl + "ldafun = lyp\n", "Syntax error in control line LDA"},
        {kCtrl + "relkey = scalars\n", "Wrong <<relkey>> keyword in RATFILE"},
        {kCtrl + "charge = 105\n", "<SECTION=CTRL>, charge = 105.0"},
        {kCtrl + "charge = -1\n", "<SECTION=CTRL>, charge = -1.0"},
        {kCtrl + "<section=rscf>\nnbroy = 3\n", "RSCF"},
        {"<section=ctrl>\nmethod = clskt1\n<section=shel>\nsigint = mom4\n", "Set kint=MomN for KPM solvers"},
        {kCtrl + "<section=mesh>\nkfrm = none\n", "Keyword KFRM not recognized in RATFILE"},
        {kCtrl + "<section=shel>\nimprun = 15\n", "<SECTION=SHEL>, imprun = 15"},
        {kCtrl + "<section=clus>\nbathlev = scfhyb2\n", "Wrong <<BathLev>> keyword in RATFILE"},
        {kCtrl + "<section=clus>\nbogus = 1\n", "CLUS"},
        {kCtrl + "<section=clus>\nnbat = 1\n<section=blev>\nndeg = 15\n", "<READRAT>:: Ndeg > 14 not assumed"},
        {kCtrl + "<section=clus>\nnbat = 1\n<section=blev>\nndeg = -2\n", "<SECTION=BLEV>, ndeg = -2"},
        {kCtrl + "<section=clus>\nnbat = 3\n<section=blev>\nndeg = 14\n<section=blev>\nndeg = 14\n<section=blev>\nndeg = 4\n",
         "more than 31 bath orbitals in all (32)"},
        {kCtrl + conf37, "<SECTION=CONF>, line 42: at most 36 orbitals"},
        {kCtrl + "<section=rden>\n2\n0 1\n1 1\n2 1\n", "<SECTION=RDEN>, line 5: at least 4 density points"},
        {kCtrl + "<section=rden>\n4\n0 1\n1 1\n2 1\n3 1\n", "the count promises 5 points, the section holds 4 lines"},
        {kCtrl + "<section=rden>\n3\n0 1\n1 x\n2 1\n3 1\n", "<SECTION=RDEN>, line 7: a radius and a density"},
    };
    for (const Case& c : cases) {
        // refusal returns the whole log, so text left from an earlier case could satisfy this one.
        log.str("");
        const std::string got = refusal(c.body);
        EXPECT_NE(got.find(c.message), std::string::npos) << c.body << "\n got: " << got;
    }
    // The base body alone passes, which ties the refusals above to the lines added to it.
    EXPECT_NE(refusal(kCtrl + "").find("accepted"), std::string::npos);
    EXPECT_NE(refusal("<section=ctrl>\nmethod = clskt2\n<section=shel>\nsigint = momn\nnpol=5\n"), "");
    // The largest degeneracy allowed, next to the refused 15 above.
    EXPECT_EQ(refusal(kCtrl + "<section=clus>\nnbat = 1\n<section=blev>\nndeg = 14\n"), "accepted");
    // Done by hand because refusal cannot change the header line. A read that returns normally
    // reaches ADD_FAILURE.
    try {
        RAT_READRAT(write(kCtrl, "<FILE=RATFILE,INPUT=CLASSIC>"));
        ADD_FAILURE();
    } catch (const engine::RunStop& s) {
        EXPECT_EQ(s.message(), "<RATFILE> format not recognized!");
    }
}

// Method ratscf: values that give no atom and conf lines that would be
// dropped or overfill a level stop the read by file, section and key, and
// the file is left as it was; the shells and cluster methods likewise for
// values no solver can use.
TEST_F(RatfileRead, WhatTheSolversCannotHonourStopsTheRead) {
    // relkey is left at its default here, and a level then holds 2j + 1 electrons, two for 2p 1/2.
    // The variant below with relkey = none counts all lines of the same n and l together, up to
    // 2(2l + 1): 3 + 4 = 7 electrons in 2p exceed 6.
    const std::string diraq = "<section=ctrl>\nmethod = ratscf\ncharge = 10\n";
    const std::string atom = diraq + "relkey = none\n";
    const std::string rscf = "<section=rscf>\n";
    // Ten electrons, 2 + 2 + 6, to match charge = 10. Six in the 2p 3/2 line fit only with relkey
    // = none.
    const std::string ne =
        "<section=conf>\n  name n l j occ level\n  1s      1 0 1/2 2 -60\n  2s      2 0 1/2 2 -2\n  2p      2 1 3/2 6 -1\n";
    // Ends inside the mesh section, so mesh keys such as wmin can be appended without a new
    // section line.
    const std::string dimer = "<section=ctrl>\nmethod = clsdr1\n<section=mesh>\ngrid = real\n";
    const std::string blev = "<section=blev>\nndeg = 2\nebat(:) = -0.5 0.5\nvhyb(:) = 0.3 0 0 0.3\n";
    struct Case { std::string body, message; };
    const std::vector<Case> cases = {
        {"<section=ctrl>\nmethod = ratscf\ncharge = 0\n" + ne, "<SECTION=CTRL>, charge = 0.0"},
        {"<section=ctrl>\nmethod = ratscf\ncharge = 0.4\n" + ne, "<SECTION=CTRL>, charge = 0.4"},
        {atom, "<SECTION=CONF>, no orbital line"},
        // A line cut short: the orbitals after it would be dropped.
        {atom + "<section=conf>\n  name n l j occ level\n  1s      1 0 1/2 2 -60\n  2s      2 0 1/2\n  2p      2 1 3/2 6 -1\n",
         "<SECTION=CONF>, line 9: not an orbital line (name, n, l, j, electrons, level); the 1 orbitals above it hold 2.0"},
        {atom + "<section=conf>\n  name n l j occ level\n  1s      1 0 1/2 3 -60\n", "between 0 and 2 electrons"},
        {atom + "<section=conf>\n  name n l j occ level\n  2p      2 1 1/2 3 -1\n  2p      2 1 3/2 4 -1\n",
         "orbital 1 (n 2, l 1, 2j 1), 7.0"},
        {diraq + "<section=conf>\n  name n l j occ level\n  2p      2 1 1/2 3 -1\n",
         "between 0 and 2 electrons"},
        {diraq + "<section=conf>\n  name n l j occ level\n  2p      2 1 5/2 1 -1\n", "j must be l + 1/2"},
        {atom + "<section=conf>\n  name n l j occ level\n  1p      1 1 3/2 1 -1\n", "n must exceed l"},
        {dimer + "<section=clus>\nnexcpar = -2\n", "<SECTION=CLUS>, nexcpar = -2: nexcpar is -1 (every bath"},
        {dimer + "<section=clus>\nnbat = -1\n", "<SECTION=CLUS>, nbat = -1"},
        {dimer + "<section=clus>\nnbat = 1000000000\n", "nbat = 1000000000 in RATFILE "},
        {dimer + "<section=clus>\nnexcpar = 0\nexctemp = -0.01\n", "<SECTION=CLUS>, exctemp = -0.01000: the fictitious"},
        {dimer + "<section=clus>\nwcutbas = 1.0\nwextbas = 0.5\n", "<SECTION=CLUS>, wextbas = 0.50000, wcutbas = 1.00000"},
        // A block without its blev section, and a blev section beyond nbat.
        {dimer + "<section=clus>\nnbat = 3\n" + blev + blev, "<SECTION=CLUS>, nbat = 3: the file holds 2 <section=blev>"},
        {dimer + "<section=clus>\nnbat = 5\n" + blev, "<SECTION=CLUS>, nbat = 5: the file holds 1 <section=blev>"},
        {dimer + "<section=clus>\nnbat = 1\n" + blev + blev, "<SECTION=CLUS>, nbat = 1: the file holds 2 <section=blev>"},
        {"<section=ctrl>\nmethod = shells\n<section=mesh>\ngrid = real\ntemp = -1\n", "<SECTION=MESH>, temp = -1.0"},
        {dimer + "wmin = 2\nwmax = 2\n", "<SECTION=MESH>, wmin = 2.0"},
        {dimer + "<section=shel>\ndamp = -0.1\n", "<SECTION=SHEL>, damp = -0.1"},
    };
    for (const Case& c : cases) {
        log.str("");
        // Written once here to record the text as given; refusal then writes the same body again
        // before it reads.
        const std::string path = write(c.body);
        std::ifstream in0(path);
        const std::string before((std::istreambuf_iterator<char>(in0)), std::istreambuf_iterator<char>());
        const std::string got = refusal(c.body);
        EXPECT_NE(got.find(c.message), std::string::npos) << c.body << "\n got: " << got;
        // The user has to learn which file is meant, so the name is required in each message of
        // this table.
        EXPECT_NE(got.find("case.rat"), std::string::npos) << got;
        std::ifstream in(path);
        // Equal text shows that the values are checked before the rewrite; a stop after it would
        // leave a changed input behind.
        EXPECT_EQ(before, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())) << c.body;
    }
    // Every functional and mixing key, niter1 0 and a clean end of conf are
    // accepted; nexcpar concerns the cluster methods only.
    EXPECT_EQ(refusal(atom + "ggafun = 96\nsicfun = SIC\n" + rscf +
                      "epsrat = 1e-7\nmixing = 0.5\nadmixl = 0.2\nbroyden = off\nniter1 = 0\n" + ne + "\n! end\n"),
              "accepted");
    EXPECT_EQ(refusal("<section=ctrl>\nmethod = shells\n<section=clus>\nnexcpar = 2\n"), "accepted");
    // Values on the accepted side of limits tested above: damp = 0 where -0.1 is refused, and
    // nexcpar = 0 with a positive exctemp where a negative one is refused.
    EXPECT_EQ(refusal(dimer + "<section=shel>\ndamp = 0\n<section=clus>\nwcutbas = 0.1\nnexcpar = 0\nexctemp = 0.1\n"),
              "accepted");
    // wextbas at wcutbas is the default (no extended space) and what the
    // rewrite writes back; one blev section per block; the shells method
    // takes no bath, so its blocks are not counted.
    EXPECT_EQ(refusal(dimer + "<section=clus>\nnbat = 2\nwcutbas = 1.0\nwextbas = 1.0\n" + blev + blev), "accepted");
    EXPECT_EQ(refusal("<section=ctrl>\nmethod = shells\n<section=clus>\nnbat = 2\n" + blev), "accepted");
}

}  // namespace
}  // namespace clustersolver
