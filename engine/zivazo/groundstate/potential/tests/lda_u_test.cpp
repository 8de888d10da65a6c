// LDA+U: the Hubbard and double-counting potentials of a uniformly occupied
// d shell against the averaged U and J of its Slater integrals, the
// splitting and fixed shells, the Hermiticity stop, the energy terms, and
// the levels of a complex orbital, which fix the order of the occupation
// matrix's indices.

#include "potential/lda_u.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace potential {
namespace {

using zivazo::hub::cplx;
using zivazo::hub::HubRunInputs;
using zivazo::hub::HubState;
using zivazo::hub::LocalSet;
using zivazo::hub::ShellTable;

struct HubCase {
    HubRunInputs run;
    HubState hub;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
    LocalSet& mat(int k) { return hub.mats.local[static_cast<std::size_t>(k)]; }
};

// One atom with s, p and d shells; the d shell is correlated.
HubCase make_case(int nspin, int norbs, int sigmai, int dcount, double n_up, double n_dn) {
    HubCase c;
    c.run.natom = 1;
    c.run.nspin = nspin;
    c.run.norbs = norbs;
    c.run.sort_of_atom = {0};
    c.run.lmaxb = {2};
    c.hub.ctrl.scheme = zivazo::hub::SCHEME_LDAU;
    auto& corr = c.hub.corr;
    corr.catom = {1};
    corr.cshell = ShellTable<int>(2, 1, 0);
    corr.cshell(2, 1) = 1;
    corr.sigmai = ShellTable<int>(2, 1, 0);
    corr.dcount = ShellTable<int>(2, 1, 0);
    corr.sigmai(2, 1) = sigmai;
    corr.dcount(2, 1) = dcount;
    corr.fixsig = ShellTable<int>(2, 1, 0);
    corr.ispl = ShellTable<int>(2, 1, 0);
    corr.aconst = ShellTable<double>(2, 1, 0.5);
    corr.split = ShellTable<double>(2, 1, 0.0);
    corr.axmag = ShellTable<zivazo::hub::Axis>(2, 1, {0, 0, 1});
    corr.slater = ShellTable<std::vector<double>>(2, 1, {});
    corr.slater(2, 1) = {0.5, 0.6, 0.38};  // F0, F2, F4 (Ry)
    const int nlb = harmonics::lblock_length(2);
    for (int k = 0; k < zivazo::hub::LOCAL_KINDS; ++k) c.mat(k) = LocalSet(nlb, 1, nspin, norbs);
    for (int m = -2; m <= 2; ++m) {
        c.mat(zivazo::hub::DHUB)(harmonics::lblock_index(2, m, m), 1, 1, 1) = n_up;
        c.mat(zivazo::hub::DHUB)(harmonics::lblock_index(2, m, m), 1, nspin, 1) = n_dn;
    }
    return c;
}

constexpr double U = 0.5, J = (0.6 + 0.38) / 14.0;  // d shell: U = F0, J = (F2 + F4)/14

TEST(LdaU, UniformDShellPotentialAndFullyLocalisedDoubleCounting) {
    HubCase c = make_case(2, 1, 11, 11, 0.8, 0.3);
    HUB_HUBPOT(c.hub, c.run, c.gaunt);
    const double n[2] = {0.8, 0.3};
    for (int s = 1; s <= 2; ++s) {
        const double ns = n[s - 1], no = n[2 - s];
        for (int m1 = -2; m1 <= 2; ++m1)
            for (int m2 = -2; m2 <= 2; ++m2) {
                const int e = harmonics::lblock_index(2, m1, m2);
                const double v = m1 == m2 ? no * 5 * U + ns * 4 * (U - J) : 0.0;
                EXPECT_NEAR(std::abs(c.mat(zivazo::hub::VHUB)(e, 1, s, 1) - v), 0.0, 1e-12) << s << m1 << m2;
                const double dc = m1 == m2 ? U * (5 * 1.1 - 0.5) - J * (5 * ns - 0.5) : 0.0;
                EXPECT_NEAR(std::abs(c.mat(zivazo::hub::VDBC)(e, 1, s, 1) - dc), 0.0, 1e-12) << s << m1 << m2;
            }
    }
    // Around mean field, code 21: U N_s' + (U − J) N_s 2l/(2l+1).
    HubCase amf = make_case(2, 1, 0, 21, 0.8, 0.3);
    HUB_HUBPOT(amf.hub, amf.run, amf.gaunt);
    EXPECT_NEAR(amf.mat(zivazo::hub::VDBC)(harmonics::lblock_index(2, 1, 1), 1, 1, 1).real(), U * 1.5 + (U - J) * 4.0 * 4 / 5,
                1e-12);
    EXPECT_EQ(amf.mat(zivazo::hub::VHUB)(harmonics::lblock_index(2, 1, 1), 1, 1, 1), cplx(0.0));
}

TEST(LdaU, OtherSchemesTouchNothing) {
    HubCase c = make_case(2, 1, 11, 11, 0.8, 0.3);
    c.hub.ctrl.scheme = zivazo::hub::SCHEME_IMA;
    c.mat(zivazo::hub::VHUB)(0, 1, 1, 1) = 9.0;
    HUB_HUBPOT(c.hub, c.run, c.gaunt);
    EXPECT_EQ(c.mat(zivazo::hub::VHUB)(0, 1, 1, 1), cplx(9.0));
    EXPECT_EQ(FRC_HUBRENER(c.hub, c.run, c.gaunt), 0.0);
}

TEST(LdaU, SplittingActsOnceUnlessAlwaysAndFixedShellsFreeze) {
    for (int ispl : {0, 1}) {
        HubCase c = make_case(2, 2, 0, 0, 0.5, 0.5);
        c.hub.corr.split(2, 1) = 0.02;
        c.hub.corr.ispl(2, 1) = ispl;
        c.hub.corr.axmag(2, 1) = {0.6, 0.0, 0.8};
        c.hub.corr.fixsig(2, 1) = 1;
        HUB_HUBPOT(c.hub, c.run, c.gaunt);
        const int e = harmonics::lblock_index(2, 0, 0);
        EXPECT_NEAR(c.mat(zivazo::hub::VHUB)(e, 1, 1, 1).real(), 0.016, 1e-15);
        EXPECT_NEAR(c.mat(zivazo::hub::VHUB)(e, 1, 2, 1).real(), -0.016, 1e-15);
        EXPECT_NEAR(std::abs(c.mat(zivazo::hub::VHUB)(e, 1, 1, 2) - cplx(0.012, 0.0)), 0.0, 1e-15);
        EXPECT_EQ(c.hub.corr.split(2, 1), ispl == 1 ? 0.02 : 0.0);
        EXPECT_EQ(c.hub.corr.sigmai(2, 1), 41);
        EXPECT_EQ(c.hub.corr.dcount(2, 1), 30);
    }
}

// A non-Hermitian occupation is reported, element and atom, and the run
// goes on with the potential built from it.
TEST(LdaU, NonHermitianOccupationIsReportedAndTheRunGoesOn) {
    HubCase c = make_case(2, 1, 11, 11, 0.8, 0.3);
    c.mat(zivazo::hub::DHUB)(harmonics::lblock_index(2, -1, 1), 1, 1, 1) = {0.1, 0.0};
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { HUB_HUBPOT(c.hub, c.run, c.gaunt); });
    EXPECT_FALSE(st.stopped) << st.message;
    EXPECT_NE(st.printed.find(" Dhub is not hermitian! == "), std::string::npos) << st.printed;
    EXPECT_NE(c.mat(zivazo::hub::VHUB)(harmonics::lblock_index(2, 0, 0), 1, 1, 1), cplx{});
}

