// LDA+DMFT runs of the band mode.  The tight-binding example
// examples/tb-hubbard1: the half-filled one-band Hubbard model with the
// Hubbard-I solver converges to the particle-hole symmetric atom, whose
// self-energy on the Matsubara axis is U/2 + (U/2)^2 / (i w); a run whose
// DMFT loop stops on its iteration limit ends with the not-converged
// status; on the converged self-energy the Green-function and
// hybridisation tasks write their files, which the band workbench reads: the
// particle-hole symmetric model has purely imaginary functions, and the
// hybridisation falls off as the second moment of the band, 6 t^2, over i w.
// The LMTO example examples/nio-hubbard1 keeps its Hubbard-I d8 ions from
// one DMFT iteration to the next.

#include "engine_runs.h"
#include "engine/testing/file_numbers.h"
#include "kernels/list_directed.h"
#include "readers/dos_readers.h"
#include "readers/frs_readers.h"
#include "readers/pdos_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <memory>
#include <regex>
#include <sstream>
#include <tuple>

namespace {

using namespace zivazo_testing;

constexpr double kU = 0.5;  // hubbard.hub: f0

void copy_hubbard(const Folder& run, const Edits& hub_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    for (const char* ext : {"ini", "str", "hop", "ctr"})
        run.write(std::string("hubbard.") + ext, read_file(example / (std::string("hubbard.") + ext)));
    run.write("hubbard.hub", edited(read_file(example / "hubbard.hub"), hub_edits));
}

// The Matsubara frequencies and self-energies of the SIGW section of a
// HUBFILE: "iMsb = n ; wMsb = w" then the real and the imaginary part.
std::vector<std::pair<double, std::complex<double>>> matsubara_sigma(const std::string& text) {
    std::vector<std::pair<double, std::complex<double>>> out;
    const auto begin = text.find("<SECTION=SIGW>"), end = text.find("<SECTION=DELW>");
    std::istringstream in(text.substr(begin, end - begin));
    static const std::regex head(R"(wMsb =\s*([-0-9.E+]+))");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, head)) continue;
        const double w = std::stod(m[1]);
        double re = 0.0, im = 0.0;
        std::getline(in, line);
        in >> re;
        std::getline(in, line);
        std::getline(in, line);
        in >> im;
        out.push_back({w, {re, im}});
    }
    return out;
}

TEST(TightBindingHubbardOne, HalfFilledModelConvergesToTheSymmetricAtom) {
    Folder run("tbhubbard");
    copy_hubbard(run);
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos);
    EXPECT_EQ(out.find("did not converge"), std::string::npos);
    // The band window (2e14 Ry wide) and the DMFT mixing weight (1e10) are
    // printed in full, as is every other number of the listing.
    EXPECT_EQ(overflow_fields(out), std::vector<std::string>{});
    // The atom of the converged cycle: its level -U/2 from the chemical
    // potential U/2, one electron, no charge lost by the lattice.
    const auto last_level = out.rfind("Eloc =");
    ASSERT_NE(last_level, std::string::npos);
    EXPECT_EQ(out.substr(last_level, 18), "Eloc = -0.25000   ");
    EXPECT_NE(out.find(" Total valence charge true/found=     1.00000       1.00000"), std::string::npos);
    {
        std::istringstream count(out.substr(out.rfind(" EF,TOS,DOS=") + 12));
        double ef = 0.0, tos = 0.0, dos = 0.0;
        count >> ef >> tos >> dos;
        EXPECT_EQ(ef, 0.25);
        EXPECT_NEAR(tos, 1.0, 2e-7);
        // The DOS at EF is that of the Hubbard bands, -Im G(i w0) / pi at
        // the first Matsubara point w0 = pi T: with Sigma of the symmetric
        // atom, G(k, i w0) = 1 / (i Gamma - e(k)), Gamma = w0 + U^2 / (4 w0),
        // and -Im G / pi = Gamma / (pi (Gamma^2 + e^2)), both spins, to
        // second order in e over the band's second moment 6 t^2.  The bare
        // band's static DOS (12.2 states/Ry here) is no part of it: EF sits
        // in the gap between the Hubbard bands.
        const double w0 = std::numbers::pi * 0.002, gamma = w0 + kU * kU / (4.0 * w0), t = 0.025;
        EXPECT_NEAR(dos, 2.0 / (std::numbers::pi * gamma) * (1.0 - 6.0 * t * t / (gamma * gamma)), 5e-6);
    }
    // The DMFT energy terms of the last pass: the Hartree term U/4 of half an
    // electron per spin, no double counting, and EintW near the atom's
    // -(U/4) tanh(beta U/4) summed over the mesh's 1025 linear Matsubara
    // frequencies (the sum leaves out U^2 / (8 pi^2 T 1025)).  The hopping
    // moves EintW by about the band's second moment over the gap, of order
    // 1e-3 Ry (a run with t = -0.0005 Ry gives -0.1234543 against -0.1234555).
    {
        const double temp = 0.002;
        const double atom = -kU / 4.0 * std::tanh(kU / (4.0 * temp)) + kU * kU / (8.0 * std::numbers::pi * std::numbers::pi * temp * 1025.0);
        EXPECT_NEAR(last_number_after(out, " EintW,EintS =="), atom, 1.5e-3);
        EXPECT_NEAR(last_number_after(out, " EintW,EintS ==", 1), kU / 4.0, 1e-6);
        EXPECT_EQ(last_number_after(out, " EdbcS,EdbcG =="), 0.0);
        EXPECT_EQ(last_number_after(out, " EdbcS,EdbcG ==", 1), 0.0);
    }

    const auto sigma = matsubara_sigma(read_file(run.path("hubbard.hbr")));
    ASSERT_EQ(sigma.size(), 41u);
    for (const auto& [w, s] : sigma) {
        const std::complex<double> hubbard_one = kU / 2.0 + kU * kU / 4.0 / std::complex<double>(0.0, w);
        // The file holds seven decimals of the self-energy and seven digits of
        // the frequency.
        EXPECT_NEAR(std::abs(s - hubbard_one), 0.0, 1e-7 + 5e-7 * std::abs(hubbard_one)) << w;
    }
}

// Away from half filling (t = -0.03, U = 0.4, 0.8 electrons) the search
// for the chemical potential from U/2 finds mu = -0.0195 Ry, where the
// atom's level lies above mu: the atom holds 0.00012 electrons against the
// lattice's 0.8, a converged cycle that contradicts itself.  The run
// carries on (status 0) and says so, naming the shell and both counts; the
// half-filled example, whose atom and lattice agree, says nothing.
TEST(TightBindingHubbardOne, AConvergedCycleWhoseAtomAndLatticeDisagreeWarns) {
    Folder run("tbhubbarddoped");
    copy_hubbard(run, {{" f0 = 0.5", " f0 = 0.4"}, {" kfrm = keep", " kfrm = find"}, {" chem = 0.25", " chem = 0.2"}});
    run.write("hubbard.hop", edited(read_file(run.path("hubbard.hop")), {{"| -0.025 |", "| -0.03 |"}, {"fill = 1.0", "fill = 0.8"}}));
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos);
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS="), -0.0194494, 2e-7);
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 1), 0.8, 2e-7);
    EXPECT_NE(out.find(" WARNING: The DMFT cycle converged with the impurity solution of shell 1s of atom 1 holding 0.00012"
                       " electrons, the lattice 0.80000."),
              std::string::npos)
        << out;
    EXPECT_EQ(overflow_fields(out), std::vector<std::string>{});

    Folder half("tbhubbardhalf");
    copy_hubbard(half);
    EngineRun symmetric(half, "hubbard", "hubbard.ctr");
    ASSERT_EQ(symmetric.wait(), 0);
    EXPECT_EQ(symmetric.out().find("WARNING"), std::string::npos) << symmetric.out();
}

// ndit = 0 from the converged cycle's HUBFILE (its hbr), under the
// Matsubara and the rational scheme: no iteration and no impurity step, the
// bands of the stored self-energy at the stored chemical potential.  The
// count and the DOS at EF are the full run's to every printed digit, its
// result file the full run's to the last printed digit (the self-energy it
// starts from is stored to seven decimals), and its total energy the full
// run's without the DMFT correction, as the listing says.
TEST(TightBindingHubbardOne, PostPassOnTheStoredSelfEnergy) {
    struct Case {
        const char* name;
        Edits scheme;
        double energy;  // the band energy's agreement
    };
    // The rational scheme's poles enter the bands as stored, to seven
    // decimals: its band energy moves by 2e-8.
    const Case cases[] = {
        {"ima", {}, 1e-11},
        {"rat", {{"scheme = ima-dmft", "scheme = rat-dmft"}, {"solver = sunhub1", "solver = sunirat\n npol = 2\n npld = 2"}},
         1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder full(std::string("tbhubbardfull") + c.name);
        copy_hubbard(full, c.scheme);
        EngineRun first(full, "hubbard", "hubbard.ctr");
        ASSERT_EQ(first.wait(), 0) << first.out();
        const std::string converged = read_file(full.path("hubbard.hbr"));
        Folder post(std::string("tbhubbardpost") + c.name);
        copy_hubbard(post);
        post.write("hubbard.hub", std::regex_replace(converged, std::regex(" ndit =[0-9]+ "), " ndit =0 "));
        EngineRun second(post, "hubbard", "hubbard.ctr");
        ASSERT_EQ(second.wait(), 0) << second.out();
        const std::string a = first.out(), b = second.out();
        EXPECT_EQ(b.find(" Dmft Iteration "), std::string::npos);
        EXPECT_NE(b.find(" <DMFT>:: ndit = 0: the bands and densities of the stored self-energy at chem =   0.2500000;"),
                  std::string::npos)
            << b;
        auto last_line = [](const std::string& text, const std::string& key) {
            const auto at = text.rfind(key);
            return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
        };
        EXPECT_EQ(last_line(b, " EF,TOS,DOS="), last_line(a, " EF,TOS,DOS="));
        EXPECT_NE(last_line(a, " EF,TOS,DOS="), "");
        EXPECT_NEAR(last_number_after(b, "TOTAL   ENERGY  ="),
                    last_number_after(a, "TOTAL   ENERGY  =") - last_number_after(a, "DMFT CORRECTION ="), c.energy);
        // The result files line by line: the same text apart from ndit,
        // numbers within one unit of their seventh decimal.
        std::istringstream x(converged), y(read_file(post.path("hubbard.hbr")));
        std::string lx, ly;
        int lines = 0, moved = 0;
        while (std::getline(x, lx)) {
            ASSERT_TRUE(std::getline(y, ly)) << lines;
            ++lines;
            if (lx.find(" ndit =") == 0 || lx == ly) continue;
            ++moved;
            EXPECT_NEAR(std::stod(ly), std::stod(lx), 1.01e-7) << lx << " / " << ly;
        }
        EXPECT_FALSE(std::getline(y, ly));
        EXPECT_GT(lines, 100);
        EXPECT_LE(moved, 3);
    }
}

// The rational scheme's Fermi-surface sums after its cycle report the norms
// of the Fermi-surface harmonics twice, plain and band-weighted: without the
// susceptibility task the extended s-wave and the constant harmonic, whose
// norm is the density of states at the chemical potential without the spin
// factor.
TEST(TightBindingHubbardOne, RationalSchemeReportsTheHarmonicsNorms) {
    Folder run("tbhubbard_rat");
    copy_hubbard(run, {{"scheme = ima-dmft", "scheme = rat-dmft"}, {"solver = sunhub1", "solver = sunirat\n npol = 2\n npld = 2"}});
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    // Each DMFT step's report (the second iteration's finds the cycle
    // converged) ends with the two sets.
    const std::string title = " Calculated pairing symmetry polynomial norms:";
    const auto second = out.rfind(title);
    ASSERT_NE(second, std::string::npos) << out;
    const auto heading = out.rfind(title, second - 1);
    ASSERT_NE(heading, std::string::npos) << out;
    const std::vector<double> eta = numbers_after(out.substr(heading), " <Eta_av^2>=");
    ASSERT_EQ(eta.size(), 4u) << out.substr(heading);
    const double dos = numbers_after(out.substr(0, heading), " EF,TOS,DOS=", 2).back();
    EXPECT_NEAR(eta[1], 0.5 * dos, 1e-6 * dos) << out;
    // The same harmonics in both sets, the extended s-wave unshifted in the
    // second.
    EXPECT_NE(out.find("; Symmetry=     s(e) ", second), std::string::npos);
    EXPECT_GE(eta[3], 0.0);
}

// The pole table lines of every " Self-Energy Pole Expansion" (SU(N) or
// crystal-field) block of a listing: (position, weight), real parts.
std::vector<std::vector<std::pair<double, double>>> self_energy_poles(const std::string& out) {
    std::vector<std::vector<std::pair<double, double>>> blocks;
    static const std::regex line(R"(^\s+\d+\s+\(\s*([-0-9.E+]+),\s*[-0-9.E+]+\s*\)\s+\(\s*([-0-9.E+]+),)");
    std::istringstream in(out);
    std::string text;
    bool inside = false;
    while (std::getline(in, text)) {
        if (text.find(" Self-Energy Pole Expansion") == 0) {
            blocks.emplace_back();
            inside = true;
            std::getline(in, text);  // the heading
            continue;
        }
        std::smatch m;
        if (inside && std::regex_search(text, m, line)) blocks.back().push_back({std::stod(m[1]), std::stod(m[2])});
        else inside = false;
    }
    return blocks;
}

// The rational scheme on the model, three interactions against what the
// other solvers give on the same lattice: at U = 0 the count and DOS at
// mu of the bare band (the band variant the same line prints); at U = 0.2
// Ry the quasiparticle weight of the stand-alone slave-boson solver on the
// Matsubara axis (its low-frequency step), within 10 %; at U = 0.5 Ry the
// Mott gap of the Hubbard-I atom, whose one pole at mu has the weight
// U^2/4.  Every pole weight of every iteration is causal (not negative).
TEST(TightBindingHubbardOne, RationalSchemeGivesTheBandTheQuasiparticleWeightAndTheMottGap) {
    struct Case {
        const char* tag;
        const char* u;
        const char* chem;
        const char* solver;
    };
    const Case cases[] = {{"rat_u0", "0.0", "0.0", "sunirat"}, {"rat_u02", "0.2", "0.10", "sunirat"},
                          {"rat_u05", "0.5", "0.25", "sunirat"}, {"rat_u05_crf_conj", "0.5", "0.25", "crfirat\n delint = conj"}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.tag);
        Folder run(std::string("tbhubbard_") + t.tag);
        copy_hubbard(run, {{"scheme = ima-dmft", "scheme = rat-dmft"},
                           {"solver = sunhub1", std::string("solver = ") + t.solver + "\n npol = 2\n npld = 2"},
                           {"f0 = 0.5", std::string("f0 = ") + t.u},
                           {"chem = 0.25", std::string("chem = ") + t.chem}});
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::string out = zivazo.out();
        const double u = std::stod(t.u);
        const double tos = last_number_after(out, " EF,TOS,DOS=", 1), dos = last_number_after(out, " EF,TOS,DOS=", 2);
        EXPECT_NEAR(tos, 1.0, 1e-6);
        for (const auto& block : self_energy_poles(out))
            for (const auto& [position, weight] : block) EXPECT_GE(weight, 0.0) << position;
        if (u == 0.0) {
            // The band variant: band states alone, integrated as the band pass does.
            EXPECT_NEAR(dos, last_number_after(out, "Band TOS,DOS=", 1), 1e-5);
            EXPECT_NEAR(dos, 12.2378193, 1e-6);
        } else if (u < 0.3) {
            Folder sb(std::string("tbhubbard_sb_") + t.tag);
            copy_hubbard(sb, {{"solver = sunhub1", "solver = sunsbmf"}, {"f0 = 0.5", std::string("f0 = ") + t.u},
                              {"chem = 0.25", std::string("chem = ") + t.chem}});
            EngineRun alone(sb, "hubbard", "hubbard.ctr");
            // Its loop settles at 3e-6, above the example's epsdmf (status 3).
            const int status = alone.wait();
            ASSERT_TRUE(status == 0 || status == 3) << alone.out();
            const double z_alone = last_number_after(alone.out(), "; Mass =");
            EXPECT_NEAR(z_alone, 0.698, 1e-3);
            EXPECT_NEAR(last_number_after(out, "; Mass ="), z_alone, 0.1 * z_alone);
        } else {
            EXPECT_LT(dos, 0.1);
            const auto blocks = self_energy_poles(out);
            ASSERT_FALSE(blocks.empty()) << out;
            double weight = 0.0;
            for (const auto& [position, w] : blocks.back())
                if (std::abs(position) < 1e-6) weight += w;
            EXPECT_NEAR(weight, u * u / 4.0, 1e-6) << out;
        }
    }
}

