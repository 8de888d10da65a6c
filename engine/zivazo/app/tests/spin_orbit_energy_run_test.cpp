// Spin-orbit coupling in a light non-magnetic metal is a small perturbation:
// for fcc copper it splits the d levels by about 10 mRy and moves the total
// energy by a few mRy at most.  A run with two spinor components and no
// splitting field must therefore land next to the scalar-relativistic run,
// in the first iteration (same atomic start, same potential) and once
// converged.  Any slip in how the spinor bands are counted - their
// interleaving in the eigenvalue list, the spin factor of the band sums, the
// weights, the spin-off-diagonal density blocks - shows up as an energy off
// by a sizeable fraction of the band energy.  The staged zivazo runs as a
// child process on temporary copies of the copper example (atomic spheres,
// a coarse 8x8x8 mesh).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

struct CopperRun {
    int status = -1;
    std::string out;
};

CopperRun run_copper(const std::string& spin_keys) {
    Folder run("socu");
    // The runs end on the density test (the example's energy test never
    // holds), here at a residual of 1e-4: band energies of a density that
    // still moves by 1e-2 drift by mRy.
    copy_example(run, "cu",
                 {{"fulpot = PLW", "fulpot = ASA"}, {"nspin = 1\nnorbs = 1", spin_keys},
                  {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"epsrho = 1.0e-6", "epsrho = 1.0e-4"}});
    // The spin keys of a sort: no splitting field, copper is not magnetic.
    if (spin_keys.find("nspin = 2") != std::string::npos) {
        std::string ini = read_file(run.dir / "cu.ini");
        ini.replace(ini.find("name = Cu"), 9, "name = Cu\nsplit = 0.0");
        run.write("cu.ini", ini);
    }
    EngineRun scf(run, "cu", "cu.ctr");
    CopperRun r;
    r.status = scf.wait();
    r.out = scf.out();
    return r;
}

// The band energies of the last Gamma-point print.
std::vector<double> last_gamma_bands(const std::string& out) {
    std::vector<double> e;
    const std::string label = " Energy bands at the Gamma-point are\n";
    const std::size_t at = out.rfind(label);
    if (at == std::string::npos) return e;
    std::istringstream in(out.substr(at + label.size()));
    for (std::string line; std::getline(in, line) && line.rfind("     ", 0) == 0;) {
        std::istringstream numbers(line);
        for (double x; numbers >> x;) e.push_back(x);
    }
    return e;
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    return std::accumulate(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to), 0.0) /
           static_cast<double>(to - from);
}

TEST(SpinOrbitEnergyRuns, CopperWithSpinOrbitCouplingStaysNextToTheScalarRelativisticRun) {
    const CopperRun sr = run_copper("nspin = 1\nnorbs = 1");
    const CopperRun so = run_copper("nspin = 2\nnorbs = 2");
    ASSERT_EQ(sr.status, 0) << sr.out;
    ASSERT_EQ(so.status, 0) << so.out;
    for (const CopperRun* r : {&sr, &so})
        ASSERT_NE(r->out.find("\n Charge density convergence reached\n"), std::string::npos) << r->out;

    // Total energies: the first iteration starts both from the same atomic
    // density, so only the coupling itself separates them; the converged
    // values differ by its second-order energy.
    const auto e_sr = numbers_after(sr.out, "*       TOTAL ENERGY    =");
    const auto e_so = numbers_after(so.out, "*       TOTAL ENERGY    =");
    ASSERT_FALSE(e_sr.empty());
    ASSERT_FALSE(e_so.empty());
    EXPECT_NEAR(e_so.front(), e_sr.front(), 3e-3) << "first iteration";
    EXPECT_NEAR(e_so.back(), e_sr.back(), 3e-3) << "converged";
    // The band energy alone, where a miscounted spinor band would show first.
    EXPECT_NEAR(last_number_after(so.out, "*       BAND ENERGY     ="),
                last_number_after(sr.out, "*       BAND ENERGY     ="), 5e-3);
    EXPECT_NEAR(last_number_after(so.out, " EF,TOS,DOS=="), last_number_after(sr.out, " EF,TOS,DOS=="), 3e-3);

    // Gamma: one list of spatial levels (s, threefold t2g, twofold eg, ...)
    // and one of spinor levels, each level twice (time reversal with
    // inversion) and twice as many of them.
    const std::vector<double> g_sr = last_gamma_bands(sr.out);
    const std::vector<double> g_so = last_gamma_bands(so.out);
    ASSERT_GE(g_sr.size(), 6u) << sr.out;
    ASSERT_EQ(g_so.size(), 2 * g_sr.size()) << so.out;
    for (std::size_t i = 0; i + 1 < g_so.size(); i += 2) EXPECT_NEAR(g_so[i], g_so[i + 1], 1e-5) << "Kramers pair " << i;

    // The bonding s level carries no orbital moment and stays put.
    EXPECT_NEAR(g_so[0], g_sr[0], 1e-3);
    // The t2g level splits into a fourfold and a twofold spinor level, about
    // 10 mRy apart, the fourfold below; the eg level stays fourfold.
    const double t2g = g_sr[1], eg = g_sr[4];
    ASSERT_NEAR(g_sr[2], t2g, 1e-5);
    ASSERT_NEAR(g_sr[3], t2g, 1e-5);
    ASSERT_NEAR(g_sr[5], eg, 1e-5);
    const double gamma8 = mean(g_so, 2, 6), gamma7 = mean(g_so, 6, 8), eg_so = mean(g_so, 8, 12);
    for (std::size_t i = 2; i < 6; ++i) EXPECT_NEAR(g_so[i], gamma8, 1e-5) << i;
    for (std::size_t i = 8; i < 12; ++i) EXPECT_NEAR(g_so[i], eg_so, 1e-5) << i;
    EXPECT_GT(gamma7 - gamma8, 5e-3);
    EXPECT_LT(gamma7 - gamma8, 25e-3);
    // Centres of gravity: the split t2g level and the whole d manifold.
    EXPECT_NEAR((4 * gamma8 + 2 * gamma7) / 6, t2g, 3e-3);
    EXPECT_NEAR(eg_so, eg, 3e-3);
    EXPECT_NEAR(mean(g_so, 2, 12), (3 * t2g + 2 * eg) / 5, 2e-3);
}

}  // namespace

