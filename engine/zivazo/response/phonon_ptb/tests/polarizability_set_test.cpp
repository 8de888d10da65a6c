// The polarizability set of a simple cubic crystal (edge a, reciprocal
// vectors in units of 2 pi / a), against the known stars of its reciprocal
// lattice: |G| = 1 (6 vectors), sqrt 2 (12), sqrt 3 (8), 2 (6), sqrt 5 (24).

#include "phonon_ptb/polarizability_set.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "scfsetup/plane_waves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace phonon_ptb {
namespace {

using lattice::Vec3;

// Builds the symmetry group and the plane-wave list of one cubic crystal, then hands out inputs
// for PLWCRD at a chosen q. An input holds pointers to pw and group rather than copies, so the
// crystal has to outlive each input made from it.
struct CubicCrystal {
    kmesh::GroupOps group;
    scfsetup::PlaneWaves pw;
    CubicCrystal() {
        engine::testing::CapturedOutput quiet;
        harmonics::RotationData rot;
        rot.lrotg = 1;
        // The rotations are filled in before group_ops reads rot, so these two calls keep this
        // order.
        harmonics::WIGMAT(rot, 1, 'C');
        group = kmesh::group_ops(rot);
        scfsetup::PlaneWaveInput in;
        in.nfftg = {8, 8, 8};
        in.gbas = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
        in.par = 5.0;
        in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        pw = scfsetup::MAKEPLW(in);
    }
    // The operations that leave q itself unchanged.
    std::vector<int> group_of(const Vec3& q) const {
        std::vector<int> ops;
        for (int g = 1; g <= group.count(); ++g) {
            // The image is compared with q itself, not with q up to a reciprocal vector. At q =
            // (0.5, 0, 0) an operation giving (-0.5, 0, 0) is left out, although the two differ by
            // the lattice vector (1, 0, 0). Operation numbers start at 1.
            const Vec3 r = group.image(g, q);
            if (std::fabs(r[0] - q[0]) + std::fabs(r[1] - q[1]) + std::fabs(r[2] - q[2]) < 1e-12) ops.push_back(g);
        }
        return ops;
    }
    PlaneWaveCoordinatesInput input(const Vec3& q, int lplz) const {
        PlaneWaveCoordinatesInput in;
        in.q = q;
        in.pw = &pw;
        in.t = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        in.group = &group;
        in.igrpq = group_of(q);
        in.lplz = lplz;
        return in;
    }
};

const CubicCrystal& crystal() {
    // Built on the first call and shared by the tests from then on. The const reference keeps one
    // test from changing what the next one sees, and the static lifetime keeps the pointers in the
    // inputs valid.
    static const CubicCrystal c;
    return c;
}

double length(const Vec3& v) { return std::sqrt(lattice::dot(v, v)); }

// Size of the orbit of member k: the set drops repeated images, so 48 operations acting on G = 0
// count as 1. Both operation e and member k are numbered from 1.
int distinct_images(const PolarizabilitySet& s, int k) {
    std::set<int> images;
    for (int e = 1; e <= s.ngrpq; ++e) images.insert(s.rotated(e, k));
    return static_cast<int>(images.size());
}

TEST(PolarizabilitySet, HoldsTheWavesInsideTheShellRadius) {
    struct Case {
        Vec3 q;
        int lplz;
        double radius;  // the set's radius, from the stars above
        int members;
    };
    // The radius bounds |q + G|, not |G|. For q = (0.25, 0, 0) and radius 1 the member q - (1, 0,
    // 0) has length 0.75 and belongs, while q + (0, 1, 0) has length sqrt(1.0625), about 1.03, and
    // stays out.
    const Case cases[] = {
        {{0, 0, 0}, 1, 0.0, 1},                       // G = 0 alone
        {{0.5, 0, 0}, 1, 0.5, 2},                     // zone boundary: q and q - (1, 0, 0)
        {{0.5, 0.5, 0.5}, 1, std::sqrt(0.75), 8},     // the cube corner: eight q + G of equal length
        {{0.25, 0, 0}, 1, 0.25, 1},                   // inside the zone: q alone
        {{0, 0, 0}, 2, 1.0, 7},                       // first star
        {{0, 0, 0}, 3, std::sqrt(2.0), 19},           // 1 + 6 + 12
        {{0, 0, 0}, 4, std::sqrt(3.0), 27},           // 1 + 6 + 12 + 8
        {{0.25, 0, 0}, 2, 1.0, 2},                    // q and q - (1, 0, 0)
        {{0.1, 0, 0}, 0, 0.0, 0},                     // no screening shells: no member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("q = (" + std::to_string(c.q[0]) + ", " + std::to_string(c.q[1]) + ", " +
                     std::to_string(c.q[2]) + "), plzshl " + std::to_string(c.lplz));
        PolarizabilitySet s;
        const auto in = crystal().input(c.q, c.lplz);
        const auto stop = engine::testing::run_until_stop([&] { PLWCRD(in, s); });
        ASSERT_FALSE(stop.stopped) << stop.message;
        ASSERT_EQ(s.nplz, c.members);
        std::set<int> waves;
        for (int k = 1; k <= s.nplz; ++k) {
            const Vec3& v = s.qgplz[static_cast<std::size_t>(k - 1)];
            // The slack admits members lying on the radius itself, such as the eight corner
            // vectors of length sqrt(0.75), whatever their rounding.
            EXPECT_LE(length(v), c.radius + 1e-9);
            // iplz holds an index used directly in GPLW, whereas member numbers start at 1 and are
            // shifted by one.
            const Vec3& g = crystal().pw.GPLW[static_cast<std::size_t>(s.iplz[static_cast<std::size_t>(k - 1)])];
            for (int d = 0; d < 3; ++d) EXPECT_NEAR(v[static_cast<std::size_t>(d)], c.q[static_cast<std::size_t>(d)] + g[static_cast<std::size_t>(d)], 1e-14);
            waves.insert(s.iplz[static_cast<std::size_t>(k - 1)]);
        }
        EXPECT_EQ(static_cast<int>(waves.size()), s.nplz);  // no wave twice
        // The count is right-aligned in three columns, hence two blanks before 7 and one before
        // 19. Position 0 requires this line to open the output, also for the empty set, which
        // reports 0.
        EXPECT_EQ(stop.printed.find(" Reciprocal lattice, # of vectors:" + std::string(c.members < 10 ? "  " : " ") +
                                    std::to_string(c.members) + "\n"),
                  0u);
    }
}

