// The ground-state form of the crystal-field Hubbard-I solver: it is the
// zero-temperature limit of the thermal solver (both run and compared), and
// for the Hubbard atom with one electron its one-pole self-energy is the
// atom's own, U/2 + (U/2)^2 / (z - eps - U/2), closed form; an empty or a
// full representation has no pole; the listing, headers and polarisability
// lines.

#include "impurity_solvers/hubbard1.h"
#include "matsubara_mesh.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

using testing::MatsubaraMesh;

impsolvers::CrfShell shell(int nspin, std::vector<int> lrepr) {
    impsolvers::CrfShell s;
    s.nspin = nspin;
    s.nrep = static_cast<int>(lrepr.size());
    s.lrepr = lrepr;
    s.ncnf = 1;
    for (int d : lrepr) {
        s.ncnf *= d + 1;
        s.ndeg += d * nspin;
    }
    s.ncnf0 = nspin == 2 ? s.ncnf : 1;
    return s;
}

// A bath per level and spin: 0.04 k / (z - 0.3 s).
RepMesh bath(const MatsubaraMesh& mesh, int nrep, int nspin) {
    RepMesh d(mesh.kernel.nmsc, nrep, nspin);
    for (int s = 1; s <= nspin; ++s)
        for (int k = 1; k <= nrep; ++k)
            for (int n = 0; n <= mesh.kernel.nmsc; ++n) d(n, k, s) = 0.04 * k / (mesh.z[static_cast<std::size_t>(n)] - 0.3 * s);
    return d;
}

struct Solution {
    PairTable<double> prob, aux;
    RepMesh gff, sigma;
    Hub1Levels levels;
    std::vector<std::string> lines;
};

Solution solve(bool ground, const impsolvers::CrfShell& sh, double upar, double jpar, const RepTable<double>& eloc,
               const MatsubaraMesh& mesh, const RepMesh& delta) {
    Solution x;
    // Whatever the ground-state form is handed, it reads none of it.
    x.prob = PairTable<double>(sh.ncnf, sh.ncnf0, ground ? -3.0 : 0.0);
    x.aux = PairTable<double>(sh.ncnf, sh.ncnf0, 5.0);
    x.gff = x.sigma = RepMesh(mesh.kernel.nmsc, sh.nrep, sh.nspin);
    x.levels = Hub1Levels(sh.nrep, sh.nspin);
    const auto stop = engine::testing::run_until_stop([&] {
        if (ground)
            IMP_CRFHUB1_GS(sh, upar, jpar, eloc, mesh.kernel, delta, x.gff, x.sigma, x.prob, x.aux, x.levels);
        else
            IMP_CRFHUB1(sh, upar, jpar, eloc, mesh.kernel, delta, x.gff, x.sigma, x.prob, x.aux, x.levels);
    });
    EXPECT_FALSE(stop.stopped) << stop.message;
    x.lines = stop.lines();
    return x;
}

double states(const impsolvers::CrfShell& sh, const PairTable<double>& p) {
    const impsolvers::ConfigurationTable t(sh, false);
    double sum = 0.0;
    for (int p2 = 1; p2 <= sh.ncnf0; ++p2)
        for (int p1 = 1; p1 <= sh.ncnf; ++p1) sum += t.degen(p1) * t.degen(p2) * p(p1, p2);
    return sum;
}

struct Shell {
    const char* what;
    impsolvers::CrfShell sh;
    double upar, jpar;
    std::vector<double> levels;  // (k, s), k fastest
    bool gapped;                 // every excitation at least 0.05 above the ground
};

RepTable<double> levels_of(const Shell& c) {
    RepTable<double> e(c.sh.nrep, c.sh.nspin);
    for (int s = 1; s <= c.sh.nspin; ++s)
        for (int k = 1; k <= c.sh.nrep; ++k) e(k, s) = c.levels[static_cast<std::size_t>(k - 1 + c.sh.nrep * (s - 1))];
    return e;
}

