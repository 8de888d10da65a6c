// The band sums of the Taylor split.  Every factor is a derivative by a
// displacement of the moved atom: the plane-wave factors are derivatives
// of the displaced atom's shares moved with it (a share at p + G gains
// exp(-2 pi i (p + G).d)), and the factors K of the coefficients are
// derivatives of the Bloch phase exp(-2 pi i k'.tau) of the orbital's atom.
// The reference takes all of them by central differences and adds the
// weighted products state by state onto the records' start values.

#include "phonons/taylor_band_sums.h"

#include "engine/testing/run_until_stop.h"
#include "lrt_kernel/gradient_components.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <random>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }
constexpr double kAlat = 6.5;
// Both d1 and d2 rest on this step. d2 divides by 4 h^2 = 4e-8, which lifts rounding of order
// 1e-16 to a few 1e-9, while the truncation error goes as h^2 = 1e-8. Both stay well under the
// 1e-6 relative tolerance of the comparison; a much smaller step would let rounding win.
constexpr double kStep = 1e-4;  // bohr
constexpr int kBands = 3;

cplx basis(int m, int x) {
    lrt_kernel::Vec3 v{};
    v[uz(x)] = 1.0;
    return lrt_kernel::detail::h_component(m, v);
}
Vec3 axis(int x, double h) {
    Vec3 v{};
    v[uz(x)] = h;
    return v;
}
// sum_x e(m)_x df/dd_x and sum_xy e(m1)_x e(m2)_y d2f/dd_x dd_y.
cplx d1(int m, const std::function<cplx(const Vec3&)>& f) {
    cplx s;
    for (int x = 0; x < 3; ++x) s += basis(m, x) * (f(axis(x, kStep)) - f(axis(x, -kStep))) / (2.0 * kStep);
    return s;
}
cplx d2(int m1, int m2, const std::function<cplx(const Vec3&)>& f) {
    cplx s;
    const double h = kStep;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // For x == y the four points collapse: pp is 2h, pm and mp are 0 and mm is -2h. The
            // quotient becomes (f(2h) - 2 f(0) + f(-2h)) / (2h)^2, the plain second difference
            // with step 2h, so one formula serves diagonal and mixed terms.
            Vec3 pp = axis(x, h), pm = axis(x, h), mp = axis(x, -h), mm = axis(x, -h);
            pp[uz(y)] += h;
            pm[uz(y)] -= h;
            mp[uz(y)] += h;
            mm[uz(y)] -= h;
            s += basis(m1, x) * basis(m2, y) * (f(pp) - f(pm) - f(mp) + f(mm)) / (4.0 * h * h);
        }
    return s;
}

// The member in holds pointers to its neighbours (orbitals, c, pw, layout), so the in of a copied
// Fixture would still point into the first object. The tests build a Fixture in place and copy
// only in, while the Fixture lives.
struct Fixture {
    int nspin, norbs, nch, nb = 5, ngm = 6;
    std::vector<lrt_setup::BasisOrbital> orbitals;
    std::vector<double> gplw, weights;
    lrt_chi::WeightRecordLayout layout{1, 1};
    lrt_kernel::CoefficientPair c;
    DisplacedPlaneWaves pw;
    TaylorBandInput in;

