// The half-filled one-band Hubbard model in the Hubbard-I approximation:
// the shared SU(N) atomic solver's one-pole self-energy, put into the
// k-point matrices as an auxiliary orbital, gives the poles
// E+-(k) = (eps(k) +- sqrt(eps(k)^2 + U^2)) / 2 (numpy reference).
#include "dmft_pass/kpoint_matrices.h"

#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"
#include "impsolvers/hubbard1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace devuzu6 {
namespace {

struct HubbardPoleRow {
    double kx, ky, kz, lower, upper;
};
#include "hubbard1_poles_reference.inc"

TEST(HubbardOnePoles, HalfFilledBandSplitsIntoTheTwoHubbardBands) {
    const double t = 0.1, u = 0.8, eloc = -0.5 * u, temp = 0.001;
    // The atom: one s level with two spin-orbitals at half filling.
    const std::vector<cplx> z{cplx(0.0, M_PI * temp)}, delta(1);
    const std::vector<double> w{1.0};
    std::vector<double> pn, pn_aux;
    const std::vector<int> fixed(3, 0);
    impsolvers::SunHubbard1Out atom;
    {
        engine::testing::CapturedOutput quiet;
        impsolvers::IMP_SUNHUB1(2, 0.25, u, eloc, delta, pn, pn_aux, fixed, 0, {temp, 0, z, w}, atom);
    }
    ASSERT_NEAR(atom.zhub, 1.0, 1e-12);
    // Sigma(z) = shift + a b / (z weight - level): one auxiliary orbital of
    // level `level` and overlap `weight`, coupled by a and b.
    const KMatrixShape shape{1, 1, 1, 1};
    const CorrelatedChannel s{1, 0, {{1}, {1}}};
    impurity::AtomSlice sigma(harmonics::lblock_length(0)), vdc(harmonics::lblock_length(0));
    sigma(0, 1, 1) = atom.low_shift;
    for (const auto& r : kHubbardPoles) {
        const double eps = -2.0 * t * (std::cos(r.kx) + std::cos(r.ky) + std::cos(r.kz));
        const std::vector<cplx> h{eps + eloc}, o{1.0};
        auto km = build_kpoint_matrices(shape, h, o, 0.0, {s}, [&](int) -> const impurity::AtomSlice& { return sigma; },
                                        [&](int) -> const impurity::AtomSlice& { return vdc; });
        km.k[1] = atom.low_coup_b;  // K(2, 1)
        km.k[2] = atom.low_coup_a;  // K(1, 2)
        km.k[3] = atom.low_level;
        km.o[3] = atom.low_weight;
        const auto poles = decompose_pencil(shape, km, 1, 0);
        EXPECT_NEAR(poles.e[0].real(), r.lower, 1e-8) << eps;
        EXPECT_NEAR(poles.e[1].real(), r.upper, 1e-8) << eps;
        EXPECT_NEAR(poles.e[0].imag(), 0.0, 1e-12);
        // The band weights of the two poles share the one band state.
        const auto weight = band_expectations(poles, o, {1});
        EXPECT_NEAR((weight[0] + weight[1]).real(), 1.0, 1e-10);
        // Residue of z / (z (z - eps) - U^2/4) at the lower pole.
        EXPECT_NEAR(weight[0].real(), r.lower / (r.lower - r.upper), 1e-10);
    }
}

}  // namespace
}  // namespace devuzu6
