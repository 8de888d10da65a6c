// The recipe of examples/flex-square run as the README gives it, step by
// step through the staged program, on a smaller band and q mesh (6 x 6,
// 10 irreducible q-points) so that the whole chain takes seconds: every
// control file of the example ends with exit status 0 and leaves the
// files the README names.  The numbers of each step are checked by the
// engine tests the README lists; here the chain itself.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zivazo_testing;

// The files of examples/flex-square in `folder` on the 6 x 6 meshes and the
// q range of their 10 irreducible points; `ini_edits` change INIFILE further.
void copy_small_square(const Folder& folder, const std::vector<std::pair<std::string, std::string>>& ini_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "flex-square";
    auto edit = [&ini_edits](const std::string& name, std::string text) {
        if (name == "square.ini") {
            text = edited(text, {{"ndiv(:) = 16 16 1", "ndiv(:) = 6 6 1"}, {"ndiw(:) = 32", "ndiw(:) = 12"}});
            return ini_edits.empty() ? text : edited(text, ini_edits);
        }
        if (name == "square.pnt") return edited(text, {{"nqdiv(:) = 16 16 1", "nqdiv(:) = 6 6 1"}});
        if (name.find(".ctr") != std::string::npos) {
            text = edited(text, {{"from45", "from10"}});
            return text.find("to45") == std::string::npos ? text : edited(text, {{"to45", "to10"}});
        }
        return text;
    };
    for (const auto& e : fs::directory_iterator(example)) {
        const std::string name = e.path().filename().string();
        if (name == "README.md") continue;
        folder.write(name, edit(name, read_file(e.path())));
    }
    for (const char* name : {"square.ini", "square.str", "square.hop", "square.hub", "square.ihi", "square.pnt"})
        ASSERT_TRUE(fs::exists(folder.path(name))) << name;
}

// The per-q file `kind` of q index iq (two digits: 10 points).
std::string q_file(const std::string& kind, int iq) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", iq);
    return kind + name;
}

TEST(FlexSquareRecipe, EveryStepOfTheChainRunsAndLeavesItsFiles) {
    Folder folder("flex_square_recipe");
    copy_small_square(folder);
    for (const char* step : {"getchi", "setint", "sigmaq", "sigmai", "pailoc"}) {
        SCOPED_TRACE(step);
        EngineRun run(folder, "square", std::string("square-") + step + ".ctr");
        ASSERT_EQ(run.wait(), 0) << run.out();
        if (std::string(step) == "sigmaq") {
            EXPECT_NE(run.out().find(" No SCF loop"), std::string::npos);
        }
        if (std::string(step) == "pailoc") {
            for (const char* line :
                 {"Specific Heat (SF) Lambda=", "Superconducting    Lambda=", "Transport     (SF) Lambda="})
                EXPECT_NE(run.out().find(line), std::string::npos) << line << "\n" << run.out();
        }
    }
    for (int iq = 1; iq <= 10; ++iq)
        for (const char* kind : {"chi", "int", "sig", "pai"})
            EXPECT_TRUE(fs::exists(folder.path(q_file(kind, iq)))) << q_file(kind, iq);
    for (const char* name : {"pai00", "square.lsf", "square.ltr"}) EXPECT_TRUE(fs::exists(folder.path(name))) << name;
}

