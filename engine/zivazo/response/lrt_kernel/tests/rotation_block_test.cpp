// One harmonic block of the coefficient rotation on every vector width the
// processor has: each output must take the plain loop's terms in its order,
// so the wide form must give the same bits, for every block length, on
// outputs that already hold sums, and write nothing past the block.

#include "lrt_kernel/rotation_block.h"

#include "kernels/same_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace lrt_kernel {
namespace {

using cplx = std::complex<double>;

// The written-out sum, jp in order, each product as std::complex's
// operator* rounds it (finite operands).
std::vector<cplx> written_out(int n, const std::vector<cplx>& f, const std::vector<cplx>& x, std::vector<cplx> out) {
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    for (int jp = 0; jp < n; ++jp)
        for (int j = 0; j < n; ++j) out[at(j)] += f[at(j + n * jp)] * x[at(jp)];
    return out;
}

TEST(RotationBlock, EveryWidthGivesThePlainSumsBitForBit) {
    std::vector<RotationVectors> kinds{RotationVectors::best, RotationVectors::plain};
    if (rotation_has_avx512()) kinds.push_back(RotationVectors::avx512);
    std::mt19937 gen(20270101);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const cplx guard(7.25, -3.5);
    // Up to l = 12: the blocks past sixteen outputs run in pieces.
    for (int n = 1; n <= 25; ++n)
        for (int trial = 0; trial < 4; ++trial) {
            const std::size_t nn = static_cast<std::size_t>(n);
            std::vector<cplx> f(nn * nn), x(nn), start(nn + 3, guard);  // three guards past the block
            // Magnitudes spread over decades, so that a reordered or fused
            // sum would round differently.
            for (auto& v : f) v = {u(gen) * std::pow(10.0, 3.0 * u(gen)), u(gen)};
            for (auto& v : x) v = {u(gen), u(gen) * std::pow(10.0, 3.0 * u(gen))};
            for (int j = 0; j < n; ++j) start[static_cast<std::size_t>(j)] = {u(gen), u(gen)};
            const std::vector<cplx> want = written_out(n, f, x, start);
            for (RotationVectors k : kinds) {
                std::vector<cplx> out = start;
                add_rotated_block(n, f.data(), x.data(), out.data(), k);
                EXPECT_TRUE(kernels::same_bits<cplx>(out, want)) << "block of " << n << ", trial " << trial << ", kind "
                                                  << static_cast<int>(k);
            }
        }
}

TEST(RotationBlock, RefusesWhatItCannotDo) {
    cplx f[1] = {}, x[1] = {}, out[1] = {};
    EXPECT_THROW(add_rotated_block(-1, f, x, out), std::invalid_argument);
    if (!rotation_has_avx512()) {
        EXPECT_THROW(add_rotated_block(1, f, x, out, RotationVectors::avx512), std::invalid_argument);
    }
}

}  // namespace
}  // namespace lrt_kernel
