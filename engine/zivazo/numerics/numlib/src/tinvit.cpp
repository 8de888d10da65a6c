// Eigenvectors of a real symmetric tridiagonal matrix for known eigenvalues
// by inverse iteration (the TINVIT scheme), submatrix by submatrix, with
// close eigenvalues grouped and orthogonalised against each other.

#include "numlib/eigen_herm_stages.h"

#include <cmath>
#include <cstddef>

namespace numlib {

namespace {

constexpr int kMaxIterations = 5;

// Measured rather than taken from <limits>: 4 times the smallest power of two
// that no longer changes 1 when added to it (2^-51 in double precision).
double measured_precision() {
    // volatile forces each sum through a stored double, so wider registers or compile-time folding
    // cannot change the outcome.
    volatile double x = 1.0 / 1048576.0;  // 2^-20
    for (int step = 0; step < 100; ++step) {
        volatile double sum = 1.0 + x;
        if (sum == 1.0) break;
        x = x / 2.0;
    }
    return 4.0 * x;
}

}  // namespace

// Column r of z receives the vector for eigenvalue r, and rv supplies five work vectors of length
// n. The result is 0, or -r for the last eigenvalue whose iteration failed; the others are still
// computed.
int EIG_TINVIT(int n, std::span<const double> d_in, std::span<const double> e_in,
               std::span<const double> e2_in, std::span<const double> w_in,
               std::span<const int> ind_in, std::span<double> z, std::span<double> rv) {
    const std::size_t nn = static_cast<std::size_t>(n);
    auto D = [&](int i) { return d_in[static_cast<std::size_t>(i - 1)]; };
    auto E = [&](int i) { return e_in[static_cast<std::size_t>(i - 1)]; };
    auto E2 = [&](int i) { return e2_in[static_cast<std::size_t>(i - 1)]; };
    auto W = [&](int i) { return w_in[static_cast<std::size_t>(i - 1)]; };
    auto IND = [&](int i) { return ind_in[static_cast<std::size_t>(i - 1)]; };
    auto work = [&](int which) {
        return [&rv, nn, which](int i) -> double& {
            return rv[static_cast<std::size_t>(which) * nn + static_cast<std::size_t>(i - 1)];
        };
    };
    auto RV1 = work(0);
    auto RV2 = work(1);
    auto RV3 = work(2);
    auto RV4 = work(3);
    auto RV6 = work(4);
    auto Z = [&](int i, int j) -> double& {
        return z[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nn];
    };
    if (n < 1) return 0;

    const double eps = measured_precision();
    int ierr = 0;
    // The first element of e2 carries the ordering of the eigenvalues: 0 gives +1 for ascending, 2
    // gives -1 for descending.
    const double order = 1.0 - E2(1);
    int q = 0;
    int tag = 0;
    double x0 = 0.0, xu = 0.0, u = 0.0, v = 0.0;
    double eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, start = 0.0;
    int ip = 0;

    do {
        const int p = q + 1;
        // A zero E2(i) separates rows i-1 and i. With n = 5 and only E2(4) zero, the passes cover
        // rows 1 to 3 as tag 1 and rows 4 to 5 as tag 2.
        for (q = p; q < n; ++q)
            if (E2(q + 1) == 0.0) break;
        ++tag;
        int s = 0;
        int group = 0;
        for (int r = 1; r <= n; ++r) {
            if (IND(r) != tag) continue;
            int its = 1;
            double x1 = W(r);
            if (s == 0) {
                xu = 1.0;
                if (p == q) {  // an isolated root: its vector is a unit vector
                    for (int i = 1; i <= n; ++i) Z(i, r) = 0.0;
                    Z(p, r) = 1.0;
                    x0 = x1;
                    continue;
                }
                double norm = std::abs(D(p));
                ip = p + 1;
                for (int i = ip; i <= q; ++i) norm += std::abs(D(i)) + std::abs(E(i));
                const double order_u = q - p + 1;
                // eps2 groups close roots, eps3 replaces zero pivots and
                // separates equal roots, eps4 keeps the iterates small.
                eps2 = 1e-5 * norm / order_u;
                eps3 = eps * norm;
                eps4 = order_u * eps3;
                start = eps4 / std::sqrt(order_u);
                s = p;
                group = 0;
            } else if (std::abs(x1 - x0) >= eps2) {
                group = 0;
            } else {
                ++group;
                // The shift needs a distinct value, or equal eigenvalues would repeat the same
                // factorisation. As x0 later takes the shifted value, three equal ascending roots
                // w use w, w + eps3 and w + 2 eps3.
                if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
            }

            // Elimination with interchanges; the starting vector.
            v = 0.0;
            for (int i = p; i <= q; ++i) {
                RV6(i) = start;
                if (i != p) {
                    // Taking the larger of E(i) and u as pivot keeps the multiplier at most 1 in
                    // magnitude.
                    if (std::abs(E(i)) >= std::abs(u)) {
                        xu = u / E(i);
                        RV4(i) = xu;
                        RV1(i - 1) = E(i);
                        RV2(i - 1) = D(i) - x1;
                        // The row moved up brings its own right neighbour along, which fills the
                        // second superdiagonal; the last row has none.
                        RV3(i - 1) = (i != q) ? E(i + 1) : 0.0;
                        u = v - xu * RV2(i - 1);
                        v = -xu * RV3(i - 1);
                        continue;
                    }
                    xu = E(i) / u;
                    RV4(i) = xu;
                    RV1(i - 1) = u;
                    RV2(i - 1) = v;
                    RV3(i - 1) = 0.0;
                }
                // In the first row v is still 0, so the xu left from earlier work has no effect.
                u = D(i) - x1 - xu * v;
                if (i != q) v = E(i + 1);
            }
            // Only the last pivot can be zero here when x1 hits an eigenvalue, and back
            // substitution divides by it.
            if (u == 0.0) u = eps3;
            RV1(q) = u;
            RV2(q) = 0.0;
            RV3(q) = 0.0;

            for (;;) {
                // u and v carry the two components solved just before. Their leftover values do no
                // harm at the start, because RV2(q), RV3(q) and RV3(q-1) are zero.
                for (int i = q; i >= p; --i) {  // back substitution
                    RV6(i) = (RV6(i) - u * RV2(i) - v * RV3(i)) / RV1(i);
                    v = u;
                    u = RV6(i);
                }
                if (group != 0) {  // orthogonalise against the group's earlier vectors
                    int j = r;
                    for (int jj = 1; jj <= group; ++jj) {
                        // Columns of other submatrices may lie in between, so the walk back skips
                        // foreign tags. Stored columns have unit length, or are zero after a
                        // failure, so the dot product needs no division.
                        do {
                            --j;
                        } while (IND(j) != tag);
                        double dot = 0.0;
                        for (int i = p; i <= q; ++i) dot += RV6(i) * Z(i, j);
                        for (int i = p; i <= q; ++i) RV6(i) -= dot * Z(i, j);
                    }
                }
                double norm = 0.0;
                for (int i = p; i <= q; ++i) norm += std::abs(RV6(i));
                // The right-hand side is tiny, so a solution whose absolute sum reaches 1 has
                // grown enormously, which shows that x1 is close to an eigenvalue.
                if (norm >= 1.0) {
                    double length = 0.0;
                    for (int i = p; i <= q; ++i)
                        length = std::sqrt(length * length + RV6(i) * RV6(i));
                    xu = 1.0 / length;
                    break;
                }
                if (its == kMaxIterations) {
                    ierr = -r;
                    // A zero factor turns the failed vector into a zero column when it is stored
                    // below.
                    xu = 0.0;
                    break;
                }
                // Nothing is left to rescale, so the iteration restarts from a single entry, in a
                // different row each time until s wraps round.
                if (norm == 0.0) {
                    RV6(s) = eps4;
                    ++s;
                    if (s > q) s = p;
                } else {
                    // Bringing the absolute sum back to eps4 makes the next test against 1 measure
                    // the growth of one solve only.
                    xu = eps4 / norm;
                    for (int i = p; i <= q; ++i) RV6(i) *= xu;
                }
                // Elimination operations on the next iterate; equal rv1 and e
                // mark a row interchange made in the triangularisation.
                for (int i = ip; i <= q; ++i) {
                    u = RV6(i);
                    // The exact comparison works because an interchange stored E(i) itself as the
                    // pivot, while without one the pivot is strictly larger in magnitude.
                    if (RV1(i - 1) == E(i)) {
                        u = RV6(i - 1);
                        RV6(i - 1) = RV6(i);
                    }
                    RV6(i) = u - RV4(i) * RV6(i - 1);
                }
                ++its;
            }
            // The vector belongs to one submatrix, so its entries outside rows p to q must be
            // zero.
            for (int i = 1; i <= n; ++i) Z(i, r) = 0.0;
            for (int i = p; i <= q; ++i) Z(i, r) = RV6(i) * xu;
            x0 = x1;
        }
    } while (q < n);
    return ierr;
}

}  // namespace numlib
