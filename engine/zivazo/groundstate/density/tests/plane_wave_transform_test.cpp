// The mesh-to-plane-wave transform against the direct sum of its definition.

#include "density/plane_wave_transform.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace density {
namespace {

using lattice::operator*;
using lattice::operator+;

TEST(PlaneWaveTransformTest, EqualsTheDirectSumIncludingTheHalfMeshPlanes) {
    const std::array<int, 3> n{4, 6, 4};
    const lattice::Mat3 a{{{1.0, 0.0, 0.0}, {0.3, 1.1, 0.0}, {0.2, -0.1, 0.9}}};
    // Reciprocal vectors b_i . a_j = delta_ij.
    const double vol = lattice::dot(a[0], lattice::cross(a[1], a[2]));
    lattice::Mat3 b{};
    for (int i = 0; i < 3; ++i)
        b[static_cast<std::size_t>(i)] = (1.0 / vol) * lattice::cross(a[static_cast<std::size_t>((i + 1) % 3)], a[static_cast<std::size_t>((i + 2) % 3)]);
    lattice::Mat3 steps{};
    for (std::size_t d = 0; d < 3; ++d) steps[d] = (1.0 / n[d]) * a[d];
    // Miller triples up to +-N/2: -2 and +2 on a mesh of 4 are the same plane.
    const std::vector<std::array<int, 3>> triples = {{0, 0, 0}, {1, 0, 0}, {-1, 2, 1}, {2, -3, -2}, {-2, 3, 2}, {1, -1, 0}};
    std::vector<lattice::Vec3> g;
    for (const auto& m : triples) g.push_back(double(m[0]) * b[0] + double(m[1]) * b[1] + double(m[2]) * b[2]);
    const int total = n[0] * n[1] * n[2];
    std::vector<cplx> f(static_cast<std::size_t>(total)), work(f.size());
    for (int p = 0; p < total; ++p) f[static_cast<std::size_t>(p)] = cplx(std::sin(0.7 * p) + 0.1 * p, std::cos(1.3 * p));
    const lattice::Vec3 shift{0.1, -0.2, 0.05};

    std::vector<cplx> expected(g.size());
    for (std::size_t q = 0; q < g.size(); ++q)
        for (int i3 = 0; i3 < n[2]; ++i3)
            for (int i2 = 0; i2 < n[1]; ++i2)
                for (int i1 = 0; i1 < n[0]; ++i1) {
                    const auto r = double(i1) * steps[0] + double(i2) * steps[1] + double(i3) * steps[2];
                    const double phase = -2.0 * M_PI * (lattice::dot(shift, r) + lattice::dot(g[q], r));
                    expected[q] += f[static_cast<std::size_t>(i1 + n[0] * (i2 + n[1] * i3))] * std::exp(cplx(0.0, phase)) / double(total);
                }
    std::vector<cplx> out(g.size(), cplx(1.0, 0.0));  // added to, not cleared
    auto gin = f;
    REDFCEL_PT(out, gin, work, n, steps, a, g, shift);
    for (std::size_t q = 0; q < g.size(); ++q) EXPECT_NEAR(std::abs(out[q] - 1.0 - expected[q]), 0.0, 1e-12) << q;
    EXPECT_NEAR(std::abs(out[3] - out[4]), 0.0, 1e-14);  // the +-N/2 planes coincide
}

TEST(PlaneWaveTransformTest, NonIntegerWaveVectorStops) {
    const std::array<int, 3> n{4, 4, 4};
    const lattice::Mat3 unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    lattice::Mat3 steps{};
    for (std::size_t d = 0; d < 3; ++d) steps[d] = 0.25 * unit[d];
    std::vector<cplx> out(1), g(64), s(64);
    const std::vector<lattice::Vec3> gv = {{0.5, 0, 0}};
    const auto r = engine::testing::run_until_stop([&] { REDFCEL_PT(out, g, s, n, steps, unit, gv, {0, 0, 0}); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("<REDFCEL>:: WRONG POINT !"), std::string::npos);
}

}  // namespace
}  // namespace density

namespace density {
namespace {

// The transforms keep one plan per mesh, direction and array alignment: a
// mesh transformed after others, on other arrays, gives its first result to
// the bit, and a mesh of another shape is never served another's plan.
TEST(PlaneWaveTransformTest, KeptPlansServeEveryArrayOfTheirKindAlike) {
    const lattice::Mat3 unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    auto transform = [&](const std::array<int, 3>& n, std::size_t offset) {
        lattice::Mat3 steps{};
        for (std::size_t d = 0; d < 3; ++d) steps[d] = (1.0 / n[d]) * unit[d];
        const std::vector<lattice::Vec3> g = {{0, 0, 0}, {1, 0, 0}, {0, -1, 1}, {1, 1, -1}};
        const std::size_t total = static_cast<std::size_t>(n[0] * n[1] * n[2]);
        // The arrays start `offset` values into their storage: odd offsets
        // give another alignment wherever the vector code wants 32 bytes.
        std::vector<cplx> fs(total + offset), ws(total + offset);
        std::span<cplx> f(fs.data() + offset, total), w(ws.data() + offset, total);
        for (std::size_t p = 0; p < total; ++p) f[p] = cplx(std::sin(0.3 * double(p)), 0.2 * double(p % 7));
        std::vector<cplx> out(g.size());
        REDFCEL_PT(out, f, w, n, steps, unit, g, {0, 0, 0});
        return out;
    };
    const std::array<int, 3> a{6, 4, 8}, b{8, 4, 6};
    const std::vector<cplx> first_a = transform(a, 0), first_b = transform(b, 0);
    EXPECT_NE(first_a, first_b);
    for (std::size_t offset : {0, 1, 3}) {
        EXPECT_EQ(transform(a, offset), first_a) << offset;
        EXPECT_EQ(transform(b, offset), first_b) << offset;
    }
    // The constant wave of a real mesh function is its mean.
    double mean = 0.0;
    for (int p = 0; p < 192; ++p) mean += std::sin(0.3 * p) / 192.0;
    EXPECT_NEAR(first_a[0].real(), mean, 1e-14);
}

}  // namespace
}  // namespace density
