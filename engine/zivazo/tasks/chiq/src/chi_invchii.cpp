/*
 * Builds one small Coulomb vertex block per correlated shell, then uses these blocks in place of a
 * dense matrix wherever the vertex multiplies something. CHI_INVCHII forms 1 - Gamma chi0, inverts
 * it with a conditioning check and multiplies chi0 by the inverse; for wint it goes on to a second
 * product with the vertex on both sides. The helpers address the large matrices through each
 * shell's list of 1-based pair indices, so rows that belong to no shell keep their starting
 * values. vertex_matrix spreads the same blocks into a full matrix.
 */
#include "chiq/chi_invchii.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "kernels/fortran_format.h"
#include "numlib/cfinv.h"
#include "numlib/eigen_general.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace chiq {

namespace {

// Converting each factor before multiplying keeps products such as N * N out of int arithmetic,
// where a large pair count would overflow.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The first term counts the elements of all lower l blocks, the sum of (2l' + 1)^2. For l = 1 it
// is 1, so the block covers 2..10; l = 2 starts at 11.
int lm_index(int l, int m, int mp) { return l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) + (2 * l + 1) * (mp + l) + 1; }

// The vertex of one shell between its pair indices (1-based), Q1 fastest.
struct ShellVertex {
    std::vector<int> pairs;      // the shell's pair indices
    std::vector<double> gamma;   // (pairs x pairs)
};

// Pairs are listed by spins first, then m1, with m2 fastest; l = 2 with two spins gives 4 * 25 =
// 100 pairs. Row and column a of gamma both belong to pairs[a].
ShellVertex shell_vertex(const InvchiiInputs& in, const VertexShell& s) {
    const int l = s.l, n = 2 * l + 1;
    std::vector<double> U;
    double uavg = 0.0, javg = 0.0;
    // Slater integrals missing from the input count as zero and those beyond F^2l are ignored, so
    // HUB_UMATRIX gets l + 1 values whatever the input length.
    std::vector<double> f(at(l + 1), 0.0);
    for (int k = 0; k <= l && at(k) < s.slater.size(); ++k) f[at(k)] = s.slater[at(k)];
    harmonics::HUB_UMATRIX(l, f, U, uavg, javg, *in.gaunt);
    auto u = [&](int m1, int m2, int m3, int m4) { return U[harmonics::umat_index(l, m1, m2, m3, m4)]; };
    struct Key {
        int s1, s2, m1, m2;
    };
    // Filled in step with pairs, so keys[a] holds the spins and moments behind pairs[a].
    std::vector<Key> keys;
    ShellVertex v;
    for (int s1 = 1; s1 <= in.nspin; ++s1)
        for (int s2 = 1; s2 <= in.nspin; ++s2)
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) {
                    // The index is checked here because later code uses p - 1 as a matrix row and
                    // column with no further test.
                    const int p = in.pairidx(lm_index(l, m1, m2), s.atom, s1, s2);
                    if (p < 1 || p > in.npair)
                        engine::stop_in("CHI_INVCHII", {"The pair index " + std::to_string(p) + " of shell (atom " +
                                                            std::to_string(s.atom) + ", l = " + std::to_string(l) +
                                                            ") lies outside 1.." + std::to_string(in.npair) + "."});
                    v.pairs.push_back(p);
                    keys.push_back({s1, s2, m1, m2});
                }
    (void)n;
    const std::size_t np = v.pairs.size();
    v.gamma.assign(np * np, 0.0);
    for (std::size_t a = 0; a < np; ++a)
        for (std::size_t b = 0; b < np; ++b) {
            const Key& A = keys[a];
            const Key& B = keys[b];
            double g = 0.0;
            // Spin-diagonal pairs couple through the direct term, less the exchange term when both
            // carry the same spin. With one spin channel every element takes this branch with both
            // terms.
            if (A.s1 == A.s2 && B.s1 == B.s2) {
                g = u(A.m1, A.m2, B.m1, B.m2);
                if (A.s1 == B.s1) g -= u(A.m1, B.m2, B.m1, A.m2);
            } else if (A.s1 != A.s2 && B.s1 != B.s2 && A.s2 == B.s1) {
                // Spin-flip pairs have the exchange term only. With two spins the conditions leave
                // one partner, the reversed pair: (1, 2) couples to (2, 1) and not to itself.
                g = -u(A.m1, B.m2, B.m1, A.m2);
            }
            v.gamma[a + np * b] = g;
        }
    return v;
}

