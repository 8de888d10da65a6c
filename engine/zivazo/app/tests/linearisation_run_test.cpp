// Runs on the choice of the radial basis: the linearisation energy that
// follows the centre of its band, semicore states in a panel of their own,
// radial functions too close to linear dependence.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// Copper on a coarse mesh, as the plane-wave method runs it.
const Edits kCoarseCopper = {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"nfft(:) = 24 24 24", "nfft(:) = 16 16 16"}};

// The d orbitals of both tail energies linearised at the centre of the d
// band: the run converges, the band-parameter table names the choice, and
// the total energy is that of the fixed logarithmic derivative within a
// fraction of a mRy (for copper the two linearisation energies lie within
// 0.02 Ry of each other, and the error of the linearisation is second order
// in that distance).
// The listing of copper's coarse run as the example sets it up, made once.
// `extra` are further edits of the INIFILE (the potential's shape).
const std::string& plain_copper(const Edits& extra = {}) {
    static std::map<std::string, std::string> outs;
    Edits edits = kCoarseCopper;
    std::string key;
    for (const auto& e : extra) {
        edits.push_back(e);
        key += e.second + ";";
    }
    const auto found = outs.find(key);
    if (found != outs.end()) return found->second;
    Folder run("plain");
    copy_example(run, "cu", edits);
    EngineRun child(run, "cu", "cu.ctr");
    EXPECT_EQ(child.wait(), 0) << child.out();
    return outs.emplace(key, child.out()).first->second;
}

// The band energies at Gamma of the last pass.
std::vector<double> gamma_bands(const std::string& out) {
    std::vector<double> e;
    const auto at = out.rfind(" Energy bands at the Gamma-point are\n");
    if (at == std::string::npos) return e;
    std::istringstream in(out.substr(out.find('\n', at) + 1));
    for (std::string line; std::getline(in, line) && line.find_first_not_of(" 0123456789.-") == std::string::npos;) {
        std::istringstream values(line);
        for (double x; values >> x;) e.push_back(x);
    }
    return e;
}

TEST(CentredLinearisation, CopperConvergesToTheEnergyOfTheFixedDerivative) {
    ASSERT_TRUE(converged(plain_copper())) << plain_copper();

    Folder centred("centre");
    // The key follows bas(:) in each tail energy's block.
    std::string ini = edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / "cu.ini"), kCoarseCopper);
    for (std::size_t at = ini.find("bas(:) = 1 1 1\n"); at != std::string::npos;
         at = ini.find("bas(:) = 1 1 1\n", at + 1))
        ini.insert(at + 15, "mnu(:) = 1 1 3\n");
    copy_example(centred, "cu", {});
    centred.write("cu.ini", ini);
    EngineRun run(centred, "cu", "cu.ctr");
    const int status = run.wait();
    const std::string out = run.out();
    ASSERT_EQ(status, 0) << out << run.err();
    EXPECT_TRUE(converged(out)) << out;
    EXPECT_EQ(out.find("Internal error"), std::string::npos);
    EXPECT_NE(out.find("  3d   center "), std::string::npos) << out;
    EXPECT_NE(out.find("Mnu(:)= 1 1 3"), std::string::npos) << out;
    const double e_fixed = last_number_after(plain_copper(), "TOTAL ENERGY    =");
    const double e_centre = last_number_after(out, "TOTAL ENERGY    =");
    EXPECT_NEAR(e_centre, e_fixed, 1e-3);
}

// Copper's 3p states as semicore states, in a panel of their own at their
// energy (-5 Ry as the tail energy), with the full potential and under
// atomic spheres: the panel's bands hold the six electrons the echo counts,
// the valence density needs no rescaling, the occupied valence bands are
// those of the run with 3p in the core within 2 mRy, and the total energy
// moves by the difference between the 3p shell as a relativistic core level
// and as scalar-relativistic bands: 12.8 mRy in the all-electron LAPW
// program (tests/reference/lapw_cu_semicore; 13.2 on its coarser mesh and
// cut-off), 13.0 mRy here with the full potential (12.8 before the panel's
// tails beyond the sphere were counted) and 12.6 mRy under atomic spheres.
// Before, the panel's bands were never summed, the density was scaled by
// 1.5455 and the run reported convergence 29 Ry too high.
TEST(SemicorePanel, CopperThreePStatesAreCountedInTheirPanel) {
    struct Case {
        const char* name;
        Edits potential;
    };
    const Case cases[] = {
        {"full potential", {}},
        {"atomic spheres", {{"fulpot = PLW", "fulpot = ASA"}}},
    };
    const auto lapw = named_values(SORVANE_CU_SEMICORE_LAPW_REFERENCE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& plain = plain_copper(c.potential);
        ASSERT_TRUE(converged(plain)) << plain;
        Folder run("semi");
        Edits edits = {kCoarseCopper[0], kCoarseCopper[1],
                       {"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-5.0,0.0)\n<subsection=lmto>"}};
        edits.insert(edits.end(), c.potential.begin(), c.potential.end());
        copy_example(run, "cu", edits);
        EngineRun child(run, "cu", "cu.ctr");
        const int status = child.wait();
        const std::string out = child.out();
        ASSERT_EQ(status, 0) << out;
        EXPECT_TRUE(converged(out)) << out;
        EXPECT_NE(out.find("Zsem  = 6.00000"), std::string::npos);
        // The p column of the panel's partial occupations.
        const auto panel = out.rfind("Occupation numbers for the  2th panel");
        ASSERT_NE(panel, std::string::npos) << out;
        EXPECT_NEAR(first_number_after(out.substr(panel), "spdf... TOS =", 1), 6.0, 0.02);
        EXPECT_NEAR(last_number_after(out, "Renormalization coefficient of the val.density is"), 1.0, 0.01);
        const std::vector<double> core = gamma_bands(plain), semi = gamma_bands(out);
        ASSERT_EQ(core.size(), semi.size());
        const double ef_core = last_number_after(plain, "EF,TOS,DOS=="), ef_semi = last_number_after(out, "EF,TOS,DOS==");
        EXPECT_NEAR(ef_semi, ef_core, 2e-3);
        for (std::size_t i = 0; i < core.size(); ++i) {
            if (core[i] >= ef_core) continue;
            EXPECT_NEAR(semi[i], core[i], 2e-3) << "band " << i + 1;
        }
        const double bands_minus_core =
            last_number_after(out, "TOTAL ENERGY    =") - last_number_after(plain, "TOTAL ENERGY    =");
        EXPECT_NEAR(bands_minus_core, lapw.at("cu.3p_bands_minus_core_ry"), 1e-3);
    }
}

