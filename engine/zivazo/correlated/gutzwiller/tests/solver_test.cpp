// The multiplier searches and the two solver roads against closed forms:
// the SU(N) ladder at U = 0 (a spin N/2 in a field), free orbitals on the
// general road, the one-band shell at half filling (reference numbers of
// reference/one_band_half_filling.py) and the Brinkman-Rice mass.
#include "gutzwiller/kernels.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace {

using namespace gutzwiller;

GuzSettings settings(int n_lo, int n_hi, int norb) {
    GuzSettings s;
    s.max_iter = 200;
    s.steps = 4;
    s.num_orb = norb;
    s.n_lo = n_lo;
    s.n_hi = n_hi;
    s.tol = 1e-12;
    s.mix = 0.5;  // the perturbation sum is half the derivative
    s.dstep = 1e-5;
    return s;
}

// At U = 0 the ladder is 2t S_x - lambda (S_z + N/2): the filling is
// (1 + lambda / sqrt(lambda^2 + 4 t^2)) / 2.
TEST(GutzwillerSun, FreeLadderIsASpinInAField) {
    struct Case { int N; double t, nu; };
    const Case cases[] = {{2, 0.7, 0.5}, {2, -0.3, 0.8}, {5, 0.45, 0.23}, {10, -1.2, 0.61}, {14, 0.2, 0.93}};
    for (const Case& c : cases) {
        GuzSettings s = settings(0, c.N, c.N);
        s.tol = 1e-13;
        double lam = 99.0;
        gw_sun(s, c.N, c.t, c.nu, 0.0, lam);
        const double exact = std::abs(c.t) * (2 * c.nu - 1) / std::sqrt(c.nu * (1 - c.nu));
        // the ladder's roots are single-precision values
        EXPECT_NEAR(lam, exact, 1e-6 * (1 + std::abs(exact))) << c.N << " " << c.nu;
    }
}

// Free orbitals on the general road: sign-free hops make every spin-orbital
// an independent two-level system, so lambda_l = |V_l| (2 nu_l - 1) /
// sqrt(nu_l (1 - nu_l)).  Labels (1,1,2,2,1,1) are three groups, the third
// measured on spin-orbital 5; both Jacobians reach the same multipliers.
TEST(GutzwillerSolve, AdjacentLabelsGroupAndMeetTheFreeOccupations) {
    const int n = 6, D = 64;
    GuzSettings s = settings(0, 6, n);
    s.num_config = D;
    s.mix = 0.8;
    const std::vector<double> V = {0.5, 0.5, 0.3, 0.3, 0.4, 0.4}, nu = {0.3, 0.3, 0.6, 0.6, 0.45, 0.45};
    const std::vector<int> labels = {1, 1, 2, 2, 1, 1};
    std::vector<double> U(1296, 0.0), T(D * n), H(D * D);
    gw_make_HB(n, 0, n, D, T);
    gw_make_H(n, 0, n, D, V, U, H);
    for (int mode : {0, 1}) {
        std::vector<double> lam_old(n, 0.0), lam(n, 0.0), psi(D);
        double err = -1, E0 = 0;
        int status = -1;
        gw_solve(s, n, D, H, T, labels, nu, lam_old, lam, s.mix, psi, err, mode, E0, status);
        ASSERT_EQ(status, kGuzOk) << "mode " << mode;
        EXPECT_LT(err, s.tol);
        for (int l = 0; l < n; ++l) {
            const double exact = V[l] * (2 * nu[l] - 1) / std::sqrt(nu[l] * (1 - nu[l]));
            EXPECT_NEAR(lam_old[l], exact, mode == 0 ? 1e-10 : 1e-6) << "mode " << mode << " orbital " << l;
        }
    }
}

