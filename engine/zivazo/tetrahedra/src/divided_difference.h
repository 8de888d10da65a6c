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

#include <array>
#include <cstddef>

namespace tetrahedra::detail {

// taylor(y) returns f(y), f'(y), f''(y)/2, f'''(y)/6, f''''(y)/24.  Nodes
// with equal values must be adjacent; exact equality marks them.
template <class T, class Taylor, std::size_t N>
T divided_difference(const std::array<T, N>& nodes, const Taylor& taylor) {
    std::array<std::array<T, 5>, N> coef{};
    for (std::size_t k = 0; k < N; ++k) {
        if (k > 0 && nodes[k] == nodes[k - 1])
            coef[k] = coef[k - 1];
        else
            coef[k] = taylor(nodes[k]);
    }
    std::array<T, N> t{};
    for (std::size_t k = 0; k < N; ++k) t[k] = coef[k][0];
    for (std::size_t level = 1; level < N; ++level)
        for (std::size_t k = 0; k + level < N; ++k)
            t[k] = nodes[k] == nodes[k + level] ? coef[k][level] : (t[k + 1] - t[k]) / (nodes[k + level] - nodes[k]);
    return t[0];
}

// The nodes in an order that keeps equal values adjacent (first
// appearance decides the group's place).
template <class T, std::size_t N>
std::array<T, N> grouped(const std::array<T, N>& in) {
    std::array<T, N> out{};
    std::array<bool, N> used{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (used[i]) continue;
        for (std::size_t j = i; j < N; ++j)
            if (!used[j] && in[j] == in[i]) {
                out[n++] = in[j];
                used[j] = true;
            }
    }
    return out;
}

// The corner values with corner c repeated, grouped.
template <class T>
std::array<T, 5> with_repeated(const std::array<T, 4>& x, int c) {
    return grouped(std::array<T, 5>{x[0], x[1], x[2], x[3], x[c]});
}

}  // namespace tetrahedra::detail
