#include "lattice/sites.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SORVANE_SITES_AVX 1
#endif

#include "engine/run_stop.h"
#include "kernels/vector_extensions.h"
#include "kernels/list_directed.h"

namespace lattice {

void no_nearest_neighbour(double par) {
    engine::write_line(" No neighbour lies within 30 a.u. with the lattice parameter PAR =" +
                       kernels::list_directed_real(par) + " a.u.");
    engine::write_line(" (PAR0 of INIFILE scaled by VV0): correct PAR0.");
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

// The shortest of p - k t1 - l t2 - m t3, k, l, m in {0, 1}, k outer, m
// inner; only a strictly shorter candidate replaces the best.
Vec3 shortest_corner_image(const Mat3& t, const Vec3& p) {
    Vec3 best = p;
    double best_len = norm(p);
    for (int k = 0; k <= 1; ++k)
        for (int l = 0; l <= 1; ++l)
            for (int m = 0; m <= 1; ++m) {
                const Vec3 c = p - combine(t, k, l, m);
                const double len = norm(c);
                if (len < best_len) {
                    best = c;
                    best_len = len;
                }
            }
    return best;
}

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
    reduced_.clear();
    double h = 0.0;
    for (const Vec3& c : centres) {
        Vec3 f = inv.fractional(c);
        for (double& x : f) x = into_unit(x);
        const Vec3 best = shortest_corner_image(t_, combine(t_, f[0], f[1], f[2]));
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
    // One translation within reach: the sites it gives around every centre.
    auto visit = [&](const Vec3& e) {
        if (kept > nvecmem) out_of_bounds("The aalocatable array VEC(3,0:NVECMEM)", "is allocated with NVECMEM=", nvecmem);
        ++kept;
        for (std::size_t n = 0; n < ncentres; ++n) {
            const Vec3 s = e + reduced[n];
            const double s2 = dot(s, s);
            if (s2 <= out_of_reach && std::sqrt(s2) - r_ <= 1e-8) {
                if (found > nsitmem)
                    out_of_bounds("The alocatable array SITES(3,NSITMEM)", "is allocated with NSITMEM=", nsitmem);
                ++found;
                keep(s, s2, n);
            }
        }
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
        }
        for (const Translation& t : shortest_first_) {
            if (!(t.length <= rr + 1e-8)) break;
            visit(t.vector);
        }
        return;
    }
    for (std::size_t i = 0; i < translations_.size(); ++i)
        if (lengths_[i] <= rr + 1e-8) visit(translations_[i]);
}

namespace {

#if defined(SORVANE_SITES_AVX)
// Groups of eight entries from `from` on four-wide vectors: true with j at
// the first entry below x, false with j at the first entry not looked at.
__attribute__((target("avx"))) bool first_below_wide(const double* v, std::size_t n, double x, std::size_t& j) {
    const __m256d limit = _mm256_set1_pd(x);
    for (; j + 8 <= n; j += 8) {
        const int below = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(v + j), limit, _CMP_LT_OQ)) |
                          _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(v + j + 4), limit, _CMP_LT_OQ)) << 4;
        if (below != 0) {
            j += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(below)));
            return true;
        }
    }
    return false;
}
#endif

// The first j in [from, n) with v[j] < x (n if none): the comparison of the
// exchange sort, several entries at a time where the processor compares
// vectors (an ordered comparison: false for a NaN, as `<` is).
std::size_t first_below(const double* v, std::size_t from, std::size_t n, double x) {
    std::size_t j = from;
#if defined(SORVANE_SITES_AVX)
    const bool avx = kernels::has_avx();
    if (avx && first_below_wide(v, n, x, j)) return j;
#endif
#if defined(__SSE2__)
    const __m128d limit = _mm_set1_pd(x);
    for (; j + 8 <= n; j += 8) {
        const int below = _mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(v + j), limit)) |
                          _mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(v + j + 2), limit)) << 2 |
                          _mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(v + j + 4), limit)) << 4 |
                          _mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(v + j + 6), limit)) << 6;
        if (below != 0) return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(below)));
    }
#endif
    for (; j < n; ++j)
        if (v[j] < x) return j;
    return n;
}

}  // namespace

std::vector<std::size_t> exchange_order(std::vector<double> len) {
    // The exchange sort of the contract (see the header) on the lengths and
    // the positions they came from.  Pass i exchanges with exactly the later
    // entries that are smaller than everything met so far in the pass, so it
    // looks for the next of them instead of testing each pair in turn.
    const std::size_t n = len.size();
    std::vector<std::size_t> at(n);
    for (std::size_t i = 0; i < n; ++i) at[i] = i;
    for (std::size_t i = 0; i < n; ++i) {
        double current = len[i];
        for (std::size_t j = first_below(len.data(), i + 1, n, current); j < n; j = first_below(len.data(), j + 1, n, current)) {
            len[i] = len[j];
            len[j] = current;
            current = len[i];
            std::swap(at[i], at[j]);
        }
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
