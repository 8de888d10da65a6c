// The Gutzwiller scheme in the tight-binding loop, examples/tb-gutzwiller:
// the half-filled one-band simple cubic model at U = 0.2 Ry converges on
// both solver roads to the Brinkman-Rice state, Z = R^2 = 1 - (U / U_c)^2
// with U_c = 16 |e_sigma|, e_sigma the kinetic energy per spin of the bare
// band (numpy k-sum, tests/reference/gutzwiller_cubic_kinetic.py), with the
// chemical potential at zero and one electron per site; a loop stopped at
// its iteration limit ends the run as not converged, unless a later loop
// of the run converges.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace zivazo_testing;

constexpr double kU = 0.2;                    // gutz.hub: f0
constexpr double kKineticPerSpin = -0.0250605;  // numpy, n = 300

void copy_gutz(const Folder& run, const std::string& hub, const Edits& hub_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller";
    copy_example_files(run, "tb-gutzwiller", {"gutz.ini", "gutz.str", "gutz.hop", "gutz.ctr", "gutz.guz"});
    run.write("gutz.hub", edited(read_file(example / hub), hub_edits));
}

// The number on the line after the last "<SECTION=BMAS>" heading's
// "REAL,Up-Up" label of the run output.
double last_bmas(const std::string& out) {
    const auto heading = out.rfind("<SECTION=BMAS>");
    if (heading == std::string::npos) return -1.0;
    const auto label = out.find("REAL,Up-Up", heading);
    std::istringstream in(out.substr(out.find('\n', label) + 1));
    double r = -1.0;
    in >> r;
    return r;
}

TEST(TightBindingGutzwiller, HalfFilledCubicModelReachesBrinkmanRice) {
    const double uc = 16.0 * std::abs(kKineticPerSpin);
    const double z_closed = 1.0 - (kU / uc) * (kU / uc);
    double z_road[3] = {0.0, 0.0, 0.0};
    int road = 0;
    // The SU(2) road, the general road, and the SU(2) road with the
    // quasiparticle switch on, which the Gutzwiller step does not read (its
    // loop has only the static slot).
    const std::pair<const char*, Edits> hubs[] = {
        {"gutz.hub", {}}, {"gutz-crf.hub", {}}, {"gutz.hub", {{" kfrm = auto", " kfrm = auto\n kqup = on"}}}};
    for (const auto& [hub, edits] : hubs) {
        SCOPED_TRACE(road);
        Folder run("tbgutzwiller");
        copy_gutz(run, hub, edits);
        EngineRun zivazo(run, "gutz", "gutz.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << hub << zivazo.out();
        const std::string out = zivazo.out();
        EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos) << hub;
        EXPECT_EQ(out.find("did not converge"), std::string::npos) << hub;
        EXPECT_EQ(out.find("Gutzwiller sub fails"), std::string::npos) << hub;
        // The first iteration starts from R = 1: its band energy is the bare
        // band's, both spins.
        EXPECT_NEAR(first_number_after(out, "* GUTZWILLER BAND ENERGY  =") / (2.0 * kKineticPerSpin), 1.0, 1e-3) << hub;
        const double r = last_bmas(out);
        z_road[road++] = r * r;
        EXPECT_NEAR(r * r, z_closed, 1e-3) << hub;
        // With u(ns-a), a = 1/2, the level shift and the double counting
        // cancel (SIG0 = VDBC) and the loop's bands are Z e_k about mu = 0:
        // the DOS at EF of the last k-sum is that of the first iteration
        // (R = 1) times 1/Z, to the Fermi smearing.
        EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 2) / first_number_after(out, " EF,TOS,DOS=", 2) * r * r, 1.0,
                    1e-4)
            << hub;
        // Half filling: the chemical potential stays in the middle of the
        // band and the lattice holds one electron.
        std::istringstream count(out.substr(out.rfind(" EF,TOS,DOS=") + 12));
        double ef = 1.0, tos = 0.0;
        count >> ef >> tos;
        EXPECT_EQ(ef, 0.0) << hub;
        EXPECT_NEAR(tos, 1.0, 2e-7) << hub;
        EXPECT_NE(out.find(" Total valence charge true/found=     1.00000       1.00000"), std::string::npos) << hub;
    }
    // The SU(2) road and the general one solve the same shell.
    EXPECT_NEAR(z_road[0], z_road[1], 1e-6);
    EXPECT_EQ(z_road[2], z_road[0]);
}

