#include "potential/sphere_xc.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/vector_extensions.h"
#include "harmonics/ylm.h"
#include "potential/sphere_gradients.h"
#include "point_values.h"
#include "shell_xc_memo.h"
#include "radial/quadrature.h"
#include "xc/functionals.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace potential {

using density::cplx;

AngularMesh angular_mesh(int n) {
    std::vector<double> x(static_cast<std::size_t>(n)), w(x.size());
    radial::Genleg(n, x, w, 0);
    AngularMesh m;
    const double dphi = 2.0 * 3.141592653589793 / n;
    for (int k = 0; k < n; ++k) {
        const double ct = x[static_cast<std::size_t>(k)], st = std::sqrt(1.0 - ct * ct);
        for (int j = 0; j < n; ++j) {
            const double phi = j * dphi;
            m.dir.push_back({st * std::cos(phi), st * std::sin(phi), ct});
            m.weight.push_back(w[static_cast<std::size_t>(k)] * dphi);
        }
    }
    return m;
}

namespace {

// i^l Y_lm of every direction of a mesh, (lm, point).
std::vector<cplx> harmonics_on(const AngularMesh& m, int lmax) {
    const std::size_t nlm = static_cast<std::size_t>((lmax + 1) * (lmax + 1));
    std::vector<cplx> yl(nlm * m.dir.size());
    for (std::size_t p = 0; p < m.dir.size(); ++p) {
        std::span<cplx> y(yl.data() + nlm * p, nlm);
        harmonics::LIB_YLM(m.dir[p][0], m.dir[p][1], m.dir[p][2], lmax, y);
        for (int l = 0; l <= lmax; ++l)
            for (int mm = -l; mm <= l; ++mm) y[static_cast<std::size_t>(l * l + l + mm)] *= density::i_power(l);
    }
    return yl;
}

// The harmonics of the allowed components on one mesh in the two orders the
// loops of a shell walk: by component, directions consecutive, for the
// synthesis; by direction, components consecutive, for the projection, which
// adds w v conj(y) as the pair (Re y, -Im y).  Both rows are padded with
// zeros to whole register blocks; the padding's results are never read.
struct RealShellTables {
    static constexpr std::size_t block = 8;  // doubles summed side by side
    std::size_t npts = 0, nused = 0;
    std::size_t pt_stride = 0;    // npts rounded up to a block
    std::size_t pair_stride = 0;  // 2 nused rounded up to a block
    std::vector<double> yre, yim;  // [k * pt_stride + pt]
    std::vector<double> yconj;     // [pt * pair_stride + 2 k], [... + 1]: Re y, -Im y
};

// The two spin densities the functional sees: split along the local moment
// for a spin-polarised functional, halves of the total otherwise.  A
// synthesised density can dip below zero between mesh points or in the
// tail; the functional sees no density there.
void set_spin_densities(xc::SpinDensities& point, double nd, double mag, int lsd) {
    if (lsd == 1) {
        point.rho_up = (nd + mag) / 2.0;
        point.rho_dn = (nd - mag) / 2.0;
    } else {
        point.rho_up = point.rho_dn = nd / 2.0;
    }
    if (point.rho_up < 0.0) point.rho_up = 0.0;
    if (point.rho_dn < 0.0) point.rho_dn = 0.0;
}

std::size_t whole_blocks(std::size_t n) {
    return (n + RealShellTables::block - 1) / RealShellTables::block * RealShellTables::block;
}

RealShellTables real_shell_tables(const std::vector<cplx>& ytab, std::size_t nlm, std::size_t npts,
                                  const std::vector<std::size_t>& used_lm) {
    RealShellTables t;
    t.npts = npts;
    t.nused = used_lm.size();
    t.pt_stride = whole_blocks(npts);
    t.pair_stride = whole_blocks(2 * t.nused);
    t.yre.assign(t.nused * t.pt_stride, 0.0);
    t.yim.assign(t.nused * t.pt_stride, 0.0);
    t.yconj.assign(npts * t.pair_stride, 0.0);
    for (std::size_t pt = 0; pt < npts; ++pt)
        for (std::size_t k = 0; k < t.nused; ++k) {
            const cplx y = ytab[nlm * pt + used_lm[k]];
            t.yre[k * t.pt_stride + pt] = y.real();
            t.yim[k * t.pt_stride + pt] = y.imag();
            t.yconj[pt * t.pair_stride + 2 * k] = y.real();
            t.yconj[pt * t.pair_stride + 2 * k + 1] = -y.imag();
        }
    return t;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SORVANE_SPHERE_XC_AVX 1

// The two sums below four lanes wide: the same operations on every lane and
// no fused multiply-add, so the same bits as the two-lane forms.
__attribute__((target("avx"))) void synthesise_block_rows_avx(const RealShellTables& t, const double* rr,
                                                              const double* ri, double* v) {
    const std::size_t st = t.pt_stride, nk = t.nused;
    for (std::size_t p0 = 0; p0 < st; p0 += RealShellTables::block) {
        __m256d s0 = _mm256_setzero_pd(), s1 = s0;
        for (std::size_t k = 0; k < nk; ++k) {
            const double* yr = t.yre.data() + k * st + p0;
            const double* yi = t.yim.data() + k * st + p0;
            const __m256d a = _mm256_set1_pd(rr[k]), b = _mm256_set1_pd(ri[k]);
            s0 = _mm256_add_pd(s0, _mm256_sub_pd(_mm256_mul_pd(a, _mm256_loadu_pd(yr)), _mm256_mul_pd(b, _mm256_loadu_pd(yi))));
            s1 = _mm256_add_pd(s1, _mm256_sub_pd(_mm256_mul_pd(a, _mm256_loadu_pd(yr + 4)),
                                                 _mm256_mul_pd(b, _mm256_loadu_pd(yi + 4))));
        }
        _mm256_storeu_pd(v + p0, s0);
        _mm256_storeu_pd(v + p0 + 4, s1);
    }
}

// Two blocks of pairs side by side: each lane's sum is one long chain of
// additions over the directions, and four chains in flight hide the
// latency of each.
__attribute__((target("avx"))) void project_block_rows_avx(const RealShellTables& t, const double* x, double* acc) {
    const std::size_t st = t.pair_stride;
    std::size_t j0 = 0;
    for (; j0 + 2 * RealShellTables::block <= st; j0 += 2 * RealShellTables::block) {
        __m256d s0 = _mm256_loadu_pd(acc + j0), s1 = _mm256_loadu_pd(acc + j0 + 4), s2 = _mm256_loadu_pd(acc + j0 + 8),
                s3 = _mm256_loadu_pd(acc + j0 + 12);
        for (std::size_t pt = 0; pt < t.npts; ++pt) {
            const double* yc = t.yconj.data() + pt * st + j0;
            const __m256d w = _mm256_set1_pd(x[pt]);
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(w, _mm256_loadu_pd(yc)));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(w, _mm256_loadu_pd(yc + 4)));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(w, _mm256_loadu_pd(yc + 8)));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(w, _mm256_loadu_pd(yc + 12)));
        }
        _mm256_storeu_pd(acc + j0, s0);
        _mm256_storeu_pd(acc + j0 + 4, s1);
        _mm256_storeu_pd(acc + j0 + 8, s2);
        _mm256_storeu_pd(acc + j0 + 12, s3);
    }
    for (; j0 < st; j0 += RealShellTables::block) {
        __m256d s0 = _mm256_loadu_pd(acc + j0), s1 = _mm256_loadu_pd(acc + j0 + 4);
        for (std::size_t pt = 0; pt < t.npts; ++pt) {
            const double* yc = t.yconj.data() + pt * st + j0;
            const __m256d w = _mm256_set1_pd(x[pt]);
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(w, _mm256_loadu_pd(yc)));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(w, _mm256_loadu_pd(yc + 4)));
        }
        _mm256_storeu_pd(acc + j0, s0);
        _mm256_storeu_pd(acc + j0 + 4, s1);
    }
}
#endif

