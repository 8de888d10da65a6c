// The envelope-tail terms of the interstitial polarizability against
// products of the series summed on a real-space mesh (left series
// sum_i x_i exp(-i G_i.r), right series sum_j y_j exp(i G_j.r)), projected
// back onto the interstitial plane waves: no index box involved.

#include "responsesums/taylor_polarizability.h"

#include "taylor_cell.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace responsesums {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }
// Both series use waves with |n|^2 <= 6, so no index component exceeds 2. A product of two waves
// projected on a third therefore has a phase index of at most 2 + 2 + 2 = 6 per axis. Only
// multiples of 12 alias to zero on this mesh, so the mesh average is exact up to rounding. A
// longer wave list needs a larger mesh.
constexpr int kMesh = 12;  // the products and projections stay within 6 per axis
constexpr double kPi = std::numbers::pi;

// The mesh index runs fastest along x, then y, then z: p = 457 = 1 + 12 * 2 + 144 * 3 is the point
// (1/12, 2/12, 3/12). Coordinates are fractions of the cell edge, so g holds integer indices.
cplx wave(const taylor_test::V3& g, std::size_t p, double sign) {
    const double x = static_cast<double>(p % kMesh) / kMesh, y = static_cast<double>((p / kMesh) % kMesh) / kMesh,
                 z = static_cast<double>(p / (kMesh * kMesh)) / kMesh;
    return std::polar(1.0, sign * 2.0 * kPi * (g[0] * x + g[1] * y + g[2] * z));
}

TEST(TaylorPolarizability, TailTermsAreTheProductsOfTheSeriesInSpace) {
    struct Case {
        int nspin, norbs;
        std::array<double, 3> q;
    };
    // With nonzero q, exchanging the coefficients at G and at q + G would change the result; at q
    // = 0 it would not. The second case has four slots, which also checks the slot offsets.
    for (const Case c : {Case{1, 1, {0.1, -0.2, 0.15}}, Case{2, 2, {0.0, 0.25, -0.1}}, Case{1, 1, {0.0, 0.0, 0.0}}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs);
        taylor_test::TaylorCell cell;
        const auto& lat = cell.lat;
        TaylorPolarizabilityPass pass;
        pass.nspin = c.nspin;
        pass.norbs = c.norbs;
        pass.tails = &cell.tails;
        pass.q = c.q;
        const int nb = 6, ng = cell.env.count_hankel, ngt = cell.tails.nfour, ngm = std::min(ng, ngt);
        const int nplw = static_cast<int>(lat.n.size()) - 1, slots = c.nspin * c.norbs;
        // A record is an nb x nb matrix followed by two nb x (ngm + 1) blocks, first the left
        // series, then the right one. With ngm = 6 that is 36 + 42 + 42 = 120 values.
        const std::size_t values = uz(nb) * uz(nb + 2 * (ngm + 1));
        ScratchRecords sums(engine::testing::unique_temp_path("plz_intpol").string(), static_cast<std::int64_t>(values), slots, nullptr, "test");
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<std::vector<cplx>> recs;
        for (int p = 1; p <= slots; ++p) {
            std::vector<cplx> r(values);
            for (cplx& x : r) x = {u(rng), u(rng)};
            sums.write(p, r);
            recs.push_back(r);
        }
        // Random start values show that the pass adds to the array instead of overwriting it.
        std::vector<cplx> drho(uz(nplw + 1) * uz(slots));
        for (cplx& x : drho) x = {u(rng), u(rng)};
        const std::vector<cplx> before = drho;
        PLZ_INTPOL(pass, sums, nplw, drho);

        // The tails on the mesh: bra at G (conjugated, left series), ket at q + G (right series).
        const lrt_setup::TailFactors f(cell.tails, c.q);
        const std::size_t np = uz(kMesh) * kMesh * kMesh;
        std::vector<std::vector<cplx>> left_tail(uz(nb), std::vector<cplx>(np)), right_tail = left_tail;
        // An orbital whose cut does not exceed ngt never enters the inner loop, and its row stays
        // zero.
        for (const auto& o : cell.tails.orbitals)
            for (int n = ngt + 1; n <= f.cut(o); ++n) {
                const cplx a0 = std::conj(f.coefficient(o, n, false)), aq = f.coefficient(o, n, true);
                for (std::size_t p = 0; p < np; ++p) {
                    left_tail[uz(o.row - 1)][p] += a0 * wave(lat.n[uz(n)], p, -1.0);
                    right_tail[uz(o.row - 1)][p] += aq * wave(lat.n[uz(n)], p, 1.0);
                }
            }
        double scale = 0.0;
        for (int p = 1; p <= slots; ++p) {
            const auto& r = recs[uz(p - 1)];
            std::vector<cplx> product(np);
            for (int b = 1; b <= nb; ++b) {
                std::vector<cplx> a1(np), a2(np), partner(np);
                for (int n = 0; n <= ngm; ++n)
                    for (std::size_t x = 0; x < np; ++x) {
                        // Bands run fastest within the block: for b = 2, n = 3 the offset is 36 +
                        // 1 + 18 = 55.
                        a1[x] += r[uz(nb * nb) + uz(b - 1) + uz(nb) * uz(n)] * wave(lat.n[uz(n)], x, -1.0);
                        a2[x] += r[uz(nb * nb) + uz(nb) * uz(ngm + 1) + uz(b - 1) + uz(nb) * uz(n)] * wave(lat.n[uz(n)], x, 1.0);
                    }
                // The matrix is contracted with the right tails over its second index; the first
                // index stays with the left tail of band b.
                for (int bp = 1; bp <= nb; ++bp)
                    for (std::size_t x = 0; x < np; ++x) partner[x] += r[uz(b - 1) + uz(nb) * uz(bp - 1)] * right_tail[uz(bp - 1)][x];
                const auto& lt = left_tail[uz(b - 1)];
                const auto& rt = right_tail[uz(b - 1)];
                // Every product here holds at least one tail; the product of the two short series
                // a1 and a2 is not part of the expected sum.
                for (std::size_t x = 0; x < np; ++x) product[x] += a1[x] * rt[x] + lt[x] * a2[x] + lt[x] * partner[x];
            }
            // The mesh average against exp(-i G.r) picks out the coefficient of wave G.
            for (int g = 0; g <= nplw; ++g) {
                cplx want = 0.0;
                for (std::size_t x = 0; x < np; ++x) want += product[x] * wave(lat.n[uz(g)], x, -1.0);
                want /= static_cast<double>(np);
                const std::size_t at = uz(g) + uz(nplw + 1) * uz(p - 1);
                scale = std::max(scale, std::abs(want));
                EXPECT_NEAR(std::abs(drho[at] - before[at] - want), 0.0, 1e-12) << "slot " << p << " G " << g;
            }
        }
        // Without this bound, terms that all vanish would pass the comparison.
        EXPECT_GT(scale, 1e-4);
    }
}

