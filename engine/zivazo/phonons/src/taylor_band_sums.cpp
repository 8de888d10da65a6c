/*
 * Sums products of band coefficients and plane-wave values over the bands of a k-point and adds
 * them to a scratch file of 19 records per pair (j, s). The file is made by make_taylor_sum_file
 * and cleared by PHN_TEIFILE; only then may PHN_TEIBND run, because it adds to what the records
 * hold. Each PHN_TEIBND call gathers one pair (j, s) at a time in memory and writes it back before
 * the next. Both PHN routines do nothing unless the mode is 4 and the Taylor option is set.
 */
#include "phonons/taylor_band_sums.h"

#include "engine/run_stop.h"
#include "lrt_kernel/gradient_components.h"
#include "numkernels/complex_product.h"

#include <array>
#include <numbers>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// The record numbers of (j, s): block 1 (2), block 2 (6), block 3 (3),
// block 4 (2), block 5 (6), in the order the accumulators are kept.
std::array<std::int64_t, 19> record_numbers(int j, int s, int norbs, int nspin) {
    // p counts the pairs (j, s) from 1 to nt, and each block holds all pairs before the next block
    // starts. With nt = 2, p = 2 gets records 3-4, 11-16, 20-22, 25-26 and 33-38; the last is 19
    // nt.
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
    // A record has room for an nb by nb matrix followed by nb values for each of the ngm + 1
    // waves. ngm = -1 means no waves, and lower values are raised to it so the length cannot
    // shrink below the matrix. The product is formed in 64 bits.
    return std::make_unique<responsesums::ScratchRecords>(path, n * (n + std::max(ngm, -1) + 1),
                                                          taylor_sum_records(norbs, nspin), book, "PHN_TEIFILE");
}

void PHN_TEIFILE(int mode, bool taylor, responsesums::ScratchRecords& file) {
    if (mode != 4 || !taylor) return;
    // One full-length record of zeros is reused, so the matrix and the vector part are both
    // cleared. Record numbers start at 1.
    const std::vector<cplx> zero(uz(file.record_values()));
    for (std::int64_t r = 1; r <= file.records(); ++r) file.write(r, zero);
}