// The crystal-field rational solver at T = 0.001 Ry (U = 0.27 Ry, 8^3): its
// slave-boson step does not converge in DMFT iteration 4 on the example's
// nmsb = 40, and the stop names the mesh its sums run over and the keys
// that refine it (with nmsb = 80, or nmsl = 4096, the cycle goes on; at
// T = 0.002 Ry the same mesh serves).
TEST(TightBindingHubbardOne, ASlaveBosonStepThatDoesNotConvergeNamesTheMesh) {
    Folder run("tbhubbardcold");
    copy_hubbard(run, {{"scheme = ima-dmft", "scheme = rat-dmft"},
                       {"solver = sunhub1", "solver = crfirat\n npol = 2\n npld = 2"},
                       {"f0 = 0.5", "f0 = 0.27"},
                       {"chem = 0.25", "chem = 0.135"},
                       {"temp = 0.002", "temp = 0.001"}});
    run.write("hubbard.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1" / "hubbard.ini"),
                                    {{"ndiv(:) = 6 6 6", "ndiv(:) = 8 8 8"}, {"temp = 0.002", "temp = 0.001"}}));
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    EXPECT_EQ(zivazo.wait(), 1);
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("the slave-boson solution did not converge.\nIts frequency sums run over the Matsubara mesh of "
                       "nmsb = 40 (HUBFILE), from 0.3142E-02 to 0.6437E+01 Ry at T = 0.1000E-02 Ry."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("raise nmsb, or nmsl, in HUBFILE's mesh section."), std::string::npos);
}

// The rational scheme at U = 0.27 Ry (0.67 of the Brinkman-Rice U_c) on
// 16^3 points: its low-frequency step solves the slave-boson impurity in
// the hybridisation of its own lattice, whose self-energy has, beside the
// quasiparticle slope, the two poles at +-e.  The numpy oracle
// reference/rational_slave_boson_oracle.py, given the two poles this run
// converges to, solves that impurity independently (the band's density of
// states, 4000 Matsubara frequencies and the tail): Z = 0.62896; the run's
// Mass is 0.62291 (-1.0 %, its 40-point mesh and tetrahedra).  The rational
// self-energy's own slope gives the same Z.  The slave-boson solution of
// the lattice itself (the self-energy (1 - 1/Z) i w; Brinkman-Rice at this
// temperature) is 0.54231 by the same oracle: the scheme's fixed point lies
// 15 % above it by construction, not by a fault of the step.
TEST(TightBindingHubbardOne, RationalSchemeWeightIsTheSlaveBosonOfItsOwnLattice) {
    Folder run("tbhubbardratz");
    copy_hubbard(run, {{"scheme = ima-dmft", "scheme = rat-dmft"},
                       {"solver = sunhub1", "solver = sunirat\n npol = 2\n npld = 2"},
                       {"f0 = 0.5", "f0 = 0.27"},
                       {"chem = 0.25", "chem = 0.135"},
                       {"epsdmf = 1e-8", "epsdmf = 1e-5"}});
    run.write("hubbard.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1" / "hubbard.ini"),
                                    {{"ndiv(:) = 6 6 6", "ndiv(:) = 16 16 16"}}));
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    const int status = zivazo.wait();
    ASSERT_TRUE(status == 0 || status == 3) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_EQ(out.find("The DMFT iterations did not converge"), std::string::npos);
    const double z = last_number_after(out, "; Mass =");
    EXPECT_NEAR(z / 0.62896, 1.0, 0.02) << z;
    // The last pole table: "   p   ( position , im )  ( weight , im )".
    const auto table = out.rfind(" Self-Energy Pole Expansion Results:");
    ASSERT_NE(table, std::string::npos);
    std::istringstream lines(out.substr(out.find('\n', out.find('\n', table) + 1) + 1));
    std::vector<std::pair<double, double>> poles;
    for (std::string line; poles.size() < 2 && std::getline(lines, line);) {
        for (char& ch : line)
            if (ch == '(' || ch == ')' || ch == ',') ch = ' ';
        std::istringstream f(line);
        double p = 0, e = 0, ei = 0, w = 0;
        if (f >> p >> e >> ei >> w) poles.push_back({e, w});
    }
    ASSERT_EQ(poles.size(), 2u);
    double slope = 0.0;
    for (const auto& [position, weight] : poles) {
        EXPECT_NEAR(std::abs(position), 0.10655, 1e-3);  // the poles given to the oracle
        EXPECT_NEAR(weight, 0.0034361, 1e-5);
        slope += weight / (position * position);
    }
    EXPECT_NEAR(1.0 / (1.0 + slope), z, 1e-3);
    EXPECT_GT(z, 1.1 * 0.54231);
}

TEST(TightBindingHubbardOne, AnUnconvergedDmftLoopIsReportedAndEndsTheRunAsNotConverged) {
    Folder run("tbhubbardlimit");
    // The Hubbard-I self-energy of fixed levels is the same in every
    // iteration, so only a damped first step leaves the loop unconverged at
    // its limit.
    copy_hubbard(run, {{" ndit = 40", " ndit = 2\n admix1 = 0.5"}, {" chem = 0.25", " chem = 0.2"}});
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    EXPECT_EQ(zivazo.wait(), 3) << zivazo.out();
    EXPECT_NE(zivazo.out().find("<MIXSIG>:: The DMFT iterations did not converge in ndit =   2 iterations"),
              std::string::npos)
        << zivazo.out();
    // The later loops converge and the run ends on the total energy; its last
    // line before the stop line says why the status is 3.
    const std::string out = zivazo.out();
    EXPECT_NE(out.find(" Total energy convergence reached"), std::string::npos) << out;
    const auto stop_line = out.rfind(" ZIVAZO stopped.");
    ASSERT_NE(stop_line, std::string::npos) << out;
    const auto last = out.rfind('\n', out.rfind('\n', stop_line) - 1);
    EXPECT_EQ(out.substr(last + 1, out.rfind('\n', stop_line) - last - 1),
              " Status 3: a DMFT loop of this run ended on its bound ndit (HUBFILE) unconverged.");
}

