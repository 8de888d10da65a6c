#include "phonons/taylor_band_sums.h"

#include "engine/run_stop.h"
#include "lrt_kernel/gradient_components.h"
#include "numkernels/complex_product.h"

#include <algorithm>
#include <array>
#include <cblas.h>
#include <numbers>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// The record numbers of (j, s): block 1 (2), block 2 (6), block 3 (3),
// block 4 (2), block 5 (6), in the order the accumulators are kept.
std::array<std::int64_t, 19> record_numbers(int j, int s, int norbs, int nspin) {
    const std::int64_t nt = static_cast<std::int64_t>(norbs) * nspin, p = static_cast<std::int64_t>(j - 1) * nspin + s;
    std::array<std::int64_t, 19> r{};
    int i = 0;
    r[uz(i++)] = 2 * p - 1;
    r[uz(i++)] = 2 * p;
    for (int w = -1; w <= 1; ++w) {
        r[uz(i++)] = 2 * nt + 6 * p + 2 * w - 3;
        r[uz(i++)] = 2 * nt + 6 * p + 2 * w - 2;
    }
    for (int w = -1; w <= 1; ++w) r[uz(i++)] = 8 * nt + 3 * p + w - 1;
    r[uz(i++)] = 11 * nt + 2 * p - 1;
    r[uz(i++)] = 11 * nt + 2 * p;
    for (int w = -1; w <= 1; ++w) {
        r[uz(i++)] = 13 * nt + 6 * p + 2 * w - 3;
        r[uz(i++)] = 13 * nt + 6 * p + 2 * w - 2;
    }
    return r;
}

}  // namespace

std::int64_t taylor_sum_records(int norbs, int nspin) { return 19 * static_cast<std::int64_t>(norbs) * nspin; }

std::unique_ptr<responsesums::ScratchRecords> make_taylor_sum_file(const std::filesystem::path& path, int nb, int ngm,
                                                                   int norbs, int nspin, engine::MemoryBook* book) {
    const std::int64_t n = nb;
    return std::make_unique<responsesums::ScratchRecords>(path, n * (n + std::max(ngm, -1) + 1),
                                                          taylor_sum_records(norbs, nspin), book, "PHN_TEIFILE");
}

void PHN_TEIFILE(int mode, bool taylor, responsesums::ScratchRecords& file) {
    if (mode != 4 || !taylor) return;
    const std::vector<cplx> zero(uz(file.record_values()));
    for (std::int64_t r = 1; r <= file.records(); ++r) file.write(r, zero);
}