TEST(TightBindingGutzwiller, LoopStoppedAtItsLimitEndsTheRunAsNotConverged) {
    Folder run("tbgutzwillerlimit");
    copy_gutz(run, "gutz.hub", {{" ndit = 40", " ndit = 2"}});
    EngineRun zivazo(run, "gutz", "gutz.ctr");
    EXPECT_EQ(zivazo.wait(), 3) << zivazo.out();
    EXPECT_NE(zivazo.out().find("<MIXGUZ>:: The DMFT iterations did not converge in ndit =   2 iterations"),
              std::string::npos)
        << zivazo.out();
}

// Near the Mott point: U = 0.397212 Ry, U/U_c = 0.99 of the run's own
// U_c = 8 |first band energy| = 0.401224 Ry (the 12^3 tetrahedron sum), at
// T = 1e-6 Ry (at the example's T = 2e-4 the quasiparticle band, Z e_k, is
// narrower than the smearing allows and the metallic solution is gone).
// Both roads converge to the same R; the chemical potential stays at the
// particle-hole point with the lattice holding one electron (a count left
// 7e-7 short let the multiplier and mu drift together by 1.4e-5 Ry, and Z
// fell 2.7 % below the curve at U/U_c = 0.989); Z lies on the Brinkman-Rice
// curve of that U_c within 1 % (-0.18 %; the oracle
// tests/reference/gutzwiller_mesh_oracle.py gives the exact Gutzwiller Z of
// a tetrahedron mesh and its shift at this T, -0.01 %); the DOS at EF grows
// by 1/Z.
TEST(TightBindingGutzwiller, ConvergesNearTheMottPointOnBothRoads) {
    constexpr double kUNearMott = 0.397212;
    double r_road[2] = {0.0, 0.0};
    int road = 0;
    for (const char* hub : {"gutz.hub", "gutz-crf.hub"}) {
        SCOPED_TRACE(hub);
        Folder run("tbgutzwillermott");
        copy_gutz(run, hub, {{" f0 = 0.2", " f0 = 0.397212"}, {" ndit = 40", " ndit = 200"}, {" temp = 0.0002", " temp = 0.000001"}});
        run.write("gutz.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller" / "gutz.ini"),
                                     {{"ndiv(:) = 6 6 6", "ndiv(:) = 12 12 12"}, {"temp = 0.0002", "temp = 0.000001"}}));
        EngineRun zivazo(run, "gutz", "gutz.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::string out = zivazo.out();
        EXPECT_EQ(out.find("did not converge"), std::string::npos);
        EXPECT_EQ(out.find("NOT HERMITIAN"), std::string::npos);
        const double r = last_bmas(out), z = r * r;
        r_road[road++] = r;
        const double uc = 8.0 * std::abs(first_number_after(out, "* GUTZWILLER BAND ENERGY  ="));
        EXPECT_NEAR(kUNearMott / uc, 0.99, 1e-5);
        const double z_closed = 1.0 - (kUNearMott / uc) * (kUNearMott / uc);
        EXPECT_NEAR(z / z_closed, 1.0, 0.01) << z << " " << z_closed;
        EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 2) / first_number_after(out, " EF,TOS,DOS=", 2) * z, 1.0, 1e-3);
        EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 0), 0.0, 1e-7);
        EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 1), 1.0, 1e-7);
    }
    EXPECT_NEAR(r_road[0], r_road[1], 1e-5);
}

