#include "potential/step_product.h"

#include "engine/run_stop.h"
#include "kernels/same_bits.h"
#include "kernels/vector_extensions.h"
#include "numkernels/difference_convolution.h"
#include "potential/step_at_differences.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace potential {

// Each wave's representative (the lowest index of its star) and the phase
// f_g that takes a symmetric function's value there to the wave; empty when
// the images leave the list or do not form the stars of a group.  A star
// whose phases disagree (f_g ≠ phase(g, op) f_image for some operation)
// holds only functions that vanish on it.
struct WaveStars {
    std::vector<std::size_t> rep, firsts;
    std::vector<cplx> factor;
    std::vector<char> vanishes;  // by representative
    // For a symmetric v, the sum at representative firsts[i] is
    // Σ_j weights[i·n + j] v(firsts[j]) (n = firsts.size()): the weight of a
    // star is Σ over its members h of Θ(K(h) − K(g)) f_h, zero for the stars
    // that vanish.  Empty when the table would outgrow Θ's own box.
    std::vector<cplx> weights;
};


namespace {

[[noreturn]] void missing_difference() {
    engine::stop_in("FULLPOT_AUX2", {"A difference of two plane waves is missing from the difference set."});
}

// Two lists of vectors with the same bits.  A table made from the same bits
// is the same table; equal values in other bits (±0) only make a new one.
bool same_bits(const std::vector<lattice::Vec3>& a, const std::vector<lattice::Vec3>& b) {
    static_assert(sizeof(lattice::Vec3) == 3 * sizeof(double));
    return kernels::same_bits(std::span<const lattice::Vec3>(a), std::span<const lattice::Vec3>(b));
}

bool same_spheres(const scfsetup::SphereSet& a, const scfsetup::SphereSet& b) {
    return a.par == b.par && a.vcell == b.vcell && a.tau == b.tau && a.smt == b.smt;
}

// The potential apart in real and imaginary parts, (h, channel).
struct SplitPotential {
    std::vector<double> re, im;
};

SplitPotential split(std::span<const cplx> v) {
    SplitPotential f;
    f.re.resize(v.size());
    f.im.resize(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        f.re[k] = v[k].real();
        f.im[k] = v[k].imag();
    }
    return f;
}

// Every term is the complex product written out, (sr vr − si vi) and
// (sr vi + si vr), added to its row's sum in the order of h.

// Θ is read from `ri`, the real and imaginary parts of each box position
// side by side (one cache line brings both).

// Rows two by two, anywhere in the box: base[r] is the box position of row
// r's zero difference shifted by its own offset.  sums[r·C + c].
template <std::size_t C, std::size_t R>
void sum_row_pairs(const double* ri, const std::ptrdiff_t* place, std::size_t np,
                   const SplitPotential& f, const std::array<std::ptrdiff_t, R>& base, cplx* sums) {
    static_assert(R % 2 == 0);
#if defined(__SSE2__)
    __m128d acc_re[R / 2 * C], acc_im[R / 2 * C];
    for (std::size_t k = 0; k < R / 2 * C; ++k) acc_re[k] = acc_im[k] = _mm_setzero_pd();
    for (std::size_t h = 0; h < np; ++h) {
        const std::ptrdiff_t ph = place[h];
        __m128d vr[C], vi[C];
        for (std::size_t c = 0; c < C; ++c) {
            vr[c] = _mm_set1_pd(f.re[h * C + c]);
            vi[c] = _mm_set1_pd(f.im[h * C + c]);
        }
#pragma GCC unroll 8
        for (std::size_t q = 0; q < R / 2; ++q) {
            const std::ptrdiff_t a0 = base[2 * q] + ph, a1 = base[2 * q + 1] + ph;
            const __m128d p0 = _mm_loadu_pd(ri + 2 * a0), p1 = _mm_loadu_pd(ri + 2 * a1);
            const __m128d sr = _mm_unpacklo_pd(p0, p1), si = _mm_unpackhi_pd(p0, p1);
#pragma GCC unroll 4
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t k = q * C + c;
                acc_re[k] = _mm_add_pd(acc_re[k], _mm_sub_pd(_mm_mul_pd(sr, vr[c]), _mm_mul_pd(si, vi[c])));
                acc_im[k] = _mm_add_pd(acc_im[k], _mm_add_pd(_mm_mul_pd(sr, vi[c]), _mm_mul_pd(si, vr[c])));
            }
        }
    }
    for (std::size_t q = 0; q < R / 2; ++q)
        for (std::size_t c = 0; c < C; ++c) {
            alignas(16) double r2[2], i2[2];
            _mm_store_pd(r2, acc_re[q * C + c]);
            _mm_store_pd(i2, acc_im[q * C + c]);
            sums[(2 * q) * C + c] = cplx(r2[0], i2[0]);
            sums[(2 * q + 1) * C + c] = cplx(r2[1], i2[1]);
        }
#else
    std::array<double, R * C> acc_re{}, acc_im{};
    for (std::size_t h = 0; h < np; ++h)
        for (std::size_t r = 0; r < R; ++r) {
            const std::ptrdiff_t a = base[r] + place[h];
            const double sr = ri[2 * a], si = ri[2 * a + 1];
            for (std::size_t c = 0; c < C; ++c) {
                const double vr = f.re[h * C + c], vi = f.im[h * C + c];
                acc_re[r * C + c] += sr * vr - si * vi;
                acc_im[r * C + c] += sr * vi + si * vr;
            }
        }
    for (std::size_t k = 0; k < R * C; ++k) sums[k] = cplx(acc_re[k], acc_im[k]);
#endif
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SORVANE_STEP_PRODUCT_AVX 1

// Q runs of four rows with consecutive box offsets p, p+1, p+2, p+3: for
// one h their look-ups are four neighbouring box positions, read as one
// vector whose lowest lane is the run's last row.  top[q] is the position of
// lane 0 shifted by the run's offset.  sums[(4q + j)·C + c], j the row in
// the run.  No fused multiply-add: the roundings stay the complex product's.
template <std::size_t C, std::size_t Q>
__attribute__((target("avx"))) void sum_row_quads(const double* ri, const std::ptrdiff_t* place,
                                                  std::size_t np, const SplitPotential& f,
                                                  const std::array<std::ptrdiff_t, Q>& top, cplx* sums) {
    __m256d acc_re[Q * C], acc_im[Q * C];
    for (std::size_t k = 0; k < Q * C; ++k) acc_re[k] = acc_im[k] = _mm256_setzero_pd();
    for (std::size_t h = 0; h < np; ++h) {
        const std::ptrdiff_t ph = place[h];
        __m256d vr[C], vi[C];
        for (std::size_t c = 0; c < C; ++c) {
            vr[c] = _mm256_broadcast_sd(&f.re[h * C + c]);
            vi[c] = _mm256_broadcast_sd(&f.im[h * C + c]);
        }
#pragma GCC unroll 8
        for (std::size_t q = 0; q < Q; ++q) {
            // (r0 i0 r1 i1), (r2 i2 r3 i3) → (r0 r1 r2 r3), (i0 i1 i2 i3).
            const double* at = ri + 2 * (top[q] + ph);
            const __m256d a = _mm256_loadu_pd(at), b = _mm256_loadu_pd(at + 4);
            const __m256d t02 = _mm256_permute2f128_pd(a, b, 0x20), t13 = _mm256_permute2f128_pd(a, b, 0x31);
            const __m256d sr = _mm256_unpacklo_pd(t02, t13), si = _mm256_unpackhi_pd(t02, t13);
#pragma GCC unroll 4
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t k = q * C + c;
                acc_re[k] = _mm256_add_pd(acc_re[k], _mm256_sub_pd(_mm256_mul_pd(sr, vr[c]), _mm256_mul_pd(si, vi[c])));
                acc_im[k] = _mm256_add_pd(acc_im[k], _mm256_add_pd(_mm256_mul_pd(sr, vi[c]), _mm256_mul_pd(si, vr[c])));
            }
        }
    }
    for (std::size_t q = 0; q < Q; ++q)
        for (std::size_t c = 0; c < C; ++c) {
            alignas(32) double r4[4], i4[4];
            _mm256_store_pd(r4, acc_re[q * C + c]);
            _mm256_store_pd(i4, acc_im[q * C + c]);
            for (std::size_t j = 0; j < 4; ++j) sums[(4 * q + j) * C + c] = cplx(r4[3 - j], i4[3 - j]);
        }
}
#endif