// v[pt] = sum over k in order of (rr_k yre[k][pt] - ri_k yim[k][pt]), from
// zero, for the padded directions; a block of directions keeps its sums in
// registers across the components.
void synthesise_block_rows(const RealShellTables& t, const double* rr, const double* ri, double* v) {
#if defined(SORVANE_SPHERE_XC_AVX)
    if (kernels::has_avx()) return synthesise_block_rows_avx(t, rr, ri, v);
#endif
    const std::size_t st = t.pt_stride, nk = t.nused;
    for (std::size_t p0 = 0; p0 < st; p0 += RealShellTables::block) {
#if defined(__SSE2__)
        __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        for (std::size_t k = 0; k < nk; ++k) {
            const double* yr = t.yre.data() + k * st + p0;
            const double* yi = t.yim.data() + k * st + p0;
            const __m128d a = _mm_set1_pd(rr[k]), b = _mm_set1_pd(ri[k]);
            s0 = _mm_add_pd(s0, _mm_sub_pd(_mm_mul_pd(a, _mm_loadu_pd(yr)), _mm_mul_pd(b, _mm_loadu_pd(yi))));
            s1 = _mm_add_pd(s1, _mm_sub_pd(_mm_mul_pd(a, _mm_loadu_pd(yr + 2)), _mm_mul_pd(b, _mm_loadu_pd(yi + 2))));
            s2 = _mm_add_pd(s2, _mm_sub_pd(_mm_mul_pd(a, _mm_loadu_pd(yr + 4)), _mm_mul_pd(b, _mm_loadu_pd(yi + 4))));
            s3 = _mm_add_pd(s3, _mm_sub_pd(_mm_mul_pd(a, _mm_loadu_pd(yr + 6)), _mm_mul_pd(b, _mm_loadu_pd(yi + 6))));
        }
        _mm_storeu_pd(v + p0, s0);
        _mm_storeu_pd(v + p0 + 2, s1);
        _mm_storeu_pd(v + p0 + 4, s2);
        _mm_storeu_pd(v + p0 + 6, s3);
#else
        double s[RealShellTables::block] = {};
        for (std::size_t k = 0; k < nk; ++k)
            for (std::size_t j = 0; j < RealShellTables::block; ++j)
                s[j] += rr[k] * t.yre[k * st + p0 + j] - ri[k] * t.yim[k * st + p0 + j];
        for (std::size_t j = 0; j < RealShellTables::block; ++j) v[p0 + j] = s[j];
#endif
    }
}