// Rock-salt MgO (a = 7.96 bohr) with the plane-wave method on a coarse
// mesh: two tail energies, the default valence states, spheres found by
// the engine.
const char* const kMgoIni = R"(<FILE=INIFILE, INPUT=MODERN, TRACE=FALSE>
<section=head>
title = MgO
<section=ctrl>
lift = SCF
lmto = Bare
fulpot = PLW
radpot = RelaxP
lgroup = Find
frcpul = none
<section=exch>
lda = Vosko
gga = none
lsd = auto
<section=iter>
niter1 = 30
admix1 = 0.1
adspin = 0.3
epstot = 1.0e-12
epsrho = 1.0e-5
nbroy = 10
lbroy = 4
<section=main>
natom = 2
nsort = 2
nspin = 1
norbs = 1
par0 = 7.96
vv0 = 1.0
is(:) = 1 2
nkap = 2
ek(:) = (-0.1,0.0) (-1.0,0.0)
<section=sort>
name = Mg
znuc = 12
smts = ?
srou = 0
sasa = ?
lmaxv = 4
lmaxt = 4
<subsection=lmto>
mqn(:) = 3 3 3
bas(:) = 1 1 1
mqn(:) = 3 3 3
bas(:) = 1 1 1
<section=sort>
name = O
znuc = 8
smts = ?
srou = 0
sasa = ?
lmaxv = 4
lmaxt = 4
<subsection=lmto>
mqn(:) = 2 2 3
bas(:) = 1 1 1
mqn(:) = 2 2 3
bas(:) = 1 1 1
<section=ffts>
kfrm = find
bzint = Ttrs
ndiv(:) = 6 6 6
ndic(:) = ?
nfft(:) = 16 16 16
keyt = on
)";

const char* const kMgoStr = R"(<FILE=STRFILE,INPUT=MODERN>
 <SECTION=HEDS>
  slabl=MgO
 <SECTION=CTRS>
  natom=2
  btoa= 1.00000
  ctoa= 1.00000
  angleab=pi/2
  anglebc=pi/2
  angleca=pi/2
  icrd=1
  iang=0
  ibrz=1
  icalc=1
  istrn=1
  nvecs=500
  evald= 1.00000
 <SECTION=TRAN>
  0, 1/2, 1/2
  1/2, 0, 1/2
  1/2, 1/2, 0
 <SECTION=BASS>
  0, 0, 0
  1/2, 1/2, 1/2
 <SECTION=SYMM>
  rsys=C
)";

std::string mgo_run(const Edits& ini_edits, int& status) {
    Folder run("mgo");
    run.write("mgo.ini", edited(kMgoIni, ini_edits));
    run.write("mgo.str", kMgoStr);
    run.write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
    EngineRun child(run, "mgo", "mgo.ctr");
    status = child.wait();
    return child.out();
}

// Mg 2p as semicore states: the panel holds the six electrons, and the
// crystal stays an insulator with the gap of the run with 2p in the core
// (5.006 eV there, 5.007 eV here).
TEST(SemicorePanel, MagnesiumTwoPStatesLeaveMgOAnInsulator) {
    int status = -1;
    const std::string out = mgo_run({{"<subsection=lmto>\nmqn(:) = 3 3 3",
                                      "<subsection=semi>\nnsem = 1\nlsem = 2p\nesem = (-3.5,0.0)\n"
                                      "<subsection=lmto>\nmqn(:) = 3 3 3"}},
                                    status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(converged(out)) << out;
    const auto panel = out.rfind("Occupation numbers for the  2th panel");
    ASSERT_NE(panel, std::string::npos) << out;
    EXPECT_NEAR(first_number_after(out.substr(panel), "spdf... TOS =", 1), 6.0, 0.05);
    EXPECT_NEAR(last_number_after(out, "Renormalization coefficient of the val.density is"), 1.0, 0.01);
    EXPECT_NEAR(last_number_after(out, "dielectric gap value is"), 0.36794, 0.0037);  // Ry: 0.05 eV
}

// The tails of the Mg 2p semicore states beyond a small Mg sphere (1.8
// bohr, O 1.4, a = 7.87) belong to the interstitial density.  The panel's
// envelopes once had no plane-wave expansion (only the valence panel's basis
// table was read for them): the 0.06 electrons of those tails were missing
// from the interstitial and the valence density was scaled by 1.0040 to make
// up for them, putting the charge back inside the spheres.  Now the factor
// is that of the core run (0.99969 with the expansion's Taylor terms off)
// and the interstitial holds 0.060 electrons more than with 2p in the core
// (0.025 before); the all-electron reference, with Mg 2s and 2p as band
// states, holds 3.256 there, the core run 3.163.
TEST(SemicorePanel, MagnesiumTwoPTailsBeyondTheSphereAreInTheInterstitial) {
    const Edits small_spheres = {{"par0 = 7.96", "par0 = 7.87"},
                                 {"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"},
                                 {"nfft(:) = 16 16 16", "nfft(:) = 24 24 24"},
                                 {"keyt = on", "keyt = off"},
                                 {"name = Mg\nznuc = 12\nsmts = ?", "name = Mg\nznuc = 12\nlrtv = semi\nsmts = 1.8"},
                                 {"name = O\nznuc = 8\nsmts = ?", "name = O\nznuc = 8\nlrtv = semi\nsmts = 1.4"}};
    Edits semicore = small_spheres;
    semicore.push_back({"<subsection=lmto>\nmqn(:) = 3 3 3",
                        "<subsection=semi>\nnsem = 1\nlsem = 2p\nesem = (-3.5,0.0)\n<subsection=lmto>\nmqn(:) = 3 3 3"});
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Edits* edits : std::vector<const Edits*>{&small_spheres, &semicore}) {
        folders.push_back(std::make_unique<Folder>("mgo_tails"));
        folders.back()->write("mgo.ini", edited(kMgoIni, *edits));
        folders.back()->write("mgo.str", kMgoStr);
        folders.back()->write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
        runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
    }
    for (const auto& run : runs) {
        ASSERT_EQ(run->wait(), 0) << run->out();
        ASSERT_TRUE(converged(run->out())) << run->out();
    }
    const std::string core = runs[0]->out(), semi = runs[1]->out();
    // The pseudo-Hankel table lists the semicore panel's envelope.
    EXPECT_NE(semi.find("Ekap=    -3.500; p#2"), std::string::npos) << semi;
    const char* factor = "Renormalization coefficient of the val.density is";
    EXPECT_NEAR(last_number_after(semi, factor), 1.0, 1e-3);
    EXPECT_NEAR(last_number_after(semi, factor), last_number_after(core, factor), 1e-3);
    const double interstitial_core = last_number_after(core, "I(out)", 1);
    const double interstitial_semi = last_number_after(semi, "I(out)", 1);
    EXPECT_GT(interstitial_semi - interstitial_core, 0.045);
    EXPECT_LT(interstitial_semi, 3.256);
}