TEST(GutzwillerSolve, StatusEdges) {
    struct Case { const char* what; int max_iter; double mix; std::vector<double> H, M, T; int status; };
    const Case cases[] = {
        // one basis state: no excited state, the Jacobian is zero, 20 failed tries
        {"Ncf 1", 50, 0.5, {0.0}, {1.0}, {0.4}, kGuzTooManyTries},
        // a degenerate ground state is a failed try, never a NaN step
        {"degenerate", 50, 0.5, {0.0, 0.0, 0.0, 0.0}, {0.0, 1.0}, {0.3}, kGuzTooManyTries},
        // converging on the last allowed iteration still counts as the limit
        {"limit 1", 1, 1.0, {0.0, 0.4, 0.4, 0.0}, {0.0, 1.0}, {0.5}, kGuzIterationLimit},
        {"limit 0", 0, 1.0, {0.0, 0.4, 0.4, 0.0}, {0.0, 1.0}, {0.5}, kGuzIterationLimit},
        // mix 0 cannot move away from the start
        {"mix 0", 30, 0.0, {0.0, 0.4, 0.4, 0.0}, {0.0, 1.0}, {0.8}, kGuzIterationLimit},
        {"converges", 30, 0.5, {0.0, 0.4, 0.4, 0.0}, {0.0, 1.0}, {0.8}, kGuzOk},
    };
    for (const Case& c : cases) {
        GuzSettings s = settings(0, 1, 1);
        s.max_iter = c.max_iter;
        const int Ncf = static_cast<int>(c.M.size());
        std::vector<double> lam_old = {0.0}, lam = {0.0}, phi(static_cast<std::size_t>(Ncf));
        double E = 0;
        int status = kGuzOk;
        gw_solve_grp(s, 1, Ncf, c.H, c.M, c.T, lam_old, lam, c.mix, phi, E, status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_TRUE(std::isfinite(lam[0]) && std::isfinite(lam_old[0])) << c.what;
        if (c.status == kGuzOk) {
            // two-level system: lambda = 2 V (2 nu - 1) / (2 sqrt(nu (1 - nu)))
            EXPECT_NEAR(lam_old[0], 0.4 * 0.6 / std::sqrt(0.16), 1e-10);
        }
    }
}

// One band at half filling: R and d minimise 2 e R + U d with
// R = sqrt(8 d (1 - 2 d)); the entries return d as E / U.  The group road
// and the general road agree.
TEST(GutzwillerEntries, OneBandHalfFillingMinimisesTheGutzwillerEnergy) {
    struct Case { double e, U, R, d; };
    const Case cases[] = {{-1.0, 2.0, 0.970142500145332, 0.189366093740917},
                          {-0.5, 3.0, 0.800000000000000, 0.100000000000000},
                          {-1.0, 6.0, 0.800000000000000, 0.100000000000000},
                          {-0.25, 0.4, 0.980580675690920, 0.200970966215454}};
    engine::testing::CapturedOutput quiet;
    for (const Case& c : cases) {
        GuzSettings s = settings(0, 2, 2);
        s.p = {c.U, c.U, 0, 0, 0};
        const std::vector<int> lab = {1, 1};
        const std::vector<double> e = {c.e, c.e}, n = {0.5, 0.5};
        for (int road : {101, 102}) {
            std::vector<double> R(2, -1), D(2, -1);
            double E = 0;
            int status = -1;
            if (road == 101)
                gw_run_crf(s, lab, e, n, R, D, E, status);
            else
                gw_run_sun(s, lab, e, n, R, D, E, status);
            ASSERT_EQ(status, kGuzOk) << road;
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(R[i], c.R, 1e-7) << road << " U=" << c.U;
                EXPECT_NEAR(D[i], c.U / 2, 1e-7) << road << " U=" << c.U;  // particle-hole symmetric level
            }
            EXPECT_NEAR(E / c.U, c.d, 1e-7) << road << " U=" << c.U;
        }
        EXPECT_EQ(s.num_config, 4);
    }
}