// acc[j] += x[pt] yconj[pt][j], directions in mesh order, for the padded
// pairs; a block of pairs keeps its sums in registers across the directions.
void project_block_rows(const RealShellTables& t, const double* x, double* acc) {
#if defined(SORVANE_SPHERE_XC_AVX)
    if (kernels::has_avx()) return project_block_rows_avx(t, x, acc);
#endif
    const std::size_t st = t.pair_stride;
    for (std::size_t j0 = 0; j0 < st; j0 += RealShellTables::block) {
#if defined(__SSE2__)
        __m128d s0 = _mm_loadu_pd(acc + j0), s1 = _mm_loadu_pd(acc + j0 + 2), s2 = _mm_loadu_pd(acc + j0 + 4),
                s3 = _mm_loadu_pd(acc + j0 + 6);
        for (std::size_t pt = 0; pt < t.npts; ++pt) {
            const double* yc = t.yconj.data() + pt * st + j0;
            const __m128d w = _mm_set1_pd(x[pt]);
            s0 = _mm_add_pd(s0, _mm_mul_pd(w, _mm_loadu_pd(yc)));
            s1 = _mm_add_pd(s1, _mm_mul_pd(w, _mm_loadu_pd(yc + 2)));
            s2 = _mm_add_pd(s2, _mm_mul_pd(w, _mm_loadu_pd(yc + 4)));
            s3 = _mm_add_pd(s3, _mm_mul_pd(w, _mm_loadu_pd(yc + 6)));
        }
        _mm_storeu_pd(acc + j0, s0);
        _mm_storeu_pd(acc + j0 + 2, s1);
        _mm_storeu_pd(acc + j0 + 4, s2);
        _mm_storeu_pd(acc + j0 + 6, s3);
#else
        for (std::size_t pt = 0; pt < t.npts; ++pt)
            for (std::size_t j = 0; j < RealShellTables::block; ++j) acc[j0 + j] += x[pt] * t.yconj[pt * st + j0 + j];
#endif
    }
}

// One atom without off-diagonal spin blocks or gradients: only the real
// parts of the two synthesised diagonal densities matter, and the value
// projected back is real.  Each shell synthesises the densities of all
// directions first, evaluates the functional point by point, then adds the
// weighted values onto the components; every sum takes its terms in the
// order of the direction-by-direction form (components in lm order for a
// density, directions in mesh order for a component), so the results are
// those of that form to the last bit.
// NS spin channels, fixed at compile time: the loops over them unroll.
// The radial shells first to last: each shell's potential is its own, and
// what one shell keeps for the next (the directions' partners) only saves
// evaluations, so runs of shells may go side by side.
template <int NS>
void real_sphere_atom(const SphereXcInputs& in, const density::DensityArrays& d, density::PotentialArrays& p, int mode,
                      int a, int first, int last, const AngularMesh& mesh, const RealShellTables& tab,
                      const std::vector<int>& used_c, ShellXcMemo& memo) {
    const std::size_t npts = tab.npts, nused = tab.nused, nspin = NS;
    const std::size_t N = nspin - 1;
    const std::size_t st = tab.pt_stride;
    std::vector<double> dens(nspin * st), wv(nspin * npts), acc(tab.pair_stride), rr(nused), ri(nused);
    xc::SpinDensities point;
    // The directions the site symmetry relates repeat their pair from shell
    // to shell: each direction remembers the earlier one of its shell whose
    // pair it matched last, and takes that one's values while the bits still
    // agree; otherwise the memo decides.  Either way the values are those of
    // the pair itself.
    constexpr std::uint32_t no_partner = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> partner(npts, no_partner);
    std::vector<std::uint64_t> key_up(npts), key_dn(npts);
    std::vector<double> value_1(npts), value_n(npts);
    for (int i = first; i <= last; ++i) {
        memo.next_shell();
        for (std::size_t s = 0; s < nspin; ++s) {
            for (std::size_t k = 0; k < nused; ++k) {
                const cplx r = d.RHO_MT(i, used_c[k], a, static_cast<int>(s), 0);
                rr[k] = r.real();
                ri[k] = r.imag();
            }
            synthesise_block_rows(tab, rr.data(), ri.data(), dens.data() + s * st);
        }
        for (std::size_t pt = 0; pt < npts; ++pt) {
            const double d0 = dens[pt], dN = dens[N * st + pt];
            const double nd = (d0 + dN) * NS / 2.0;
            const double delta = d0 - dN;
            const double mag = std::fabs(delta);
            const bool magnetic = mag > 1e-14;
            const double e1 = magnetic ? delta / mag : 0.0;
            set_spin_densities(point, nd, mag, in.LSD);
            const std::uint64_t ku = std::bit_cast<std::uint64_t>(point.rho_up);
            const std::uint64_t kd = std::bit_cast<std::uint64_t>(point.rho_dn);
            key_up[pt] = ku;
            key_dn[pt] = kd;
            double u1 = 0.0, un = 0.0;
            const std::uint32_t q = partner[pt];
            if (q != no_partner && key_up[q] == ku && key_dn[q] == kd) {
                u1 = value_1[q];
                un = value_n[q];
            } else {
                std::uint32_t first = 0;
                const xc::XcValues v = memo.value(point.rho_up, point.rho_dn, [&] { return xc::EXCVXC(point, in.ILDA, 0); },
                                                  static_cast<std::uint32_t>(pt), first);
                partner[pt] = first != pt ? first : no_partner;
                u1 = mode == 1 ? v.vxc_up : v.exc_up;
                double u2 = mode == 1 ? v.vxc_dn : v.exc_dn;
                if (in.LSD == 0) u1 = u2 = (u1 + u2) / 2.0;
                un = NS == 2 ? u2 : u1;
            }
            value_1[pt] = u1;
            value_n[pt] = un;
            const double w = mesh.weight[pt];
            for (std::size_t s = 0; s < nspin; ++s) {
                const double g = s == 0 ? 1.0 : -1.0;
                wv[s * npts + pt] = w * ((u1 + un) / 2.0 + (magnetic ? g * e1 * (u1 - un) / 2.0 : 0.0));
            }
        }
        for (std::size_t s = 0; s < nspin; ++s) {
            for (std::size_t k = 0; k < nused; ++k) {
                const cplx v = p.V_MT(i, used_c[k], a, static_cast<int>(s), 0);
                acc[2 * k] = v.real();
                acc[2 * k + 1] = v.imag();
            }
            project_block_rows(tab, wv.data() + s * npts, acc.data());
            for (std::size_t k = 0; k < nused; ++k)
                p.V_MT(i, used_c[k], a, static_cast<int>(s), 0) = cplx{acc[2 * k], acc[2 * k + 1]};
        }
    }
}

