#include "phonons/interstitial_second_order.h"

#include "engine/run_stop.h"
#include "lrt_kernel/gradient_components.h"
#include "numkernels/complex_product.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/square_product.h"

#include <numbers>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

std::size_t InterstitialGroundProducts::bytes() const {
    std::size_t b = 0;
    for (const auto* set : {&map, &bra, &ket})
        for (const auto& v : *set) b += sizeof(cplx) * v.size();
    for (const auto* v : {&x1, &x2, &x3, &d1, &d2, &w3, &w4, &w5, &w6, &map1}) b += sizeof(cplx) * v->size();
    return b;
}

void PHN_D2INT(int m1, int a1, const InterstitialSecondOrderInput& in, responsesums::SecondOrderTerms& d2) {
    if (in.mode != 4 || in.ngm < 0 || in.nbfil <= 0) return;
    if (!in.images || !in.box)
        engine::stop_in("PHN_D2INT", {"The interstitial second-order terms lack their inputs."});
    const PairPlaneWaves& pw = *in.images;
    const int ngm = in.ngm, nspin = in.nspin, natom = in.natom;
    const std::size_t npot = uz(in.nplw + 1);
    if (d2.natom != natom || d2.n < in.nbfil * nspin || pw.pwkt.ngmax() < ngm || pw.pwka.last < ngm ||
        in.gplw.size() < uz(3 * (ngm + 1)) || in.vint.size() < npot * uz(nspin * in.norbs) ||
        in.dvint.size() < npot * uz(nspin * in.norbs))
        engine::stop_in("PHN_D2INT", {"The interstitial second-order arrays do not fit the plane waves or the states."});
    const cplx pre(0.0, 2.0 * std::numbers::pi / in.alat);
    const double sign1 = (m1 % 2 == 0) ? 1.0 : -1.0;
    const std::size_t n = uz(ngm + 1);
    using numkernels::times;

    // [k' + G]_m and [k' + q + G]_m for every plane wave.
    std::vector<cplx> hk(3 * n), hq(3 * n);
    for (int g = 0; g <= ngm; ++g) {
        Vec3 k{}, p{};
        for (int i = 0; i < 3; ++i) {
            k[uz(i)] = pw.kvk[uz(i)] + in.gplw[uz(3 * g + i)];
            p[uz(i)] = pw.kvkq[uz(i)] + in.gplw[uz(3 * g + i)];
        }
        for (int m = -1; m <= 1; ++m) {
            hk[uz(m + 1) * n + uz(g)] = lrt_kernel::detail::h_component(m, k);
            hq[uz(m + 1) * n + uz(g)] = lrt_kernel::detail::h_component(m, p);
        }
    }
    auto ck = [&](int m, int g) { return hk[uz(m + 1) * n + uz(g)]; };
    auto cq = [&](int m, int g) { return hq[uz(m + 1) * n + uz(g)]; };

    // The plane-wave factors of the second displacement (m2, rows of n) in
    // the sums below, the same for every band: (2 pi i / a) conj[k' + q +
    // G]_m2 and (2 pi i / a) [k' + G]_m2 of the first derivatives, and of the
    // second derivatives at the displaced atom (2 pi i / a)^2 [k' + G]_m2
    // [k' + G]_m1 (ket) and (-1)^m1 (2 pi i / a)^2 conj[k' + G]_m2
    // [k' + G]_-m1 (bra: its conjugate carries [k]_m1 [k]_m2 as the ket's
    // does, since (-1)^m [k]_-m = conj [k]_m for a real k).
    std::vector<cplx> factor_q(3 * n), factor_k(3 * n), factor_sg(3 * n), factor_sj(3 * n);
    for (int m2 = -1; m2 <= 1; ++m2)
        for (int g = 0; g <= ngm; ++g) {
            const std::size_t i = uz(m2 + 1) * n + uz(g);
            factor_q[i] = times(pre, std::conj(cq(m2, g)));
            factor_k[i] = times(pre, ck(m2, g));
            factor_sg[i] = times(times(times(pre, pre), ck(m2, g)), ck(m1, g));
            factor_sj[i] = times(times(times(pre, pre) * sign1, std::conj(ck(m2, g))), ck(-m1, g));
        }

    // The potentials' maps between the plane waves as matrices, M(i, j) =
    // u(G_i - G_j): a convolution 'R' of every band at once is M X, an 'L'
    // one M^T X, each one product through BLAS.
    const std::size_t nb = uz(in.nbfil);
    InterstitialGroundProducts scratch;
    InterstitialGroundProducts& work = in.kept ? *in.kept : scratch;
    const std::size_t spinors = uz(nspin * in.norbs);
    if (work.map.size() != spinors) {
        work.map.assign(spinors, {});
        work.map_made = false;
    }
    if (!work.made) {
        work.bra.assign(spinors * uz(nspin), {});
        work.ket.assign(spinors * uz(nspin), {});
    }
    // The band columns are written before they are read.
    for (auto* v : {&work.x1, &work.x2, &work.x3, &work.d1, &work.d2, &work.w3, &work.w4, &work.w5, &work.w6})
        v->resize(n * nb);
    std::vector<cplx>&X1 = work.x1, &X2 = work.x2, &X3 = work.x3, &D1 = work.d1, &D2 = work.d2;
    std::vector<cplx>&W3 = work.w3, &W4 = work.w4, &W5 = work.w5, &W6 = work.w6, &m1v = work.map1;
    auto product = [&](const std::vector<cplx>& m, bool transposed, const std::vector<cplx>& x, std::vector<cplx>& w) {
        numkernels::square_product(transposed, static_cast<int>(n), m.data(), x.data(), w.data(), static_cast<int>(nb));
    };
    for (int ic = 1; ic <= in.norbs; ++ic)
        for (int ii = 1; ii <= nspin; ++ii) {
            const int s1 = ii, s2 = ic == 1 ? ii : nspin + 1 - ii;
            double beta = 1.0;
            if (ic == 2 && ii == 1 && s2 == 2) beta = -std::numbers::sqrt2;
            if (ic == 2 && ii == 2 && s2 == 1) beta = std::numbers::sqrt2;
            const std::size_t potential_slot = uz((s2 - 1) + nspin * (ic - 1));
            const std::size_t slot = npot * potential_slot;
            const std::size_t spinor = uz((ii - 1) + nspin * (ic - 1));
            const std::span<const cplx> u0 = in.vint.subspan(slot, npot), u1 = in.dvint.subspan(slot, npot);
            // The ground-state map serves every pair, its products with the
            // pair's states every perturbation of the pair.
            const bool take = work.made;
            if (!work.map_made || work.map[spinor].size() != n * n)
                numkernels::convolution_matrix(*in.box, u0, ngm + 1, work.map[spinor]);
            const std::vector<cplx>& map0 = work.map[spinor];
            // The first-order map as the first-order matrices keep it is
            // this one's transpose: it enters with the products' transposes
            // swapped.
            const std::vector<cplx>* kept1 = in.first_order_maps && potential_slot < in.first_order_maps->size() &&
                                                     (*in.first_order_maps)[potential_slot].size() == n * n
                                                 ? &(*in.first_order_maps)[potential_slot]
                                                 : nullptr;
            if (!kept1) numkernels::convolution_matrix(*in.box, u1, ngm + 1, m1v);
            const std::vector<cplx>& map1 = kept1 ? *kept1 : m1v;
            const bool swapped = kept1 != nullptr;
            for (int s = 1; s <= nspin; ++s) {
                if (in.norbs == 1 && s != s1) continue;
                const std::size_t held = uz((s - 1) + nspin * static_cast<int>(spinor));
                std::vector<cplx>& W1 = work.bra[held];
                std::vector<cplx>& W2 = work.ket[held];
                for (int band = 1; band <= in.nbfil; ++band) {
                    const int ib = s + nspin * (band - 1);
                    const std::size_t c = n * uz(band - 1);
                    for (int g = 0; g <= ngm; ++g) {
                        X1[c + uz(g)] = pw.pwkt(g, s2, ib);
                        X2[c + uz(g)] = std::conj(pw.pwkt(g, s1, ib));
                        X3[c + uz(g)] = std::conj(pw.pwqt(g, s1, ib));
                        D1[c + uz(g)] = pre * cq(m1, g) * pw.pwqx(g, a1, s2, ib);
                        D2[c + uz(g)] = std::conj(pre * sign1 * ck(-m1, g) * pw.pwkx(g, a1, s1, ib));
                    }
                }
                if (!take) {
                    W1.resize(n * nb);
                    W2.resize(n * nb);
                    product(map0, false, X1, W1);
                    product(map0, true, X2, W2);
                }
                product(map1, swapped, X1, W4);
                product(map0, false, D1, W3);
                product(map0, true, D2, W5);
                product(map1, !swapped, X3, W6);
                for (int band = 1; band <= in.nbfil; ++band) {
                    const int ib = s + nspin * (band - 1);
                    const std::size_t c = n * uz(band - 1);
                    const cplx *w1 = W1.data() + c, *w2 = W2.data() + c, *w3 = W3.data() + c;
                    const cplx *w4 = W4.data() + c, *w5 = W5.data() + c, *w6 = W6.data() + c;
                    // The atoms' shares of the state are rows over the plane waves.
                    const cplx* ka2 = &pw.pwka.v[pw.pwka.index(0, a1, s2, ib)];
                    const cplx* ka1 = &pw.pwka.v[pw.pwka.index(0, a1, s1, ib)];
                    for (int a2 = 1; a2 <= natom; ++a2)
                        for (int m2 = -1; m2 <= 1; ++m2) {
                            // vk, vq: the share of the current displacement's
                            // first-order potential (W4, W6).
                            cplx sk, sq, vk, vq;
                            const cplx* qx = &pw.pwqx.v[pw.pwqx.index(0, a2, s1, ib)];
                            const cplx* kx = &pw.pwkx.v[pw.pwkx.index(0, a2, s2, ib)];
                            const std::size_t f = uz(m2 + 1) * n;
                            const cplx *fq = factor_q.data() + f, *fk = factor_k.data() + f;
                            const cplx *fg = factor_sg.data() + f, *fj = factor_sj.data() + f;
                            for (int g = 0; g <= ngm; ++g) {
                                const std::size_t i = uz(g);
                                const cplx dq2 = times(fq[i], qx[i]);
                                const cplx dk2 = times(fk[i], kx[i]);
                                vk += times(std::conj(dq2), w4[i]);
                                vq += times(dk2, w6[i]);
                                cplx t = times(std::conj(dq2), w3[i] + w4[i]);
                                if (a2 == a1) {
                                    const cplx sg = times(fg[i], ka2[i]);
                                    const cplx sj = times(fj[i], ka1[i]);
                                    t += times(w1[i], std::conj(sj)) + times(sg, w2[i]);
                                }
                                sk += t;
                                sq += times(dk2, w5[i] + w6[i]);
                            }
                            const std::size_t x = d2.index(m1, a1, m2, a2, ib, 3);
                            d2.hk[x] += beta * sk;
                            d2.hkq[x] += beta * sq;
                            if (!d2.dvhk.empty()) {
                                d2.dvhk[x] += beta * vk;
                                d2.dvhkq[x] += beta * vq;
                            }
                        }
                }
            }
        }
    work.made = true;
    work.map_made = true;
}

}  // namespace phonons