#if defined(SORVANE_STEP_PRODUCT_AVX)
// Rows four by four anywhere in the box, as sum_row_pairs does them two by
// two: the four look-ups of one h gathered into one vector, the same
// operations on every lane.  sums[r·C + c].
template <std::size_t C, std::size_t R>
__attribute__((target("avx"))) void sum_row_gathers(const double* ri, const std::ptrdiff_t* place,
                                                    std::size_t np, const SplitPotential& f,
                                                    const std::array<std::ptrdiff_t, R>& base, cplx* sums) {
    static_assert(R % 4 == 0);
    __m256d acc_re[R / 4 * C], acc_im[R / 4 * C];
    for (std::size_t k = 0; k < R / 4 * C; ++k) acc_re[k] = acc_im[k] = _mm256_setzero_pd();
    for (std::size_t h = 0; h < np; ++h) {
        const std::ptrdiff_t ph = place[h];
        __m256d vr[C], vi[C];
        for (std::size_t c = 0; c < C; ++c) {
            vr[c] = _mm256_broadcast_sd(&f.re[h * C + c]);
            vi[c] = _mm256_broadcast_sd(&f.im[h * C + c]);
        }
#pragma GCC unroll 4
        for (std::size_t q = 0; q < R / 4; ++q) {
            const std::ptrdiff_t a0 = base[4 * q] + ph, a1 = base[4 * q + 1] + ph, a2 = base[4 * q + 2] + ph,
                                 a3 = base[4 * q + 3] + ph;
            const __m256d t02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(ri + 2 * a0)),
                                                     _mm_loadu_pd(ri + 2 * a2), 1);
            const __m256d t13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(ri + 2 * a1)),
                                                     _mm_loadu_pd(ri + 2 * a3), 1);
            const __m256d sr = _mm256_unpacklo_pd(t02, t13), si = _mm256_unpackhi_pd(t02, t13);
