// The difference convolution through the Fourier box against the plain pair
// sum: every term once, none folded in from a neighbouring period.

#include "numkernels/difference_convolution.h"
#include "numkernels/fft_planner.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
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

// The triples of a sphere of the reciprocal lattice of fcc (b1 = (−1,1,1),
// b2 = (1,−1,1), b3 = (1,1,−1)): the shape of a crystal's plane-wave list,
// whose difference set lets a box smaller than 4r + 1 serve.
std::vector<Triple> fcc_sphere(double radius) {
    std::vector<Triple> out;
    const int r = static_cast<int>(radius) + 2;
    for (int c = -r; c <= r; ++c)
        for (int b = -r; b <= r; ++b)
            for (int a = -r; a <= r; ++a) {
                const double x = -a + b + c, y = a - b + c, z = a + b - c;
                if (x * x + y * y + z * z <= radius * radius) out.push_back({a, b, c});
            }
    return out;
}

// A third of the triples of a box, at random: lines of several runs.
std::vector<Triple> scattered(const Triple& reach, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<Triple> out;
    for (int c = -reach[2]; c <= reach[2]; ++c)
        for (int b = -reach[1]; b <= reach[1]; ++b)
            for (int a = -reach[0]; a <= reach[0]; ++a)
                if (gen() % 3 == 0) out.push_back({a, b, c});
    return out;
}

// Two diagonals of a box: every line along an axis holds one triple, so
// only the diagonal folds of a box can bring two differences together.
std::vector<Triple> diagonals(int r) {
    std::vector<Triple> out;
    for (int t = -r; t <= r; ++t) out.push_back({t, t, t});
    for (int t = -r; t <= r; ++t)
        if (t != 0) out.push_back({t, -t, 2 * t / 3});
    return out;
}

enum class Inputs { outer_half, all_real, all_complex };

TEST(DifferenceConvolution, EqualsThePlainPairSumToRoundingForBoxesOfEveryShape) {
    struct Case {
        std::vector<Triple> waves;
        bool sparse_kernel;  // zero at some differences, as a truncated list makes it
        bool hermitian;      // f(−D) = conj f(D), real on the mesh (the step function)
        Inputs inputs;       // all_real: a(−K) = conj a(K), a real function
    } cases[] = {{ellipsoid({3, 3, 3}), false, false, Inputs::outer_half},
                 {ellipsoid({4, 2, 5}), true, false, Inputs::outer_half},
                 {ellipsoid({6, 0, 1}), false, true, Inputs::outer_half},
                 {ellipsoid({5, 5, 5}), true, true, Inputs::outer_half},
                 {ellipsoid({4, 5, 3}), false, true, Inputs::all_real},
                 {fcc_sphere(9.5), false, true, Inputs::all_real},
                 {fcc_sphere(8.0), true, true, Inputs::all_complex},
                 {fcc_sphere(7.0), false, false, Inputs::all_real},
                 {fcc_sphere(16.0), false, true, Inputs::all_real},  // transformed in parts
                 {fcc_sphere(16.0), false, false, Inputs::all_complex},
                 {scattered({3, 4, 2}, 5u), false, true, Inputs::all_complex},
                 {scattered({4, 1, 3}, 9u), true, false, Inputs::outer_half},
                 {diagonals(5), false, true, Inputs::all_real},
                 {diagonals(4), false, false, Inputs::outer_half}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(number++);
        std::mt19937 gen(17u + static_cast<unsigned>(c.waves.size()));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::map<Triple, cplx> f;
        const auto kernel = [&](const Triple& d) {
            EXPECT_EQ(f.count(d), 0u);  // asked once
            const Triple minus{-d[0], -d[1], -d[2]};
            cplx v(u(gen), u(gen));
            if (c.hermitian && f.count(minus)) v = std::conj(f.at(minus));
            if (c.hermitian && d == minus) v = v.real();
            if (c.sparse_kernel && (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) % 3 == 1) v = 0.0;
            f[d] = v;
            return v;
        };
        const DifferenceConvolution conv(c.waves, kernel);
        EXPECT_EQ(conv.real_kernel(), c.hermitian);
        const std::vector<Triple>& waves = c.waves;
        // Inputs on the outer half of the list, outputs on all of it, as the
        // envelopes' high components enter the sums.
        const std::vector<Triple> inputs(waves.begin() + (c.inputs == Inputs::outer_half ? static_cast<std::ptrdiff_t>(waves.size() / 2) : 0),
                                         waves.end());
        std::map<Triple, cplx> given;
        std::vector<cplx> a(2 * inputs.size());
        for (std::size_t h = 0; h < inputs.size(); ++h) {
            const Triple minus{-inputs[h][0], -inputs[h][1], -inputs[h][2]};
            cplx v(u(gen), u(gen));
            if (c.inputs == Inputs::all_real && given.count(minus)) v = std::conj(given.at(minus));
            if (c.inputs == Inputs::all_real && inputs[h] == minus) v = v.real();
            given[inputs[h]] = a[2 * h] = v;
        }
        std::vector<cplx> out(3 * waves.size(), cplx(99.0, 99.0));
        conv.apply(conv.places(inputs), a.data(), 2, conv.places(waves), out.data(), 3);
        double worst = 0.0;
        // The large sets' sums at every 13th wave.
        const std::size_t every = waves.size() > 3000 ? 13 : 1;
        for (std::size_t g = 0; g < waves.size(); g += every) {
            cplx sum{};
            double size = 0.0;
            for (std::size_t h = 0; h < inputs.size(); ++h) {
                const Triple d{inputs[h][0] - waves[g][0], inputs[h][1] - waves[g][1], inputs[h][2] - waves[g][2]};
                sum += f.at(d) * a[2 * h];
                size += std::abs(f.at(d) * a[2 * h]);
            }
            worst = std::max(worst, std::abs(out[3 * g] - sum) / size);
        }
        EXPECT_LT(worst, 1e-13);
        EXPECT_EQ(out[1], cplx(99.0, 99.0));  // the stride leaves the rest alone
        // The same box serves a second product (the work meshes are kept).
        std::vector<cplx> again(3 * waves.size());
        conv.apply(conv.places(inputs), a.data(), 2, conv.places(waves), again.data(), 3);
        EXPECT_EQ(again[0], out[0]);
    }
}

