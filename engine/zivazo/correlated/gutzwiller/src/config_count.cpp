#include "gutzwiller/kernels.h"

namespace gutzwiller {

std::int64_t pick(int m, int n) {
    if (m > n) kernel_stop({"m larger than n in pick()!"});
    if (m < 0) kernel_stop({"m less than zero in pick()!"});
    // C(n, k) = C(n, k-1) (n-k+1)/k is an integer at every step; with the
    // smaller of m and n-m the intermediate product stays within 64 bits for
    // every count that itself fits.
    const int k = m < n - m ? m : n - m;
    std::int64_t c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

void gw_next_comp(int N, int G, std::span<int> c, int& more) {
    more = 0;
    if (G < 2) return;
    for (int i = G - 2; i >= 0; --i) {
        if (c[i] <= N) {
            const int v = c[i] + 1;
            for (int j = i; j <= G - 2; ++j) c[j] = v;
            more = 1;
            return;
        }
    }
}

void gw_grp_mult(int G, std::span<const int> m, std::span<const int> d, std::int64_t& w) {
    w = 1;
    for (int g = 0; g < G; ++g) w *= pick(m[g], d[g]);
}

}  // namespace gutzwiller