const Shell kShells[] = {
    {"Hubbard atom, one electron", shell(2, {1}), 4.0, 0.0, {-1.0, -1.0}, true},
    {"two blocks of 2 + 1 orbitals, split levels", shell(2, {2, 1}), 0.8, 0.2, {-0.3, 0.1, -0.2, 0.15}, true},
    {"one block, three levels", shell(1, {2, 1, 1}), 1.5, 0.3, {-0.9, -0.2, 0.4}, true},
    {"one block, levels 8e-6 apart (one chain)", shell(1, {1, 1}), 3.0, 0.0, {-1.0, -1.0 + 8e-6}, false},
    {"one block, levels 2e-5 apart (the upper left out)", shell(1, {1, 1}), 3.0, 0.0, {-1.0, -1.0 + 2e-5}, false},
};

// The thermal solver at temperature 0 gives the ground-state probabilities
// (the same chain rule); at T = 0.002, with every gap at least 25 T, the
// excited weights are below exp(-25) and both agree; a garbage Prob on entry
// does not matter, the result is normalised and ProbAux is cleared.
TEST(CrfGroundState, IsTheZeroTemperatureLimitOfTheThermalSolver) {
    for (const Shell& c : kShells) {
        SCOPED_TRACE(c.what);
        const RepTable<double> eloc = levels_of(c);
        for (const double temp : {0.0, 0.002}) {
            if (temp > 0.0 && !c.gapped) continue;
            // The points of T = 0.01; the weights of the solvers at `temp`.
            MatsubaraMesh mesh(0.01, 50);
            mesh.kernel.temp = temp;
            const RepMesh delta = bath(mesh, c.sh.nrep, c.sh.nspin);
            const Solution gs = solve(true, c.sh, c.upar, c.jpar, eloc, mesh, delta);
            const Solution th = solve(false, c.sh, c.upar, c.jpar, eloc, mesh, delta);
            EXPECT_NEAR(states(c.sh, gs.prob), 1.0, 1e-10);
            for (int p2 = 1; p2 <= c.sh.ncnf0; ++p2)
                for (int p1 = 1; p1 <= c.sh.ncnf; ++p1) {
                    EXPECT_NEAR(gs.prob(p1, p2), th.prob(p1, p2), 1e-10) << "T = " << temp << ", " << p1 << "," << p2;
                    EXPECT_EQ(gs.aux(p1, p2), 0.0);
                }
            for (int s = 1; s <= c.sh.nspin; ++s)
                for (int k = 1; k <= c.sh.nrep; ++k) {
                    EXPECT_NEAR(gs.levels.occ(k, s), th.levels.occ(k, s), 1e-10);
                    EXPECT_NEAR(gs.levels.sighf(k, s), th.levels.sighf(k, s), 1e-10);
                    EXPECT_NEAR(gs.levels.pole_t(k, s), th.levels.pole_t(k, s), 1e-9);
                    EXPECT_NEAR(gs.levels.pole_e(k, s), th.levels.pole_e(k, s), 1e-10);
                    // Both move the real part of the self-energy onto SigHF
                    // at the last point; its imaginary part stays causal.
                    EXPECT_NEAR(gs.sigma(mesh.kernel.nmsc, k, s).real(), gs.levels.sighf(k, s), 1e-14);
                    EXPECT_LE(gs.sigma(mesh.kernel.nmsc, k, s).imag(), 0.0);
                }
        }
    }
    // The chain: 8e-6 apart both levels weigh, 2e-5 apart only the lower.
    const MatsubaraMesh mesh(0.01, 10);
    for (const std::size_t i : {std::size_t{3}, std::size_t{4}}) {
        const Shell& c = kShells[i];
        const Solution gs = solve(true, c.sh, c.upar, c.jpar, levels_of(c), mesh, bath(mesh, 2, 1));
        EXPECT_EQ(gs.prob(2, 1), i == 3 ? 0.5 : 1.0);
        EXPECT_EQ(gs.prob(3, 1), i == 3 ? 0.5 : 0.0);
    }
}

