// HIQ_SUMHIQ: the group average of the harmonic and tensor parts of one
// (q, w) slice.

#include "chiq/hiq_sums.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/rotation_data.h"

#include <gtest/gtest.h>

#include <random>

namespace chiq {
namespace {

struct Cubic {
    harmonics::RotationData rot;
    std::vector<int> irgrp;
    std::vector<cplx> tmat;
    int lwave;
    Cubic(int lwav, int kind) : lwave(lwav) {
        rot.lrotg = 3;
        engine::testing::CapturedOutput quiet;
        harmonics::WIGMAT(rot, 3, 'C');
        for (int i = 1; i <= rot.NROT; ++i) irgrp.push_back(i);
        tmat.assign(static_cast<std::size_t>(HiqSizes{1, 1, 1, 0, lwav}.nharm() + 1) * 48, cplx{});
        harmonics::LIB_TBTRANSCUB(tmat, lwav, kind, rot, irgrp);
    }
    QSymmetry symmetry(std::vector<int> slots) const {
        QSymmetry s;
        s.slots = std::move(slots);
        s.harm_trans = tmat;
        s.rotl1 = [this](int g) {
            std::array<cplx, 9> r{};
            for (int nu = -1; nu <= 1; ++nu)
                for (int mu = -1; mu <= 1; ++mu)
                    r[static_cast<std::size_t>((nu + 1) + 3 * (mu + 1))] = rot.u(g)[static_cast<std::size_t>(harmonics::lblock_index(1, nu, mu))];
            return r;
        };
        return s;
    }
};

// Two band-spin states, two q-points and two frequencies filled with
// random values; the call may change only its own slice.
HiqArrays random_arrays(int lwave, unsigned seed) {
    HiqArrays h(HiqSizes{2, 1, 2, 1, lwave});
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 0; j <= 1; ++j)
        for (int iq = 1; iq <= 2; ++iq)
            for (int n = 1; n <= 2; ++n)
                for (int m = 1; m <= 2; ++m) {
                    h.rehi(n, m, iq, j) = u(gen);
                    h.imhi(n, m, iq, j) = u(gen);
                    for (int x = 0; x <= h.sizes().nharm(); ++x) h.hilm(n, m, iq, j, x) = u(gen);
                    for (int a = 1; a <= 3; ++a)
                        for (int b = 1; b <= 3; ++b)
                            for (int c = 1; c <= 3; ++c) h.imtr(n, m, iq, j, a, b, c) = u(gen);
                }
    return h;
}

double max_difference(const HiqArrays& a, const HiqArrays& b, bool tensor) {
    double d = 0.0;
    const HiqSizes& s = a.sizes();
    for (int j = 0; j <= s.nomg; ++j)
        for (int iq = 1; iq <= s.nqpt; ++iq)
            for (int n = 1; n <= s.nb(); ++n)
                for (int m = 1; m <= s.nb(); ++m) {
                    d = std::max({d, std::abs(a.rehi(n, m, iq, j) - b.rehi(n, m, iq, j)),
                                  std::abs(a.imhi(n, m, iq, j) - b.imhi(n, m, iq, j))});
                    for (int x = 0; x <= s.nharm(); ++x) d = std::max(d, std::abs(a.hilm(n, m, iq, j, x) - b.hilm(n, m, iq, j, x)));
                    if (tensor)
                        for (int p = 1; p <= 3; ++p)
                            for (int q = 1; q <= 3; ++q)
                                for (int r = 1; r <= 3; ++r)
                                    d = std::max(d, std::abs(a.imtr(n, m, iq, j, p, q, r) - b.imtr(n, m, iq, j, p, q, r)));
                }
    return d;
}

// The identity alone leaves the harmonic part as it is (the tensor part
// keeps fixed real-part patterns of its basis changes, so there it is no
// round trip); averaging twice over the whole cubic group gives the first
// average again, for both parts (the d-wave matrices are fitted to about
// 1e-7); the band-pair parts, the extra harmonic and the other slices are
// never touched.
TEST(HiqSumhiq, IdentityAndGroupAverage) {
    for (int lwave : {0, 1, 2}) {
        const Cubic g(lwave, 1);
        const HiqArrays start = random_arrays(lwave, 7u + unsigned(lwave));
        HiqArrays h = start;
        HIQ_SUMHIQ(h, 2, 1, g.symmetry({1}));
        EXPECT_LT(max_difference(h, start, false), 1e-14) << lwave;

        std::vector<int> all(g.irgrp);
        HIQ_SUMHIQ(h, 2, 1, g.symmetry(all));
        HiqArrays twice = h;
        HIQ_SUMHIQ(twice, 2, 1, g.symmetry(all));
        EXPECT_LT(max_difference(twice, h, true), lwave == 2 ? 1e-6 : 1e-12) << lwave;
        for (int n = 1; n <= 2; ++n)
            for (int m = 1; m <= 2; ++m) {
                EXPECT_NEAR(h.hilm(n, m, 2, 1, 0), start.hilm(n, m, 2, 1, 0), 1e-14);
                EXPECT_EQ(h.rehi(n, m, 2, 1), start.rehi(n, m, 2, 1));
                EXPECT_EQ(h.imhi(n, m, 2, 1), start.imhi(n, m, 2, 1));
                for (int x = 0; x <= h.sizes().nharm(); ++x) EXPECT_EQ(h.hilm(n, m, 1, 1, x), start.hilm(n, m, 1, 1, x));
            }
        // The cubic average of the p block is a multiple of the unit matrix.
        if (lwave >= 1) {
            const double d = h.hilm(1, 2, 2, 1, harmonic_index(1, 0, 0));
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(h.hilm(1, 2, 2, 1, harmonic_index(1, r, c)), r == c ? d : 0.0, 1e-12) << r << c;
        }
    }
}

TEST(HiqSumhiq, NoOperationStops) {
    const Cubic g(0, 1);
    HiqArrays h = random_arrays(0, 1u);
    const auto stop = engine::testing::run_until_stop([&] { HIQ_SUMHIQ(h, 1, 0, g.symmetry({})); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("no symmetry operation"), std::string::npos) << stop.printed;
}

}  // namespace
}  // namespace chiq
