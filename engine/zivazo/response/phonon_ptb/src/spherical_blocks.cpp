/*
 * Converts vectors and 3x3 blocks between spherical components m = -1, 0, 1 and Cartesian x, y, z.
 * Everything rests on one unitary matrix T with rows m and columns x, y, z. DYN_TRANSMAT and
 * DYN_SPHTRANS are inverse to each other and share the block loop.
 */
#include "phonon_ptb/spherical_blocks.h"

#include <cstddef>
#include <numbers>

namespace phonon_ptb {

namespace {

// 1/sqrt(2) to the last bit: the 14-digit value 0.70710678118655 would put
// T T^dagger 7e-15 off the identity and a round trip 1.4e-14 off the input.
constexpr double c = std::numbers::sqrt2 / 2;

using Block = std::array<std::array<cplx, 3>, 3>;

// Every block (i, j) of a goes through `f` into the same block of b.
template <class F>
void each_block(std::span<const cplx> a, std::span<cplx> b, int natom, F f) {
    const auto n = static_cast<std::size_t>(natom);
    const std::size_t rows = 3 * n;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            // The block is read whole before its image is written, so a and b may be the same
            // storage. Elements are column-major: for two atoms, x = 2, y = 1 of block (1, 0) is
            // entry 5 + 6 * 1 = 11.
            Block in{};
            for (std::size_t x = 0; x < 3; ++x)
                for (std::size_t y = 0; y < 3; ++y) in[x][y] = a[(x + 3 * i) + rows * (y + 3 * j)];
            const Block out = f(in);
            for (std::size_t x = 0; x < 3; ++x)
                for (std::size_t y = 0; y < 3; ++y) b[(x + 3 * i) + rows * (y + 3 * j)] = out[x][y];
        }
}

}  // namespace

const std::array<std::array<cplx, 3>, 3>& spherical_transform() {
    static const Block t{{{cplx(c, 0), cplx(0, c), cplx(0, 0)},
                          {cplx(0, 0), cplx(0, 0), cplx(1, 0)},
                          {cplx(-c, 0), cplx(0, c), cplx(0, 0)}}};
    return t;
}

// Computes b = T^T a without a conjugate, so (0, 1, 0), pure m = 0, becomes (0, 0, 1), pure z.
std::array<cplx, 3> DYN_SPHCART(const std::array<cplx, 3>& a) {
    const Block& t = spherical_transform();
    std::array<cplx, 3> b{};
    for (std::size_t x = 0; x < 3; ++x)
        for (std::size_t m = 0; m < 3; ++m) b[x] += t[m][x] * a[m];
    return b;
}

// Each block becomes T^T s T, with T unconjugated on both sides.
void DYN_TRANSMAT(std::span<const cplx> a, std::span<cplx> b, int natom) {
    const Block& t = spherical_transform();
    each_block(a, b, natom, [&](const Block& s) {
        Block out{};
        for (std::size_t x = 0; x < 3; ++x)
            for (std::size_t y = 0; y < 3; ++y)
                for (std::size_t m = 0; m < 3; ++m)
                    for (std::size_t n = 0; n < 3; ++n) out[x][y] += t[m][x] * s[m][n] * t[n][y];
        return out;
    });
}

// Each block becomes conj(T) s T^dagger. Since T T^dagger = 1, this undoes DYN_TRANSMAT exactly up
// to rounding.
void DYN_SPHTRANS(std::span<const cplx> a, std::span<cplx> b, int natom) {
    const Block& t = spherical_transform();
    each_block(a, b, natom, [&](const Block& s) {
        Block out{};
        for (std::size_t m = 0; m < 3; ++m)
            for (std::size_t n = 0; n < 3; ++n)
                for (std::size_t x = 0; x < 3; ++x)
                    for (std::size_t y = 0; y < 3; ++y) out[m][n] += std::conj(t[m][x]) * s[x][y] * std::conj(t[n][y]);
        return out;
    });
}

}  // namespace phonon_ptb