// Every run keyword of the flex mode through the staged program, each on
// the files the runs before it left (the small square, two spins): the run
// ends with exit status 0 and its closing line and leaves its files.  Two
// roads to one file must give it byte for byte: chi0 of q index 0 from
// chiloc and from spfloc (which sums spfl beside it), and JHIFILE from
// chijey and from setjhi (chi0 of the CHIFILE records between the moment
// vertices).  The exchange keywords on one spin channel are refused.
TEST(FlexSquareRecipe, EveryRunKeywordRunsOnTheFilesOfTheRunsBeforeIt) {
    struct Step {
        const char* key;
        const char* range;
        const char* closing;                 // a line of the run output
        std::vector<std::string> made;       // per-q kinds made for every q of the range
        std::vector<std::string> also = {};  // other files made
        const char* set_aside = nullptr;     // a file moved away first (a local run
                                             // refuses an existing one)
    };
    const std::vector<Step> chain = {
        {"getspf", "1to10from10", " Stopped", {"chi", "spf"}},
        {"setint", "1to10from10", " Stopped", {"int"}},
        {"sethii", "1to10from10", " Stopped", {"hii"}},
        {"spflam", "1to10from10", " Spin Fluctuational Lambdas ; Symmetry=", {}},
        {"rotchi", "1to10from10", " Stopped", {}},
        {"rotspf", "1to10from10", " Stopped", {}},
        {"rotint", "1to10from10", " Stopped", {}},
        {"rothii", "1to10from10", " Stopped", {}},
        {"chiloc", "1to10from10", " Stopped", {}, {"chi00"}},
        {"spfloc", "1to10from10", " Stopped", {}, {"chi00", "spf00"}, "chi00"},
        {"intloc", "1to10from10", " Stopped", {}, {"int00"}},
        {"hiiloc", "1to10from10", " Stopped", {}, {"hii00"}},
        {"sigmaq", "1to1from10", " No SCF loop", {"sig", "pai"}},
        {"sigmai", "2to10from10", " No SCF loop", {"sig", "pai"}},
        {"sigloc", "1to10from10", " Stopped", {}, {"sig00"}},
        {"pailoc", "1to10from10", " Superconducting    Lambda=", {}, {"pai00", "square.lsf", "square.ltr"}},
        {"chijey", "1to10from10", " Stopped", {"chi", "jey", "jhi"}},
        {"setjhi", "1to10from10", " Stopped", {"jhi"}},
        {"rotjey", "1to10from10", " Stopped", {}},
        {"rotjhi", "1to10from10", " Stopped", {}},
        {"getjey", "1to10from10", " Stopped", {"jey"}},
    };
    Folder folder("flex_square_keys");
    copy_small_square(folder);
    // The exchange keywords make their own CHIFILEs and JEYFILEs: from
    // chijey on they run in a second folder, getjey in a third.
    Folder exchange("flex_square_exchange"), getjey("flex_square_getjey");
    copy_small_square(exchange);
    copy_small_square(getjey);
    std::string chiloc_chi00;
    std::vector<std::string> chijey_jhi;
    for (const Step& s : chain) {
        const std::string key = s.key;
        SCOPED_TRACE(key);
        const bool exchange_key = key.find("jey") != std::string::npos || key.find("jhi") != std::string::npos;
        const Folder& where = key == "getjey" ? getjey : exchange_key ? exchange : folder;
        if (s.set_aside) fs::rename(where.path(s.set_aside), where.path(std::string(s.set_aside) + ".aside"));
        if (key == "setjhi") {
            for (int iq = 1; iq <= 10; ++iq) {
                chijey_jhi.push_back(read_file(where.path(q_file("jhi", iq))));
                fs::remove(where.path(q_file("jhi", iq)));
            }
        }
        where.write(key + ".ctr", "square\nini+str+hop+hub+ihi+pnt\n" + key + "+" + s.range + " flex:\n");
        EngineRun run(where, "square", key + ".ctr");
        ASSERT_EQ(run.wait(), 0) << run.out();
        EXPECT_NE(run.out().find(s.closing), std::string::npos) << run.out();
        const int first = std::stoi(s.range),
                  last = std::stoi(std::string(s.range).substr(std::string(s.range).find("to") + 2));
        for (const std::string& kind : s.made)
            for (int iq = first; iq <= last; ++iq)
                EXPECT_TRUE(fs::exists(where.path(q_file(kind, iq)))) << q_file(kind, iq);
        for (const std::string& name : s.also) EXPECT_TRUE(fs::exists(where.path(name))) << name;
        if (key == "chiloc") chiloc_chi00 = read_file(where.path("chi00"));
        if (key == "spfloc") {
            EXPECT_EQ(read_file(where.path("chi00")), chiloc_chi00);
        }
        if (key == "setjhi") {
            for (int iq = 1; iq <= 10; ++iq)
                EXPECT_EQ(read_file(where.path(q_file("jhi", iq))), chijey_jhi[static_cast<std::size_t>(iq - 1)]) << iq;
        }
    }

    Folder one_spin("flex_square_one_spin");
    copy_small_square(one_spin, {{"nspin = 2", "nspin = 1"}});
    for (const char* key : {"getjey", "chijey", "setjhi", "rotjey", "rotjhi"}) {
        SCOPED_TRACE(key);
        one_spin.write("x.ctr", std::string("square\nini+str+hop+hub+ihi+pnt\n") + key + "+1to10from10 flex:\n");
        EngineRun run(one_spin, "square", "x.ctr");
        EXPECT_NE(run.wait(), 0) << run.out();
        EXPECT_NE(run.out().find("The exchange task of the run keyword " + std::string(key) +
                                 " needs two spin channels (nspin = 1)."),
                  std::string::npos)
            << run.out();
    }
}

