/*
 * Solves a shell with a single density-density U in a reduced basis: orbitals under one label are
 * interchangeable, so a state is given by its electron count per group. gw_sub_grp lists the
 * admissible counts and moves in steps from the averaged problem towards the real one; at each
 * step gw_make_H_grp builds the matrix and gw_solve_grp finds one multiplier per group. gw_grp_hop
 * then gives the hopping factors. Ten orbitals under one label need 11 states instead of 1024.
 * perturbative_jacobian also serves gw_solve.
 */
#include "gutzwiller/kernels.h"
#include "kernel_common.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gutzwiller {

namespace detail {

bool perturbative_jacobian(int D, int ng, int K, std::span<const double> E, std::span<const double> Z,
                           std::span<const double> G, std::span<double> B, std::span<double> J) {
    const Index d = static_cast<Index>(D), g = static_cast<Index>(ng);
    for (Index i = 0; i < g * g; ++i) J[i] = 0.0;
    const Index top = static_cast<Index>(std::min(K, D));
    for (Index c = 0; c < g; ++c) {
        for (Index k = 0; k < d; ++k) {
            double sum = 0.0;
            for (Index a = 0; a < d; ++a) sum += Z[a + d * k] * Z[a] * G[a + d * c];
            B[k + d * c] = sum;
        }
    }
    for (Index k = 1; k < top; ++k) {
        const double gap = E[k] - E[0];
        // On false J is only partly summed and must not be used; the searches then retry nearer to
        // the old multipliers.
        if (degenerate_gap(gap, E[0])) return false;
        for (Index c2 = 0; c2 < g; ++c2)
            for (Index c1 = 0; c1 < g; ++c1) J[c1 + g * c2] += B[k + d * c1] * B[k + d * c2] / gap;
    }
    return true;
}

}  // namespace detail

namespace {

using detail::Index;

// The hop count c_g(b) of one more electron in group g on top of occupation b.
double hop_count(int G, std::span<const int> mb, std::span<const int> d, int g) {
    // Each of the C(d, m) patterns of group g has d - m free orbitals, and C(d, m) (d - m) = d
    // C(d-1, m). For d = {2, 3}, mb = {1, 0} and g = 1 this gives 3 * 1 * 2 = 6. Group g must have
    // a free orbital in b, or pick stops.
    std::int64_t c = d[static_cast<Index>(g)] * pick(mb[static_cast<Index>(g)], d[static_cast<Index>(g)] - 1);
    for (int h = 0; h < G; ++h)
        if (h != g) c *= pick(mb[static_cast<Index>(h)], d[static_cast<Index>(h)]);
    return static_cast<double>(c);
}

// The group in which occupation a holds one electron more than b, all other
// groups equal; -1 when there is none.
int raised_group(int Ncf, int G, std::span<const int> M, int a, int b) {
    int found = -1;
    for (int g = 0; g < G; ++g) {
        const int diff = M[static_cast<Index>(a) + static_cast<Index>(Ncf) * static_cast<Index>(g)] -
                         M[static_cast<Index>(b) + static_cast<Index>(Ncf) * static_cast<Index>(g)];
        if (diff == 0) continue;
        // {2, 1} over {1, 1} gives group 0; {2, 0} over {1, 1} differs in two groups and gives -1.
        // With a and b exchanged the first pair gives -1 as well.
        if (diff != 1 || found >= 0) return -1;
        found = g;
    }
    return found;
}

std::vector<int> row_of(int Ncf, int G, std::span<const int> M, int a) {
    std::vector<int> m(static_cast<Index>(G));
    for (int g = 0; g < G; ++g) m[static_cast<Index>(g)] = M[static_cast<Index>(a) + static_cast<Index>(Ncf) * static_cast<Index>(g)];
    return m;
}

// c_g(b) / sqrt(w_a w_b), the root in single precision.
double hop_weight(int G, std::span<const int> ma, std::span<const int> mb, std::span<const int> d, int g) {
    // wa and wb count the orbital patterns behind a and b and normalise the two states. One group
    // of two orbitals going from 0 to 1 electron has weight 2 / sqrt(2 * 1) = 1.41.
    std::int64_t wa = 0, wb = 0;
    gw_grp_mult(G, ma, d, wa);
    gw_grp_mult(G, mb, d, wb);
    const double root = static_cast<double>(std::sqrt(static_cast<float>(wa * wb)));
    return hop_count(G, mb, d, g) / root;
}

}  // namespace

