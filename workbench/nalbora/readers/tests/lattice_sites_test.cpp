#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "readers/lattice_sites.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

const Translations kCubic = Translations::from_block(std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1});
const Translations kFcc = Translations::from_block(std::vector<double>{0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0});

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(CellVec, ReducesFractionalCoordinatesIntoTheCell) {
    EXPECT_DOUBLE_EQ(reduce_fraction(-0.25), 0.75);
    EXPECT_DOUBLE_EQ(reduce_fraction(1.0), 0.0);
    EXPECT_DOUBLE_EQ(reduce_fraction(-2.0), 0.0);
    // A lattice point, also with negative fractional coordinates, reduces to
    // the cell's origin.
    for (const Vec3& p : {Vec3{1, 1, 0}, Vec3{-1, 0, -1}, Vec3{2, -1, 1}}) {
        const Vec3 r = VIZ_CELLVEC(kFcc, p, 1);
        EXPECT_NEAR(length(r), 0.0, 1e-12);
    }
    // Fractional coordinates by the inverse basis.
    const Vec3 f = VIZ_CELLVEC(kFcc, Vec3{0.5, 0.5, 0}, -1);
    EXPECT_NEAR(f[0], 0, 1e-14);
    EXPECT_NEAR(f[1], 0, 1e-14);
    EXPECT_NEAR(f[2], 1, 1e-14);
    // Mode 0: the shortest corner.  0.9 along a1 is nearer to the next cell.
    const Vec3 s = VIZ_CELLVEC(kCubic, Vec3{0.9, 0.2, -0.3}, 0);
    EXPECT_NEAR(s[0], -0.1, 1e-12);
    EXPECT_NEAR(s[1], 0.2, 1e-12);
    EXPECT_NEAR(s[2], -0.3, 1e-12);
}

TEST(SiteList, HoldsTheNearestImagesOriginFirst) {
    const std::vector<Vec3> atoms = {Vec3{0, 0, 0}};
    const SiteList list = VIZ_SITELIST(1.0, atoms, kCubic);
    ASSERT_EQ(list.last_index(), 6);
    EXPECT_NEAR(length(list.positions[0]), 0.0, 1e-14);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(length(list.positions[k]), 1.0, 1e-14);
    EXPECT_EQ(list.capacity, 100);
    // Sorted by distance, for a two-atom fcc cell too.
    const std::vector<Vec3> two = {Vec3{0, 0, 0}, Vec3{0.25, 0.25, 0.25}};
    const SiteList fcc = VIZ_SITELIST(1.5, two, kFcc);
    ASSERT_GT(fcc.positions.size(), 20u);
    for (std::size_t k = 1; k < fcc.positions.size(); ++k)
        EXPECT_LE(length(fcc.positions[k - 1]), length(fcc.positions[k]) + 1e-15);
    // Every site within R is listed: 1 + 12 + 6 + 24 + 12 fcc points within 1.5 of
    // the origin (squared distances 0, 0.5, 1, 1.5, 2) and the second atom's images.
    EXPECT_EQ(std::count(fcc.atoms.begin(), fcc.atoms.end(), 1), 55);
}

TEST(SiteFind, TheSphereBoundaryBelongsToTheSphere) {
    const std::vector<int> sorts = {1};
    const std::vector<double> reciprocal = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<Vec3> atoms = {Vec3{0, 0, 0}};
    const std::vector<double> radii = {2.5};  // bohr, a = 10: 0.25 of the cell
    SiteFound on = VIZ_SITEFIND(sorts, kCubic, reciprocal, atoms, 10.0, radii, Vec3{1.25, 0, 0}, true);
    EXPECT_EQ(on.atom, 1);
    EXPECT_NEAR(on.displacement[0], 0.25, 1e-14);
    SiteFound near_far_corner = VIZ_SITEFIND(sorts, kCubic, reciprocal, atoms, 10.0, radii, Vec3{-0.1, 0.9, 0.95}, false);
    EXPECT_EQ(near_far_corner.atom, 1);
    EXPECT_NEAR(length(near_far_corner.displacement), std::sqrt(0.01 + 0.01 + 0.0025), 1e-12);
    SiteFound outside = VIZ_SITEFIND(sorts, kCubic, reciprocal, atoms, 10.0, radii, Vec3{0.5, 0.5, 0.5}, false);
    EXPECT_EQ(outside.atom, 0);
}

struct SitesCall {
    std::vector<double> positions;
    std::vector<double> radii;
    std::vector<int> atoms;
    int count = -1, natom = 0, nsort = 0, error = -1;
    std::string why;
};

SitesCall sites(const std::string& path, const Vec3& A, const Vec3& B, const Vec3& C, const Vec3& D, int mode,
                std::size_t room) {
    SitesCall call;
    call.positions.assign(3 * room, -7);
    call.radii.assign(room, -7);
    call.atoms.assign(room, -7);
    VIZ_SCFSITES(A, B, C, D, call.positions, call.radii, call.atoms, call.count, call.natom, call.nsort, mode,
                 call.error, path, &call.why);
    return call;
}

TEST(ScfSites, TheUnitCellBoxHoldsItsEightCorners) {
    Crystal c;  // simple cubic, a = 1, one atom at the origin, radius 0.3
    TempDir dir;
    const std::string path = dir.file("sc.atm");
    write_text(path, "<FILE=ATMFILE,INPUT=MODERN>\n" + structure_items(c));
    const Vec3 A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, D{0, 0, 1};

    const SitesCall counted = sites(path, A, B, C, D, 1, 1);
    ASSERT_EQ(counted.error, 0) << counted.why;
    EXPECT_EQ(counted.count, 8);
    EXPECT_EQ(counted.atoms, std::vector<int>{-7});  // mode 1 writes no record

    const SitesCall filled = sites(path, A, B, C, D, 0, 8);
    ASSERT_EQ(filled.error, 0) << filled.why;
    EXPECT_EQ(filled.count, 8);
    EXPECT_EQ(filled.atoms, std::vector<int>(8, 1));
    EXPECT_EQ(filled.radii, std::vector<double>(8, 0.3));
    // Nearest to A first: the corner at A.
    EXPECT_NEAR(filled.positions[0] + filled.positions[1] + filled.positions[2], 0.0, 1e-12);

    const SitesCall no_room = sites(path, A, B, C, D, 0, 7);
    EXPECT_EQ(no_room.error, 1);
}

TEST(ScfSites, TheBoxReachesAThousandthBeyondItsFaces) {
    Crystal c;
    TempDir dir;
    const std::string path = dir.file("sc.scf");
    write_text(path, structure_items(c));
    // Boxes half a cell long whose near or far face lies 0.0008 (in box
    // coordinates) beyond the atom plane x = 1, or 0.002 beyond it.
    struct Case {
        double x0;
        int count;
    };
    for (const Case& k : {Case{1.0004, 4}, Case{1.001, 0}, Case{0.4996, 4}, Case{0.499, 0}}) {
        const Vec3 A{k.x0, 0, 0}, B{k.x0 + 0.5, 0, 0}, C{k.x0, 1, 0}, D{k.x0, 0, 1};
        const SitesCall r = sites(path, A, B, C, D, 1, 1);
        ASSERT_EQ(r.error, 0) << r.why;
        EXPECT_EQ(r.count, k.count) << k.x0;
    }
}

}  // namespace
}  // namespace nalbora::readers
