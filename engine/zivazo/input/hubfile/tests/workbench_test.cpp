// HUBFILEs in the form the band workbench writes them.

#include "hub_fixture.h"

namespace zivazo::hub::test {
namespace {

using Workbench = HubFixture;

// Builds the file text for one scheme. slater_d goes in unchanged as one line of the Fe state, so
// a test can pass several settings split by semicolons, or leave values blank.
std::vector<std::string> workbench_file(const std::string& scheme, const std::string& slater_d) {
    std::vector<std::string> file{"<FILE=HUBFILE,INPUT=MODERN>", std::string(59, '*'), "<SECTION=CTRL>",
                                  " Scheme = " + scheme, " IHarm = Cubic", " YHarm = Cubic", " Format = Complex",
                                  " rSpin = One", " rOrbs = One", " nCrl = 2"};
    // These three sections depend on this exact spelling of the scheme; with "LDA" the CTRL
    // section is followed directly by the two CORR sections.
    if (scheme == "IMA-DMFT")
        append(file, {"<SECTION=DMFT>", " Temp = 0.001", " Obnd = 1.0", " nMsb = 40", " nMsl = 1024", " Wmin = -2",
                      " Wmax = 2", " nOmg = 50", " Grid = Imag", " Chem = 0.5", " kFrm = Find", " Fill = 10",
                      "<SECTION=ITER>", " nDit = 30", " EpsVur = 0.0001", " Mixing = 0.5", " Broy = no",
                      " MixFun = Sigma", "<SECTION=GLOC>", " Hermit = None", " KeySum = ttrs", " DamSig = 0.01",
                      " DamGrf = 0.01", " BndLow = -2", " BndTop = 2", " kOrder = Imax", " nOrder = 5",
                      " OrdSig = -0.1", " OrdEps = 0.00001"});
    append(file, {"<SECTION=CORR>", " cState = Fe@1::3d", " InpSys = global", " OutSys = local", " OutAxis = 0,0,1",
                  " OutAngle = 0.5", " OutInv = no", slater_d, " Solver = RatFile", " SigmaI = SigmaOO",
                  " Dcount = U(Ns-a)", " Aconst = 0.5", " ImpLev = MatLev", " CrdSys = Cubic", " ImpRun = 2",
                  " kStates(:) = 1 2 3 4 5 6 7 8 9 10", " kStates(:) = 1 2 0 0 0 6 7 0 0 0", " SigFun = auto",
                  " SigInt = None", " SigRat = SigmaW", " DelFun = MatInv", " DelInt = Mom2", " DelRat = DeltaW",
                  " ImpInf = Auto", "<SubSection=Info>", " RatFile = case_for_Fe_at_1_l_d"});
    append(file, {"<SECTION=CORR>", " cState = O@2::2p", " InpSys = global", " F0 = 1.0", " F2 = 0.5",
                  " Solver = FixSig"});  // the workbench's word for a self-energy read from file
    return file;
}

// Checks that keywords become the stored codes, then that the rewritten file gives the same
// settings. Shell tables are indexed by l and atom, so (2, 1) is Fe@1::3d and (1, 2) is O@2::2p.
TEST_F(Workbench, DmftFileIsReadAsWritten) {
    write_hub(workbench_file("IMA-DMFT", " F0 = 6.0 ; F2 = 8.0 ; F4 = 5.0"));
    read();
    EXPECT_EQ(st.ctrl.scheme, 3);
    EXPECT_EQ(st.ctrl.iharm, 1);
    EXPECT_EQ(st.mesh.nmsb, 40);
    EXPECT_EQ(st.iter.ndit, 30);
    // EpsVur in the file ends up in epsdmf.
    EXPECT_DOUBLE_EQ(st.iter.epsdmf, 0.0001);
    EXPECT_EQ(st.iter.mixfun, 2);
    EXPECT_FALSE(st.iter.broy);
    EXPECT_EQ(st.corr.solver(2, 1), 71);
    EXPECT_EQ(st.corr.solver(1, 2), 41);
    EXPECT_EQ(st.corr.sigmai(2, 1), 31);
    EXPECT_EQ(st.corr.dcount(2, 1), 11);
    // Each kStates(:) line is kept as its own entry, so the two lines in the file give size 2.
    EXPECT_EQ(st.corr.kstates(2, 1).size(), 2u);
    EXPECT_EQ(st.corr.ninfo(2, 1), 1);
    EXPECT_EQ(trimmed(st.corr.impinfo(2, 1)[0]), "RatFile = case_for_Fe_at_1_l_d");
    EXPECT_EQ(st.corr.out(2, 1).angle, 0.5);
    // The rewrite reads back the same way and keeps one asterisk line.
    const auto lines = hub_lines();
    st = HubState{};
    read();
    // The output angle of the first read has become the input angle, since the rewritten matrices
    // are in the output frame. The exact comparison works because 0.5 has an exact binary form.
    EXPECT_EQ(st.corr.inp(2, 1).angle, 0.5);
    EXPECT_EQ(st.corr.solver(1, 2), 41);
    int asterisks = 0;
    // An empty line also has no character other than '*', hence the extra test. HUBFILE has been
    // rewritten twice by now, so a separator added on each pass without removing the old one would
    // push the count above 1.
    for (const auto& line : hub_lines()) asterisks += line.find_first_not_of('*') == std::string::npos && !line.empty();
    EXPECT_EQ(asterisks, 1);
}

// Blank F2 and F4 are read as 0.0 and keep their places, so the d shell still gets three values:
// 6.0, 0.0, 0.0.
TEST_F(Workbench, PlainLdaRunWithAShortSlaterList) {
    write_hub(workbench_file("LDA", " F0 = 6.0 ; F2 = ; F4 = "));
    read();
    EXPECT_EQ(st.corr.slater(2, 1), (std::vector<double>{6.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace zivazo::hub::test