// The flex steps that read the bands under a DMFT scheme take the chemical
// potential, the Fermi-surface sums and the moment factors from the lattice
// Green function the pass's DMFT step left.  Without interaction (f0 = 0:
// no self-energy) that Green function is the band pass's: at a kept level
// every file of the chi, exchange and FLEX steps must be byte for byte the
// one of the static scheme lda, and the Matsubara count must find lda's Fermi level.
// The rational scheme's spectrum carries pole states of its own, whose
// moment factors reach the band rows only through the band shares of the
// window states: with one pole 100 Ry above or below the band and no
// residue (the solver off) the FLEX files too are lda's (below it, the
// pole state comes first in the window, before the band's state), and so
// they are with an uncoupled pole inside the band, 0.9 Ry up, which takes
// the band's index where the band rises above it, far from the level.  The
// pole states the solver sunirat fits to Sigma = 0 sit at 0 Ry, where they
// cross the band within a tetrahedron of the level: numbered by energy, a
// tetrahedron across a crossing interpolates the band into a pole state
// (the pairing file's density of states came out 14 % above lda's here,
// 2.4 % on a 24x24 mesh); numbered by character the files are lda's.  A
// pole coupled to the band (v = 0.05 Ry) at the level mixes with it within
// a fraction of a mesh step, its states neither pure band nor pure pole at
// the points next to the crossing, too abruptly for either numbering: there
// the FLEX step stops rather than write a wrong pairing file.
// The Gutzwiller scheme searches no level and takes the sums alone.
// The DMFT pass finds its poles on the valence mesh only, so the weights
// mesh is the valence mesh here; the Matsubara schemes need a temperature.
TEST(FlexSquareDmft, WithoutInteractionTheDmftSchemesGiveTheFilesOfTheStaticScheme) {
    const Edits ini = {{"ndiw(:) = 12", "ndiw(:) = 6"}, {"temp = 0.0", "temp = 0.002"}};
    const std::string hubbard_one = " solver = sunhub1\n implev = sunlev\n sigmai = sunnimp\n";
    auto hubfile = [](const std::string& scheme, const std::string& f0, const std::string& kfrm,
                      const std::string& solver) {
        return "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = " + scheme +
               "\n ncrl = 1\n<SECTION=MESH>\n temp = 0.002\n nmsb = 20\n chem = -0.1013\n kfrm = " + kfrm +
               "\n<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = X@1::1s\n f0 = " + f0 + "\n" + solver;
    };
    auto run_key = [](const Folder& folder, const std::string& key, const std::string& range) {
        folder.write(key + ".ctr", "square\nini+str+hop+hub+ihi+pnt\n" + key + "+" + range + " flex:\n");
        EngineRun run(folder, "square", key + ".ctr");
        const int status = run.wait();
        return std::make_pair(status, run.out());
    };
    // The static scheme: chi files, the interaction (f0 = 0.2) and sigmaq.
    Folder lda("flex_square_dmft_lda");
    copy_small_square(lda, ini);
    lda.write("square.hub", hubfile("lda", "0.2", "keep", hubbard_one));
    for (const auto& [key, range] : {std::pair{"getchi", "1to10from10"}, {"setint", "1to10from10"}, {"sigmaq", "1to4from10"},
                                     {"getjey", "1to10from10"}}) {
        const auto [status, out] = run_key(lda, key, range);
        ASSERT_EQ(status, 0) << key << "\n" << out;
    }
    // The comparison of the pairing files means something: q-points 2 to 4
    // lie at the Fermi surface and have pairing sums.
    int paired = 0;
    for (int iq = 1; iq <= 4; ++iq) {
        std::istringstream in(read_file(lda.path(q_file("pai", iq))));
        for (std::string line; std::getline(in, line);)
            if (line.find("!     s") != std::string::npos && line.find("( 0.0000000, 0.0000000)") == std::string::npos) {
                ++paired;
                break;
            }
    }
    EXPECT_EQ(paired, 3);
    struct Scheme {
        const char* word;
        std::string hub;  // HUBFILE
        bool pairing;     // PAIFILE is lda's too
        const char* stop = nullptr;  // the FLEX step stops with this message
    };
    const std::string gutzwiller = " solver = guz_crf\n dcount = u(ns-a)\n aconst = 0.5\n kstates(:) = 1 1\n"
                                   " <SUBSECTION=INFO>\n guzfile=gutz.guz\n";
    const Scheme schemes[] = {
        {"rea-dmft", hubfile("rea-dmft", "0.0", "keep", hubbard_one), true},
        {"ima-dmft", hubfile("ima-dmft", "0.0", "keep", hubbard_one), true},
        {"rat-dmft", hubfile("rat-dmft", "0.0", "keep", " solver = sunirat\n npol = 2\n npld = 2\n"), true},
        {"rat-dmft", shell_pole_hub("X@1::1s", 0, 0.0, 100.0, "-0.1013", "keep", 2), true},
        {"rat-dmft", shell_pole_hub("X@1::1s", 0, 0.0, -100.0, "-0.1013", "keep", 2), true},
        {"rat-dmft", shell_pole_hub("X@1::1s", 0, 0.0, 0.9, "-0.1013", "keep", 2), true},
        {"rat-dmft", shell_pole_hub("X@1::1s", 0, 0.05, 0.0, "-0.1013", "keep", 2), false,
         "is not available where a pole state lies within the window bands' energies"},
        {"guz-dmft", hubfile("guz-dmft", "0.0", "keep", gutzwiller), true},
    };
    for (const Scheme& s : schemes) {
        SCOPED_TRACE(s.hub);
        Folder dmft(std::string("flex_square_dmft_") + s.word);
        copy_small_square(dmft, ini);
        copy_example_files(dmft, "tb-gutzwiller", {"gutz.guz"});
        dmft.write("square.hub", s.hub);
        const auto [chi_status, chi_out] = run_key(dmft, "getchi", "1to10from10");
        ASSERT_EQ(chi_status, 0) << chi_out;
        EXPECT_NE(chi_out.find(" Dmft Iteration   1"), std::string::npos) << chi_out;
        for (int iq = 1; iq <= 10; ++iq)
            EXPECT_EQ(read_file(dmft.path(q_file("chi", iq))), read_file(lda.path(q_file("chi", iq)))) << iq;
        const auto [jey_status, jey_out] = run_key(dmft, "getjey", "1to10from10");
        ASSERT_EQ(jey_status, 0) << jey_out;
        for (int iq = 1; iq <= 10; ++iq)
            EXPECT_EQ(read_file(dmft.path(q_file("jey", iq))), read_file(lda.path(q_file("jey", iq)))) << iq;
        // The FLEX step reads the interaction of every irreducible point.
        for (int iq = 1; iq <= 10; ++iq) dmft.write(q_file("int", iq), read_file(lda.path(q_file("int", iq))));
        // The first four q-points: the pairing sums take the moment factors
        // of the point q itself, which vanish unless it lies at the Fermi
        // surface (not so the first, q = 0).
        const auto [flex_status, flex_out] = run_key(dmft, "sigmaq", "1to4from10");
        if (s.stop) {
            EXPECT_NE(flex_status, 0);
            EXPECT_NE(flex_out.find(s.stop), std::string::npos) << flex_out;
            EXPECT_FALSE(fs::exists(dmft.path(q_file("pai", 1))));
            continue;
        }
        ASSERT_EQ(flex_status, 0) << flex_out;
        for (int iq = 1; iq <= 4; ++iq) {
            EXPECT_EQ(read_file(dmft.path(q_file("sig", iq))), read_file(lda.path(q_file("sig", iq)))) << iq;
            if (s.pairing) {
                EXPECT_EQ(read_file(dmft.path(q_file("pai", iq))), read_file(lda.path(q_file("pai", iq)))) << iq;
            }
        }
    }

    // The level searched: the lattice count of the band pass to the cell's
    // electrons (tolerance 1e-9) and the Matsubara count of the free Green
    // function (tolerance 1e-5 on the count, DOS 1.78 per Ry) meet within
    // 1e-5 Ry.  The search ends on the listing's count line at the level.
    double level[2] = {};
    for (int i = 0; i < 2; ++i) {
        Folder folder(i == 0 ? "flex_square_find_lda" : "flex_square_find_ima");
        copy_small_square(folder, ini);
        folder.write("square.hub", hubfile(i == 0 ? "lda" : "ima-dmft", "0.0", "find", hubbard_one));
        const auto [status, out] = run_key(folder, "getchi", "1to1from10");
        ASSERT_EQ(status, 0) << out;
        level[i] = last_number_after(out, " EF,TOS,DOS==");
    }
    EXPECT_NEAR(level[1], level[0], 1e-5);
    EXPECT_NEAR(level[0], -0.1, 1e-3);
}

