// The shell's Fock representation and its exact diagonalisation against
// closed forms: angular momenta of one p electron, the full shell, the p^2
// and d^2 multiplets (Slater-Condon, tests/data/slater_condon_d2.py) and the
// Zeeman splitting of one s electron, and the spin and orbital fields along
// any axis.

#include "clustersolver/fock.h"
#include "clustersolver/shell_ed.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace clustersolver {
namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

struct Quiet {
    std::ostringstream text;
    Quiet() { engine::set_output(&text); }
    ~Quiet() { engine::set_output(nullptr); }
};

TEST(FockSector, SizesIndexAndSigns) {
    for (int l = 0; l <= 3; ++l) {
        const int n = 4 * l + 2;
        long total = 0;
        for (int e = 0; e <= n; ++e) {
            const FockSector s = make_fock_sector(n, e);
            total += s.size();
            for (int i = 0; i < s.size(); ++i) EXPECT_EQ(s.find(s.pattern[z(i)]), i);
            EXPECT_TRUE(std::is_sorted(s.pattern.begin(), s.pattern.end()));
        }
        EXPECT_EQ(total, 1L << n);
    }
    const FockSector full = make_fock_sector(6, 6);
    ASSERT_EQ(full.size(), 1);
    EXPECT_EQ(full.pattern[0], 63u);
    EXPECT_EQ(std::count(full.index.begin(), full.index.end(), -1), 63);
    // Creating spin-orbital 3 (bit 2) below two occupied ones, then one.
    struct Case { std::uint32_t p; int k; int sign; };
    for (const Case c : {Case{3u, 2, 1}, Case{1u, 2, -1}, Case{0u, 5, 1}, Case{0b10111u, 5, 1}, Case{0b00111u, 4, -1}}) {
        std::uint32_t p = c.p;
        int s = 1;
        ASSERT_TRUE(create(p, c.k, s));
        EXPECT_EQ(s, c.sign) << c.p << " " << c.k;
        EXPECT_FALSE(create(p, c.k, s));
        int s2 = 1;
        ASSERT_TRUE(annihilate(p, c.k, s2));
        EXPECT_EQ(s2, c.sign);
        EXPECT_EQ(p, c.p);
    }
}

// One p electron: L^2 = 2 and S^2 = 3/4 on every state; a spin-orbit term
// 2 l.s gives 1 (j = 3/2, four states) and -2 (j = 1/2, two), and the pair
// tensor 2 L.S agrees state by state.
TEST(ShellEd, OnePElectronMomenta) {
    Quiet q;
    const FockSector s = make_fock_sector(6, 1);
    const SectorMatrix l2 = RAT_PAIROPMAT(1, s, RAT_L2TENSOR(1));
    const SectorMatrix s2 = RAT_PAIROPMAT(1, s, RAT_S2TENSOR(1));
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(std::abs(l2[z(f) + 6 * z(i)] - cplx(f == i ? 2.0 : 0.0)), 0.0, 1e-13);
            EXPECT_NEAR(std::abs(s2[z(f) + 6 * z(i)] - cplx(f == i ? 0.75 : 0.0)), 0.0, 1e-13);
        }
    ShellHamiltonian h;
    h.l = 1;
    h.alsc = 2.0;
    h.orbmom = 0;
    const ShellSector r = RAT_SHLHAMDIAG(h, 1);
    const double want[6] = {-2, -2, 1, 1, 1, 1};
    const std::vector<double> ls = RAT_EXPVALS(6, RAT_PAIROPMAT(1, s, RAT_LSTENSOR(1)), r.z);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(r.e[z(i)], want[i], 1e-12);
        EXPECT_NEAR(ls[z(i)], want[i], 1e-12);
    }
}