// The same semicore panel against the run with 2p in the core, both with
// scalar-relativistic valence states.  The core states are solved
// relativistically; with the light-atom preset (non-relativistic valence)
// the 2p panel misses the relativistic shift of six 2p electrons and its
// total energy lies 72 mRy above the core run's.  With both relativistic the
// semicore run lies 5.6 mRy above the core run at the engine's spheres (Mg
// 2.189 bohr, where 0.027 core electrons lie beyond the sphere) and less
// above with an Mg sphere of 2.4 bohr (and an O sphere of 1.58 that touches
// it): what is left is the core tail that the core run counts inside the
// sphere, and it shrinks with the sphere.  (While
// the semicore tails beyond the sphere were left out of the interstitial,
// the differences were 3.3 and 0.7 mRy.)
TEST(SemicorePanel, MagnesiumTwoPAsBandsOrAsCoreGiveOneEnergy) {
    const Edits relativistic = {{"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"},
                                {"nfft(:) = 16 16 16", "nfft(:) = 24 24 24"},
                                {"name = Mg\nznuc = 12", "name = Mg\nznuc = 12\nlrtv = semi"},
                                {"name = O\nznuc = 8", "name = O\nznuc = 8\nlrtv = semi"}};
    struct Case {
        const char* mg_sphere;  // "?": the engine's
        const char* o_sphere;
        double tolerance;  // Ry
    };
    const std::vector<Case> cases = {{"?", "?", 7e-3}, {"2.4", "1.58", 3e-3}};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases) {
        Edits core = relativistic;
        core.push_back({"name = Mg\nznuc = 12\nlrtv = semi\nsmts = ?",
                        std::string("name = Mg\nznuc = 12\nlrtv = semi\nsmts = ") + c.mg_sphere});
        core.push_back({"name = O\nznuc = 8\nlrtv = semi\nsmts = ?",
                        std::string("name = O\nznuc = 8\nlrtv = semi\nsmts = ") + c.o_sphere});
        Edits semicore = core;
        semicore.push_back({"<subsection=lmto>\nmqn(:) = 3 3 3",
                            "<subsection=semi>\nnsem = 1\nlsem = 2p\nesem = (-3.5,0.0)\n<subsection=lmto>\nmqn(:) = 3 3 3"});
        for (const Edits* edits : std::vector<const Edits*>{&core, &semicore}) {
            folders.push_back(std::make_unique<Folder>("mgo_2p"));
            folders.back()->write("mgo.ini", edited(kMgoIni, *edits));
            folders.back()->write("mgo.str", kMgoStr);
            folders.back()->write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
            runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<double> e;
        for (std::size_t j = 0; j < 2; ++j) {
            EngineRun& run = *runs[2 * i + j];
            ASSERT_EQ(run.wait(), 0) << run.out();
            const std::string out = run.out();
            ASSERT_TRUE(converged(out)) << out;
            EXPECT_NE(out.find("Semirelativistic Version"), std::string::npos);
            e.push_back(last_number_after(out, "TOTAL ENERGY    ="));
        }
        EXPECT_NEAR(e[1], e[0], cases[i].tolerance) << "Mg sphere " << cases[i].mg_sphere;
    }
}

// Zinc-blende GaAs with Ga 3d in a semicore panel at its band, beside the
// same shell as band states of a fourth tail energy (tests/gaas_panel/).
// The valence Ga d at mnu 3 once slid from 4.6 Ry to the valence band,
// where its functions rebuilt the 3d as a band of the valence panel that
// the valence electrons filled: the panel's 3d climbed to 1.8 Ry and the
// run converged 1.08 Ry below the band states with status 0.  It now stays
// at its band centre and the run ends 35 mRy above them.  A valence d fixed
// at 1.0 Ry (mnu 0) rebuilds the shell at once: the run stops at the end of
// its second iteration, when the panel's bands have reached the valence
// band.
TEST(SemicorePanel, GalliumThreeDPanelStaysBelowTheValenceBand) {
    const fs::path fixture = SORVANE_GAAS_PANEL_DIR;
    const auto staged = [&fixture](const Folder& run, const std::string& ini) {
        run.write("gaas.ini", ini);
        run.write("gaas.str", read_file(fixture / "gaas.str"));
        run.write("gaas.ctr", read_file(fixture / "gaas.ctr"));
    };
    const std::string panel_ini = read_file(fixture / "gaas.ini");
    Folder panel("gaas_panel"), bands("gaas_bands"), fixed("gaas_fixed");
    staged(panel, panel_ini);
    staged(bands, read_file(fixture / "gaas-bands.ini"));
    // The Ga blocks come first; As keeps its own mnu.
    std::string fixed_ini = panel_ini;
    for (std::size_t at = fixed_ini.find("mnu(:) = 1 1 3"); at < fixed_ini.find("name = As");
         at = fixed_ini.find("mnu(:) = 1 1 3", at))
        fixed_ini.replace(at, 14, "mnu(:) = 1 1 0\nenu(:) = 0.0 0.0 1.0");
    staged(fixed, fixed_ini);
    EngineRun panel_run(panel, "gaas", "gaas.ctr"), bands_run(bands, "gaas", "gaas.ctr"),
        fixed_run(fixed, "gaas", "gaas.ctr");

    ASSERT_EQ(bands_run.wait(), 0) << bands_run.out();
    ASSERT_TRUE(converged(bands_run.out())) << bands_run.out();
    const double e_bands = last_number_after(bands_run.out(), "TOTAL ENERGY    =");
    ASSERT_EQ(panel_run.wait(), 0) << panel_run.out();
    const std::string panel_out = panel_run.out();
    EXPECT_TRUE(converged(panel_out)) << panel_out;
    EXPECT_NEAR(last_number_after(panel_out, "TOTAL ENERGY    ="), e_bands, 0.05);
    // The panel holds the ten 3d electrons and lies below the valence band.
    const auto at = panel_out.rfind("Occupation numbers for the  2th panel; <E>=");
    ASSERT_NE(at, std::string::npos) << panel_out;
    EXPECT_LT(first_number_after(panel_out.substr(at), "<E>="), 0.0);
    EXPECT_NEAR(first_number_after(panel_out.substr(at), "spdf... TOS =", 2), 10.0, 0.5);

    EXPECT_EQ(fixed_run.wait(), 1) << fixed_run.out();
    const std::string stopped = fixed_run.out();
    EXPECT_NE(stopped.find("Terminated in <BND_PANELS>:\nSemicore panel 2 (Ga 3d) has climbed into the valence band:"),
              std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("or linearise the valence d channel of Ga at the centre of its band (mnu(:) 1)."),
              std::string::npos)
        << stopped;
    EXPECT_EQ(stopped.find("convergence reached"), std::string::npos) << stopped;
}