// The rational scheme with one pole per spin far above the band, Sigma(z) =
// v^2 / (z - e_p), v^2 = 0.1 e_p: at the level Sigma is -0.1 Ry and its
// slope -0.1 / e_p, so the quasiparticle band is the band lowered by
// 0.1 Ry up to terms in 1 / e_p, and the level and the pairing file's
// normalisers of the FLEX step (density of states, velocity averages and
// harmonics norms at a q-point of the Fermi surface) go, as 1 / e_p, to
// those of the constrained potential -0.1 Ry of lda+c on the same shell
// (measured: at e_p = 100 the level lies 5e-4 Ry and the normalisers up to
// 0.2 % off, at 1000 ten times less; the limit extrapolated from the two
// lies 6e-7 Ry and 1.2e-6 of the value off; 1e-5 Ry and 1e-4 allowed).
// The constrained potential moves the level by 0.1 Ry; on one band it
// shifts the band rigidly and leaves the normalisers lda's.
TEST(FlexSquareDmft, AFarPoleOfTheRationalSchemeActsAsTheConstrainedPotentialOfItsValue) {
    const Edits ini = {{"ndiw(:) = 12", "ndiw(:) = 6"}, {"temp = 0.0", "temp = 0.002"}};
    auto run_key = [](const Folder& folder, const std::string& key) {
        folder.write("run.ctr", "square\nini+str+hop+hub+ihi+pnt\n" + key + " flex:\n");
        EngineRun run(folder, "square", "run.ctr");
        EXPECT_EQ(run.wait(), 0) << key << "\n" << run.out();
        return run.out();
    };
    // The interaction of every q-point, from lda's chi0 with f0 = 0.2.
    Folder lda("flex_square_pole_lda");
    copy_small_square(lda, ini);
    for (const char* key : {"getchi+1to10from10", "setint+1to10from10"}) run_key(lda, key);
    auto copy_interaction = [&lda](const Folder& to) {
        for (int iq = 1; iq <= 10; ++iq) to.write(q_file("int", iq), read_file(lda.path(q_file("int", iq))));
    };
    const std::string flex_key = "sigmaq+4to4from10";

    Folder constrained("flex_square_pole_ldac");
    copy_small_square(constrained, ini);
    copy_interaction(constrained);
    std::string vcns;
    for (const char* spins : {"Up-Up", "Dn-Dn"}) vcns += std::string("! REAL,") + spins + "\n -0.1\n! IMAG," + spins + "\n 0.0\n";
    constrained.write("square.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda+c\n ncrl = 1\n"
                                    "<SECTION=CORR>\n cstate = X@1::1s\n f0 = 0.0\n<SECTION=VCNS>\n cState=X@1::1s\n" + vcns);
    const double static_level = last_number_after(run_key(constrained, flex_key), " EF,TOS,DOS==");
    const std::vector<double> static_pairing = pairing_normalisers(constrained.path(q_file("pai", 4)));
    ASSERT_EQ(static_pairing.size(), 6u);

    const double poles[2] = {100.0, 1000.0};
    double level[2] = {};
    std::vector<double> pairing[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("e_p = " + std::to_string(poles[i]));
        Folder rat("flex_square_pole_rat");
        copy_small_square(rat, ini);
        copy_interaction(rat);
        rat.write("square.hub", shell_pole_hub("X@1::1s", 0, std::sqrt(0.1 * poles[i]), poles[i], "-0.1013", "find", 2));
        level[i] = last_number_after(run_key(rat, flex_key), " EF,TOS,DOS==");
        pairing[i] = pairing_normalisers(rat.path(q_file("pai", 4)));
        ASSERT_EQ(pairing[i].size(), 6u);
    }
    EXPECT_NEAR((10.0 * level[1] - level[0]) / 9.0, static_level, 1e-5);
    for (std::size_t j = 0; j < static_pairing.size(); ++j) {
        const double far = (10.0 * pairing[1][j] - pairing[0][j]) / 9.0;
        EXPECT_NEAR(far, static_pairing[j], 1e-4 * std::abs(static_pairing[j]) + 1e-12) << j;
    }
}

