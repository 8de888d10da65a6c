// The orbital-moment density from single matrix elements: the angular
// factors of L_z and L_+-, the signs of heads and tails, and silent s states.

#include "bandmode/orbital_moment_density.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bandmode {
namespace {

constexpr double SQRT4PI = 3.5449077018110318;

// p channel (l = 1), one tail energy, two radial points; record elements set
// per test through `set(matrix, j, j')`.
struct PChannel {
    OrbitalMomentInputs in;
    SiteRecord rec;
    explicit PChannel(bool head) {
        rec.lb = rec.lt = 4;
        for (auto* v : {&rec.hh, &rec.th, &rec.ht, &rec.tt}) v->assign(16, cplx{});
        in.nspin = 1;
        in.nkap = 1;
        in.lmaxt = 1;
        in.nrad = 1;
        in.tail_scale = {0.5, 0.5};
        in.tail = [](int r, int, int, int) { return cplx(1.0 + r, 0.0); };
        in.head = [](int, int, int, int) { return cplx(0.0, 2.0); };
        in.is_head = [head](int, int) { return head; };
        in.record = [this](int, int, int) { return rec; };
    }
    static int j(int l, int m) { return l * (l + 1) + m + 1; }
    static void set(std::vector<cplx>& v, int row, int col, cplx x) { v[static_cast<std::size_t>((row - 1) + 4 * (col - 1))] = x; }
    std::array<std::vector<cplx>, 3> run() {
        std::array<std::vector<cplx>, 3> m;
        add_orbital_moment_density(in, m);
        return m;
    }
};

TEST(OrbitalMomentDensity, AngularFactorsOfTheTailChannel) {
    PChannel p(false);
    PChannel::set(p.rec.tt, PChannel::j(1, 1), PChannel::j(1, 1), 1.0);   // L_z: m' = 1
    PChannel::set(p.rec.tt, PChannel::j(1, 1), PChannel::j(1, 0), 1.0);   // L_+1: m' = 0 -> m = 1
    PChannel::set(p.rec.hh, PChannel::j(1, 1), PChannel::j(1, 1), 100.0); // no head: ignored
    const auto m = p.run();
    for (int r = 0; r <= 1; ++r) {
        const double t2T2 = 0.25 * (1.0 + r) * (1.0 + r);
        EXPECT_NEAR(std::abs(m[1][static_cast<std::size_t>(r)] - t2T2 / SQRT4PI), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(m[2][static_cast<std::size_t>(r)] + t2T2 / SQRT4PI), 0.0, 1e-15);  // -sqrt(2)/sqrt(2)
        EXPECT_EQ(m[0][static_cast<std::size_t>(r)], cplx{});
    }
}

TEST(OrbitalMomentDensity, HeadsAddTheirCrossAndHeadTerms) {
    PChannel p(true);
    const int a = PChannel::j(1, 0), b = PChannel::j(1, -1);  // L_-1: m' = 0 -> m = -1
    PChannel::set(p.rec.hh, b, a, 1.0);
    PChannel::set(p.rec.th, b, a, 1.0);
    PChannel::set(p.rec.ht, b, a, 1.0);
    const auto m = p.run();
    const double c = std::sqrt(2.0) / std::sqrt(2.0) / SQRT4PI;  // sqrt((l+m')(l-m'+1))/sqrt 2 at l=1, m'=0
    const cplx H(0.0, 2.0), T(1.0, 0.0);
    const cplx expected = c * (std::conj(H) * H - 0.5 * std::conj(T) * H - 0.5 * std::conj(H) * T);
    EXPECT_NEAR(std::abs(m[0][0] - expected), 0.0, 1e-15);
}

TEST(OrbitalMomentDensity, SStatesCarryNoOrbitalMoment) {
    PChannel p(true);
    p.in.lmaxt = 0;
    PChannel::set(p.rec.tt, 1, 1, 5.0);
    PChannel::set(p.rec.hh, 1, 1, 5.0);
    const auto m = p.run();
    for (const auto& v : m)
        for (auto x : v) EXPECT_EQ(x, cplx{});
}

}  // namespace
}  // namespace bandmode
