// The self-consistency of the tight-binding band-mode loop with lda+u: the
// density matrix of the occupied states, its Broyden mixing and the shells'
// occupations that make the next iteration's potential, on a model whose
// mean-field occupations an independent script gives.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// Two sites per cell of a chain (a = 2 bohr): A at 0 with the level
// -0.2 Ry, B at a/2 with +0.2 Ry, the hopping -0.25 Ry to both neighbours,
// two electrons per cell in two spin channels.  The lower band is full, the
// Fermi level in the gap.
const char* const kIni = R"(<FILE=INIFILE, INPUT=MODERN, TRACE=FALSE>
<section=head>
title = two-sublattice chain
<section=ctrl>
lift = SCF
lmto = Screened
fulpot = FTB
lgroup = Find
<section=exch>
lda = Vosko
lsd = auto
<section=iter>
niter1 = 40
<section=main>
natom = 2
nsort = 2
nspin = 2
norbs = 1
par0 = 2.0
vv0 = 1.0
is(:) = 1 2
rcls = 1.05
<section=sort>
name = A
znuc = 1
smts = ?
sasa = ?
lmaxv = 1
lmaxt = 1
rloc = 1.05
<section=sort>
name = B
znuc = 1
smts = ?
sasa = ?
lmaxv = 1
lmaxt = 1
rloc = 1.05
<section=ffts>
kfrm = find
chem = 0.0
temp = 0.0
ndiv(:) = 60 1 1
)";

const char* const kStr = R"(<FILE=STRFILE,INPUT=MODERN>
 <SECTION=HEDS>          ! STRUCTURE TITLE:
  slabl=two-sublattice chain
 <SECTION=CTRS>          ! CONTROL STRUCTURE:
  natom=2                ! # of atoms
  btoa= 2.00000          ! b over a ratio
  ctoa= 3.00000          ! c over a ratio
  icrd=1                 ! controls coordinate system
  iang=0                 ! controls angles between A,B,C
  nvecs=500              ! # of structure vectors
  evald= 1.00000         ! Evalds splitting parameter
 <SECTION=TRAN>          ! PRIMITIVE TRANSLATIONS:
  1, 0, 0
  0, 1, 0
  0, 0, 1
 <SECTION=BASS>          ! BASIS ATOMS :
  0, 0, 0
  1/2, 0, 0
 <SECTION=SYMM>          ! SYMMETRY GROUP:
  rsys=C                 ! (C)ubic or (H)exagonal system
)";

const char* const kHop = R"(<FILE=HOPFILE,INPUT=MODERN>
<section=ctrl>
 scheme = Electrons
 hopmod = hopp
 format = Real
 ntbs = 2
 fill = 2.0
<section=tbas>
 hstate = A@1::0s
<section=tbas>
 hstate = B@2::0s
<section=hopp>
 nhop = 3

 A@1::0s{s} | B@2::0s{s} | 0.5, 0.0, 0.0 | -0.25 | 0.0
 A@1::0s{s} | A@1::0s{s} | 0.0, 0.0, 0.0 | -0.2 | 1.0
 B@2::0s{s} | B@2::0s{s} | 0.0, 0.0, 0.0 | 0.2 | 1.0
)";

// lda+u on both s shells with F0 = U, the mean-field potential and the
// fully localised double counting; no occupations to start from.
std::string hubfile(const std::string& u) {
    std::string text = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 2\n format = real\n";
    for (const char* shell : {"A@1::1s", "B@2::1s"})
        text += std::string("<section=corr>\n cstate = ") + shell + "\n split = 0.0\n f0 = " + u +
                "\n sigmai = matfock\n dcount = u(ns-a)\n";
    return text;
}

// The up-spin occupation of the first shell in the last listing of the
// partial occupancies.
double last_occupation_of_a(const std::string& out) {
    const std::size_t section = out.rfind("<SECTION=DHUB>");
    if (section == std::string::npos) return -1.0;
    const std::size_t label = out.find("REAL,Up-Up", section);
    if (label == std::string::npos) return -1.0;
    std::istringstream in(out.substr(out.find('\n', label) + 1));
    double n = -1.0;
    in >> n;
    return n;
}

// The occupation of A per spin against ab_chain_hubbard.py in
// reference/tb_scf (the self-consistent zone average of the lower band's
// weight on A): U = 0 is the bare model's density matrix; at U = 0.5 and
// 1 Ry the potential U (1 - N) / 2 lowers the fuller site, pushing the
// charge further towards A.  Each run converges on its total energy, the
// last two with the density matrix mixed between iterations.
TEST(TightBindingScf, LdaPlusUOccupationsOfTheTwoSublatticeChain) {
    struct Case {
        const char* u;
        double occupation;
        bool mixed;  // the bare model converges before the first mixing
    };
    for (const Case c : {Case{"0.0", 0.7870121640, false}, Case{"0.5", 0.8877296624, true}, Case{"1.0", 0.9426505676, true}}) {
        SCOPED_TRACE(std::string("U = ") + c.u);
        Folder run("tb_scf_chain");
        run.write("ab.ini", kIni);
        run.write("ab.str", kStr);
        run.write("ab.hop", kHop);
        run.write("ab.hub", hubfile(c.u));
        run.write("ab.ctr", "ab\nini+str+hop+hub\nscf\n");
        EngineRun zivazo(run, "ab", "ab.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::string& out = zivazo.out();
        EXPECT_NE(out.find(" Total energy convergence reached"), std::string::npos) << out;
        EXPECT_EQ(out.find(" Broyden Mixing for DenMat, Iter-Weight=") != std::string::npos, c.mixed) << out;
        EXPECT_NE(out.find(" Total valence charge true/found= 0.20000E+01   0.20000E+01"), std::string::npos) << out;
        EXPECT_NEAR(last_occupation_of_a(out), c.occupation, 1e-6) << out;
    }
}

std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits)
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// The total energy of every iteration and the last occupations, as the
// listing prints them.
std::vector<std::string> listed_totals(const std::string& out) {
    std::vector<std::string> totals;
    const std::string label = " *       TOTAL   ENERGY  =";
    for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1))
        totals.push_back(out.substr(at + label.size(), out.find('*', at + label.size()) - at - label.size()));
    return totals;
}

