/*
 * Enumerates the occupation patterns of n spin-orbitals, sector by sector in rising particle
 * number, and builds the occupation table and the Hamiltonian on that numbering. The builders
 * start a sector from its packed pattern and step with gw_next_occ, while gw_occ_index turns a
 * pattern reached by a move back into its place. Stepping order and rank formula must therefore
 * agree, and table and matrix must run through the sectors alike, or elements land on the wrong
 * configurations. Nothing is kept between calls.
 */
#include "gutzwiller/kernels.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace gutzwiller {

namespace {

using Index = std::size_t;

constexpr const char* kCountMismatch = "Running error in gw_make_HB, error code 001";

// Sum of the sector sizes N_lo ... N_hi.
std::int64_t basis_size(int n, int n_lo, int n_hi) {
    // For n = 4 and N from 1 to 3 this gives 4 + 6 + 4 = 14; an inverted range gives 0.
    std::int64_t total = 0;
    for (int N = n_lo; N <= n_hi; ++N) total += pick(N, n);
    return total;
}

// Packs the particles into the lowest positions: the pattern of rank 1, from which gw_next_occ
// reaches the whole sector.
void first_configuration(std::span<int> occ, int N, int n) {
    for (int i = 0; i < n; ++i) occ[i] = i < N ? 1 : 0;
}

// The orbital and spin of spin-orbital x (counted from 1).
int orbital_of(int x) { return (x + x % 2) / 2; }
// Spin-orbitals 3 and 4 share orbital 2, with spins 1 and 0.
int spin_of(int x) { return x % 2; }

}  // namespace

void gw_make_U(std::span<double> U, int n, double P1, double P2, double P3, double P4, double P5) {
    const Index nn = static_cast<Index>(n);
    for (int l = 1; l <= n; ++l) {
        for (int k = 1; k <= n; ++k) {
            for (int j = 1; j <= n; ++j) {
                for (int i = 1; i <= n; ++i) {
                    const int mi = orbital_of(i), mj = orbital_of(j), mk = orbital_of(k), ml = orbital_of(l);
                    const int si = spin_of(i), sj = spin_of(j), sk = spin_of(k), sl = spin_of(l);
                    const double direct = (k == i && l == j) ? 1.0 : 0.0;
                    const double swapped = (k == j && l == i) ? 1.0 : 0.0;
                    double u = 0.0;
                    if (mi == mj) {
                        if (si != sj) {
                            // The quarters make up for gw_make_H visiting both orders of p, q and
                            // of r, s: a doubly occupied orbital collects four times P1 / 4, so P1
                            // on the diagonal.
                            u = P1 / 4.0 * direct + P1 / 4.0 * swapped;
                            // A pair moves as a whole between two orbitals; its four orderings add
                            // up to -P5.
                            if (mk == ml && mk != mi && sk != sl) u -= P5 / 4.0;
                        }
                    } else {
                        u = P2 / 4.0 * direct + P2 / 4.0 * swapped;
                        if (si == sj) {
                            // Parallel spins in different orbitals thus cost P2 - P3 in total,
                            // opposite ones P2.
                            u -= P3 / 4.0 * direct;
                            u -= P3 / 4.0 * swapped;
                        } else {
                            // Spin exchange between the orbitals: k has the orbital of i and the
                            // spin of j. As the orbitals differ, at most one of the two tests
                            // holds.
                            if (mk == mi && ml == mj && sk == sj && sl == si) u -= P4 / 4.0;
                            if (mk == mj && ml == mi && sk == si && sl == sj) u -= P4 / 4.0;
                        }
                    }
                    U[static_cast<Index>(i - 1) +
                      nn * (static_cast<Index>(j - 1) + nn * (static_cast<Index>(k - 1) + nn * static_cast<Index>(l - 1)))] = u;
                }
            }
        }
    }
}

// Row c of a sector is its configuration of rank c + 1, shifted by the sizes of the lower sectors,
// which is also the row numbering of gw_make_H.
void gw_make_HB(int n, int n_lo, int n_hi, int D, std::span<double> T) {
    if (basis_size(n, n_lo, n_hi) != D) kernel_stop({kCountMismatch});
    const Index rows = static_cast<Index>(D);
    for (Index i = 0; i < rows * static_cast<Index>(n); ++i) T[i] = 0.0;
    std::vector<int> occ(static_cast<Index>(n));
    Index r0 = 0;
    for (int N = n_lo; N <= n_hi; ++N) {
        first_configuration(occ, N, n);
        const std::int64_t count = pick(N, n);
        for (std::int64_t c = 0; c < count; ++c) {
            for (int x = 0; x < n; ++x) T[r0 + static_cast<Index>(c) + rows * static_cast<Index>(x)] = occ[x];
            gw_next_occ(occ, N, n);
        }
        r0 += static_cast<Index>(count);
    }
}

