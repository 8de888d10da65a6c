// The energy terms on one sphere with flat densities and potentials, whose
// integrals are powers of the radius, and the interstitial sums.

#include "bandmode/energy_integrals.h"

#include "engine/testing/captured_output.h"
#include "potential/step_product.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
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

// The three numbers of a printed parts line.
std::vector<double> parts_of(const std::string& log, const std::string& head) {
    const std::size_t at = log.rfind(head);
    std::istringstream in(log.substr(at + head.size()));
    std::vector<double> v;
    for (double x; v.size() < 3 && in >> x;) v.push_back(x);
    return v;
}

// One step product of the density and its auxiliary charge, Θ(ρ + i AUX),
// summed against the potentials before their products, against the step
// products of the potentials summed against the density: the Coulomb and
// exchange-correlation energies and the printed parts agree to rounding.
// An fcc set of waves, two spheres off the inversion centre (Θ complex), and
// densities and potentials of real functions (f(−G) = f(G)*).
TEST(EnergyIntegrals, OneStepProductOfTheDensityGivesTheInterstitialTermsOfTheProductsOfThePotentials) {
    scfsetup::PlaneWaveInput pin;
    pin.nfftg = {8, 8, 8};
    pin.gbas = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
    pin.par = 6.8;
    pin.strain = pin.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    scfsetup::PlaneWaves pw;
    {
        engine::testing::CapturedOutput quiet;
        pw = scfsetup::MAKEPLW(pin);
        scfsetup::PLW2MSH(pw);
    }
    const scfsetup::SphereSet spheres{6.8, 6.8 * 6.8 * 6.8 / 4, {{0, 0, 0}, {0.2, 0.25, 0.3}}, {1.3, 1.1}};
    const potential::StepProduct table(pw, spheres);
    const int nplw = pw.NPLW;
    const std::size_t np = static_cast<std::size_t>(nplw + 1);
    ASSERT_GT(np, 50u);
    std::map<std::array<int, 3>, std::size_t> index;
    for (std::size_t g = 0; g < np; ++g) index[pw.KVEC[g]] = g;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto real_function = [&] {
        std::vector<cplx> f(np);
        for (std::size_t g = 0; g < np; ++g) {
            const std::array<int, 3> k = pw.KVEC[g], minus{-k[0], -k[1], -k[2]};
            const std::size_t m = index.at(minus);
            if (m < g) continue;
            f[g] = m == g ? cplx(u(gen), 0.0) : cplx(u(gen), u(gen));
            f[m] = std::conj(f[g]);
        }
        return f;
    };
    const std::vector<cplx> rho = real_function(), aux = real_function(), vcou = real_function(), exc = real_function();
    auto product = [&](const std::vector<cplx>& v) {
        std::vector<cplx> out(np);
        table.apply(v, 1, out);
        return out;
    };
    const std::vector<cplx> th_cou = product(vcou), th_exc = product(exc);
    std::vector<cplx> both(np);
    for (std::size_t g = 0; g < np; ++g) both[g] = rho[g] + cplx(0.0, 1.0) * aux[g];

    // Once through the products of the potentials, once through the product
    // of the density.
    std::array<std::array<double, 2>, 2> energy{};
    std::array<std::array<std::vector<double>, 2>, 2> printed;
    for (int route = 0; route < 2; ++route) {
        Fixture f(1, 1, 0, nplw);
        for (std::size_t g = 0; g < np; ++g) {
            f.rho_pw[{static_cast<int>(g), 1, 1}] = rho[g];
            f.aux_pw[{static_cast<int>(g), 1, 1}] = aux[g];
        }
        const std::vector<cplx>* potential = &vcou;
        const std::vector<cplx>* multiplied = &th_cou;
        f.e.potint = [&multiplied](int p, int, int) { return (*multiplied)[static_cast<std::size_t>(p)]; };
        f.e.potplw = [&potential](int p, int, int) { return (*potential)[static_cast<std::size_t>(p)]; };
        if (route == 1) f.e.step_density = product(both);
        std::ostringstream log;
        energy[static_cast<std::size_t>(route)][0] = BND_ECOU(f.e, {}, log);
        potential = &exc;
        multiplied = &th_exc;
        energy[static_cast<std::size_t>(route)][1] = BND_EXC(f.e, {}, log);
        printed[static_cast<std::size_t>(route)][0] = parts_of(log.str(), "E{cou} : M,I,Z0-parts are");
        printed[static_cast<std::size_t>(route)][1] = parts_of(log.str(), "E{xc } : MT,INT-parts are");
    }
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(energy[1][k], energy[0][k], 1e-13 * (1.0 + std::abs(energy[0][k]))) << k;
        EXPECT_GT(std::abs(energy[0][k]), 1e-3) << k;
        ASSERT_EQ(printed[0][k].size(), k == 0 ? 3u : 2u);
        ASSERT_EQ(printed[1][k].size(), printed[0][k].size());
        for (std::size_t i = 0; i < printed[0][k].size(); ++i)
            EXPECT_NEAR(printed[1][k][i], printed[0][k][i], 1e-6 * (1e-12 + std::abs(printed[0][k][i]))) << k << " " << i;
    }
    EXPECT_GT(std::abs(printed[0][0][2]), 1e-3);  // the auxiliary part, printed only
}

}  // namespace
}  // namespace bandmode