// Brinkman-Rice: iterating e = 2 R eps_sigma with eps_sigma = -2D/(3 pi) (the
// kinetic energy per spin of a half-filled semicircle, D = 1) gives
// Z = R^2 = 1 - (U/Uc)^2, d = (1 - U/Uc)/4 with Uc = 16 |eps_sigma|.
TEST(GutzwillerEntries, BrinkmanRiceMassEnhancement) {
    const double pi = std::acos(-1.0), eps = -2.0 / (3.0 * pi), Uc = 16.0 * std::abs(eps);
    engine::testing::CapturedOutput quiet;
    for (double U : {0.5, 2.0, 3.0}) {
        GuzSettings s = settings(0, 2, 2);
        s.steps = 1;
        s.p = {U, U, 0, 0, 0};
        const std::vector<int> lab = {1, 1};
        const std::vector<double> n = {0.5, 0.5};
        std::vector<double> R = {1.0, 1.0}, D(2);
        double E = 0;
        for (int it = 0; it < 400; ++it) {
            const double before = R[0];
            const std::vector<double> e(2, 2.0 * R[0] * eps);
            int status = -1;
            gw_run_sun(s, lab, e, n, R, D, E, status);
            ASSERT_EQ(status, kGuzOk);
            if (std::abs(R[0] - before) < 1e-14) break;
        }
        const double u = U / Uc;
        EXPECT_NEAR(R[0] * R[0], 1 - u * u, 1e-7) << U;
        EXPECT_NEAR(E / U, (1 - u) / 4, 1e-7) << U;
        if (U == 2.0) {
            EXPECT_NEAR(R[0] * R[0], 0.6530217203, 1e-7);
        }
    }
}

// Orbitals handed in any order come back on their own positions: relabelling
// the groups changes nothing, on both roads; labels (2,1,2,1) are solved in
// the order 2, 4, 1, 3.
TEST(GutzwillerEntries, LabelOrderIsUndoneOnReturn) {
    engine::testing::CapturedOutput quiet;
    GuzSettings s = settings(0, 4, 4);
    s.steps = 3;
    s.mix = 0.7;
    s.p = {2.0, 2.0, 0, 0, 0};
    const std::vector<double> e = {-0.8, -0.5, -0.8, -0.5}, n = {0.45, 0.3, 0.45, 0.3};
    for (int road : {101, 102}) {
        std::vector<double> Ra(4), Da(4), Rb(4), Db(4);
        double Ea = 0, Eb = 0;
        int sa = -1, sb = -1;
        if (road == 101) {
            gw_run_crf(s, std::vector<int>{2, 1, 2, 1}, e, n, Ra, Da, Ea, sa);
            gw_run_crf(s, std::vector<int>{1, 2, 1, 2}, e, n, Rb, Db, Eb, sb);
        } else {
            gw_run_sun(s, std::vector<int>{2, 1, 2, 1}, e, n, Ra, Da, Ea, sa);
            gw_run_sun(s, std::vector<int>{1, 2, 1, 2}, e, n, Rb, Db, Eb, sb);
        }
        ASSERT_EQ(sa, kGuzOk) << road;
        ASSERT_EQ(sb, kGuzOk) << road;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(Ra[i], Rb[i], 1e-8) << road << " " << i;
            EXPECT_NEAR(Da[i], Db[i], 1e-8) << road << " " << i;
        }
        EXPECT_NEAR(Ea, Eb, 1e-8) << road;
        EXPECT_NE(Ra[0], Ra[1]) << road;
        EXPECT_EQ(Ra[0], Ra[2]) << road;
    }
}

