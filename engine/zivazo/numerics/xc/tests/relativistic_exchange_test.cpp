// The relativistic correction of the local exchange against libxc's
// relativistic exchange, from the outer shells (no correction to speak of)
// to the inside of a heavy atom's 1s shell (β of order 10).

#include "libxc_oracle.h"
#include "radial/mesh.h"
#include "xc/functionals.h"
#include "xc/relativistic_exchange.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xc::test {
namespace {

TEST(RelativisticExchange, ScalesTheSlaterExchangeAsLibxcDoes) {
    LibxcFunctional rel(XC_LDA_X_REL);
    for (double rs : {1e-3, 4e-3, 0.02, 0.08, 0.3, 1.0, 4.0, 20.0}) {
        const double n = 3.0 / (4.0 * 3.141592653589793 * rs * rs * rs);
        const LocalExchange x = XC_LDAX(n);
        const RelativisticExchange f = relativistic_exchange(n);
        const auto want = rel.lda(n / 2.0, n / 2.0);
        // libxc's speed of light differs from the engine's in the eighth digit.
        EXPECT_NEAR(x.ex * f.energy, want.e, 1e-7 * std::fabs(want.e)) << "rs = " << rs;
        EXPECT_NEAR(x.vx * f.potential, want.vup, 1e-7 * std::fabs(want.vup) + 1e-12) << "rs = " << rs;
    }
}

TEST(RelativisticExchange, SeriesAndClosedFormMeetAtTheirBorder) {
    // The small-β series takes over at β = 0.02, n = 0.6953 bohr⁻³: a wrong
    // coefficient would show as a jump there.
    const double c = 0.5 / std::sqrt(radial::C2INV);
    const double border = std::pow(0.02 * c, 3) / (3.0 * 3.141592653589793 * 3.141592653589793);
    for (double d : {1e-10, 1e-8}) {
        const RelativisticExchange lo = relativistic_exchange(border * (1.0 - d));
        const RelativisticExchange hi = relativistic_exchange(border * (1.0 + d));
        // dΦ/d ln n = −4β²/9 and dR/d ln n = −2β²/3 there.
        EXPECT_NEAR(lo.energy, hi.energy, 4e-4 * d + 1e-14) << d;
        EXPECT_NEAR(lo.potential, hi.potential, 6e-4 * d + 1e-14) << d;
    }
    EXPECT_EQ(relativistic_exchange(0.0).energy, 1.0);
    EXPECT_EQ(relativistic_exchange(-1.0).potential, 1.0);
}

}  // namespace
}  // namespace xc::test