// A pole coupled strongly to the band, Sigma(z) = v^2 / (z - mu - e_p) with
// v = 0.25 and e_p = 0.3 Ry (the pole 0.3 Ry above the level mu), mixes
// with the band smoothly: at every point the two lattice states share the
// band, the lower one by 0.96 at the band bottom and by 0.04 at its top, and
// the FLEX step runs.  Its Fermi-surface sums at the level follow from the
// quasiparticle identities of a real self-energy: each state weighed by its
// band share Z, the sum of Z delta(mu - E(k)) is the band's density of
// states at e* = mu - Sigma(mu) = mu + v^2 / e_p, the exact N(e*) of the
// square lattice (complete elliptic K: 1.4705600 for both spins), the
// velocities of the states are Z times the band's, so the squared-velocity
// sums are Z(mu)^2 = (1 + v^2 / e_p^2)^-2 = 0.34829 times the band's at e*
// (lda at the kept level e*), and the band-weighted harmonics norms are the
// band's at e*.  On 24x24 points (measured: the density of states 0.25 %
// above N(e*), the velocity ratio 0.6 % above Z^2, the extended-s norm
// 1.3 % below lda's; on 48x48 -0.43 %, 0.02 % and 0.13 %).  Numbered as the
// plain sums are, every state counted whole, the density of states would be
// N(e*) / Z, 70 % high.  The normalisers do not depend on the interaction:
// the interaction files are zeros, and sigmai (no joined-mesh moments) runs
// the step.
TEST(FlexSquareDmft, AStronglyCoupledPoleGivesTheQuasiparticleSumsAtTheLevel) {
    constexpr double kLevel = -0.1013, kV = 0.25, kPole = 0.3;
    constexpr double kExactDos = 1.4705599948577333;  // 2 N(mu + v^2 / e_p), complete elliptic K
    const double z = 1.0 / (1.0 + kV * kV / (kPole * kPole));
    Folder folder("flex_square_strong_pole");
    copy_small_square(folder, {{"ndiv(:) = 6 6 1", "ndiv(:) = 24 24 1"}, {"ndiw(:) = 12", "ndiw(:) = 24"}, {"temp = 0.0", "temp = 0.002"}});
    folder.write("square.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\n nqdiv(:) = 24 24 1\n nqpnt = 0\n");
    // Zero interaction files of the 91 irreducible points at the nine chi
    // frequencies of square.ihi.
    const char* spins[] = {"Up-Up", "Up-Dn", "Dn-Up", "Dn-Dn"};
    std::string zero = "<FILE=INTFILE,INPUT=MODERN>\n<SECTION=WINT>\n  0.0 0.0 0.0 ! q-vector\n";
    for (int l = 0; l <= 8; ++l) {
        zero += "  " + std::to_string(-0.4 + 0.1 * l) + " ! Frequency\n";
        for (const char* a : spins)
            for (const char* b : spins) zero += std::string(" cState=X@1::1s ; cState=X@1::1s ! ") + a + " " + b + "\n (0.0, 0.0)\n";
    }
    for (int iq = 1; iq <= 91; ++iq) folder.write(q_file("int", iq), zero);
    auto normalisers = [&folder](const std::string& hub) {
        folder.write("square.hub", hub);
        for (const char* kind : {"sig", "pai"}) fs::remove(folder.path(q_file(kind, 2)));
        folder.write("run.ctr", "square\nini+str+hop+hub+ihi+pnt\nsigmai+2to2from91 flex:\n");
        EngineRun run(folder, "square", "run.ctr");
        EXPECT_EQ(run.wait(), 0) << run.out();
        return pairing_normalisers(folder.path(q_file("pai", 2)));
    };
    char level[32];
    std::snprintf(level, sizeof level, "%.10f", kLevel + kV * kV / kPole);
    const std::vector<double> band = normalisers(
        std::string("<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda\n ncrl = 1\n<SECTION=MESH>\n temp = 0.002\n"
                    " chem = ") + level + "\n kfrm = keep\n<SECTION=CORR>\n cstate = X@1::1s\n f0 = 0.0\n");
    const std::vector<double> pole = normalisers(shell_pole_hub("X@1::1s", 0, kV, kPole, "-0.1013", "keep", 2));
    // The density of states, <v_x^2>, <v_y^2>, <v_z^2> and the harmonics
    // norms (s, extended s).
    ASSERT_EQ(pole.size(), 6u);
    ASSERT_EQ(band.size(), 6u);
    EXPECT_NEAR(pole[0], kExactDos, 0.01 * kExactDos);
    EXPECT_NEAR(band[0], kExactDos, 0.02 * kExactDos);
    for (int i : {1, 2}) EXPECT_NEAR(pole[size_t(i)] / band[size_t(i)], z * z, 0.015 * z * z) << i;
    EXPECT_NEAR(pole[5], pole[0], 1e-6 * pole[0]);
    EXPECT_NEAR(pole[4], band[4], 0.025 * band[4]);
}