// A p shell with p{0} empty (or full) and p{-1}, p{1} degenerate and half
// filled: the searches used to fail on it in every iteration ("try.ge.20"),
// even at U = 0.  The empty orbital has no charge fluctuation: R = 1 and no
// level shift, and the other four are the two-fold degenerate half-filled
// shell on its own (particle numbers 0 ... 4), whose R is 1 at U = 0.  A
// full p{0} adds its Hartree field U per full orbital to their levels and
// its density-density energy.
TEST(GutzwillerEntries, EmptyAndFullOrbitalsKeepRAndTheRestAreTheSmallerShell) {
    engine::testing::CapturedOutput quiet;
    const double e0 = -0.3;
    for (double U : {0.0, 0.5, 1.2})
        for (double n0 : {0.0, 1e-12, 1.0})
            for (int road : {101, 102}) {
                SCOPED_TRACE("U = " + std::to_string(U) + " n0 = " + std::to_string(n0) + " road " + std::to_string(road));
                auto solve = [&](GuzSettings s, const std::vector<int>& lab, const std::vector<double>& e,
                                 const std::vector<double>& n, std::vector<double>& R, std::vector<double>& D, double& E) {
                    s.p = {U, U, 0, 0, 0};
                    int status = -1;
                    if (road == 101)
                        gw_run_crf(s, lab, e, n, R, D, E, status);
                    else
                        gw_run_sun(s, lab, e, n, R, D, E, status);
                    return status;
                };
                std::vector<double> R6(6, -1), D6(6, -1), R4(4, -1), D4(4, -1);
                double E6 = 0, E4 = 0;
                ASSERT_EQ(solve(settings(0, 6, 6), {1, 2, 1, 1, 2, 1}, {e0, 0, e0, e0, 0, e0}, {0.5, n0, 0.5, 0.5, n0, 0.5}, R6, D6, E6),
                          kGuzOk);
                ASSERT_EQ(solve(settings(0, 4, 4), {1, 1, 1, 1}, {e0, e0, e0, e0}, {0.5, 0.5, 0.5, 0.5}, R4, D4, E4), kGuzOk);
                const double full = n0 > 0.5 ? 2.0 : 0.0;
                for (int i : {1, 4}) {
                    EXPECT_EQ(R6[i], 1.0);
                    EXPECT_EQ(D6[i], 0.0);
                }
                for (int k = 0; k < 4; ++k) {
                    const int i = std::vector<int>{0, 2, 3, 5}[k];
                    EXPECT_NEAR(R6[i], R4[k], 1e-10);
                    EXPECT_NEAR(D6[i], D4[k] + U * full, 1e-10);
                    if (U == 0.0) {
                        EXPECT_NEAR(R6[i], 1.0, 1e-7);  // the SU(N) ladder takes its hop roots in single precision
                    }
                }
                EXPECT_NEAR(E6, E4 + U * (0.5 * full * (full - 1) + full * 2.0), 1e-10);
            }
}

TEST(GutzwillerEntries, FailureLeavesTheCallersValues) {
    engine::testing::CapturedOutput quiet;
    // Label 2 is carried by no orbital: an empty group, a singular Newton
    // system and status 1.
    GuzSettings s = settings(0, 2, 2);
    s.p = {1.0, 1.0, 0, 0, 0};
    std::vector<double> R = {0.25, 0.75}, D = {-3.0, 4.0};
    double E = 0;
    int status = 0;
    gw_run_sun(s, std::vector<int>{1, 3}, std::vector<double>{-0.4, -0.4}, std::vector<double>{0.5, 0.5}, R, D,
               E, status);
    EXPECT_EQ(status, kGuzTooManyTries);
    EXPECT_EQ(R, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(D, (std::vector<double>{-3.0, 4.0}));
    // The iteration limit on the general road: with no step fraction the
    // multipliers stay at the averaged start.
    s.mix = 0.0;
    gw_run_crf(s, std::vector<int>{1, 2}, std::vector<double>{-0.4, -0.9}, std::vector<double>{0.3, 0.6}, R, D, E,
               status);
    EXPECT_EQ(status, kGuzIterationLimit);
    EXPECT_EQ(R, (std::vector<double>{0.25, 0.75}));
}

void to_stderr() { engine::set_output(&std::cerr); }

TEST(GutzwillerStopsDeathTest, SearchesStopWithTheirLines) {
    using ::testing::ExitedWithCode;
    GuzSettings s = settings(0, 2, 2);
    double lam = 0;
    EXPECT_EXIT((to_stderr(), gw_sun(s, 2, 0.5, -0.2, 1.0, lam)), ExitedWithCode(1),
                "^ Can't find solution of lam in gw_sun!--two big!\n$");
    EXPECT_EXIT((to_stderr(), gw_sun(s, 2, 0.5, 1.2, 1.0, lam)), ExitedWithCode(1),
                "^ Can't find solution of lam in gw_sun!--two small!\n$");
    s.max_iter = 1;
    EXPECT_EXIT((to_stderr(), gw_sun(s, 2, 0.5, 0.5, 1.0, lam)), ExitedWithCode(1),
                "^ gw_sun can not converge!\n$");
    std::vector<double> out(4), psi(5);
    double E = 0;
    int status = 0;
    const std::vector<int> lab = {1, 1, 1, 1};
    const std::vector<double> v(4, 0.5);
    EXPECT_EXIT((to_stderr(), gw_sub(s, 4, 5, lab, v, v, 1, 1, 0, 0, 0, 1, 1, out, psi, E, status)),
                ExitedWithCode(1),
                "^ Num_config does not match occ in gw_sub43d\n occ1= +1 occ2= +1 num= +5\n$");
}

}  // namespace