    Fixture(int ns, int no) : nspin(ns), norbs(no), nch(no == 2 ? 2 : ns) {
        // Atom 1: s and p; atom 2: s.  Rows in another order than the loops.
        orbitals = {{1, 0, 0, 1, 3}, {1, 1, -1, 1, 1}, {1, 1, 0, 1, 5}, {1, 1, 1, 1, 2}, {2, 0, 0, 1, 4}};
        // Seven vectors numbered 0 to 6, hence ngm = 6. Component k of vector n ends up at gplw[3
        // n + k], which is how moved reads it.
        const std::vector<std::array<int, 3>> g{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {1, 1, -1}};
        for (const auto& v : g)
            for (int k : v) gplw.push_back(k);
        std::mt19937 gen(31u + static_cast<unsigned>(ns * 3 + no));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto rnd = [&] { return cplx(u(gen), u(gen)); };
        const int njb = ns * kBands;
        for (auto* x : {&c.vk_basis, &c.vkq_basis}) {
            *x = lrt_kernel::SphereCoefficients(4, 2, 1, nch, njb);
            for (int jb = 1; jb <= njb; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int a = 1; a <= 2; ++a)
                        for (int lm = 1; lm <= 4; ++lm) (*x)(lm, a, 1, ch, jb) = rnd();
        }
        pw.kvk = {0.13, -0.21, 0.08};
        pw.kvkq = {0.13 + 0.25, -0.21, 0.08 + 0.125};
        for (auto* x : {&pw.pwk, &pw.pwkd, &pw.pwkj, &pw.pwq, &pw.pwqd}) {
            *x = lrt_kernel::PlaneWaveCoefficients(ngm, nch, njb);
            for (int jb = 1; jb <= njb; ++jb)
                for (int ch = 1; ch <= nch; ++ch)
                    for (int n = 0; n <= ngm; ++n) (*x)(n, ch, jb) = rnd();
        }
        // Bands 1..2 partly occupied from band 2 on: band 1 takes WK.
        layout = lrt_chi::WeightRecordLayout(ns * 2, 1);
        weights.resize(uz(layout.reals));
        for (auto& x : weights) x = 0.5 + 0.5 * u(gen);
        weights[0] = 2.0;
        in.nspin = ns;
        in.norbs = no;
        in.alat = kAlat;
        // Band 1 lies below nbemp and is full. Bands 2 and 3, up to nbfil, look up their weights
        // by state: 2 * ns states in all, the count the layout was built with.
        in.nbemp = 2;
        in.nbfil = 3;
        in.ngm = ngm;
        in.gplw = gplw;
        in.tau = {{0.0, 0.0, 0.0}, {0.25, 0.3, 0.4}};
        in.orbitals = &orbitals;
        in.coefficients = &c;
        in.images = &pw;
        in.weights = weights;
        in.layout = &layout;
    }
    std::unique_ptr<responsesums::ScratchRecords> file(const std::string& path) const {
        return make_taylor_sum_file(path, nb, ngm, norbs, nspin, nullptr);
    }
    // A plane-wave factor x(n) at wave vector p with its atom moved by d.
    cplx moved(cplx x, const Vec3& p, int n, const Vec3& d) const {
        // d is in bohr while p, G and tau are in lattice units, hence the division by kAlat here
        // and in bloch. A zero d returns x unchanged.
        double t = 0.0;
        for (int k = 0; k < 3; ++k) t += (p[uz(k)] + gplw[uz(3 * n + k)]) * d[uz(k)] / kAlat;
        return x * std::polar(1.0, -2.0 * std::numbers::pi * t);
    }
    // The phase is taken at kvk for the vkq_basis coefficients too; kvkq enters only through the
    // plane-wave factors.
    cplx bloch(int atom, const Vec3& d) const {
        double t = 0.0;
        for (int k = 0; k < 3; ++k) t += pw.kvk[uz(k)] * (in.tau[uz(atom - 1)][uz(k)] + d[uz(k)] / kAlat);
        return std::polar(1.0, -2.0 * std::numbers::pi * t);
    }
};

// The records (start values plus the sums) of (j, s), by block: [block][w
// + 1 or 0][a/b] -> matrix then vectors.
struct Want {
    // Keyed by the file's 1-based record number. want copies start and adds to it through at(), so
    // a record number outside the file's range throws instead of quietly growing the map.
    std::map<std::int64_t, std::vector<cplx>> rec;
};