// The same search as gw_solve, with other names: M is the occupation table, T the wanted group
// totals and nu the totals found. status is written only on failure, so the caller must set it to
// kGuzOk first, as gw_sub_grp does.
void gw_solve_grp(const GuzSettings& s, int G, int Ncf, std::span<const double> H, std::span<const double> M,
                  std::span<const double> T, std::span<double> lam_old, std::span<double> lam, double mix,
                  std::span<double> phi, double& E, int& status) {
    const Index nc = static_cast<Index>(Ncf), ng = static_cast<Index>(G);
    std::vector<double> use(ng), W(nc * nc), eps(nc), V(nc * nc), nu(ng), B(nc * ng), J(ng * ng), r(ng);
    int ended = -1;
    for (int it = 1; it <= s.max_iter; ++it) {
        for (Index g = 0; g < ng; ++g) use[g] = lam[g];
        int j = 1;
        double rho = 0.0;
        for (;;) {
            for (Index g = 0; g < ng; ++g) use[g] = mix * use[g] + (1.0 - mix) * lam_old[g];
            std::copy(H.begin(), H.begin() + static_cast<std::ptrdiff_t>(nc * nc), W.begin());
            for (Index a = 0; a < nc; ++a)
                for (Index g = 0; g < ng; ++g) W[a * (nc + 1)] -= M[a + nc * g] * use[g];
            gw_diag(Ncf, W, eps, V);
            for (Index a = 0; a < nc; ++a) phi[a] = V[a];
            E = eps[0];
            rho = 0.0;
            for (Index g = 0; g < ng; ++g) {
                double x = 0.0;
                for (Index a = 0; a < nc; ++a) x += phi[a] * phi[a] * M[a + nc * g];
                nu[g] = x;
                rho += std::abs(T[g] - x);
            }
            int flag = 1;
            if (detail::perturbative_jacobian(Ncf, G, Ncf, eps, V, M, B, J)) {
                for (Index g = 0; g < ng; ++g) r[g] = T[g] - nu[g];
                gw_gauss_jordan(J, G, G, r, 1, 1, flag);
            }
            if (flag != 0) {
                ++j;
                // A further try blends use with lam_old once more; twenty failures end the search.
                if (j <= 20) continue;
                status = kGuzTooManyTries;
                return;
            }
            for (Index g = 0; g < ng; ++g) {
                lam[g] = use[g] + r[g];
                lam_old[g] = use[g];
            }
            break;
        }
        if (j >= 20) {
            status = kGuzTooManyTries;
            return;
        }
        if (s.tol > rho) {
            ended = it;
            break;
        }
    }
    if (ended < 0 || ended >= s.max_iter) status = kGuzIterationLimit;
}

void gw_make_H_grp(int Ncf, int G, std::span<const int> M, std::span<double> H, std::span<const double> kin,
                   std::span<const int> d, double U) {
    const Index nc = static_cast<Index>(Ncf);
    std::fill(H.begin(), H.begin() + static_cast<std::ptrdiff_t>(nc * nc), 0.0);
    for (int a = 0; a < Ncf; ++a) {
        const std::vector<int> ma = row_of(Ncf, G, M, a);
        for (int b = 0; b < Ncf; ++b) {
            // A pair matches in one order of a and b only, so each coupling is added once and then
            // mirrored to keep H symmetric.
            const int g = raised_group(Ncf, G, M, a, b);
            if (g < 0) continue;
            const std::vector<int> mb = row_of(Ncf, G, M, b);
            const Index ia = static_cast<Index>(a), ib = static_cast<Index>(b);
            H[ia + nc * ib] += kin[static_cast<Index>(g)] * hop_weight(G, ma, mb, d, g);
            H[ib + nc * ia] = H[ia + nc * ib];
        }
    }
    for (int a = 0; a < Ncf; ++a) {
        int Na = 0;
        for (int g = 0; g < G; ++g) Na += M[static_cast<Index>(a) + nc * static_cast<Index>(g)];
        // U times the number of electron pairs: U = 4 and Na = 3 give 2 * 2 * 3 = 12. Hopping
        // changes the electron count, so this overwrites no hopping term.
        H[static_cast<Index>(a) * (nc + 1)] = (Na - 1) * (U / 2.0) * Na;
    }
}

// A[g] is a sum over the orbitals of group g; gw_sub_grp divides it by d[g] to get one orbital's
// factor. phi must follow the row order of M.
void gw_grp_hop(int Ncf, int G, std::span<const int> M, std::span<const double> phi, std::span<double> A,
                std::span<const int> d, std::span<const double> Nsum) {
    for (int g = 0; g < G; ++g) A[static_cast<Index>(g)] = 0.0;
    for (int a = 0; a < Ncf; ++a) {
        const std::vector<int> ma = row_of(Ncf, G, M, a);
        for (int b = 0; b < Ncf; ++b) {
            const int g = raised_group(Ncf, G, M, a, b);
            if (g < 0) continue;
            const std::vector<int> mb = row_of(Ncf, G, M, b);
            A[static_cast<Index>(g)] +=
                phi[static_cast<Index>(a)] * phi[static_cast<Index>(b)] * hop_weight(G, ma, mb, d, g);
        }
    }
    const double clamp = static_cast<double>(5.0e-4f);
    for (int g = 0; g < G; ++g) {
        const Index ig = static_cast<Index>(g);
        // An empty group gets x = 0, and the clamp becomes its divisor.
        const double x = d[ig] > 0 ? Nsum[ig] / d[ig] : 0.0;
        A[ig] /= std::max(clamp, std::sqrt(x * (1.0 - x)));
    }
}