// mp does not enter the record numbers, so sums for different mp would mix in one file. Repeating
// a call with the same input counts its bands twice.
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
    // True when some summed bands, nbemp to nbfil, carry weights of their own. These are accepted
    // on the first panel only and need the layout to find them.
    if (in.nbfil >= in.nbemp) {
        if (in.ipan >= 2) engine::TERMINATE("<DELTOS>: Error in empty bands for ipan>1");
        if (!in.layout) engine::stop_in("PHN_TEIBND", {"The weights of the partly occupied bands are missing."});
    }
    const lrt_kernel::SphereCoefficients &ck = in.coefficients->vk_basis, &ckq = in.coefficients->vkq_basis;
    const DisplacedPlaneWaves& pw = *in.images;
    const double step = 2.0 * std::numbers::pi / in.alat;
    const cplx i2pa(0.0, step);
    // Comparing with 0 matters for mp = -1, whose remainder in C++ is -1 and not 1; it must give
    // the sign -1.
    const double sign_p = (mp % 2 == 0) ? 1.0 : -1.0;
    using numkernels::times;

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
        // The phase uses k' alone and is applied below to both coefficient sets, at k and at k +
        // q, so K is the right derivative factor for either. Atoms and rows count from 1.
        phase[uz(o.row - 1)] = std::polar(1.0, -2.0 * std::numbers::pi * (pw.kvk[0] * t[0] + pw.kvk[1] * t[1] + pw.kvk[2] * t[2]));
    }

    // Accumulators of the 19 records of (j, s), matrix part then vectors.
    std::vector<std::vector<cplx>> acc(19, std::vector<cplx>(nm + nv));
    std::vector<cplx> a(uz(nb)), aq(uz(nb)), p1(uz(ngm + 1)), p2(uz(ngm + 1)), p3(3 * uz(ngm + 1)), rec;
    std::vector<cplx> ca_(uz(nb)), db_(uz(nb));
    for (int j = 1; j <= in.norbs; ++j)
        for (int s = 1; s <= nspin; ++s) {
            // The second j pairs each spin with the opposite one: for nspin = 2, s = 1 gives sp =
            // 2. With one spin sp stays 1.
            const int sp = j == 1 ? s : nspin + 1 - s;
            for (auto& r : acc) std::fill(r.begin(), r.end(), cplx());
            for (int sigma = 1; sigma <= nspin; ++sigma) {
                // A collinear state has no component of the other spin.
                if (in.norbs == 1 && sigma != s) continue;
                for (int band = 1; band <= in.nbfil; ++band) {
                    // The spins of a band are neighbours in the state index: nspin = 2, band 3,
                    // sigma 1 is state 5.
                    const int beta = (band - 1) * nspin + sigma;
                    double w1 = wk, w2 = wk;
                    if (band >= in.nbemp) {
                        // The same interleaving, counted from the first band with its own weights.
                        // w1 goes with the products of the k coefficients a, w2 with those of the
                        // k + q coefficients aq.
                        const int p = (band - in.nbemp) * nspin + sigma;
                        w1 = in.weights[uz(in.layout->b(p, 1))];
                        w2 = in.weights[uz(in.layout->b(p, 2))];
                    }
                    for (const lrt_setup::BasisOrbital& o : orbitals) {
                        const int lm = o.l * (o.l + 1) + o.m + 1, ib = o.row;
                        a[uz(ib - 1)] = ck(lm, o.atom, o.kappa, s, beta) * phase[uz(ib - 1)];
                        aq[uz(ib - 1)] = ckq(lm, o.atom, o.kappa, sp, beta) * phase[uz(ib - 1)];
                    }
                    for (int n = 0; n <= ngm; ++n) {
                        p1[uz(n)] = i2pa * cq_n(mp, n) * pw.pwqd(n, sp, beta);
                        // The component -mp is taken inside the conjugate and the sign (-1)^mp
                        // outside it, so that the result belongs to mp.
                        p2[uz(n)] = sign_p * std::conj(i2pa * ck_n(-mp, n) * pw.pwkd(n, s, beta));
                        // The factor -step * step is i2pa squared, one power for each of the
                        // components w and mp. The three w lie one after another, ngm + 1 values
                        // apiece.
                        for (int w = -1; w <= 1; ++w)
                            p3[uz(w + 1) * uz(ngm + 1) + uz(n)] = -step * step * ck_n(w, n) * ck_n(mp, n) * pw.pwkj(n, sp, beta);
                    }
                    // The same sums in the same order over plain arrays, each
                    // product with the operations of std::complex's operator*.
                    const cplx* pk = &pw.pwk(0, s, beta);
                    const cplx* pq = &pw.pwq(0, sp, beta);
                    (void)pw.pwk(ngm, s, beta);
                    (void)pw.pwq(ngm, sp, beta);
                    std::array<cplx*, 19> r{};
                    for (std::size_t k = 0; k < 19; ++k) r[k] = acc[k].data();
                    const cplx kmp = kk(mp);
                    const std::size_t nbs = uz(nb), ng1 = uz(ngm + 1);
                    // A vector entry (ib, n) gets one term per band, so the waves
                    // may run outside and the orbitals inside, along the records.
                    for (std::size_t ib = 0; ib < nbs; ++ib) {
                        ca_[ib] = std::conj(a[ib]);
                        db_[ib] = std::conj(aq[ib]);
                    }
                    for (std::size_t n = 0; n < ng1; ++n) {
                        const cplx q1 = w1 * p1[n], q2 = w2 * p2[n];
                        const cplx z3 = w1 * kmp, z4 = w2 * (-kmp);
                        const cplx ck3 = std::conj(pk[n]), cq4 = pq[n];
                        const std::array<cplx, 3> t3{w1 * p3[n], w1 * p3[ng1 + n], w1 * p3[2 * ng1 + n]};
                        // The vector part starts behind the matrix: with nb = 4, wave n = 1 and
                        // the first orbital give entry 16 + 4 = 20.
                        const std::size_t e0 = nm + nbs * n;
                        for (std::size_t ib = 0; ib < nbs; ++ib) {
                            const std::size_t e = e0 + ib;
                            const cplx ca = ca_[ib], cb = aq[ib], da = a[ib], db = db_[ib];
                            const cplx x3 = times(q1, ca), x4 = times(q2, cb);
                            const cplx y3 = times(times(z3, ck3), da);
                            const cplx y4 = times(times(z4, cq4), db);
                            r[0][e] += x3;
                            r[1][e] += x4;
                            for (int w = -1; w <= 1; ++w) {
                                const std::size_t i = uz(w + 1);
                                // The sign follows the orbital phase in each product. x3 and y4
                                // hold a conjugated coefficient and take -K_w; x4 and y3 hold a
                                // plain one and take +K_w. Swapping a sign here would
                                // differentiate the wrong phase.
                                r[2 + 2 * i][e] += times(x3, -kk(w));
                                r[3 + 2 * i][e] += times(x4, kk(w));
                                r[8 + i][e] += times(t3[i], ca);
                                r[13 + 2 * i][e] += times(y3, kk(w));
                                r[14 + 2 * i][e] += times(y4, -kk(w));
                            }
                            r[11][e] += y3;
                            r[12][e] += y4;
                        }
                    }
                    for (int ib = 1; ib <= nb; ++ib) {
                        const std::size_t m0 = nbs * uz(ib - 1);
                        for (std::size_t jb = 0; jb < nbs; ++jb) {
                            // Both K factors belong to the unconjugated orbital ib, so x1 and x2
                            // take +K_w alike. jb runs fastest: with nb = 4, ib = 2 and jb = 0 is
                            // entry 4.
                            const cplx x1 = times(times(w1 * kmp, std::conj(a[jb])), a[uz(ib - 1)]);
                            const cplx x2 = times(times(w2 * kmp, std::conj(aq[jb])), aq[uz(ib - 1)]);
                            r[11][m0 + jb] += x1;
                            r[12][m0 + jb] += x2;
                            for (int w = -1; w <= 1; ++w) {
                                r[13 + 2 * uz(w + 1)][m0 + jb] += times(x1, kk(w));
                                r[14 + 2 * uz(w + 1)][m0 + jb] += times(x2, kk(w));
                            }
                        }
                    }
                }
            }
            // Read, add, write back: blocks 1-3 hold vectors only.
            const auto numbers = record_numbers(j, s, in.norbs, nspin);
            for (std::size_t r = 0; r < 19; ++r) {
                // The first 2 + 6 + 3 = 11 accumulators never receive a matrix part. Their vectors
                // are moved from offset nm to the start of the record, while blocks 4 and 5 keep
                // the matrix in front. Anything reading the file must use the same two layouts.
                const bool matrix = r >= 11;
                const std::size_t off = matrix ? 0 : nm, len = matrix ? nm + nv : nv;
                rec.assign(len, cplx());
                // The old contents come in first so that contributions of earlier calls survive;
                // without this the file would hold the last call alone.
                file.read(numbers[r], rec);
                for (std::size_t i = 0; i < len; ++i) rec[i] += acc[r][off + i];
                file.write(numbers[r], rec);
            }
        }
}

}  // namespace phonons
