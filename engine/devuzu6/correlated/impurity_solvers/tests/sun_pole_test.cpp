// The two-pole SU(N) solver against closed forms: its shell is the atom's
// ground shell (the lowest E(n) = n eps + U n(n-1)/2, the fuller one on a
// tie); at half filling the one-pole form is the Hubbard atom's self-energy
// and the Green function stays particle-hole symmetric; without interaction
// it is the resonant level (a digamma occupation); the occupation and
// Hartree modes and the report lines.

#include "impurity_solvers/sun_atom.h"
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

using cplx = std::complex<double>;
using testing::MatsubaraMesh;

double choose(int n, int k) {
    double c = 1.0;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

struct Solved {
    SunAtomResult result;
    std::vector<std::string> lines;
    double zhub = 0.0;
};

Solved solve(int ndeg, double upar, double eloc, const impsolvers::KernelMesh& mesh, const std::vector<cplx>& delta,
             double zocc = 0.0, double given = 0.0, double zhub = 0.0, int hartree = 0, int occ = 0) {
    Solved run;
    run.zhub = zhub;
    const auto stop = engine::testing::run_until_stop([&] {
        run.result = IMP_SUNHUB1_POLE(ndeg, 0.25, upar, zocc, given, eloc, mesh, delta, run.zhub, hartree, occ);
    });
    EXPECT_FALSE(stop.stopped) << stop.message;
    run.lines = stop.lines();
    return run;
}

TEST(SunPole, TheShellIsTheAtomsGroundShell) {
    struct Case {
        int n;
        double eloc, upar;
    };
    const Case cases[] = {
        {3, 0.2, 1.0},    // every electron costs: empty
        {3, 0.0, 1.0},    // the first electron costs nothing: it is added
        {2, -0.5, 1.0},   // half filling of two
        {4, -1.5, 1.0},   // half filling of four
        {3, -1.0, 1.0},   // E(1) = E(2): the fuller shell
        {5, -0.7, 0.3},   // a partly filled shell
        {3, -2.5, 1.0},   // eps + (N - 1) U < 0: full
        {2, -0.3, 0.0},   // no interaction, level below 0: full
    };
    const MatsubaraMesh mesh(0.05, 40);
    const std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -0.1));
    for (const Case& c : cases) {
        SCOPED_TRACE("N = " + std::to_string(c.n) + ", eps = " + std::to_string(c.eloc));
        int lowest = 0;
        for (int n = 1; n <= c.n; ++n) {
            auto e = [&](int m) { return m * c.eloc + c.upar * m * (m - 1) / 2.0; };
            if (e(n) <= e(lowest) + 1e-12) lowest = n;
        }
        const Solved run = solve(c.n, c.upar, c.eloc, mesh.kernel, delta);
        const SunAtomResult& r = run.result;
        for (int n = 0; n <= c.n; ++n)
            EXPECT_EQ(r.prob[static_cast<std::size_t>(n)], n == lowest ? 1.0 / choose(c.n, n) : 0.0) << n;
        for (double y : r.share) EXPECT_EQ(y, 0.0);
        EXPECT_NEAR(r.zhub, lowest, 1e-14);
        EXPECT_EQ(run.zhub, r.zhub);
        const auto xsum = std::find_if(run.lines.begin(), run.lines.end(),
                                       [](const std::string& l) { return l.starts_with(" Xsum ="); });
        ASSERT_NE(xsum, run.lines.end());
        EXPECT_EQ(*xsum, " Xsum =  1.0000");
        // An empty or full shell has no pole: the self-energy is its constant.
        if (lowest == 0 || lowest == c.n) {
            EXPECT_EQ(r.pole_v, 0.0);
            for (const cplx s : r.sigma) EXPECT_LT(std::abs(s - r.sig_inf), 1e-15);
        }
    }
}