// The Hubbard atom in two spin blocks with one electron (eps = -1, U = 4):
// P(up) = P(dn) = 1/2, n = 1/2 per spin, SigHF = U/2, PoleE = eps + U/2,
// PoleT = U/2: sigma = U/2 + (U/2)^2 / (z - eps - U/2), the atom's exact
// self-energy (particle-hole symmetric: its real part is SigHF = U/2 at the
// last point, so the real move onto it is zero; the move once took the
// imaginary part too and added -i Im sigma(last) everywhere); the atomic
// Green function 1/2 (1/(z - eps) + 1/(z - eps - U)) enters Datm.  The
// thermal solver at T -> 0 has the same self-energy and sums.
TEST(CrfGroundState, HubbardAtomWithOneElectronIsClosedForm) {
    const double upar = 4.0, eps = -1.0, temp = 0.01;
    const MatsubaraMesh mesh(temp, 400);
    const int last = mesh.kernel.nmsc;
    const impsolvers::CrfShell sh = shell(2, {1});
    const RepTable<double> eloc(1, 2, eps);
    const RepMesh delta = bath(mesh, 1, 2);
    const Solution gs = solve(true, sh, upar, 0.0, eloc, mesh, delta);
    const Solution th = solve(false, sh, upar, 0.0, eloc, mesh, delta);
    EXPECT_EQ(gs.prob(2, 1), 0.5);
    EXPECT_EQ(gs.prob(1, 2), 0.5);
    EXPECT_EQ(gs.prob(1, 1), 0.0);
    EXPECT_EQ(gs.prob(2, 2), 0.0);
    auto sigma = [&](cplx z) { return upar / 2.0 + upar * upar / 4.0 / (z - eps - upar / 2.0); };
    const cplx move = upar / 2.0 - sigma(mesh.z[static_cast<std::size_t>(last)]).real();
    for (int s = 1; s <= 2; ++s) {
        EXPECT_DOUBLE_EQ(gs.levels.sighf(1, s), upar / 2.0);
        EXPECT_DOUBLE_EQ(gs.levels.pole_t(1, s), upar / 2.0);
        EXPECT_DOUBLE_EQ(gs.levels.pole_e(1, s), eps + upar / 2.0);
        EXPECT_EQ(gs.levels.pole_w(1, s), 1.0);
        EXPECT_DOUBLE_EQ(gs.levels.occ(1, s), 0.5);
        double occ = 0.0, datm = 0.0, dimp = 0.0;
        for (int n = 0; n <= last; ++n) {
            const cplx z = mesh.z[static_cast<std::size_t>(n)];
            const cplx sig = sigma(z) + move;
            const cplx g = 1.0 / (z - eps - delta(n, 1, s) - sig);
            const cplx gat = 0.5 / (z - eps) + 0.5 / (z - eps - upar);
            EXPECT_LT(std::abs(gs.sigma(n, 1, s) - sig), 1e-12) << n;
            EXPECT_LT(std::abs(th.sigma(n, 1, s) - sig), 1e-12) << n;
            EXPECT_LT(std::abs(gs.gff(n, 1, s) - g), 1e-12) << n;
            occ += (g - 1.0 / z).real();
            dimp += (delta(n, 1, s) * g).real();
            datm += (delta(n, 1, s) * gat).real();
        }
        EXPECT_NEAR(gs.levels.occ_imp(1, s), 0.5 + 2.0 * temp * occ, 1e-12);
        EXPECT_NEAR(gs.levels.dimp(1, s), -2.0 * temp * dimp, 1e-12);
        EXPECT_NEAR(gs.levels.datm(1, s), -2.0 * temp * datm, 1e-12);
        // The thermal solver's weights differ by exp(-U / 2T): the same sums.
        EXPECT_NEAR(th.levels.dimp(1, s), -2.0 * temp * dimp, 1e-12);
        EXPECT_NEAR(th.levels.datm(1, s), -2.0 * temp * datm, 1e-12);
    }
}

