// The hybridisation of a correlated shell: with oinv = 1 and Sigma(inf) = 0
// a local Green function built from a known Delta0 gives Delta0 back, with
// spin-orbit coupling (spin-flip blocks in the stored form) and without; a
// singular Green function stops the run.
#include "dmft_pass/hybridisation_step.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "impurity_model/shell_basis.h"
#include "numlib/cfinv.h"

#include <gtest/gtest.h>

#include <cmath>

namespace devuzu6 {
namespace {

// Deterministic, non-Hermitian test matrix, so a transposed index or a missing conjugate changes
// the result. With flip false the elements linking the two spin halves are left at zero.
ShellMatrix filled(int n, double seed, bool flip) {
    ShellMatrix m(n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            // Integer division gives the spin half: for n = 6, indices 1 to 3 give 0 and 4 to 6
            // give 1, so (3, 4) is skipped and (4, 6) kept.
            if (!flip && (i - 1) / (n / 2) != (j - 1) / (n / 2)) continue;
            m(i, j) = cplx(seed * std::sin(i + 2.0 * j) + (i == j ? 0.3 : 0.0), seed * std::cos(3.0 * i - j));
        }
    return m;
}

impurity::AtomSlice slice_of(const ShellMatrix& m, const ShellForm& f) {
    impurity::AtomSlice x(harmonics::lblock_length(2));
    pack_lblock(m, f, x);
    return x;
}

TEST(ShellHybridisation, GivesBackTheHybridisationTheGreenFunctionWasBuiltFrom) {
    for (const int norbs : {1, 2}) {
        const int l = 1, n = 6;
        const ShellForm f{l, 2, norbs, "p"};
        const cplx z(0.0, 0.07);
        const double mu = 0.2;
        const ShellMatrix delta0 = filled(n, 0.05, norbs == 2), sigma = filled(n, 0.1, norbs == 2),
                          eimp = filled(n, -0.2, norbs == 2);
        ShellMatrix one(n), zero(n), ginv(n);
        for (int i = 1; i <= n; ++i) one(i, i) = 1.0;
        // Solving this relation for the hybridisation must return delta0. The inverse exists: the
        // seeds sum to -0.05, so off-diagonal elements stay below 0.071 in modulus, five of them
        // below 0.36, while the diagonal's real part is about -0.7.
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) ginv(i, j) = (z + mu) * one(i, j) - eimp(i, j) - sigma(i, j) - delta0(i, j);
        ShellMatrix g = ginv;
        std::vector<int> ipiv(n);
        int info = 0;
        // Inverts in place, turning g from the inverse Green function into the Green function
        // itself.
        numlib::LIB_CFINV(n, g.data(), n, ipiv, info);
        ASSERT_EQ(info, 0);
        const auto gs = slice_of(g, f), ss = slice_of(sigma, f), zs = slice_of(zero, f), os = slice_of(one, f),
                   es = slice_of(eimp, f);
        impurity::AtomSlice out(harmonics::lblock_length(2));
        out(0, 1, 1) = 9.0;  // the s block is not this shell's
        shell_hybridisation(l, 2, norbs, z, mu, {gs, ss, zs, os, es}, out);
        ShellMatrix back(n);
        unpack_lblock(out, f, back);
        // A tolerance is needed because the matrix goes through inversions in floating point.
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) EXPECT_LT(std::abs(back(i, j) - delta0(i, j)), 1e-12) << norbs << " " << i << "," << j;
        // Compared exactly, since the entry has to be left untouched rather than recomputed.
        EXPECT_EQ(out(0, 1, 1), cplx(9.0));
    }
}

TEST(ShellHybridisation, ASingularGreenFunctionStopsTheRun) {
    const impurity::AtomSlice zero(harmonics::lblock_length(2));
    impurity::AtomSlice out(harmonics::lblock_length(2));
    // An all-zero Green function has no inverse, so the call must end in the stop captured here.
    const auto stop = engine::testing::run_until_stop(
        [&] { shell_hybridisation(1, 2, 1, cplx(0.0, 0.1), 0.0, {zero, zero, zero, zero, zero}, out); });
    EXPECT_EQ(stop.message, "<HYBFUN>:: Error in inversion program");
    EXPECT_EQ(stop.printed.find("IMP_HYBFUN"), std::string::npos);
}

}  // namespace
}  // namespace devuzu6
