/*
 * Evaluates the integral of conj(Y(l1,m1)) Y(k,m1-m2) Y(l2,m2) from two Wigner 3j symbols and
 * tabulates it for l up to a given limit. The table builder loops over both (l,m) pairs and the
 * allowed k, and calls the single-coefficient function, which in turn rests on Racah's sum over
 * factorials. Nothing is cached between calls.
 */
#include "harmonics/gaunt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace harmonics {

namespace {

double factorial(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

// Wigner 3j symbol by Racah's formula (small moments only).
double three_j(int j1, int j2, int j3, int m1, int m2, int m3) {
    if (m1 + m2 + m3 != 0) return 0.0;
    // The selection rules must come before the factorials: factorial returns 1 for a negative
    // argument, so a forbidden combination would yield a finite number instead of zero.
    if (j3 < std::abs(j1 - j2) || j3 > j1 + j2) return 0.0;
    if (std::abs(m1) > j1 || std::abs(m2) > j2 || std::abs(m3) > j3) return 0.0;
    const double delta = std::sqrt(factorial(j1 + j2 - j3) * factorial(j1 - j2 + j3) * factorial(-j1 + j2 + j3) /
                                   factorial(j1 + j2 + j3 + 1));
    const double pre = std::sqrt(factorial(j1 + m1) * factorial(j1 - m1) * factorial(j2 + m2) * factorial(j2 - m2) *
                                 factorial(j3 + m3) * factorial(j3 - m3));
    // These limits keep the arguments of all six factorials in the loop from going negative.
    const int kmin = std::max({0, j2 - j3 - m1, j1 - j3 + m2});
    const int kmax = std::min({j1 + j2 - j3, j1 - m1, j2 + m2});
    double sum = 0.0;
    for (int k = kmin; k <= kmax; ++k) {
        const double term = factorial(k) * factorial(j1 + j2 - j3 - k) * factorial(j1 - m1 - k) * factorial(j2 + m2 - k) *
                            factorial(j3 - j2 + m1 + k) * factorial(j3 - j1 - m2 + k);
        sum += (k % 2 == 0 ? 1.0 : -1.0) / term;
    }
    const int phase = j1 - j2 - m3;
    return ((phase % 2 == 0) ? 1.0 : -1.0) * delta * pre * sum;
}

}  // namespace

double gaunt_coefficient(int l1, int m1, int k, int l2, int m2) {
    const int m = m1 - m2;
    if (std::abs(m) > k || (l1 + l2 + k) % 2 != 0) return 0.0;
    constexpr double four_pi = 12.566370614359172;
    // conj(Y(l1,m1)) = (-1)^m1 Y(l1,-m1)
    const double sign = (std::abs(m1) % 2 == 0) ? 1.0 : -1.0;
    return sign * std::sqrt((2.0 * l1 + 1.0) * (2.0 * k + 1.0) * (2.0 * l2 + 1.0) / four_pi) *
           three_j(l1, k, l2, 0, 0, 0) * three_j(l1, k, l2, -m1, m, m2);
}

GauntTable make_gaunt_table(int lg) {
    GauntTable t;
    if (lg < 0) return t;
    t.lg = lg;
    t.nlg = (lg + 1) * (lg + 1);
    t.g.assign(static_cast<std::size_t>(lg + 1) * static_cast<std::size_t>(t.nlg) * static_cast<std::size_t>(t.nlg), 0.0);
    for (int l1 = 0; l1 <= lg; ++l1)
        for (int m1 = -l1; m1 <= l1; ++m1)
            for (int l2 = 0; l2 <= lg; ++l2)
                for (int m2 = -l2; m2 <= l2; ++m2)
                    for (int k = std::abs(l1 - l2); k <= l1 + l2; k += 2) {
                        // L1 and L2 number the (l,m) pairs from 1, so l=1, m=-1 gives 2. For fixed
                        // l1 and l2, k keeps one parity, so k/2 never collides: l1=1, l2=2 puts
                        // k=1 and k=3 in slots 0 and 1.
                        const int L1 = l1 * l1 + l1 + m1 + 1, L2 = l2 * l2 + l2 + m2 + 1;
                        t.g[static_cast<std::size_t>(k / 2 + (lg + 1) * ((L1 - 1) + t.nlg * (L2 - 1)))] =
                            gaunt_coefficient(l1, m1, k, l2, m2);
                    }
    return t;
}

}  // namespace harmonics