TEST(ShellEd, FullShellHasNoMoments) {
    for (int l = 1; l <= 3; ++l) {
        const int n = 4 * l + 2;
        const FockSector s = make_fock_sector(n, n);
        for (const auto& t : {RAT_L2TENSOR(l), RAT_S2TENSOR(l), RAT_LSTENSOR(l)})
            EXPECT_NEAR(std::abs(RAT_PAIROPMAT(l, s, t)[0]), 0.0, 1e-12) << l;
    }
    // Printed as a single level of zero quantum numbers, every occupancy 1.
    Quiet q;
    ShellHamiltonian h;
    h.l = 1;
    h.slater = {0.5, 0.3, 0.0, 0.0};
    const ShellSector r = RAT_SHLHAMDIAG(h, 6);
    ASSERT_EQ(r.texts.size(), 1u);
    for (const std::string& t : r.texts[0]) EXPECT_EQ(t, " 0.00");
    EXPECT_NE(q.text.str().find("Deg =   1 ; Lev =   1"), std::string::npos);
    EXPECT_NE(q.text.str().find(" 1.00 1.00 1.00 1.00 1.00 1.00"), std::string::npos);
}

// Distinct levels with their degeneracies.
std::vector<std::pair<double, int>> levels(const std::vector<double>& e) {
    std::vector<std::pair<double, int>> out;
    for (double x : e) {
        if (!out.empty() && std::fabs(x - out.back().first) < 1e-9) ++out.back().second;
        else out.push_back({x, 1});
    }
    return out;
}

// p^2: 3P (9) < 1D (5) < 1S (1); (E(1S) - E(1D)) / (E(1D) - E(3P)) = 3/2
// whatever F0 and F2.
TEST(ShellEd, PSquaredTermRatio) {
    Quiet q;
    for (const auto& f : {std::array<double, 2>{0.0, 0.4}, std::array<double, 2>{1.3, 0.9}}) {
        ShellHamiltonian h;
        h.l = 1;
        h.slater = {f[0], f[1], 0.0, 0.0};
        h.orbmom = 0;
        const auto lv = levels(RAT_SHLHAMDIAG(h, 2).e);
        ASSERT_EQ(lv.size(), 3u);
        EXPECT_EQ(lv[0].second, 9);
        EXPECT_EQ(lv[1].second, 5);
        EXPECT_EQ(lv[2].second, 1);
        EXPECT_NEAR((lv[2].first - lv[1].first) / (lv[1].first - lv[0].first), 1.5, 1e-12);
        EXPECT_NEAR(lv[0].first, f[0] - f[1] / 5.0, 1e-12);  // 3P = F0 - 5 F2/25
    }
}

// d^2 with F2 = 0.8, F4 = 0.5 Ry: the spectrum printed by
// tests/data/slater_condon_d2.py; ground term 3F (L = 3, S = 1).
TEST(ShellEd, DSquaredMultiplets) {
    Quiet q;
    ShellHamiltonian h;
    h.l = 2;
    h.slater = {0.0, 0.8, 0.5, 0.0};
    const ShellSector r = RAT_SHLHAMDIAG(h, 2);
    const auto lv = levels(r.e);
    const std::vector<std::pair<double, int>> want = {
        {-0.140816326531, 21}, {-0.008163265306, 5}, {0.019047619048, 9}, {0.066439909297, 9}, {0.371428571429, 1}};
    ASSERT_EQ(lv.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(lv[i].first, want[i].first, 1e-11);
        EXPECT_EQ(lv[i].second, want[i].second);
    }
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(r.texts[z(i)][3], " 3.00");
        EXPECT_EQ(r.texts[z(i)][4], " 1.00");
    }
}