TEST(PolarizabilitySet, TheGroupOfQPermutesTheMembersInStars) {
    // At q = 0 with three shells the full cubic group carries each member
    // over its whole star, and every operation is a permutation of the set.
    PolarizabilitySet s;
    const auto in = crystal().input({0, 0, 0}, 3);
    engine::testing::CapturedOutput out;
    PLWCRD(in, s);
    ASSERT_EQ(s.ngrpq, 48);
    for (int k = 1; k <= s.nplz; ++k) {
        const double g = length(s.qgplz[static_cast<std::size_t>(k - 1)]);
        // The limits 0.5 and 1.2 fall between the lengths 0, 1 and 1.414 present with three
        // shells, so rounding cannot move a member to another star.
        const int star = g < 0.5 ? 1 : g < 1.2 ? 6 : 12;
        EXPECT_EQ(distinct_images(s, k), star) << "member " << k;
        for (int e = 1; e <= s.ngrpq; ++e)
            EXPECT_NEAR(length(s.qgplz[static_cast<std::size_t>(s.rotated(e, k) - 1)]), g, 1e-12);
    }
    for (int e = 1; e <= s.ngrpq; ++e) {
        std::set<int> image;
        for (int k = 1; k <= s.nplz; ++k) image.insert(s.rotated(e, k));
        // A map of a finite set into itself that yields nplz different images is one-to-one, here
        // 19 images for 19 members.
        EXPECT_EQ(static_cast<int>(image.size()), s.nplz) << "operation " << e;
    }
    // The identity comes first and keeps every member.
    for (int k = 1; k <= s.nplz; ++k) EXPECT_EQ(s.rotated(1, k), k);
}

