// The operations of the cubic group that keep a drive, against a count made
// independently (signed permutation matrices, the same criterion in numpy):
// linear drives keep the line's group with the inversion, circular ones the
// rotations about the normal of their plane, and the magnetic field turns
// as an axial vector with the vector potential's delay.

#include "floquet/drive_symmetry.h"

#include "harmonics/rotation_data.h"
#include "structure/floquet_settings.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace {

using zivazo::FloquetSettings;
using zivazo::Vec3;

// The function-local static is built on first use and then shared. The capture object must exist
// before WIGMAT runs, so that its printing stays out of the test log.
const kmesh::GroupOps& cubic_rotations() {
    static const kmesh::GroupOps ops = [] {
        harmonics::RotationData rot;
        rot.lrotg = 2;
        engine::testing::CapturedOutput quiet;
        harmonics::WIGMAT(rot, 1, 'C');
        return kmesh::group_ops(rot);
    }();
    return ops;
}

using Mat = std::array<double, 9>;
// Column c is the image of unit vector c, stored column by column: row 1 of column 2 is element 1
// + 3 * 2 = 7.
Mat matrix(const kmesh::GroupOps& ops, int op) {
    Mat m{};
    for (int c = 0; c < 3; ++c) {
        kmesh::Vec3 e{0, 0, 0};
        e[static_cast<std::size_t>(c)] = 1.0;
        const kmesh::Vec3 r = ops.image(op, e);
        for (int i = 0; i < 3; ++i) m[static_cast<std::size_t>(i + 3 * c)] = r[static_cast<std::size_t>(i)];
    }
    return m;
}

TEST(DriveSymmetry, TheOperationsKeepingADriveFormItsGroup) {
    constexpr double quarter = std::numbers::pi / 2;
    const Vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    struct Case {
        std::string name;
        Vec3 vp1, vp2;
        double phivec;
        Vec3 mf1, mf2;
        double phimag;
        // Expected number of kept operations; 48 is the whole group and marks the undriven case.
        int count;
    };
    // A reversed drive counts as kept, since it equals a shift by half a period. Along x, 8
    // rotations send x to x or -x, and the inversion doubles them to 16. With a field along x as
    // well, both vectors must change sign together; the axial one ignores the inversion, so only
    // the 8 proper rotations remain.
    const Case cases[] = {
        {"no field", o, o, 0, o, o, 0, 48},
        {"linear along x", x, o, 0, o, o, 0, 16},
        {"circular in the xy plane", x, y, quarter, o, o, 0, 8},
        {"x and y in phase: linear along x + y", x, y, 0, o, o, 0, 8},
        {"linear along a body diagonal", {0.3, 0.3, 0.3}, o, 0, o, o, 0, 12},
        {"magnetic along z", o, o, 0, z, o, 0, 16},
        {"vector potential and field along x", x, o, 0, x, o, 0, 8},
        {"... the field a quarter period later", x, o, 0, o, x, quarter, 8},
        {"vector potential along x, field along y", x, o, 0, y, o, 0, 4},
        {"circular field in the xy plane", o, o, 0, x, y, quarter, 8},
        {"circular vector potential, field along z", x, y, quarter, z, o, 0, 2},
    };
    const kmesh::GroupOps& ops = cubic_rotations();
    // 24 proper rotations and their products with the inversion; with another group the expected
    // counts would not apply.
    ASSERT_EQ(ops.count(), 48);
    for (const Case& c : cases) {
        FloquetSettings flo;
        flo.vp1 = c.vp1;
        flo.vp2 = c.vp2;
        flo.phivec = c.phivec;
        flo.mf1 = c.mf1;
        flo.mf2 = c.mf2;
        flo.phimag = c.phimag;
        // Every row except the first has a count below 48, so the count also tells whether a drive
        // is present.
        EXPECT_EQ(floquet::is_driven(flo), c.count != 48) << c.name;
        const std::vector<int> keep = floquet::drive_operations(ops, flo);
        EXPECT_EQ(static_cast<int>(keep.size()), c.count) << c.name;
        EXPECT_TRUE(std::is_sorted(keep.begin(), keep.end())) << c.name;
        // Closed under products: a subgroup of the crystal's.
        std::vector<Mat> kept;
        for (int op : keep) kept.push_back(matrix(ops, op));
        for (const Mat& a : kept)
            for (const Mat& b : kept) {
                // p = a b, so b acts first; the sum runs over the columns of a and the rows of b.
                Mat p{};
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (int k = 0; k < 3; ++k)
                            p[static_cast<std::size_t>(i + 3 * j)] +=
                                a[static_cast<std::size_t>(i + 3 * k)] * b[static_cast<std::size_t>(k + 3 * j)];
                // Closure is enough for a subgroup: in a finite group the inverse of an element is
                // one of its powers. The tolerance only absorbs rounding, as different signed
                // permutation matrices differ by at least 1 in some element.
                const bool found = std::any_of(kept.begin(), kept.end(), [&](const Mat& m) {
                    for (std::size_t e = 0; e < 9; ++e)
                        if (std::abs(m[e] - p[e]) > 1e-10) return false;
                    return true;
                });
                EXPECT_TRUE(found) << c.name;
            }
    }
}

}  // namespace