std::vector<ShellVertex> vertices(const InvchiiInputs& in) {
    // Must come before the loop, since shell_vertex dereferences the table.
    if (in.gaunt == nullptr) engine::stop_in("CHI_INVCHII", {"No Gaunt table for the Coulomb matrices."});
    std::vector<ShellVertex> v;
    for (const VertexShell& s : in.shells) v.push_back(shell_vertex(in, s));
    return v;
}

// M := 1 + sign Gamma X.
std::vector<cplx> one_plus(const InvchiiInputs& in, const std::vector<ShellVertex>& v, std::span<const cplx> X, double sign) {
    const int N = in.npair;
    std::vector<cplx> M(at(N) * at(N), 0.0);
    // i * (N + 1) is the diagonal position i + N * i.
    for (int i = 0; i < N; ++i) M[at(i) * at(N + 1)] = 1.0;
    for (const ShellVertex& s : v) {
        const std::size_t np = s.pairs.size();
        for (std::size_t a = 0; a < np; ++a)
            for (int q2 = 1; q2 <= N; ++q2) {
                cplx sum = 0.0;
                // The sum runs over the shell's own pairs alone, because Gamma is zero between
                // shells. This costs np steps per element instead of N.
                for (std::size_t c = 0; c < np; ++c)
                    sum += s.gamma[a + np * c] * X[at(s.pairs[c] - 1) + at(N) * at(q2 - 1)];
                M[at(s.pairs[a] - 1) + at(N) * at(q2 - 1)] += sign * sum;
            }
    }
    return M;
}

std::vector<cplx> eigenvalues(int N, const std::vector<cplx>& M) {
    // H is a copy because the caller still needs M afterwards. O is the unit matrix, which reduces
    // the general problem to the ordinary one.
    std::vector<cplx> H = M, O(at(N) * at(N), 0.0), E(at(N));
    for (int i = 0; i < N; ++i) O[at(i) * at(N + 1)] = 1.0;
    int ierr = 0;
    numlib::CMPEIG1A(N, H, O, E, 1, 1, 0, ierr, 0, 1e-7);
    if (ierr != 0)
        engine::stop_in("CHI_INVCHII", {"The eigenvalues of the dielectric matrix were not found (code " + std::to_string(ierr) + ")."});
    return E;
}

std::string q_text(const InvchiiInputs& in) {
    if (in.iq == 0) return "the local function";
    std::string t = "q-point " + std::to_string(in.iq) + " (";
    for (int x = 0; x < 3; ++x) t += (x ? ", " : "") + kernels::format_E(in.q[at(x)], 14, 7);
    return t + ")";
}

}  // namespace

std::vector<cplx> vertex_matrix(const InvchiiInputs& in) {
    const std::vector<ShellVertex> v = vertices(in);
    std::vector<cplx> G(at(in.npair) * at(in.npair), 0.0);
    for (const ShellVertex& s : v) {
        const std::size_t np = s.pairs.size();
        for (std::size_t a = 0; a < np; ++a)
            for (std::size_t b = 0; b < np; ++b)
                G[at(s.pairs[a] - 1) + at(in.npair) * at(s.pairs[b] - 1)] += s.gamma[a + np * b];
    }
    return G;
}