// f orbitals in MgO's basis (lmaxb = 3 on both sorts, the rest of their
// settings from the default data files): they add a little freedom, so the
// total energy goes down by a mRy or so and the gap at Gamma hardly moves.
// Linearised at the centre of their bands (6.3 Ry on Mg, 9.5 Ry on O, where
// the free atom's f shells are empty) they raised the energy by 18 mRy,
// lifted the valence-band top by 9 mRy and closed the gap by 0.11 eV: those
// energies also augment the f tails of every other orbital.
TEST(EmptyChannels, FOrbitalsLowerTheEnergyOfMgO) {
    const Edits coarse = {{"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"}, {"nfft(:) = 16 16 16", "nfft(:) = 24 24 24"},
                          {"name = Mg\nznuc = 12", "name = Mg\nznuc = 12\nlrtv = semi"},
                          {"name = O\nznuc = 8", "name = O\nznuc = 8\nlrtv = semi"}};
    Edits with_f = coarse;
    with_f[2].second += "\nlmaxb = 3";
    with_f[3].second += "\nlmaxb = 3";
    with_f.push_back({"mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1",
                      "mqn(:) = 3 3 3 4\nbas(:) = 1 1 1 1\nmqn(:) = 3 3 3 4\nbas(:) = 1 1 1 1"});
    with_f.push_back({"mqn(:) = 2 2 3\nbas(:) = 1 1 1\nmqn(:) = 2 2 3\nbas(:) = 1 1 1",
                      "mqn(:) = 2 2 3 4\nbas(:) = 1 1 1 1\nmqn(:) = 2 2 3 4\nbas(:) = 1 1 1 1"});
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Edits* edits : std::vector<const Edits*>{&coarse, &with_f}) {
        folders.push_back(std::make_unique<Folder>("mgo_f"));
        folders.back()->write("mgo.ini", edited(kMgoIni, *edits));
        folders.back()->write("mgo.str", kMgoStr);
        folders.back()->write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
        runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
    }
    std::vector<std::string> outs;
    for (const auto& run : runs) {
        EXPECT_EQ(run->wait(), 0) << run->out();
        outs.push_back(run->out());
        ASSERT_TRUE(converged(outs.back())) << outs.back();
    }
    EXPECT_NE(outs[1].find("  4f   center "), std::string::npos) << outs[1];
    const double e_spd = last_number_after(outs[0], "TOTAL ENERGY    ="), e_f = last_number_after(outs[1], "TOTAL ENERGY    =");
    EXPECT_LT(e_f, e_spd + 2e-4);
    EXPECT_GT(e_f, e_spd - 5e-3);
    const double gap_spd = last_number_after(outs[0], "dielectric gap value is"),
                 gap_f = last_number_after(outs[1], "dielectric gap value is");
    EXPECT_NEAR(gap_f, gap_spd, 0.0015);  // Ry: 0.02 eV
}

// Copper with f tails but no f orbitals (lmaxb = 3, bas 1 1 1 0, as the
// phonon runs set it up; the data file lets the f channel follow the centre
// of its occupied weight): the tails only augment the neighbours' f weight,
// which lies in the d band, so the run ends at the energy of the spd basis
// at either sphere radius (within 0.01 mRy on this mesh).  The f channel's
// own band lies far above the Fermi level; linearised at its centre (6.3 Ry
// at Smt 2.1, 5.4 Ry at 2.3) the augmentation put the energy 23 and 40 mRy
// higher, a radius dependence that moved copper's lattice constant by 0.1
// bohr and its phonons at X by 15 %.
TEST(EmptyChannels, CopperFTailsWithoutFOrbitalsLeaveTheEnergyOfTheSpdBasis) {
    for (const char* smt : {"2.1", "2.3"}) {
        Edits spd = kCoarseCopper;
        spd.push_back({"smts = ?", std::string("smts = ") + smt});
        Edits tails = spd;
        tails.push_back({"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"});
        tails.push_back({"mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1",
                         "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"});
        std::vector<std::unique_ptr<Folder>> folders;
        std::vector<std::unique_ptr<EngineRun>> runs;
        for (const Edits* edits : {&spd, &tails}) {
            folders.push_back(std::make_unique<Folder>("cu_ftail"));
            copy_example(*folders.back(), "cu", *edits);
            runs.push_back(std::make_unique<EngineRun>(*folders.back(), "cu", "cu.ctr"));
        }
        std::vector<std::string> outs;
        for (const auto& run : runs) {
            EXPECT_EQ(run->wait(), 0) << run->out();
            outs.push_back(run->out());
            ASSERT_TRUE(converged(outs.back())) << outs.back();
        }
        const double e_spd = last_number_after(outs[0], "TOTAL ENERGY    ="), e_f = last_number_after(outs[1], "TOTAL ENERGY    =");
        EXPECT_NEAR(e_f, e_spd, 1e-4) << "Smt " << smt;
        // The f linearisation energy lies in the occupied range, below the
        // Fermi level.
        const double enu_f = last_number_after(outs[1], "  4f   center "), ef = last_number_after(outs[1], " EF,TOS,DOS==");
        EXPECT_LT(enu_f, ef) << "Smt " << smt;
        EXPECT_GT(enu_f, 0.0) << "Smt " << smt;
    }
}

// Mg 3d, empty in the free atom, at the centre of its occupied weight on
// both tail energies: the loop moves its linearisation from the centre of
// the band (3.3 Ry) to 0.46 Ry, and the density file keeps where it ended.
// A second run on that density is converged from its first iteration: the
// same total energy and the same 3d energy.  Before, the file kept the
// settings' logarithmic derivative, and the second run began 21 mRy higher
// with the 3d energy back at 3.3 Ry.
TEST(CentredLinearisation, ARunOnItsStoredDensityGoesOnFromTheStoredCentres) {
    const Edits edits = {{"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"},
                         {"nfft(:) = 16 16 16", "nfft(:) = 24 24 24"},
                         {"mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1",
                          "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3\nmqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3"}};
    Folder run("mgo_restart");
    run.write("mgo.ini", edited(kMgoIni, edits));
    run.write("mgo.str", kMgoStr);
    run.write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
    std::vector<std::string> outs;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) fs::copy_file(run.path("mgo.scf"), run.path("mgo.scs"), fs::copy_options::overwrite_existing);
        EngineRun child(run, "mgo", "mgo.ctr");
        EXPECT_EQ(child.wait(), 0) << child.out();
        outs.push_back(child.out());
        ASSERT_TRUE(converged(outs.back())) << outs.back();
    }
    const double e_end = last_number_after(outs[0], "TOTAL ENERGY    =");
    EXPECT_GT(first_number_after(outs[0], "  3d   center "), 2.0);
    EXPECT_LT(last_number_after(outs[0], "  3d   center "), 1.0);
    EXPECT_NEAR(first_number_after(outs[1], "TOTAL ENERGY    ="), e_end, 1e-4);
    EXPECT_NEAR(first_number_after(outs[1], "  3d   center "), last_number_after(outs[0], "  3d   center "), 0.05);
}

