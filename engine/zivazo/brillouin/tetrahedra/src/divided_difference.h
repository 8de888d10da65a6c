#pragma once
// Confluent (Hermite) divided differences over at most five nodes.
//
// The closed-form tetrahedron kernels rest on the Hermite-Genocchi formula:
// for a quantity x linear over a tetrahedron with corner values x1..x4,
//   mean of g(x)           = 6 F[x1, x2, x3, x4],      F''' = g,
//   mean of lambda_c g(x)  = 6 H[x1, x2, x3, x4, xc],  H'''' = g,
// where a repeated node takes the derivative.  Coinciding corner values are
// therefore not special cases but the limits the general formula tends to,
// evaluated exactly.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>

namespace tetrahedra::detail {

inline double magnitude_of(double x) { return std::fabs(x); }
inline double magnitude_of(const std::complex<double>& x) { return std::abs(x); }

// The complete homogeneous symmetric polynomials h_0..h_K of the M nodes
// from `first` on, less c: order by order, each node's h_(j-1) held apart.
template <std::size_t M, class T, std::size_t N, std::size_t K>
void homogeneous_sums(const std::array<T, N>& nodes, std::size_t first, const T& c, std::array<T, K>& h) {
    if constexpr (M <= N) {
        std::array<T, M> z, below;
        for (std::size_t i = 0; i < M; ++i) {
            z[i] = nodes[first + i] - c;
            below[i] = T(1.0);
        }
        h[0] = T(1.0);
        for (std::size_t j = 1; j < K; ++j) {
            T v{};
            // Unrolled, the partial sums stay in registers and the chains of
            // successive orders overlap; rolled, each waited on its store.
#pragma GCC unroll 5
            for (std::size_t i = 0; i < M; ++i) {
                v += z[i] * below[i];
                below[i] = v;
            }
            h[j] = v;
        }
    }
}

// Series values of groups already summed, for the calls of one function
// whose node sets share groups: a group's series depends only on its nodes,
// matched bit for bit.
template <class T>
class SeriesMemo {
public:
    const T* find(const T* group, std::size_t count) const {
        for (std::size_t e = 0; e < used_; ++e)
            if (entries_[e].count == count && std::memcmp(entries_[e].nodes.data(), group, count * sizeof(T)) == 0)
                return &entries_[e].value;
        return nullptr;
    }
    void keep(const T* group, std::size_t count, const T& value) {
        if (used_ == entries_.size()) return;
        Entry& e = entries_[used_++];
        e.count = count;
        std::memcpy(e.nodes.data(), group, count * sizeof(T));
        e.value = value;
    }

private:
    struct Entry {
        std::size_t count = 0;
        std::array<T, 5> nodes;
        T value;
    };
    std::array<Entry, 16> entries_;
    std::size_t used_ = 0;
};

// The divided difference of f over the nodes.  coef(c, j) gives the Taylor
// coefficient f^(j)(c)/j! of any order (and coef.block(c, j0, a), where it
// exists, those of orders j0, j0 + 1, .. into a), taylor(y) the orders 0..4 (used
// where nodes coincide exactly), distance(y) how far y lies from the
// singularities of f.  Differences of nodes that crowd together lose digits
// like eps / width^k, so a group of nodes whose spread is small against its
// distance from the singularities is taken from the Taylor series about its
// centre c,
//   f[z0..zn] = sum_m coef(c, n + m) h_m(z0 - c, .., zn - c),
// h_m the complete homogeneous symmetric polynomials.  Nodes must be sorted
// so that nearby values are adjacent (equal values are then adjacent too).
template <class T, class Taylor, class Coef, class Distance, std::size_t N>
T divided_difference(const std::array<T, N>& nodes, const Taylor& taylor, const Coef& coef, const Distance& distance,
                     SeriesMemo<T>* memo = nullptr) {
    constexpr int kTerms = 50;
    auto series = [&](std::size_t first, std::size_t level) {
        if (memo != nullptr)
            if (const T* known = memo->find(&nodes[first], level + 1)) return *known;
        T c{};
        for (std::size_t i = first; i <= first + level; ++i) c += nodes[i];
        c /= static_cast<double>(level + 1);
        // h_j over the first i nodes is h_j over i - 1 nodes plus z_i times
        // h_(j-1) over i nodes.  Taken order by order with the nodes inner,
        // each node keeps its h_(j-1) and the chains of the nodes overlap
        // instead of running one after another; every sum and product is the
        // one of the node-by-node recurrence.
        std::array<T, kTerms + 1> h;
        const std::size_t count = level + 1;
        if (count == 2) homogeneous_sums<2>(nodes, first, c, h);
        else if (count == 3) homogeneous_sums<3>(nodes, first, c, h);
        else if (count == 4) homogeneous_sums<4>(nodes, first, c, h);
        else homogeneous_sums<5>(nodes, first, c, h);
        // The coefficients first, then their sum in the same order: a
        // coefficient source that gives a run of orders at once (block)
        // leaves its divisions independent of one another and of the sum.
        std::array<T, kTerms + 1> a;
        if constexpr (requires { coef.block(c, 0, a); }) {
            coef.block(c, static_cast<int>(level), a);
        } else {
            for (int m = kTerms; m >= 0; --m) a[static_cast<std::size_t>(m)] = coef(c, static_cast<int>(level) + m);
        }
        T sum{};
        for (int m = kTerms; m >= 0; --m) sum += a[static_cast<std::size_t>(m)] * h[static_cast<std::size_t>(m)];
        if (memo != nullptr) memo->keep(&nodes[first], level + 1, sum);
        return sum;
    };
    // Which rule gives each entry of the table (level, first node), and
    // which entries the top one needs: a crowded group taken from its series
    // needs none of the lower entries under it, so they are not made.
    enum class Rule : unsigned char { kExact, kSeries, kQuotient };
    std::array<std::array<Rule, N>, N> rule{};
    std::array<std::array<bool, N>, N> needed{};
    needed[N - 1][0] = true;
    for (std::size_t level = N - 1; level >= 1; --level)
        for (std::size_t k = 0; k + level < N; ++k) {
            if (!needed[level][k]) continue;
            double spread = 0.0, nearest = distance(nodes[k]);
            for (std::size_t i = k + 1; i <= k + level; ++i) {
                spread = std::max(spread, magnitude_of(nodes[i] - nodes[k]));
                nearest = std::min(nearest, distance(nodes[i]));
            }
            if (spread == 0.0) {
                rule[level][k] = Rule::kExact;
                needed[0][k] = true;
            } else if (spread <= 0.2 * nearest) {
                rule[level][k] = Rule::kSeries;
            } else {
                rule[level][k] = Rule::kQuotient;
                needed[level - 1][k] = needed[level - 1][k + 1] = true;
            }
        }
    std::array<std::array<T, 5>, N> exact{};
    std::array<T, N> t{};
    for (std::size_t k = 0; k < N; ++k) {
        if (!needed[0][k]) continue;
        exact[k] = (k > 0 && needed[0][k - 1] && nodes[k] == nodes[k - 1]) ? exact[k - 1] : taylor(nodes[k]);
        t[k] = exact[k][0];
    }
    // In place, first node ascending: t[k + 1] still holds the level below.
    for (std::size_t level = 1; level < N; ++level)
        for (std::size_t k = 0; k + level < N; ++k) {
            if (!needed[level][k]) continue;
            switch (rule[level][k]) {
                case Rule::kExact: t[k] = exact[k][level]; break;
                case Rule::kSeries: t[k] = series(k, level); break;
                case Rule::kQuotient: t[k] = (t[k + 1] - t[k]) / (nodes[k + level] - nodes[k]); break;
            }
        }
    return t[0];
}

// Real nodes in ascending order; complex ones by real, then imaginary part.
inline bool node_less(double a, double b) { return a < b; }
inline bool node_less(const std::complex<double>& a, const std::complex<double>& b) {
    return a.real() < b.real() || (a.real() == b.real() && a.imag() < b.imag());
}
template <class T, std::size_t N>
std::array<T, N> sorted(std::array<T, N> x) {
    std::sort(x.begin(), x.end(), [](const T& a, const T& b) { return node_less(a, b); });
    return x;
}

}  // namespace tetrahedra::detail