#pragma GCC unroll 4
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t k = q * C + c;
                acc_re[k] = _mm256_add_pd(acc_re[k], _mm256_sub_pd(_mm256_mul_pd(sr, vr[c]), _mm256_mul_pd(si, vi[c])));
                acc_im[k] = _mm256_add_pd(acc_im[k], _mm256_add_pd(_mm256_mul_pd(sr, vi[c]), _mm256_mul_pd(si, vr[c])));
            }
        }
    }
    for (std::size_t q = 0; q < R / 4; ++q)
        for (std::size_t c = 0; c < C; ++c) {
            alignas(32) double r4[4], i4[4];
            _mm256_store_pd(r4, acc_re[q * C + c]);
            _mm256_store_pd(i4, acc_im[q * C + c]);
            for (std::size_t j = 0; j < 4; ++j) sums[(4 * q + j) * C + c] = cplx(r4[j], i4[j]);
        }
}
#endif

struct Rows {
    const double* ri;
    const std::vector<std::ptrdiff_t>& place;
    std::ptrdiff_t origin;
};

// The rows listed in `rows`, R at a time (four to a vector when `wide` and
// the processor has 256-bit vectors, two otherwise); a short last group
// repeats its last row, and the copies are dropped.
template <std::size_t C, std::size_t R>
void sum_rows(const Rows& t, const std::vector<std::size_t>& rows, const SplitPotential& f, std::span<cplx> out,
              bool wide) {
#if defined(SORVANE_STEP_PRODUCT_AVX)
    const bool gathers = R % 4 == 0 && wide && kernels::has_avx();
#else
    (void)wide;
#endif
    std::array<cplx, R * C> sums{};
    for (std::size_t g0 = 0; g0 < rows.size(); g0 += R) {
        const std::size_t n = std::min(R, rows.size() - g0);
        std::array<std::ptrdiff_t, R> base{};
        for (std::size_t r = 0; r < R; ++r) base[r] = t.origin - t.place[rows[g0 + std::min(r, n - 1)]];
        bool summed = false;
#if defined(SORVANE_STEP_PRODUCT_AVX)
        if constexpr (R % 4 == 0)
            if (gathers) {
                sum_row_gathers<C, R>(t.ri, t.place.data(), t.place.size(), f, base, sums.data());
                summed = true;
            }
#endif
        if (!summed) sum_row_pairs<C, R>(t.ri, t.place.data(), t.place.size(), f, base, sums.data());
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < C; ++c) out[rows[g0 + r] * C + c] = sums[r * C + c];
    }
}