// fcc Al (examples/al) with its empty 3d orbitals at the centre of their
// occupied weight on both tail energies: the splittings E(X1) - E(X4') and
// E(L1) - E(L2') of the fat-band task on the converged density are those of
// the all-electron LAPW calculation of the same crystal (1.266 and 0.132
// eV; its input and the script that reads them lie beside the example)
// within 0.04 eV.  With the 3d orbitals at the centre of their band, 1.35
// Ry above the Fermi level, they are 1.404 and 0.241 eV; so they were here
// too while the density file lost the linearisation the run converged to
// and the fat-band task put the 3d orbitals back at their band centre.
TEST(CentredLinearisation, AluminiumSplittingsWithTheEmptyThreeDAtTheirOccupiedCentre) {
    Folder run("al_centre");
    copy_example(run, "al",
                 {{"bas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1\n",
                   "bas(:) = 1 1 1\nmnu(:) = 1 1 3\nmqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3\n"}});
    {
        EngineRun scf(run, "al", "al.ctr");
        EXPECT_EQ(scf.wait(), 0) << scf.out();
        ASSERT_TRUE(converged(scf.out())) << scf.out();
        EXPECT_LT(last_number_after(scf.out(), "  3d   center "), 1.0) << scf.out();
    }
    fs::copy_file(run.path("al.scf"), run.path("al.scs"), fs::copy_options::overwrite_existing);
    run.write("al.fat", fat_task({"1 0 0", "0.5 0.5 0.5"}));
    run.write("bands.ctr", "al\nini+str+scs\nfat\n");
    {
        EngineRun bands(run, "al", "bands.ctr");
        EXPECT_EQ(bands.wait(), 0) << bands.out() << bands.err();
    }
    const auto e = fat_band_energies(read_file(run.path("al.fat")), 1);
    ASSERT_EQ(e.size(), 2u);
    const double ry = 13.605693122994;
    EXPECT_NEAR((e[0][0][1] - e[0][0][0]) * ry, 1.266, 0.04);
    EXPECT_NEAR((e[1][0][1] - e[1][0][0]) * ry, 0.132, 0.04);
}

// examples/mgo as its README runs it, to convergence: the gap at Gamma is
// that of the all-electron LAPW calculation of the same crystal with the
// same spheres and mesh (4.640 eV, the input beside the example) within
// 0.05 eV.  It needs the example's second O s function near the conduction
// band and its first tail energy above zero; without them the gap is
// 0.2 eV too wide.
TEST(ConductionStates, TheMgOExampleConvergesToTheGapOfTheAllElectronReference) {
    Folder run("mgo-example");
    copy_example_files(run, "mgo", {"mgo.ini", "mgo.str", "mgo.ctr"});
    EngineRun child(run, "mgo", "mgo.ctr");
    const int status = child.wait();
    const std::string out = child.out();
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\n Charge density convergence reached\n"), std::string::npos) << out;
    constexpr double kRydbergEv = 13.605693122994;
    EXPECT_NEAR(last_number_after(out, "dielectric gap value is") * kRydbergEv, 4.640, 0.05);
}

// examples/mgo's own input, whose Mg 2s and 2p are band states of the
// valence panel (a tail energy of -2.0 Ry whose Mg block holds the n = 2 s
// and p orbitals) and whose envelopes' plane waves are taken at their own
// k + G out to 10 zone radii.  At the all-electron reference's spheres
// 1.8/1.4 the gap at Gamma is that of the reference (4.655 eV, RGKMAX 8.4),
// and at the example's 2.10/1.72 the reference's 4.640 eV.  With the shells
// in the core 0.11 of their electrons lie beyond the 1.8 bohr Mg sphere and
// are counted inside it; the conduction state, Mg 3s with O 3s, then lies
// 4 mRy too high against O 2s and the gap is 0.08 eV too wide.
TEST(ConductionStates, WithTheMgShellsAsBandStatesTheMgOGapIsTheReferencesAtBothRadiusSets) {
    struct Case {
        const char* mg;
        const char* o;
        double reference_gap;  // eV, examples/mgo/README.md
    };
    const Case cases[] = {{"1.8", "1.4", 4.655}, {"2.10", "1.72", 4.640}};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases) {
        const Edits edits = {{"smts = 2.10", std::string("smts = ") + c.mg}, {"smts = 1.72", std::string("smts = ") + c.o}};
        folders.push_back(std::make_unique<Folder>(std::string("mgo_shells_") + c.mg));
        copy_example(*folders.back(), "mgo", edits);
        runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
    }
    constexpr double kRydbergEv = 13.605693122994;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(std::string("spheres ") + cases[i].mg + "/" + cases[i].o);
        const int status = runs[i]->wait();
        const std::string out = runs[i]->out();
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("\n Charge density convergence reached\n"), std::string::npos) << out;
        // the shells are band states: no core electrons are left to leak out of the Mg sphere
        EXPECT_EQ(out.find("core electrons lie beyond the sphere of " + std::string(cases[i].mg)), std::string::npos);
        EXPECT_NEAR(last_number_after(out, "dielectric gap value is") * kRydbergEv, cases[i].reference_gap, 0.03);
    }
}

// The diagonal and cross parts of the band sums of the O s functions in the
// last pass ("Diagonal/cross partial occupations O" block), with the
// channel's electrons summed over tail energies first.
struct ChannelParts {
    double electrons = std::nan("");
    std::vector<double> parts;
};