// Where R falls to 0 the Gutzwiller answer is the Brinkman-Rice insulator,
// Z = 0, with no band for the lattice side: U = 0.41 Ry = 1.02 U_c on 10^3
// points at T = 1e-6 Ry (U_c = 8 x 0.0501 Ry) on both roads.  Before, R fell
// to 0.006, then the loop ran off (the kinetic term turned positive, then
// +9.5 and -522 Ry, mu went to -79 Ry) and the run stopped on "HMAT ... is
// not Hermitian ... set hermit = none", or on "gw_sun can not converge!"
// with that advice taken.  Now it stops when the solver's R falls below
// 0.01, naming the shell, U and R.  At the example's T = 2e-4 Ry,
// U = 0.39 Ry (0.97 of the U_c of R = 1) has no metallic root on 6^3 or
// 12^3 points: the band R^2 e(k) loses kinetic energy to the smearing as
// it narrows, and the solver's R stays below its input at every R (by
// 4e-4 at least, near R = 0.2).  Broyden's secant steps about that
// maximum went up against the solver, to R = -0.29 and to R of 1e4, and
// the run ended on the Hermiticity text; the mixing now refuses those
// steps, and the loop follows the solver down to the same stop.
TEST(TightBindingGutzwiller, TheMottInsulatorStopsTheRunNamingUAndR) {
    struct Case {
        const char* hub;
        const char* f0;
        const char* ndiv;
        const char* temp;
    };
    for (const Case& c : {Case{"gutz.hub", "0.41", "10 10 10", "0.000001"}, Case{"gutz-crf.hub", "0.41", "10 10 10", "0.000001"},
                          Case{"gutz.hub", "0.39", "6 6 6", "0.0002"}, Case{"gutz-crf.hub", "0.39", "6 6 6", "0.0002"},
                          Case{"gutz.hub", "0.39", "12 12 12", "0.0002"}}) {
        SCOPED_TRACE(std::string(c.hub) + " f0 = " + c.f0 + " ndiv = " + c.ndiv);
        Folder run("tbgutzwillerbeyond");
        copy_gutz(run, c.hub,
                  {{" f0 = 0.2", std::string(" f0 = ") + c.f0}, {" ndit = 40", " ndit = 200"}, {" temp = 0.0002", std::string(" temp = ") + c.temp}});
        run.write("gutz.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller" / "gutz.ini"),
                                     {{"ndiv(:) = 6 6 6", std::string("ndiv(:) = ") + c.ndiv}, {"temp = 0.0002", std::string("temp = ") + c.temp}}));
        EngineRun zivazo(run, "gutz", "gutz.ctr");
        EXPECT_EQ(zivazo.wait(), 1);
        const std::string out = zivazo.out();
        const auto stop = out.find("Shell atom 1, l = 0: the Gutzwiller factor R of orbital 1 (kstates label 1) fell to ");
        ASSERT_NE(stop, std::string::npos) << out;
        std::istringstream r(out.substr(stop + 85));
        double R = 1.0;
        r >> R;
        EXPECT_LT(std::abs(R), 0.01);
        EXPECT_NE(out.find(std::string(" at U = ") + c.f0 + " Ry."), std::string::npos);
        EXPECT_NE(out.find("the Gutzwiller answer is the Mott insulator (Z = 0)"), std::string::npos);
        // The shell's own U_c: 16 |eps| of the first iteration's band (it
        // used to give 8 |E| for one half-filled band whatever the shell).
        const std::string uc = "For its 2 degenerate spin-orbitals holding 1 electron the Gutzwiller approximation's U_c = ";
        const auto at = out.find(uc);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NEAR(std::stod(out.substr(at + uc.size())), 0.401, 1e-3);
        EXPECT_NE(out.find(" Ry (16 |eps|, eps = -0.0250"), std::string::npos);
        EXPECT_EQ(out.find("hermit = none"), std::string::npos);
        EXPECT_EQ(out.find("can not converge"), std::string::npos);
    }
}

