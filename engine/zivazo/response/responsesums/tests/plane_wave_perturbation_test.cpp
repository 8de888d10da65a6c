// The interstitial plane-wave perturbation: the step-function product from
// the single coefficient equals the full convolution over the set, the
// perturbing wave sits at its own plane wave, and the spin-flip block stays
// zero.

#include "responsesums/plane_wave_perturbation.h"

#include "engine/testing/captured_output.h"
#include "scfsetup/step_function.h"

#include <gtest/gtest.h>

namespace responsesums {
namespace {

TEST(PlaneWavePerturbation, StepFunctionProductEqualsTheConvolution) {
    scfsetup::PlaneWaveInput in;
    in.nfftg = {6, 6, 6};
    in.gbas = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    in.par = 5.0;
    in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    engine::testing::CapturedOutput quiet;
    auto pw = scfsetup::MAKEPLW(in);
    scfsetup::PLW2MSH(pw);
    ASSERT_GT(pw.NPLW, 10);
    scfsetup::SphereSet spheres;
    spheres.par = 5.0;
    spheres.vcell = 125.0;
    spheres.tau = {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}};
    spheres.smt = {1.9, 1.6};
    const auto wint = scfsetup::MAKEPLW_WINT(spheres, pw.G2PLW);
    const auto column = static_cast<std::size_t>(pw.NPLW + 1);
    for (auto [nspin, norbs] : {std::pair{1, 1}, {2, 2}}) {
        const int p = 7;
        std::vector<cplx> dv(column * static_cast<std::size_t>(nspin * norbs), 9.0), dvt(dv);
        PLZ_PLWSET(pw, wint, p, nspin, norbs, dv, dvt);
        for (int c = 0; c < nspin * norbs; ++c) {
            const bool flip = c >= nspin;
            for (int g = 0; g <= pw.NPLW; ++g) {
                // The sum over every g' of Theta(G_g' - G_g) dv(g').
                cplx want;
                for (int gp = 0; gp <= pw.NPLW; ++gp) {
                    const auto& a = pw.KVEC[static_cast<std::size_t>(gp)];
                    const auto& b = pw.KVEC[static_cast<std::size_t>(g)];
                    const int m = pw.INDG2[pw.diff_index({a[0] - b[0], a[1] - b[1], a[2] - b[2]})];
                    if (m >= 0) want += wint[static_cast<std::size_t>(m)] * dv[column * static_cast<std::size_t>(c) + static_cast<std::size_t>(gp)];
                }
                const auto at = column * static_cast<std::size_t>(c) + static_cast<std::size_t>(g);
                EXPECT_EQ(dv[at], cplx(!flip && g == p ? 1.0 : 0.0, 0.0));
                EXPECT_NEAR(std::abs(dvt[at] - want), 0.0, 1e-14 * std::abs(wint[0]));
            }
        }
    }
    // The perturbation's own plane wave carries the interstitial volume.
    std::vector<cplx> dv(column), dvt(column);
    PLZ_PLWSET(pw, wint, 7, 1, 1, dv, dvt);
    EXPECT_NEAR(std::abs(dvt[7] - scfsetup::LIB_PHASES(spheres, {0.0, 0.0, 0.0})), 0.0, 1e-12);
}

}  // namespace
}  // namespace responsesums