ChannelParts oxygen_s_parts(const std::string& out) {
    ChannelParts c;
    const auto summed = out.rfind(" Summed over tail energies partial states O ");
    if (summed != std::string::npos) c.electrons = first_number_after(out.substr(summed), "spdf... TOS =");
    const auto at = out.rfind(" Diagonal/cross partial occupations O ");
    if (at == std::string::npos) return c;
    std::istringstream in(out.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // the column heads
    while (std::getline(in, line) && line.size() > 4 && line[0] == ' ' && line[1] == ' ' && line[3] != ' ') {
        if (line[3] != 's') continue;
        std::istringstream row(line);
        std::string state, choice;
        double enu = 0.0, diagonal = 0.0, cross = 0.0;
        if (row >> state >> choice >> enu >> diagonal >> cross) c.parts.insert(c.parts.end(), {diagonal, cross});
    }
    return c;
}

// Three tail energies with O's s function of the first one fixed at 1 Ry.
// At the spheres the engine finds, the run converges, and to a sane state:
// the basis is that of the two-tail run with a third tail and one O s
// function moved, so its energy lies a few mRy below the two-tail run's
// (-548.9070 Ry; 6 mRy below it here), the O s parts of the band sums are a
// few times the channel's 1.7 electrons (the two s functions overlap, so
// the cross part is negative), the energy has settled in the last
// iterations and the gap is that of an insulator near the all-electron
// 4.64 eV.  A near-dependent pair once gave parts of 8e4 and -1.5e5, an
// energy swinging by tenths of a Ry and 0.64 Ry too low, and a negative
// gap, all of it reported as converged.
// With an O sphere of 1.652 bohr the s wave at 1 Ry gets its node at the
// sphere boundary after a few iterations and the node then crosses it.  The
// two s functions still span the channel: the run converges just as
// sanely.  (When the matching took the normalisation's
// Wronskian error through 1/phi(S), its slope error grew with |S*phi'/phi|,
// and in iteration 4 the band sums split the channel's 1.6 electrons into
// parts of 8e4 and -1.6e5.)
TEST(DependentRadialFunctions, ThreeTailRunsConvergeSanelyThroughANodeAtTheSphereRadius) {
    const Edits basis = {
        {"nkap = 2\nek(:) = (-0.1,0.0) (-1.0,0.0)", "nkap = 3\nek(:) = (-0.1,0.0) (-1.0,0.0) (-2.5,0.0)"},
        {"mqn(:) = 3 3 3\nbas(:) = 1 1 1\n", "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1\n"},
        {"mqn(:) = 2 2 3\nbas(:) = 1 1 1\n",
         "mqn(:) = 2 2 3\nbas(:) = 1 1 1\nmnu(:) = 0 1 1\nenu(:) = 1.0 0 0\nmqn(:) = 2 2 3\nbas(:) = 1 1 1\n"}};
    Edits fixed = basis;
    fixed.push_back({"smts = ?", "smts = 2.0"});
    fixed.push_back({"name = O\nznuc = 8\nsmts = ?", "name = O\nznuc = 8\nsmts = 1.652"});
    // The two-tail run, the three-tail run at the spheres found, and at fixed spheres.
    const std::vector<const Edits*> inputs = {nullptr, &basis, &fixed};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Edits* edits : inputs) {
        folders.push_back(std::make_unique<Folder>("mgo_dependent"));
        folders.back()->write("mgo.ini", edits ? edited(kMgoIni, *edits) : std::string(kMgoIni));
        folders.back()->write("mgo.str", kMgoStr);
        folders.back()->write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
        runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
    }
    std::vector<int> status;
    std::vector<std::string> outs;
    for (const auto& run : runs) {
        status.push_back(run->wait());
        outs.push_back(run->out());
    }

    const std::string& two_tails = outs[0];
    ASSERT_EQ(status[0], 0) << two_tails;
    ASSERT_TRUE(converged(two_tails)) << two_tails;
    const double e_two = last_number_after(two_tails, "TOTAL ENERGY    =");

    const std::string& found_spheres = outs[1];
    // Both three-tail runs converge to a settled, sane state.
    for (std::size_t r : {1u, 2u}) {
        const std::string& run = outs[r];
        SCOPED_TRACE(r == 1 ? "spheres found" : "fixed spheres");
        EXPECT_EQ(status[r], 0) << run;
        EXPECT_TRUE(converged(run)) << run;
        const std::vector<double> e = numbers_after(run, "TOTAL ENERGY    =");
        ASSERT_GE(e.size(), 4u) << run;
        for (std::size_t i = e.size() - 3; i < e.size(); ++i)
            EXPECT_LT(std::abs(e[i] - e[i - 1]), 1e-4) << "energy change into iteration " << i + 1;
        const ChannelParts o_s = oxygen_s_parts(run);
        EXPECT_NEAR(o_s.electrons, 1.7, 0.2) << run;
        ASSERT_EQ(o_s.parts.size(), 4u) << run;
        for (const double part : o_s.parts) EXPECT_LT(std::abs(part), 10.0 * o_s.electrons) << run;
        constexpr double kRydbergEv = 13.605693122994;
        EXPECT_NEAR(last_number_after(run, "dielectric gap value is") * kRydbergEv, 4.64, 0.4);
        EXPECT_EQ(run.find("Terminated in <BANDENER>:"), std::string::npos) << run;
    }
    const double e_found = last_number_after(found_spheres, "TOTAL ENERGY    =");
    EXPECT_LT(e_found, e_two + 1e-3);
    EXPECT_GT(e_found, e_two - 0.015);
}

// MgO's total energy at one lattice constant for Mg/O spheres of 1.8/1.4 and
// 2.10/1.72 bohr, and what each of the terms that depend on the spheres
// through the interstitial does to it.  A full-potential energy should not
// depend on the spheres; the two sets differ by 46 mRy here, nearly all of
// it from the Mg sphere.  At both sets the energy is converged in the
// plane-wave mesh of the interstitial density and potential (nfft 24 -> 32:
// 0.4 and 0.1 mRy), in the smoothing of the envelopes at the spheres (epsr
// 0.02 -> 0.002: 1.9 and 1.3 mRy) and in their plane-wave cut-off (epsg
// 0.04 -> 0.004: 0.5 and 0.1 mRy), and the O sphere alone (1.4 -> 1.72 bohr
// beside Mg 1.8) moves it by 3.3 mRy: none of these carries the dependence
// (the Mg core tails below do).
// (With nfft 16 the smaller O sphere's d envelope does not fit the plane-wave
// list and the energy is 7 mRy off.)
TEST(SphereRadii, MgOEnergyIsConvergedInTheInterstitialTermsAtBothRadiusSets) {
    struct Case {
        const char* what;
        const char* mg;
        const char* o;
        Edits more;
    };
    const std::vector<Case> cases = {
        {"small spheres", "1.8", "1.4", {}},
        {"small spheres, finer plane-wave mesh", "1.8", "1.4", {{"nfft(:) = 24 24 24", "nfft(:) = 32 32 32"}}},
        {"small spheres, smoother envelopes", "1.8", "1.4", {{"keyt = on", "keyt = on\nepsr = 0.002"}}},
        {"small spheres, higher envelope cut-off", "1.8", "1.4", {{"keyt = on", "keyt = on\nepsg = 0.004"}}},
        {"large spheres", "2.10", "1.72", {}},
        {"large spheres, finer plane-wave mesh", "2.10", "1.72", {{"nfft(:) = 24 24 24", "nfft(:) = 32 32 32"}}},
        {"large spheres, smoother envelopes", "2.10", "1.72", {{"keyt = on", "keyt = on\nepsr = 0.002"}}},
        {"large spheres, higher envelope cut-off", "2.10", "1.72", {{"keyt = on", "keyt = on\nepsg = 0.004"}}},
        {"small Mg sphere, large O sphere", "1.8", "1.72", {}},
    };
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases) {
        Edits edits = {{"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"},
                       {"nfft(:) = 16 16 16", "nfft(:) = 24 24 24"},
                       {"name = Mg\nznuc = 12\nsmts = ?", std::string("name = Mg\nznuc = 12\nsmts = ") + c.mg},
                       {"name = O\nznuc = 8\nsmts = ?", std::string("name = O\nznuc = 8\nsmts = ") + c.o}};
        edits.insert(edits.end(), c.more.begin(), c.more.end());
        folders.push_back(std::make_unique<Folder>("mgo_radii"));
        folders.back()->write("mgo.ini", edited(kMgoIni, edits));
        folders.back()->write("mgo.str", kMgoStr);
        folders.back()->write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
        runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
    }
    std::vector<double> e;
    std::vector<std::string> outs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int status = runs[i]->wait();
        const std::string out = runs[i]->out();
        outs.push_back(out);
        ASSERT_EQ(status, 0) << cases[i].what << "\n" << out;
        ASSERT_TRUE(converged(out)) << cases[i].what << "\n" << out;
        EXPECT_EQ(out.find("Warning from <MAKEHAN>"), std::string::npos) << cases[i].what;
        e.push_back(last_number_after(out, "TOTAL ENERGY    ="));
    }
    for (const std::size_t base : {std::size_t{0}, std::size_t{4}}) {
        EXPECT_NEAR(e[base + 1], e[base], 1e-3) << cases[base + 1].what;
        EXPECT_NEAR(e[base + 2], e[base], 3e-3) << cases[base + 2].what;
        EXPECT_NEAR(e[base + 3], e[base], 1e-3) << cases[base + 3].what;
    }
    EXPECT_NEAR(e[8], e[0], 5e-3) << cases[8].what;

    // What does move with the Mg sphere: the tails of the Mg 2s and 2p core
    // states, which the core density renormalised to Zcor puts inside the
    // sphere (0.013 2s and 0.099 2p electrons beyond 1.8 bohr, 0.037 in all
    // beyond 2.1 bohr).  The listing says so for Mg and for neither O sphere.
    const std::string beyond = " core electrons lie beyond the sphere of ";
    const auto electrons_beyond = [&](const std::string& out, const std::string& radius) {
        const auto at = out.rfind(beyond + radius + " bohr");
        if (at == std::string::npos) return std::nan("");
        return std::stod(out.substr(out.rfind("<RENCOR>::", at) + 10, at));
    };
    EXPECT_NEAR(electrons_beyond(outs[0], "1.8000"), 0.112, 0.003) << outs[0];
    EXPECT_NEAR(electrons_beyond(outs[4], "2.1000"), 0.037, 0.002) << outs[4];
    for (const std::string& out : outs) {
        EXPECT_EQ(out.find(beyond + "1.4000 bohr"), std::string::npos);
        EXPECT_EQ(out.find(beyond + "1.7200 bohr"), std::string::npos);
    }
}