TEST(TaylorPolarizability, NothingAddedWithoutTheKeyInTheEpimatModeOrWithoutTails) {
    struct Case {
        bool taylor;
        int mode;
        bool all_inside;
    };
    for (const Case c : {Case{false, 1, false}, Case{true, 5, false}, Case{true, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "taylor " << c.taylor << " mode " << c.mode << " inside " << c.all_inside);
        taylor_test::TaylorCell cell;
        // With nfour raised to the longest envelope cut, no orbital has a wave beyond it. This has
        // to come before ngm is taken, because the record length depends on it.
        if (c.all_inside) cell.tails.nfour = cell.env.count_hankel;
        TaylorPolarizabilityPass pass;
        pass.taylor = c.taylor;
        pass.mode = c.mode;
        pass.tails = &cell.tails;
        pass.q = {0.1, 0.0, 0.0};
        const int nb = 6, ngm = std::min(cell.env.count_hankel, cell.tails.nfour), nplw = 56;
        ScratchRecords sums(engine::testing::unique_temp_path("plz_intpol0").string(), nb * (nb + 2 * (ngm + 1)), 1, nullptr, "test");
        // The record is nonzero throughout, so a pass that wrongly used it could show up in drho.
        std::vector<cplx> r(uz(nb) * uz(nb + 2 * (ngm + 1)), cplx(0.5, -0.25));
        sums.write(1, r);
        std::vector<cplx> drho(uz(nplw + 1), cplx(1.0, 2.0));
        PLZ_INTPOL(pass, sums, nplw, drho);
        // The comparison is exact because the array must stay untouched, not merely change by a
        // rounding error.
        for (const cplx& x : drho) ASSERT_EQ(x, cplx(1.0, 2.0));
    }
}

}  // namespace
}  // namespace responsesums
