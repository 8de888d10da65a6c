// The triple coordinates of a translation and the test of a potential kept
// by it, against lattices whose reciprocal basis is known.

#include "potpar/translated_orbitals.h"

#include <gtest/gtest.h>

namespace potpar::detail {
namespace {

using numkernels::Triple;

// The triples of a box and their vectors G = B K (B by columns).
struct Waves {
    std::vector<Triple> k;
    std::vector<double> g;
};

Waves waves(const std::array<lattice::Vec3, 3>& b, bool flat = false) {
    Waves w;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = flat ? 0 : -1; z <= (flat ? 0 : 1); ++z) {
                w.k.push_back({x, y, z});
                for (std::size_t c = 0; c < 3; ++c) w.g.push_back(x * b[0][c] + y * b[1][c] + z * b[2][c]);
            }
    return w;
}

TEST(TranslatedOrbitals, TripleCoordinatesOfATranslation) {
    const std::array<lattice::Vec3, 3> cubic{lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
    // The reciprocal basis of the fcc lattice (units 1/a): s_c = b_c · t.
    const std::array<lattice::Vec3, 3> fcc{lattice::Vec3{-1, 1, 1}, lattice::Vec3{1, -1, 1}, lattice::Vec3{1, 1, -1}};
    const lattice::Vec3 t{0.5, 0.25, -0.125};
    for (const auto& b : {cubic, fcc}) {
        const Waves w = waves(b);
        const auto s = triple_coordinates(w.k, w.g, t);
        ASSERT_TRUE(s.has_value());
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR((*s)[c], b[c][0] * t[0] + b[c][1] * t[1] + b[c][2] * t[2], 1e-14);
    }
    // Waves of one plane fix no third coordinate; vectors that are no linear
    // map of the triples fix none.
    const Waves flat = waves(cubic, true);
    EXPECT_FALSE(triple_coordinates(flat.k, flat.g, t).has_value());
    Waves bent = waves(cubic);
    bent.g.back() += 0.01;
    EXPECT_FALSE(triple_coordinates(bent.k, bent.g, t).has_value());
}

// A simple cubic cell holding a body-centred crystal: its potential has no
// waves of odd h + k + l, so the centring translation keeps it; a wave of
// odd sum breaks that, and half a cell along x is no symmetry.
TEST(TranslatedOrbitals, PotentialKeptByTheTranslationsOfItsLattice) {
    const Triple reach{2, 2, 2};
    auto potential = [](double odd) {
        return [odd](const Triple& d) {
            const double g2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const std::complex<double> v(std::exp(-g2 / 4.0), 0.1 * d[0]);
            return (d[0] + d[1] + d[2]) % 2 == 0 ? v : odd * v;
        };
    };
    const Shift centre{0.5, 0.5, 0.5}, half_x{0.5, 0.0, 0.0};
    EXPECT_TRUE(kernel_invariant(reach, potential(0.0), centre, 1e-13));
    EXPECT_TRUE(kernel_invariant(reach, potential(1e-16), centre, 1e-13));  // rounding noise
    EXPECT_FALSE(kernel_invariant(reach, potential(1e-6), centre, 1e-13));
    EXPECT_FALSE(kernel_invariant(reach, potential(0.0), half_x, 1e-13));
    EXPECT_TRUE(kernel_invariant(reach, potential(1.0), Shift{1.0, -2.0, 0.0}, 1e-13));  // a lattice vector
}

}  // namespace
}  // namespace potpar::detail