// The minimum of E(a) from a least-squares fit of E as a cubic polynomial
// in a^-2 (the third-order Birch-Murnaghan form, which is linear in its four
// coefficients); NaN when the fitted curve has no minimum in the range.
double fitted_lattice_constant(const std::vector<double>& a, const std::vector<double>& e) {
    const double ref = a[a.size() / 2];
    double m[4][5] = {};
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double t = ref * ref / (a[i] * a[i]) - 1.0;
        const double p[4] = {1.0, t, t * t, t * t * t};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) m[r][c] += p[r] * p[c];
            m[r][4] += p[r] * (e[i] - e[a.size() / 2]);
        }
    }
    for (int k = 0; k < 4; ++k)
        for (int r = k + 1; r < 4; ++r) {
            const double f = m[r][k] / m[k][k];
            for (int c = k; c < 5; ++c) m[r][c] -= f * m[k][c];
        }
    double c[4];
    for (int k = 3; k >= 0; --k) {
        c[k] = m[k][4];
        for (int j = k + 1; j < 4; ++j) c[k] -= m[k][j] * c[j];
        c[k] /= m[k][k];
    }
    // dE/dt = c1 + 2 c2 t + 3 c3 t^2 = 0 where d2E/dt2 = 2 c2 + 6 c3 t > 0.
    const double qa = 3.0 * c[3], qb = 2.0 * c[2], qc = c[1];
    double t = std::nan("");
    if (std::abs(qa) < 1e-14) {
        t = -qc / qb;
    } else {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc < 0.0) return std::nan("");
        for (const double sign : {1.0, -1.0}) {
            const double root = (-qb + sign * std::sqrt(disc)) / (2.0 * qa);
            if (qb + 2.0 * qa * root > 0.0) t = root;
        }
    }
    const double a0 = ref / std::sqrt(1.0 + t);
    return a0 >= a.front() && a0 <= a.back() ? a0 : std::nan("");
}

