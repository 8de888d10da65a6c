// The kernels' results shared by the fine tetrahedra of one set: replayed
// in the order they were recorded, and a WGTFILE whose symmetric images
// replay them is the file of the same energies worked out everywhere.

#include "lrt_chi/chitet.h"
#include "lrt_chi/fine_kernel_replay.h"

#include "free_bands.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using Key = FineKernelReplay::Key;

// Tetrahedra 0, 2 and 3 share a set, 1 is alone: 0 records, 2 and 3 replay
// without working anything out, 1 works its own out.
TEST(FineKernelReplay, SetMembersReplayWhatTheFirstRecorded) {
    const Key a{1, 2, 3, 4, 1, 2, 3, 4}, b{1, 2, 3, 5, 1, 2, 3, 5};
    const std::vector<Key> keys{a, b, a, a};
    FineKernelReplay replay(keys, 1 << 20);
    int worked = 0;
    std::vector<std::array<double, 3>> seen;
    for (std::size_t x = 0; x < keys.size(); ++x) {
        replay.begin(x);
        const double base = 10.0 * static_cast<double>(x);
        seen.push_back(replay.take([&] {
            ++worked;
            return std::array<double, 3>{base + 1, base + 2, base + 3};
        }));
        const auto second = replay.take([&] {
            ++worked;
            return std::array<double, 1>{base + 4};
        });
        EXPECT_EQ(second[0], x == 1 ? 14.0 : 4.0) << x;
        replay.end(x);
    }
    EXPECT_EQ(worked, 4);
    EXPECT_EQ(replay.replayed(), 2u);
    EXPECT_EQ(seen[1], (std::array<double, 3>{11, 12, 13}));
    EXPECT_EQ(seen[2], (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(seen[3], (std::array<double, 3>{1, 2, 3}));
}

// A member that asks for other results than its set recorded stops the run
// instead of taking another kernel's numbers; without a budget nothing is
// kept and every member works its results out.
TEST(FineKernelReplay, MismatchStopsAndNoBudgetKeepsNothing) {
    const Key a{1, 1, 1, 1, 2, 2, 2, 2};
    const std::vector<Key> keys{a, a};
    for (const int asked : {0, 2}) {
        FineKernelReplay replay(keys, 1 << 20);
        replay.begin(0);
        replay.take([] { return std::array<double, 1>{1.0}; });
        replay.end(0);
        const auto r = engine::testing::run_until_stop([&] {
            replay.begin(1);
            for (int i = 0; i < asked; ++i) replay.take([] { return std::array<double, 1>{2.0}; });
            replay.end(1);
        });
        EXPECT_TRUE(r.stopped) << asked;
        EXPECT_NE(r.message.find("replayed weights do not match"), std::string::npos) << r.message;
    }
    FineKernelReplay none(keys, 0);
    int worked = 0;
    for (std::size_t x = 0; x < keys.size(); ++x) {
        none.begin(x);
        none.take([&] { return std::array<double, 1>{static_cast<double>(++worked)}; });
        none.end(x);
    }
    EXPECT_EQ(worked, 2);
    EXPECT_EQ(none.replayed(), 0u);
}

// The own index of grid point (i1, i2, i3) of the n^3 mesh.
int own_index(int n, int i1, int i2, int i3) { return 1 + (i1 % n) + n * (i2 % n) + n * n * (i3 % n); }

// Two free bands on the n^3 weight mesh (band mesh 4^3) in which every point
// takes the energies of its representative, `representative` giving the
// representative's own index; the second band falls as the first rises and
// crosses it near the level, so that every kernel runs.  Each point's energy
// index is its representative's when `share`, its own otherwise, and q is
// `shift` steps along b1 + b2 + b3.
testing::FreeBands image_bands(int n, const std::function<int(int, int, int)>& representative, bool share,
                               int shift) {
    testing::FreeBands f;
    f.ndiv = 4;
    f.ndiw = n;
    f.nband = 2;
    f.offsets = {0.0, 0.0};
    f.build();
    std::vector<double> e = f.energies;
    for (int i3 = 0; i3 < n; ++i3)
        for (int i2 = 0; i2 < n; ++i2)
            for (int i1 = 0; i1 < n; ++i1) {
                const auto to = static_cast<std::size_t>(own_index(n, i1, i2, i3) - 1) * 2;
                const auto from = static_cast<std::size_t>(representative(i1, i2, i3) - 1) * 2;
                e[to] = f.energies[from];
                e[to + 1] = 0.17 - f.energies[from];
            }
    f.energies = e;
    f.bands.energies = {f.energies, 2};
    auto index = [&](int i1, int i2, int i3) { return share ? representative(i1, i2, i3) : own_index(n, i1, i2, i3); };
    std::size_t p = 0;
    for (int i3 = 0; i3 <= n; ++i3)
        for (int i2 = 0; i2 <= n; ++i2)
            for (int i1 = 0; i1 <= n; ++i1) f.meshes.energy_index[p++] = index(i1, i2, i3);
    for (int i3 = 0; i3 < n; ++i3)
        for (int i2 = 0; i2 < n; ++i2)
            for (int i1 = 0; i1 < n; ++i1)
                f.meshes.kq_index[static_cast<std::size_t>(own_index(n, i1, i2, i3) - 1)] =
                    index(i1 + shift, i2 + shift, i3 + shift);
    for (int x = 0; x < 3; ++x) f.q[x] = (f.b[0][x] + f.b[1][x] + f.b[2][x]) * shift / n;
    return f;
}

// Free bands on a mesh whose points related by a permutation of the three
// reciprocal axes share one energy index (the permutations keep the corner
// order of the cell's tetrahedra, so their images form sets), against the
// same corner energies, bit for bit, under an index of every point's own.
// q lies along b1 + b2 + b3, which the permutations keep.
struct SymmetricCase {
    int shift;
    double w;
    int lwave, harmonics;
};

class SymmetricImages : public ::testing::TestWithParam<SymmetricCase> {
protected:
    engine::testing::TempFolder folder{"chitet_images"};
};

TEST_P(SymmetricImages, ReplayedWeightsAreTheWorkedOutOnes) {
    const SymmetricCase c = GetParam();
    const int n = 8;
    auto sorted = [n](int i1, int i2, int i3) {
        std::array<int, 3> s{i1 % n, i2 % n, i3 % n};
        std::sort(s.begin(), s.end());
        return own_index(n, s[0], s[1], s[2]);
    };
    std::vector<std::string> files;
    for (const bool share : {false, true}) {
        testing::FreeBands f = image_bands(n, sorted, share, c.shift);
        f.settings.lwave = c.lwave;
        f.settings.harmonics = c.harmonics;
        f.settings.scratch = folder.path / (share ? "shared" : "own");
        files.push_back(engine::testing::read_file(CHITET(f.q, c.w, f.meshes, f.bands, f.settings)));
    }
    ASSERT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]);
}