#if defined(SORVANE_STEP_PRODUCT_AVX)
// The runs of four whose first rows are listed in `firsts`, Q at a time.
template <std::size_t C, std::size_t Q>
void sum_quads(const Rows& t, const std::vector<std::size_t>& firsts, const std::vector<std::size_t>& order,
               const SplitPotential& f, std::span<cplx> out) {
    std::array<cplx, 4 * Q * C> sums{};
    for (std::size_t g0 = 0; g0 < firsts.size(); g0 += Q) {
        const std::size_t n = std::min(Q, firsts.size() - g0);
        std::array<std::ptrdiff_t, Q> top{};
        for (std::size_t q = 0; q < Q; ++q) top[q] = t.origin - t.place[order[firsts[g0 + std::min(q, n - 1)]]] - 3;
        sum_row_quads<C, Q>(t.ri, t.place.data(), t.place.size(), f, top, sums.data());
        for (std::size_t q = 0; q < n; ++q)
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t c = 0; c < C; ++c) out[order[firsts[g0 + q] + j] * C + c] = sums[(4 * q + j) * C + c];
    }
}
#endif

template <std::size_t C>
void sum_all(const Rows& t, const std::vector<std::size_t>& quads, const std::vector<std::size_t>& rest,
             const std::vector<std::size_t>& order, bool wide, const SplitPotential& f, std::span<cplx> out) {
    constexpr std::size_t pairs_at_once = 8 / C;   // rows per pass of the two-row sums
    constexpr std::size_t quads_at_once = C == 1 ? 4 : 1;
#if defined(SORVANE_STEP_PRODUCT_AVX)
    if (wide && kernels::has_avx()) {
        sum_quads<C, quads_at_once>(t, quads, order, f, out);
        sum_rows<C, pairs_at_once>(t, rest, f, out, true);
        return;
    }
#else
    (void)wide;
    (void)quads_at_once;
    (void)quads;
    (void)rest;
#endif
    sum_rows<C, pairs_at_once>(t, order, f, out, false);
}

}  // namespace

// Θ over the difference box, its real and imaginary parts side by side: a
// row's look-up brings both in one cache line, and neighbouring rows still
// load together.  The rows by box offset, and cut into runs of four
// consecutive offsets (their first row's position in order; runs may
// overlap) and the rows of shorter runs.
struct StepProduct::PairTable {
    std::vector<double> step;
    std::vector<std::size_t> order, quads, rest;  // quads: positions in order
};

namespace {

// Whether Θ is known at every difference of two waves: the differences of
// two runs of the waves (DifferenceBox::runs) form a run on one line of the
// difference box, checked against a count of the known positions on that
// line.  All the waves lie inside the box of `h`.
bool every_difference_is_known(const numkernels::DifferenceBox& box, const std::vector<int>& indg2, std::size_t entries,
                               const std::array<int, 3>& h) {
    const std::array<std::size_t, 3> span{static_cast<std::size_t>(4 * h[0] + 1), static_cast<std::size_t>(4 * h[1] + 1),
                                          static_cast<std::size_t>(4 * h[2] + 1)};
    // The box's set holds every difference (and perhaps more): when all of
    // it is known, so are the differences, without going over the pairs.
    bool all = true;
    box.for_each_line([&](int d2, int d3, int lo, int hi) {
        const std::size_t row = span[0] * (static_cast<std::size_t>(d2 + 2 * h[1]) + span[1] * static_cast<std::size_t>(d3 + 2 * h[2]));
        for (int d1 = lo; d1 <= hi && all; ++d1) {
            const int k = indg2[row + static_cast<std::size_t>(d1 + 2 * h[0])];
            all = k >= 0 && static_cast<std::size_t>(k) < entries;
        }
    });
    if (all) return true;
    // known[line·(span_1 + 1) + i]: the known positions before i on a line.
    const std::size_t lines = span[1] * span[2], stride = span[0] + 1;
    std::vector<std::uint32_t> known(lines * stride, 0);
    for (std::size_t l = 0; l < lines; ++l)
        for (std::size_t i = 0; i < span[0]; ++i) {
            const int k = indg2[i + span[0] * l];
            known[l * stride + i + 1] = known[l * stride + i] + (k >= 0 && static_cast<std::size_t>(k) < entries ? 1u : 0u);
        }
    const auto& runs = box.runs();
    for (const auto& v : runs)
        for (const auto& u : runs) {
            // Differences u − v: the line (k2, k3) shifted by 2h, and first
            // components from u.first − v.last to u.last − v.first.
            const std::size_t line = static_cast<std::size_t>(u.k2 - v.k2 + 2 * h[1]) +
                                     span[1] * static_cast<std::size_t>(u.k3 - v.k3 + 2 * h[2]);
            const std::size_t lo = static_cast<std::size_t>(u.first - v.last + 2 * h[0]),
                              hi = static_cast<std::size_t>(u.last - v.first + 2 * h[0]);
            if (known[line * stride + hi + 1] - known[line * stride + lo] != hi - lo + 1) return false;
        }
    return true;
}

}  // namespace