// IHIFILE's section file names the quasiparticle bands (and poles) of a
// weights mesh finer than the valence mesh for the DMFT step, as a task
// file's does: without it the rational scheme's step stops naming both
// meshes; with it the step reads the file it names (here one not written,
// which stops the run naming it).
TEST(FlexSquareDmft, IhiFileWeightsSourcesReachTheDmftStep) {
    struct Case {
        const char* what;
        std::string file_lines;
        const char* says;
    };
    const Case cases[] = {
        {"no source", "", "ndiw(:) must equal ndiv(:) for DMFT without"},
        {"a quasiparticle-band file", " qupfile = fine.qup\n", "QUPFILE fine.qup: the file does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder("flex_square_ihi_sources");
        copy_small_square(folder, {{"temp = 0.0", "temp = 0.002"}});
        folder.write("square.hub", shell_pole_hub("X@1::1s", 0, 0.0, 100.0, "-0.1013", "keep", 2));
        folder.write("square.ihi", read_file(folder.path("square.ihi")) + c.file_lines);
        folder.write("run.ctr", "square\nini+str+hop+hub+ihi+pnt\ngetchi+1to10from10 flex:\n");
        EngineRun run(folder, "square", "run.ctr");
        EXPECT_EQ(run.wait(), 1) << run.out();
        EXPECT_NE(run.out().find(c.says), std::string::npos) << run.out();
        EXPECT_EQ(run.out().find(" Dmft Iteration"), std::string::npos) << run.out();
    }
}

}  // namespace