// The values of every density-matrix listing, in order: the number after
// the last "|" of each line of each table.
std::vector<double> listed_density_values(const std::string& out) {
    std::vector<double> values;
    const std::string heading = " Calculated density matrix, irreducible terms are:\n";
    for (std::size_t at = out.find(heading); at != std::string::npos; at = out.find(heading, at + 1)) {
        std::istringstream in(out.substr(at + heading.size()));
        std::string line;
        std::getline(in, line);  // the column line
        while (std::getline(in, line) && line.find('|') != std::string::npos)
            values.push_back(std::stod(line.substr(line.rfind('|') + 1)));
    }
    return values;
}

std::size_t count_of(const std::string& out, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

// The older engine's tight-binding loop runs the same cycle on the same
// model in its own dialect (INIFILE without the group and Fermi-search keys,
// HOPFILE scheme Bnd1 with principal numbers, HUBFILE's solver key): every
// iteration's total energy and the occupations agree to the listing's
// digits.
TEST(TightBindingScf, TheOlderEngineRunsTheSameCycle) {
    std::string outs[2];
    for (int older = 0; older < 2; ++older) {
        Folder run(older ? "tb_scf_older" : "tb_scf_newer");
        std::string ini = kIni, hop = kHop, hub = hubfile("0.5");
        if (older) {
            ini = edited(ini, {{"lgroup = Find\n", ""}, {"vv0 = 1.0\n", ""}, {"smts = ?\n", ""},
                               {"kfrm = find\nchem = 0.0\n", "efermi = 0.0\n"}});
            hop = edited(hop, {{" scheme = Electrons\n hopmod = hopp\n", " scheme = Bnd1\n yharm  = Spherical\n"}, {"::0s", "::1s"}});
            hub = edited(hub, {{" sigmai = matfock", " solver = matfock"}});
        }
        run.write("ab.ini", ini);
        run.write("ab.str", kStr);
        run.write("ab.hop", hop);
        run.write("ab.hub", hub);
        run.write("ab.ctr", "ab\nini+str+hop+hub\nscf\n");
        EngineRun engine = older ? EngineRun({run.dir.string() + "|" + run.dir.string() + "/|" + SORVANE_STAGE_DIR +
                                                  "/share/sorvane/Nuvrel/|ab.ctr|ab.log|ab.abr"},
                                             run.dir, std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6")
                                 : EngineRun(run, "ab", "ab.ctr");
        ASSERT_EQ(engine.wait(), 0) << older << "\n" << engine.out();
        outs[older] = engine.out();
    }
    const std::vector<std::string> newer = listed_totals(outs[0]), older = listed_totals(outs[1]);
    ASSERT_GE(newer.size(), 3u) << outs[0];
    EXPECT_EQ(newer, older) << outs[1];
    // Each iteration lists the density matrix (three irreducible elements)
    // before the energy, the same values in both engines; its on-site A element is
    // the occupation the partial occupancies then list.  The band step
    // prints the Fermi level's band window, and every iteration that goes
    // on ends with the memory lines.
    const std::vector<double> matrix = listed_density_values(outs[0]);
    ASSERT_EQ(matrix.size(), 3 * newer.size()) << outs[0];
    // The older engine's key list holds each spin-free line once per spin.
    const std::vector<double> older_matrix = listed_density_values(outs[1]);
    ASSERT_EQ(older_matrix.size(), 2 * matrix.size()) << outs[1];
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        EXPECT_EQ(older_matrix[2 * i], matrix[i]) << i;
        EXPECT_EQ(older_matrix[2 * i + 1], matrix[i]) << i;
    }
    EXPECT_NEAR(matrix[matrix.size() - 2], last_occupation_of_a(outs[0]), 1e-5);
    EXPECT_LT(outs[0].rfind(" Calculated density matrix"), outs[0].rfind(" *       TOTAL   ENERGY  ="));
    EXPECT_EQ(count_of(outs[0], " Bands window: # of bands for DMFT run (nef) ="), newer.size()) << outs[0];
    EXPECT_EQ(count_of(outs[0], " Maximum memory allocated (Mbyte) =="), newer.size() - 1) << outs[0];
    EXPECT_EQ(last_occupation_of_a(outs[0]), last_occupation_of_a(outs[1]));
    EXPECT_NEAR(last_occupation_of_a(outs[1]), 0.8877296624, 1e-6);
}

}  // namespace