StepProduct::StepProduct(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres)
    : h_(pw.h), stamp_(pw.stamp.value), indg2_(pw.INDG2), g2plw_(pw.G2PLW), spheres_(spheres) {
    const std::size_t np = static_cast<std::size_t>(std::max(pw.NPLW + 1, 0));
    if (pw.KVEC.size() < np) engine::stop_in("FULLPOT_AUX2", {"The plane-wave set holds fewer triples than waves."});
    kvec_.assign(pw.KVEC.begin(), pw.KVEC.begin() + static_cast<std::ptrdiff_t>(np));
    // A wave beyond the box of h has differences beyond the difference box.
    const std::array<int, 3> span{4 * pw.h[0] + 1, 4 * pw.h[1] + 1, 4 * pw.h[2] + 1};
    if (indg2_.size() != static_cast<std::size_t>(span[0]) * static_cast<std::size_t>(span[1]) * static_cast<std::size_t>(span[2]))
        missing_difference();
    for (const auto& k : kvec_)
        for (std::size_t d = 0; d < 3; ++d)
            if (std::abs(k[d]) > pw.h[d]) missing_difference();
    // The difference-box position is linear in the triple, so it splits into
    // a part of K(h) and a part of K(g), each taken once per wave.
    const auto linear = [&](const std::array<int, 3>& t) {
        return static_cast<std::ptrdiff_t>(t[0]) +
               span[0] * (static_cast<std::ptrdiff_t>(t[1]) + span[1] * static_cast<std::ptrdiff_t>(t[2]));
    };
    origin_ = linear({2 * pw.h[0], 2 * pw.h[1], 2 * pw.h[2]});
    place_.resize(np);
    for (std::size_t h = 0; h < np; ++h) place_[h] = linear(kvec_[h]);
    box_ = std::make_unique<const numkernels::DifferenceBox>(kvec_);
    // Every pair must find its difference: checked once here, so the sums
    // read the box unchecked.
    if (!every_difference_is_known(*box_, indg2_, pw.G2PLW.size(), pw.h)) missing_difference();
    th_ = step_at_differences(pw, spheres);
}

cplx StepProduct::step_at(std::size_t box) const {
    const int k = indg2_[box];
    return k >= 0 && static_cast<std::size_t>(k) < th_.size() ? th_[static_cast<std::size_t>(k)] : cplx{};
}

const StepProduct::PairTable& StepProduct::pair_table() const {
    if (pairs_) return *pairs_;
    auto t = std::make_unique<PairTable>();
    t->step.resize(2 * indg2_.size());
    for (std::size_t box = 0; box < indg2_.size(); ++box) {
        const cplx v = step_at(box);
        t->step[2 * box] = v.real();
        t->step[2 * box + 1] = v.imag();
    }
    // Runs of consecutive offsets (a line of the set along the first axis)
    // of four or more are cut into fours, shorter runs left over.
    const std::size_t np = waves();
    std::vector<std::size_t>& order = t->order;
    order.resize(np);
    for (std::size_t g = 0; g < np; ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return place_[a] < place_[b]; });
    for (std::size_t start = 0; start < np;) {
        std::size_t end = start + 1;
        while (end < np && place_[order[end]] == place_[order[end - 1]] + 1) ++end;
        if (end - start >= 4) {
            // A run not a multiple of four ends with a four overlapping the
            // one before it: those rows are summed twice, to the same bits.
            for (std::size_t g = start; g + 4 <= end; g += 4) t->quads.push_back(g);
            if ((end - start) % 4 != 0) t->quads.push_back(end - 4);
        } else {
            for (std::size_t g = start; g < end; ++g) t->rest.push_back(order[g]);
        }
        start = end;
    }
    pairs_ = std::move(t);
    return *pairs_;
}

bool StepProduct::built_from(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres) const {
    if (static_cast<std::size_t>(std::max(pw.NPLW + 1, 0)) != kvec_.size() || pw.KVEC.size() < kvec_.size()) return false;
    if (pw.h != h_ || pw.INDG2.size() != indg2_.size() || pw.G2PLW.size() != g2plw_.size()) return false;
    if (stamp_ != 0 && pw.stamp.value == stamp_) return same_spheres(spheres, spheres_);
    return pw.h == h_ && std::equal(kvec_.begin(), kvec_.end(), pw.KVEC.begin()) && pw.INDG2 == indg2_ &&
           same_bits(pw.G2PLW, g2plw_) && same_spheres(spheres, spheres_);
}