// E = EINT − EBND with the energy forms written out for a uniform shell.
TEST(LdaU, HubbardEnergyOfAUniformShellAndASkippedShell) {
    HubCase c = make_case(2, 1, 11, 11, 0.8, 0.3);
    HUB_HUBPOT(c.hub, c.run, c.gaunt);
    const double n1 = 0.8, n2 = 0.3, t1 = 5 * n1, t2 = 5 * n2;
    const double inter = 25 * U * n1 * n2 + 0.5 * 20 * (U - J) * (n1 * n1 + n2 * n2);
    const double dc = U * t1 * t2 + 0.5 * (U - J) * (t1 * t1 + t2 * t2) - 0.5 * (U - J) * (t1 + t2);
    double ebnd = 0;
    for (int s = 1; s <= 2; ++s)
        for (int e = 0; e < harmonics::lblock_length(2); ++e)
            ebnd += ((c.mat(zivazo::hub::VHUB)(e, 1, s, 1) - c.mat(zivazo::hub::VDBC)(e, 1, s, 1)) *
                     c.mat(zivazo::hub::DHUB)(e, 1, s, 1)).real();
    engine::testing::CapturedOutput out;
    EXPECT_NEAR(FRC_HUBRENER(c.hub, c.run, c.gaunt), inter - dc - ebnd, 1e-12);
    EXPECT_EQ(out.str().substr(0, 28), " E{hub} : Et,bnd-parts are  ");
    // The older listing's form: both parts in E14.7, the same energy.
    out.clear();
    EXPECT_NEAR(FRC_HUBRENER(c.hub, c.run, c.gaunt, nullptr, true), inter - dc - ebnd, 1e-12);
    EXPECT_EQ(out.str(), " E{hub} : Et,bnd-parts are " + kernels::format_E(inter - dc, 14, 7) + " " + kernels::format_E(ebnd, 14, 7) + "\n");

    // A p shell with the around-mean-field form in front of it: only that
    // shell is left out.
    HubCase two = make_case(2, 1, 11, 11, 0.8, 0.3);
    two.hub.corr.dcount(1, 1) = 21;
    HUB_HUBPOT(two.hub, two.run, two.gaunt);
    out.clear();
    EXPECT_NEAR(FRC_HUBRENER(two.hub, two.run, two.gaunt) + ebnd, inter - dc, 1e-12) << out.str();
    EXPECT_NE(out.str().find("leaves out shell l = 1 of atom 1"), std::string::npos);
}

