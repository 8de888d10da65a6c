#pragma once
// Gaunt coefficients: integrals over the unit sphere of
// conj(Y(l1,m1)) Y(k,m1-m2) Y(l2,m2) with the Condon-Shortley harmonics of
// LIB_YLM.  The table layout is the set-up step's: G(k div 2, L1, L2), first
// index fastest, with L = l^2 + l + m + 1 for an orbital (l, m).

#include <vector>

namespace harmonics {

// The integral itself, 0 when the triangle or parity rule fails or
// |m1 - m2| > k.
double gaunt_coefficient(int l1, int m1, int k, int l2, int m2);

struct GauntTable {
    int lg = -1;   // largest orbital moment covered
    int nlg = 0;   // (lg + 1)^2
    std::vector<double> g;  // (0:lg, nlg, nlg)

    // k2 = k div 2; L1, L2 1-based combined indices.
    double operator()(int k2, int L1, int L2) const {
        return g[static_cast<std::size_t>(k2 + (lg + 1) * ((L1 - 1) + nlg * (L2 - 1)))];
    }
};

// Every coefficient for l1, l2 = 0..lg and k = |l1-l2|, |l1-l2|+2, ..., l1+l2.
GauntTable make_gaunt_table(int lg);

}  // namespace harmonics