// One s electron in a field along z: eps - hmag (spin down) then eps + hmag.
TEST(ShellEd, SpinFieldSplitting) {
    Quiet q;
    ShellHamiltonian h;
    h.l = 0;
    h.level = {cplx(-0.3), 0.0, 0.0, cplx(-0.3)};
    h.hmag = 0.01;
    const ShellSector r = RAT_SHLHAMDIAG(h, 1);
    EXPECT_NEAR(r.e[0], -0.31, 1e-14);
    EXPECT_NEAR(r.e[1], -0.29, 1e-14);
    EXPECT_EQ(r.texts[0][1], "-0.50");
    EXPECT_EQ(r.texts[1][1], " 0.50");
    EXPECT_EQ(r.texts[0][0], " 0.00");
    EXPECT_EQ(r.texts[0][5], " 0.50");
    const std::string out = q.text.str();
    EXPECT_NE(out.find("     1  0.00 -0.50 -0.50  0.00  0.50  0.50  0.00 1.00"), std::string::npos) << out;
    // Given vectors (the unit matrix) give the diagonal of H and no solve.
    h.orbmom = 0;
    const SectorMatrix unit = {1.0, 0.0, 0.0, 1.0};
    const ShellSector g = RAT_SHLHAMDIAG(h, 1, 2, &unit);
    EXPECT_NEAR(g.e[0], -0.29, 1e-14);
    EXPECT_NEAR(g.e[1], -0.31, 1e-14);
}

// Fields along any axis n.  One p electron: the sector matrix is the
// one-body operator horb (l.n) + hmag (sigma.n), spin up first and l+ with
// the positive elements sqrt((l - m)(l + m + 1)), as the spin-orbit term has
// them.  Two p electrons with Coulomb and spin-orbit coupling: H is a scalar
// plus vector operators along n, so its spectrum is the same for every
// axis; a field component with the wrong sign in the orbital or the spin
// part breaks both checks.
TEST(ShellEd, FieldsAlongAnyAxis) {
    Quiet q;
    const double r3 = 1.0 / std::sqrt(3.0);
    const std::array<std::array<double, 3>, 5> axes = {
        {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}, {r3, -r3, r3}}};
    ShellHamiltonian h;
    h.l = 1;
    h.horb = 0.03;
    h.hmag = 0.011;
    h.orbmom = 0;
    const int l = 1, n = 6;
    const FockSector one = make_fock_sector(n, 1);
    for (const auto& ax : axes) {
        SCOPED_TRACE(testing::Message() << ax[0] << " " << ax[1] << " " << ax[2]);
        h.axis = ax;
        const SectorMatrix hs = shell_hamiltonian(h, one);
        const cplx plus = cplx(ax[0], -ax[1]) / 2.0, minus = cplx(ax[0], ax[1]) / 2.0;
        double worst = 0.0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                // <b| horb l.n + hmag sigma.n |a>
                const int ma = orbital_m(l, a), mb = orbital_m(l, b), sa = a / 3, sb = b / 3;
                cplx e = 0.0;
                if (sa == sb) {
                    if (mb == ma) e += h.horb * ma * ax[2];
                    if (mb == ma + 1) e += h.horb * plus * std::sqrt(double((l - ma) * (l + ma + 1)));
                    if (mb == ma - 1) e += h.horb * minus * std::sqrt(double((l + ma) * (l - ma + 1)));
                }
                if (ma == mb) {
                    const cplx sigma = sa == sb ? cplx(sa == 0 ? ax[2] : -ax[2]) : sa == 0 ? cplx(ax[0], ax[1])
                                                                                          : cplx(ax[0], -ax[1]);
                    e += h.hmag * sigma;
                }
                const int fa = one.find(1u << a), fb = one.find(1u << b);
                worst = std::max(worst, std::abs(hs[z(fb) + z(one.size()) * z(fa)] - e));
            }
        EXPECT_LT(worst, 1e-15);
    }
    h.alsc = 0.02;
    h.slater = {0.5, 0.4, 0.0, 0.0};
    const std::vector<double> ez = [&] {
        h.axis = axes[0];
        return RAT_SHLHAMDIAG(h, 2).e;
    }();
    for (const auto& ax : axes) {
        SCOPED_TRACE(testing::Message() << ax[0] << " " << ax[1] << " " << ax[2]);
        h.axis = ax;
        const std::vector<double> e = RAT_SHLHAMDIAG(h, 2).e;
        ASSERT_EQ(e.size(), ez.size());
        for (std::size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], ez[k], 1e-12) << k;
    }
}

}  // namespace
}  // namespace clustersolver