void StepProduct::apply(std::span<const cplx> v, std::size_t channels, std::span<cplx> out, Width width) const {
    const std::size_t np = waves();
    if (v.size() != np * channels || out.size() != np * channels)
        engine::stop_in("FULLPOT_AUX2", {"The potential does not fit the plane-wave set."});
    const PairTable& p = pair_table();
    const Rows t{p.step.data(), place_, origin_};
    const SplitPotential f = split(v);
    const bool wide = width == Width::widest;
    switch (channels) {
        case 1: sum_all<1>(t, p.quads, p.rest, p.order, wide, f, out); break;
        case 2: sum_all<2>(t, p.quads, p.rest, p.order, wide, f, out); break;
        case 4: sum_all<4>(t, p.quads, p.rest, p.order, wide, f, out); break;
        default: engine::stop_in("FULLPOT_AUX2", {"The potential has " + std::to_string(channels) + " spin channels; 1, 2 or 4 expected."});
    }
}

WaveImages::WaveImages() {
    static std::atomic<std::uint64_t> made{0};
    serial_ = ++made;
}

StepProduct::~StepProduct() = default;

namespace {

// Rounding of a symmetric input, relative to its largest value: far above
// what the transforms of a symmetrised density leave, far below any real
// breaking of the symmetry.
constexpr double symmetry_tolerance = 1e-12;

// Each wave's representative (the lowest index of its star) and the phase
// f_g that takes a symmetric function's value there to the wave; empty when
// the images leave the list or do not form the stars of a group.  A star
// whose phases disagree (f_g ≠ phase(g, op) f_image for some operation)
// holds only functions that vanish on it: it is marked so.

WaveStars stars_of(const WaveImages& im, std::size_t np) {
    WaveStars s;
    const int ops = im.operations();
    s.rep.resize(np);
    s.factor.assign(np, cplx(1.0, 0.0));
    s.vanishes.assign(np, 0);
    for (std::size_t g = 0; g < np; ++g) {
        std::size_t best = g;
        int by = 0;
        for (int op = 1; op <= ops; ++op) {
            const int m = im.image(static_cast<int>(g), op);
            if (m < 0 || static_cast<std::size_t>(m) >= np) return {};
            if (static_cast<std::size_t>(m) < best) best = static_cast<std::size_t>(m), by = op;
        }
        s.rep[g] = best;
        if (by == 0) s.firsts.push_back(g);
        else s.factor[g] = im.phase(static_cast<int>(g), by);
    }
    for (std::size_t g = 0; g < np; ++g)
        if (s.rep[s.rep[g]] != s.rep[g]) return {};
    for (std::size_t g = 0; g < np; ++g)
        for (int op = 1; op <= ops; ++op) {
            const std::size_t m = static_cast<std::size_t>(im.image(static_cast<int>(g), op));
            if (s.rep[m] != s.rep[g]) return {};
            if (std::norm(s.factor[g] - im.phase(static_cast<int>(g), op) * s.factor[m]) > 1e-24) s.vanishes[s.rep[g]] = 1;
        }
    return s;
}

// Every function f(g) = f_g f(rep), and 0 on the stars that vanish, to the
// tolerance: then f(g) = phase(g, op) f(image(g, op)) for every operation.
// `stride` apart, `count` functions side by side.
bool keeps_symmetry(const WaveStars& s, const cplx* f, std::size_t stride, std::size_t count) {
    const std::size_t np = s.rep.size();
    for (std::size_t c = 0; c < count; ++c) {
        double largest = 0.0;
        for (std::size_t g = 0; g < np; ++g) largest = std::max(largest, std::norm(f[g * stride + c]));
        const double tol = symmetry_tolerance * symmetry_tolerance * largest;
        for (std::size_t g = 0; g < np; ++g) {
            const cplx at_rep = f[s.rep[g] * stride + c];
            const double off = s.vanishes[s.rep[g]] ? std::norm(f[g * stride + c])
                                                    : std::norm(f[g * stride + c] - s.factor[g] * at_rep);
            if (!(off <= tol)) return false;
        }
    }
    return true;
}

// Each star's weights at every representative (see WaveStars), each summed
// over the members in the order of h.  Made only when the n × n table is no
// larger than Θ's box the product table holds already.
void weigh_stars(WaveStars& s, const std::vector<double>& ri, const std::vector<std::ptrdiff_t>& place,
                 std::ptrdiff_t origin) {
    const std::size_t n = s.firsts.size(), np = s.rep.size();
    if (n == 0 || n > ri.size() / (2 * n)) return;
    std::vector<std::size_t> star(np);
    for (std::size_t j = 0; j < n; ++j) star[s.firsts[j]] = j;
    s.weights.assign(n * n, cplx(0.0, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        const std::ptrdiff_t base = origin - place[s.firsts[i]];
        cplx* row = s.weights.data() + i * n;
        for (std::size_t h = 0; h < np; ++h) {
            if (s.vanishes[s.rep[h]]) continue;
            const std::size_t box = static_cast<std::size_t>(base + place[h]);
            const double sr = ri[2 * box], si = ri[2 * box + 1];
            const double fr = s.factor[h].real(), fi = s.factor[h].imag();
            cplx& w = row[star[s.rep[h]]];
            w = cplx(w.real() + (sr * fr - si * fi), w.imag() + (sr * fi + si * fr));
        }
    }
}

// The sums at the representatives from the star weights, each over the
// stars in order.  out[firsts[i]·channels + c].
void sum_by_weights(const WaveStars& s, std::span<const cplx> v, std::size_t channels, std::span<cplx> out) {
    const std::size_t n = s.firsts.size();
    std::vector<double> vr(n * channels), vi(n * channels);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t c = 0; c < channels; ++c) {
            vr[j * channels + c] = v[s.firsts[j] * channels + c].real();
            vi[j * channels + c] = v[s.firsts[j] * channels + c].imag();
        }
    for (std::size_t i = 0; i < n; ++i) {
        const cplx* row = s.weights.data() + i * n;
        for (std::size_t c = 0; c < channels; ++c) {
            double re = 0.0, im = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                const double wr = row[j].real(), wi = row[j].imag();
                re += wr * vr[j * channels + c] - wi * vi[j * channels + c];
                im += wr * vi[j * channels + c] + wi * vr[j * channels + c];
            }
            out[s.firsts[i] * channels + c] = cplx(re, im);
        }
    }
}

}  // namespace

