#include "confluent_resolvent.h"

#include "packed_complex.h"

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

// Room for up to kMaxTerms complex numbers, left unset: the tables below are
// filled as far as their group's terms reach and read no further.
struct Terms {
    union {
        cplx v[kMaxTerms];
    };
    Terms() {}
    cplx& operator[](int k) { return v[k]; }
    const cplx& operator[](int k) const { return v[k]; }
};

struct NodeGroup {
    cplx centre = 0.0;
    Terms g, gd;  // the coefficients of the weights' and the derivatives' kernels
    int terms = 0;
};

// False where the series would converge too slowly (a chain of linked
// nodes reaching beyond 0.4 |u|).  With `derivative` both kernels'
// coefficients (the same number of terms), else those of the weights.
bool taylor_coefficients(NodeGroup& grp, cplx z, double radius, bool derivative) {
    const cplx u = z - grp.centre, l = std::log(u), v = 1.0 / u;
    // Terms fall by radius / |u| at each order; five nodes ask for orders
    // up to 4 beyond that.
    const double rho = radius * std::abs(v);
    if (rho > 0.4) return false;
    const int n = rho > 0.0 ? std::min(kMaxTerms, 6 + static_cast<int>(std::ceil(-45.0 / std::log(rho)))) : 5;
    grp.terms = n;
    auto& g = grp.g;
    g[0] = u * u * u * l / 6.0;
    g[1] = -(u * u * l / 2.0 + u * u / 6.0);
    g[2] = (u * l + 5.0 * u / 6.0) / 2.0;
    g[3] = -(l + 11.0 / 6.0) / 6.0;
    // g_k = (k - 4)! / (k! u^(k - 3)) = g_(k-1) (k - 4) / (k u)
    if (n > 4) g[4] = v / 24.0;
    for (int k = 5; k < n; ++k) g[k] = g[k - 1] * v * (static_cast<double>(k - 4) / k);
    if (!derivative) return true;
    auto& d = grp.gd;
    d[0] = u * u * l / 2.0;
    d[1] = -(u * l + u / 2.0);
    d[2] = (l + 1.5) / 2.0;
    // g_k = -(k - 3)! / (k! u^(k - 2)) = g_(k-1) (k - 3) / (k u)
    d[3] = -v / 6.0;
    for (int k = 4; k < n; ++k) d[k] = d[k - 1] * v * (static_cast<double>(k - 3) / k);
    return true;
}

// The complete homogeneous polynomials h_j, j < n, of the offsets so far
// taken up by one more offset y: h_j += y h_(j-1), j rising.  From `in` into
// `out` (which may be `in`); the same operations in either case.
void take_up(const cplx* in, cplx* out, cplx y, int n) {
    out[0] = in[0];
    for (int j = 1; j < n; ++j) out[j] = in[j] + y * out[j - 1];
}

// sum over j < n of g_(j+m) h_j.
cplx series(const Terms& g, const cplx* h, int m, int n) {
    cplx sum = 0.0;
    for (int j = 0; j < n; ++j) sum += g[j + m] * h[j];
    return sum;
}

// The group of each corner for each set of linked pairs (bit p of the index
// for the pair p of (0,1), (0,2), (0,3), (1,2), (1,3), (2,3)): each corner
// named by the lowest corner it is chained to.
constexpr std::array<std::array<int, 4>, 64> kGroupNames = [] {
    std::array<std::array<int, 4>, 64> names{};
    for (unsigned links = 0; links < 64; ++links) {
        bool linked[4][4] = {};
        for (unsigned i = 0, bit = 0; i < 4; ++i) {
            linked[i][i] = true;
            for (unsigned j = i + 1; j < 4; ++j, ++bit) linked[i][j] = linked[j][i] = (links >> bit & 1u) != 0;
        }
        std::array<int, 4> id{0, 1, 2, 3};
        for (int pass = 0; pass < 3; ++pass)
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t j = 0; j < 4; ++j)
                    if (linked[i][j]) id[i] = id[j] = std::min(id[i], id[j]);
        names[links] = id;
    }
    return names;
}();