void PHN_TEIBND(int mp, const TaylorBandInput& in, responsesums::ScratchRecords& file) {
    if (in.mode != 4 || !in.taylor) return;
    if (!in.orbitals || !in.coefficients || !in.images)
        engine::stop_in("PHN_TEIBND", {"The Taylor band sums lack their inputs."});
    const auto& orbitals = *in.orbitals;
    const int nb = static_cast<int>(orbitals.size()), ngm = in.ngm, nspin = in.nspin;
    const std::size_t nv = uz(nb) * uz(ngm + 1), nm = uz(nb) * uz(nb);
    if (file.record_values() < static_cast<std::int64_t>(nm + nv) || file.records() < taylor_sum_records(in.norbs, nspin) ||
        in.gplw.size() < uz(3 * (ngm + 1)))
        engine::stop_in("PHN_TEIBND", {"The second Taylor file " + file.path().string() + " does not fit the panel."});
    if (in.weights.empty()) engine::stop_in("PHN_TEIBND", {"The k-point has no weight record."});
    const double wk = in.weights[0];
    if (in.nbfil >= in.nbemp) {
        if (in.ipan >= 2) engine::TERMINATE("<DELTOS>: Error in empty bands for ipan>1");
        if (!in.layout) engine::stop_in("PHN_TEIBND", {"The weights of the partly occupied bands are missing."});
    }
    const lrt_kernel::SphereCoefficients &ck = in.coefficients->vk_basis, &ckq = in.coefficients->vkq_basis;
    const DisplacedPlaneWaves& pw = *in.images;
    const double step = 2.0 * std::numbers::pi / in.alat;
    const cplx i2pa(0.0, step);
    const double sign_p = (mp % 2 == 0) ? 1.0 : -1.0;

    // K_mu = -2 pi i [k']_mu / a, the derivative of exp(-2 pi i k'.tau) by
    // the atom's position; K*_mu = -K_mu that of the conjugate.
    std::array<cplx, 3> K{};
    for (int mu = -1; mu <= 1; ++mu) K[uz(mu + 1)] = -i2pa * lrt_kernel::detail::h_component(mu, pw.kvk);
    auto kk = [&](int mu) { return K[uz(mu + 1)]; };
    // [k' + G_n]_mu and [k' + q + G_n]_mu.
    std::vector<cplx> hk(3 * uz(ngm + 1)), hq(hk.size());
    for (int n = 0; n <= ngm; ++n) {
        Vec3 k{}, p{};
        for (int i = 0; i < 3; ++i) {
            k[uz(i)] = pw.kvk[uz(i)] + in.gplw[uz(3 * n + i)];
            p[uz(i)] = pw.kvkq[uz(i)] + in.gplw[uz(3 * n + i)];
        }
        for (int mu = -1; mu <= 1; ++mu) {
            hk[uz(mu + 1) * uz(ngm + 1) + uz(n)] = lrt_kernel::detail::h_component(mu, k);
            hq[uz(mu + 1) * uz(ngm + 1) + uz(n)] = lrt_kernel::detail::h_component(mu, p);
        }
    }
    auto ck_n = [&](int mu, int n) { return hk[uz(mu + 1) * uz(ngm + 1) + uz(n)]; };
    auto cq_n = [&](int mu, int n) { return hq[uz(mu + 1) * uz(ngm + 1) + uz(n)]; };
    // The Bloch phase of each orbital's atom.
    std::vector<cplx> phase(uz(nb));
    for (const lrt_setup::BasisOrbital& o : orbitals) {
        const Vec3& t = in.tau[uz(o.atom - 1)];
        phase[uz(o.row - 1)] = std::polar(1.0, -2.0 * std::numbers::pi * (pw.kvk[0] * t[0] + pw.kvk[1] * t[1] + pw.kvk[2] * t[2]));
    }

    // The 19 records of (j, s) are sums over the bands of products of a
    // band's orbital coefficients (the rows ib) with its plane-wave factors
    // (the waves n) or with its coefficients again (the matrix parts):
    // matrix products over the bands, the bands as the inner dimension.
    // The records that differ from another one by a factor K_w alone take
    // that factor after the sum.
    const std::size_t nbs = uz(nb), ng1 = uz(ngm + 1);
    const cplx kmp = kk(mp);
    std::vector<cplx> ca, aq, a, caq, wa, waq, left4, right2, right11, right12, v4, v1, v11, v12, m11, m12;
    const cplx one(1.0, 0.0);
    auto product = [](CBLAS_TRANSPOSE tb, std::size_t m, std::size_t n, std::size_t k, const std::vector<cplx>& x,
                      const std::vector<cplx>& y, std::size_t ldy, std::vector<cplx>& out) {
        out.resize(m * n);  // a zero beta: the product does not read what was there
        const cplx alpha(1.0, 0.0), beta(0.0, 0.0);
        cblas_zgemm(CblasColMajor, CblasNoTrans, tb, static_cast<int>(m), static_cast<int>(n), static_cast<int>(k), &alpha,
                    x.data(), static_cast<int>(m), y.data(), static_cast<int>(std::max<std::size_t>(ldy, 1)), &beta, out.data(), static_cast<int>(m));
    };
    for (int j = 1; j <= in.norbs; ++j)
        for (int s = 1; s <= nspin; ++s) {
            const int sp = j == 1 ? s : nspin + 1 - s;
            // The bands of (j, s) with their two weights.
            struct Band {
                int beta;
                double w1, w2;
            };
            std::vector<Band> bands;
            for (int sigma = 1; sigma <= nspin; ++sigma) {
                // A collinear state has no component of the other spin.
                if (in.norbs == 1 && sigma != s) continue;
                for (int band = 1; band <= in.nbfil; ++band) {
                    double w1 = wk, w2 = wk;
                    if (band >= in.nbemp) {
                        const int p = (band - in.nbemp) * nspin + sigma;
                        w1 = in.weights[uz(in.layout->b(p, 1))];
                        w2 = in.weights[uz(in.layout->b(p, 2))];
                    }
                    bands.push_back({(band - 1) * nspin + sigma, w1, w2});
                }
            }
            const std::size_t nk = bands.size();
            // Left factors (ib, band), right factors (band, n) and (ib, band).
            ca.assign(nbs * nk, cplx());
            aq.assign(nbs * nk, cplx());
            a.assign(nbs * nk, cplx());
            caq.assign(nbs * nk, cplx());
            wa.assign(nbs * nk, cplx());
            waq.assign(nbs * nk, cplx());
            left4.assign(nk * 4 * ng1, cplx());
            right2.assign(nk * ng1, cplx());
            right11.assign(nk * ng1, cplx());
            right12.assign(nk * ng1, cplx());
            for (std::size_t k = 0; k < nk; ++k) {
                const int beta = bands[k].beta;
                const double w1 = bands[k].w1, w2 = bands[k].w2;
                for (const lrt_setup::BasisOrbital& o : orbitals) {
                    const int lm = o.l * (o.l + 1) + o.m + 1;
                    const std::size_t ib = uz(o.row - 1), e = ib + nbs * k;
                    const cplx x = ck(lm, o.atom, o.kappa, s, beta) * phase[ib];
                    const cplx xq = ckq(lm, o.atom, o.kappa, sp, beta) * phase[ib];
                    a[e] = x;
                    ca[e] = std::conj(x);
                    aq[e] = xq;
                    caq[e] = std::conj(xq);
                    wa[e] = w1 * kmp * x;
                    waq[e] = w2 * kmp * xq;
                }
                for (int n = 0; n <= ngm; ++n) {
                    const std::size_t e = k + nk * uz(n);
                    left4[e] = w1 * (i2pa * cq_n(mp, n) * pw.pwqd(n, sp, beta));
                    for (int w = -1; w <= 1; ++w)
                        left4[e + nk * ng1 * uz(w + 2)] =
                            w1 * (-step * step * ck_n(w, n) * ck_n(mp, n) * pw.pwkj(n, sp, beta));
                    right2[e] = w2 * (sign_p * std::conj(i2pa * ck_n(-mp, n) * pw.pwkd(n, s, beta)));
                    right11[e] = w1 * kmp * std::conj(pw.pwk(n, s, beta));
                    right12[e] = w2 * (-kmp) * pw.pwq(n, sp, beta);
                }
            }
            // conj(a) against p1 and the three p3 at once; aq against p2;
            // a against conj(pk); conj(aq) against pq; the two matrix parts.
            product(CblasNoTrans, nbs, 4 * ng1, nk, ca, left4, nk, v4);
            product(CblasNoTrans, nbs, ng1, nk, aq, right2, nk, v1);
            product(CblasNoTrans, nbs, ng1, nk, a, right11, nk, v11);
            product(CblasNoTrans, nbs, ng1, nk, caq, right12, nk, v12);
            product(CblasTrans, nbs, nbs, nk, ca, wa, nbs, m11);
            product(CblasTrans, nbs, nbs, nk, caq, waq, nbs, m12);
            // Each record's matrix part (11 on) and vectors, as a factor of a
            // sum: vector blocks first.
            struct Part {
                const cplx* matrix;
                cplx matrix_factor;
                const cplx* vectors;
                cplx vector_factor;
            };
            std::array<Part, 19> parts{};
            parts[0] = {nullptr, {}, v4.data(), one};
            parts[1] = {nullptr, {}, v1.data(), one};
            for (int w = -1; w <= 1; ++w) {
                const std::size_t i = uz(w + 1);
                parts[2 + 2 * i] = {nullptr, {}, v4.data(), -kk(w)};
                parts[3 + 2 * i] = {nullptr, {}, v1.data(), kk(w)};
                parts[8 + i] = {nullptr, {}, v4.data() + nbs * ng1 * (i + 1), one};
                parts[13 + 2 * i] = {m11.data(), kk(w), v11.data(), kk(w)};
                parts[14 + 2 * i] = {m12.data(), kk(w), v12.data(), -kk(w)};
            }
            parts[11] = {m11.data(), one, v11.data(), one};
            parts[12] = {m12.data(), one, v12.data(), one};
            // Added into the records: blocks 1-3 hold vectors only.
            const auto numbers = record_numbers(j, s, in.norbs, nspin);
            for (std::size_t r = 0; r < 19; ++r) {
                const Part& part = parts[r];
                const bool matrix = r >= 11;
                if (matrix) file.add(numbers[r], 0, part.matrix_factor, {part.matrix, nm});
                file.add(numbers[r], matrix ? nm : 0, part.vector_factor, {part.vectors, nv});
            }
        }
}

}  // namespace phonons
