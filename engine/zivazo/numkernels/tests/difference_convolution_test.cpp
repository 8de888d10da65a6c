// The difference convolution through the Fourier box against the plain pair
// sum: every term once, none folded in from a neighbouring period.

#include "numkernels/difference_convolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>

namespace numkernels {
namespace {

// The triples of an ellipsoid inside the box of `reach`, in box order.
std::vector<Triple> ellipsoid(const Triple& reach) {
    std::vector<Triple> out;
    for (int c = -reach[2]; c <= reach[2]; ++c)
        for (int b = -reach[1]; b <= reach[1]; ++b)
            for (int a = -reach[0]; a <= reach[0]; ++a) {
                double q = 0.0;
                const Triple t{a, b, c};
                for (std::size_t d = 0; d < 3; ++d)
                    if (reach[d] > 0) q += double(t[d]) * t[d] / (double(reach[d]) * reach[d]);
                if (q <= 1.0 + 1e-12) out.push_back(t);
            }
    return out;
}

TEST(DifferenceConvolution, EqualsThePlainPairSumToRoundingForBoxesOfEveryShape) {
    struct Case {
        Triple reach;
        bool sparse_kernel;  // zero at some differences, as a truncated list makes it
        bool hermitian;      // f(−D) = conj f(D), real on the mesh (the step function)
    } cases[] = {{{3, 3, 3}, false, false}, {{4, 2, 5}, true, false}, {{6, 0, 1}, false, true}, {{5, 5, 5}, true, true}};
    for (const Case& c : cases) {
        std::mt19937 gen(17u + static_cast<unsigned>(c.reach[0]));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::map<Triple, cplx> f;
        const auto kernel = [&](const Triple& d) {
            const Triple minus{-d[0], -d[1], -d[2]};
            cplx v(u(gen), u(gen));
            if (c.hermitian && f.count(minus)) v = std::conj(f.at(minus));
            if (c.hermitian && d == minus) v = v.real();
            if (c.sparse_kernel && (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) % 3 == 1) v = 0.0;
            f[d] = v;
            return v;
        };
        const DifferenceConvolution conv(c.reach, kernel);
        // A real kernel on the mesh is kept as its real part.
        EXPECT_EQ(conv.bytes(), conv.points() * (c.hermitian ? sizeof(double) : sizeof(cplx)));
        for (std::size_t d = 0; d < 3; ++d) {
            EXPECT_GE(conv.divisions()[d], 4 * c.reach[d] + 1);
            EXPECT_EQ(conv.divisions()[d], transform_size(4 * c.reach[d] + 1));
        }
        const std::vector<Triple> waves = ellipsoid(c.reach);
        // Inputs on the outer half of the list, outputs on all of it, as the
        // envelopes' high components enter the sums.
        const std::vector<Triple> inputs(waves.begin() + static_cast<std::ptrdiff_t>(waves.size() / 2), waves.end());
        std::vector<cplx> a(2 * inputs.size());
        for (cplx& x : a) x = cplx(u(gen), u(gen));
        std::vector<cplx> out(3 * waves.size(), cplx(99.0, 99.0));
        conv.apply(conv.places(inputs), a.data(), 2, conv.places(waves), out.data(), 3);
        double worst = 0.0;
        for (std::size_t g = 0; g < waves.size(); ++g) {
            cplx sum{};
            double size = 0.0;
            for (std::size_t h = 0; h < inputs.size(); ++h) {
                const Triple d{inputs[h][0] - waves[g][0], inputs[h][1] - waves[g][1], inputs[h][2] - waves[g][2]};
                sum += f.at(d) * a[2 * h];
                size += std::abs(f.at(d) * a[2 * h]);
            }
            worst = std::max(worst, std::abs(out[3 * g] - sum) / size);
        }
        EXPECT_LT(worst, 1e-13) << c.reach[0] << " " << c.reach[1] << " " << c.reach[2];
        EXPECT_EQ(out[1], cplx(99.0, 99.0));  // the stride leaves the rest alone
    }
}

TEST(DifferenceConvolution, RefusesATripleBeyondItsReachAndPicksSmallFactorSizes) {
    const DifferenceConvolution conv({2, 2, 2}, [](const Triple&) { return cplx(1.0, 0.0); });
    const std::vector<Triple> outside{{0, 3, 0}};
    EXPECT_THROW((void)conv.places(outside), std::invalid_argument);
    EXPECT_EQ(transform_size(9), 9);
    EXPECT_EQ(transform_size(11), 12);
    EXPECT_EQ(transform_size(97), 98);
    EXPECT_EQ(transform_size(1), 1);
}

}  // namespace
}  // namespace numkernels