// One electron of spin up in the complex orbital psi = (|m=2> + i|m=1>)/sqrt 2
// of the d shell, no double counting: the Hubbard potential of spin up is
// free of self-interaction, so psi itself sees 0, while the orthogonal
// orbital conj(psi) = (|2> - i|1>)/sqrt 2 sees its direct minus exchange
// interaction with psi, and spin down sees psi's direct self-interaction.
// The occupation matrix is n(m1, m2) = <c+_m1 c_m2> = conj(psi_m1) psi_m2,
// which for a complex orbital is the transpose of <m1|rho|m2>, and the
// potential's element (m1, m2) is <m1|V|m2>, as the band step adds it to the
// Hamiltonian's row m1 and column m2.
TEST(LdaU, ComplexOrbitalSeesNoSelfInteraction) {
    HubCase c = make_case(2, 1, 11, 0, 0.0, 0.0);
    const double r = 1.0 / std::sqrt(2.0);
    const cplx psi[5] = {0.0, 0.0, 0.0, cplx(0.0, r), cplx(r, 0.0)};  // m = -2..2
    auto& D = c.mat(zivazo::hub::DHUB);
    for (int m1 = -2; m1 <= 2; ++m1)
        for (int m2 = -2; m2 <= 2; ++m2)
            D(harmonics::lblock_index(2, m1, m2), 1, 1, 1) = std::conj(psi[m1 + 2]) * psi[m2 + 2];
    HUB_HUBPOT(c.hub, c.run, c.gaunt);
    const auto& V = c.mat(zivazo::hub::VHUB);
    auto level = [&](int s, bool conjugate) {
        cplx e{};
        for (int m1 = -2; m1 <= 2; ++m1)
            for (int m2 = -2; m2 <= 2; ++m2) {
                const cplx a = conjugate ? std::conj(psi[m1 + 2]) : psi[m1 + 2], b = conjugate ? std::conj(psi[m2 + 2]) : psi[m2 + 2];
                e += std::conj(a) * V(harmonics::lblock_index(2, m1, m2), 1, s, 1) * b;
            }
        return e;
    };
    // complex_orbital_hubbard.py beside this test: the Hartree-Fock levels
    // of the rotationally invariant interaction from Gaunt integrals.
    EXPECT_NEAR(std::abs(level(1, false)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(level(1, true) - 0.394285714285714), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(level(2, false) - 0.543888888888889), 0.0, 1e-12);
}

// A spinor d shell (spin-orbit runs, norbs 2).  The full occupation
// D(i, j) = <c+_i c_j>, i = (spin, m), sits in the spin-diagonal blocks and
// the spin-flip blocks of row spin s.  Two checks:
// - collinear occupations (zero spin-flip blocks) give the two-spin
//   potentials and double counting of a run without spin-orbit blocks, and
//   zero spin-flip potentials;
// - the same occupations turned in spin space by an SU(2) matrix R
//   (D -> conj(R) D R^T) give the turned potentials R V R^H, since the
//   interaction and the fully localised double counting do not see the
//   spin axis; a few elements against the Hartree-Fock potential of the
//   full spinor occupation in spinor_shell_hubbard.py beside this test.
TEST(LdaU, RotatedSpinorShellFollowsItsSpin) {
    constexpr int n = 5;
    auto occupation = [](const double (&diag)[n], cplx off) {
        std::array<std::array<cplx, n>, n> d{};
        for (int i = 0; i < n; ++i) d[i][i] = diag[i];
        d[0][3] = off;
        d[3][0] = std::conj(off);
        d[1][2] = 0.5 * off;
        d[2][1] = std::conj(0.5 * off);
        return d;
    };
    const auto A = occupation({0.9, 0.8, 0.7, 0.6, 0.5}, cplx(0.05, 0.02));
    const auto B = occupation({0.3, 0.25, 0.2, 0.15, 0.1}, cplx(-0.03, 0.04));
    const cplx a = std::polar(std::cos(0.4), 0.3), b = std::polar(std::sin(0.4), -0.7);
    const cplx R[2][2] = {{a, -std::conj(b)}, {b, std::conj(a)}};
    // Full matrices over (spin, m), index s * 5 + m + 2.
    using Full = std::array<std::array<cplx, 2 * n>, 2 * n>;
    auto block_of = [](int s, int s2) { return s == s2 ? 1 : 2; };
    auto put = [&](LocalSet& set, const Full& M) {
        for (int s = 0; s < 2; ++s)
            for (int s2 = 0; s2 < 2; ++s2)
                for (int m1 = -2; m1 <= 2; ++m1)
                    for (int m2 = -2; m2 <= 2; ++m2)
                        set(harmonics::lblock_index(2, m1, m2), 1, s + 1, block_of(s, s2)) = M[s * n + m1 + 2][s2 * n + m2 + 2];
    };
    auto get = [&](const LocalSet& set, int norbs) {
        Full M{};
        for (int s = 0; s < 2; ++s)
            for (int s2 = 0; s2 < 2; ++s2) {
                if (s != s2 && norbs == 1) continue;
                for (int m1 = -2; m1 <= 2; ++m1)
                    for (int m2 = -2; m2 <= 2; ++m2)
                        M[s * n + m1 + 2][s2 * n + m2 + 2] = set(harmonics::lblock_index(2, m1, m2), 1, s + 1, block_of(s, s2));
            }
        return M;
    };
    Full D0{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            D0[i][j] = A[i][j];
            D0[n + i][n + j] = B[i][j];
        }
    // X -> Y X Z with Y, Z the spin matrices y, z on every m.
    auto turn = [&](const Full& X, auto y, auto z) {
        Full Y{};
        for (int i = 0; i < 2 * n; ++i)
            for (int j = 0; j < 2 * n; ++j)
                for (int s = 0; s < 2; ++s)
                    for (int t = 0; t < 2; ++t)
                        Y[i][j] += y(i / n, s) * X[s * n + i % n][t * n + j % n] * z(t, j / n);
        return Y;
    };
    const Full D = turn(D0, [&](int i, int s) { return std::conj(R[i][s]); }, [&](int t, int j) { return R[j][t]; });

    HubCase flat = make_case(2, 1, 11, 11, 0.0, 0.0), collinear = make_case(2, 2, 11, 11, 0.0, 0.0),
            turned = make_case(2, 2, 11, 11, 0.0, 0.0);
    for (int s = 0; s < 2; ++s)
        for (int m1 = -2; m1 <= 2; ++m1)
            for (int m2 = -2; m2 <= 2; ++m2)
                flat.mat(zivazo::hub::DHUB)(harmonics::lblock_index(2, m1, m2), 1, s + 1, 1) = D0[s * n + m1 + 2][s * n + m2 + 2];
    put(collinear.mat(zivazo::hub::DHUB), D0);
    put(turned.mat(zivazo::hub::DHUB), D);
    for (HubCase* c : {&flat, &collinear, &turned}) HUB_HUBPOT(c->hub, c->run, c->gaunt);

    for (int kind : {zivazo::hub::VHUB, zivazo::hub::VDBC}) {
        const Full one = get(flat.mat(kind), 1), two = get(collinear.mat(kind), 2), rot = get(turned.mat(kind), 2);
        const Full expected = turn(two, [&](int i, int s) { return R[i][s]; }, [&](int t, int j) { return std::conj(R[j][t]); });
        double worst_flat = 0.0, worst_turned = 0.0;
        for (int i = 0; i < 2 * n; ++i)
            for (int j = 0; j < 2 * n; ++j) {
                worst_flat = std::max(worst_flat, std::abs(two[i][j] - one[i][j]));
                worst_turned = std::max(worst_turned, std::abs(rot[i][j] - expected[i][j]));
            }
        EXPECT_LT(worst_flat, 1e-12) << kind;
        EXPECT_LT(worst_turned, 1e-12) << kind;
    }
    struct Element {
        int kind, s, m1, s2, m2;
        cplx value;
    };
    const Element reference[] = {
        {zivazo::hub::VHUB, 1, -2, 1, -2, {1.668260052804058, 0.0}},
        {zivazo::hub::VHUB, 2, 1, 2, -2, {0.009038131768879, -0.015641278973966}},
        {zivazo::hub::VHUB, 1, -2, 2, 1, {-0.004469130179105, -0.013227816184854}},
        {zivazo::hub::VHUB, 2, 0, 1, 0, {-0.075579884258106, 0.117708695572097}},
        {zivazo::hub::VHUB, 1, 2, 2, -1, {0.001675326283893, 0.001576515262799}},
        {zivazo::hub::VDBC, 1, -2, 1, -2, {1.816538162932122, 0.0}},
        {zivazo::hub::VDBC, 2, 0, 1, 0, {-0.033914050628637, 0.052818004423377}},
        {zivazo::hub::VDBC, 1, 2, 2, -1, {0.0, 0.0}},
    };
    for (const Element& e : reference) {
        const Full M = get(turned.mat(e.kind), 2);
        EXPECT_NEAR(std::abs(M[(e.s - 1) * n + e.m1 + 2][(e.s2 - 1) * n + e.m2 + 2] - e.value), 0.0, 1e-12)
            << e.kind << " (" << e.s << "," << e.m1 << ";" << e.s2 << "," << e.m2 << ")";
    }
}

}  // namespace
}  // namespace potential
