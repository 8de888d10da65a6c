// The energy terms on one sphere with flat densities and potentials, whose
// integrals are powers of the radius, and the interstitial sums.

#include "bandmode/energy_integrals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

namespace bandmode {
namespace {

constexpr double SQRT4PI = 3.5449077018110318;

// One atom; sphere arrays constant along the radius, keyed (j, s, c).
struct Fixture {
    using Key = std::tuple<int, int, int>;
    std::map<Key, cplx> rho, pot;
    std::map<Key, cplx> rho_pw, aux_pw, pot_int;
    std::map<Key, cplx> pot_plw;  // what the field terms add at p = 0
    EnergyArrays e;
    double R = 2.0;

    Fixture(int nspin, int norbs, int lmax, int nplw) {
        EnergySort t;
        t.znuc = 10.0;
        t.lmax = lmax;
        t.atoms = 1;
        const int n = 400;
        t.h = 0.025;
        const double b = R / (std::exp(n * t.h) - 1.0);
        for (int k = 0; k <= n; ++k) {
            t.r.push_back(b * (std::exp(k * t.h) - 1.0));
            t.w.push_back(t.r.back() + b);
        }
        e.nspin = nspin;
        e.norbs = norbs;
        e.nplw = nplw;
        e.sorts = {t};
        e.sort_of_atom = {0};
        e.packed = [](int L, int) { return L; };
        auto get = [](std::map<Key, cplx>& m) {
            return [&m](int, int j, int, int s, int c) { auto it = m.find({j, s, c}); return it == m.end() ? cplx{} : it->second; };
        };
        auto get_pw = [](std::map<Key, cplx>& m) {
            return [&m](int p, int s, int c) { auto it = m.find({p, s, c}); return it == m.end() ? cplx{} : it->second; };
        };
        e.rhomt = get(rho);
        e.potmt = get(pot);
        e.rhoplw = get_pw(rho_pw);
        e.rhoaux = get_pw(aux_pw);
        e.potint = get_pw(pot_int);
        e.add_potmt = [this](int k, int j, int, int s, int c, cplx v) {
            if (k == 0) pot[{j, s, c}] += v;  // flat along the radius: keep one value
        };
        e.add_potplw = [this](int p, int s, int c, cplx v) { pot_plw[{p, s, c}] += v; };
    }
    double r3() const { return std::pow(R, 3) / 3.0; }
};

void expect_rel(double a, double b, const char* what) { EXPECT_NEAR(a, b, 1e-6 * (1.0 + std::abs(b))) << what; }

TEST(EnergyIntegrals, CoreSumTakesOnlyCoreLevels) {
    Fixture f(1, 1, 0, -1);
    f.e.sorts[0].atoms = 3;
    f.e.sorts[0].levels = {{1, 2.0, -10.0}, {1, 6.0, -5.0}, {2, 2.0, -1.0}, {3, 1.0, -0.5}};
    EXPECT_EQ(BND_ECORSUM(f.e), 3 * (2.0 * -10.0 + 6.0 * -5.0));
}

TEST(EnergyIntegrals, PotentialEnergySumsEverySpinAndComponent) {
    Fixture f(2, 2, 1, 1);
    f.rho[{1, 1, 1}] = 1.0;
    f.pot[{1, 1, 1}] = 2.0;
    f.rho[{3, 2, 2}] = cplx(0.0, 1.0);
    f.pot[{3, 2, 2}] = cplx(0.0, 3.0);  // conj(i) 3i = 3
    f.rho_pw[{1, 2, 1}] = cplx(1.0, 1.0);
    f.pot_int[{1, 2, 1}] = cplx(2.0, 0.0);
    std::ostringstream log;
    const double e = BND_EPTN(f.e, log);
    expect_rel(e, (2.0 + 3.0) * f.r3() + 2.0, "E_ptn");
    EXPECT_EQ(log.str().rfind(" E{ptn} : MT,INT-parts are ", 0), 0u) << log.str();
}

TEST(EnergyIntegrals, CoulombUsesTheTotalDensityTheAveragePotentialAndTheNucleus) {
    Fixture f(2, 1, 1, 0);
    f.rho[{1, 1, 1}] = 1.0;
    f.rho[{1, 2, 1}] = 3.0;  // total 4
    f.pot[{1, 1, 1}] = 2.0;
    f.pot[{1, 2, 1}] = 4.0;  // average 3
    f.rho[{3, 1, 1}] = 2.0;
    f.rho[{3, 2, 1}] = 2.0;  // l = 1: total 4
    f.pot[{3, 1, 1}] = 1.0;
    f.pot[{3, 2, 1}] = 1.0;  // average 1
    f.rho_pw[{0, 1, 1}] = 0.5;
    f.rho_pw[{0, 2, 1}] = 0.5;
    f.aux_pw[{0, 1, 1}] = 7.0;
    f.pot_int[{0, 1, 1}] = 1.0;
    f.pot_int[{0, 2, 1}] = 3.0;
    bool built = false;
    std::ostringstream log;
    const double e = BND_ECOU(f.e, [&] { built = true; }, log);
    EXPECT_TRUE(built);
    const double Z = 10.0, R = f.R;
    const double sphere = 0.5 * 4 * 3 * f.r3() + 0.5 * 4 * 1 * f.r3() - SQRT4PI * Z * 4 * R * R / 2 - Z * 3 / (2 * SQRT4PI);
    const double interstitial = 0.5 * 1.0 * 2.0;  // total 1, average 2
    expect_rel(e, sphere + interstitial, "E_cou");  // the auxiliary part is only printed
    EXPECT_NE(log.str().find(" E{cou} : M,I,Z0-parts are"), std::string::npos);
    EXPECT_NE(log.str().find("   7.000000"), std::string::npos) << log.str();  // Z0 = 0.5 * 7 * 2
}

TEST(EnergyIntegrals, ExchangeCorrelationCarriesTheSplittingField) {
    Fixture f(2, 1, 0, 0);
    f.e.sorts[0].split = 0.01;
    f.rho[{1, 1, 1}] = 1.0;  // spin up only
    std::ostringstream log;
    const double e = BND_EXC(f.e, {}, log);
    // The field sqrt(4 pi) split raises spin up and lowers spin down.
    expect_rel(e, SQRT4PI * 0.01 * f.r3(), "E_xc");
    EXPECT_NEAR(f.pot_plw[std::make_tuple(0, 1, 1)].real(), 0.01, 1e-15);
    EXPECT_NEAR(f.pot_plw[std::make_tuple(0, 2, 1)].real(), -0.01, 1e-15);

    // Two sorts with different axes: no interstitial field, each sphere its own.
    Fixture g(2, 1, 0, 0);
    g.e.sorts.push_back(g.e.sorts[0]);
    g.e.sorts[1].axmag = {1, 0, 0};
    g.e.sorts[0].split = g.e.sorts[1].split = 0.02;
    g.e.sort_of_atom = {0, 1};
    BND_EXC(g.e, {}, log);
    EXPECT_EQ(g.pot_plw[std::make_tuple(0, 1, 1)], cplx{});
}

}  // namespace
}  // namespace bandmode