// The density of the allowed components on every direction of a run of
// radial points, and the projection of the weighted values back onto those
// components: each one matrix product per run, (spin-block, point) rows
// against the harmonics of the mesh.
class RunProducts {
public:
    void start(const density::SphereField& rho, int atom, const std::vector<int>& used_c,
               const std::vector<std::size_t>& used_lm, const std::vector<cplx>& ytab, std::size_t nlm, int first,
               int count, int directions) {
        first_ = first;
        count_ = count;
        nsb_ = static_cast<std::size_t>(rho.nspin() * rho.norbs());
        nspin_ = rho.nspin();
        nused_ = used_c.size();
        directions_ = static_cast<std::size_t>(directions);
        rows_ = nsb_ * static_cast<std::size_t>(count);
        yu_.resize(nused_ * directions_);
        for (std::size_t pt = 0; pt < directions_; ++pt)
            for (std::size_t k = 0; k < nused_; ++k) yu_[k + nused_ * pt] = ytab[used_lm[k] + nlm * pt];
        std::vector<cplx> e(nused_ * rows_);
        for (int ii = 0; ii < count; ++ii)
            for (int b = 0; b < rho.norbs(); ++b)
                for (int s = 0; s < rho.nspin(); ++s)
                    for (std::size_t k = 0; k < nused_; ++k)
                        e[k + nused_ * row(first + ii, s, b)] = rho(first + ii, used_c[k], atom, s, b);
        density_.resize(rows_ * directions_);
        weighted_.assign(rows_ * directions_, cplx{});
        // The product (row, direction), stored by row with the directions
        // one after the other, as the shell's loop walks them.  (The product
        // taken the other way round, harmonics' transpose times expansions,
        // would store so at once, but its sums round differently.)
        const cplx one = 1.0, zero = 0.0;
        product_.resize(rows_ * directions_);
        cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, static_cast<int>(rows_), directions, static_cast<int>(nused_),
                    &one, e.data(), static_cast<int>(nused_), yu_.data(), static_cast<int>(nused_), &zero, product_.data(),
                    static_cast<int>(rows_));
        for (std::size_t r = 0; r < rows_; ++r) {
            cplx* to = density_.data() + directions_ * r;
            for (std::size_t pt = 0; pt < directions_; ++pt) to[pt] = product_[r + rows_ * pt];
        }
    }
    bool last(int i) const { return i == first_ + count_ - 1; }
    bool holds(int i) const { return count_ > 0 && i >= first_ && i < first_ + count_; }
    // Holds no point: for another atom.
    void next_atom() { count_ = 0; }
    cplx density(int i, std::size_t pt, int s, int b) const { return density_[pt + directions_ * row(i, s, b)]; }
    void set_weighted(int i, std::size_t pt, int s, int b, cplx v) { weighted_[pt + directions_ * row(i, s, b)] = v; }
    // Adds the projections of the run's weighted values to pot.
    void project(density::SphereField& pot, int atom, const std::vector<int>& used_c) const {
        std::vector<cplx> proj(rows_ * nused_);
        const cplx one = 1.0, zero = 0.0;
        cblas_zgemm(CblasColMajor, CblasTrans, CblasConjTrans, static_cast<int>(rows_), static_cast<int>(nused_),
                    static_cast<int>(directions_), &one, weighted_.data(), static_cast<int>(directions_), yu_.data(),
                    static_cast<int>(nused_), &zero, proj.data(), static_cast<int>(rows_));
        for (int ii = 0; ii < count_; ++ii)
            for (int b = 0; b < pot.norbs(); ++b)
                for (int s = 0; s < pot.nspin(); ++s)
                    for (std::size_t k = 0; k < nused_; ++k)
                        pot(first_ + ii, used_c[k], atom, s, b) += proj[row(first_ + ii, s, b) + rows_ * k];
    }

private:
    std::size_t row(int i, int s, int b) const {
        return static_cast<std::size_t>(s + nspin_ * b) + nsb_ * static_cast<std::size_t>(i - first_);
    }
    int first_ = 0, count_ = 0, nspin_ = 1;
    std::size_t nsb_ = 1, nused_ = 0, directions_ = 0, rows_ = 0;
    std::vector<cplx> yu_, density_, weighted_;  // (component, direction); (direction, row) twice
    std::vector<cplx> product_;                  // (row, direction)
};