// A stored self-energy with one value no cycle can take (the imaginary part
// at the first Matsubara frequency of the converged cycle) stops the next
// run at the read with status 1, naming the file, and leaves HUBFILE as it
// was.
TEST(TightBindingHubbardOne, StoredSelfEnergiesAndLoopBoundsThatCannotRunAreRefusedAtTheRead) {
    Folder run("tbhubbardbad");
    copy_hubbard(run);
    EngineRun first(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(first.wait(), 0) << first.out();
    const std::string converged = read_file(run.path("hubbard.hbr"));
    const auto sigw = converged.find("<SECTION=SIGW>");
    ASSERT_NE(sigw, std::string::npos);
    const auto value = converged.find(" -9.9471839 ", sigw);
    ASSERT_NE(value, std::string::npos);
    const int line = 1 + static_cast<int>(std::count(converged.begin(), converged.begin() + static_cast<std::ptrdiff_t>(value), '\n'));
    struct Case {
        std::string hub, said;
    };
    auto with_value = [&](const std::string& v) {
        std::string text = converged;
        text.replace(value, 12, " " + v + " ");
        return text;
    };
    const std::string at = "HUBFILE hubbard.hub, section SIGW, line " + std::to_string(line) + ": the value ";
    const Case cases[] = {
        {with_value("nan"), at + "NaN is not a finite number"},
        {with_value("inf"), at + "Infinity is not a finite number"},
        {with_value("1e308"), "is not a finite number below 1e10 in magnitude"},
    };
    for (const Case& c : cases) {
        run.write("hubbard.hub", c.hub);
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        EXPECT_EQ(zivazo.wait(), 1) << c.said << "\n" << zivazo.out();
        EXPECT_NE(zivazo.out().find(c.said), std::string::npos) << c.said << "\n" << zivazo.out();
        EXPECT_EQ(read_file(run.path("hubbard.hub")), c.hub) << c.said;
    }
}

// The points of an image's lines are sized before they are made: a division
// count whose points the run cannot hold is refused naming the file and the
// key.  Under an 8 GB address-space limit, 1.5e8 divisions take 3.6 GB as
// one line and 10.8 GB along the three lines (on a machine with less memory
// free the one line is refused, in the same words).
TEST(TightBindingHubbardOne, ImageLinesBeyondTheMemoryAreRefused) {
    Folder run("tbhubbardimgmemory");
    copy_hubbard(run);
    {
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    }
    run.write("hubbard.hub", read_file(run.path("hubbard.hbr")));
    const std::string task =
        "<FILE=IMGFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = dirs\n ndivdir = 150000000\n fatdata = none\n"
        "<SECTION=DIRS>\n 3\n G-X\n 0.0, 0.0, 0.0,   0.5, 0.0, 0.0\n X-M\n 0.5, 0.0, 0.0,   0.5, 0.5, 0.0\n"
        " M-R\n 0.5, 0.5, 0.0,   0.5, 0.5, 0.5\n";
    run.write("hubbard.img", task);
    run.write("task.ctr", "hubbard\nini+str+hop+hub\nimg\n");
    std::unique_ptr<EngineRun> image;
    {
        const AddressSpaceLimit limit(rlim_t{8} << 30);
        image = std::make_unique<EngineRun>(run, "hubbard", "task.ctr");
    }
    EXPECT_EQ(image->wait(), 1) << image->out();
    EXPECT_NE(image->out().find("ndivdir = 150000000 in hubbard.img would need"), std::string::npos)
        << image->out();
    EXPECT_EQ(read_file(run.path("hubbard.img")), task);
}

// The Matsubara frequency, the two functions of one GRF or HYB data block.
struct GreenLine {
    double w = 0.0;
    std::complex<double> value;
};

std::vector<GreenLine> green_lines(const std::string& path) {
    namespace rd = nalbora::readers;
    rd::ResultFile file(path);
    rd::DosHead head = rd::read_dos_head(file);
    rd::read_orbital_tables(file, head);
    EXPECT_EQ(head.natom, 1);
    EXPECT_EQ(head.nspin, 1);
    std::vector<GreenLine> out;
    for (int i = 0; i <= head.nenrdos; ++i) {
        GreenLine g;
        {
            rd::Statement st(file);
            g.w = st.real("frequency");
            st.real("zero");
            st.real("trace");
        }
        rd::Statement st(file);
        g.value = st.complex("the s block");
        out.push_back(g);
    }
    EXPECT_TRUE(file.at_end());
    return out;
}

TEST(TightBindingHubbardOne, GreenFunctionAndHybridisationTasksOfTheConvergedCycle) {
    Folder run("tbhubbardgrf");
    copy_hubbard(run);
    {
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    }
    // The converged result copy is the HUBFILE of the task run.
    run.write("hubbard.hub", read_file(run.path("hubbard.hbr")));
    for (const char* kind : {"GRF", "HYB"})
        run.write(std::string("hubbard.") + (kind[0] == 'G' ? "grf" : "hyb"),
                  std::string("<FILE=") + kind + "FILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n");
    run.write("task.ctr", "hubbard\nini+str+hop+hub\ngrf+hyb\n");
    EngineRun tasks(run, "hubbard", "task.ctr");
    ASSERT_EQ(tasks.wait(), 0) << tasks.out();
    const auto green = green_lines(run.path("hubbard.grf"));
    const auto hyb = green_lines(run.path("hubbard.hyb"));
    ASSERT_EQ(green.size(), 41u);
    ASSERT_EQ(hyb.size(), 41u);
    for (std::size_t i = 0; i < green.size(); ++i) {
        EXPECT_NEAR(green[i].value.real(), 0.0, 1e-7) << green[i].w;
        EXPECT_LT(green[i].value.imag(), 0.0);
        EXPECT_NEAR(hyb[i].value.real(), 0.0, 1e-7) << hyb[i].w;
    }
    // At the last point G = 1 / (i w) and Delta = 6 t^2 / (i w), the second
    // moment of the linearly interpolated band on the 6 x 6 x 6 mesh
    // falling short of 6 t^2 by the mesh error (h^2: 4.5 % at 12 x 12 x 12).
    const GreenLine& g = green.back();
    EXPECT_NEAR(g.value.imag() * g.w, -1.0, 1e-3);
    const GreenLine& d = hyb.back();
    const double t = -0.025;
    EXPECT_NEAR(-d.value.imag() * d.w / (6.0 * t * t), 1.0, 0.2);
}

// The spectral images of the converged cycle along Gamma-X-M-R: on the
// Matsubara axis A(k, i w) = -Im G(k, i w) / pi of the two Hubbard bands,
// G = sum over +- of w+- / (i w - x+-), x+- = (e +- sqrt(e^2 + U^2)) / 2,
// w+- = (1 +- e / sqrt(e^2 + U^2)) / 2, e(k) the band of the model.
TEST(TightBindingHubbardOne, SpectralImagesFollowTheTwoHubbardBands) {
    Folder run("tbhubbardimg");
    copy_hubbard(run);
    {
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    }
    run.write("hubbard.hub", read_file(run.path("hubbard.hbr")));
    run.write("hubbard.img",
              "<FILE=IMGFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = dirs\n ndivdir = 4\n poldata = true\n"
              " srfdata = true\n mapdata = true\n widdata = true\n fatdata = none\n damimg = 0.0\n"
              "<SECTION=DIRS>\n 3\n G-X\n 0.0, 0.0, 0.0,   0.5, 0.0, 0.0\n X-M\n 0.5, 0.0, 0.0,   0.5, 0.5, 0.0\n"
              " M-R\n 0.5, 0.5, 0.0,   0.5, 0.5, 0.5\n");
    run.write("task.ctr", "hubbard\nini+str+hop+hub\nimg\n");
    EngineRun image(run, "hubbard", "task.ctr");
    ASSERT_EQ(image.wait(), 0) << image.out();
    const std::string text = read_file(run.path("hubbard.img"));
    for (const char* section : {"<SECTION=DATA>", "<SECTION=ISRF>", "<SECTION=WIDH>", "<SECTION=CMAP>"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    // The path points: four divisions of each line, the start of a later
    // line being the end of the one before.
    std::vector<std::array<double, 3>> path;
    const std::array<std::array<double, 3>, 4> corner{{{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0.5}}};
    for (int p = 0; p < 3; ++p)
        for (int i = p == 0 ? 0 : 1; i <= 4; ++i) {
            std::array<double, 3> k{};
            for (int x = 0; x < 3; ++x) k[x] = corner[p][x] + 0.25 * i * (corner[p + 1][x] - corner[p][x]);
            path.push_back(k);
        }
    const std::vector<double> w = [&] {
        std::vector<double> out;
        for (const auto& [wn, s] : matsubara_sigma(read_file(run.path("hubbard.hub")))) out.push_back(wn);
        return out;
    }();
    std::istringstream in(text.substr(text.find("<SECTION=ISRF>")));
    std::string line;
    std::getline(in, line);
    for (int h = 0; h < 4; ++h) std::getline(in, line);
    const double t = -0.025, tp = 2.0 * 3.141592653589793;
    int rows = 0;
    for (const auto& k : path) {
        const double e = 2.0 * t * (std::cos(tp * k[0]) + std::cos(tp * k[1]) + std::cos(tp * k[2]));
        const double r = std::sqrt(e * e + kU * kU);
        for (double wn : w) {
            double s = 0.0, re = 0.0, a = 0.0;
            in >> s >> re >> a;
            const std::complex<double> z(0.0, wn);
            const std::complex<double> g = 0.5 * (1.0 + e / r) / (z - 0.5 * (e + r)) + 0.5 * (1.0 - e / r) / (z - 0.5 * (e - r));
            const double closed = -g.imag() / 3.141592653589793;
            EXPECT_NEAR(a, closed, 1e-7 + 1e-5 * closed) << "k " << k[0] << " " << k[1] << " " << k[2] << " w " << wn;
            EXPECT_EQ(re, 0.0);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 13 * 41);
}

// Every number of the data part of a task file (complex values as two),
// the header record's chemical potential left out: the passes write the
// level they stand on, which need not be the same.
// Only the reals are taken (the counts of the header are integers), up to
// the next section.
std::vector<double> data_numbers(const std::string& path) {
    const std::string text = read_file(path);
    const auto at = text.find("<SECTION=DATA>");
    EXPECT_NE(at, std::string::npos) << path;
    const auto end = at == std::string::npos ? at : text.find("<SECTION=", at + 1);
    std::istringstream in(at == std::string::npos ? std::string() : text.substr(at, end == std::string::npos ? end : end - at));
    std::string line;
    std::getline(in, line);
    std::vector<double> v;
    static const std::regex number(R"([-+]?[0-9]+\.[0-9]*(E[-+]?[0-9]+)?)");
    bool header = true;
    while (std::getline(in, line)) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it) {
            // The first real of the file is the header's chemical potential.
            if (header) {
                header = false;
                continue;
            }
            v.push_back(std::stod(it->str()));
        }
    }
    return v;
}

void expect_same_numbers(const std::vector<double>& a, const std::vector<double>& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "number " << i;
}

// Without interaction (f0 = 0, so the Hubbard-I self-energy vanishes) the
// DMFT pass's fat bands are the band pass's: the same energies and orbital
// characters at every point.  Its DOSFILE counts the model's one band: half
// of the two states below the centre of the symmetric band, all of them
// above it, the density symmetric about the centre, and the partial density
// of the one orbital the whole of it, as the band workbench reads it back.
TEST(TightBindingHubbardOne, WithoutInteractionTheDmftTaskFilesAreThoseOfTheBandPass) {
    const Edits free_model{{"f0 = 0.5", "f0 = 0.0"}, {"chem = 0.25", "chem = 0.0"}};
    const std::string fat = "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                            " fatdata = true\n winbot = 1.0\n wintop = 1.0\n";
    auto run_fat = [&](const std::string& folder, const std::string& inputs) {
        Folder run(folder);
        copy_hubbard(run, free_model);
        run.write("hubbard.fat", fat);
        run.write("task.ctr", "hubbard\n" + inputs + "\nfat\n");
        EngineRun zivazo(run, "hubbard", "task.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        if (inputs.find("hub") != std::string::npos) {
            EXPECT_NE(zivazo.out().find(" Dmft Iteration   1"), std::string::npos);
        }
        return data_numbers(run.path("hubbard.fat"));
    };
    const auto band = run_fat("tbfatband", "ini+str+hop"), dmft = run_fat("tbfatdmft", "ini+str+hop+hub");
    EXPECT_GT(band.size(), 216u * 5);
    expect_same_numbers(dmft, band, 1e-12);

    Folder run("tbdosdmft");
    copy_hubbard(run, free_model);
    run.write("hubbard.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                             " fatdata = true\n nenrdos = 10\n emindos = -0.2\n emaxdos = 0.2\n");
    run.write("task.ctr", "hubbard\nini+str+hop+hub\ndos\n");
    EngineRun zivazo(run, "hubbard", "task.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_EQ(numbers_after(zivazo.out(), " EF,TOS,DOS=").size(), 11u);  // one count per mesh energy
    namespace rd = nalbora::readers;
    const int n = 11;
    std::vector<double> e(n), tos(2 * n), dos(2 * n), pdos(n);
    std::vector<int> selection(16, 0);
    selection[0] = 1;  // the s orbital
    const std::vector<double> direction = {0, 0, 1}, angles = {0.0};
    const std::vector<int> inversion = {0};
    int natom = 0, error = 0;
    std::string why;
    rd::VIZ_PDOS({direction, angles, inversion}, natom, e, tos, dos, pdos, 0, n - 1, selection, 3, 1, error,
                 run.path("hubbard.dos"), &why);
    ASSERT_EQ(error, 0) << why;
    EXPECT_NEAR(e[5], 0.0, 1e-12);
    EXPECT_NEAR(tos[0], 0.0, 1e-12);
    EXPECT_NEAR(tos[5], 1.0, 1e-6);
    EXPECT_NEAR(tos[n - 1], 2.0, 1e-12);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(dos[i], dos[n - 1 - i], 1e-5) << e[i];
        EXPECT_NEAR(tos[i] + tos[n - 1 - i], 2.0, 1e-6) << e[i];
        EXPECT_NEAR(pdos[i], dos[i], 1e-9 * (1.0 + dos[i])) << e[i];
    }

    // The band step's own DOSFILE and FRSFILE (the run without HUBFILE)
    // are the DMFT pass's, partial densities and band velocities included.
    const std::map<std::string, std::string> tasks = {
        {"dos", "<FILE=DOSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                    " fatdata = true\n nenrdos = 10\n emindos = -0.2\n emaxdos = 0.2\n"},
        {"frs", "<FILE=FRSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                " vecdata = evel\n winbot = 1.0\n wintop = 1.0\n"}};
    for (const auto& [task, text] : tasks) {
        SCOPED_TRACE(task);
        auto run_task = [&, task = task, text = text](const std::string& inputs) {
            Folder folder("tbtask" + task);
            copy_hubbard(folder, free_model);
            folder.write("hubbard." + task, text);
            folder.write("task.ctr", "hubbard\n" + inputs + "\n" + task + "\n");
            EngineRun r(folder, "hubbard", "task.ctr");
            EXPECT_EQ(r.wait(), 0) << r.out();
            return data_numbers(folder.path("hubbard." + task));
        };
        const auto plain = run_task("ini+str+hop"), with_dmft = run_task("ini+str+hop+hub");
        EXPECT_GT(plain.size(), 40u);
        expect_same_numbers(with_dmft, plain, 1e-9);
    }
}

// The Kane-Mele model (examples/tb-kanemele: spin-orbit and Rashba
// couplings, norbs = 2) with a vanishing interaction on one site's s
// orbital: the DMFT pass's FRSFILE with vecdata = spin holds the band
// step's energies and spin fields at every point of the mesh.
TEST(TightBindingHubbardOne, WithoutInteractionTheDmftSpinFieldsAreThoseOfTheBandStep) {
    namespace rd = nalbora::readers;
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-kanemele";
    auto run_frs = [&](const std::string& folder, const std::string& inputs) {
        Folder run(folder);
        run.write("kanemele.ini", edited(read_file(example / "kanemele.ini"), {{"chem = 0.0", "chem = 0.0\ntemp = 0.002"}}));
        for (const char* ext : {"str", "hop"})
            run.write(std::string("kanemele.") + ext, read_file(example / (std::string("kanemele.") + ext)));
        run.write("kanemele.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n"
                                  "<SECTION=MESH>\n nmsb = 20\n temp = 0.002\n chem = 0.0\n kfrm = keep\n"
                                  "<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = C@1::2s\n solver = sunhub1\n"
                                  " f0 = 0.0\n implev = sunlev\n sigmai = sunnimp\n");
        run.write("kanemele.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 1\n"
                                  " vecdata = spin\n winbot = 1.0\n wintop = 1.0\n");
        run.write("task.ctr", "kanemele\n" + inputs + "\nfrs\n");
        EngineRun zivazo(run, "kanemele", "task.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        if (inputs.find("hub") != std::string::npos) {
            EXPECT_NE(zivazo.out().find(" Dmft Iteration   1"), std::string::npos) << zivazo.out();
        }
        rd::ResultFile file(run.path("kanemele.frs"));
        return rd::read_frs(file, true);
    };
    const rd::FrsGrid band = run_frs("tbspinband", "ini+str+hop"), dmft = run_frs("tbspindmft", "ini+str+hop+hub");
    ASSERT_EQ(band.nbnd * band.nspin, 4);
    ASSERT_EQ(dmft.nbnd, band.nbnd);
    ASSERT_EQ(dmft.nspin, band.nspin);
    ASSERT_EQ(dmft.points(), band.points());
    ASSERT_EQ(dmft.energies.size(), band.energies.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < band.energies.size(); ++i) {
        EXPECT_NEAR(dmft.energies[i], band.energies[i], 1e-9) << i;
        for (std::size_t c = 0; c < 3; ++c) {
            ASSERT_EQ(dmft.vectors[c].size(), band.vectors[c].size());
            if (band.vectors[c].size() <= i) continue;
            EXPECT_NEAR(dmft.vectors[c][i], band.vectors[c][i], 1e-9) << c << " " << i;
            largest = std::max(largest, std::abs(band.vectors[c][i]));
        }
    }
    // The couplings polarise the bands: the fields compared are not zeros.
    EXPECT_GT(largest, 0.1);
}

// The eigenvector files of the tight-binding DMFT pass without interaction
// (Hubbard-I with f0 = 0): one record a point and frequency slot, the right
// orbital components of every state, then the conjugate-left ones.  With
// the self-energy zero every state is the band step's own, so the right
// half of every record is the band step's record of the point and the left
// half its conjugate.  Graphene (two bands, one spin) and the Kane-Mele
// model (spin-orbit coupling: both orbital spins of each state) run to bands
// only and write the files from the iteration's pass; the half-filled
// Hubbard model runs to self-consistency and writes them from the post pass.
TEST(TightBindingHubbardOne, WithoutInteractionTheDmftEigenvectorFilesAreThoseOfTheBandStep) {
    using cplx = std::complex<double>;
    struct Case {
        const char* folder;
        const char* project;
        const char* cstate;
        std::size_t values;  // complex values of the band step's record of a point
    };
    const std::string free_hub = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n"
                                 "<SECTION=MESH>\n nmsb = 10\n temp = 0.002\n chem = 0.0\n kfrm = keep\n"
                                 "<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = CSTATE\n solver = sunhub1\n"
                                 " f0 = 0.0\n implev = sunlev\n sigmai = sunnimp\n";
    for (const Case& c : {Case{"tb-graphene", "graphene", "C@1::2s", 2 * 2}, Case{"tb-kanemele", "kanemele", "C@1::2s", 4 * 4},
                          Case{"tb-hubbard1", "hubbard", "X@1::1s", 1}}) {
        SCOPED_TRACE(c.project);
        const std::string p = c.project;
        auto run_model = [&](bool dmft) {
            auto run = std::make_unique<Folder>(std::string(dmft ? "tbpsidmft" : "tbpsiband") + p);
            const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / c.folder;
            for (const char* ext : {"str", "hop"}) run->write(p + "." + ext, read_file(example / (p + "." + ext)));
            // The band step's temperature is the HUBFILE's.
            const std::string ini = read_file(example / (p + ".ini"));
            run->write(p + ".ini", ini.find("temp = ") != std::string::npos ? ini : edited(ini, {{"chem = 0.0", "chem = 0.0\ntemp = 0.002"}}));
            run->write(p + ".hub", edited(free_hub, {{"CSTATE", c.cstate}}));
            run->write("task.ctr", p + "\nini+str+hop" + (dmft ? "+hub" : "") + "\npsi+psk\n");
            EngineRun zivazo(*run, p, "task.ctr");
            EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
            if (dmft) {
                EXPECT_NE(zivazo.out().find(" Dmft Iteration   1"), std::string::npos) << zivazo.out();
            }
            return run;
        };
        auto values = [](const std::string& bytes) {
            std::vector<cplx> v(bytes.size() / sizeof(cplx));
            std::memcpy(v.data(), bytes.data(), v.size() * sizeof(cplx));
            return v;
        };
        const auto band_run = run_model(false), dmft_run = run_model(true);
        const std::vector<cplx> band = values(read_file(band_run->path(p + ".psk")));
        const std::vector<cplx> states = values(read_file(dmft_run->path(p + ".psk")));
        EXPECT_EQ(read_file(dmft_run->path(p + ".psi")), read_file(dmft_run->path(p + ".psk")));
        const std::size_t record = c.values, nk = band.size() / record;
        ASSERT_GT(nk, 0u);
        ASSERT_EQ(band.size(), nk * record);
        ASSERT_EQ(states.size() % (2 * record * nk), 0u);
        EXPECT_EQ(states.size() / (2 * record * nk), 10u + 2u) << "a record a point at every slot of the 10-point mesh and the two ends";
        double worst = 0.0;
        for (std::size_t r = 0; r < states.size() / (2 * record); ++r)
            for (std::size_t i = 0; i < record; ++i) {
                const cplx b = band[(r % nk) * record + i];
                worst = std::max({worst, std::abs(states[2 * r * record + i] - b),
                                  std::abs(states[(2 * r + 1) * record + i] - std::conj(b))});
            }
        EXPECT_LT(worst, 1e-10);
    }
}

// The doubles of a binary record file.
std::vector<double> file_numbers_raw(const std::string& bytes) {
    std::vector<double> v(bytes.size() / sizeof(double));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
    return v;
}

// The Gutzwiller post pass of the tight-binding loop writes its
// quasiparticle states in the band step's layout, the orbital components of
// every state, a record a point.  Without interaction and with unit masses
// (graphene, ndit = 0: straight to the post pass) they are the band step's
// states, so the files are the band step's.
TEST(TightBindingGutzwiller, WithoutInteractionTheEigenvectorFilesAreThoseOfTheBandStep) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-graphene";
    auto run_graphene = [&](bool guz) {
        auto run = std::make_unique<Folder>(guz ? "tbpsiguz" : "tbpsibandguz");
        for (const char* ext : {"str", "hop"}) run->write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
        run->write("graphene.ini", edited(read_file(example / "graphene.ini"), {{"chem = 0.0", "chem = 0.0\ntemp = 0.002"}}));
        run->write("graphene.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = guz-dmft\n ncrl = 1\n"
                                   "<SECTION=MESH>\n temp = 0.002\n chem = 0.0\n kfrm = keep\n<SECTION=ITER>\n ndit = 0\n"
                                   "<SECTION=CORR>\n cstate = C@1::2s\n solver = guz_sun\n f0 = 0.0\n dcount = u(ns-a)\n"
                                   " aconst = 0.5\n kstates(:) = 1 1\n <SUBSECTION=INFO>\n guzfile=graphene.guz\n");
        run->write("graphene.guz", read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller" / "gutz.guz"));
        run->write("task.ctr", std::string("graphene\nini+str+hop") + (guz ? "+hub" : "") + "\npsi+psk\n");
        EngineRun zivazo(*run, "graphene", "task.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        return run;
    };
    const auto band = run_graphene(false), guz = run_graphene(true);
    const std::vector<double> b = file_numbers_raw(read_file(band->path("graphene.psk")));
    const std::vector<double> q = file_numbers_raw(read_file(guz->path("graphene.psk")));
    EXPECT_EQ(read_file(guz->path("graphene.psi")), read_file(guz->path("graphene.psk")));
    ASSERT_GT(b.size(), 0u);
    ASSERT_EQ(q.size(), b.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) worst = std::max(worst, std::abs(q[i] - b[i]));
    EXPECT_LT(worst, 1e-10);
}

// The copper example with one tail energy and a coarse mesh, in the
// atomic-sphere and in the plane-wave method: the LMTO loop's DMFT step with
// a vanishing interaction (Hubbard-I with f0 = 0 on the 3d shell) must give
// the band pass back.  Its post pass sums the valence panel from the lattice
// Green function, in the spheres and, with plane waves, in the interstitial
// (the smooth density and, keyt on, the sums of the higher plane waves);
// with no self-energy every state enters with its band-pass weight, so the
// band energy and the density of the iteration (its total energy, its
// self-consistency figure and the whole SCFFILE, the mixed density and the
// level) are those of the run without HUBFILE, and the chemical potential is
// the band pass's Fermi level.
// Both methods also run spin-polarised, where the band pass's own sums need
// the wider window of a Fermi level inside the spin-down d band.
const Edits kCopperOneTail{{"niter1 = 30", "niter1 = 1"},
                           {"nkap = 2", "nkap = 1"},
                           {"ek(:) = (-0.1,0.0) (-1.0,0.0)", "ek(:) = (-0.1,0.0)"},
                           {"lmaxv = 6\nlmaxt = 6", "lmaxv = 4\nlmaxt = 3"},
                           {"mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1", "mqn(:) = 4 4 3\nbas(:) = 1 1 1"},
                           {"bzint = Ttrs", "bzint = Ttrs\ntemp = 0.002"},
                           {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}};

Edits with(Edits e, const Edits& more) {
    e.insert(e.end(), more.begin(), more.end());
    return e;
}

const Edits kCopperAsa =
    with({{"fulpot = PLW", "fulpot = ASA\novrmat = asas"}}, with(kCopperOneTail, {{"nfft(:) = 24 24 24\n", ""}, {"keyt = on\n", ""}}));
// The plane-wave method keeps the example's FFT mesh and its unit-19 sums of
// the higher plane waves (keyt on).
const Edits kCopperPlw = kCopperOneTail;
// Spin-polarised, started from the free atoms with the initial splitting:
// the Fermi level lies in the spin-down d band, so the window the band pass
// makes from the electron count (three filled bands) takes a partly filled
// band as filled and its sums must be made again with the wider window.
const Edits kCopperAsaSpins = with(kCopperAsa, {{"nspin = 1", "nspin = 2"}});
const Edits kCopperPlwSpins = with(kCopperPlw, {{"nspin = 1", "nspin = 2"}});

const std::string kCopperFreeHub = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ima-dmft\n ncrl = 1\n"
                                   "<SECTION=MESH>\n nmsb = 20\n temp = 0.002\n kfrm = find\n<SECTION=ITER>\n ndit = 1\n"
                                   "<SECTION=CORR>\n cstate = Cu@1::3d\n solver = sunhub1\n f0 = 0.0\n"
                                   " implev = sunlev\n sigmai = sunnimp\n";

using engine::testing::file_numbers;

// A weights mesh finer than the valence mesh (INIFILE ndiw(:)) needs the
// poles of its own points from POLFILE, which only a task file names: without
// it the DMFT step stops before its first iteration, naming both meshes, in
// the tight-binding loop and in the LMTO loop.
TEST(DmftWeightsMesh, AFinerWeightsMeshWithoutPolfileStopsTheStep) {
    struct Case {
        const char* what;
        std::function<void(const Folder&)> set_up;
        const char* project;
        const char* points;
    };
    const Case cases[] = {
        {"tight binding",
         [](const Folder& run) {
             copy_hubbard(run);
             run.write("hubbard.ini", edited(read_file(run.path("hubbard.ini")), {{"ndiv(:) = 6 6 6", "ndiv(:) = 3 3 3\nndiw(:) = 6"}}));
         },
         "hubbard", "the weights mesh has 20 points"},
        {"LMTO, atomic spheres",
         [](const Folder& run) {
             copy_example(run, "cu", with(kCopperAsa, {{"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4\nndiw(:) = 8"}}));
             run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
             run.write("cu.hub", kCopperFreeHub);
         },
         "cu", "the weights mesh has 29 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder run("dmftweights");
        c.set_up(run);
        EngineRun zivazo(run, c.project, std::string(c.project) + ".ctr");
        EXPECT_EQ(zivazo.wait(), 1) << zivazo.out();
        const std::string out = zivazo.out();
        EXPECT_NE(out.find("ndiw(:) must equal ndiv(:) for DMFT without POLFILE"), std::string::npos) << out;
        EXPECT_NE(out.find(c.points), std::string::npos) << out;
        EXPECT_NE(out.find("Name the poles on its points in POLFILE"), std::string::npos) << out;
        EXPECT_EQ(out.find(" Dmft Iteration"), std::string::npos) << out;
    }
}

// One iteration of copper's band pass with `edits` (exit 3: one iteration
// is not converged): its listing, SCFFILE's numbers and the Fermi level that
// ends SCFFILE, written with every digit.  The DMFT search stops once the
// count is within 1e-5 electrons, a level some 1e-6 Ry off the band pass's;
// started at the band pass's level (INIFILE chem) its first count is within
// that, and the level is kept.
struct CopperBandPass {
    std::string out;
    std::vector<double> scf;
    std::string level;
};
CopperBandPass copper_band_pass(const std::string& tag, const Edits& edits) {
    Folder run(tag);
    copy_example(run, "cu", edits);
    EngineRun engine(run, "cu", "cu.ctr");
    EXPECT_EQ(engine.wait(), 3) << engine.out();
    CopperBandPass pass{engine.out(), file_numbers(run.path("cu.scf")), {}};
    std::ostringstream level;
    level.precision(17);
    if (!pass.scf.empty()) level << pass.scf.back();
    pass.level = level.str();
    return pass;
}

// One DMFT iteration on copper with `edits` and HUBFILE `hub`, started at
// the band pass's level: its listing and SCFFILE's numbers.
struct CopperDmftRun {
    std::string out;
    std::vector<double> scf;
};
CopperDmftRun copper_dmft_run(const std::string& tag, const Edits& edits, const CopperBandPass& pass, const std::string& hub) {
    Folder run(tag);
    copy_example(run, "cu", with(edits, {{"kfrm = find", "kfrm = find\nchem = " + pass.level}}));
    run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
    run.write("cu.hub", hub);
    EngineRun engine(run, "cu", "cu.ctr");
    EXPECT_EQ(engine.wait(), 3) << engine.out();
    return {engine.out(), file_numbers(run.path("cu.scf"))};
}

// The DMFT run gives the band pass back: its level, band and total energy,
// density residual and every number of SCFFILE within 1e-9.
void expect_the_band_pass_back(const CopperDmftRun& dmft, const CopperBandPass& lda) {
    ASSERT_NE(dmft.out.find(" Dmft Iteration   1"), std::string::npos) << dmft.out;
    EXPECT_NEAR(last_number_after(dmft.out, " EF,TOS,DOS="), last_number_after(lda.out, " EF,TOS,DOS=="), 1e-9);
    for (const char* line : {"*       BAND ENERGY     =", "*       TOTAL ENERGY    =", "Charge Density Self-Consistency="})
        EXPECT_NEAR(last_number_after(dmft.out, line), last_number_after(lda.out, line), 1e-9) << line;
    ASSERT_FALSE(lda.scf.empty());
    ASSERT_EQ(dmft.scf.size(), lda.scf.size());
    std::size_t worst = 0;
    for (std::size_t i = 0; i < lda.scf.size(); ++i)
        if (std::abs(dmft.scf[i] - lda.scf[i]) > std::abs(dmft.scf[worst] - lda.scf[worst])) worst = i;
    EXPECT_NEAR(dmft.scf[worst], lda.scf[worst], 1e-9) << "SCFFILE number " << worst << " of " << lda.scf.size();
}

TEST(LmtoDmft, WithoutInteractionTheDmftPassGivesTheBandPassBack) {
    const std::pair<const char*, const Edits*> methods[] = {
        {"asa", &kCopperAsa}, {"plw", &kCopperPlw}, {"asa-nspin2", &kCopperAsaSpins}, {"plw-nspin2", &kCopperPlwSpins}};
    for (const auto& [method, edits] : methods) {
        SCOPED_TRACE(method);
        const CopperBandPass lda = copper_band_pass(std::string("culda") + method, *edits);
        const CopperDmftRun dmft = copper_dmft_run(std::string("cudmft") + method, *edits, lda, kCopperFreeHub);
        expect_the_band_pass_back(dmft, lda);
        if (!dmft.scf.empty() && !lda.scf.empty()) {
            EXPECT_EQ(dmft.scf.back(), lda.scf.back());  // the level
        }
    }
}

// The quasiparticle approximation (kqup = on) on the same shell without
// interaction, with the slave-boson solver (whose masses stay finite): the
// static slot of the loop and the post pass hold the quasiparticle bands
// of BMAS = 1, the band pass's bands, so the post pass's band sums (in the
// spheres and, with plane waves, in the interstitial) give the band pass
// back.
std::string diagonal_masses(int l, const std::string& b) {
    std::string real, imag;
    for (int m1 = -l; m1 <= l; ++m1) {
        for (int m2 = -l; m2 <= l; ++m2) {
            real += m1 == m2 ? " " + b : " 0.0";
            imag += " 0.0";
        }
        real += "\n";
        imag += "\n";
    }
    return "<SECTION=BMAS>\n cState=Cu@1::3d\n! REAL,Up-Up\n" + real + "! IMAG,Up-Up\n" + imag;
}
std::string unit_masses(int l) { return diagonal_masses(l, "1.0"); }

TEST(LmtoDmft, QuasiparticleApproximationWithoutInteractionGivesTheBandPassBack) {
    std::string hub = kCopperFreeHub;
    hub.replace(hub.find(" kfrm = find\n"), 12, " kfrm = find\n kqup = on\n");
    hub.replace(hub.find("sunhub1"), 7, "sunsbmf");
    hub += unit_masses(2);
    const std::pair<const char*, const Edits*> methods[] = {{"asa", &kCopperAsa}, {"plw", &kCopperPlw}};
    for (const auto& [method, edits] : methods) {
        SCOPED_TRACE(method);
        const CopperBandPass pass = copper_band_pass(std::string("culdaqp") + method, *edits);
        const std::string& lda = pass.out;
        const std::string dmft = copper_dmft_run(std::string("cuqp") + method, *edits, pass, hub).out;
        ASSERT_NE(dmft.find(" Dmft Iteration   1"), std::string::npos) << dmft;
        EXPECT_NEAR(last_number_after(dmft, " EF,TOS,DOS="), last_number_after(lda, " EF,TOS,DOS=="), 1e-9);
        // The loop's k-sum of the static slot, and the density of the post
        // pass.
        EXPECT_NEAR(last_number_after(dmft, "*     DMFT BAND ENERGY  ="), last_number_after(lda, "*       BAND ENERGY     ="),
                    1e-9);
        EXPECT_NEAR(last_number_after(dmft, "Charge Density Self-Consistency="),
                    last_number_after(lda, "Charge Density Self-Consistency="), 1e-9);
        // The slave-boson solution at U = 0 leaves a static self-energy of
        // its tolerance (Sig(0) = 4e-8 Ry), which the post pass's bands
        // carry: 3.8e-7 Ry on the 9.3 d electrons.
        for (const char* line : {"*       BAND ENERGY     =", "*       TOTAL ENERGY    ="})
            EXPECT_NEAR(last_number_after(dmft, line), last_number_after(lda, line), 1e-6) << line;
    }
}

// The band pass sums the bands below its window as filled.  Spin-polarised
// copper's first iteration, with the window the settings make from the
// electron count (three filled bands, five crossing), has its Fermi level in
// the third band of the spin-down channel: the pass is made again with the
// window the band check finds, and its sums are those of a window over every
// band of the panel (nfull 0, natef 9), which takes no band as filled.
TEST(LmtoBandPass, AFermiLevelBelowTheWindowGivesTheSumsOfEveryBand) {
    auto run_copper = [](const std::string& tag, const Edits& more) {
        auto run = std::make_unique<Folder>("cuwindow" + tag);
        copy_example(*run, "cu", with(kCopperAsaSpins, more));
        EngineRun engine(*run, "cu", "cu.ctr");
        EXPECT_EQ(engine.wait(), 3) << engine.out();
        return std::make_pair(std::move(run), engine.out());
    };
    const auto [counted, counted_out] = run_copper("count", {});
    const auto [every, every_out] = run_copper("every", {{"kfrm = find", "kfrm = find\nnfull = 0\nnatef = 9"}});
    EXPECT_NE(counted_out.find(" # of fully filled bands =   2; input # =   3"), std::string::npos) << counted_out;
    EXPECT_NE(counted_out.find("): the pass is made again with bands   3 to   8."), std::string::npos) << counted_out;
    EXPECT_EQ(every_out.find("the pass is made again"), std::string::npos) << every_out;
    for (const char* line : {"*       BAND ENERGY     =", "*       TOTAL ENERGY    =", "Charge Density Self-Consistency="})
        EXPECT_NEAR(last_number_after(counted_out, line), last_number_after(every_out, line), 1e-9) << line;
    const std::vector<double> a = file_numbers(counted->path("cu.scf")), b = file_numbers(every->path("cu.scf"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 1e-9);
}

// The Gutzwiller scheme on the same shell at U = 0 (all ten spin-orbitals
// in one group), with atomic spheres and with plane waves: R = 1 and no
// level shift, so its quasiparticle bands are the band pass's too, and so
// are the sums of the post pass, in the spheres and in the interstitial.
// Two limits of the scheme's own precision, not faults, set the tolerance
// of 2e-7 Ry (measured 1.05e-7 Ry of a band energy of 5.5 Ry and 1.2e-7 Ry
// in the total with atomic spheres, 9.4e-8 and 1.05e-7 Ry with plane waves):
// - the ladder hop amplitudes sqrt((k+1)(N-k)) of the SU(N) solver are
//   rounded to single precision, so R is 1 only to a few 1e-8; alone they
//   put the band energy 1.25e-7 Ry off (8.0e-8 with plane waves);
// - the pass's chemical-potential search stops once the count is within
//   1e-5 of the electrons, about 3e-8 electrons here, which at EF = 0.72 Ry
//   is 2.0e-8 Ry of band energy already at R = 1 exactly (1.4e-8 with
//   plane waves).
// The same runs with double-precision roots and a search to 1e-12 give the
// band pass's band and total energies to 3e-13 Ry.
const std::string kCopperFreeGuzHub = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = guz-dmft\n ncrl = 1\n"
                                      "<SECTION=MESH>\n temp = 0.002\n kfrm = find\n<SECTION=ITER>\n ndit = 1\n"
                                      "<SECTION=CORR>\n cstate = Cu@1::3d\n solver = guz_sun\n f0 = 0.0\n"
                                      " dcount = u(ns-a)\n aconst = 0.5\n kstates(:) = 1 1 1 1 1 1 1 1 1 1\n"
                                      " <SUBSECTION=INFO>\n guzfile=cu.guz\n";
const std::string kCopperGuzfile = "200\n4\n0\n10\n0\n10\n1e-12\n0.5\n1e-5\n0\n0\n0\n0\n0\n";

TEST(LmtoDmft, GutzwillerWithoutInteractionGivesTheBandPassBack) {
    const std::pair<const char*, const Edits*> methods[] = {{"asa", &kCopperAsa}, {"plw", &kCopperPlw}};
    for (const auto& [method, edits] : methods) {
        SCOPED_TRACE(method);
        auto run_copper = [&, edits = edits, method = method](const std::string& hub) {
            Folder run(std::string(hub.empty() ? "culdaguz" : "cudmftguz") + method);
            copy_example(run, "cu", *edits);
            if (!hub.empty()) {
                run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
                run.write("cu.hub", hub);
                run.write("cu.guz", kCopperGuzfile);
            }
            EngineRun zivazo(run, "cu", "cu.ctr");
            EXPECT_EQ(zivazo.wait(), 3) << zivazo.out();  // one iteration: not converged
            return zivazo.out();
        };
        const std::string lda = run_copper("");
        const std::string dmft = run_copper(kCopperFreeGuzHub);
        ASSERT_NE(dmft.find(" Dmft Iteration   1"), std::string::npos) << dmft;
        const double tol = 2e-7;
        EXPECT_NEAR(last_number_after(dmft, " EF,TOS,DOS="), last_number_after(lda, " EF,TOS,DOS=="), tol);
        for (const char* line : {"*       BAND ENERGY     =", "*       TOTAL ENERGY    =", "Charge Density Self-Consistency="})
            EXPECT_NEAR(last_number_after(dmft, line), last_number_after(lda, line), tol) << line;
    }
}

// Off half filling in the LMTO loop: copper's d shell (n = 0.92 per
// spin-orbital) at U = 0.3 Ry with atomic spheres, on the SU(N) road.  The
// solver's kinetic term is the band's hopping about the band pass's own
// level, negative in every iteration; before, the first iteration took the
// level X = EIMP - eguz OINV of a HUBFILE without levels (zero) and handed
// the solver +1.75 for the kinetic term, and the later ones carried the
// shell's level shift (2.5 Ry here).  The loop converges to R below 1.
TEST(LmtoDmft, GutzwillerOffHalfFillingHandsTheSolverTheBandsHopping) {
    Folder run("cuguzu");
    copy_example(run, "cu", kCopperAsa);
    run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
    run.write("cu.hub", edited(kCopperFreeGuzHub, {{" f0 = 0.0", " f0 = 0.3"}, {" ndit = 1", " ndit = 60"}}));
    run.write("cu.guz", kCopperGuzfile);
    EngineRun zivazo(run, "cu", "cu.ctr");
    EXPECT_EQ(zivazo.wait(), 3) << zivazo.out();  // one SCF iteration
    const std::string out = zivazo.out();
    EXPECT_EQ(out.find("The DMFT iterations did not converge"), std::string::npos) << out;
    EXPECT_EQ(out.find("Gutzwiller sub fails"), std::string::npos);
    int lines = 0;
    for (auto at = out.find(" kin="); at != std::string::npos; at = out.find(" kin=", at + 1), ++lines) {
        double kin = 0.0;
        std::istringstream(out.substr(at + 5)) >> kin;
        EXPECT_LT(kin, -0.05) << "iteration " << lines + 1;
        EXPECT_GT(kin, -0.2) << "iteration " << lines + 1;
    }
    EXPECT_GE(lines, 3);
    const auto heading = out.rfind("<SECTION=BMAS>");
    ASSERT_NE(heading, std::string::npos);
    std::istringstream in(out.substr(out.find('\n', out.find("REAL,Up-Up", heading)) + 1));
    double r = 0.0;
    in >> r;
    EXPECT_GT(r, 0.95);
    EXPECT_LT(r, 0.995);
}

// The rational scheme's DMFT step of the LMTO loop with one pole per d
// orbital and no residues (the pole states 100 Ry above the level, empty),
// with atomic spheres and with plane waves: its spectrum is the band pass's
// with five empty states, so the level its Newton search on the extended
// spectrum finds from the band pass's level, the post pass's band sums in the
// spheres (and in the interstitial) and the energies are the band pass's
// (measured: to every printed digit; 1e-9 allowed).
TEST(LmtoDmft, TheRationalSchemeWithoutResiduesGivesTheBandPassBack) {
    const std::pair<const char*, const Edits*> methods[] = {{"asa", &kCopperAsa}, {"plw", &kCopperPlw}};
    for (const auto& [method, edits] : methods) {
        SCOPED_TRACE(method);
        const CopperBandPass lda = copper_band_pass(std::string("culdarat") + method, *edits);
        expect_the_band_pass_back(copper_dmft_run(std::string("cudmftrat") + method, *edits, lda,
                                                  d_shell_pole_hub("Cu@1::3d", 0.0, 100.0, lda.level, "find")),
                                  lda);
    }
}

// The forces of a DMFT run leave out the self-energy's terms (the shell's
// self-energy moving with its atom, the DMFT occupations of the window bands
// in the Pulay sums): in copper's two-atom cell under a fixed static
// self-energy they are 60 % off the central differences of the same run's
// total energies, where those of lda and lda+c agree within 3 %.  The force
// block of such a run says so and names the scheme; that of the band pass
// alone does not.
TEST(LmtoDmft, TheForcesOfARationalRunSayTheyLeaveOutTheDmftTerms) {
    const Edits forces = with(kCopperPlw, {{"frcpul = none", "frcpul = full"}});
    const CopperBandPass lda = copper_band_pass("culdaforces", forces);
    const std::string warning = " * WARNING: HUBFILE scheme = rat-dmft: these forces leave out the DMFT terms";
    ASSERT_NE(lda.out.find(" * CALCULATED FORCES AT THE CENTERS OF ATOMS"), std::string::npos) << lda.out;
    EXPECT_EQ(lda.out.find("these forces leave out the DMFT terms"), std::string::npos) << lda.out;
    const CopperDmftRun dmft =
        copper_dmft_run("cudmftratforces", forces, lda, d_shell_pole_hub("Cu@1::3d", 0.0, 100.0, lda.level, "find"));
    const std::size_t block = dmft.out.find(" * CALCULATED FORCES AT THE CENTERS OF ATOMS ------>\n");
    ASSERT_NE(block, std::string::npos) << dmft.out;
    EXPECT_EQ(dmft.out.find(warning), dmft.out.find('\n', block) + 1) << dmft.out.substr(block, 800);
    EXPECT_NE(dmft.out.find("not the derivatives of this run's\n * TOTAL ENERGY."), std::string::npos);
}

// HUBFILE kfrm = keep holds the DMFT step's level at HUBFILE chem: a level
// far below the bands leaves the density no electron, one far above gives it
// too many, and the stop names the HUBFILE pair and the count it gave (not an
// internal error, not INIFILE's keys, which the DMFT step does not use).
TEST(LmtoDmft, AKeptLevelFarFromTheBandsStopsNamingHubfilesChem) {
    const std::pair<const char*, const char*> cases[] = {{"0.0", "where the cell holds   11.00000    .\n"},
                                                         {"3.0", "HUBFILE kfrm = keep holds the Fermi level at chem = 3.000000 Ry"}};
    for (const auto& [chem, said] : cases) {
        SCOPED_TRACE(chem);
        Folder run("cudmftkept");
        copy_example(run, "cu", kCopperPlw);
        run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
        run.write("cu.hub", d_shell_pole_hub("Cu@1::3d", 0.0, 100.0, chem, "keep"));
        EngineRun engine(run, "cu", "cu.ctr");
        EXPECT_EQ(engine.wait(), 1) << engine.out();
        const std::string out = engine.out();
        EXPECT_NE(out.find("Terminated in <RENROV>:"), std::string::npos) << out;
        EXPECT_NE(out.find(said), std::string::npos) << out;
        EXPECT_NE(out.find("HUBFILE kfrm = keep holds the Fermi level at chem = "), std::string::npos) << out;
        EXPECT_NE(out.find("give chem near the Fermi level of this density, or kfrm = find."), std::string::npos) << out;
        EXPECT_EQ(out.find("INTERNAL ERROR"), std::string::npos) << out;
    }
}

// The rational scheme's pass with one pole per d orbital coupled to the
// bands, Sigma(z) = v^2 / (z - e_p) with v^2 = 0.1 e_p: at the level its
// value is -0.1 Ry, across the occupied band it varies by 0.1 (E - mu) /
// e_p, and the quasiparticle states keep the weight 1 - v^2 / e_p^2 in the
// bands, the rest in the pole states far above.  Both corrections go as
// 1 / e_p, so the runs at e_p = 100 and 1000 Ry extrapolate to the static
// limit, the constrained potential -0.1 Ry on the d shell of lda+c with the
// same projection (INIFILE locpro = Phis, the partial wave alone): its level,
// the density residual of the post pass's band sums, and the whole SCFFILE
// (measured, atomic spheres and plane waves: the level to 1.1e-6 Ry, the
// residual to 2e-7, SCFFILE to 1e-10 of its largest value; the runs at e_p =
// 100 lie 2e-3 Ry and 3e-7 of the largest value off, ten times those at 1000
// within 2 %).
TEST(LmtoDmft, TheRationalSchemesFarPoleGivesInItsLimitThePassOfTheConstrainedPotential) {
    const std::pair<const char*, const Edits*> methods[] = {{"asa", &kCopperAsa}, {"plw", &kCopperPlw}};
    for (const auto& [method, edits] : methods) {
        SCOPED_TRACE(method);
        const std::string start = "0.71988132414761108";  // the band pass's level of the free atoms' density
        const Edits ini = with(*edits, {{"kfrm = find", "kfrm = find\nchem = " + start},
                                        {"radpot = RelaxP", "radpot = RelaxP\nlocpro = Phis"}});
        auto run_copper = [&](const std::string& name, const std::string& hub, std::vector<double>& scf) {
            Folder run(name + method);
            copy_example(run, "cu", ini);
            run.write("cu.ctr", "cu\nini+str+scs+hub\ncon+scf\n");
            run.write("cu.hub", hub);
            EngineRun zivazo(run, "cu", "cu.ctr");
            EXPECT_EQ(zivazo.wait(), 3) << zivazo.out();
            scf = file_numbers(run.path("cu.scf"));
            return zivazo.out();
        };
        std::ostringstream rows, zeros;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                rows << (i == j ? " -0.1" : " 0.0");
                zeros << " 0.0";
            }
            rows << '\n';
            zeros << '\n';
        }
        std::vector<double> scf_static, scf_near, scf_far;
        const std::string fixed = run_copper(
            "cuvcns", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = lda+c\n ncrl = 1\n<SECTION=CORR>\n"
                      " cstate = Cu@1::3d\n f0 = 0.0\n<SECTION=VCNS>\n cState=Cu@1::3d\n! REAL,Up-Up\n" +
                          rows.str() + "! IMAG,Up-Up\n" + zeros.str(),
            scf_static);
        const std::string near = run_copper("curatnear", d_shell_pole_hub("Cu@1::3d", std::sqrt(10.0), 100.0, start, "find"), scf_near);
        const std::string far = run_copper("curatfar", d_shell_pole_hub("Cu@1::3d", 10.0, 1000.0, start, "find"), scf_far);
        ASSERT_NE(far.find(" Dmft Iteration   1"), std::string::npos) << far;
        auto limit = [](double at_near, double at_far) { return (10.0 * at_far - at_near) / 9.0; };
        const double level = last_number_after(fixed, " EF,TOS,DOS==");
        const double level_near = last_number_after(near, " EF,TOS,DOS="), level_far = last_number_after(far, " EF,TOS,DOS=");
        EXPECT_NEAR(limit(level_near, level_far), level, 1e-5);
        EXPECT_NEAR((level_near - level) / (level_far - level), 10.0, 0.2);
        const char* residual = "Charge Density Self-Consistency=";
        EXPECT_NEAR(limit(last_number_after(near, residual), last_number_after(far, residual)),
                    last_number_after(fixed, residual), 1e-6);
        ASSERT_EQ(scf_near.size(), scf_static.size());
        ASSERT_EQ(scf_far.size(), scf_static.size());
        double largest = 0.0, worst = 0.0;
        for (std::size_t i = 0; i < scf_static.size(); ++i) {
            largest = std::max(largest, std::abs(scf_static[i]));
            worst = std::max(worst, std::abs(limit(scf_near[i], scf_far[i]) - scf_static[i]));
        }
        EXPECT_LE(worst, 1e-9 * largest);
    }
}

// The eigenvector files of the Gutzwiller scheme, with atomic spheres and
// with plane waves: a run with ndit = 0 (RUNMODE psi and psk make it a
// bands-only run, which goes straight to the post pass) rewrites the kept PSIFILE and PSKFILE with the quasiparticle
// states of HUBFILE's masses.  Each record's states (9 bands, each its
// screened heads, bare heads and tails) are solved for as combinations X
// of the band pass's states: they must lie in their span and X must be
// unitary, the eigenvectors of the window Hamiltonian.  With BMAS = 1 the
// states are the band pass's own, X the unit matrix (the window Hamiltonian
// is diagonal); with BMAS = 0.8 on the d shell the renormalisation narrows
// the d bands and mixes them with the s and p bands: some states are
// partly one band, partly others (measured: an element of X between 0.05
// and 0.95 in size).  PSIFILE holds every band under a DMFT scheme, so it
// equals PSKFILE.
TEST(LmtoDmft, GutzwillerPostPassWritesItsQuasiparticleStatesToTheEigenvectorFiles) {
    using cplx = std::complex<double>;
    auto run_copper = [&](const Edits& edits, const std::string& hub) {
        auto run = std::make_unique<Folder>(hub.empty() ? "culdapsi" : "cuguzpsi");
        copy_example(*run, "cu", edits);
        run->write("cu.ctr", std::string("cu\nini+str+scs") + (hub.empty() ? "" : "+hub") + "\ncon+psi+psk\n");
        if (!hub.empty()) {
            run->write("cu.hub", hub);
            run->write("cu.guz", kCopperGuzfile);
        }
        EngineRun zivazo(*run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        return run;
    };
    constexpr std::size_t nb = 9, heads = 9, tails = 25, per_band = 2 * heads + tails, record = nb * per_band * 16;
    // Column b of a record: its three sets, each stored band after band.
    auto columns = [&](const std::string& bytes, std::size_t k) {
        std::vector<cplx> raw(nb * per_band), m(nb * per_band);
        std::memcpy(raw.data(), bytes.data() + k * record, record);
        for (std::size_t b = 0; b < nb; ++b)
            for (std::size_t i = 0; i < per_band; ++i) {
                const std::size_t at = i < heads       ? b * heads + i
                                       : i < 2 * heads ? nb * heads + b * heads + (i - heads)
                                                       : 2 * nb * heads + b * tails + (i - 2 * heads);
                m[b * per_band + i] = raw[at];
            }
        return m;
    };
    struct Case {
        const char* method;
        const Edits* edits;
        const char* mass;
        bool mixed;
    };
    for (const Case& c : {Case{"asa", &kCopperAsa, "1.0", false}, Case{"asa", &kCopperAsa, "0.8", true},
                          Case{"plw", &kCopperPlw, "1.0", false}, Case{"plw", &kCopperPlw, "0.8", true}}) {
        SCOPED_TRACE(std::string(c.method) + " BMAS " + c.mass);
        const auto lda = run_copper(*c.edits, "");
        const std::string band = read_file(lda->path("cu.psk"));
        ASSERT_EQ(band.size() % record, 0u);
        ASSERT_GT(band.size(), 0u);
        const auto guz = run_copper(*c.edits, edited(kCopperFreeGuzHub, {{"ndit = 1", "ndit = 0"}}) + diagonal_masses(2, c.mass));
        const std::string states = read_file(guz->path("cu.psk"));
        EXPECT_EQ(read_file(guz->path("cu.psi")), states);
        ASSERT_EQ(band.size(), states.size());
        double worst_span = 0.0, worst_unitary = 0.0, largest_off = 0.0, most_mixed = 0.0;
        for (std::size_t k = 0; k < band.size() / record; ++k) {
            const auto L = columns(band, k), Q = columns(states, k);
            // X from the normal equations (L^H L) X = L^H Q, by Cholesky.
            std::vector<cplx> G(nb * nb), X(nb * nb);
            for (std::size_t a = 0; a < nb; ++a)
                for (std::size_t b = 0; b < nb; ++b)
                    for (std::size_t i = 0; i < per_band; ++i) {
                        G[a + nb * b] += std::conj(L[a * per_band + i]) * L[b * per_band + i];
                        X[a + nb * b] += std::conj(L[a * per_band + i]) * Q[b * per_band + i];
                    }
            for (std::size_t j = 0; j < nb; ++j) {
                for (std::size_t p = 0; p < j; ++p) G[j + nb * j] -= std::norm(G[j + nb * p]);
                const double d = std::sqrt(G[j + nb * j].real());
                G[j + nb * j] = d;
                for (std::size_t i = j + 1; i < nb; ++i) {
                    for (std::size_t p = 0; p < j; ++p) G[i + nb * j] -= G[i + nb * p] * std::conj(G[j + nb * p]);
                    G[i + nb * j] /= d;
                }
            }
            for (std::size_t col = 0; col < nb; ++col) {
                cplx* x = &X[nb * col];
                for (std::size_t i = 0; i < nb; ++i) {
                    for (std::size_t p = 0; p < i; ++p) x[i] -= G[i + nb * p] * x[p];
                    x[i] /= G[i + nb * i];
                }
                for (std::size_t i = nb; i-- > 0;) {
                    for (std::size_t p = i + 1; p < nb; ++p) x[i] -= std::conj(G[p + nb * i]) * x[p];
                    x[i] /= G[i + nb * i];
                }
            }
            for (std::size_t col = 0; col < nb; ++col) {
                double r = 0.0, q = 0.0;
                for (std::size_t i = 0; i < per_band; ++i) {
                    cplx lx{};
                    for (std::size_t a = 0; a < nb; ++a) lx += L[a * per_band + i] * X[a + nb * col];
                    r += std::norm(lx - Q[col * per_band + i]);
                    q += std::norm(Q[col * per_band + i]);
                }
                worst_span = std::max(worst_span, std::sqrt(r / q));
                for (std::size_t d = 0; d < nb; ++d) {
                    cplx o{};
                    for (std::size_t a = 0; a < nb; ++a) o += std::conj(X[a + nb * col]) * X[a + nb * d];
                    worst_unitary = std::max(worst_unitary, std::abs(o - (col == d ? 1.0 : 0.0)));
                    const double x = std::abs(X[d + nb * col]);
                    if (d != col) largest_off = std::max(largest_off, x);
                    most_mixed = std::max(most_mixed, std::min(x, 1.0 - x));
                }
            }
        }
        EXPECT_LT(worst_span, 1e-9);
        EXPECT_LT(worst_unitary, 1e-9);
        if (c.mixed) {
            EXPECT_GT(most_mixed, 0.05);
        } else {
            EXPECT_LT(largest_off, 1e-12);
        }
    }
}

// The eigenvector files of the Matsubara scheme without interaction, with
// atomic spheres and with plane waves: a bands-only run (RUNMODE psi and psk)
// rewrites the kept PSIFILE and PSKFILE with one record a point
// and frequency slot, the right coefficients (screened heads, bare heads,
// tails) of every state, then the left ones.  With the self-energy zero the
// window Hamiltonian of every slot is diagonal: each state is the band
// pass's own, so the right half of every record is the band pass's record
// of the point and the left half its complex conjugate.
TEST(LmtoDmft, WithoutInteractionTheDmftEigenvectorFilesAreThoseOfTheBandPass) {
    using cplx = std::complex<double>;
    auto run_copper = [&](const Edits& edits, bool dmft) {
        auto run = std::make_unique<Folder>(dmft ? "cuimapsi" : "culdapsi");
        copy_example(*run, "cu", edits);
        run->write("cu.ctr", std::string("cu\nini+str+scs") + (dmft ? "+hub" : "") + "\ncon+psi+psk\n");
        if (dmft) run->write("cu.hub", kCopperFreeHub);
        EngineRun zivazo(*run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        return run;
    };
    auto values = [](const std::string& bytes) {
        std::vector<cplx> v(bytes.size() / sizeof(cplx));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(cplx));
        return v;
    };
    // With copper's 3p states in a panel of their own, the band pass's
    // PSKFILE holds the records of both panels (the 3p panel's after the
    // valence panel's, with the same points and record length) and the
    // DMFT pass's those of its states, the valence panel's.
    const Edits semicore = with(kCopperAsa, {{"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\n"
                                                                    "esem = (-5.0,0.0)\n<subsection=lmto>"}});
    struct Case {
        const char* method;
        const Edits* edits;
        std::size_t panels;
    };
    for (const Case& c : {Case{"asa", &kCopperAsa, 1}, Case{"plw", &kCopperPlw, 1}, Case{"asa 3p panel", &semicore, 2}}) {
        SCOPED_TRACE(c.method);
        const auto lda = run_copper(*c.edits, false);
        const auto ima = run_copper(*c.edits, true);
        const std::vector<cplx> band = values(read_file(lda->path("cu.psk")));
        const std::vector<cplx> states = values(read_file(ima->path("cu.psk")));
        EXPECT_EQ(read_file(ima->path("cu.psi")), read_file(ima->path("cu.psk")));
        // 9 bands of s, p, d heads and tails; nk points a panel
        const std::size_t record = 9 * (2 * 9 + 25), nk = band.size() / (c.panels * record);
        ASSERT_EQ(band.size(), c.panels * nk * record);
        ASSERT_GT(nk, 0u);
        ASSERT_EQ(states.size() % (2 * record), 0u);
        const std::size_t slots = states.size() / (2 * record * nk);
        EXPECT_EQ(slots, 20u + 2u) << "one record a point at every slot of the 20-point mesh and the two ends";
        double worst_right = 0.0, worst_left = 0.0, largest = 0.0;
        for (std::size_t r = 0; r < slots * nk; ++r)
            for (std::size_t i = 0; i < record; ++i) {
                const cplx b = band[(r % nk) * record + i];
                largest = std::max(largest, std::abs(b));
                worst_right = std::max(worst_right, std::abs(states[2 * r * record + i] - b));
                worst_left = std::max(worst_left, std::abs(states[(2 * r + 1) * record + i] - std::conj(b)));
            }
        EXPECT_GT(largest, 0.1);
        EXPECT_LT(worst_right, 1e-10);
        EXPECT_LT(worst_left, 1e-10);
    }
}

// The rational scheme's eigenvector records hold its pole states too: one
// record a point (its one frequency slot), the 9 band states and the 5
// pole states of the d shell, each with its components on the pole states
// after the LMTO blocks.  Without residues (v = 0, the poles 100 Ry up) the
// band states are the band pass's and hold no pole components; the pole
// states, above every band, are pure: no LMTO coefficients and one pole
// component of modulus 1, left and right.
TEST(LmtoDmft, TheRationalSchemesEigenvectorFilesHoldItsPoleStates) {
    using cplx = std::complex<double>;
    auto psk = [&](const std::string& tag, const std::string& hub) {
        Folder run("cupsk" + tag);
        copy_example(run, "cu", kCopperAsa);
        run.write("cu.ctr", std::string("cu\nini+str+scs") + (hub.empty() ? "" : "+hub") + "\ncon+psk\n");
        if (!hub.empty()) run.write("cu.hub", hub);
        EngineRun zivazo(run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::string bytes = read_file(run.path("cu.psk"));
        std::vector<cplx> v(bytes.size() / sizeof(cplx));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(cplx));
        return v;
    };
    const std::vector<cplx> band = psk("lda", "");
    const std::vector<cplx> states = psk("rat", d_shell_pole_hub("Cu@1::3d", 0.0, 100.0, "0.7", "keep"));
    constexpr std::size_t nb = 9, np = 5, nt = nb + np, heads = 9, tails = 25;
    constexpr std::size_t band_record = nb * (2 * heads + tails), half = nt * (2 * heads + tails + np);
    const std::size_t nk = band.size() / band_record;
    ASSERT_GT(nk, 0u);
    ASSERT_EQ(band.size(), nk * band_record);
    ASSERT_EQ(states.size(), nk * 2 * half);
    double worst = 0.0;
    for (std::size_t k = 0; k < nk; ++k)
        for (int side = 0; side < 2; ++side) {
            const cplx* b = &band[k * band_record];
            const cplx* x = &states[(2 * k + static_cast<std::size_t>(side)) * half];
            auto same = [&](cplx found, cplx expected) {
                worst = std::max(worst, std::abs(found - (side == 0 ? expected : std::conj(expected))));
            };
            // The three LMTO blocks (screened heads, bare heads, tails), then
            // the pole components.
            std::size_t at = 0, from = 0;
            for (const std::size_t n : {heads, heads, tails}) {
                for (std::size_t t = 0; t < nt; ++t)
                    for (std::size_t i = 0; i < n; ++i) same(x[at + t * n + i], t < nb ? b[from + t * n + i] : cplx{});
                at += nt * n;
                from += nb * n;
            }
            for (std::size_t t = 0; t < nt; ++t)
                for (std::size_t q = 0; q < np; ++q) {
                    const double m = std::abs(x[at + t * np + q]);
                    worst = std::max(worst, std::abs(m - (t == nb + q ? 1.0 : 0.0)));
                }
        }
    EXPECT_LT(worst, 1e-10);
}

// The susceptibility task under the real-axis scheme without interaction
// (Hubbard-I with f0 = 0 on the 3d shell): the chemical potential and the
// Fermi-surface norms of the harmonics come from the lattice Green function
// of the DMFT step, which is the band pass's, so HIQFILE is the lda run's
// (within the file's last digit, 2e-6 of the largest value; measured 2e-18).
// The level is kept at the lda task's Fermi level (kfrm = keep: the
// real-axis count holds only the states on its mesh); under the Matsubara
// scheme it is searched (kfrm = find, to 1e-5 electrons).
TEST(LmtoDmft, WithoutInteractionTheSusceptibilityTaskGivesTheLdaFile) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "cu-hiq";
    auto run_copper = [&](const std::string& tag, const std::string& hub) {
        auto run = std::make_unique<Folder>("cuhiq" + tag);
        copy_example(*run, "cu", kCopperAsa);
        run->write("cu.hiq", edited(read_file(example / "cu.hiq"), {{"nOmgCHI=   19", "nOmgCHI=    1"},
                                                                     {"WmaxCHI= 0.1900000E+00", "WmaxCHI= 0.1000000E-01"},
                                                                     {"nDiv(:)=   8    8    8", "nDiv(:)=   6    6    6"},
                                                                     {"nDiw(:)=   8    8    8", "nDiw(:)=   6    6    6"}}));
        run->write("cu.pnt", edited(read_file(example / "cu.pnt"), {{"nqdiv(:) =4 4 4", "nqdiv(:) =3 3 3"}}));
        run->write("cu.ctr", std::string("cu\nini+str+scs+pnt") + (hub.empty() ? "" : "+hub") + "\nhiq\n");
        if (!hub.empty()) run->write("cu.hub", hub);
        EngineRun zivazo(*run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
        if (!hub.empty()) {
            EXPECT_NE(zivazo.out().find(" Dmft Iteration   1"), std::string::npos) << zivazo.out();
        }
        // Every real of the result sections, from REHI on.
        const std::string text = read_file(run->path("cu.hiq"));
        const auto at = text.find("<SECTION=REHI>");
        EXPECT_NE(at, std::string::npos) << text;
        std::vector<double> values;
        static const std::regex number(R"([-+]?[0-9]+\.[0-9]*(E[-+]?[0-9]+)?)");
        const std::string data = at == std::string::npos ? std::string() : text.substr(at);
        for (auto it = std::sregex_iterator(data.begin(), data.end(), number); it != std::sregex_iterator(); ++it)
            values.push_back(std::stod(it->str()));
        return std::pair{values, last_number_after(zivazo.out(), " EF,TOS,DOS==")};
    };
    const auto [lda, level] = run_copper("lda", "");
    ASSERT_GT(lda.size(), 100u);
    double largest = 0.0;
    for (double x : lda) largest = std::max(largest, std::abs(x));
    std::ostringstream chem;
    chem.precision(17);
    chem << level;
    struct Case {
        const char* scheme;
        std::string mesh;
        double tolerance;  // of the largest value
    };
    for (const Case& c : {Case{"rea-dmft", " temp = 0.002\n chem = " + chem.str() + "\n kfrm = keep\n", 2e-6},
                          Case{"ima-dmft", " nmsb = 20\n temp = 0.002\n kfrm = find\n", 2e-6}}) {
        SCOPED_TRACE(c.scheme);
        const std::string hub = std::string("<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = ") + c.scheme +
                                "\n ncrl = 1\n<SECTION=MESH>\n" + c.mesh +
                                "<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = Cu@1::3d\n solver = sunhub1\n"
                                " f0 = 0.0\n implev = sunlev\n sigmai = sunnimp\n";
        const auto [dmft, dmft_level] = run_copper(c.scheme, hub);
        EXPECT_NEAR(dmft_level, level, c.tolerance);
        ASSERT_EQ(dmft.size(), lda.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < lda.size(); ++i)
worst = std::max(worst, std::abs(dmft[i] - lda[i]));
        EXPECT_LE(worst, c.tolerance * largest) << "largest " << largest;
    }
}

// The transport task on the LMTO bands under the real-axis DMFT scheme:
// the window problem of every point at each transport frequency holds the
// self-energy of HUBFILE's window (here every band) and TRAFILE's damtra
// as a constant -i gamma on every window state.  Without interaction
// (Hubbard-I with f0 = 0 on the 3d shell) and at the band run's Fermi
// level, the kernel is the band transport's with the same broadening, and
// it falls as the Lorentzian broadening gives: at the level, as 1 / gamma
// (measured: 2 % from gamma = 0.01 to 0.02 Ry on this 6^3 mesh).  The
// transport mesh, HUBFILE's real-axis mesh too, runs from -0.02 to 0.02 Ry
// about the level; the kernel is read at its middle point.
TEST(LmtoDmft, UnderTheRealAxisSchemeTheTransportKernelIsTheBandsOneAndFallsAsTheBroadening) {
    using Record = std::array<double, 11>;
    auto transport = [](const std::string& tag, double gamma, const std::string& hub) {
        Folder run("cu_transport_" + tag);
        copy_example(run, "cu", kCopperAsa);
        std::ostringstream tra;
        tra << "<FILE=TRAFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = tra\n nomgtra = 4\n wmintra = -0.02\n"
            << " wmaxtra = 0.02\n damtra = " << gamma << "\n winbot = 0.1\n wintop = 0.1\n k-grid = gbas\n"
            << " ndiv(:) = 6 6 6\n";
        run.write("cu.tra", tra.str());
        run.write("cu.ctr", std::string("cu\nini+str+scs") + (hub.empty() ? "" : "+hub") + "\ntra\n");
        if (!hub.empty()) run.write("cu.hub", hub);
        EngineRun zivazo(run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
        // HUBFILE's meshes are the transport mesh's five points: no spline
        // of them is refused, and the rewritten SIGR table holds those five.
        EXPECT_EQ(zivazo.out().find("SPLIN3"), std::string::npos) << zivazo.out();
        if (!hub.empty()) {
            const std::string rewritten = read_file(run.path("cu.hub"));
            EXPECT_NE(rewritten.find("iOmg =       4 ; wOmg =  0.2000000E-01"), std::string::npos) << rewritten;
            EXPECT_EQ(rewritten.find("iOmg =       5"), std::string::npos) << rewritten;
        }
        std::istringstream in(read_file(run.path("cu.tra")));
        std::string line;
        // The records of a section, one a frequency of the mesh.
        auto section = [&](const char* name) {
            while (std::getline(in, line) && line.find(name) == std::string::npos) {
            }
            std::getline(in, line);  // the mesh record
            std::vector<Record> rows(5);
            for (Record& r : rows)
                for (double& v : r) in >> v;
            return rows;
        };
        const std::vector<Record> kernel = section("<SECTION=DATA>");
        const std::vector<Record> avel = section("<SECTION=AVEL>");
        EXPECT_EQ(kernel[2][0], 0.0);
        // Under the DMFT scheme the window problem is HUBFILE's window of
        // every band.
        if (!hub.empty()) {
            EXPECT_NE(zivazo.out().find(" Bands window: # of bands for DMFT run (nef) =   9"), std::string::npos) << zivazo.out();
        }
        const double level = hub.empty() ? last_number_after(zivazo.out(), " EF,TOS,DOS==") : 0.0;
        return std::tuple{kernel, avel, level};
    };
    const auto [band, band_avel, level] = transport("lda", 0.01, "");
    ASSERT_GT(band[2][2], 1.0);
    std::ostringstream chem;
    chem.precision(17);
    chem << level;
    const std::string hub = "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = rea-dmft\n ncrl = 1\n<SECTION=MESH>\n"
                            " temp = 0.002\n chem = " + chem.str() + "\n kfrm = keep\n<SECTION=GLOC>\n keysum = ttrs\n"
                            "<SECTION=ITER>\n ndit = 1\n<SECTION=CORR>\n cstate = Cu@1::3d\n solver = sunhub1\n f0 = 0.0\n"
                            " implev = sunlev\n sigmai = sunnimp\n";
    const auto [same, same_avel, unused_level] = transport("rea", 0.01, hub);
    for (std::size_t w = 0; w < band.size(); ++w)
        for (std::size_t e = 0; e < 11; ++e) {
            EXPECT_NEAR(same[w][e], band[w][e], 1e-6 * band[2][2]) << w << " " << e;
            EXPECT_NEAR(same_avel[w][e], band_avel[w][e], 1e-6 * band_avel[2][2]) << w << " " << e;
        }
    const auto [wider, wider_avel, unused] = transport("rea_wide", 0.02, hub);
    // Twice the broadening, half the kernel at the level; isotropic.
    EXPECT_NEAR(same[2][2] / wider[2][2], 2.0, 0.05);
    for (std::size_t a = 1; a < 3; ++a) EXPECT_NEAR(wider[2][2 + 4 * a], wider[2][2], 1e-4 * wider[2][2]);
    // A constant -0.02i Ry on the 3d shell's states from HUBFILE's SIGR
    // table broadens the states of the window that hold 3d character: the
    // kernel at the level falls, and a table on the five transport points
    // gives what its two-point form gives (the spline of a constant).
    auto sigr = [&](const std::vector<double>& frequencies) {
        std::string table = hub + "<SECTION=SIGR>\n nMsi = " + std::to_string(frequencies.size() - 1) + "\n";
        for (std::size_t k = 0; k < frequencies.size(); ++k) {
            std::ostringstream block;
            block << " cState=Cu@1::3d ; iOmg = " << k << " ; wOmg = " << frequencies[k] << "\n! REAL,Up-Up\n";
            for (int i = 0; i < 5; ++i) block << " 0 0 0 0 0\n";
            block << "! IMAG,Up-Up\n";
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 5; ++j) block << (i == j ? " -0.02" : " 0") << (j == 4 ? "\n" : "");
            table += block.str();
        }
        return table;
    };
    const auto [two_points, two_avel, unused_two] = transport("rea_sigr2", 0.01, sigr({-2.0, 2.0}));
    const auto [five_points, five_avel, unused_five] = transport("rea_sigr5", 0.01, sigr({-0.02, -0.01, 0.0, 0.01, 0.02}));
    EXPECT_LT(two_points[2][2], 0.8 * same[2][2]);
    for (std::size_t w = 0; w < band.size(); ++w) EXPECT_NEAR(five_points[w][2], two_points[w][2], 1e-6 * same[2][2]) << w;
}

// The DMFT pass's DOSFILE, FATFILE and FRSFILE of the copper run without
// interaction are the band pass's: the number and density of states and
// the partial densities of states of every shell at every mesh energy, the
// energies and orbital characters of every band at every point, and the
// band velocities of the Fermi surface.
TEST(LmtoDmft, WithoutInteractionTheDmftTaskFilesAreThoseOfTheBandPass) {
    auto run_copper = [&](bool dmft, const std::string& task) {
        Folder run(std::string(dmft ? "cudmft" : "culda") + task);
        copy_example(run, "cu", kCopperAsa);
        run.write("cu.ctr", std::string("cu\nini+str+scs") + (dmft ? "+hub" : "") + "\ncon+" + (task == "dos" ? "scf+dos" : task) + "\n");
        if (dmft) run.write("cu.hub", kCopperFreeHub);
        if (task == "dos")
            run.write("cu.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                                " fatdata = true\n nenrdos = 40\n emindos = -0.4\n emaxdos = 1.2\n");
        else if (task == "fat")
            run.write("cu.fat", "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                                " fatdata = true\n winbot = 5.0\n wintop = 5.0\n");
        else
            run.write("cu.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = gbas\n ndiv(:) = 6 6 6\n"
                                " vecdata = evel\n winbot = 5.0\n wintop = 5.0\n");
        EngineRun zivazo(run, "cu", "cu.ctr");
        zivazo.wait();
        if (dmft) {
            EXPECT_NE(zivazo.out().find(" Dmft Iteration   1"), std::string::npos) << zivazo.out();
            // The DMFT pass's own DOS: one count of the lattice k-sum per mesh energy.
            if (task == "dos") {
                EXPECT_GE(numbers_after(zivazo.out(), " EF,TOS,DOS= ").size(), 41u);
            }
        }
        return data_numbers(run.path("cu." + task));
    };
    for (const std::string task : {"dos", "fat", "frs"}) {
        SCOPED_TRACE(task);
        const auto lda = run_copper(false, task), dmft = run_copper(true, task);
        EXPECT_GT(lda.size(), 100u);
        expect_same_numbers(dmft, lda, 1e-9);
    }
}

// The spectral images of the copper run without interaction: at every
// Matsubara frequency the poles of G(k, i w) along Gamma-X are the band
// pass's energies at the same points, undamped, and their orbital
// characters are the band pass's characters.
TEST(LmtoDmft, WithoutInteractionTheImagePolesAreTheBands) {
    const std::string dirs = " fatdata = true\n ndivdir = 4\n winbot = 5.0\n wintop = 5.0\n<SECTION=DIRS>\n 1\n G-X\n"
                             " 0.0, 0.0, 0.0,   1.0, 0.0, 0.0\n";
    auto run_copper = [&](bool dmft) {
        Folder run(dmft ? "cudmftimg" : "cubandimg");
        copy_example(run, "cu", kCopperAsa);
        run.write("cu.ctr", std::string("cu\nini+str+scs") + (dmft ? "+hub\ncon+img\n" : "\ncon+fat\n"));
        if (dmft) {
            run.write("cu.hub", kCopperFreeHub);
            run.write("cu.img", "<FILE=IMGFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = dirs\n poldata = true\n" + dirs);
        } else {
            run.write("cu.fat", "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = dirs\n" + dirs);
        }
        EngineRun zivazo(run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        return dmft ? data_numbers(run.path("cu.img")) : data_numbers(run.path("cu.fat"));
    };
    const auto bands = run_copper(false), image = run_copper(true);
    // Per point: the vector, the energies and the s, p and d blocks of every
    // band (1 + 9 + 25 complex values); the image adds the widths.
    const std::size_t nk = 5, nfrq = 20, blocks = 2 * 35;
    ASSERT_EQ(bands.size() % nk, 0u);
    const std::size_t nb = (bands.size() / nk - 3) / (1 + blocks), per_band = 3 + nb * (1 + blocks);
    ASSERT_EQ(bands.size(), nk * per_band);
    EXPECT_GE(nb, 6u);  // the 4s and 3d bands at least
    const std::size_t per_image = 3 + nb * (2 + blocks);
    ASSERT_EQ(image.size(), (nfrq + 1) * (2 + nk * per_image));
    for (std::size_t i = 0; i <= nfrq; ++i)
        for (std::size_t k = 0; k < nk; ++k) {
            const std::size_t at = i * (2 + nk * per_image) + 2 + k * per_image, bt = k * per_band;
            for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(image[at + x], bands[bt + x]);
            for (std::size_t n = 0; n < nb; ++n) {
                EXPECT_NEAR(image[at + 3 + n], bands[bt + 3 + n], 1e-9) << "w " << i << " k " << k << " band " << n;
                EXPECT_EQ(image[at + 3 + nb + n], 0.0);
            }
            for (std::size_t c = 0; c < nb * blocks; ++c)
                EXPECT_NEAR(image[at + 3 + 2 * nb + c], bands[bt + 3 + nb + c], 1e-9) << "w " << i << " k " << k << " value " << c;
        }
}

}  // namespace

namespace {

// examples/nio-hubbard1 on a coarser mesh and with the default Delta mixing:
// the LSDA density from the free atoms, then one iteration with three DMFT
// iterations.  The Hubbard-I atom of each Ni stays the d8 ion (5 electrons
// of its majority spin, 3 of the other) in every solved iteration; mixing
// whose history began before the first lattice pass once pulled the
// occupations and levels of the second iteration toward zero and made it a
// d3 atom.
TEST(LmtoDmft, NickelOxideHubbardOneKeepsItsD8IonsFromIterationToIteration) {
    Folder run("niohubbard1");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "nio-hubbard1";
    const std::string ini = edited(read_file(example / "nio.ini"), {{"ndiv(:) = 6 6 6", "ndiv(:) = 4 4 4"}});
    run.write("nio.ini", ini);
    run.write("nio.str", read_file(example / "nio.str"));
    run.write("lsda.ctr", read_file(example / "lsda.ctr"));
    EngineRun lsda(run, "nio", "lsda.ctr");
    ASSERT_EQ(lsda.wait(), 0) << lsda.out();
    fs::copy_file(run.path("nio.scf"), run.path("nio.scs"), fs::copy_options::overwrite_existing);

    run.write("nio.ini", edited(ini, {{"niter1 = 60", "niter1 = 1"}}));
    run.write("nio.hub", edited(read_file(example / "nio.hub"),
                                {{" nmsb = 40", " nmsb = 20"}, {" ndit = 30", " ndit = 3"}, {" mixfun = sigma\n", ""}}));
    run.write("nio.ctr", "nio\nini+str+scs+hub\ncon+scf\n");
    EngineRun dmft(run, "nio", "nio.ctr");
    EXPECT_EQ(dmft.wait(), 3) << dmft.out();  // one iteration, three DMFT iterations: not converged
    const std::vector<double> charges = numbers_after(dmft.out(), " Zhub=");
    ASSERT_EQ(charges.size(), 8u) << dmft.out();  // two solved iterations, two Ni, two spins
    for (std::size_t i = 0; i < charges.size(); i += 2) {
        EXPECT_NEAR(charges[i] + charges[i + 1], 8.0, 1e-3) << "solver run " << i / 2 + 1;
        EXPECT_NEAR(std::abs(charges[i] - charges[i + 1]), 2.0, 1e-3) << "solver run " << i / 2 + 1;
    }
}

// examples/tb-hubbard1/qmc: the same model with the Hirsch-Fye solver.  At
// beta U = 25 the single-field flips freeze a local moment in one spin
// direction for a whole solution; the two spin-orbitals are declared
// degenerate (kstates 1 1), so each solution is the paramagnetic average
// and the interaction energy no longer swings with the frozen moment (a
// solution with spin occupations 0.99/0.007 gave EintW + EintS = 0.12 Ry,
// the uncorrelated Hartree-Fock value U/4, the next one -0.26 Ry).  The
// run meets the folder's epstot = 0.01 Ry and ends normally.
TEST(TightBindingHubbardQmc, HalfFilledModelWithTheSpinAveragedSolverConverges) {
    Folder run("tbhubbardqmc");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    for (const char* ext : {"str", "hop", "ctr"})
        run.write(std::string("hubbard.") + ext, read_file(example / (std::string("hubbard.") + ext)));
    for (const char* ext : {"ini", "hub", "qmc"})
        run.write(std::string("hubbard.") + ext, read_file(example / "qmc" / (std::string("hubbard.") + ext)));
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos) << out;
    // Half filling: one electron per site on the lattice and in the solver
    // (over the solutions after the first the total occupation spreads by
    // about 1e-3).
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 1), 1.0, 5e-3);
    EXPECT_NEAR(last_number_after(out, " total occupation  :"), 1.0, 5e-3);
    // The interaction energy U d of the Mott insulator: d is of order
    // 6 t^2 / U^2 = 0.015 (second order in the hybridisation, whose second
    // moment is 6 t^2), so 0 <= U d <= 0.0075 Ry, widened by 3 sigma of
    // EintW (sigma = 0.0025 Ry over the solutions of one run).
    const double eint = last_number_after(out, " EintW,EintS ==") + last_number_after(out, " EintW,EintS ==", 1);
    EXPECT_GT(eint, -0.0075);
    EXPECT_LT(eint, 0.015);
    // The static part from the last mesh point is the Hartree term U n / 2
    // of the paramagnet, summed over both spin-orbitals: U / 4.
    EXPECT_NEAR(last_number_after(out, " EintW,EintS ==", 1), kU / 4.0, 1e-3);
}

// examples/tb-hubbard1/ratfile: the same model with the cluster solver on
// the shell alone, which is the Hubbard-I approximation.  The Hubbard-I
// solver of the folder above on the same HUBFILE (sunhub1, sunlev, sunnimp)
// at temp = 0.02 gave EintW = -0.1240706, EintS = 0.1250000 and the DMFT
// total energy -0.0096102397073 Ry.
TEST(TightBindingHubbardRatfile, ShellAloneGivesTheHubbardIResult) {
    Folder run("tbhubbardrat");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    for (const char* ext : {"str", "hop", "ctr"})
        run.write(std::string("hubbard.") + ext, read_file(example / (std::string("hubbard.") + ext)));
    for (const char* ext : {"ini", "hub", "rat"})
        run.write(std::string("hubbard.") + ext, read_file(example / "ratfile" / (std::string("hubbard.") + ext)));
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos) << out;
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS=", 1), 1.0, 1e-6);
    EXPECT_NEAR(last_number_after(out, " EintW,EintS =="), -0.1240706, 2e-7);
    EXPECT_NEAR(last_number_after(out, " EintW,EintS ==", 1), kU / 4.0, 1e-7);
    EXPECT_NEAR(last_number_after(out, " *     DMFT TOTAL ENERGY ="), -0.0096102397073, 1e-11);
}

// The same model with the bath taken from its hoppings (bathlev fixhop):
// the six nearest neighbours of the simple cubic lattice, one s orbital
// each, make 12 bath spin-orbitals, so a RATFILE whose blev sections hold 2
// levels stops before the solver, naming both files and both counts.
TEST(TightBindingHubbardRatfile, HoppingBathCountsTheNeighbours) {
    Folder run("tbhubbardfixhop");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    for (const char* ext : {"str", "hop", "ctr"})
        run.write(std::string("hubbard.") + ext, read_file(example / (std::string("hubbard.") + ext)));
    for (const char* ext : {"ini", "hub"})
        run.write(std::string("hubbard.") + ext, read_file(example / "ratfile" / (std::string("hubbard.") + ext)));
    std::string rat = read_file(example / "ratfile" / "hubbard.rat");
    rat.replace(rat.find("method = shells"), 15, "method = clsdr2");
    rat += "<section=clus>\nnbat = 1\nbathlev = fixhop\n<section=blev>\nndeg = 2\nebat(:) = 0 0\nvhyb(:) = 0.1 0 0 0.1\n";
    run.write("hubbard.rat", rat);
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 1) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("<IMPRATF>: Nhyb mismatch in HOPFILE (RATFILE"), std::string::npos) << out;
    EXPECT_NE(out.find("2 bath levels in the blev sections; the HOPFILE"), std::string::npos) << out;
    EXPECT_NE(out.find("hubbard.hop couples 12 bath spin-orbitals to the shell)"), std::string::npos) << out;
}

// The exact-diagonalisation step (method imp) on the same model: no lattice
// pass, the impurity step once on what HUBFILE holds.  The shell alone at
// the level 0 with mu = U/2 (EIMP 0, no static self-energy) is the
// particle-hole symmetric atom, whose self-energy U/2 + U^2 / (4 i w) the
// HBR copy then holds at every Matsubara point.  With the run level struc
// the step ends after the lattice vectors and solves nothing.
TEST(ExactDiagonalisationStep, SolvesTheImpurityOnceAndWritesItsSelfEnergy) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    struct Case {
        const char* lift;
        const char* end;
        bool solved;
    };
    for (const Case& c : {Case{"SCF", "Exact diagonalization finished", true},
                          Case{"Struc", "No exact diagonalization", false}}) {
        SCOPED_TRACE(c.lift);
        Folder run("exdstep");
        run.write("hubbard.str", read_file(example / "hubbard.str"));
        run.write("hubbard.hop", read_file(example / "hubbard.hop"));
        run.write("hubbard.ctr", "hubbard\nini+str+hop+hub\nscf+hbr\n");
        run.write("hubbard.ini", edited(read_file(example / "ratfile" / "hubbard.ini"),
                                        {{"fulpot = FTB", "fulpot = IMP"}, {"lift = SCF", std::string("lift = ") + c.lift}}));
        run.write("hubbard.hub", read_file(example / "ratfile" / "hubbard.hub") +
                                     " <SECTION=EIMP>\n cState=X@1::1s\n! REAL,Up-Up\n  0.0\n! IMAG,Up-Up\n  0.0\n");
        run.write("hubbard.rat", read_file(example / "ratfile" / "hubbard.rat"));
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        const std::string out = zivazo.out();
        EXPECT_NE(out.find(std::string(" ") + c.end + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("***** Vecgen   finished"), std::string::npos) << out;
        EXPECT_EQ(out.find("ITERATION"), std::string::npos) << out;
        EXPECT_EQ(out.find("***** DMFT     started") != std::string::npos, c.solved) << out;
        EXPECT_EQ(fs::exists(run.path("hubbard.hbr")), c.solved);
        if (!c.solved) continue;
        EXPECT_NEAR(last_number_after(out, " Mean filling       :"), 1.0, 1e-7);
        const auto sigma = matsubara_sigma(read_file(run.path("hubbard.hbr")));
        ASSERT_EQ(sigma.size(), 41u);
        for (const auto& [w, s] : sigma) {
            const std::complex<double> atom = kU / 2.0 + kU * kU / 4.0 / std::complex<double>(0.0, w);
            EXPECT_NEAR(std::abs(s - atom), 0.0, 1e-7 + 5e-7 * std::abs(atom)) << w;
        }
    }
}

// The same step under the Gutzwiller scheme (the tight-binding Gutzwiller
// example with method imp): its shell's solver codes (guz_sun) call no
// solver in the impurity step, so the step runs once and HUBFILE is written
// with the shell's matrices as they came, the Gutzwiller masses still 1.
TEST(ExactDiagonalisationStep, UnderTheGutzwillerSchemeTheShellHasNoSolverThere) {
    Folder run("exdguz");
    copy_example_files(run, "tb-gutzwiller", {"gutz.str", "gutz.hop", "gutz.hub", "gutz.guz", "gutz.ctr"});
    run.write("gutz.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-gutzwiller" / "gutz.ini"),
                                 {{"fulpot = FTB", "fulpot = IMP"}}));
    EngineRun zivazo(run, "gutz", "gutz.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find(" Exact diagonalization finished\n"), std::string::npos) << out;
    EXPECT_NE(out.find("***** DMFT     started"), std::string::npos) << out;
    EXPECT_EQ(out.find("ITERATION"), std::string::npos) << out;
    const std::string hub = read_file(run.path("gutz.hub"));
    const auto masses = hub.find("<SECTION=BMAS>");
    ASSERT_NE(masses, std::string::npos) << hub;
    std::istringstream block(hub.substr(hub.find('\n', hub.find("REAL", masses)) + 1));
    double mass = 0.0;
    block >> mass;
    EXPECT_EQ(mass, 1.0) << hub;
}

// The Dos(E) file of the shell's cluster in the same step, with the bath
// taken from the model's hoppings (bathlev fixhop, solved by clsdr2): the
// site and its six neighbours, all levels 0, the bond t.  The shell couples
// only to the symmetric combination of the ligands, by sqrt(6)|t|, so its
// spectral function is half a Lorentzian (width damsig) at each of
// mu +- sqrt(6)|t|, and the five other combinations stay at mu.  The band
// workbench's reader takes the file's head: seven sites, the mesh and mu.
// Without a damsig the Lorentzians would divide by zero at their poles: the
// run stops naming the HUBFILE key and leaves the task file as it was.
TEST(ExactDiagonalisationStep, TheHoppingBathWritesTheClusterDos) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    const std::string dos_task = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 200\nemindos = -0.5\nemaxdos = 1.0\n";
    for (const bool damped : {true, false}) {
        SCOPED_TRACE(damped ? "damsig 0.01" : "no damsig");
        Folder run("exddos");
        run.write("hubbard.str", read_file(example / "hubbard.str"));
        run.write("hubbard.hop", read_file(example / "hubbard.hop"));
        run.write("hubbard.ctr", "hubbard\nini+str+hop+hub\ndos\n");
        run.write("hubbard.ini", edited(read_file(example / "ratfile" / "hubbard.ini"), {{"fulpot = FTB", "fulpot = IMP"}}));
        run.write("hubbard.hub", read_file(example / "ratfile" / "hubbard.hub") +
                                     " <SECTION=EIMP>\n cState=X@1::1s\n! REAL,Up-Up\n  0.0\n! IMAG,Up-Up\n  0.0\n" +
                                     (damped ? " <SECTION=GLOC>\n damsig = 0.01\n" : ""));
        run.write("hubbard.rat", edited(read_file(example / "ratfile" / "hubbard.rat"), {{"method = shells", "method = clsdr2"}}) +
                                     "<section=clus>\nnbat = 1\nbathlev = fixhop\n<section=blev>\nndeg = 12\n"
                                     "ebat(:) = 12*0.0\nvhyb(:) = 24*0.0\n");
        run.write("hubbard.dos", dos_task);
        EngineRun zivazo(run, "hubbard", "hubbard.ctr");
        const int status = zivazo.wait();
        const std::string out = zivazo.out();
        if (!damped) {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("Terminated in <SETDOS>:\nThe cluster model of shell l = 0 of atom 1: the broadening damp must be "
                               "above 0 (it is 0.0000000000000000, from HUBFILE hubbard.hub, section gloc: damsig)."),
                      std::string::npos)
                << out;
            EXPECT_EQ(read_file(run.path("hubbard.dos")), dos_task);
            continue;
        }
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find(" Exact diagonalization finished\n"), std::string::npos) << out;

        namespace rd = nalbora::readers;
        int natom = 0, nsort = 0, nspin = 0, nspc = 0, n = 0, error = 0;
        double emin = 0.0, emax = 0.0, mu = 0.0;
        std::string why;
        rd::VIZ_DOSINFO(natom, nsort, nspin, nspc, n, emin, emax, mu, error, run.path("hubbard.dos"), &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(natom, 7);
        EXPECT_EQ(nsort, 7);
        EXPECT_EQ(nspin, 1);
        EXPECT_EQ(nspc, 1);
        ASSERT_EQ(n, 200);
        EXPECT_EQ(emin, -0.5);
        EXPECT_EQ(emax, 1.0);
        EXPECT_EQ(mu, 0.25);

        // The data: 18 lines of head (counts, names, two orbital lists),
        // then per energy its record and one block per site (s orbitals).
        std::istringstream text(read_file(run.path("hubbard.dos")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        const auto marker = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("<SECTION=DATA>") != std::string::npos; });
        ASSERT_NE(marker, lines.end());
        std::size_t at = static_cast<std::size_t>(marker - lines.begin()) + 1 + 18;
        ASSERT_EQ(lines.size(), at + 201u * 8u);
        const double damp = 0.01, v = std::sqrt(6.0) * 0.025;
        auto lorentz = [damp](double x) { return damp / (std::numbers::pi * (x * x + damp * damp)); };
        auto below = [damp](double x) { return 0.5 + std::atan(x / damp) / std::numbers::pi; };
        for (int i = 0; i <= n; ++i, at += 8) {
            const double E = -0.5 + 0.0075 * i, x = E - 0.25;
            std::istringstream record(lines[at]);
            double e = 0.0, states = 0.0, total = 0.0;
            record >> e >> states >> total;
            EXPECT_NEAR(e, E, 1e-14);
            std::complex<double> shell;
            ASSERT_TRUE(kernels::read_first_complex(lines[at + 1], shell)) << lines[at + 1];
            EXPECT_NEAR(shell.real(), 0.5 * (lorentz(x - v) + lorentz(x + v)), 1e-10) << E;
            EXPECT_NEAR(shell.imag(), 0.0, 1e-14);
            EXPECT_NEAR(total, 5.0 * lorentz(x) + lorentz(x - v) + lorentz(x + v), 1e-10) << E;
            EXPECT_NEAR(states, 5.0 * below(x) + below(x - v) + below(x + v), 1e-10) << E;
        }
    }
}

}  // namespace