void gw_make_H(int n, int n_lo, int n_hi, int D, std::span<const double> V, std::span<const double> U,
               std::span<double> H) {
    if (basis_size(n, n_lo, n_hi) != D) kernel_stop({kCountMismatch});
    const Index ld = static_cast<Index>(D), nn = static_cast<Index>(n);
    for (Index i = 0; i < ld * ld; ++i) H[i] = 0.0;
    // The magnitude test in single precision, as the tensor was always screened.
    const double small = static_cast<double>(1.0e-4f);
    std::vector<int> occ(nn), occ2(nn);
    Index u = 0;
    for (int N = n_lo; N <= n_hi; ++N) {
        const Index count = static_cast<Index>(pick(N, n));
        const Index v = u + count;
        first_configuration(occ, N, n);
        for (Index a = 0; a < count; ++a) {
            for (int r = 1; r <= n; ++r) {
                for (int s = 1; s <= n; ++s) {
                    for (int p = 1; p <= n; ++p) {
                        for (int q = 1; q <= n; ++q) {
                            const double x = U[static_cast<Index>(p - 1) +
                                               nn * (static_cast<Index>(q - 1) +
                                                     nn * (static_cast<Index>(r - 1) + nn * static_cast<Index>(s - 1)))];
                            // The test sees the quarter elements, so a lone P5 of 3e-4 enters as
                            // 7.5e-5 and is dropped.
                            if (std::abs(x) < small) continue;
                            // A pair element with p = q or r = s would leave
                            // the sector: never applied.
                            if (p == q || r == s) continue;
                            int ok = 0;
                            gw_move_pair(occ, occ2, n, p, q, r, s, ok);
                            if (ok != 1) continue;
                            int b = 0;
                            gw_occ_index(occ2, N, n, b);
                            // Only row a is filled here; the mirror element comes when the loop
                            // reaches configuration b, since the tensor of gw_make_U is unchanged
                            // when (p, q) and (r, s) trade places.
                            H[u + a + ld * (u + static_cast<Index>(b - 1))] += x;
                        }
                    }
                }
            }
            // The top sector has no partner above it: v equals D there, and a coupling would index
            // past the matrix.
            if (N != n_hi) {
                for (int k = 1; k <= n; ++k) {
                    int ok = 0;
                    gw_add_one(occ, occ2, n, k, ok);
                    if (ok != 1) continue;
                    int b = 0;
                    gw_occ_index(occ2, N + 1, n, b);
                    const Index row = v + static_cast<Index>(b - 1);
                    // Particles are only ever added in this loop, so both triangles have to be
                    // written at once.
                    H[row + ld * (u + a)] += V[static_cast<Index>(k - 1)];
                    H[u + a + ld * row] += V[static_cast<Index>(k - 1)];
                }
            }
            gw_next_occ(occ, N, n);
        }
        u = v;
    }
}

// Steps through a sector in the order 1100, 1010, 1001, 0110, 0101, 0011 for n = 4, N = 2. The
// last pattern is left unchanged with no signal, so callers count the steps with pick.
void gw_next_occ(std::span<int> occ, int, int n) {
    int c = 0;
    for (int x = n; x >= 1; --x) {
        if (occ[x - 1] != 1) continue;
        ++c;
        // c particles, this one included, must fit to the right of x. From 1001 the particle at 4
        // cannot move, the one at 1 can (2 + 1 <= 4), and both are repacked at 2 and 3.
        if (c + x <= n) {
            occ[x - 1] = 0;
            for (int y = x + 1; y <= x + c; ++y) occ[y - 1] = 1;
            for (int y = x + c + 1; y <= n; ++y) occ[y - 1] = 0;
            return;
        }
    }
}

void gw_occ_index(std::span<const int> occ, int N, int n, int& r) {
    std::vector<int> s(static_cast<Index>(N) + 1, 0);
    int found = 0;
    for (int x = 1; x <= n && found < N; ++x)
        if (occ[x - 1] == 1) s[static_cast<Index>(++found)] = x;
    // Each position skipped before particle i stands for all patterns with that particle there,
    // pick(N - i, n - j) of them. For 0110, skipping position 1 passes pick(1, 3) = 3 patterns,
    // giving rank 4.
    std::int64_t rank = 1;
    for (int i = 1; i <= N; ++i)
        for (int j = s[static_cast<Index>(i - 1)] + 1; j <= s[static_cast<Index>(i)] - 1; ++j) rank += pick(N - i, n - j);
    r = static_cast<int>(rank);
}

void gw_move_pair(std::span<const int> occ, std::span<int> occ2, int n, int p, int q, int r, int s, int& ok) {
    ok = 0;
    for (int x = 0; x < n; ++x) occ2[x] = occ[x];
    if (occ2[r - 1] == 1 && occ2[s - 1] == 1) {
        // Emptying r and s first lets p or q reuse them, which the diagonal elements need. When
        // the targets are taken, occ2 stays two particles short, so it is valid only with ok = 1.
        occ2[r - 1] = 0;
        occ2[s - 1] = 0;
        if (occ2[p - 1] == 0 && occ2[q - 1] == 0) {
            occ2[q - 1] = 1;
            occ2[p - 1] = 1;
            ok = 1;
        }
    }
}

void gw_add_one(std::span<const int> occ, std::span<int> occ2, int n, int k, int& ok) {
    ok = 0;
    for (int x = 0; x < n; ++x) occ2[x] = occ[x];
    if (occ2[k - 1] == 0) {
        occ2[k - 1] = 1;
        ok = 1;
    }
}

std::int64_t gw_occ_code(std::span<const int> occ, int n) {
    std::int64_t code = 0;
    // Positions beyond 32 do not enter the code, so patterns differing only there share one; 1, 0,
    // 1 gives 5.
    for (int l = 1; l <= n && l <= 32; ++l)
        if (occ[l - 1] == 1) code |= std::int64_t{1} << (l - 1);
    return code;
}

void gw_code_occ(std::int64_t code, std::span<int> occ, int n) {
    for (int l = 1; l <= n; ++l) occ[l - 1] = l <= 32 && ((code >> (l - 1)) & 1) != 0 ? 1 : 0;
}

int gw_occ_same(std::span<const int> a, std::span<const int> b, int n) {
    for (int x = 0; x < n; ++x)
        if (a[x] != b[x]) return 0;
    return 1;
}

}  // namespace gutzwiller