namespace {

// The spin-orbit energy <xi L.S> that the FullRHO step prints is the
// derivative of the band energy with respect to the strength of the
// coupling (Hellmann-Feynman, at the fixed potential of the first
// iteration and a fixed electron count): lsco scales xi, so
// E_so(1) = dE_band/dlsco at 1, here by central differences at 0.9 and
// 1.1.  Copper is not magnetic: both spin-diagonal blocks are equal, and so
// are both off-diagonal ones, and the sum is real.  A scalar-relativistic
// run prints no spin-orbit energy.
TEST(SpinOrbitEnergyRuns, PrintedSpinOrbitEnergyIsTheCouplingDerivativeOfTheBandEnergy) {
    auto first_iteration = [](const std::string& spin_keys, const std::string& lsco) {
        Folder run("soe");
        copy_example(run, "cu",
                     {{"fulpot = PLW", "fulpot = ASA"}, {"nspin = 1\nnorbs = 1", spin_keys},
                      {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"niter1 = 30", "niter1 = 1"},
                      {"name = Cu", "name = Cu\nsplit = 0.0\nlsco = " + lsco}});
        EngineRun scf(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 3) << scf.out();
        return scf.out();
    };
    const std::string spinors = "nspin = 2\nnorbs = 2";
    const std::string lower = first_iteration(spinors, "0.9"), at_one = first_iteration(spinors, "1.0"),
                      upper = first_iteration(spinors, "1.1");
    const double derivative = (last_number_after(upper, "*       BAND ENERGY     =") -
                               last_number_after(lower, "*       BAND ENERGY     =")) / 0.2;
    auto block = [&](const std::string& label, int part) {
        const auto at = at_one.find(label);
        EXPECT_NE(at, std::string::npos) << label << "\n" << at_one;
        if (at == std::string::npos) return std::nan("");
        std::string text = at_one.substr(at + label.size(), 40);
        for (char& c : text)
            if (c == ',' || c == ')') c = ' ';
        std::istringstream in(text);
        double re = std::nan(""), im = std::nan("");
        in >> re >> im;
        return part == 0 ? re : im;
    };
    const double e_so = block(" SO-energy = (", 0);
    EXPECT_LT(e_so, -1e-4);  // the coupling lowers the energy
    EXPECT_NEAR(e_so, derivative, 0.01 * std::abs(e_so));
    EXPECT_NEAR(block(" SO-energy = (", 1), 0.0, 1e-7);
    EXPECT_NEAR(block(" up-up     = (", 0), block(" dn-dn     = (", 0), 1e-7);
    EXPECT_NEAR(block(" up-dn     = (", 0), block(" dn-up     = (", 0), 1e-7);
    EXPECT_NEAR(block(" up-up     = (", 0) + block(" dn-dn     = (", 0) + block(" up-dn     = (", 0) +
                    block(" dn-up     = (", 0),
                e_so, 2e-7);
    EXPECT_EQ(numbers_after(at_one, " SO-energy = (").size(), 1u);

    EXPECT_EQ(first_iteration("nspin = 1\nnorbs = 1", "1.0").find("SO-energy"), std::string::npos);
}

}  // namespace