// A ground multiplet over two shells (one block of two levels at -1, U = 1:
// E(1, 0) = E(0, 1) = E(1, 1) = -1, each with probability 1/3): n = 2/3 per
// level and N = 2/3, so SigHF = 2/3, PoleE = eps + U N + U (N + n - 1) = 0 and
// PoleT^2 = U^2 n (1 - n) = 2/9.  The atom's own self-energy has its pole
// where G_at = (1/3) / (z + 1) + (2/3) / z vanishes, at -2/3: the two forms
// differ here, and the solver takes the one-pole form.
TEST(CrfGroundState, TheSelfEnergyIsTheOnePoleFormNotTheAtoms) {
    const MatsubaraMesh mesh(0.05, 80);
    const int last = mesh.kernel.nmsc;
    const impsolvers::CrfShell sh = shell(1, {1, 1});
    const RepTable<double> eloc(2, 1, -1.0);
    const RepMesh delta = bath(mesh, 2, 1);
    const Solution gs = solve(true, sh, 1.0, 0.0, eloc, mesh, delta);
    for (int p = 2; p <= 4; ++p) EXPECT_DOUBLE_EQ(gs.prob(p, 1), 1.0 / 3.0) << p;
    EXPECT_EQ(gs.prob(1, 1), 0.0);
    auto pole = [](cplx z) { return 2.0 / 3.0 + (2.0 / 9.0) / z; };
    auto atom = [](cplx z) { return z + 1.0 - 1.0 / (1.0 / 3.0 / (z + 1.0) + 2.0 / 3.0 / z); };
    for (int k = 1; k <= 2; ++k) {
        EXPECT_NEAR(gs.levels.sighf(k, 1), 2.0 / 3.0, 1e-14);
        EXPECT_NEAR(gs.levels.pole_e(k, 1), 0.0, 1e-14);
        EXPECT_NEAR(gs.levels.pole_t(k, 1) * gs.levels.pole_t(k, 1), 2.0 / 9.0, 1e-14);
        const cplx zl = mesh.z[static_cast<std::size_t>(last)];
        for (int n : {0, 1, 5, last}) {
            const cplx z = mesh.z[static_cast<std::size_t>(n)];
            EXPECT_LT(std::abs(gs.sigma(n, k, 1) - (pole(z) + 2.0 / 3.0 - pole(zl).real())), 1e-13) << n;
            if (n < 5) {
                EXPECT_GT(std::abs(gs.sigma(n, k, 1) - (atom(z) + 2.0 / 3.0 - atom(zl).real())), 0.05) << n;
            }
        }
    }
}

// One block of two levels (-1 and 0.5), U = 3, J = 0.4: the ground holds the
// lower level full and the upper empty, so neither has a pole (n = 1 and
// n = 0) and sigma is SigHF at every point: (U - J)(N - n) + U N with
// N = 1/2, the half of the charge that one block gives each spin; the
// doubly occupied pair lies at the levels plus U - J.
TEST(CrfGroundState, EmptyAndFullLevelsHaveNoPole) {
    const MatsubaraMesh mesh(0.02, 60);
    const impsolvers::CrfShell sh = shell(1, {1, 1});
    RepTable<double> eloc(2, 1);
    eloc(1, 1) = -1.0;
    eloc(2, 1) = 0.5;
    const RepMesh delta = bath(mesh, 2, 1);
    const Solution gs = solve(true, sh, 3.0, 0.4, eloc, mesh, delta);
    // J acts on the block as a whole: both levels filled lie at -0.5 + (U - J) = 2.1.
    EXPECT_NE(std::find(gs.lines.begin(), gs.lines.end(),
                        std::string(" ") + "  2" + " " + "  1" + "  " + "  0.000000    " + "  " + "  2.100000    " +
                            "   1" + "   1"),
              gs.lines.end());
    const double want[] = {2.6 * (0.5 - 1.0) + 1.5, 2.6 * 0.5 + 1.5};
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(gs.levels.pole_t(k, 1), 0.0);
        EXPECT_DOUBLE_EQ(gs.levels.sighf(k, 1), want[k - 1]);
        for (int n = 0; n <= mesh.kernel.nmsc; ++n) {
            EXPECT_LT(std::abs(gs.sigma(n, k, 1) - want[k - 1]), 1e-14);
            const cplx z = mesh.z[static_cast<std::size_t>(n)];
            EXPECT_LT(std::abs(gs.gff(n, k, 1) - 1.0 / (z - eloc(k, 1) - delta(n, k, 1) - want[k - 1])), 1e-13);
        }
    }
}

