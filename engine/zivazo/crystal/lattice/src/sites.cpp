#include "lattice/sites.h"

#include "engine/ordered_sort.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>


namespace lattice {

void no_nearest_neighbour(double par, std::string_view ini_name) {
    engine::write_line(" No neighbour lies within 30 a.u. with the lattice parameter PAR =" +
                       kernels::list_directed_real(par) + " a.u.");
    engine::write_line(" (key par0 of " + std::string(ini_name) +
                       ", scaled by vv0): give par0, the lattice parameter in a.u., of the size the STRFILE's");
    engine::write_line(" vectors in units of it describe.");
    engine::TERMINATE("Cannot find nearest neighbor.");
}

namespace {

// Rows of the inverse of the column matrix t.
struct Inverse {
    Vec3 r1, r2, r3;
    explicit Inverse(const Mat3& t) {
        const double det = triple(t);
        r1 = (1.0 / det) * cross(t[1], t[2]);
        r2 = (1.0 / det) * cross(t[2], t[0]);
        r3 = (1.0 / det) * cross(t[0], t[1]);
    }
    Vec3 fractional(const Vec3& x) const { return {dot(r1, x), dot(r2, x), dot(r3, x)}; }
};

double into_unit(double c) {
    c -= std::trunc(c);
    if (c < 0.0) c += 1.0;
    return c;
}

// The eight corners k t1 + l t2 + m t3 of the cell, k, l, m in {0, 1}, k
// outer, m inner.
struct Corners {
    std::array<Vec3, 8> at{};
    explicit Corners(const Mat3& t) {
        std::size_t i = 0;
        for (int k = 0; k <= 1; ++k)
            for (int l = 0; l <= 1; ++l)
                for (int m = 0; m <= 1; ++m) at[i++] = combine(t, k, l, m);
    }
};

// The shortest of p - k t1 - l t2 - m t3, k, l, m in {0, 1}, k outer, m
// inner; only a strictly shorter candidate replaces the best.
Vec3 shortest_corner_image(const Corners& corners, const Vec3& p) {
    Vec3 best = p;
    double best2 = dot(p, p);
    double best_len = std::sqrt(best2);
    for (const Vec3& corner : corners.at) {
        const Vec3 c = p - corner;
        // A root below best_len needs a square below its square: the root
        // is taken only then.
        const double c2 = dot(c, c);
        if (!(c2 < best2)) continue;
        const double len = std::sqrt(c2);
        if (len < best_len) {
            best = c;
            best_len = len;
            best2 = c2;
        }
    }
    return best;
}

Vec3 shortest_corner_image(const Mat3& t, const Vec3& p) { return shortest_corner_image(Corners(t), p); }

[[noreturn]] void out_of_bounds(const char* array_line, const char* size_line, long capacity) {
    const std::string size = std::string(size_line) + kernels::list_directed_int(capacity);
    engine::stop_in("SITEGEN", {"Subscript out of bounds detected.", array_line, size,
                                "which is less than required. Change in the", "algorithm is needed."});
}

// All translations within r (inclusive, with the generator's own margins),
// i1 outer, i3 inner, with their lengths.
void translations_within(double r, const Mat3& t, std::vector<Vec3>& vec, std::vector<double>& len) {
    const double rr = r + 1e-10;
    const double w = rr / std::abs(triple(t));
    const long k1 = static_cast<long>(std::trunc(1.0 + norm(t[1]) * norm(t[2]) * w));
    const long k2 = static_cast<long>(std::trunc(1.0 + norm(t[2]) * norm(t[0]) * w));
    const long k3 = static_cast<long>(std::trunc(1.0 + norm(t[0]) * norm(t[1]) * w));
    vec.clear();
    len.clear();
    for (long i1 = -k1; i1 <= k1; ++i1)
        for (long i2 = -k2; i2 <= k2; ++i2)
            for (long i3 = -k3; i3 <= k3; ++i3) {
                const Vec3 v = combine(t, static_cast<double>(i1), static_cast<double>(i2), static_cast<double>(i3));
                const double n = norm(v);
                if (n <= rr + 1e-8) {
                    vec.push_back(v);
                    len.push_back(n);
                }
            }
}

}  // namespace

SiteGenerator::SiteGenerator(double r, const Mat3& t) : r_(r), t_(t) {}

SiteList SiteGenerator::unsorted(std::span<const Vec3> centres) {
    SiteList out;
    unsorted(centres, out);
    return out;
}

void SiteGenerator::unsorted(std::span<const Vec3> centres, SiteList& out) {
    out.sites.clear();
    out.isite.clear();
    sweep(centres, false, [&](const Vec3& s, double, std::size_t n) {
        out.sites.push_back(s);
        out.isite.push_back(static_cast<int>(n) + 1);
    });
}

void SiteGenerator::lengths(std::span<const Vec3> centres, std::vector<double>& len) {
    len.clear();
    // The root of the same square length norm() forms, so each length is the
    // one norm(site) gives, to the bit.
    sweep(centres, true, [&](const Vec3&, double s2, std::size_t) { len.push_back(std::sqrt(s2)); });
}

template <class Keep>
void SiteGenerator::sweep(std::span<const Vec3> centres, bool any_order, Keep&& keep) {
    const Inverse inv(t_);
    const Corners corners(t_);
    reduced_.clear();
    double h = 0.0;
    for (const Vec3& c : centres) {
        Vec3 f = inv.fractional(c);
        for (double& x : f) x = into_unit(x);
        const Vec3 best = shortest_corner_image(corners, combine(t_, f[0], f[1], f[2]));
        reduced_.push_back(best);
        h = std::max(h, norm(best));
    }

    const double rp = r_ + h;
    long nvecmem = static_cast<long>(std::trunc(8.0 * M_PI / 3.0 * rp * rp * rp / std::abs(triple(t_))));
    if (nvecmem <= 100) nvecmem = 100;
    const long nsitmem = (static_cast<long>(centres.size()) + 1) * nvecmem;

    // The translations of a larger radius, taken in their order where they
    // lie within this one, are this radius's own: the box the generator
    // sweeps always holds its sphere.
    if (!(rp <= covered_)) {
        translations_within(rp, t_, translations_, lengths_);
        covered_ = rp;
        shortest_first_.clear();
    }
    const double rr = rp + 1e-10;
    long kept = 0, found = 0;
    // A square length beyond this one is out of reach whatever the rounding
    // of its root: the root is taken only for the sites near the radius.
    const double out_of_reach = (r_ + 1e-6) * (r_ + 1e-6);

    const Vec3* reduced = reduced_.data();
    const std::size_t ncentres = reduced_.size();
    // A candidate site around centre n: kept when within the radius.
    auto take = [&](const Vec3& s, std::size_t n) __attribute__((always_inline)) {
        const double s2 = dot(s, s);
        if (s2 <= out_of_reach && std::sqrt(s2) - r_ <= 1e-8) {
            if (found > nsitmem) out_of_bounds("The alocatable array SITES(3,NSITMEM)", "is allocated with NSITMEM=", nsitmem);
            ++found;
            keep(s, s2, n);
        }
    };
    // One translation within reach: the sites it gives around every centre.
    auto visit = [&](const Vec3& e) {
        if (kept > nvecmem) out_of_bounds("The aalocatable array VEC(3,0:NVECMEM)", "is allocated with NVECMEM=", nvecmem);
        ++kept;
        for (std::size_t n = 0; n < ncentres; ++n) take(e + reduced[n], n);
    };
    if (any_order) {
        // The translations shortest first, up to the first one out of reach;
        // the counts, and so the capacity checks, are those of the order of
        // generation.  Sorted here, once per set of translations, as only
        // this sweep reads them so.
        if (shortest_first_.empty()) {
            std::vector<std::size_t> order(translations_.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths_[a] < lengths_[b]; });
            for (std::size_t i : order) shortest_first_.push_back({translations_[i], lengths_[i]});
            // Cubes an eighth of the radius wide over the box that holds
            // every reduced centre (no longer than the cell's diagonal sum).
            cubes_ = {};
            cubes_.side = r_ / 8.0;
            const double bound = norm(t_[0]) + norm(t_[1]) + norm(t_[2]) + cubes_.side;
            cubes_.low = -bound;
            cubes_.per_axis = static_cast<long>(std::ceil(2.0 * bound / cubes_.side)) + 1;
            const auto cells = static_cast<std::size_t>(cubes_.per_axis * cubes_.per_axis * cubes_.per_axis);
            if (cubes_.per_axis > 0 && cubes_.per_axis <= 64) {
                cubes_.lists.resize(cells);
                cubes_.made.assign(cells, 0);
            }
        }
        // The candidates for a centre c: those of its cube, when the grid
        // holds it.  A translation e with |e + c| <= r has |e + m| <= r + the
        // half-diagonal of the cube for its middle m; the margin is far
        // beyond rounding.
        const auto candidates = [&](const Vec3& c) -> const std::vector<std::uint32_t>* {
            if (cubes_.made.empty()) return nullptr;
            std::array<long, 3> at{};
            for (std::size_t d = 0; d < 3; ++d) {
                const double x = (c[d] - cubes_.low) / cubes_.side;
                if (!(x >= 0.0 && x < static_cast<double>(cubes_.per_axis))) return nullptr;
                at[d] = static_cast<long>(x);  // the floor, as x >= 0
            }
            const auto cube = static_cast<std::size_t>(at[0] + cubes_.per_axis * (at[1] + cubes_.per_axis * at[2]));
            std::vector<std::uint32_t>& list = cubes_.lists[cube];
            if (!cubes_.made[cube]) {
                cubes_.made[cube] = 1;
                Vec3 middle{};
                for (std::size_t d = 0; d < 3; ++d) middle[d] = cubes_.low + (static_cast<double>(at[d]) + 0.5) * cubes_.side;
                const double reach = r_ + 0.8660254037844387 * cubes_.side + 1e-6;
                for (std::size_t k = 0; k < shortest_first_.size(); ++k)
                    if (norm(shortest_first_[k].vector + middle) <= reach) list.push_back(static_cast<std::uint32_t>(k));
            }
            return &list;
        };
        // The translations the sweep visits: their number is checked as the
        // visits would check it, one by one.
        const auto within = static_cast<std::size_t>(
            std::partition_point(shortest_first_.begin(), shortest_first_.end(),
                                 [&](const Translation& t) { return t.length <= rr + 1e-8; }) -
            shortest_first_.begin());
        if (within > 0 && static_cast<long>(within) - 1 > nvecmem)
            out_of_bounds("The aalocatable array VEC(3,0:NVECMEM)", "is allocated with NVECMEM=", nvecmem);
        // Centre by centre, only the translations that may reach the sphere
        // around it: |e + c| >= |e| - |c|, with a margin far beyond rounding.
        for (std::size_t n = 0; n < ncentres; ++n) {
            const Vec3 c = reduced[n];
            if (const std::vector<std::uint32_t>* list = candidates(c)) {
                for (const std::uint32_t k : *list) {
                    if (k >= within) break;
                    take(shortest_first_[k].vector + c, n);
                }
                continue;
            }
            const double reach = r_ + norm(c) + 1e-6;
            for (std::size_t k = 0; k < within && shortest_first_[k].length <= reach; ++k) take(shortest_first_[k].vector + c, n);
        }
        return;
    }
    for (std::size_t i = 0; i < translations_.size(); ++i)
        if (lengths_[i] <= rr + 1e-8) visit(translations_[i]);
}

