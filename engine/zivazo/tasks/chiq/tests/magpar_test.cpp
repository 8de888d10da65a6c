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

// The atomic-sphere case of the two tests below: one sort with the tail
// scales (1.5, 0.5, 2.0) in the spherical field V_up - V_dn = 2 b, its
// sphere ending at the atomic sphere, the down-spin radial functions
// `lambda` times the up-spin ones.  The input's functions read the field's
// own members, so it is neither copied nor moved.
struct SphericalField {
    std::vector<cplx> up, dn, zero;
    MagparInput in;

    SphericalField(double b, double lambda) : up(801, cplx(-0.3 + b)), dn(801, cplx(-0.3 - b)), zero(801, cplx{}) {
        in.nkap = 1;
        in.atom_sort = {1};
        in.sorts = {testing::sphere_sort(25.0)};
        in.sorts[0].tail_scale = {1.5, 0.5, 2.0};
        in.lmaxv = {0};
        in.sasa = {25.0};
        in.atomic_spheres = true;
        in.in_basis = [](int, int, int) { return true; };
        in.radsol = [this, lambda](int t, int spin, int, std::vector<double>& phi, std::vector<double>& dot) {
            testing::analytic_solutions(in.sorts[std::size_t(t - 1)], phi, dot);
            if (spin == 2) {
                for (double& x : phi) x *= lambda;
                for (double& x : dot) x *= lambda;
            }
        };
        in.coefficients = coefficients;
        in.lm_pos = [](int LM, int) { return LM == 1 ? 1 : 0; };
        in.vlm = [this](int, int, int s, int o) -> std::span<const cplx> {
            if (o == 2) return zero;
            return s == 1 ? up : dn;
        };
    }
    SphericalField(const SphericalField&) = delete;
    SphericalField& operator=(const SphericalField&) = delete;
};

// The spherical component of a collinear field, V_up - V_dn = 2 b in LM =
// (0, 0): the whole exchange field of an atomic-sphere potential.  It
// couples every orbital to itself, G(l m, 0 0, l m) = 1 / sqrt(4 pi), with
// the spin-flip elements i sqrt2 b of the commutator as above: the
// tail-tail element of (l, m) is
//   i sqrt2 b X_l^2 (|t|^2 + |d|^2 D_l) / sqrt(4 pi)
// for both flip records (c = +1 up-down, c = -1 down-up), and the sphere
// ends at the atomic sphere, so that no shell term adds to it.
TEST(MagparCommutator, SphericalFieldFlipsEveryOrbitalOnItself) {
    const fs::path dir = engine::testing::unique_temp_path("magpar_sph");
    fs::create_directories(dir);
    const double b = 0.03;
    const SphericalField field(b, 1.0);
    const MagparInput& in = field.in;
    MagparFile file(dir / "magpar", MagparSizes{2, 1, {1}, {2}});
    MAGPAR(file, in);
    const double y00 = 1.0 / std::sqrt(4.0 * std::acos(-1.0));
    struct Flip {
        int c, so, si;
    };
    for (const Flip f : {Flip{1, 1, 2}, Flip{-1, 2, 1}}) {
        const FourBlocks r = file.read(3, 1, f.c, f.so, f.si, 1, 1);
        for (int l = 0; l <= 2; ++l) {
            const auto k = coefficients(l, 1, 1, 1);
            const double X = in.sorts[0].tail_scale[std::size_t(l)];
            const cplx want = cplx(0.0, std::sqrt(2.0)) * b * X * X * y00 *
                              (std::norm(k.tail_phi) + std::norm(k.tail_dot) * testing::dot_norm(l));
            for (int m = -l; m <= l; ++m) {
                const std::size_t lm = std::size_t(l * l + l + m);
                for (std::size_t col = 0; col < std::size_t(r.nt); ++col) {
                    const cplx x = r.JJ[lm + std::size_t(r.nt) * col];
                    EXPECT_NEAR(std::abs(x - (col == lm ? want : cplx{})), 0.0, 1e-9)
                        << "c " << f.c << " l " << l << " m " << m << " column " << col;
                }
            }
        }
    }
    // sigma_z commutes with the field: nothing in the c = 0 records.
    for (const cplx x : file.read(3, 1, 0, 1, 1, 1, 1).JJ) EXPECT_EQ(x, cplx{});
    fs::remove_all(dir);
}

// The spin-flip element joins the bra's radial functions of its spin with
// the ket's of the other: with the down-spin functions lambda times the
// up-spin ones, the tail-tail element of (l, m) in the spherical field of
// the test above is lambda times its value there, for both flip records
// (up-down and down-up), where radial functions of one spin on both sides
// would give (1 + lambda^2) / 2 times it.
TEST(MagparCommutator, SpinFlipJoinsTheRadialFunctionsOfBothSpins) {
    const fs::path dir = engine::testing::unique_temp_path("magpar_flip");
    fs::create_directories(dir);
    const double b = 0.03, lambda = 1.2;
    const SphericalField field(b, lambda);
    const MagparInput& in = field.in;
    MagparFile file(dir / "magpar", MagparSizes{2, 1, {1}, {2}});
    MAGPAR(file, in);
    const double y00 = 1.0 / std::sqrt(4.0 * std::acos(-1.0));
    for (const int c : {1, -1}) {
        const FourBlocks r = file.read(3, 1, c, c == 1 ? 1 : 2, c == 1 ? 2 : 1, 1, 1);
        for (int l = 0; l <= 2; ++l) {
            const auto k = coefficients(l, 1, 1, 1);
            const double X = in.sorts[0].tail_scale[std::size_t(l)];
            const cplx want = cplx(0.0, std::sqrt(2.0)) * b * lambda * X * X * y00 *
                              (std::norm(k.tail_phi) + std::norm(k.tail_dot) * testing::dot_norm(l));
            const std::size_t lm = std::size_t(l * l + l);
            EXPECT_NEAR(std::abs(r.JJ[lm + std::size_t(r.nt) * lm] - want), 0.0, 1e-9) << "c " << c << " l " << l;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace chiq
