// The Cartesian/spherical change of every atom-pair block.

#include "phonon_ptb/spherical_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace phonon_ptb {
namespace {

constexpr double h = 0.5;  // c^2 with c = 1/sqrt(2)

std::size_t at(int a, int i, int b, int j, int natom) {
    return static_cast<std::size_t>(a + 3 * i + 3 * natom * (b + 3 * j));
}

TEST(SphericalBlocks, TransformIsUnitary) {
    const auto& t = spherical_transform();
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t s = 0; s < 3; ++s) {
            cplx tt{}, ttd{};
            for (std::size_t k = 0; k < 3; ++k) {
                tt += t[r][k] * std::conj(t[s][k]);    // T T^dagger
                ttd += std::conj(t[k][r]) * t[k][s];   // T^dagger T
            }
            EXPECT_NEAR(std::abs(tt - cplx(r == s ? 1.0 : 0.0)), 0.0, 1e-14) << r << s;
            EXPECT_NEAR(std::abs(ttd - cplx(r == s ? 1.0 : 0.0)), 0.0, 1e-14) << r << s;
        }
}

// Blocks worked by hand (rows and columns m = -1, 0, +1 or x, y, z; one
// atom, the block of the second atom pair checked for a two-atom cell).
TEST(SphericalBlocks, HandCases) {
    struct Case {
        const char* name;
        bool to_cartesian;
        std::vector<std::array<int, 2>> ones;       // non-zero input elements (value 1)
        std::array<std::array<cplx, 3>, 3> expect;  // the output block
    };
    const cplx i(0, 1);
    const Case cases[] = {
        // T^T T is not the identity: the spherical identity is diag(1, -1, 1) in Cartesian form
        {"spherical identity", true, {{0, 0}, {1, 1}, {2, 2}}, {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}},
        {"Cartesian identity", false, {{0, 0}, {1, 1}, {2, 2}}, {{{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}}}},
        {"m = m' = 0 is z z", true, {{1, 1}}, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}}},
        {"z z is m = m' = 0", false, {{2, 2}}, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}}},
        // x x: conj(T(m, x)) conj(T(m', x)) = +-1/2
        {"x x", false, {{0, 0}}, {{{h, 0, -h}, {0, 0, 0}, {-h, 0, h}}}},
        // x y: conj(T(m, x)) conj(T(m', y)) = c (-i c) ...
        {"x y", false, {{0, 1}}, {{{-i * h, 0, -i * h}, {0, 0, 0}, {i * h, 0, i * h}}}},
        // m = -1, m' = +1: T(-1, a) T(+1, b)
        {"m = -1, m' = +1", true, {{0, 2}}, {{{-h, i * h, 0}, {-i * h, -h, 0}, {0, 0, 0}}}},
    };
    for (const auto& c : cases)
        for (int natom : {1, 2}) {
            const int pi = natom - 1, pj = 0;  // block (2, 1) of a two-atom cell
            std::vector<cplx> a(static_cast<std::size_t>(9 * natom * natom)), b(a.size(), cplx(7, 7));
            for (const auto& e : c.ones) a[at(e[0], pi, e[1], pj, natom)] = 1.0;
            if (c.to_cartesian)
                DYN_TRANSMAT(a, b, natom);
            else
                DYN_SPHTRANS(a, b, natom);
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y)
                    for (int bi = 0; bi < natom; ++bi)
                        for (int bj = 0; bj < natom; ++bj) {
                            const cplx want = bi == pi && bj == pj ? c.expect[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] : 0.0;
                            EXPECT_NEAR(std::abs(b[at(x, bi, y, bj, natom)] - want), 0.0, 1e-14)
                                << c.name << " natom " << natom << " element " << x << y << " block " << bi << bj;
                        }
        }
}

// One vector: the unit spherical components give (c, ic, 0), (0, 0, 1) and
// (-c, ic, 0); a vector of a real displacement u, a(m) = conj(T(m)) . u,
// comes back as u.
TEST(SphericalBlocks, VectorToCartesian) {
    const double c = std::sqrt(0.5);
    struct Case {
        std::array<cplx, 3> in, out;
    };
    const Case cases[] = {
        {{1, 0, 0}, {c, cplx(0, c), 0}},
        {{0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {-c, cplx(0, c), 0}},
        {{cplx(0.3, -1), cplx(2, 0.5), cplx(-0.7, 0.1)},
         {c * (cplx(0.3, -1) - cplx(-0.7, 0.1)), cplx(0, c) * (cplx(0.3, -1) + cplx(-0.7, 0.1)), cplx(2, 0.5)}},
        {{c * cplx(0.2, -0.4), 1.5, c * cplx(-0.2, -0.4)}, {0.2, 0.4, 1.5}},  // u = (0.2, 0.4, 1.5)
    };
    for (const Case& k : cases) {
        const std::array<cplx, 3> b = DYN_SPHCART(k.in);
        for (std::size_t x = 0; x < 3; ++x) EXPECT_NEAR(std::abs(b[x] - k.out[x]), 0.0, 1e-15) << x;
    }
}

// Either way round, one transform undoes the other, block by block.
TEST(SphericalBlocks, RoundTripsAreTheIdentity) {
    const int natom = 3;
    std::vector<cplx> a(81), mid(81), back(81);
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = cplx(std::sin(1.3 * static_cast<double>(k) + 0.2), std::cos(0.7 * static_cast<double>(k) * static_cast<double>(k)));
    DYN_TRANSMAT(a, mid, natom);
    DYN_SPHTRANS(mid, back, natom);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(std::abs(back[k] - a[k]), 0.0, 1e-14) << k;
    DYN_SPHTRANS(a, mid, natom);
    DYN_TRANSMAT(mid, back, natom);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(std::abs(back[k] - a[k]), 0.0, 1e-14) << k;
    // no atoms: nothing is touched
    std::vector<cplx> none{cplx(3, 4)};
    DYN_TRANSMAT(std::span<const cplx>(), none, 0);
    EXPECT_EQ(none[0], cplx(3, 4));
}

}  // namespace
}  // namespace phonon_ptb