// A box of many points is transformed in a fixed number of parts on the
// threads: planned and applied on one thread and on four it gives the same
// bits, for a real kernel and a complex one.
TEST(DifferenceConvolution, APartedTransformGivesTheSameBitsOnAnyNumberOfThreads) {
    const std::vector<Triple> waves = fcc_sphere(16.0);
    for (const bool hermitian : {true, false}) {
        SCOPED_TRACE(hermitian ? "real kernel" : "complex kernel");
        const auto kernel = [hermitian](const Triple& d) {
            const double x = 0.3 * d[0] - 0.7 * d[1] + 0.11 * d[2];
            return hermitian ? cplx(std::cos(x), std::sin(x)) / (1.0 + d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
                             : cplx(std::cos(x), 0.5 * std::cos(2.0 * x + d[2]));
        };
        std::vector<cplx> a(waves.size());
        for (std::size_t h = 0; h < a.size(); ++h) a[h] = cplx(std::sin(0.37 * double(h)), std::cos(1.3 * double(h)));
        const int before = omp_get_max_threads();
        std::vector<std::vector<cplx>> out;
        for (const int threads : {1, 4}) {
            // Planned and applied on that many threads.
            omp_set_num_threads(threads);
            const DifferenceConvolution conv(waves, kernel);
            ASSERT_GT(fft_parts(conv.points()), 1);
            const std::vector<std::size_t> places = conv.places(waves);
            out.emplace_back(waves.size());
            conv.apply(places, a.data(), 1, places, out.back().data(), 1);
        }
        omp_set_num_threads(before);
        std::size_t differ = 0;
        for (std::size_t g = 0; g < waves.size(); ++g)
            differ += std::memcmp(&out[0][g], &out[1][g], sizeof(cplx)) == 0 ? 0 : 1;
        EXPECT_EQ(differ, 0u);
    }
}

TEST(DifferenceConvolution, ASphereOfWavesNeedsLessThanItsBoundingBoxAndTheBoxItTakesKeepsTheDifferencesApart) {
    const std::vector<Triple> waves = fcc_sphere(12.0);
    const DifferenceBox box(waves);
    const Triple& r = box.reach();
    std::size_t bounding = 1;
    for (std::size_t d = 0; d < 3; ++d) bounding *= static_cast<std::size_t>(transform_size(4 * r[d] + 1));
    EXPECT_LT(box.points(), bounding * 2 / 3);
    // Every difference of two waves is in the set, each on its own point.
    std::map<Triple, int> set;
    box.for_each_difference([&](const Triple& d) { ++set[d]; });
    std::map<Triple, Triple> at;
    const Triple& n = box.divisions();
    for (const auto& [d, count] : set) {
        EXPECT_EQ(count, 1);
        const Triple p{((d[0] % n[0]) + n[0]) % n[0], ((d[1] % n[1]) + n[1]) % n[1], ((d[2] % n[2]) + n[2]) % n[2]};
        const auto [it, fresh] = at.emplace(p, d);
        EXPECT_TRUE(fresh) << d[0] << " " << d[1] << " " << d[2] << " meets " << it->second[0] << " " << it->second[1] << " " << it->second[2];
    }
    for (std::size_t g = 0; g < waves.size(); g += 7)
        for (std::size_t h = 0; h < waves.size(); h += 3)
            ASSERT_EQ(set.count({waves[h][0] - waves[g][0], waves[h][1] - waves[g][1], waves[h][2] - waves[g][2]}), 1u);
}

TEST(DifferenceConvolution, RefusesATripleThatIsNotOneOfItsWavesAndPicksSmallFactorSizes) {
    const DifferenceConvolution conv(ellipsoid({2, 2, 2}), [](const Triple&) { return cplx(1.0, 0.0); });
    const std::vector<Triple> outside{{0, 3, 0}}, corner{{2, 2, 2}}, inside{{0, 2, 0}};
    EXPECT_THROW((void)conv.places(outside), std::invalid_argument);
    EXPECT_THROW((void)conv.places(corner), std::invalid_argument);  // within the reach, off the ellipsoid
    EXPECT_EQ(conv.places(inside).size(), 1u);
    for (int d : conv.divisions()) EXPECT_EQ(transform_size(d), d);
    EXPECT_EQ(transform_size(9), 9);
    EXPECT_EQ(transform_size(11), 12);
    EXPECT_EQ(transform_size(97), 98);
    EXPECT_EQ(transform_size(1), 1);
    // No waves: nothing to sum, nothing asked of the kernel.
    const DifferenceConvolution none(std::vector<Triple>{}, [](const Triple&) -> cplx { throw std::logic_error("asked"); });
    EXPECT_EQ(none.points(), 1u);
}

}  // namespace
}  // namespace numkernels