// A p shell whose p{0} lies 10 Ry up (empty) beside two degenerate
// half-filled orbitals p{-1}, p{+1}, each with the simple cubic band
// 2 t (cos kx + cos ky + cos kz), t = -0.025 Ry, in a tetragonal cell
// (c = 1.5 a, so that the cell's group keeps p{0} apart; in the solver's
// cubic harmonics p{0} is the third position: kstates 1 1 2 1 1 2).  The
// searches used to fail on the empty orbital in every iteration, even at
// U = 0 ("Gutzwiller sub fails 1: try.ge.20" 160 times, exit status 3,
// R = 1 kept where it is exact; at U = 0.5 Ry R = 1 where the Gutzwiller
// approximation gives Z = 0.255).  The empty orbital now keeps R = 1, the
// two half-filled ones get the R of the same shell with p{0} left out of
// the solve (kstates 0, four orbitals in GUZFILE), and that R is the
// Gutzwiller approximation's of the SU(4) pair at the run's own kinetic
// term, from reference/gutzwiller_degenerate_pair.py: 0.5073769 at
// U = 0.5 Ry with the converged kinetic term per R, 2 eps = -0.0502142 Ry
// (Z = 0.25743; the continuum band, eps = -0.0250605, gives Z = 0.25528,
// the pair's U_c being 24 |eps| = 0.6015 Ry).
// kstates 1 2 1 1 2 1 puts the empty p{0} (position 3) into one group with
// a half-filled orbital (position 1): the group's mean gave both n = 0.25,
// renormalised the empty orbital, split the degenerate pair (R = 0.892 and
// 0.872 at U = 0.15 Ry, status 0), and at U = 0.45 and 0.5 Ry the searches
// failed in every iteration (the inversion stop of the quasiparticle
// matrices was reported there once); it is refused naming kstates, the
// positions and their occupations.
TEST(TightBindingGutzwiller, AnEmptyOrbitalOfTheShellKeepsRAndTheOthersConverge) {
    const std::string hop = "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = Electrons\n hopmod = hopp\n format = Real\n"
                            " ntbs = 1\n fill = 2.0\n<section=tbas>\n hstate = X@1::0p\n<section=hopp>\n nhop = 5\n\n"
                            " X@1::0p{0} | X@1::0p{0} | 0.0, 0.0, 0.0 | 10.0 | 1.0\n"
                            " X@1::0p{+1} | X@1::0p{+1} | 1.0, 0.0, 0.0 | -0.025 | 0.0\n"
                            " X@1::0p{-1} | X@1::0p{-1} | 1.0, 0.0, 0.0 | -0.025 | 0.0\n"
                            " X@1::0p{+1} | X@1::0p{+1} | 0.0, 0.0, 1.0 | -0.025 | 0.0\n"
                            " X@1::0p{-1} | X@1::0p{-1} | 0.0, 0.0, 1.0 | -0.025 | 0.0\n";
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller";
    struct Run {
        int status = -1;
        std::string out;
        double r = -1, r0 = -1, kin = 0;  // R of positions 1 and 3 of the last BMAS (the displayed m = -1 and 0)
    };
    auto run_shell = [&](const std::string& U, const std::string& kstates, int norb) {
        Folder run("tbgutzwillerp");
        copy_example_files(run, "tb-gutzwiller", {"gutz.ctr"});
        run.write("gutz.str", edited(read_file(example / "gutz.str"), {{"ctoa= 1.00000 ", "ctoa= 1.50000 "}}));
        run.write("gutz.ini", edited(read_file(example / "gutz.ini"), {{"ndiv(:) = 6 6 6", "ndiv(:) = 8 8 8"},
                                                                         {"rcls = 1.05", "rcls = 1.55"},
                                                                         {"rloc = 1.05", "rloc = 1.55"}}));
        run.write("gutz.hop", hop);
        run.write("gutz.hub", edited(read_file(example / "gutz.hub"), {{"cstate = X@1::1s", "cstate = X@1::1p"},
                                                                         {"kstates(:) = 1 1", "kstates(:) = " + kstates},
                                                                         {" f0 = 0.2", " f0 = " + U}}));
        const std::string n = std::to_string(norb);
        run.write("gutz.guz", edited(read_file(example / "gutz.guz"), {{"2          ! spin-orbitals", n + "          ! spin-orbitals"},
                                                                         {"2          ! highest", n + "          ! highest"}}));
        EngineRun zivazo(run, "gutz", "gutz.ctr");
        Run r;
        r.status = zivazo.wait();
        r.out = zivazo.out();
        const auto heading = r.out.rfind("<SECTION=BMAS>");
        if (heading == std::string::npos) return r;
        std::istringstream in(r.out.substr(r.out.find('\n', r.out.find("REAL,Up-Up", heading)) + 1));
        std::string rest;
        double x = 0;
        in >> r.r;
        std::getline(in, rest);
        in >> x >> r.r0;
        const auto kin = r.out.rfind(" kin=");
        std::istringstream(r.out.substr(kin + 5)) >> r.kin;
        return r;
    };
    struct Case {
        const char* U;
        double R;    // of p{-1}, p{+1}: the Gutzwiller approximation at the run's kinetic term
        double eps;  // that kinetic term per spin-orbital, kin / (2 R)
    };
    for (const Case& c : {Case{"0.0", 1.0, -0.0251128}, Case{"0.5", 0.5073769, -0.0251071}}) {
        SCOPED_TRACE(std::string("U = ") + c.U);
        for (const auto& [kstates, norb] : {std::pair{"1 1 2 1 1 2", 6}, std::pair{"1 1 0 1 1 0", 4}}) {
            SCOPED_TRACE(kstates);
            const Run r = run_shell(c.U, kstates, norb);
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("Gutzwiller sub fails"), std::string::npos);
            EXPECT_NE(r.out.find("Total energy convergence reached"), std::string::npos);
            EXPECT_NEAR(r.r, c.R, 2e-7);
            EXPECT_EQ(r.r0, 1.0);
            EXPECT_NEAR(r.kin / (2.0 * r.r), c.eps, 2e-7);
        }
    }
    // kstates grouping the empty orbital with a half-filled one: refused.
    for (const char* U : {"0.15", "0.5"}) {
        SCOPED_TRACE(std::string("kstates 1 2 1 1 2 1, U = ") + U);
        const Run r = run_shell(U, "1 2 1 1 2 1", 6);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Shell atom 1, l = 1: kstates(:) in HUBFILE gives positions 1 and 3 the one label 1, but their "
                             "occupations are 0.500000 and 0.000000"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Error in inversion program"), std::string::npos);
    }
}

