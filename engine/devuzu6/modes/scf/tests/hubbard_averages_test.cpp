// The shell averages of the Coulomb matrices the Hubbard step builds on
// (HUB_UMATPOT, shared with the newer engine): for a d shell with Slater
// integrals F0, F2, F4 the average direct term is F0 and the average
// exchange (F2 + F4) / 14.

#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <vector>

namespace devuzu6 {
namespace {

TEST(OlderHubbardAverages, DShellAveragesAreF0AndTheExchangeSum) {
    const auto gaunt = harmonics::make_gaunt_table(4);
    const std::vector<double> none, s{0.5}, p{0.6, 0.3}, d{0.588, 0.6, 0.37};  // Ry
    const auto c = harmonics::atom_coulomb(2, 2, [&](int l) -> const std::vector<double>& {
        return l == 0 ? s : l == 1 ? p : l == 2 ? d : none;
    }, gaunt);
    EXPECT_NEAR(c.U(2), 0.588, 1e-12);
    EXPECT_NEAR(c.J(2), (0.6 + 0.37) / 14.0, 1e-12);
    EXPECT_NEAR(c.U(1), 0.6, 1e-12);
}

}  // namespace
}  // namespace devuzu6
