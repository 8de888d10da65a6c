/*
 * Averages entries in place over classes of equivalent spin-orbitals and makes a square matrix
 * Hermitian. Each averaging routine runs through the class numbers 1 to n, skips empty classes,
 * sums a class completely and only then writes its mean back. A spin-orbital numbered outside 1 to
 * n, such as 0, belongs to no class and keeps its value.
 */
#include "models/class_averages.h"

#include <cstddef>

namespace models {
namespace {

inline std::size_t z(long i) { return static_cast<std::size_t>(i); }
bool member(std::span<const int> classes, int a, int c) { return classes[z(a)] == c; }

}  // namespace

// Only the diagonal is averaged, with the point index j running fastest in F. The sets act one
// after the other on the same F, so a later set averages what an earlier one left. With m = 1, n =
// 3, diagonal 1, 3, 5 and classes 1, 1, 2, the entries at 0, 4 and 8 become 2, 2 and 5.
void VUR_DEGAVR(std::span<std::complex<double>> F, std::span<const int> classes, int n, int m, int nsets) {
    for (int s = 0; s < nsets; ++s) {
        const std::span<const int> row = classes.subspan(z(s * n), z(n));
        for (int c = 1; c <= n; ++c) {
            int count = 0;
            for (int a = 0; a < n; ++a) count += member(row, a, c);
            if (count == 0) continue;
            for (int j = 0; j < m; ++j) {
                std::complex<double> sum = 0.0;
                for (int a = 0; a < n; ++a)
                    if (member(row, a, c)) sum += F[z(j + static_cast<long>(m) * (a + n * a))];
                for (int a = 0; a < n; ++a)
                    if (member(row, a, c)) F[z(j + static_cast<long>(m) * (a + n * a))] = sum / static_cast<double>(count);
            }
        }
    }
}

// The same diagonal mean with the point index slowest, as in PairArray: point j starts at j n n.
void VUR_DEGAVR2(std::span<std::complex<double>> F, std::span<const int> classes, int n, int m, int nsets) {
    for (int s = 0; s < nsets; ++s) {
        const std::span<const int> row = classes.subspan(z(s * n), z(n));
        for (int c = 1; c <= n; ++c) {
            int count = 0;
            for (int a = 0; a < n; ++a) count += member(row, a, c);
            if (count == 0) continue;
            for (int j = 0; j < m; ++j) {
                const long block = static_cast<long>(j) * n * n;
                std::complex<double> sum = 0.0;
                for (int a = 0; a < n; ++a)
                    if (member(row, a, c)) sum += F[z(block + a + n * a)];
                for (int a = 0; a < n; ++a)
                    if (member(row, a, c)) F[z(block + a + n * a)] = sum / static_cast<double>(count);
            }
        }
    }
}

// On the diagonal both references name one element, which ends up real. Off it, lower 1+2i and
// upper 3 become 2+i and 2-i.
void LIB_HERMIT(std::span<std::complex<double>> H, int n) {
    for (int c = 0; c < n; ++c)
        for (int i = 0; i <= c; ++i) {
            std::complex<double>& lower = H[z(c + static_cast<long>(n) * i)];
            std::complex<double>& upper = H[z(i + static_cast<long>(n) * c)];
            const std::complex<double> d = (lower + std::conj(upper)) / 2.0;
            lower = d;
            upper = std::conj(d);
        }
}

void QMC_DEGAVR(std::span<double> v, std::span<const int> classes, int n) {
    for (int c = 1; c <= n; ++c) {
        int count = 0;
        double sum = 0.0;
        for (int a = 0; a < n; ++a)
            if (member(classes, a, c)) ++count, sum += v[z(a)];
        if (count == 0) continue;
        for (int a = 0; a < n; ++a)
            if (member(classes, a, c)) v[z(a)] = sum / count;
    }
}

// Diagonal and off-diagonal entries within a class get separate means; entries linking two classes
// stay as they are. A class of one member has no = 0, but it also has no off-diagonal entry, so
// that quotient is not formed.
void QMC_DEGAVR2(std::span<double> M, std::span<const int> classes, int n) {
    for (int c = 1; c <= n; ++c) {
        int nd = 0, no = 0;
        double sd = 0.0, so = 0.0;
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) {
                if (!member(classes, a, c) || !member(classes, b, c)) continue;
                if (a == b)
                    ++nd, sd += M[z(b * n + a)];
                else
                    ++no, so += M[z(b * n + a)];
            }
        for (int b = 0; b < n; ++b)
            for (int a = 0; a < n; ++a) {
                if (!member(classes, a, c) || !member(classes, b, c)) continue;
                M[z(b * n + a)] = a == b ? sd / nd : so / no;
            }
    }
}

}  // namespace models
