// Tail energies that make the LMTO basis nearly dependent: the first band
// pass stops at the k-point whose bands are garbage, naming the sort, l
// and tail energies, before any density is made; a basis short of that
// runs, its bands below those of the smaller basis it contains.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// Copper on a coarse mesh, one iteration, with the tail energies `ek` and
// one bas(:) line per tail energy (s p d).
Edits copper_tails(const std::string& ek, int nkap, const std::vector<std::string>& bas) {
    std::string lmto;
    for (const std::string& b : bas) lmto += "mqn(:) = 4 4 3\nbas(:) = " + b + "\n";
    return {{"niter1 = 30", "niter1 = 1"},
            {"nkap = 2\nek(:) = (-0.1,0.0) (-1.0,0.0)", "nkap = " + std::to_string(nkap) + "\nek(:) = " + ek},
            {"mqn(:) = 4 4 3\nbas(:) = 1 1 1\nmqn(:) = 4 4 3\nbas(:) = 1 1 1\n", lmto},
            {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}};
}

const std::string kFiveTails = "(-0.1,0.0) (-1.0,0.0) (-2.0,0.0) (-3.0,0.0) (-4.0,0.0)";

// The band energies at Gamma of the first pass.
std::vector<double> first_gamma_bands(const std::string& out) {
    std::vector<double> e;
    const auto at = out.find(" Energy bands at the Gamma-point are\n");
    if (at == std::string::npos) return e;
    std::istringstream in(out.substr(out.find('\n', at) + 1));
    for (std::string line; std::getline(in, line) && line.find_first_not_of(" 0123456789.-") == std::string::npos;) {
        std::istringstream values(line);
        for (double x; values >> x;) e.push_back(x);
    }
    return e;
}

struct Dependent {
    std::string name;
    Edits ini;
    std::vector<std::string> said;
};

// Five tails on Cu d leave the overlap without a Cholesky decomposition
// (the fallback's bands lay at -2.3 Ry at Gamma and the run stopped late on
// the density's electron count); five on Cu p leave it one, with a band at
// 1.14 Ry in the gap above the d bands at Gamma.
TEST(DependentBasis, FiveTailEnergiesOnOneLStopTheFirstBandPassNamingSortLAndEnergies) {
    const std::vector<Dependent> cases = {
        {"d on five tails",
         copper_tails(kFiveTails, 5, {"1 1 1", "1 1 1", "0 0 1", "0 0 1", "0 0 1"}),
         {"and the overlap matrix has no Cholesky decomposition.",
          "  l = 2 of sort Cu on tail energies EK(1,2,3,4,5) = -0.1 -1 -2 -3 -4 Ry: 100 %",
          "Give l = 2 of sort Cu fewer tail energies (its bas(:) lines),"}},
        {"p on five tails",
         copper_tails(kFiveTails, 5, {"1 1 1", "1 1 1", "0 1 0", "0 1 0", "0 1 0"}),
         {"linear dependence, and such bands are garbage.",
          "  l = 1 of sort Cu on tail energies EK(1,2,3,4,5) = -0.1 -1 -2 -3 -4 Ry: 100 %",
          "Give l = 1 of sort Cu fewer tail energies (its bas(:) lines),"}},
    };
    for (const Dependent& c : cases) {
        SCOPED_TRACE(c.name);
        Folder run("dependent");
        copy_example(run, "cu", c.ini);
        EngineRun child(run, "cu", "cu.ctr");
        EXPECT_EQ(child.wait(), 1);
        const std::string out = child.out();
        const auto at = out.find("Terminated in <BND_LMTBND>:\nBand ");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.find(" of k-point ", at), std::string::npos) << out;
        EXPECT_NE(out.find("times over: the basis is close to\n", at), std::string::npos) << out;
        for (const std::string& text : c.said) EXPECT_NE(out.find(text, at), std::string::npos) << text << "\n" << out;
        EXPECT_NE(out.find("or spread the tail energies ek(:) further apart.\n", at), std::string::npos) << out;
        // At once: in the first pass, before the Fermi level and any density.
        EXPECT_EQ(out.find("Start finding chemical potential"), std::string::npos) << out;
        EXPECT_EQ(out.find("<RENROV>"), std::string::npos) << out;
        // The density file is the starting density, as it was before the run.
        EXPECT_EQ(read_file(run.path("cu.scf")), read_file(run.path("cu.scs")));
        EXPECT_FALSE(fs::exists(run.path("cu.pot")));
    }
}

// Four tails on Cu d make states whose orbitals cancel 1e7 times over (the p
// band above the d bands): the run goes on, and as the basis holds the
// two-tail basis, each band at Gamma lies at or below the two-tail run's
// (the variational bound of a larger basis).
TEST(DependentBasis, FourTailEnergiesOnCopperDRunWithBandsBelowThoseOfTheTwoTailBasis) {
    Folder small("two_tails"), large("four_tails");
    copy_example(small, "cu", copper_tails("(-0.1,0.0) (-1.0,0.0)", 2, {"1 1 1", "1 1 1"}));
    copy_example(large, "cu",
                 copper_tails("(-0.1,0.0) (-1.0,0.0) (-2.0,0.0) (-3.0,0.0)", 4, {"1 1 1", "1 1 1", "0 0 1", "0 0 1"}));
    EngineRun a(small, "cu", "cu.ctr"), b(large, "cu", "cu.ctr");
    const int status_small = a.wait(), status_large = b.wait();
    for (const auto& [status, out] : {std::pair{status_small, a.out()}, std::pair{status_large, b.out()}}) {
        EXPECT_EQ(status, 3) << out;  // the one iteration ran through
        EXPECT_EQ(out.find("Terminated in"), std::string::npos) << out;
        EXPECT_EQ(out.find("errors in Cholesky decomposition"), std::string::npos) << out;
    }
    const std::vector<double> two = first_gamma_bands(a.out()), four = first_gamma_bands(b.out());
    ASSERT_GE(two.size(), 8u) << a.out();
    ASSERT_GE(four.size(), 8u) << b.out();
    for (std::size_t j = 0; j < 8; ++j) {
        EXPECT_LE(four[j], two[j] + 1e-5) << j;
        EXPECT_GT(four[j], two[j] - 0.06) << j;  // the same bands, not new ones
    }
}

}  // namespace