TEST(PolarizabilitySet, PrintsTheSetAndTheFirstStars) {
    PolarizabilitySet s;
    const auto in = crystal().input({0.5, 0, 0}, 1);
    const auto run = engine::testing::run_until_stop([&] { PLWCRD(in, s); });
    ASSERT_FALSE(run.stopped) << run.message;
    // The whole output is compared, line by line. The star table lists |G| without q and leaves
    // out G = 0, so it starts at 1 although both members have length 0.5.
    const std::vector<std::string> expected = {
        " Reciprocal lattice, # of vectors:  2",
        "     {q+G}x       {q+G}y       {q+G}z         |q+G|        DeG",
        " ( 0.50000E+00, 0.00000E+00, 0.00000E+00)   0.50000E+00     1",
        " (-0.50000E+00, 0.00000E+00, 0.00000E+00)   0.50000E+00     1",
        " Calculation of shells in reciprocal lattice:",
        "  1th: |G| =  0.1000000E+01 ; # of vectors =   6",
        "  2th: |G| =  0.1414214E+01 ; # of vectors =  12",
        "  3th: |G| =  0.1732051E+01 ; # of vectors =   8",
        "  4th: |G| =  0.2000000E+01 ; # of vectors =   6",
        "  5th: |G| =  0.2236068E+01 ; # of vectors =  24",
    };
    EXPECT_EQ(run.lines(), expected);
}

TEST(PolarizabilitySet, WithoutPlaneWavesTheSetIsQAlone) {
    PlaneWaveCoordinatesInput in = crystal().input({0.1, 0.2, 0.3}, 2);
    in.pw = nullptr;
    PolarizabilitySet s;
    const auto run = engine::testing::run_until_stop([&] { PLWCRD(in, s); });
    ASSERT_FALSE(run.stopped);
    ASSERT_EQ(s.nplz, 1);
    // Exact equality, without a tolerance: q has to arrive in the set unaltered.
    EXPECT_EQ(s.qgplz[0], (Vec3{0.1, 0.2, 0.3}));
    EXPECT_TRUE(run.printed.empty());
}

TEST(PolarizabilitySet, StopsOnWavesThatDoNotFit) {
    struct Case {
        const char* what;
        std::function<PlaneWaveCoordinatesInput()> input;
        const char* message;
    };
    // A changed copy, so the shared crystal keeps its full index. It is static because the
    // captureless lambda below refers to it and the input stores its address.
    static const scfsetup::PlaneWaves holed = [] {
        scfsetup::PlaneWaves pw = crystal().pw;  // the list without (0, 0, 1)
        pw.INDG[pw.box_index({0, 0, 1})] = -1;
        return pw;
    }();
    const Case cases[] = {
        {"more members than plzmax", [] { return crystal().input({0, 0, 0}, 5); },  // 1 + 6 + 12 + 8 + 6 = 33 > 30
         "<PLWCRD>: IPLZ.GT.NPLZMEM"},
        {"a rotation off the lattice",
         [] {
             auto in = crystal().input({0, 0, 0}, 2);
             // A quarter turn about y carries the edge of 1.5 along z onto x, where it is no whole
             // multiple of the unit edge.
             in.t[2] = {0, 0, 1.5};  // a tetragonal lattice does not have the cubic rotations
             return in;
         },
         "<PLWCRD>: WRONG VECTOR"},
        {"a star with a wave missing from the list",
         [] {
             auto in = crystal().input({0, 0, 0}, 2);
             in.pw = &holed;
             return in;
         },
         "<PLWCRD>:: ERROR IN IPLWR"},
        {"an operation that moves q",
         [] {
             auto in = crystal().input({0.5, 0, 0}, 1);
             // Replaces the list from group_of with all 48 operations. A quarter turn about z
             // takes q to (0, 0.5, 0), which is neither of the two members (0.5, 0, 0) and (-0.5,
             // 0, 0).
             in.igrpq = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                         25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
             return in;
         },
         "<PLWCRD>:: ERROR IN ROTATING G-VECTORS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PolarizabilitySet s;
        const auto in = c.input();
        const auto stop = engine::testing::run_until_stop([&] { PLWCRD(in, s); });
        ASSERT_TRUE(stop.stopped);
        // The kind and the exact message are both checked, so a stop for another reason does not
        // pass as the expected one.
        EXPECT_EQ(stop.kind, engine::StopKind::fatal);
        EXPECT_EQ(stop.message, c.message);
        EXPECT_NE(stop.printed.find("PLWCRD"), std::string::npos);
    }
}

}  // namespace
}  // namespace phonon_ptb