// What one atom of a group brings to the shell loop: its components, its
// derivatives and their values and products on a run of radial points.
struct GroupAtom {
    int atom = 0;
    std::vector<std::size_t> used_lm;
    std::vector<int> used_c;
    DensityDerivatives der;
    OccurringHarmonics kept;
    DerivativeValues values;
    RunProducts products;
};

// With the unpolarised PBE correction the atoms of one sort go through the
// radial shells together, two at a time: atoms the space group relates give
// many of the same keys of the functional bit for bit at the same radius (an
// operation that takes one site to the other and the direction mesh onto
// itself, a mirror in z = 0 say, carries a direction's density and
// invariants onto another direction's at the other atom), and the shell's
// tables then evaluate each once for both.  Each atom's potential is its own sum, so the
// order in which the atoms go does not change a bit of it.
constexpr std::size_t kGroup = 2;

}  // namespace

// Made on first use for each l cut and set of components; the entries stay
// where they are, so references to them live as long as the tables.
class SphereXcTables {
public:
    struct Real {
        int L = 0;
        std::vector<std::size_t> used_lm;
        AngularMesh mesh;
        RealShellTables tab;
    };
    struct General {
        int L = 0, f = 0;
        AngularMesh set1, set2;
        std::vector<cplx> y1, y2;
    };
    const Real& real(int L, const std::vector<std::size_t>& used_lm) {
        for (const auto& e : real_)
            if (e->L == L && e->used_lm == used_lm) return *e;
        auto e = std::make_unique<Real>();
        e->L = L;
        e->used_lm = used_lm;
        e->mesh = angular_mesh(2 * L + 3);
        const std::size_t nlm = static_cast<std::size_t>((L + 1) * (L + 1));
        e->tab = real_shell_tables(harmonics_on(e->mesh, L), nlm, e->mesh.dir.size(), used_lm);
        real_.push_back(std::move(e));
        return *real_.back();
    }
    // Near the nucleus the density is nearly spherical: the smaller mesh
    // set1; set2 has f times the nodes (f = 1: the same mesh).
    const General& general(int L, int f) {
        for (const auto& e : general_)
            if (e->L == L && e->f == f) return *e;
        auto e = std::make_unique<General>();
        e->L = L;
        e->f = f;
        const int n1 = 2 * L + 3;
        e->set1 = angular_mesh(n1);
        e->set2 = f == 1 ? e->set1 : angular_mesh(n1 * f);
        e->y1 = harmonics_on(e->set1, L);
        e->y2 = f == 1 ? e->y1 : harmonics_on(e->set2, L);
        general_.push_back(std::move(e));
        return *general_.back();
    }

    // The room of the atoms of a group, kept from call to call: fresh pages for every potential and energy cost more
    // than the sums they hold.  Each call charges the book with what it
    // uses of it.
    std::vector<GroupAtom>& group_room() {
        if (group_room_.size() < kGroup) group_room_.resize(kGroup);
        return group_room_;
    }

private:
    std::vector<std::unique_ptr<Real>> real_;
    std::vector<std::unique_ptr<General>> general_;
    std::vector<GroupAtom> group_room_;
};

std::shared_ptr<SphereXcTables> make_sphere_xc_tables() { return std::make_shared<SphereXcTables>(); }

namespace {

// The components the site symmetry allows at atom a, in lm order (their lm
// and their component index): the sums skip the others, which are zero.
void allowed_components(const density::SiteComponents& comps, int a, std::size_t nlm, std::vector<std::size_t>& used_lm,
                        std::vector<int>& used_c) {
    used_lm.clear();
    used_c.clear();
    for (std::size_t lm = 0; lm < nlm; ++lm) {
        const int c = comps.component(static_cast<int>(lm) + 1, a);
        if (c < 0) continue;
        used_lm.push_back(lm);
        used_c.push_back(c);
    }
}

// One spin block and no gradients: each atom's potential is a sum over its
// own density alone, and each radial shell's over the density of that
// shell, so runs of shells of the atoms go side by side, each with its own
// memo of the functional's values (a memo only saves evaluations, it never
// changes a value), and every atom's potential is that of the atoms one by
// one.  The runs are fixed, whatever the number of threads: a cell of one
// atom fills the threads too.
constexpr int kShellsARun = 32;
// A direction's evaluation of the local functional (roots, a logarithm),
// in complex products.
constexpr double kEvaluationWork = 100.0;

void real_sphere_atoms(const SphereXcInputs& in, const density::DensityArrays& d, density::PotentialArrays& p, int mode,
                       SphereXcTables& tables) {
    const density::Layout& lay = *in.layout;
    struct Atom {
        int a = 0, n = 0;
        const SphereXcTables::Real* r = nullptr;
        std::vector<int> used_c;
    };
    std::vector<Atom> atoms;
    std::vector<std::size_t> used_lm;
    double products = 0.0;
    // The tables are made here, before the atoms run: they are shared.
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)], n = lay.NRAD[static_cast<std::size_t>(t)];
        if (L < 0 || n < 0) continue;
        Atom atom;
        atom.a = a;
        atom.n = n;
        allowed_components(*in.comps, a, static_cast<std::size_t>((L + 1) * (L + 1)), used_lm, atom.used_c);
        const double smt = in.SMT[static_cast<std::size_t>(t)], z = in.ZNUC[static_cast<std::size_t>(t)];
        const double rcut = std::fabs(z) >= 1e-5 ? 0.03 * std::cbrt(z) : 0.0;
        if (rcut > smt) engine::TERMINATE("<VEXCH>:RCUT>SMT NOT ASSUMED");
        atom.r = &tables.real(L, used_lm);
        // Each shell synthesises and projects every spin's density: two
        // real products of the components by the directions.
        products += static_cast<double>(n + 1) * static_cast<double>(lay.NSPIN) *
                        static_cast<double>(atom.r->tab.npts * atom.r->tab.nused) / 2.0 +
                    static_cast<double>(n + 1) * static_cast<double>(atom.r->tab.npts) * kEvaluationWork;
        atoms.push_back(std::move(atom));
    }
    struct Run {
        std::size_t atom;
        int first, last;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        for (int first = 0; first <= atoms[i].n; first += kShellsARun)
            runs.push_back({i, first, std::min(atoms[i].n, first + kShellsARun - 1)});
    const int count = static_cast<int>(runs.size());
    engine::parallel_tasks(count, engine::threads_for_work(products, count), [&](int i, int) {
        const Run& run = runs[static_cast<std::size_t>(i)];
        const Atom& atom = atoms[run.atom];
        ShellXcMemo memo(atom.r->mesh.dir.size());
        if (lay.NSPIN == 1)
            real_sphere_atom<1>(in, d, p, mode, atom.a, run.first, run.last, atom.r->mesh, atom.r->tab, atom.used_c, memo);
        else
            real_sphere_atom<2>(in, d, p, mode, atom.a, run.first, run.last, atom.r->mesh, atom.r->tab, atom.used_c, memo);
    });
}

}  // namespace