INSTANTIATE_TEST_SUITE_P(ChiTet, SymmetricImages,
                         ::testing::Values(SymmetricCase{0, 0.0, 0, 3}, SymmetricCase{1, 0.0, 1, 3},
                                           SymmetricCase{1, 0.004, 1, 4}, SymmetricCase{0, -0.003, 2, 3}),
                         [](const auto& info) {
                             const auto& p = info.param;
                             return "shift" + std::to_string(p.shift) + (p.w > 0 ? "_w_pos" : p.w < 0 ? "_w_neg" : "_static") +
                                    "_l" + std::to_string(p.lwave) + "_kind" + std::to_string(p.harmonics);
                         });

// At q = 0 inversion joins the images too, and it reverses the corner
// order of the cell's tetrahedra: the sets' members carry their energies
// at other corners.  Each member gives the kernels its corner values in the
// order of the set's first tetrahedron and takes the results back to its
// own corners, so that the replayed weights are those its set works out
// whichever member does it: the file is the same bit for bit when a small
// record budget splits the tetrahedra into passes (each pass replaying on
// its own), and the weights are those of every point's own index, worked
// out each in its own corner order, to rounding.  Without the reordering a
// member would take the first member's corner weights at its own corners.
class ReorderedImages : public ::testing::TestWithParam<double> {
protected:
    engine::testing::TempFolder folder{"chitet_reordered"};
};

TEST_P(ReorderedImages, TakeTheirSetsWeightsAtTheirOwnCorners) {
    const double w = GetParam();
    const int n = 8;
    auto sorted_or_inverted = [n](int i1, int i2, int i3) {
        std::array<int, 3> s{i1 % n, i2 % n, i3 % n};
        std::array<int, 3> inverted{(n - s[0]) % n, (n - s[1]) % n, (n - s[2]) % n};
        std::sort(s.begin(), s.end());
        std::sort(inverted.begin(), inverted.end());
        s = std::min(s, inverted);
        return own_index(n, s[0], s[1], s[2]);
    };
    auto weights = [&](bool share, std::size_t budget, const std::string& name) {
        testing::FreeBands f = image_bands(n, sorted_or_inverted, share, 0);
        f.settings.scratch = folder.path / name;
        if (budget > 0) f.settings.record_budget_bytes = budget;
        return CHITET(f.q, w, f.meshes, f.bands, f.settings);
    };
    const fs::path whole = weights(true, 0, "shared");
    const std::int64_t record = 8 * WeightRecordLayout(2, 0).reals;
    const fs::path passes = weights(true, static_cast<std::size_t>(3 * record), "passes");
    const fs::path worked = weights(false, 0, "own");
    EXPECT_TRUE(engine::testing::read_file(whole) == engine::testing::read_file(passes));

    WgtFileReader a(whole), b(worked);
    const auto reals = static_cast<std::size_t>(WeightRecordLayout(2, 0).reals);
    std::vector<double> ra(reals), rb(reals);
    double largest = 0.0, miss = 0.0;
    for (std::int64_t r = 2; r <= 4 * 4 * 4 + 1; ++r) {
        a.read(r, ra);
        b.read(r, rb);
        for (std::size_t x = 0; x < reals; ++x) {
            largest = std::max(largest, std::fabs(rb[x]));
            miss = std::max(miss, std::fabs(ra[x] - rb[x]));
        }
    }
    ASSERT_GT(largest, 0.0);
    EXPECT_LE(miss, 1e-12 * largest);
}

INSTANTIATE_TEST_SUITE_P(ChiTet, ReorderedImages, ::testing::Values(0.0, -0.003),
                         [](const auto& info) { return info.param < 0 ? std::string("w_neg") : std::string("static"); });

}  // namespace
}  // namespace lrt_chi