const WaveStars* StepProduct::stars_for(std::span<const cplx> v, std::size_t channels, const WaveImages& images) const {
    const std::size_t np = waves();
    if (v.size() != np * channels || images.operations() < 1) return nullptr;
    // The stars depend on the images alone: made once for each set of them.
    if (!stars_ || stars_serial_ != images.serial()) {
        auto made = std::make_unique<WaveStars>(stars_of(images, np));
        if (!made->rep.empty()) weigh_stars(*made, pair_table().step, place_, origin_);
        stars_ = std::move(made);
        stars_serial_ = images.serial();
    }
    const WaveStars& s = *stars_;
    if (s.rep.empty()) return nullptr;
    // Θ(K) on the list (the differences K − 0) turns with the opposite
    // phase of a potential: the integral of e^(iK·r) over the interstitial.
    const auto zero = std::find(kvec_.begin(), kvec_.end(), std::array<int, 3>{0, 0, 0});
    if (zero == kvec_.end()) return nullptr;
    const std::ptrdiff_t base = origin_ - place_[static_cast<std::size_t>(zero - kvec_.begin())];
    std::vector<cplx> step(np);
    for (std::size_t g = 0; g < np; ++g) {
        step[g] = std::conj(step_at(static_cast<std::size_t>(base + place_[g])));
    }
    if (!keeps_symmetry(s, step.data(), 1, 1) || !keeps_symmetry(s, v.data(), channels, channels)) return nullptr;
    return &s;
}

void StepProduct::sum_by_stars(const WaveStars& s, std::span<const cplx> v, std::size_t channels,
                               std::span<cplx> out) const {
    const std::size_t np = waves();
    if (!s.weights.empty() && (channels == 1 || channels == 2 || channels == 4)) {
        sum_by_weights(s, v, channels, out);
    } else {
        const Rows t{pair_table().step.data(), place_, origin_};
        const SplitPotential f = split(v);
        switch (channels) {
            case 1: sum_rows<1, 8>(t, s.firsts, f, out, true); break;
            case 2: sum_rows<2, 4>(t, s.firsts, f, out, true); break;
            case 4: sum_rows<4, 2>(t, s.firsts, f, out, true); break;
            default: engine::stop_in("FULLPOT_AUX2", {"The potential has " + std::to_string(channels) + " spin channels; 1, 2 or 4 expected."});
        }
    }
    for (std::size_t g = 0; g < np; ++g)
        if (s.rep[g] != g)
            for (std::size_t c = 0; c < channels; ++c) out[g * channels + c] = s.factor[g] * out[s.rep[g] * channels + c];
}

