#include "potential/step_product.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <array>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace potential {

namespace {

[[noreturn]] void missing_difference() {
    engine::stop_in("FULLPOT_AUX2", {"A difference of two plane waves is missing from the difference set."});
}

bool same_spheres(const scfsetup::SphereSet& a, const scfsetup::SphereSet& b) {
    return a.par == b.par && a.vcell == b.vcell && a.tau == b.tau && a.smt == b.smt;
}

// The potential of wave h, channel c, as the two factors the complex product
// needs: (vr, vr) and (−vi, vi).  With a step value s = (sr, si) and its
// swap (si, sr), s·(vr, vr) + swap(s)·(−vi, vi) is (sr vr − si vi, si vr +
// sr vi): every rounding the same as the complex product's written out.
struct Factors {
    std::vector<double> real_pair, imag_pair;  // two doubles per (h, c)
};

Factors factors_of(std::span<const cplx> v) {
    Factors f;
    f.real_pair.resize(2 * v.size());
    f.imag_pair.resize(2 * v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        f.real_pair[2 * k] = f.real_pair[2 * k + 1] = v[k].real();
        f.imag_pair[2 * k] = -v[k].imag();
        f.imag_pair[2 * k + 1] = v[k].imag();
    }
    return f;
}

// R rows side by side over every h in order: their sums are independent, so
// they overlap in the pipeline, and rows neighbouring in the box share the
// cache lines of their look-ups.  sums[r·C + c] receives row r, channel c.
template <std::size_t C, std::size_t R>
void sum_rows(const cplx* step_in_box, const std::ptrdiff_t* place, std::size_t np, const Factors& f,
              const std::array<std::ptrdiff_t, R>& base, cplx* sums) {
    const double* table = reinterpret_cast<const double*>(step_in_box);
    const double* vr = f.real_pair.data();
    const double* vi = f.imag_pair.data();
#if defined(__SSE2__)
    __m128d acc[R * C];
    for (__m128d& a : acc) a = _mm_setzero_pd();
    for (std::size_t h = 0; h < np; ++h) {
        const std::ptrdiff_t ph = place[h];
        __m128d fr[C], fi[C];
        for (std::size_t c = 0; c < C; ++c) {
            fr[c] = _mm_loadu_pd(vr + 2 * (h * C + c));
            fi[c] = _mm_loadu_pd(vi + 2 * (h * C + c));
        }
        for (std::size_t r = 0; r < R; ++r) {
            const __m128d s = _mm_loadu_pd(table + 2 * (base[r] + ph));
            const __m128d swapped = _mm_shuffle_pd(s, s, 1);
            for (std::size_t c = 0; c < C; ++c)
                acc[r * C + c] = _mm_add_pd(acc[r * C + c], _mm_add_pd(_mm_mul_pd(s, fr[c]), _mm_mul_pd(swapped, fi[c])));
        }
    }
    for (std::size_t k = 0; k < R * C; ++k) {
        alignas(16) double pair[2];
        _mm_store_pd(pair, acc[k]);
        sums[k] = cplx(pair[0], pair[1]);
    }
#else
    std::array<double, R * C> re{}, im{};
    for (std::size_t h = 0; h < np; ++h) {
        const std::ptrdiff_t ph = place[h];
        for (std::size_t r = 0; r < R; ++r) {
            const double sr = table[2 * (base[r] + ph)], si = table[2 * (base[r] + ph) + 1];
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t k = 2 * (h * C + c);
                re[r * C + c] += sr * vr[k] + si * vi[k];
                im[r * C + c] += si * vr[k + 1] + sr * vi[k + 1];
            }
        }
    }
    for (std::size_t k = 0; k < R * C; ++k) sums[k] = cplx(re[k], im[k]);
#endif
}

template <std::size_t C, std::size_t R>
void sum_all_rows(const std::vector<cplx>& step_in_box, const std::vector<std::ptrdiff_t>& place,
                  const std::vector<std::size_t>& order, std::ptrdiff_t origin, std::span<const cplx> v,
                  std::span<cplx> out) {
    const std::size_t np = place.size();
    const Factors f = factors_of(v);
    std::array<cplx, R * C> sums{};
    for (std::size_t g0 = 0; g0 < np; g0 += R) {
        const std::size_t nrow = std::min(R, np - g0);
        // A short last group repeats its last row; the copies are dropped.
        std::array<std::ptrdiff_t, R> base{};
        for (std::size_t r = 0; r < R; ++r) base[r] = origin - place[order[g0 + std::min(r, nrow - 1)]];
        sum_rows<C, R>(step_in_box.data(), place.data(), np, f, base, sums.data());
        for (std::size_t r = 0; r < nrow; ++r)
            for (std::size_t c = 0; c < C; ++c) out[order[g0 + r] * C + c] = sums[r * C + c];
    }
}

}  // namespace