void gw_sub_grp(const GuzSettings& s, int norb, std::span<const int> lab, std::span<const double> n,
                std::span<const double> S, double U, int n_lo, int n_hi, std::span<double> lam_out,
                std::span<double> R_out, double& E, int& status) {
    status = kGuzOk;
    int G = 0;
    // Labels must start at 1; the highest one sets G, and gaps between them become empty groups.
    for (int i = 0; i < norb; ++i) G = std::max(G, lab[static_cast<Index>(i)]);
    const Index ng = static_cast<Index>(G);
    std::vector<int> d(ng, 0);
    std::vector<double> Nsum(ng, 0.0), Savg(ng, 0.0);
    double kin_av = 0.0, n_av = 0.0;
    for (int i = 0; i < norb; ++i) {
        const Index g = static_cast<Index>(lab[static_cast<Index>(i)] - 1);
        ++d[g];
        Nsum[g] += n[static_cast<Index>(i)];
        Savg[g] += S[static_cast<Index>(i)];
        kin_av += S[static_cast<Index>(i)];
        n_av += n[static_cast<Index>(i)];
    }
    // A label no orbital carries is an empty group: no kinetic term.
    for (Index g = 0; g < ng; ++g) Savg[g] = d[g] > 0 ? Savg[g] / d[g] : 0.0;
    kin_av /= norb;
    n_av /= norb;

    // The admissible group occupations, sector by sector in composition order.
    std::vector<std::vector<int>> occupations;
    for (int N = n_lo; N <= n_hi; ++N) {
        if (G == 1) {
            if (N <= d[0]) occupations.push_back({N});
            continue;
        }
        // c holds non-decreasing dividers from 1 to N + 1, and m[g] is the distance between
        // neighbours. For N = 2 and G = 3 the dividers {1, 1}, {1, 2}, {1, 3}, {2, 2} give m = {0,
        // 0, 2}, {0, 1, 1}, {0, 2, 0}, {1, 0, 1}, and so on to {2, 0, 0}.
        std::vector<int> c(G > 1 ? ng - 1 : 0, 1), m(ng);
        int more = 1;
        while (more == 1) {
            int prev = 1;
            for (Index g = 0; g + 1 < ng; ++g) {
                m[g] = c[g] - prev;
                prev = c[g];
            }
            if (G > 0) m[ng - 1] = N + 1 - prev;
            bool fits = true;
            // A group cannot hold more electrons than orbitals, and pick would stop on such a row
            // later.
            for (Index g = 0; g < ng; ++g) fits = fits && m[g] <= d[g];
            if (fits) occupations.push_back(m);
            gw_next_comp(N, G, c, more);
        }
    }
    const int Ncf = static_cast<int>(occupations.size());
    const Index nc = occupations.size();
    std::vector<int> M(nc * ng);
    std::vector<double> Mdbl(nc * ng);
    for (Index a = 0; a < nc; ++a)
        for (Index g = 0; g < ng; ++g) {
            M[a + nc * g] = occupations[a][g];
            Mdbl[a + nc * g] = occupations[a][g];
        }

    engine::write_line(" kin= " + kernels::list_directed_real(kin_av) + " n_av= " +
                       kernels::list_directed_real(n_av) + " U= " + kernels::list_directed_real(U));
    double lam0 = 0.0;
    gw_sun(s, norb, kin_av, n_av, U, lam0);
    std::vector<double> lam_old(ng, lam0), lam(ng, lam0);
    engine::write_line(" lam_av= " + kernels::list_directed_real(lam0));

    std::vector<double> H(nc * nc), phi(nc), kin(ng), T(ng);
    const int K = s.steps;
    for (int it = 1; it <= K; ++it) {
        const double t = detail::continuation_fraction(it, K);
        for (Index g = 0; g < ng; ++g) {
            kin[g] = kin_av + (Savg[g] - kin_av) * t;
            // T is a group total: d = 2, n_av = 0.5, Nsum = 0.6 and t = 0.5 give 1 - 0.2 = 0.8.
            T[g] = d[g] * n_av + (Nsum[g] - d[g] * n_av) * t;
        }
        gw_make_H_grp(Ncf, G, M, H, kin, d, U);
        gw_solve_grp(s, G, Ncf, H, Mdbl, T, lam_old, lam, s.mix, phi, E, status);
        if (status >= 1) return;
    }
    for (int i = 0; i < norb; ++i) lam_out[static_cast<Index>(i)] = lam[static_cast<Index>(lab[static_cast<Index>(i)] - 1)];
    // This takes the multiplier terms back out of the eigenvalue, as in gw_sub.
    for (int i = 0; i < norb; ++i) E += lam_out[static_cast<Index>(i)] * n[static_cast<Index>(i)];
    std::vector<double> A(ng);
    gw_grp_hop(Ncf, G, M, phi, A, d, Nsum);
    for (int i = 0; i < norb; ++i) {
        const Index g = static_cast<Index>(lab[static_cast<Index>(i)] - 1);
        // d[g] is at least 1 here, since orbital i itself was counted.
        R_out[static_cast<Index>(i)] = A[g] / d[g];
    }
}

}  // namespace gutzwiller