void CHI_INVCHII(const InvchiiInputs& in, std::span<const cplx> chi0, std::span<cplx> out, std::string_view name) {
    const int N = in.npair;
    const std::size_t NN = at(N) * at(N);
    if (N < 1 || chi0.size() < NN || out.size() < NN)
        engine::stop_in("CHI_INVCHII", {"The susceptibility matrices do not hold " + std::to_string(N) + " x " +
                                            std::to_string(N) + " pairs."});
    const std::vector<ShellVertex> v = vertices(in);
    std::vector<cplx> M = one_plus(in, v, chi0, -1.0);

    // Runs before the inversion, so a static matrix that then proves singular still has its
    // eigenvalues in the log.
    if (std::abs(in.omega) <= 1e-10 && in.log) {
        std::ostream& log = *in.log;
        log << " Eigenstates of the static dielectric matrix\n";
        if (in.iq == 0) {
            log << " Local function\n";
        } else {
            log << " Q-Vector = ";
            for (double c : in.q) log << kernels::format_E(c, 14, 7) << ' ';
            log << '\n';
        }
        for (const cplx& e : eigenvalues(N, M))
            log << " (" << kernels::format_E(e.real(), 14, 7) << " ," << kernels::format_E(e.imag(), 14, 7) << ")\n";
    }

    // A singular 1 - Gamma chi0 has no random-phase susceptibility: taking
    // chi0 for it would hand a wrong result on as a right one.
    std::vector<cplx> Minv = M;
    // The inversion works on the copy Minv; M itself is needed for the condition number and for
    // the eigenvalues in the stop message.
    std::vector<int> ipiv(at(N));
    int info = 0;
    numlib::LIB_CFINV(N, Minv, N, ipiv, info);
    // Singular within rounding as well: a condition number beyond 1e12
    // leaves no digit of chii to trust.
    auto norm1 = [N](const std::vector<cplx>& A) {
        double n = 0.0;
        for (int j = 0; j < N; ++j) {
            double c = 0.0;
            for (int i = 0; i < N; ++i) c += std::abs(A[at(i) + at(N) * at(j)]);
            n = std::max(n, c);
        }
        return n;
    };
    // After a failed inversion Minv is not read; the 0.0 is a filler and info alone triggers the
    // stop.
    const double condition = info == 0 ? norm1(M) * norm1(Minv) : 0.0;
    if (info != 0 || !std::isfinite(condition) || condition > 1e12) {
        const std::vector<cplx> E = eigenvalues(N, M);
        // Complex eigenvalues have no order, so they are compared by modulus. N >= 1 from the
        // entry check keeps E from being empty.
        const cplx smallest = *std::min_element(E.begin(), E.end(), [](cplx a, cplx b) { return std::abs(a) < std::abs(b); });
        engine::stop_in("CHI_INVCHII",
                        {"The dielectric matrix 1 - Gamma chi0 is singular at " + q_text(in) + ",",
                         "frequency " + kernels::format_E(in.omega, 14, 7) + " Ry: its smallest eigenvalue is (" +
                             kernels::format_E(smallest.real(), 14, 7) + "," + kernels::format_E(smallest.imag(), 14, 7) + ")."});
    }
    // R = chi0 M^-1.
    std::vector<cplx> R(NN, 0.0);
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) {
            const cplx m = Minv[at(k) + at(N) * at(j)];
            if (m == cplx(0.0)) continue;
            for (int i = 0; i < N; ++i) R[at(i) + at(N) * at(j)] += chi0[at(i) + at(N) * at(k)] * m;
        }
    if (name == "chii") {
        // R is complete before out is touched, and the wint path likewise last reads chi0 while
        // building Y. Keep this order if chi0 and out may share storage.
        std::copy(R.begin(), R.end(), out.begin());
        return;
    }
    std::vector<cplx> Y(NN);
    for (std::size_t e = 0; e < NN; ++e) {
        // soptkey puts the bare chi0 in place of the full R, and dcbuble keeps the half chi0 that
        // is otherwise subtracted. With neither set Y = R - chi0 / 2; with soptkey alone Y = chi0
        // / 2. Neither flag affects chii.
        const cplx base = in.soptkey ? chi0[e] : R[e];
        Y[e] = in.dcbuble ? base : base - 0.5 * chi0[e];
    }
    // Gamma Y Gamma is obtained as (1 + Gamma Y) Gamma - Gamma. As scalars, Gamma = 2 and chi0 =
    // 0.25 give R = 0.5, Y = 0.375 and M = 1.75, so 3.5 - 2 = 1.5 = 2 * 0.375 * 2.
    M = one_plus(in, v, Y, 1.0);
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(NN), cplx(0.0));
    for (std::size_t A = 0; A < v.size(); ++A)
        for (std::size_t B = 0; B < v.size(); ++B) {
            const ShellVertex& a = v[A];
            const ShellVertex& b = v[B];
            const std::size_t nb = b.pairs.size();
            for (int qa : a.pairs)
                for (std::size_t j = 0; j < nb; ++j) {
                    cplx sum = 0.0;
                    for (std::size_t c = 0; c < nb; ++c)
                        sum += M[at(qa - 1) + at(N) * at(b.pairs[c] - 1)] * b.gamma[c + nb * j];
                    out[at(qa - 1) + at(N) * at(b.pairs[j] - 1)] = sum;
                }
            // The unit matrix in M contributes a bare Gamma to the diagonal blocks only, so it is
            // taken off there and nowhere else.
            if (A == B) {
                const std::size_t na = a.pairs.size();
                for (std::size_t i = 0; i < na; ++i)
                    for (std::size_t j = 0; j < na; ++j)
                        out[at(a.pairs[i] - 1) + at(N) * at(a.pairs[j] - 1)] -= a.gamma[i + na * j];
            }
        }
}

}  // namespace chiq