Want want(const Fixture& f, int mp, const std::map<std::int64_t, std::vector<cplx>>& start) {
    Want out{start};
    const int nb = f.nb, ngm = f.ngm, ns = f.nspin;
    // nt is the number of (j, s) pairs, and P numbers them from 1 to nt. The record formulas below
    // fill 1 to 19 nt in five blocks of 2, 6, 3, 2 and 6 records per pair. With nspin 2 and norbs
    // 1, nt is 2 and the blocks are records 1-4, 5-16, 17-22, 23-26 and 27-38.
    const std::int64_t nt = f.norbs * ns;
    const std::size_t nm = uz(nb * nb);
    for (int j = 1; j <= f.norbs; ++j)
        for (int s = 1; s <= ns; ++s) {
            // The second j pairs s with the other spin: for ns = 2, s = 1 gives sp = 2. For ns = 1
            // it gives sp = 1 again.
            const int sp = j == 1 ? s : ns + 1 - s;
            const std::int64_t P = (j - 1) * ns + s;
            // The vectors lead the record unless matrix is set, when they follow the nb * nb
            // matrix. With nb = 5, ib = 2 and n = 1 land at index 6, or at 31 behind the matrix.
            auto V = [&](std::int64_t r, bool matrix, int ib, int n) -> cplx& {
                return out.rec.at(r)[(matrix ? nm : 0) + uz(ib - 1) + uz(nb) * uz(n)];
            };
            auto M = [&](std::int64_t r, int jb, int ib) -> cplx& { return out.rec.at(r)[uz(jb - 1) + uz(nb) * uz(ib - 1)]; };
            for (int sigma = 1; sigma <= ns; ++sigma) {
                // With norbs 1 a state adds only to the records of its own spin; with norbs 2 the
                // states of every sigma add to each (j, s).
                if (f.norbs == 1 && sigma != s) continue;
                for (int band = 1; band <= f.in.nbfil; ++band) {
                    const int beta = (band - 1) * ns + sigma;
                    // Position among the partly occupied states, counted from band 2: with ns = 2,
                    // band 3 and sigma 1 give p = 3. For band 1 p is zero or negative, so the band
                    // test has to come before p is used as an index.
                    const int p = (band - 2) * ns + sigma;
                    const double w1 = band < 2 ? f.weights[0] : f.weights[uz(f.layout.b(p, 1))];
                    const double w2 = band < 2 ? f.weights[0] : f.weights[uz(f.layout.b(p, 2))];
                    for (const auto& o : f.orbitals) {
                        const int ib = o.row, lm = o.l * (o.l + 1) + o.m + 1, a = o.atom;
                        const cplx ck = f.c.vk_basis(lm, a, 1, s, beta), ckq = f.c.vkq_basis(lm, a, 1, sp, beta);
                        auto e = [&](const Vec3& d) { return f.bloch(a, d); };
                        // The conjugate is taken before differentiating. d1(m, ce) is not in
                        // general the conjugate of d1(m, e), because the cplx weight basis(m, x)
                        // stays unconjugated; P2 below conjugates inside the derivative for the
                        // same reason.
                        auto ce = [&](const Vec3& d) { return std::conj(f.bloch(a, d)); };
                        const cplx ea = f.bloch(a, {});
                        for (int n = 0; n <= ngm; ++n) {
                            // The plane-wave factors carry the sign (-1)^order: P1 and P2 are
                            // minus a first derivative, P3 is a plain second one. Each moves with
                            // the wave vector of its own table: kvkq for pwqd, kvk for pwkd and
                            // pwkj.
                            const cplx P1 = -d1(mp, [&](const Vec3& d) { return f.moved(f.pw.pwqd(n, sp, beta), f.pw.kvkq, n, d); });
                            const cplx P2 =
                                -d1(mp, [&](const Vec3& d) { return std::conj(f.moved(f.pw.pwkd(n, s, beta), f.pw.kvk, n, d)); });
                            V(2 * P - 1, false, ib, n) += w1 * P1 * std::conj(ck * ea);
                            V(2 * P, false, ib, n) += w2 * P2 * ckq * ea;
                            V(11 * nt + 2 * P - 1, true, ib, n) += w1 * std::conj(f.pw.pwk(n, s, beta)) * ck * d1(mp, e);
                            V(11 * nt + 2 * P, true, ib, n) += w2 * f.pw.pwq(n, sp, beta) * std::conj(ckq) * d1(mp, ce);
                            for (int w = -1; w <= 1; ++w) {
                                // The two directions are shared out here: mp acts on the
                                // plane-wave factor and w on the orbital's phase. In P3 and in the
                                // block at 13 nt both act on a single factor.
                                V(2 * nt + 6 * P + 2 * w - 3, false, ib, n) += w1 * P1 * std::conj(ck) * d1(w, ce);
                                V(2 * nt + 6 * P + 2 * w - 2, false, ib, n) += w2 * P2 * ckq * d1(w, e);
                                const cplx P3 = d2(w, mp, [&](const Vec3& d) { return f.moved(f.pw.pwkj(n, sp, beta), f.pw.kvk, n, d); });
                                V(8 * nt + 3 * P + w - 1, false, ib, n) += w1 * P3 * std::conj(ck * ea);
                                V(13 * nt + 6 * P + 2 * w - 3, true, ib, n) += w1 * std::conj(f.pw.pwk(n, s, beta)) * ck * d2(w, mp, e);
                                V(13 * nt + 6 * P + 2 * w - 2, true, ib, n) += w2 * f.pw.pwq(n, sp, beta) * std::conj(ckq) * d2(w, mp, ce);
                            }
                        }
                        for (const auto& o2 : f.orbitals) {
                            const int jb = o2.row, lm2 = o2.l * (o2.l + 1) + o2.m + 1;
                            // The row factors stay at zero displacement: even when o2 sits on the
                            // same atom as o, only the phase belonging to column ib is moved.
                            const cplx bj = std::conj(f.c.vk_basis(lm2, o2.atom, 1, s, beta) * f.bloch(o2.atom, {}));
                            const cplx bq = std::conj(f.c.vkq_basis(lm2, o2.atom, 1, sp, beta) * f.bloch(o2.atom, {}));
                            M(11 * nt + 2 * P - 1, jb, ib) += w1 * bj * ck * d1(mp, e);
                            M(11 * nt + 2 * P, jb, ib) += w2 * bq * ckq * d1(mp, e);
                            for (int w = -1; w <= 1; ++w) {
                                M(13 * nt + 6 * P + 2 * w - 3, jb, ib) += w1 * bj * ck * d2(w, mp, e);
                                M(13 * nt + 6 * P + 2 * w - 2, jb, ib) += w2 * bq * ckq * d2(w, mp, e);
                            }
                        }
                    }
                }
            }
        }
    return out;
}

