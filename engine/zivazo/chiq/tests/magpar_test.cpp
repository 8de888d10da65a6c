// The commutator records (i/2)[sigma_c, V_mag] of MAGPAR.  A collinear
// field V_up - V_down = 2 beta in the LM = (2, 0) component: sigma_z
// commutes with it, so every c = 0 record is zero; with the spherical
// components sigma(+1) = -(sx + i sy)/sqrt2 (only its (up, down) element,
// -sqrt2) and sigma(-1) = (sx - i sy)/sqrt2 (only (down, up), sqrt2),
// (i/2)[sigma(c), beta sigma_z] is i sqrt2 beta on the one spin-flip
// element of each, nothing elsewhere.  The p-p element of the tail-tail
// block is then
//   G(1 0, 2 0, 1 0) i^2 i sqrt2 beta X^2 (conj(t_a) t_b + conj(d_a) d_b D_1)
// on the radial functions of analytic_radial.h.

#include "analytic_radial.h"

#include "chiq/magpar.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace chiq {
namespace {

namespace fs = std::filesystem;

radial::HeadTailCoefficients coefficients(int l, int, int k, int) {
    return {cplx(1.0 + 0.1 * l + 0.2 * k, 0.1), cplx(0.2, -0.1 * l + 0.05 * k), cplx(0.5 - 0.1 * k, 0.2),
            cplx(0.1, 0.3 - 0.05 * k)};
}

TEST(MagparCommutator, CollinearFieldGivesTheSpinFlipRecords) {
    const fs::path dir = engine::testing::unique_temp_path("magpar");
    fs::create_directories(dir);
    const double beta = 0.04;
    MagparInput in;
    in.nkap = 2;
    in.atom_sort = {1};
    in.sorts = {testing::sphere_sort(25.0)};
    in.sorts[0].tail_scale = {1.5, 0.5, 2.0};
    in.lmaxv = {2};
    in.sasa = {25.0};
    in.in_basis = [](int l, int, int k) { return !(l == 1 && k == 2); };
    in.radsol = [&in](int t, int, int, std::vector<double>& phi, std::vector<double>& dot) {
        testing::analytic_solutions(in.sorts[std::size_t(t - 1)], phi, dot);
    };
    in.coefficients = coefficients;
    in.lm_pos = [](int LM, int) { return LM == 1 ? 1 : LM == 7 ? 2 : 0; };
    const std::size_t np = 801;
    const std::vector<cplx> up0(np, cplx(-0.3)), up2(np, cplx(beta)), dn2(np, cplx(-beta)), zero(np, cplx{});
    in.vlm = [&](int, int p, int s, int o) -> std::span<const cplx> {
        if (o == 2) return zero;
        if (p == 1) return up0;  // the spherical part, the same for both spins
        return s == 1 ? up2 : dn2;
    };
    MagparFile file(dir / "magpar", MagparSizes{2, 2, {1}, {2}});
    MAGPAR(file, in);
    const int pz = 1 * 1 + 1 + 0 + 1;  // lm of (1, 0)
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (int c = -1; c <= 1; ++c)
                for (int so = 1; so <= 2; ++so)
                    for (int si = 1; si <= 2; ++si) {
                        const FourBlocks r = file.read(3, 1, c, so, si, a, b);
                        const bool flip = (c == 1 && so == 1 && si == 2) || (c == -1 && so == 2 && si == 1);
                        double largest = 0.0;
                        for (const auto* v : {&r.HH, &r.JH, &r.HJ, &r.JJ})
                            for (const cplx x : *v) largest = std::max(largest, std::abs(x));
                        const auto where = ::testing::Message() << "kappa " << a << b << " c " << c << " spins " << so << si;
                        if (!flip) {
                            EXPECT_EQ(largest, 0.0) << where;
                            continue;
                        }
                        EXPECT_GT(largest, 1e-3) << where;
                        const auto ca = coefficients(1, 1, a, 1), cb = coefficients(1, 1, b, 1);
                        const cplx radial = 0.25 * beta *
                                            (std::conj(ca.tail_phi) * cb.tail_phi + std::conj(ca.tail_dot) * cb.tail_dot * testing::dot_norm(1));
                        const cplx want = harmonics::gaunt_coefficient(1, 0, 2, 1, 0) * -1.0 * cplx(0.0, std::sqrt(2.0)) * radial;
                        EXPECT_NEAR(std::abs(r.JJ[std::size_t((pz - 1) + r.nt * (pz - 1))] - want), 0.0, 1e-9) << where;
                        // The p orbitals of the second tail energy are outside
                        // the basis: no head block row or column of theirs.
                        if (a == 2) {
                            EXPECT_EQ(r.HJ[std::size_t((pz - 1) + r.nb * (pz - 1))], cplx{}) << where;
                        }
                        if (b == 2) {
                            EXPECT_EQ(r.JH[std::size_t((pz - 1) + r.nt * (pz - 1))], cplx{}) << where;
                        }
                    }
    in.nspin = 1;
    const auto stop = engine::testing::run_until_stop([&] { MAGPAR(file, in); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("need two spin channels"), std::string::npos) << stop.printed;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace chiq
