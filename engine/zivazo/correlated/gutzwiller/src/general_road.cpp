/*
 * Finds the level shifts and the ground state of a shell in the full basis of occupation patterns,
 * with interactions that may differ between orbitals. gw_sub starts from the orbital average
 * solved by gw_sun and moves in steps towards the real problem; at each step it rebuilds the
 * Hamiltonian, and gw_solve adjusts the multipliers until the ground state has the wanted
 * occupations. gw_make_R then reads the hopping factors off the final psi. The multipliers carry
 * over from step to step.
 */
#include "gutzwiller/kernels.h"
#include "kernel_common.h"

#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gutzwiller {

namespace {

using detail::Index;

// For norb = 4 and sectors 1 to 2 the sum is 4 + 6 = 10. A sector outside 0 ... norb makes pick
// stop.
std::int64_t sector_sum(int norb, int n_lo, int n_hi) {
    std::int64_t total = 0;
    for (int N = n_lo; N <= n_hi; ++N) total += pick(N, norb);
    return total;
}

}  // namespace

// A Newton-like search for lam such that the lowest state of H - sum lam_l T_l has occupations nu;
// T holds the occupation of orbital l in configuration x at x + d l. Orbitals in one run of equal
// labels share a correction, so equal levels must be neighbours, as order_by_label arranges for
// gw_run_crf. On return psi, E0 and err belong to the shifts w last diagonalised, while lam is
// already one step further.
void gw_solve(const GuzSettings& s, int n, int D, std::span<const double> H, std::span<const double> T,
              std::span<const int> labels, std::span<const double> nu, std::span<double> lam_old,
              std::span<double> lam, double mix, std::span<double> psi, double& err, int mode, double& E0,
              int& status) {
    status = kGuzOk;
    const Index d = static_cast<Index>(D), no = static_cast<Index>(n);
    // Groups: runs of equal adjacent labels.
    std::vector<int> first;
    for (int l = 0; l < n; ++l)
        if (l == 0 || labels[static_cast<Index>(l)] != labels[static_cast<Index>(l - 1)]) first.push_back(l);
    const int S = static_cast<int>(first.size());
    const Index ns = first.size();
    auto group_end = [&](Index g) { return g + 1 < ns ? static_cast<Index>(first[g + 1]) : no; };
    std::vector<double> G(d * ns, 0.0);
    for (Index g = 0; g < ns; ++g)
        for (Index l = static_cast<Index>(first[g]); l < group_end(g); ++l)
            for (Index x = 0; x < d; ++x) G[x + d * g] += T[x + d * l];

    std::vector<double> w(no), Hl(d * d), H2(d * d), E(d), Z(d * d), E2(d), Z2(d * d), occ(no), J(ns * ns),
        M(d * ns), r(ns);
    const double delta = s.dstep;
    int ended = -1;
    for (int it = 1; it <= s.max_iter; ++it) {
        for (Index l = 0; l < no; ++l) w[l] = lam[l];
        int j = 1;
        for (;;) {
            // Each retry blends again and pulls w closer to lam_old: with mix = 0.5, lam_old = 0
            // and lam = 1 the tries use 0.5, 0.25, 0.125.
            for (Index l = 0; l < no; ++l) w[l] = mix * w[l] + (1.0 - mix) * lam_old[l];
            std::copy(H.begin(), H.begin() + static_cast<std::ptrdiff_t>(d * d), Hl.begin());
            for (Index x = 0; x < d; ++x)
                for (Index l = 0; l < no; ++l) Hl[x * (d + 1)] -= w[l] * T[x + d * l];
            gw_diag(D, Hl, E, Z);
            E0 = E[0];
            for (Index x = 0; x < d; ++x) psi[x] = Z[x];
            err = 0.0;
            for (Index l = 0; l < no; ++l) {
                double x = 0.0;
                for (Index a = 0; a < d; ++a) x += Z[a] * Z[a] * T[a + d * l];
                occ[l] = x;
                err += std::abs(nu[l] - x);
            }
            bool usable = true;
            if (mode != 0) {
                // A zero step gives no difference quotient.
                usable = delta != 0.0;
                // Column c of J is the response of each group's first orbital to a shift delta of
                // the whole group c, at the cost of one diagonalisation per group.
                for (Index c = 0; c < ns && usable; ++c) {
                    H2 = Hl;
                    for (Index x = 0; x < d; ++x) H2[x * (d + 1)] -= delta * G[x + d * c];
                    gw_diag(D, H2, E2, Z2);
                    for (Index g = 0; g < ns; ++g) {
                        const Index f = static_cast<Index>(first[g]);
                        double x = 0.0;
                        for (Index a = 0; a < d; ++a) x += Z2[a] * Z2[a] * T[a + d * f];
                        J[g + ns * c] = (x - occ[f]) / delta;
                    }
                }
            } else {
                usable = detail::perturbative_jacobian(D, S, s.num_config, E, Z, G, M, J);
            }
            // flag stays 1 when J could not be built, so that case takes the same retry as a
            // singular system.
            int flag = 1;
            if (usable) {
                for (Index g = 0; g < ns; ++g) r[g] = nu[static_cast<Index>(first[g])] - occ[static_cast<Index>(first[g])];
                gw_gauss_jordan(J, S, S, r, 1, 1, flag);
            }
            if (flag == 0) break;
            ++j;
            if (j > 20) {
                status = kGuzTooManyTries;
                return;
            }
        }
        for (Index g = 0; g < ns; ++g)
            for (Index l = static_cast<Index>(first[g]); l < group_end(g); ++l) lam[l] = w[l] + r[g];
        for (Index l = 0; l < no; ++l) lam_old[l] = w[l];
        // A success on the twentieth try still counts as a failure.
        if (j >= 20) {
            status = kGuzTooManyTries;
            return;
        }
        if (s.tol > err) {
            ended = it;
            break;
        }
    }
    // Convergence in the last permitted pass is reported as the iteration limit too.
    if (ended < 0 || ended >= s.max_iter) status = kGuzIterationLimit;
}