// MgO's equation of state at the smallest and the largest of the usual
// radius sets (Mg/O 1.8/1.4 and 2.10/1.72 bohr), E(a) at 7.70 to 8.10 bohr
// with scalar-relativistic valence states on a 4x4x4 mesh (the lattice
// constant is the same on 6x6x6 within 0.001 bohr).  The all-electron
// program (tests/reference/lapw_mgo) gives a0 = 7.869 and 7.868 bohr at
// 1.8/1.4 with two plane-wave cut-offs (rgkmax 8 and 9), and 7.8674-7.8694
// was measured with it at every set.  The default basis gives 7.869 and 7.999 bohr at the two sets.
// Three settings of the basis carry that spread (bench/mgo_radii):
// - the empty Mg 3s, 3p, 3d and O 3d channels, linearised at the centre of
//   their bands, 1-5 Ry above the O 2p states whose tails they describe in
//   the spheres: at the centre of their occupied weight (mnu 3) a0 is 7.866
//   and 7.916;
// - the tails of the neighbours' orbitals inside the Mg sphere augmented up
//   to l = 4 only: with lmaxt = 8 the large set gives 7.899 (and 1.9/1.5,
//   2.0/1.6 within 0.004 of it; lmaxv, the l of the density and potential,
//   does nothing);
// - the small O sphere, which leaves more of the O 2p states to the
//   envelopes: a third, more compact tail energy (-2.5 Ry) with the finer
//   plane-wave mesh it needs takes 1.8/1.4 to 7.885.
// With all three the sets give 7.885 and 7.903 bohr (0.23 % apart; 0.034
// with lmaxt 4, 0.089 at the band centres), and twelve radius sets from
// 1.7/1.6 to 2.2/1.6 lie at 7.888-7.908 (6x6x6).  The rest does not move with
// the plane-wave mesh, the envelope smoothing, the k-mesh or the functional;
// it goes with the Mg 2p shell: as core states, or as semicore states whose
// envelope lies 1.4 Ry below their level (-3.5 Ry), a0 is 0.2-0.5 % above
// the all-electron value; with Mg 2s and 2p as semicore states whose tail
// energies lie at their levels (-4.5 and -2.0 Ry; levels -4.51 and -2.13)
// the large set gives 7.871 here and 7.870 on 6x6x6 (1.9/1.5 and 2.0/1.6
// 7.865 and 7.869; the Mg sphere of 1.8 falls to 7.835), and 7.907 with the
// 2p envelope at -3.5 Ry.
// What was left goes with the envelopes' plane waves beyond the Taylor
// sphere (keyt on), which the interstitial potential and the density take at
// k = 0 at every k-point while the overlap of the envelopes is exact: the
// density then holds 0.03 electrons less than the bands before its
// renormalisation (2.10/1.72, epsr 0.0005; at Gamma alone, where k = 0 is
// exact, keyt on and off give the same charge) and the
// energy is not variational (35 mRy below the all-electron energy with a
// further tail energy at 1.8/1.4).  With Mg 2s and 2p in the valence panel
// and envelopes smoothed less (epsr 0.002) the four sets give 7.862-7.867
// bohr on 6x6x6 with the Taylor sphere widened to 10 zone radii (bzm 10,
// as fast as the preset 5 here) and 7.863-7.867 with every plane wave at
// its own k + G (keyt off, four times the time and eight times the memory;
// bench/mgo_radii --bzm, --keyt-off).
TEST(SphereRadii, MgOLatticeConstantAtTwoRadiusSets) {
    const Edits converged_basis = {
        {"nkap = 2\nek(:) = (-0.1,0.0) (-1.0,0.0)", "nkap = 3\nek(:) = (-0.1,0.0) (-1.0,0.0) (-2.5,0.0)"},
        {"nfft(:) = 24 24 24", "nfft(:) = 32 32 32"},
        {"lmaxv = 4\nlmaxt = 4", "lmaxv = 4\nlmaxt = 8"},
        {"mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1\n",
         "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 3 3 3\nmqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 3 3 3\n"
         "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 3 3 3\n"},
        {"mqn(:) = 2 2 3\nbas(:) = 1 1 1\nmqn(:) = 2 2 3\nbas(:) = 1 1 1\n",
         "mqn(:) = 2 2 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3\nmqn(:) = 2 2 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3\n"
         "mqn(:) = 2 2 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3\n"}};
    // Mg 2s and 2p as band states of the valence panel on a fourth tail
    // energy at their 2p level (-2.0 Ry; the core is Mg 1s alone), the
    // envelopes' plane waves taken at their own k + G out to 10 zone radii
    // (bzm 10; 1066 plane waves instead of 136) and envelopes smoothed less
    // (epsr 0.002).
    Edits waves_at_k = converged_basis;
    waves_at_k.insert(
        waves_at_k.end(),
        {{"nkap = 3\nek(:) = (-0.1,0.0) (-1.0,0.0) (-2.5,0.0)", "nkap = 4\nek(:) = (-0.1,0.0) (-1.0,0.0) (-2.5,0.0) (-2.0,0.0)"},
         {"mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 3 3 3\n<section=sort>",
          "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmnu(:) = 3 3 3\nmqn(:) = 2 2 3\nbas(:) = 1 1 0\nmnu(:) = 1 1 1\n<section=sort>"},
         {"mnu(:) = 1 1 3\n<section=ffts>", "mnu(:) = 1 1 3\nmqn(:) = 2 2 3\nbas(:) = 1 1 1\nmnu(:) = 1 1 3\n<section=ffts>"},
         {"keyt = on", "keyt = on\nbzm = 10\nepsr = 0.002\nepsg = 0.004"}});
    Edits with_semicore = converged_basis;
    with_semicore.push_back({"<subsection=lmto>\nmqn(:) = 3 3 3",
                             "<subsection=semi>\nnsem = 2\nlsem = 2s\nesem = (-4.5,0.0)\nlsem = 2p\nesem = (-2.0,0.0)\n"
                             "<subsection=lmto>\nmqn(:) = 3 3 3"});
    struct Case {
        const char* what;
        const char* mg;
        const char* o;
        Edits basis;
        double tolerance;  // bohr, around the all-electron 7.868
    };
    const std::vector<Case> cases = {
        {"small spheres, default basis", "1.8", "1.4", {}, 0.015},
        {"small spheres, converged basis", "1.8", "1.4", converged_basis, 0.04},
        {"large spheres, converged basis", "2.10", "1.72", converged_basis, 0.04},
        {"large spheres, converged basis, Mg 2s and 2p as semicore states at their levels", "2.10", "1.72",
         with_semicore, 0.01},
        {"small spheres, Mg 2s and 2p in the valence panel, plane waves at k to 10 zone radii", "1.8", "1.4", waves_at_k, 0.008},
        {"large spheres, Mg 2s and 2p in the valence panel, plane waves at k to 10 zone radii", "2.10", "1.72", waves_at_k, 0.008},
    };
    const std::vector<double> lattice = {7.70, 7.80, 7.90, 8.00, 8.10};
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<std::unique_ptr<EngineRun>> runs;
    for (const Case& c : cases)
        for (const double a : lattice) {
            std::ostringstream par0;
            par0 << "par0 = " << a;
            Edits edits = {{"par0 = 7.96", par0.str()},
                           {"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"},
                           {"nfft(:) = 16 16 16", "nfft(:) = 24 24 24"},
                           {"name = Mg\nznuc = 12\nsmts = ?", std::string("name = Mg\nznuc = 12\nlrtv = semi\nsmts = ") + c.mg},
                           {"name = O\nznuc = 8\nsmts = ?", std::string("name = O\nznuc = 8\nlrtv = semi\nsmts = ") + c.o}};
            edits.insert(edits.end(), c.basis.begin(), c.basis.end());
            folders.push_back(std::make_unique<Folder>("mgo_eos"));
            folders.back()->write("mgo.ini", edited(kMgoIni, edits));
            folders.back()->write("mgo.str", kMgoStr);
            folders.back()->write("mgo.ctr", "mgo\nini+str+scs\ncon+scf\n");
            runs.push_back(std::make_unique<EngineRun>(*folders.back(), "mgo", "mgo.ctr"));
        }
    std::vector<double> a0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<double> e;
        for (std::size_t j = 0; j < lattice.size(); ++j) {
            EngineRun& run = *runs[i * lattice.size() + j];
            ASSERT_EQ(run.wait(), 0) << cases[i].what << "\n" << run.out();
            ASSERT_TRUE(converged(run.out())) << cases[i].what << "\n" << run.out();
            if (!cases[i].basis.empty()) {
                EXPECT_NE(run.out().find("  3d   center "), std::string::npos) << cases[i].what;
            }
            e.push_back(last_number_after(run.out(), "TOTAL ENERGY    ="));
        }
        a0.push_back(fitted_lattice_constant(lattice, e));
        EXPECT_NEAR(a0.back(), 7.868, cases[i].tolerance) << cases[i].what;
    }
    EXPECT_LT(std::abs(a0[2] - a0[1]), 0.025);
    // With the envelopes' plane waves at their own k + G out to 10 zone
    // radii the density holds the charge the bands hold within 1e-4 (the
    // band states are normalised with the exact interstitial overlap of the
    // envelopes), and the lattice constant is the same at both sets within
    // 0.1 %.
    for (const std::size_t i : {std::size_t{4}, std::size_t{5}}) {
        const std::string out = runs[i * lattice.size() + 2]->out();
        EXPECT_NEAR(last_number_after(out, "Renormalization coefficient of the val.density is"), 1.0, 1e-4)
            << cases[i].what;
        EXPECT_NE(out.find("Mg        ; Zcor=  2.0000"), std::string::npos) << cases[i].what;
    }
    EXPECT_LT(std::abs(a0[5] - a0[4]), 0.008);
}

// A loose density bound (0.12) that the residual meets while the total
// energy still moves by 0.9 Ry: those iterations say why they do not end
// the run, and the run ends only once the energy has settled within 1 mRy.
TEST(ConvergenceTests, ASmallResidualWhileTheEnergyJumpsIsNoConvergence) {
    Folder run("jump");
    copy_example(run, "cu", {kCoarseCopper[0], kCoarseCopper[1], {"epsrho = 1.0e-6", "epsrho = 0.12"}});
    EngineRun child(run, "cu", "cu.ctr");
    ASSERT_EQ(child.wait(), 0) << child.out();
    const std::string out = child.out();
    EXPECT_TRUE(converged(out)) << out;
    EXPECT_NE(out.find("): no convergence."), std::string::npos) << out;
    const std::vector<double> e = numbers_after(out, "TOTAL ENERGY    =");
    ASSERT_GE(e.size(), 4u) << out;
    EXPECT_LE(std::abs(e.back() - e[e.size() - 2]), 1e-3);
}

}  // namespace