namespace {

// Counts of marked positions below a position, by a binary indexed tree.
class PositionCounts {
public:
    explicit PositionCounts(std::size_t n) : tree_(n + 1, 0) {}
    void mark(std::size_t p) {
        for (std::size_t k = p + 1; k < tree_.size(); k += k & (~k + 1)) ++tree_[k];
    }
    // Marked positions in [0, p).
    std::size_t below(std::size_t p) const {
        std::size_t c = 0;
        for (std::size_t k = p; k > 0; k -= k & (~k + 1)) c += tree_[k];
        return c;
    }

private:
    std::vector<std::size_t> tree_;
};

}  // namespace

std::vector<std::size_t> exchange_order(std::vector<double> len) {
    // The order the exchange sort of the contract (see the header) leaves,
    // found without running its n^2 / 2 comparisons.
    //
    // A NaN compares below nothing and nothing compares below it: it never
    // moves, and the other entries are sorted in the places around it as if
    // it were not there.  Entries of equal length end as one block, the
    // blocks in ascending order of length; what is left is the order within
    // a block of entries of length v.  The entries below v pass through the
    // sort among themselves as they would alone, and those above v never
    // change the order of the entries up to v: so the sort is that of the
    // list of the entries up to v, in the places they take.  A pass of it
    // starts at the first of them.  While that is an entry below v, none of
    // length v moves and the places of the entries below v keep their
    // pattern, less the first.  Once an entry of length v is first, each
    // pass moves it into the place of the first entry below v that follows,
    // behind the entries of length v ahead of that one, and takes one entry
    // below v away.  So, with c_t the number of entries below v between the
    // t-th and the (t + 1)-th entry of length v (after the last for t = m),
    // the block is formed by turning the first t entries c_t times, each
    // time the first going behind the others, and then adding entry t + 1.
    const std::size_t n = len.size();
    std::vector<std::size_t> at(n);
    std::vector<std::size_t> by_length;  // positions of the entries that are not NaN
    by_length.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        at[i] = i;
        if (!std::isnan(len[i])) by_length.push_back(i);
    }
    std::vector<std::size_t> places = by_length;  // ascending: where the sorted entries go
    // A total order (equal lengths by position): any sort gives this one.
    engine::stable_sort_on_threads(by_length, [&len](std::size_t a, std::size_t b) {
        return len[a] < len[b] || (!(len[b] < len[a]) && a < b);
    });

    PositionCounts shorter(n);
    std::size_t marked = 0;
    std::vector<std::size_t> next(n);  // the block, a ring: next[k] follows entry k
    std::size_t out = 0;
    for (std::size_t first = 0; first < by_length.size();) {
        std::size_t last = first + 1;  // the entries of length v: by_length[first, last), by position
        while (last < by_length.size() && !(len[by_length[first]] < len[by_length[last]])) ++last;
        std::size_t head = by_length[first], tail = head;
        next[head] = head;
        for (std::size_t t = 1; t <= last - first; ++t) {
            const std::size_t p = by_length[first + t - 1];
            const std::size_t c = (t < last - first ? shorter.below(by_length[first + t]) : marked) - shorter.below(p + 1);
            for (std::size_t turn = c % t; turn > 0; --turn) {
                tail = head;
                head = next[head];
            }
            if (t < last - first) {
                const std::size_t e = by_length[first + t];
                next[tail] = e;
                next[e] = head;
                tail = e;
            }
        }
        for (std::size_t k = first, e = head; k < last; ++k, e = next[e]) at[places[out++]] = e;
        for (std::size_t k = first; k < last; ++k) shorter.mark(by_length[k]);
        marked += last - first;
        first = last;
    }
    return at;
}