TEST(TaylorBandSums, SumsAreWeightedProductsOfDisplacementDerivatives) {
    struct Case {
        int nspin, norbs, mp;
    };
    for (const Case cs : {Case{1, 1, 1}, Case{2, 1, -1}, Case{2, 2, 0}, Case{1, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << cs.nspin << " norbs " << cs.norbs << " mp " << cs.mp);
        Fixture f(cs.nspin, cs.norbs);
        auto file = f.file(engine::testing::unique_temp_path("teibnd").string());
        ASSERT_EQ(file->records(), 19 * cs.nspin * cs.norbs);
        // Start values: the records add onto what they hold.
        std::map<std::int64_t, std::vector<cplx>> start;
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (std::int64_t r = 1; r <= file->records(); ++r) {
            auto& v = start[r];
            for (std::int64_t i = 0; i < file->record_values(); ++i) v.emplace_back(u(gen), u(gen));
            file->write(r, v);
        }
        PHN_TEIBND(cs.mp, f.in, *file);
        const Want w = want(f, cs.mp, start);
        double worst = 0.0, scale = 0.0;
        std::vector<cplx> got(uz(file->record_values()));
        for (std::int64_t r = 1; r <= file->records(); ++r) {
            file->read(r, got);
            for (std::size_t i = 0; i < got.size(); ++i) {
                worst = std::max(worst, std::abs(got[i] - w.rec.at(r)[i]));
                // scale is the largest change the sums should make, with the start values taken
                // out. The tolerance is thus relative to the sums themselves, and the lower bound
                // on scale rules out a comparison of nothing with nothing.
                scale = std::max(scale, std::abs(w.rec.at(r)[i] - start.at(r)[i]));
            }
        }
        EXPECT_GT(scale, 0.5);
        EXPECT_LT(worst, 1e-6 * scale);
        // Block 3 has no second vector set: what lies past its vectors is untouched.
        const std::int64_t r3 = 8 * cs.nspin * cs.norbs + 3 - 1;
        // r3 is the block's record for P = 1 and w = 0; its vectors take the first 5 * 7 = 35
        // values.
        file->read(r3, got);
        for (std::size_t i = uz(f.nb * (f.ngm + 1)); i < got.size(); ++i) ASSERT_EQ(got[i], start.at(r3)[i]);
    }
}

// PHN_TEIFILE clears every record; outside the Taylor dynamical-matrix mode
// neither piece changes anything.  On a later panel the partly occupied
// bands have no weights: the step stops, unless every band is below NBEMP.
TEST(TaylorBandSums, ClearingModesAndLaterPanels) {
    Fixture f(1, 1);
    // A file a killed run left under the name is not taken over.
    const std::string stale = engine::testing::unique_temp_path("teibnd2").string();
    std::ofstream(stale) << "records of a killed run";
    auto file = f.file(stale);
    EXPECT_FALSE(std::filesystem::exists(stale));
    // Ones rather than zeros, so that an unwanted clearing shows up as a change too.
    std::vector<cplx> ones(uz(file->record_values()), cplx(1.0, 0.0)), v(ones.size());
    auto fill = [&] {
        for (std::int64_t r = 1; r <= file->records(); ++r) file->write(r, ones);
    };
    auto unchanged = [&] {
        for (std::int64_t r = 1; r <= file->records(); ++r) {
            file->read(r, v);
            if (v != ones) return false;
        }
        return true;
    };
    fill();
    PHN_TEIFILE(4, false, *file);
    PHN_TEIFILE(5, true, *file);
    // The unary plus turns each lambda into a function pointer, which gives the braced list one
    // element type to deduce.
    for (auto change : {+[](TaylorBandInput& in) { in.taylor = false; }, +[](TaylorBandInput& in) { in.mode = 2; }}) {
        TaylorBandInput in = f.in;
        change(in);
        PHN_TEIBND(1, in, *file);
    }
    EXPECT_TRUE(unchanged());
    // Clearing has to come after the unchanged check and before the last PHN_TEIBND call, whose
    // sums then stand out against zero.
    PHN_TEIFILE(4, true, *file);
    for (std::int64_t r = 1; r <= file->records(); ++r) {
        file->read(r, v);
        for (const cplx& x : v) ASSERT_EQ(x, cplx());
    }
    TaylorBandInput later = f.in;
    later.ipan = 2;
    later.layout = nullptr;
    later.weights = std::span<const double>(f.weights).first(1);
    const auto stop = engine::testing::run_until_stop([&] { PHN_TEIBND(1, later, *file); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "<DELTOS>: Error in empty bands for ipan>1");
    later.nbemp = 4;  // every band full: only WK is needed
    PHN_TEIBND(1, later, *file);
    file->read(1, v);
    EXPECT_NE(v[0], cplx());
}

}  // namespace
}  // namespace phonons