// Away from half filling, against the Gutzwiller approximation of M
// degenerate spin-orbitals with U on every pair
// (tests/reference/gutzwiller_filling_oracle.py, checked there against
// Brinkman-Rice and the U -> infinity form), given the run's own bare band
// energy of the first iteration (R = 1) per spin-orbital:
// - the example's band at fill = 0.5 (n = 0.25 per spin; M = 2), U = 0.3
//   and 1.0 Ry;
// - a degenerate pair at quarter filling (M = 4, one electron): p{-1},
//   p{+1} with nearest-neighbour -0.03 and face-diagonal -0.0075 Ry
//   hoppings on the simple cubic cell, p{0} 10 Ry up and left out
//   (kstates 1 1 0 1 1 0), 10^3 points, T = 1e-6 Ry, at U = 0.3 and 0.6 Ry
//   and 0.95 of its U_c = 26.397 |eps| = 0.738112 Ry.
// Before, the solver's kinetic term carried 2 R (SIG0 - VDBC) n, the level
// shift of the quasiparticle levels: Z came out 6 to 9 % high on both
// roads, and the pair stopped as a Mott insulator at 0.81 U_c and failed
// every search at 0.95 U_c.  Measured now: 1e-6 to 2e-6 from the reference.
struct FillingCase {
    bool pair;
    const char* U;
    double z;    // the Gutzwiller approximation at eps
    double eps;  // the run's band energy of the first iteration per spin-orbital
};

