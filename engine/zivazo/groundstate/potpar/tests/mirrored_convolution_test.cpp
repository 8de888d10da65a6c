// Columns through one difference convolution against the plain sums
// y_o(n) = Σ_{j < count_o} f(K_j − K_n) x_o(j): with a Hermitian kernel the
// mirrored and packed columns must give the plain sums to rounding, with any
// other kernel every column goes on its own.

#include "potpar/mirrored_convolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

namespace potpar::detail {
namespace {

using numkernels::Triple;

Triple negated(const Triple& k) { return {-k[0], -k[1], -k[2]}; }

struct Case {
    const char* name;
    bool hermitian_kernel;
};

class MirroredConvolution : public ::testing::TestWithParam<Case> {};

TEST_P(MirroredConvolution, ColumnsGiveThePlainSums) {
    const Case& tc = GetParam();
    const int r = 2;
    // Triples by length: whole shells, then a count that cuts a shell.
    std::vector<Triple> k;
    for (int a = -r; a <= r; ++a)
        for (int b = -r; b <= r; ++b)
            for (int c = -r; c <= r; ++c)
                if (a * a + b * b + c * c <= 5) k.push_back({a, b, c});
    std::stable_sort(k.begin(), k.end(), [](const Triple& x, const Triple& y) {
        return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
    });
    std::size_t shells = 0;  // triples with |K|^2 <= 2: a whole set under K -> -K
    while (shells < k.size() && k[shells][0] * k[shells][0] + k[shells][1] * k[shells][1] + k[shells][2] * k[shells][2] <= 2) ++shells;
    const std::size_t all = k.size(), cut = shells - 3;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const auto random = [&] { return cplx(u(gen), u(gen)); };
    // f on every difference: Hermitian as g(D) + conj g(−D), or g itself.
    std::map<Triple, cplx> g;
    for (int a = -2 * r; a <= 2 * r; ++a)
        for (int b = -2 * r; b <= 2 * r; ++b)
            for (int c = -2 * r; c <= 2 * r; ++c) g[{a, b, c}] = random();
    const auto f = [&](const Triple& d) { return tc.hermitian_kernel ? g.at(d) + std::conj(g.at(negated(d))) : g.at(d); };
    const numkernels::Triple reach{r, r, r};
    const numkernels::DifferenceConvolution conv(k, f);
    EXPECT_EQ(hermitian_kernel(reach, f, 1e-13), tc.hermitian_kernel);

    std::vector<std::size_t> mirror_of(all);
    for (std::size_t j = 0; j < all; ++j)
        mirror_of[j] = static_cast<std::size_t>(std::find(k.begin(), k.end(), negated(k[j])) - k.begin());
    // Columns: a random one and a multiple of its mirror, two that are their
    // own mirrors up to a phase (of different counts), one of a count that
    // cuts a shell, a zero column, a column left alone (count 0), and a lone
    // column that is its own mirror.
    const std::size_t ld = all, ncol = 8;
    std::vector<cplx> x(ld * ncol);
    const std::vector<std::size_t> counts{all, all, all, shells, cut, all, 0, shells};
    auto column = [&](std::size_t o) { return x.data() + ld * o; };
    for (std::size_t j = 0; j < all; ++j) column(0)[j] = random();
    const cplx c(0.3, -1.7);
    for (std::size_t j = 0; j < all; ++j) column(1)[j] = c * std::conj(column(0)[mirror_of[j]]);
    for (std::size_t o : {std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
        const cplx e = std::polar(1.0, 0.4 * static_cast<double>(o));
        std::vector<cplx> v(counts[o]);
        for (auto& z : v) z = random() * (o == 3 ? 1e-3 : 1.0);  // packing keeps the small one's digits
        for (std::size_t j = 0; j < counts[o]; ++j) column(o)[j] = v[j] + e * std::conj(v[mirror_of[j]]);
    }
    for (std::size_t j = 0; j < cut; ++j) column(4)[j] = random();
    const std::size_t nout = all;
    const cplx untouched(9.0, 9.0);
    std::vector<cplx> y(nout * ncol, untouched);
    const ConvolutionTally tally = convolve_columns(conv, {k, k, x.data(), ld, counts, y.data(), nout}, tc.hermitian_kernel);

    for (std::size_t o = 0; o < ncol; ++o) {
        double worst = 0.0, size = 0.0;
        for (std::size_t n = 0; n < nout; ++n) {
            if (counts[o] == 0) {
                EXPECT_EQ(y[n + nout * o], untouched);
                continue;
            }
            cplx want{};
            for (std::size_t j = 0; j < counts[o]; ++j)
                want += f({k[j][0] - k[n][0], k[j][1] - k[n][1], k[j][2] - k[n][2]}) * column(o)[j];
            worst = std::max(worst, std::abs(y[n + nout * o] - want));
            size = std::max(size, std::abs(want));
        }
        if (o == 5) {
            EXPECT_EQ(worst, 0.0);  // the zero column
        } else if (counts[o] > 0) {
            EXPECT_LT(worst, 1e-14 * size) << tc.name << " column " << o;
        }
    }
    if (tc.hermitian_kernel) {
        EXPECT_EQ(tally.mirrored, 1u);
        EXPECT_EQ(tally.packed, 2u);
        EXPECT_EQ(tally.transforms, 4u);  // the pair, the packed two, the cut column, the lone one
    } else {
        EXPECT_EQ(tally.mirrored + tally.packed, 0u);
        EXPECT_EQ(tally.transforms, 7u);
    }
    // On three threads, each on meshes of its own, every column comes out
    // the same to the bit (the zero and the untouched ones too).
    std::vector<cplx> y3(nout * ncol, untouched);
    const ConvolutionTally on_three =
        convolve_columns(conv, {k, k, x.data(), ld, counts, y3.data(), nout}, tc.hermitian_kernel, 3);
    EXPECT_EQ(std::memcmp(y3.data(), y.data(), sizeof(cplx) * y.size()), 0) << tc.name;
    EXPECT_EQ(on_three.transforms, tally.transforms);
    EXPECT_EQ(on_three.mirrored, tally.mirrored);
    EXPECT_EQ(on_three.packed, tally.packed);
}

INSTANTIATE_TEST_SUITE_P(Kernels, MirroredConvolution,
                         ::testing::Values(Case{"hermitian", true}, Case{"general", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace potpar::detail