void gw_sub(const GuzSettings& s, int norb, int num_config, std::span<const int> lab, std::span<const double> n,
            std::span<const double> S, double P1, double P2, double P3, double P4, double P5, int n_lo, int n_hi,
            std::span<double> lam_out, std::span<double> psi, double& E, int& status) {
    status = kGuzOk;
    if (sector_sum(norb, n_lo, n_hi) != num_config)
        kernel_stop({"Num_config does not match occ in gw_sub43d",
                     "occ1= " + kernels::list_directed_int(n_lo) + " occ2= " + kernels::list_directed_int(n_hi) +
                         " num= " + kernels::list_directed_int(num_config)});
    const Index no = static_cast<Index>(norb), d = static_cast<Index>(num_config);
    const double Ubar = (P1 + P2) / 2.0;
    double kin_av = 0.0, n_av = 0.0;
    for (Index i = 0; i < no; ++i) {
        kin_av += S[i];
        n_av += n[i];
    }
    kin_av /= norb;
    n_av /= norb;
    double lam0 = 0.0;
    gw_sun(s, norb, kin_av, n_av, Ubar, lam0);
    std::vector<double> lam_old(no, lam0), lam(no, lam0), St(no), nt(no), U(no * no * no * no), T(d * no), H(d * d);
    const int K = s.steps;
    for (int it = 1; it <= K; ++it) {
        const double t = detail::continuation_fraction(it, K);
        for (Index i = 0; i < no; ++i) {
            St[i] = kin_av + (S[i] - kin_av) * t;
            nt[i] = n_av + (n[i] - n_av) * t;
        }
        // At t = 0 this is the averaged interaction behind lam0, at t = 1 the real one. P1 = 4, P2
        // = 2 and t = 0.5 give 3.5 and 2.5.
        gw_make_U(U, norb, Ubar + (P1 - Ubar) * t, Ubar + (P2 - Ubar) * t, P3 * t, P4 * t, P5 * t);
        gw_make_HB(norb, n_lo, n_hi, num_config, T);
        gw_make_H(norb, n_lo, n_hi, num_config, St, U, H);
        double err = 0.0;
        gw_solve(s, norb, num_config, H, T, lab, nt, lam_old, lam, s.mix, psi, err, 0, E, status);
        if (status >= 1) return;
    }
    for (Index i = 0; i < no; ++i) lam_out[i] = lam[i];
    // E is the eigenvalue with the multiplier terms subtracted; adding lam times n leaves the
    // energy of H itself.
    for (Index i = 0; i < no; ++i) E += lam_out[i] * n[i];
}

void gw_make_R(int norb, int n_lo, int n_hi, int num_config, std::span<double> R, std::span<const double> psi,
               std::span<const double> n) {
    if (sector_sum(norb, n_lo, n_hi) != num_config) kernel_stop({"Running error in gw_make_HB, error code 001"});
    const Index no = static_cast<Index>(norb);
    for (Index a = 0; a < no; ++a) R[a] = 0.0;
    std::vector<int> occ(no), occ2(no);
    Index u = 0;
    for (int N = n_lo; N <= n_hi; ++N) {
        const Index count = static_cast<Index>(pick(N, norb));
        const Index v = u + count;
        // Each sector starts with its first N orbitals filled. gw_next_occ and gw_occ_index must
        // count in the same order, or psi is read at the wrong place.
        for (Index x = 0; x < no; ++x) occ[x] = x < static_cast<Index>(N) ? 1 : 0;
        for (Index k = 0; k < count; ++k) {
            // The top sector has none above it, and v would point past the end of psi.
            if (N != n_hi) {
                for (int alpha = 1; alpha <= norb; ++alpha) {
                    int ok = 0;
                    gw_add_one(occ, occ2, norb, alpha, ok);
                    if (ok != 1) continue;
                    int b = 0;
                    gw_occ_index(occ2, N + 1, norb, b);
                    R[static_cast<Index>(alpha - 1)] += psi[u + k] * psi[v + static_cast<Index>(b - 1)];
                }
            }
            gw_next_occ(occ, N, norb);
        }
        u = v;
    }
    const double clamp = static_cast<double>(5.0e-4f);
    // The clamp bounds the divisor for n near 0 or 1; at n = 0.5 the divisor is 0.5.
    for (Index a = 0; a < no; ++a) R[a] /= std::max(clamp, std::sqrt(n[a] * (1.0 - n[a])));
}

}  // namespace gutzwiller
