// CHI_INVCHII: the random-phase susceptibility and the fluctuation
// interaction of the correlated shells.

#include "chiq/chi_invchii.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <tuple>

namespace chiq {
namespace {

using Matrix = std::vector<cplx>;

// Shells numbered pair by pair in the order of the loops.
struct Shells {
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    std::map<std::tuple<int, int, int, int>, int> index;
    InvchiiInputs in;
    Shells(int nspin, std::vector<VertexShell> shells) {
        in.nspin = nspin;
        in.shells = std::move(shells);
        int n = 0;
        for (const auto& s : in.shells)
            for (int s1 = 1; s1 <= nspin; ++s1)
                for (int s2 = 1; s2 <= nspin; ++s2)
                    for (int m = -s.l; m <= s.l; ++m)
                        for (int mp = -s.l; mp <= s.l; ++mp) {
                            const int lm = s.l * (2 * s.l - 1) * (2 * s.l + 1) / 3 + (m + s.l) + (2 * s.l + 1) * (mp + s.l) + 1;
                            index[{lm, s.atom, s1, s2}] = ++n;
                        }
        in.npair = n;
        in.pairidx = [this](int lm, int atom, int s, int sp) { return index.at({lm, atom, s, sp}); };
        in.gaunt = &gaunt;
    }
    std::size_t nn() const { return static_cast<std::size_t>(in.npair) * static_cast<std::size_t>(in.npair); }
};

Matrix product(const Matrix& a, const Matrix& b, int n) {
    Matrix c(a.size(), 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i) c[i + n * j] += a[i + n * k] * b[k + n * j];
    return c;
}

double max_difference(const Matrix& a, const Matrix& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

Matrix random_chi0(std::size_t nn, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-0.1, 0.1);
    Matrix m(nn);
    for (cplx& x : m) x = {u(gen), u(gen)};
    return m;
}

// An s shell and a d shell on two atoms, both spins.
Shells two_shells(double scale) {
    return Shells(2, {VertexShell{1, 0, {0.4 * scale}}, VertexShell{2, 2, {0.3 * scale, 0.5 * scale, 0.35 * scale}}});
}

TEST(ChiInvchii, ZeroVertexGivesTheBareSusceptibility) {
    Shells s = two_shells(0.0);
    const Matrix chi0 = random_chi0(s.nn(), 3u);
    Matrix out(s.nn(), 7.0);
    CHI_INVCHII(s.in, chi0, out, "chii");
    EXPECT_LT(max_difference(out, chi0), 1e-15);
    CHI_INVCHII(s.in, chi0, out, "wint");
    EXPECT_LT(max_difference(out, Matrix(s.nn(), 0.0)), 1e-15);
}

// chii - chi0 = chi0 Gamma chii, and wint = Gamma Y Gamma for the four
// choices of Y.
TEST(ChiInvchii, DysonEquationAndFluctuationInteraction) {
    Shells s = two_shells(1.0);
    const int n = s.in.npair;
    const Matrix chi0 = random_chi0(s.nn(), 11u);
    const Matrix G = vertex_matrix(s.in);
    Matrix chii(s.nn());
    CHI_INVCHII(s.in, chi0, chii, "chii");
    Matrix lhs(s.nn());
    for (std::size_t e = 0; e < s.nn(); ++e) lhs[e] = chii[e] - chi0[e];
    EXPECT_GT(max_difference(lhs, Matrix(s.nn(), 0.0)), 1e-3);
    EXPECT_LT(max_difference(lhs, product(product(chi0, G, n), chii, n)), 1e-12);

    struct Case {
        bool dcbuble, soptkey;
        double chii_part, chi0_part;  // Y = a chii + b chi0
    };
    for (const Case& c : {Case{true, false, 1.0, 0.0}, Case{true, true, 0.0, 1.0}, Case{false, false, 1.0, -0.5},
                          Case{false, true, 0.0, 0.5}}) {
        s.in.dcbuble = c.dcbuble;
        s.in.soptkey = c.soptkey;
        Matrix Y(s.nn()), wint(s.nn());
        for (std::size_t e = 0; e < s.nn(); ++e) Y[e] = c.chii_part * chii[e] + c.chi0_part * chi0[e];
        CHI_INVCHII(s.in, chi0, wint, "wint");
        EXPECT_LT(max_difference(wint, product(product(G, Y, n), G, n)), 1e-12) << c.dcbuble << c.soptkey;
    }
}

std::vector<double> eigen_real_parts(const std::string& log) {
    std::vector<double> e;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(" (", 0) == 0) e.push_back(std::stod(line.substr(2, 14)));
    std::sort(e.begin(), e.end());
    return e;
}

// An s shell with both spins: the longitudinal (11, 22) and the transverse
// (12, 21) vertices have the eigenvalues +-F0, so with chi0 = c 1 the
// static dielectric matrix has 1 -+ c F0, twice each; only at zero
// frequency, headed by the q-vector or "Local function".
TEST(ChiInvchii, StaticDielectricEigenvaluesOfAnSShell) {
    Shells s(2, {VertexShell{1, 0, {0.4}}});
    ASSERT_EQ(s.in.npair, 4);
    Matrix chi0(16, 0.0), out(16);
    for (int i = 0; i < 4; ++i) chi0[static_cast<std::size_t>(5 * i)] = 0.5;
    std::ostringstream log;
    s.in.log = &log;
    s.in.iq = 2;
    s.in.q = {0.5, 0.0, 0.0};
    CHI_INVCHII(s.in, chi0, out, "chii");
    EXPECT_EQ(log.str().rfind(" Eigenstates of the static dielectric matrix\n Q-Vector =  0.5000000E+00  0.0000000E+00  0.0000000E+00 \n", 0), 0u)
        << log.str();
    const auto e = eigen_real_parts(log.str());
    ASSERT_EQ(e.size(), 4u) << log.str();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(e[i], i < 2 ? 0.8 : 1.2, 1e-7) << log.str();
    log.str("");
    s.in.iq = 0;
    CHI_INVCHII(s.in, chi0, out, "chii");
    EXPECT_NE(log.str().find("\n Local function\n"), std::string::npos) << log.str();
    log.str("");
    s.in.omega = 0.01;
    CHI_INVCHII(s.in, chi0, out, "chii");
    EXPECT_EQ(log.str(), "");
}

// chi0 = 1 / F0 makes 1 - Gamma chi0 singular: the run stops naming the
// q-point, the frequency and the eigenvalue 0, and the result is not
// written.
TEST(ChiInvchii, SingularDielectricMatrixStops) {
    Shells s(2, {VertexShell{1, 0, {0.4}}});
    Matrix chi0(16, 0.0), out(16, 9.0);
    for (int i = 0; i < 4; ++i) chi0[static_cast<std::size_t>(5 * i)] = 2.5;
    s.in.iq = 3;
    s.in.q = {0.25, 0.25, 0.0};
    s.in.omega = 0.02;
    const auto stop = engine::testing::run_until_stop([&] { CHI_INVCHII(s.in, chi0, out, "chii"); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("<CHI_INVCHII>"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("singular at q-point 3 ( 0.2500000E+00,  0.2500000E+00,  0.0000000E+00)"), std::string::npos)
        << stop.printed;
    const std::string said = "frequency  0.2000000E-01 Ry: its smallest eigenvalue is (";
    const auto at = stop.printed.find(said);
    ASSERT_NE(at, std::string::npos) << stop.printed;
    EXPECT_LT(std::abs(std::stod(stop.printed.substr(at + said.size(), 14))), 1e-12) << stop.printed;
    EXPECT_EQ(out, Matrix(16, 9.0));
}

}  // namespace
}  // namespace chiq