SiteList SiteGenerator::operator()(std::span<const Vec3> centres) {
    const SiteList out = unsorted(centres);
    std::vector<double> len(out.sites.size());
    for (std::size_t i = 0; i < len.size(); ++i) len[i] = norm(out.sites[i]);
    SiteList sorted;
    sorted.sites.reserve(len.size());
    sorted.isite.reserve(len.size());
    for (std::size_t k : exchange_order(std::move(len))) {
        sorted.sites.push_back(out.sites[k]);
        sorted.isite.push_back(out.isite[k]);
    }
    return sorted;
}

SiteList SITEGEN(double r, const Mat3& t, std::span<const Vec3> centres) { return SiteGenerator(r, t)(centres); }

Vec3 LIB_SHORTVEC(const Vec3& v, std::span<const Vec3> translations, Vec3& shift) {
    Vec3 best = v;
    shift = {0.0, 0.0, 0.0};
    double best_len = norm(v);
    for (const Vec3& t : translations) {
        const Vec3 c = v + t;
        const double len = norm(c);
        if (len < best_len) {
            best = c;
            best_len = len;
            shift = t;
        }
    }
    return best;
}

Vec3 LIB_MINDIST(const Vec3& t1, const Vec3& t2, const Vec3& t3, const Vec3& x, int mode) {
    const Mat3 t{t1, t2, t3};
    Vec3 u = Inverse(t).fractional(x);
    if (mode < 0) return u;
    for (double& c : u) c = into_unit(c);
    const Vec3 y = combine(t, u[0], u[1], u[2]);
    if (mode == 1) return y;
    return shortest_corner_image(t, y);
}

}  // namespace lattice