void VEXCH(const SphereXcInputs& in, const density::DensityArrays& d, density::PotentialArrays& p, int mode) {
    if (in.check_abort) in.check_abort();
    const density::Layout& lay = *in.layout;
    const density::SiteComponents& comps = *in.comps;
    const int f = in.IGGA != 0 ? 2 : 1;
    const int ns = lay.NSPIN - 1;
    SphereXcTables own;
    SphereXcTables& tables = in.tables ? *in.tables : own;
    // Without off-diagonal spin blocks or gradients only the real parts of
    // the synthesised diagonal densities matter.
    if (lay.NORBS == 1 && in.IGGA == 0) {
        real_sphere_atoms(in, d, p, mode, tables);
        return;
    }
    const bool runs = in.IGGA != 0;
    // One spin, no spin blocks, the PBE correction: the functional reads the
    // run's values of the one channel where they lie, and a table of each
    // shell's keys gives its values.
    const bool shares_keys = in.IGGA == xc::GGA_PBE && lay.NSPIN == 1 && lay.NORBS == 1;

    // The room of the derivatives, their values and the run's products
    // serves group after group.
    std::vector<GroupAtom>& room = tables.group_room();
    std::vector<char> done(static_cast<std::size_t>(std::max(lay.NATOM, 0)), 0);
    for (int a = 0; a < lay.NATOM; ++a) {
        if (done[static_cast<std::size_t>(a)]) continue;
        done[static_cast<std::size_t>(a)] = 1;
        const int t = lay.sort_of(a), L = lay.LMAXV[static_cast<std::size_t>(t)], n = lay.NRAD[static_cast<std::size_t>(t)];
        if (L < 0 || n < 0) continue;
        const std::size_t nlm = static_cast<std::size_t>((L + 1) * (L + 1));
        const double smt = in.SMT[static_cast<std::size_t>(t)], z = in.ZNUC[static_cast<std::size_t>(t)];

        // The group: this atom and, where the shell's tables take the
        // functional's keys, the next atoms of its sort.
        std::size_t members = 1;
        room[0].atom = a;
        if (shares_keys)
            for (int b = a + 1; b < lay.NATOM && members < kGroup; ++b)
                if (!done[static_cast<std::size_t>(b)] && lay.sort_of(b) == t) {
                    done[static_cast<std::size_t>(b)] = 1;
                    room[members++].atom = b;
                }
        if (in.IGGA != 0 && (!in.gaunt || in.gaunt->lg < L))
            engine::stop_in("VEXCH", {"The Gaunt table does not reach l = " + std::to_string(L) + "."});
        double der_mb = 0.0;
        for (std::size_t m = 0; m < members; ++m) {
            GroupAtom& ga = room[m];
            // The energies per electron (mode 2) read no second derivative.
            if (runs) {
                sphere_density_derivatives(lay, comps, *in.meshes, smt, d.RHO_MT, ga.atom, *in.gaunt, mode == 2, ga.der);
                der_mb += ga.der.megabytes();
            }
            allowed_components(comps, ga.atom, nlm, ga.used_lm, ga.used_c);
        }
        engine::MemoryCharge charge(in.book, der_mb, "VEXCH");

        const double rcut = std::fabs(z) >= 1e-5 ? 0.03 * std::cbrt(z) : 0.0;
        if (rcut > smt) engine::TERMINATE("<VEXCH>:RCUT>SMT NOT ASSUMED");
        const double r2 = std::fabs(z) >= 1e-5 ? 0.3 * std::cbrt(z) : 0.0;

        const SphereXcTables::General& g = tables.general(L, f);
        const AngularMesh &set1 = g.set1, &set2 = g.set2;
        const std::vector<cplx> &y1 = g.y1, &y2 = g.y2;
        // The density and potential of one radial point by component, block
        // and spin: read once per point, the potential written back after
        // every direction has added to it (in the same order as before).
        const std::size_t slots = room[0].used_lm.size() * 4;
        std::vector<cplx> rho_i(slots), pot_i(slots);
        const auto slot = [](std::size_t k, int b, int s) { return 4 * k + static_cast<std::size_t>(2 * b + s); };

        xc::SpinDensities point;
        // With gradient corrections the point holds more than the two
        // densities: no memo there.
        ShellXcMemo memo(in.IGGA == 0 ? std::max(set1.dir.size(), set2.dir.size()) : 0);
        // With gradient corrections, the density, its derivatives and the
        // projection on the directions of a run of radial points of one
        // mesh, made together.
        const bool unpolarised_pbe = shares_keys;
        for (std::size_t m = 0; m < members; ++m) {
            room[m].values.next_atom();
            room[m].products.next_atom();
            room[m].kept = runs ? occurring_harmonics(room[m].der) : OccurringHarmonics{};
        }
        // Atoms the space group relates keep the same harmonics: the
        // products of their derivative values are then made together, one
        // per component for the points of all, which reads the mesh's
        // harmonics once for the group instead of once per atom.
        bool together = runs && members > 1;
        std::array<DerivativeValues*, kGroup> group_values{};
        std::array<const DensityDerivatives*, kGroup> group_der{};
        for (std::size_t m = 0; m < members; ++m) {
            together = together && room[m].kept == room[0].kept;
            group_values[m] = &room[m].values;
            group_der[m] = &room[m].der;
        }
        // The radial points of a run: the values of the group's atoms
        // together take the room that one atom's 16 took, which the caches
        // favour over fewer, longer products.
        const int kRun = static_cast<int>(16 / members);
        const std::size_t widest = std::max(set1.dir.size(), set2.dir.size());
        const engine::MemoryCharge run_values(
            runs ? in.book : nullptr,
            engine::MemoryBook::megabytes(16.0 * (12 + 2) * lay.NSPIN * lay.NORBS * kRun * static_cast<double>(widest) *
                                          static_cast<double>(members)),
            "VEXCH");
        // The shell's tables hold the keys of every atom of the group.
        const std::size_t pbe_points = unpolarised_pbe ? widest * members : 0;
        PointXcMemo<2, ChannelPair> energy_memo(mode == 2 ? pbe_points : 0);
        PointXcMemo<4, ChannelPair> potential_memo(mode == 2 ? 0 : pbe_points);
        DensityTermsMemo density_terms(pbe_points, in.ILDA, mode == 2);
        for (int i = 0; i <= n; ++i) {
            energy_memo.next_shell();
            potential_memo.next_shell();
            density_terms.next_shell();
            const bool inner = in.meshes->r(i, t) <= r2;
            const AngularMesh& mesh = inner ? set1 : set2;
            const std::vector<cplx>& ytab = inner ? y1 : y2;
            for (std::size_t m = 0; m < members; ++m) {
                GroupAtom& ga = room[m];
                const int at = ga.atom;
                const std::vector<std::size_t>& used_lm = ga.used_lm;
                const std::vector<int>& used_c = ga.used_c;
                const std::size_t nused = used_lm.size();
                DerivativeValues& values = ga.values;
                RunProducts& products = ga.products;
                memo.next_shell();
                if (runs && !products.holds(i)) {
                    // Every atom of the group starts its runs at the same
                    // points (one sort, one mesh).
                    int end = i + 1;
                    while (end <= n && end - i < kRun && (in.meshes->r(end, t) <= r2) == inner) ++end;
                    // The matrix kernel takes the rows of a product in
                    // blocks of a few (four with this machine's BLAS) and
                    // forms the rows of a last, partial block otherwise:
                    // runs of a multiple of 8 points keep every atom's rows
                    // in whole blocks, where its own product has them, so
                    // every value keeps its bits; other runs go atom by atom.
                    const bool stacked = together && (end - i) % 8 == 0;
                    if (!stacked)
                        values.fill(ga.der, i, end - i, ytab, static_cast<int>(mesh.dir.size()), ga.kept, mode == 2);
                    else if (m == 0)
                        DerivativeValues::fill_together(std::span(group_values.data(), members),
                                                        std::span(group_der.data(), members), i, end - i, ytab,
                                                        static_cast<int>(mesh.dir.size()), room[0].kept, mode == 2);
                    products.start(d.RHO_MT, at, used_c, used_lm, ytab, nlm, i, end - i, static_cast<int>(mesh.dir.size()));
                }
                if (!runs)
                    for (std::size_t k = 0; k < nused; ++k)
                        for (int b = 0; b < lay.NORBS; ++b)
                            for (int s = 0; s < lay.NSPIN; ++s) {
                                rho_i[slot(k, b, s)] = d.RHO_MT(i, used_c[k], at, s, b);
                                pot_i[slot(k, b, s)] = p.V_MT(i, used_c[k], at, s, b);
                            }
                for (std::size_t pt = 0; pt < mesh.dir.size(); ++pt) {
                    const std::span<const cplx> yl(ytab.data() + nlm * pt, nlm);
                    std::array<std::array<cplx, 2>, 2> pv{};  // [b][s]
                    for (int b = 0; b < lay.NORBS; ++b)
                        for (int s = 0; s < lay.NSPIN; ++s) {
                            cplx v{};
                            if (runs) v = products.density(i, pt, s, b);
                            else
                                for (std::size_t k = 0; k < nused; ++k) v += rho_i[slot(k, b, s)] * yl[used_lm[k]];
                            pv[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)] = v;
                        }
                    // Without gradient corrections only the two densities below
                    // change from point to point; the gradients stay zero.
                    if (in.IGGA != 0 && !unpolarised_pbe) {
                        point = xc::SpinDensities{};
                        if (lay.NSPIN == 1 && lay.NORBS == 1) values.one_channel_at(i, static_cast<int>(pt), point);
                        else reduce_to_local_spins(pv, values.at(i, static_cast<int>(pt)), lay.NSPIN, lay.NORBS, in.LSD, point);
                    }

                    const std::size_t N = static_cast<std::size_t>(ns);
                    const double nd = (pv[0][0].real() + pv[0][N].real()) * lay.NSPIN / 2.0;
                    const cplx delta = pv[0][0] - pv[0][N];
                    const double mag = lay.NORBS == 2
                                           ? std::sqrt(std::norm(delta) + std::norm(pv[1][0]) + std::norm(pv[1][1]))
                                           : std::fabs(delta.real());
                    const bool magnetic = mag > 1e-14;
                    const double e1 = magnetic ? delta.real() / mag : 0.0;
                    std::array<cplx, 2> e2{};
                    if (lay.NORBS == 2 && magnetic) e2 = {pv[1][0] / mag, pv[1][1] / mag};
                    set_spin_densities(point, nd, mag, in.LSD);

                    const auto evaluate = [&] { return xc::EXCVXC(point, in.ILDA, in.IGGA); };
                    double u1 = 0.0, u2 = 0.0;
                    if (!unpolarised_pbe) {
                        const xc::XcValues v = in.IGGA == 0 ? memo.value(point.rho_up, point.rho_dn, evaluate)
                                                            : gradient_point_values(point, in.ILDA, in.IGGA, mode);
                        u1 = mode == 1 ? v.vxc_up : v.exc_up;
                        u2 = mode == 1 ? v.vxc_dn : v.exc_dn;
                    } else {
                        // The derivatives of the one channel are the total
                        // density's; its Laplacian d0 d0 − d+1 d−1 − d−1 d+1.
                        // Directions the site symmetry relates often give the
                        // same invariants bit for bit: each distinct key of the
                        // shell is evaluated once.
                        const cplx* g = values.channel_at(i, static_cast<int>(pt));
                        const bool energy_only = mode == 2;
                        const cplx* h = values.has_second() && !energy_only ? g + 3 : nullptr;
                        const double lap = h ? h[4].real() - h[6].real() - h[2].real() : 0.0;
                        const xc::UnpolarisedInvariants q = xc::unpolarised_invariants(g, h);
                        const auto evaluate_pbe = [&] {
                            const xc::XcValues v = xc::unpolarised_pbe(density_terms.terms(point.rho_up), q, lap);
                            const double up = mode == 1 ? v.vxc_up : v.exc_up;
                            const double dn = mode == 1 ? v.vxc_dn : v.exc_dn;
                            return ChannelPair{up, dn};
                        };
                        const ChannelPair c = energy_only ? energy_memo.value(point.rho_up, q.gn2, evaluate_pbe)
                                                          : potential_memo.value({point.rho_up, q.gn2, q.ggh, lap}, evaluate_pbe);
                        u1 = c.up;
                        u2 = c.dn;
                    }
                    if (in.LSD == 0) u1 = u2 = (u1 + u2) / 2.0;
                    const double un = lay.NSPIN == 2 ? u2 : u1;

                    const double w = mesh.weight[pt];
                    for (int s = 0; s < lay.NSPIN; ++s) {
                        const double g = s == 0 ? 1.0 : -1.0;
                        // The values of the two blocks and their weighted
                        // products as values, not an array the loop
                        // indexes: the real diagonal one, written into
                        // memory as a real part and a zero, was read back
                        // as one complex number before the two stores could
                        // be forwarded.
                        const cplx v_diag = (u1 + un) / 2.0 + (magnetic ? g * e1 * (u1 - un) / 2.0 : 0.0);
                        const cplx v_off =
                            lay.NORBS == 2 && magnetic ? e2[static_cast<std::size_t>(s)] * (u1 - un) / 2.0 : cplx{};
                        for (int b = 0; b < lay.NORBS; ++b) {
                            const cplx wv = b == 0 ? w * v_diag : w * v_off;
                            if (runs) products.set_weighted(i, pt, s, b, wv);
                            else
                                for (std::size_t k = 0; k < nused; ++k) pot_i[slot(k, b, s)] += wv * std::conj(yl[used_lm[k]]);
                        }
                    }
                }
                if (runs) {
                    if (products.last(i)) products.project(p.V_MT, at, used_c);
                    continue;
                }
                for (std::size_t k = 0; k < nused; ++k)
                    for (int b = 0; b < lay.NORBS; ++b)
                        for (int s = 0; s < lay.NSPIN; ++s) p.V_MT(i, used_c[k], at, s, b) = pot_i[slot(k, b, s)];
            }
        }
    }
}

}  // namespace potential