void expect_gutzwiller_approximation(const FillingCase& c) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller";
    std::ostringstream pair_hop;
    pair_hop << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = Electrons\n hopmod = hopp\n format = Real\n ntbs = 1\n"
                " fill = 1.0\n<section=tbas>\n hstate = X@1::0p\n<section=hopp>\n nhop = 19\n\n"
                " X@1::0p{0} | X@1::0p{0} | 0.0, 0.0, 0.0 | 10.0 | 1.0\n";
    const char* bonds[] = {"1.0, 0.0, 0.0", "0.0, 1.0, 0.0", "0.0, 0.0, 1.0", "1.0, 1.0, 0.0", "1.0, -1.0, 0.0",
                           "1.0, 0.0, 1.0", "1.0, 0.0, -1.0", "0.0, 1.0, 1.0", "0.0, 1.0, -1.0"};
    for (int i = 0; i < 9; ++i)
        for (const char* m : {"+1", "-1"})
            pair_hop << " X@1::0p{" << m << "} | X@1::0p{" << m << "} | " << bonds[i] << " | " << (i < 3 ? "-0.03" : "-0.0075")
                     << " | 0.0\n";
    for (const char* hub : {"gutz.hub", "gutz-crf.hub"}) {
        SCOPED_TRACE(std::string(c.pair ? "pair" : "one band") + ", U = " + c.U + ", " + hub);
        Folder run("tbgutzwillerfill");
        copy_example_files(run, "tb-gutzwiller", {"gutz.ctr", "gutz.str"});
        Edits hub_edits{{" f0 = 0.2", std::string(" f0 = ") + c.U}, {" ndit = 40", " ndit = 200"}};
        if (c.pair) {
            run.write("gutz.hop", pair_hop.str());
            run.write("gutz.ini", edited(read_file(example / "gutz.ini"),
                                         {{"ndiv(:) = 6 6 6", "ndiv(:) = 10 10 10"}, {"temp = 0.0002", "temp = 0.000001"},
                                          {"lgroup = Find", "lgroup = Unit"}, {"rcls = 1.05", "rcls = 1.55"}, {"rloc = 1.05", "rloc = 1.55"}}));
            run.write("gutz.guz", edited(read_file(example / "gutz.guz"), {{"2          ! spin-orbitals", "4          ! spin-orbitals"},
                                                                             {"2          ! highest", "4          ! highest"}}));
            for (const auto& e : Edits{{"cstate = X@1::1s", "cstate = X@1::1p"}, {"kstates(:) = 1 1", "kstates(:) = 1 1 0 1 1 0"},
                                       {" temp = 0.0002", " temp = 0.000001"}})
                hub_edits.push_back(e);
        } else {
            run.write("gutz.hop", edited(read_file(example / "gutz.hop"), {{"fill = 1.0", "fill = 0.5"}}));
            copy_example_files(run, "tb-gutzwiller", {"gutz.ini", "gutz.guz"});
        }
        run.write("gutz.hub", edited(read_file(example / hub), hub_edits));
        EngineRun zivazo(run, "gutz", "gutz.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::string out = zivazo.out();
        EXPECT_EQ(out.find("Gutzwiller sub fails"), std::string::npos);
        EXPECT_NEAR(first_number_after(out, "* GUTZWILLER BAND ENERGY  =") / (c.pair ? 4.0 : 2.0), c.eps, 1e-12);
        const double r = last_bmas(out);
        EXPECT_NEAR(r * r, c.z, 1e-5);
    }
}