// The difference tables of one tetrahedron's corners at one z: the groups
// of close corners, and for each corner its offset from its group's centre,
// the polynomials of that offset alone and the first entry of the table.
struct Tables {
    std::array<NodeGroup, 4> groups;
    std::array<int, 4> id;
    std::array<cplx, 4> y;
    std::array<Terms, 4> own;  // h_j of each corner's offset alone
    std::array<cplx, 4> d0, dd0;
    bool derivative = false;
};

// A weight and its derivative.
struct Pair {
    cplx w, d;
};

// 6 f[x_0, ..., x_4] of both kernels, x the corners in the order `order`
// (nodes of one group next to each other): an entry of the table whose
// nodes lie in one group from the group's series, every other one by the
// recursion, whose differences are then those between groups.  The
// polynomials of an entry's offsets grow from those of the entry below it
// by its last offset (h_j += y h_(j-1), an offset of zero leaving them as
// they are); the entries of one node are each corner's own.
Pair confluent_difference(const CornerBlockC& es, const std::array<int, 5>& order, const Tables& t,
                          std::array<Terms, 5>& room) {
    std::array<cplx, 5> d, dd, x;
    std::array<const cplx*, 5> h;
    std::array<int, 5> group;
    for (std::size_t k = 0; k < 5; ++k) {
        const auto c = static_cast<std::size_t>(order[k]);
        x[k] = es[c];
        group[k] = t.id[c];
        h[k] = t.own[c].v;
        d[k] = t.d0[c];
        dd[k] = t.dd0[c];
    }
    for (int level = 1; level < 5; ++level)
        for (int k = 0; k + level < 5; ++k) {
            const auto a = static_cast<std::size_t>(k), b = static_cast<std::size_t>(k + level);
            if (group[a] == group[b]) {
                const NodeGroup& grp = t.groups[static_cast<std::size_t>(group[a])];
                const int n = grp.terms - level;
                const cplx yb = t.y[static_cast<std::size_t>(order[b])];
                if (yb != cplx(0.0)) {
                    take_up(h[a], room[a].v, yb, n);
                    h[a] = room[a].v;
                }
                d[a] = series(grp.g, h[a], level, n);
                if (t.derivative) dd[a] = series(grp.gd, h[a], level, n);
            } else {
                d[a] = (d[a + 1] - d[a]) / (x[b] - x[a]);
                if (t.derivative) dd[a] = (dd[a + 1] - dd[a]) / (x[b] - x[a]);
            }
        }
    return {6.0 * d[0], 6.0 * dd[0]};
}

}  // namespace