StepProduct::StepProduct(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres)
    : h_(pw.h), indg2_(pw.INDG2), g2plw_(pw.G2PLW), spheres_(spheres) {
    const std::size_t np = static_cast<std::size_t>(std::max(pw.NPLW + 1, 0));
    if (pw.KVEC.size() < np) engine::stop_in("FULLPOT_AUX2", {"The plane-wave set holds fewer triples than waves."});
    kvec_.assign(pw.KVEC.begin(), pw.KVEC.begin() + static_cast<std::ptrdiff_t>(np));
    const std::vector<cplx> th = scfsetup::MAKEPLW_WINT(spheres, pw.G2PLW);
    // The difference-box position is linear in the triple, so it splits into
    // a part of K(h) and a part of K(g), each taken once per wave.
    const std::array<int, 3> span{4 * pw.h[0] + 1, 4 * pw.h[1] + 1, 4 * pw.h[2] + 1};
    const auto linear = [&](const std::array<int, 3>& t) {
        return static_cast<std::ptrdiff_t>(t[0]) +
               span[0] * (static_cast<std::ptrdiff_t>(t[1]) + span[1] * static_cast<std::ptrdiff_t>(t[2]));
    };
    origin_ = linear({2 * pw.h[0], 2 * pw.h[1], 2 * pw.h[2]});
    place_.resize(np);
    for (std::size_t h = 0; h < np; ++h) place_[h] = linear(kvec_[h]);
    // Θ over the difference box, so one look-up finds it.
    const std::ptrdiff_t boxes = static_cast<std::ptrdiff_t>(indg2_.size());
    step_in_box_.assign(indg2_.size(), cplx{});
    for (std::size_t box = 0; box < indg2_.size(); ++box) {
        const int k = indg2_[box];
        if (k >= 0 && static_cast<std::size_t>(k) < th.size()) step_in_box_[box] = th[static_cast<std::size_t>(k)];
    }
    // Every pair must find its difference: checked once here, so the sums
    // read the box unchecked.
    for (std::size_t g = 0; g < np; ++g) {
        const std::ptrdiff_t base = origin_ - place_[g];
        for (std::size_t h = 0; h < np; ++h) {
            const std::ptrdiff_t box = base + place_[h];
            if (box < 0 || box >= boxes) missing_difference();
            const int k = indg2_[static_cast<std::size_t>(box)];
            if (k < 0 || static_cast<std::size_t>(k) >= th.size()) missing_difference();
        }
    }
    // Rows taken together are neighbours in the box, so their look-ups for
    // one h share cache lines.
    order_.resize(np);
    for (std::size_t g = 0; g < np; ++g) order_[g] = g;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return place_[a] < place_[b]; });
}

bool StepProduct::built_from(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& spheres) const {
    if (static_cast<std::size_t>(std::max(pw.NPLW + 1, 0)) != kvec_.size() || pw.KVEC.size() < kvec_.size()) return false;
    return pw.h == h_ && std::equal(kvec_.begin(), kvec_.end(), pw.KVEC.begin()) && pw.INDG2 == indg2_ &&
           pw.G2PLW == g2plw_ && same_spheres(spheres, spheres_);
}

void StepProduct::apply(std::span<const cplx> v, std::size_t channels, std::span<cplx> out) const {
    const std::size_t np = waves();
    if (v.size() != np * channels || out.size() != np * channels)
        engine::stop_in("FULLPOT_AUX2", {"The potential does not fit the plane-wave set."});
    switch (channels) {
        case 1: sum_all_rows<1, 8>(step_in_box_, place_, order_, origin_, v, out); break;
        case 2: sum_all_rows<2, 4>(step_in_box_, place_, order_, origin_, v, out); break;
        case 4: sum_all_rows<4, 2>(step_in_box_, place_, order_, origin_, v, out); break;
        default: engine::stop_in("FULLPOT_AUX2", {"The potential has " + std::to_string(channels) + " spin channels; 1, 2 or 4 expected."});
    }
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