TEST(TightBindingGutzwiller, OneBandOffHalfFillingMeetsTheGutzwillerApproximation) {
    for (const FillingCase& c : {FillingCase{false, "0.3", 0.85942902, -0.01956706342454},
                                 FillingCase{false, "1.0", 0.73503699, -0.01956706342454}})
        expect_gutzwiller_approximation(c);
}

TEST(TightBindingGutzwiller, QuarterFilledPairMeetsTheGutzwillerApproximation) {
    for (const FillingCase& c : {FillingCase{true, "0.3", 0.77690044, -0.027961696675785},
                                 FillingCase{true, "0.6", 0.30422555, -0.027961696675785}})
        expect_gutzwiller_approximation(c);
}

TEST(TightBindingGutzwiller, QuarterFilledPairConvergesAt95PercentOfItsUc) {
    expect_gutzwiller_approximation(FillingCase{true, "0.7012", 0.08687345, -0.027961696675785});
}

// The loop of the first SCF iteration runs out of its four iterations; the
// second SCF iteration's loop starts from its matrices and meets the
// tolerance: the run ends converged (the first loop's line stays in the
// output), on the example's R.
TEST(TightBindingGutzwiller, LaterLoopThatConvergesEndsTheRunConverged) {
    Folder run("tbgutzwillerlater");
    copy_gutz(run, "gutz.hub", {{" ndit = 40", " ndit = 4"}});
    EngineRun zivazo(run, "gutz", "gutz.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("<MIXGUZ>:: The DMFT iterations did not converge in ndit =   4 iterations"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos) << out;
    EXPECT_NEAR(last_bmas(out), 0.86692145, 1e-7);
}

// A tolerance below what the loop can resolve: near the fixed point the
// residual sinks to rounding level, where a Broyden step only amplifies
// noise (BMAS once picked up an imaginary part and the run stopped on a
// non-Hermitian HMAT).  The run now either converges to the same state or
// ends as not converged; it never stops in error nor ends on another R.
TEST(TightBindingGutzwiller, TightToleranceConvergesOrEndsAsNotConverged) {
    const double uc = 16.0 * std::abs(kKineticPerSpin);
    const double z_closed = 1.0 - (kU / uc) * (kU / uc);
    for (const char* hub : {"gutz.hub", "gutz-crf.hub"}) {
        Folder run("tbgutzwillertight");
        copy_gutz(run, hub, {{" epsdmf = 1e-6", " epsdmf = 1e-9"}});
        EngineRun zivazo(run, "gutz", "gutz.ctr");
        const int status = zivazo.wait();
        const std::string out = zivazo.out();
        EXPECT_TRUE(status == 0 || status == 3) << hub << " exit status " << status << out;
        EXPECT_EQ(out.find("NOT HERMITIAN"), std::string::npos) << hub;
        EXPECT_EQ(out.find("Terminated"), std::string::npos) << hub;
        if (status == 0) {
            EXPECT_EQ(out.find("did not converge"), std::string::npos) << hub;
        }
        const double r = last_bmas(out);
        EXPECT_NEAR(r * r, z_closed, 1e-3) << hub;
        EXPECT_NEAR(r, 0.86692145, 1e-7) << hub;  // the example's R at epsdmf = 1e-6 (both roads)
    }
}

// The quasiparticle approximation (kqup = on) of the Matsubara scheme on
// the Gutzwiller state: the tb-gutzwiller run's R, handed to the Hubbard
// model of tb-hubbard1 (the same band and mesh) as its BMAS, makes the
// static slot of the loop the quasiparticle band mu + R^2 (e - mu) of the
// chemical potential mu (the levels of a new HUBFILE start at mu), solved
// with the slave-boson solver (whose BMAS stays finite for the post pass)
// in one DMFT iteration.  The tetrahedron sum of a band scaled by R^2 about
// mu holds the bare band's count at mu, and its DOS at mu is the bare one
// times 1/R^2: at half filling the Brinkman-Rice mass enhancement
// 1/Z = 1 / (1 - (U/U_c)^2).  The post pass of the approximation adds the
// quasiparticle states of every point once, with the loop's static
// weights, so the site holds the loop's count.
std::string quasiparticle_run(const std::string& tag, double r, double mu) {
    Folder run("tbkqup" + tag);
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    run.write("hubbard.ini", edited(read_file(example / "hubbard.ini"),
                                    {{"niter1 = 4", "niter1 = 1"}, {"temp = 0.002", "temp = 0.0002"}}));
    for (const char* name : {"hubbard.str", "hubbard.hop", "hubbard.ctr"}) run.write(name, read_file(example / name));
    std::ostringstream hub;
    hub.precision(17);
    hub << "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n"
        << "<SECTION=MESH>\n nmsb = 40\n temp = 0.0002\n chem = " << mu << "\n kfrm = keep\n kqup = on\n"
        << "<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = X@1::1s\n solver = sunsbmf\n f0 = 0.2\n"
        << " implev = sunlev\n sigmai = sunnimp\n<SECTION=BMAS>\n cState=X@1::1s\n!     s        REAL,Up-Up\n " << r
        << "\n!     s        IMAG,Up-Up\n 0.0\n";
    run.write("hubbard.hub", hub.str());
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    EXPECT_EQ(zivazo.wait(), 3) << tag << zivazo.out();  // one DMFT iteration: not converged
    const std::string out = zivazo.out();
    EXPECT_EQ(out.find("Terminated"), std::string::npos) << tag << out;
    return out;
}

TEST(TightBindingQuasiparticleBands, GutzwillerMassesRenormaliseTheStaticSlotAndThePostPass) {
    Folder guz("tbkqupguz");
    copy_gutz(guz, "gutz.hub");
    EngineRun gutzwiller(guz, "gutz", "gutz.ctr");
    ASSERT_EQ(gutzwiller.wait(), 0) << gutzwiller.out();
    const double r = last_bmas(gutzwiller.out());
    const double z = r * r;
    ASSERT_GT(z, 0.5);
    ASSERT_LT(z, 0.9);

    const double mu = 0.03;
    struct Case {
        const char* tag;
        double r, mu;
    };
    const Case cases[] = {{"bare", 1.0, 0.0}, {"qp", r, 0.0}, {"baremu", 1.0, mu}, {"qpmu", r, mu}};
    double tos[4], dos[4], found[4];
    for (int i = 0; i < 4; ++i) {
        const std::string out = quasiparticle_run(cases[i].tag, cases[i].r, cases[i].mu);
        ASSERT_NE(out.find(" Dmft Iteration   1"), std::string::npos) << out;
        tos[i] = last_number_after(out, " EF,TOS,DOS=", 1);
        dos[i] = last_number_after(out, " EF,TOS,DOS=", 2);
        found[i] = last_number_after(out, " Total valence charge true/found=");
    }
    const double uc = 16.0 * std::abs(kKineticPerSpin);
    EXPECT_NEAR(tos[1], 1.0, 2e-7);
    EXPECT_NEAR(dos[1] / dos[0], 1.0 / (1.0 - (kU / uc) * (kU / uc)), 1e-3);
    EXPECT_GT(tos[3], 1.3);
    for (int i : {1, 3}) {
        SCOPED_TRACE(cases[i].tag);
        EXPECT_NEAR(tos[i], tos[i - 1], 1e-6);
        // To the Fermi smearing, which the scaling leaves as it is.
        EXPECT_NEAR(dos[i] / dos[i - 1], 1.0 / z, 1e-4);
    }
    // The post pass puts the loop's count on the site.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(found[i], tos[i], 1e-5) << cases[i].tag;
}

}  // namespace