// The weights (and with `derivative` their z-derivatives) of the corner
// values `es`, as TTR_CRESWGT hands them out: the sum first, then corners
// 2 to 4; false where a group's series would not serve.  Corners linked by
// distances below a quarter of the smallest |z - e| form a group.
bool confluent_weights(const CornerBlockC& es, double share, cplx z, bool derivative, CornerBlockC& out,
                       CornerBlockC& dout) {
    // On squared moduli, each pair's distance formed once.
    double reach = std::norm(z - es[0]);
    for (const cplx& e : es) reach = std::min(reach, std::norm(z - e));
    reach *= 0.0625;
    unsigned links = 0;
    for (unsigned i = 0, bit = 0; i < 4; ++i)
        for (unsigned j = i + 1; j < 4; ++j, ++bit) links |= (std::norm(es[i] - es[j]) < reach ? 1u : 0u) << bit;
    Tables t;
    t.derivative = derivative;
    auto& id = t.id;
    id = kGroupNames[links];
    auto& groups = t.groups;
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
        if (!taylor_coefficients(groups[g], z, radius, derivative)) return false;
    }
    for (std::size_t c = 0; c < 4; ++c) t.y[c] = es[c] - groups[static_cast<std::size_t>(id[c])].centre;
    out = {};
    dout = {};
    auto add = [&](int i, const Pair& v) {
        const cplx w = share * v.w;
        out[0] += w;
        if (i > 0) out[static_cast<std::size_t>(i)] = w;
        if (!derivative) return;
        const cplx dw = share * v.d;
        dout[0] += dw;
        if (i > 0) dout[static_cast<std::size_t>(i)] = dw;
    };
    if (id[0] == id[1] && id[0] == id[2] && id[0] == id[3]) {
        // All corners in one group: the series gives each whole difference,
        // the nodes 0, 1, 2, 3, i in turn, so the polynomials of the first
        // four serve every i.  Order by order: h_j of the nodes taken up so
        // far grows by each node's offset from h_(j-1) of the same nodes
        // (kept from the order before), then by each corner's own offset
        // for its difference, whose sum takes the term at once; the same
        // operations as the node-by-node take-up, side by side.
        const NodeGroup& grp = groups[static_cast<std::size_t>(id[0])];
        const int n = std::max(grp.terms - 4, 0);
        std::array<Factor, 4> offsets, own;
        std::array<Parts, 4> below, last, sum, dsum;
        std::array<bool, 4> offset;
        int taken = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            offset[c] = t.y[c] != cplx(0.0);
            own[c] = Factor(t.y[c]);
            if (offset[c]) offsets[static_cast<std::size_t>(taken++)] = own[c];
            sum[c] = dsum[c] = Parts{0.0, 0.0};
        }
        for (int j = 0; j < n; ++j) {
            // h_j of the four corners' offsets (h_0 = 1 through every take-up)
            Parts h{1.0, 0.0};
            if (j > 0) {
                h = Parts{0.0, 0.0};
                for (int k = 0; k < taken; ++k) {
                    const auto kk = static_cast<std::size_t>(k);
                    h = h + times(below[kk], offsets[kk]);
                    below[kk] = h;
                }
            } else {
                for (int k = 0; k < taken; ++k) below[static_cast<std::size_t>(k)] = h;
            }
            const Factor g(grp.g[j + 4]);
            const Factor gd(derivative ? grp.gd[j + 4] : cplx(0.0));
            for (std::size_t i = 0; i < 4; ++i) {
                Parts hi = h;
                if (offset[i]) {
                    if (j > 0) hi = h + times(last[i], own[i]);
                    last[i] = hi;
                }
                sum[i] += times(hi, g);
                if (derivative) dsum[i] += times(hi, gd);
            }
        }
        for (int i = 0; i < 4; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            add(i, {6.0 * complex_of(sum[ii]), derivative ? 6.0 * complex_of(dsum[ii]) : cplx(0.0)});
        }
        return true;
    }
    // Each corner's own polynomials and the first entries of the table.
    for (std::size_t c = 0; c < 4; ++c) {
        const NodeGroup& grp = groups[static_cast<std::size_t>(id[c])];
        Terms& h = t.own[c];
        h[0] = 1.0;
        for (int j = 1; j < grp.terms; ++j) h[j] = 0.0;
        if (t.y[c] == cplx(0.0)) {
            t.d0[c] = grp.g[0];
            t.dd0[c] = derivative ? grp.gd[0] : cplx(0.0);
            continue;
        }
        take_up(h.v, h.v, t.y[c], grp.terms);
        t.d0[c] = series(grp.g, h.v, 0, grp.terms);
        if (derivative) t.dd0[c] = series(grp.gd, h.v, 0, grp.terms);
    }
    std::array<Terms, 5> room;
    for (int i = 0; i < 4; ++i) {
        // The corners and i by group, stably (i after the corners of its own).
        std::array<int, 5> order{0, 1, 2, 3, i};
        for (std::size_t k = 1; k < 5; ++k) {
            const int v = order[k];
            std::size_t j = k;
            for (; j > 0 && id[static_cast<std::size_t>(order[j - 1])] > id[static_cast<std::size_t>(v)]; --j) order[j] = order[j - 1];
            order[j] = v;
        }
        add(i, confluent_difference(es, order, t, room));
    }
    return true;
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
