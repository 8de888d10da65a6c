#include "flex/flx_weights.h"

#include "chiq/mesh_weights.h"

#include <algorithm>

namespace flex {

double FLX_TENTWGT(std::span<const double> m, std::span<const double> x, double lower, double upper, double node) {
    // The intervals that have both a mesh end and their two moments.
    const int n = static_cast<int>(std::min(x.size() == 0 ? 0 : x.size() - 1, m.size() / 2));
    double sum = 0.0;
    chiq::FLX_NODEPROJ(m, 1, lower, upper, x, n, node, sum);
    return sum;
}

std::vector<double> FLX_LININTWGT(int n, std::span<const double> x, double p) {
    std::vector<double> w(static_cast<std::size_t>(std::max(n, -1) + 1), 0.0);
    if (n >= 0 && x.size() > static_cast<std::size_t>(n)) chiq::FLX_MESHWGT(n, x, p, w);
    return w;
}

}  // namespace flex