// Half filling, N = 2, eps = -U/2: n_d = 1/2, sig_inf = U/2, V = U/2, E_p = 0,
// so sigma = U/2 + U^2 / (4 z) (the Hubbard atom's self-energy at any
// temperature), moved by the constant -U^2 / (4 z_last); the atomic Green
// function is 1/2 (1/(z - U/2) + 1/(z + U/2)) up to that move.  With a
// particle-hole symmetric bath Re G = 0, so the occupation is N/2; N = 4
// likewise.
TEST(SunPole, HalfFillingIsTheHubbardAtomAndStaysSymmetric) {
    const double upar = 2.0, temp = 0.02;
    const MatsubaraMesh mesh(temp, 3000);
    const std::size_t last = mesh.z.size() - 1;
    for (int n : {2, 4}) {
        for (const double gamma : {0.0, 0.3}) {
            SCOPED_TRACE("N = " + std::to_string(n) + ", Gamma = " + std::to_string(gamma));
            const double eloc = -upar * (n - 1) / 2.0;
            const std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -gamma));
            const SunAtomResult r = solve(n, upar, eloc, mesh.kernel, delta).result;
            EXPECT_NEAR(r.zhub, n / 2.0, 1e-14);
            EXPECT_NEAR(r.sig_inf, upar * (n / 2.0 - 0.5), 1e-14);
            EXPECT_NEAR(r.pole_v, upar / 2.0, 1e-14);
            EXPECT_NEAR(r.pole_e, eloc + upar * (n - 1) / 2.0, 1e-14);
            EXPECT_EQ(r.pole_w, 1.0);
            EXPECT_EQ(r.sigma[last], cplx(r.sig_inf, 0.0));
            for (std::size_t m : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{400}}) {
                const cplx z = mesh.z[m];
                const cplx sigma = r.sig_inf + upar * upar / 4.0 * (1.0 / z - 1.0 / mesh.z[last]);
                EXPECT_LT(std::abs(r.sigma[m] - sigma), 1e-12) << m;
                EXPECT_LT(std::abs(r.gimp[m] - 1.0 / (z - eloc - sigma + cplx(0.0, gamma))), 1e-12) << m;
                EXPECT_NEAR(r.gimp[m].real(), 0.0, 1e-15) << m;
                if (n == 2 && gamma == 0.0) {
                    // The atom itself, within the move: |U^2 / (4 z_last)| |G|^2.
                    const cplx atom = 0.5 / (z - upar / 2.0) + 0.5 / (z + upar / 2.0);
                    const double move = upar * upar / 4.0 / std::abs(mesh.z[last]);
                    EXPECT_LT(std::abs(r.gimp[m] - atom), 1.01 * move * std::norm(atom)) << m;
                    EXPECT_GT(std::abs(r.gimp[m] - atom), 0.99 * move * std::norm(atom)) << m;
                }
            }
            EXPECT_NEAR(r.zsum, n / 2.0, 1e-12);
            if (gamma == 0.0) {
                EXPECT_EQ(r.dimp, 0.0);
                EXPECT_EQ(r.datm, 0.0);
            }
        }
    }
}

// Without interaction the self-energy vanishes and G is the level in the
// flat band, delta = -i Gamma: n = 1/2 - Im psi(1/2 + (Gamma + i eps) /
// (2 pi T)) / pi = 0.299973019050 at T = 0.05, eps = 0.3, Gamma = 0.4
// (mpmath), and 1 - n at eps = -0.3; the mesh misses |eps| / (2 pi^2 T M).
TEST(SunPole, WithoutInteractionItIsTheResonantLevel) {
    const double temp = 0.05, gamma = 0.4, occ = 0.299973019050;
    const MatsubaraMesh mesh(temp, 20000);
    const std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -gamma));
    for (int n : {1, 3}) {
        for (double eloc : {0.3, -0.3}) {
            SCOPED_TRACE("N = " + std::to_string(n) + ", eps = " + std::to_string(eloc));
            const SunAtomResult r = solve(n, 0.0, eloc, mesh.kernel, delta).result;
            EXPECT_EQ(r.zhub, eloc > 0.0 ? 0.0 : n);
            EXPECT_EQ(r.sig_inf, 0.0);
            EXPECT_EQ(r.pole_v, 0.0);
            for (std::size_t m : {std::size_t{0}, std::size_t{5}, mesh.z.size() - 1}) {
                EXPECT_EQ(r.sigma[m], cplx(0.0));
                EXPECT_LT(std::abs(r.gimp[m] - 1.0 / (mesh.z[m] - eloc + cplx(0.0, gamma))), 1e-14);
            }
            EXPECT_NEAR(r.zsum, n * (eloc > 0.0 ? occ : 1.0 - occ), n * 2e-5);
        }
    }
}

