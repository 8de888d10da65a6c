#include "confluent_resolvent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

namespace tetrahedra::detail {
namespace {

// Corner values that nearly coincide, but not within the 1e-5 that makes
// them equal, leave the closed forms with terms in inverse powers of their
// gap that cancel: with a gap g against a spread D of the corner values the
// weights keep about eps (D / g)^3 relative accuracy (a gap of 1.4e-5 Ry
// against 0.05 Ry loses ten digits), and weights of corner values that
// differ in their last bits differ by as much.  Below this ratio of the
// smallest gap to the spread the weights are taken as confluent divided
// differences that expand each group of close nodes about its centre.
constexpr double kCloseCorners = 1e-1;

// A group of close nodes about its centre c: the Taylor coefficients
// g_k = G^(k)(c) / k! in x of the kernel G = u^3 log(u) / 6 (weights) or
// u^2 log(u) / 2 (z-derivatives), u = z - c, as far as the group's reach
// needs them.
constexpr int kMaxTerms = 64;

struct NodeGroup {
    cplx centre = 0.0;
    std::array<cplx, kMaxTerms> g{};
    int terms = 0;
};

// False where the series would converge too slowly (a chain of linked
// nodes reaching beyond 0.4 |u|).
bool taylor_coefficients(NodeGroup& grp, cplx z, double radius, bool derivative) {
    const cplx u = z - grp.centre, l = std::log(u), v = 1.0 / u;
    // Terms fall by radius / |u| at each order; five nodes ask for orders
    // up to 4 beyond that.
    const double rho = radius * std::abs(v);
    if (rho > 0.4) return false;
    const int n = rho > 0.0 ? std::min(kMaxTerms, 6 + static_cast<int>(std::ceil(-45.0 / std::log(rho)))) : 5;
    grp.terms = n;
    auto& g = grp.g;
    if (!derivative) {
        g[0] = u * u * u * l / 6.0;
        g[1] = -(u * u * l / 2.0 + u * u / 6.0);
        g[2] = (u * l + 5.0 * u / 6.0) / 2.0;
        g[3] = -(l + 11.0 / 6.0) / 6.0;
        // g_k = (k - 4)! / (k! u^(k - 3)) = g_(k-1) (k - 4) / (k u)
        if (n > 4) g[4] = v / 24.0;
        for (int k = 5; k < n; ++k) g[static_cast<std::size_t>(k)] = g[static_cast<std::size_t>(k - 1)] * v * (static_cast<double>(k - 4) / k);
    } else {
        g[0] = u * u * l / 2.0;
        g[1] = -(u * l + u / 2.0);
        g[2] = (l + 1.5) / 2.0;
        // g_k = -(k - 3)! / (k! u^(k - 2)) = g_(k-1) (k - 3) / (k u)
        g[3] = -v / 6.0;
        for (int k = 4; k < n; ++k) g[static_cast<std::size_t>(k)] = g[static_cast<std::size_t>(k - 1)] * v * (static_cast<double>(k - 3) / k);
    }
    return true;
}

// f[y_0 + c, ..., y_m + c] of the kernel from the group's series:
// sum over k >= m of g_k h_(k-m)(y_0, ..., y_m), h_j the complete
// homogeneous symmetric polynomials of the offsets.
cplx taylor_difference(const NodeGroup& grp, const cplx* y, int m) {
    const int n = grp.terms - m;
    if (n <= 0) return 0.0;
    std::array<cplx, kMaxTerms> h;
    h[0] = 1.0;
    for (int j = 1; j < n; ++j) h[static_cast<std::size_t>(j)] = 0.0;
    for (int i = 0; i <= m; ++i) {
        if (y[i] == cplx(0.0)) continue;
        for (int j = 1; j < n; ++j) h[static_cast<std::size_t>(j)] += y[i] * h[static_cast<std::size_t>(j - 1)];
    }
    cplx sum = 0.0;
    for (int j = 0; j < n; ++j) sum += grp.g[static_cast<std::size_t>(j + m)] * h[static_cast<std::size_t>(j)];
    return sum;
}

// The complete homogeneous polynomials h_j, j < n, of the offsets so far
// taken up by one more offset y: h_j += y h_(j-1), j rising.
void take_up(std::array<cplx, kMaxTerms>& h, cplx y, int n) {
    if (y == cplx(0.0)) return;
    for (int j = 1; j < n; ++j) h[static_cast<std::size_t>(j)] += y * h[static_cast<std::size_t>(j - 1)];
}

// 6 f[x_0, ..., x_4] of the kernel, nodes of one group next to each other:
// an entry of the table whose nodes lie in one group from the group's
// series, every other one by the recursion, whose differences are then
// those between groups.  The polynomials of an entry's offsets grow from
// those of the entry below it by its last offset (the operations, in
// their order, of taylor_difference on the entry's nodes).
cplx confluent_difference(const std::array<cplx, 5>& x, const std::array<int, 5>& group,
                          const std::array<NodeGroup, 4>& groups) {
    std::array<cplx, 5> d, y;
    for (std::size_t k = 0; k < 5; ++k) y[k] = x[k] - groups[static_cast<std::size_t>(group[k])].centre;
    // All nodes in one group: the series gives the whole difference.
    if (group[0] == group[4]) return 6.0 * taylor_difference(groups[static_cast<std::size_t>(group[0])], y.data(), 4);
    std::array<std::array<cplx, kMaxTerms>, 5> h;
    auto series = [&](std::size_t a, int m) {
        const NodeGroup& grp = groups[static_cast<std::size_t>(group[a])];
        cplx sum = 0.0;
        for (int j = 0; j < grp.terms - m; ++j) sum += grp.g[static_cast<std::size_t>(j + m)] * h[a][static_cast<std::size_t>(j)];
        return sum;
    };
    for (std::size_t k = 0; k < 5; ++k) {
        const NodeGroup& grp = groups[static_cast<std::size_t>(group[k])];
        h[k][0] = 1.0;
        for (int j = 1; j < grp.terms; ++j) h[k][static_cast<std::size_t>(j)] = 0.0;
        take_up(h[k], y[k], grp.terms);
        d[k] = y[k] == cplx(0.0) ? grp.g[0] : series(k, 0);
    }
    for (int level = 1; level < 5; ++level)
        for (int k = 0; k + level < 5; ++k) {
            const auto a = static_cast<std::size_t>(k), b = static_cast<std::size_t>(k + level);
            if (group[a] == group[b]) {
                take_up(h[a], y[b], groups[static_cast<std::size_t>(group[a])].terms - level);
                d[a] = series(a, level);
            } else {
                d[a] = (d[a + 1] - d[a]) / (x[b] - x[a]);
            }
        }
    return 6.0 * d[0];
}

}  // namespace

// The weights (and with `derivative` their z-derivatives) of the corner
// values `es`, as TTR_CRESWGT hands them out: the sum first, then corners
// 2 to 4, or nothing where a group's series would not serve.  Corners
// linked by distances below a quarter of the smallest |z - e| form a group.
std::optional<CornerBlockC> confluent_weights(const CornerBlockC& es, double share, cplx z, bool derivative) {
    // On squared moduli, each pair's distance formed once.
    double reach = std::norm(z - es[0]);
    for (const cplx& e : es) reach = std::min(reach, std::norm(z - e));
    reach *= 0.0625;
    bool linked[4][4];
    for (std::size_t i = 0; i < 4; ++i) {
        linked[i][i] = true;
        for (std::size_t j = i + 1; j < 4; ++j) linked[i][j] = linked[j][i] = std::norm(es[i] - es[j]) < reach;
    }
    std::array<int, 4> id{0, 1, 2, 3};
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                if (linked[i][j]) id[i] = id[j] = std::min(id[i], id[j]);
    std::array<NodeGroup, 4> groups;
    std::array<int, 4> members{};
    for (std::size_t i = 0; i < 4; ++i) {
        groups[static_cast<std::size_t>(id[i])].centre += es[i];
        ++members[static_cast<std::size_t>(id[i])];
    }
    for (std::size_t g = 0; g < 4; ++g) {
        if (members[g] == 0) continue;
        groups[g].centre /= static_cast<double>(members[g]);
        double radius = 0.0;
        for (std::size_t i = 0; i < 4; ++i)
            if (static_cast<std::size_t>(id[i]) == g) radius = std::max(radius, std::abs(es[i] - groups[g].centre));
        if (!taylor_coefficients(groups[g], z, radius, derivative)) return std::nullopt;
    }
    CornerBlockC out{};
    for (int i = 0; i < 4; ++i) {
        std::array<int, 5> order{0, 1, 2, 3, i};
        std::stable_sort(order.begin(), order.end(), [&id](int a, int b) {
            return id[static_cast<std::size_t>(a)] < id[static_cast<std::size_t>(b)];
        });
        std::array<cplx, 5> x;
        std::array<int, 5> group;
        for (std::size_t k = 0; k < 5; ++k) {
            x[k] = es[static_cast<std::size_t>(order[k])];
            group[k] = id[static_cast<std::size_t>(order[k])];
        }
        const cplx w = share * confluent_difference(x, group, groups);
        out[0] += w;
        if (i > 0) out[static_cast<std::size_t>(i)] = w;
    }
    return out;
}


// On squared moduli (no square roots on the path of every tetrahedron).
bool close_corner_gaps(const CornerBlockC& es) {
    double spread = 0.0, gap = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j) {
            const double d = std::norm(es[i] - es[j]);
            spread = std::max(spread, d);
            if (d > 0.0 && (!any || d < gap)) {
                gap = d;
                any = true;
            }
        }
    return any && gap < kCloseCorners * kCloseCorners * spread;
}

bool confluent_serves(const CornerBlockC& es, cplx z) {
    const double side = (z - es[0]).imag();
    for (const cplx& e : es) {
        const cplx u = z - e;
        if (u.imag() * side <= 0.0 || std::abs(u) <= 1e-6) return false;
    }
    return true;
}

}  // namespace tetrahedra::detail