bool StepProduct::apply_by_stars(std::span<const cplx> v, std::size_t channels, std::span<cplx> out,
                                 const WaveImages& images) const {
    const std::size_t np = waves();
    const WaveStars* s = out.size() == np * channels ? stars_for(v, channels, images) : nullptr;
    if (!s) return apply(v, channels, out), false;
    sum_by_stars(*s, v, channels, out);
    return true;
}

void StepProduct::apply_on_mesh(std::span<const cplx> v, std::size_t channels, std::span<cplx> out) const {
    const std::size_t np = waves();
    if (v.size() != np * channels || out.size() != np * channels)
        engine::stop_in("FULLPOT_AUX2", {"The potential does not fit the plane-wave set."});
    if (!mesh_) {
        // Θ at every difference of two waves, from the difference box.
        const auto kernel = [this](const numkernels::Triple& d) {
            const std::array<int, 3> span{4 * h_[0] + 1, 4 * h_[1] + 1, 4 * h_[2] + 1};
            const std::ptrdiff_t at = origin_ + d[0] + span[0] * (static_cast<std::ptrdiff_t>(d[1]) + span[1] * static_cast<std::ptrdiff_t>(d[2]));
            return step_at(static_cast<std::size_t>(at));
        };
        auto made = std::make_unique<const numkernels::DifferenceConvolution>(*box_, kernel);
        mesh_places_ = made->places(kvec_);
        mesh_ = std::move(made);
    }
    for (std::size_t c = 0; c < channels; ++c)
        mesh_->apply(mesh_places_, v.data() + c, channels, mesh_places_, out.data() + c, channels);
}

StepProduct::Route StepProduct::multiply(std::span<const cplx> v, std::size_t channels, std::span<cplx> out,
                                         const WaveImages* images) const {
    const std::size_t np = waves();
    // Making the stars visits every wave under every operation, each visit
    // (an image and a phase, often a rotation and a sine) worth some ten
    // terms of the sums: for a supercell's large group more than the box
    // products they would save.  The stars are kept with the images, which
    // a run keeps between iterations, so they serve at least the three
    // products of an iteration (the potential and the two energy terms).
    const double box = box_->cost();
    const bool stars_worth = images && ((stars_ && stars_serial_ == images->serial()) ||
                                        10.0 * static_cast<double>(images->operations()) * static_cast<double>(np) <= 3.0 * box);
    const WaveStars* s = stars_worth && out.size() == np * channels ? stars_for(v, channels, *images) : nullptr;
    if (s && !s->weights.empty()) {
        sum_by_stars(*s, v, channels, out);
        return Route::star_weights;
    }
    const double rows = static_cast<double>(s ? s->firsts.size() : np);
    if (rows * static_cast<double>(np) > box) {
        apply_on_mesh(v, channels, out);
        return Route::mesh;
    }
    if (s) {
        sum_by_stars(*s, v, channels, out);
        return Route::star_rows;
    }
    apply(v, channels, out);
    return Route::pair_sums;
}

std::size_t StepProduct::bytes() const {
    std::size_t b = sizeof(cplx) * th_.size() + sizeof(std::ptrdiff_t) * place_.size() + sizeof(std::size_t) * mesh_places_.size() +
                    sizeof(int) * indg2_.size() + sizeof(lattice::Vec3) * g2plw_.size() +
                    sizeof(std::array<int, 3>) * kvec_.size() + box_->bytes();
    if (pairs_)
        b += sizeof(double) * pairs_->step.size() +
             sizeof(std::size_t) * (pairs_->order.size() + pairs_->quads.size() + pairs_->rest.size());
    if (stars_) b += sizeof(cplx) * (stars_->weights.size() + stars_->factor.size()) + 2 * sizeof(std::size_t) * stars_->rep.size();
    if (mesh_) b += mesh_->bytes();
    return b;
}

bool StepProduct::stars_weighed() const { return stars_ && !stars_->weights.empty(); }

void StepProductCache::account() {
    held_.hold(table_ ? engine::MemoryBook::megabytes(static_cast<double>(table_->bytes())) : 0.0, "FULLPOT_AUX2");
}

const StepProduct& StepProductCache::table_for(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres) {
    if (!table_ || !table_->built_from(pw, spheres)) {
        table_.reset();
        table_ = std::make_unique<StepProduct>(pw, spheres);
        ++builds_;
    }
    return *table_;
}

}  // namespace potential