// The occupation mode picks Zhub (the shell's count, a given value, or the
// value passed), the Hartree mode the occupation of the constant (Zhub,
// Zocc, or none); V and E_p follow n_d = Zhub / N.
TEST(SunPole, OccupationAndHartreeModes) {
    const int n = 4;
    const double upar = 1.5, eloc = -2.0;  // ground shell: 2 electrons
    const MatsubaraMesh mesh(0.1, 30);
    const std::vector<cplx> delta(mesh.z.size(), cplx(0.0, -0.2));
    struct Case {
        int occ, hartree;
        double passed, zhub, ztot;
    };
    const double zocc = 1.3, given = 3.0;
    for (const Case c : {Case{0, 0, 9.0, 2.0, 2.0}, Case{1, 0, 9.0, given, given}, Case{2, 0, 0.8, 0.8, 0.8},
                         Case{0, 1, 9.0, 2.0, zocc}, Case{0, 2, 9.0, 2.0, 0.0}, Case{1, 7, 9.0, given, 0.0}}) {
        SCOPED_TRACE("modes " + std::to_string(c.occ) + ", " + std::to_string(c.hartree));
        const Solved run = solve(n, upar, eloc, mesh.kernel, delta, zocc, given, c.passed, c.hartree, c.occ);
        const SunAtomResult& r = run.result;
        const double nd = c.zhub / n;
        EXPECT_DOUBLE_EQ(run.zhub, c.zhub);
        EXPECT_DOUBLE_EQ(r.sig_inf, upar * (c.ztot - nd));
        EXPECT_DOUBLE_EQ(r.pole_v, upar * std::sqrt(std::abs(nd * (1.0 - nd))));
        EXPECT_DOUBLE_EQ(r.pole_e, eloc + upar * (c.ztot - 1.0 + nd));
        // The probabilities are the ground shell's whatever the modes.
        EXPECT_EQ(r.prob[2], 1.0 / 6.0);
        const auto zline = std::find_if(run.lines.begin(), run.lines.end(),
                                        [](const std::string& l) { return l.starts_with(" Zhub = "); });
        ASSERT_NE(zline, run.lines.end());
        EXPECT_NE(zline->find("; Zocc =   1.3000"), std::string::npos) << *zline;
    }
}

// One mesh point: the moved self-energy is its constant, so Sig0 and SigI
// agree.  At T = 0 every Matsubara sum vanishes: no gaps, no widths.  A
// shell without spin-orbitals stops the run.
TEST(SunPole, OnePointAndTheReport) {
    std::vector<cplx> z = {cplx(0.0, 0.5)};
    std::vector<double> w = {1.0};
    const impsolvers::KernelMesh mesh{0.0, 0, z, w};
    const Solved run = solve(2, 1.0, -0.5, mesh, {cplx(0.0, -0.2)});
    EXPECT_EQ(run.result.sigma[0], cplx(0.5, 0.0));
    EXPECT_EQ(run.result.zsum, 1.0);
    const std::vector<std::string> want = {
        " Solving impurity model:",
        " Temp =   0.0000",
        " Upar =   1.0000",
        " Tpar =  0.25000",
        " Ndeg =     2",
        " Nmsb =     0",
        " Atomic probabilities, levels:",
        "    n    <Xn>        <En>",
        "    0   0.0000       0.0000",
        "    1   1.0000     -0.50000",
        "    2   0.0000       0.0000",
        " Xsum =  1.0000",
        " Zhub =   1.0000    ; Zsum =   1.0000    ; Ztot =   1.0000    ; Zocc =   0.0000",
        " Eloc = -0.50000    ; Sig0 =  0.50000    ; SigI =  0.50000",
        " Dimp =   0.0000    ; Datm =   0.0000    ; ChiI =   0.0000    ; ChiA =   0.0000",
        " Wimp =   0.0000    ; Watm =   0.0000    ; GapI =   0.0000    ; GapA =   0.0000",
    };
    EXPECT_EQ(run.lines, want);

    // A shell without spin-orbitals has no occupation per orbital.
    double zhub = 0.0;
    const auto stop = engine::testing::run_until_stop(
        [&] { (void)IMP_SUNHUB1_POLE(0, 0.0, 1.0, 0.0, 0.0, -0.5, mesh, std::vector<cplx>(1), zhub, 0, 0); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.kind, engine::StopKind::fatal);
    EXPECT_EQ(stop.message, "<IMP_SUNHUB1_POLE>:: Wrong degeneracy");
}

}  // namespace
}  // namespace devuzu6