// The listing of pairs (general form, no flags), the header per level and
// the polarisability lines, for one and two blocks.
TEST(CrfGroundState, ReportLines) {
    const MatsubaraMesh mesh(0.01, 20);
    auto find = [](const std::vector<std::string>& lines, const std::string& head) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); });
    };
    {  // two blocks: the Hubbard atom
        const Solution gs = solve(true, shell(2, {1}), 4.0, 0.0, RepTable<double>(1, 2, -1.0), mesh, bath(mesh, 1, 2));
        const auto head = find(gs.lines, " N_up");
        ASSERT_NE(head, gs.lines.end());
        ASSERT_LT(head + 4, gs.lines.end());
        EXPECT_EQ(*head, " N_up N_dn C_up C_dn" + std::string(7, ' ') + "<X>" + std::string(12, ' ') + "<E>" +
                             std::string(4, ' ') + "Sublevels");
        // Fields: N_up, N_dn, the places in their groups (I3, two blanks
        // between), X and E (G14.7), the occupations (1X, I3).
        const std::string zero = "  0.000000    ", half = " 0.5000000    ", minus_one = " -1.000000    ";
        EXPECT_EQ(*(head + 1), std::string(" ") + "  0" + "  " + "  0" + "  " + "  1" + "  " + "  1" + "  " + zero + "  " +
                                   zero + "   0" + "   0");
        EXPECT_EQ(*(head + 2), std::string(" ") + "  0" + "  " + "  1" + "  " + "  1" + "  " + "  1" + "  " + half + "  " +
                                   minus_one + "   0" + "   1");
        EXPECT_EQ(*(head + 4), std::string(" ") + "  1" + "  " + "  1" + "  " + "  1" + "  " + "  1" + "  " + zero + "  " +
                                   "  2.000000    " + "   1" + "   1");
        EXPECT_EQ(*find(gs.lines, " Results for partial charge"),
                  " Results for partial charge, Rep, Spin =   1   1 Eloc =  -1.0000");
        const auto pol = find(gs.lines, " Results for polarizability, Rep, Spin =   1   2");
        ASSERT_LT(pol + 2, gs.lines.end());
        EXPECT_TRUE((pol + 1)->starts_with(" Dimp= ")) << *(pol + 1);
        EXPECT_NE((pol + 1)->find(" Datm= "), std::string::npos);
        EXPECT_TRUE((pol + 2)->starts_with(" Wimp= ")) << *(pol + 2);
        EXPECT_NE((pol + 2)->find(" GapA= "), std::string::npos);
        EXPECT_EQ(find(gs.lines, " Results for Rep"), gs.lines.end());
        EXPECT_EQ(find(gs.lines, "!f"), gs.lines.end());
    }
    {  // one block of 15 levels: the occupations go on after 14
        std::vector<int> ones(15, 1);
        std::vector<double> e(15, 0.3);
        e[0] = -0.5;
        const impsolvers::CrfShell sh = shell(1, ones);
        RepTable<double> eloc(15, 1);
        for (int k = 1; k <= 15; ++k) eloc(k, 1) = e[static_cast<std::size_t>(k - 1)];
        const MatsubaraMesh small(0.01, 2);
        const Solution gs = solve(true, sh, 2.0, 0.0, eloc, small, RepMesh(2, 15, 1));
        const auto head = find(gs.lines, " Nel Config");
        ASSERT_NE(head, gs.lines.end());
        ASSERT_LT(head + 4, gs.lines.end());
        EXPECT_EQ(*head, " Nel Config    <X>   <E>");
        // Fields: N and the place in its group (I3, one blank between), X
        // and E (G14.7), 14 occupations (1X, I3), the 15th on a line of its own.
        std::string occupations;
        for (int i = 0; i < 14; ++i) occupations += "   0";
        EXPECT_EQ(*(head + 1), std::string(" ") + "  0" + " " + "  1" + "  " + "  0.000000    " + "  " + "  0.000000    " +
                                   occupations);
        EXPECT_EQ(*(head + 2), "   0");
        EXPECT_EQ(*(head + 3), std::string(" ") + "  1" + " " + "  1" + "  " + "  1.000000    " + "  " + "-0.5000000    " +
                                   "   1" + occupations.substr(4));
        EXPECT_EQ(*(head + 4), "   0");
    }
}

}  // namespace
}  // namespace devuzu6
