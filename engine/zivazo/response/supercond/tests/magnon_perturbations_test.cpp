// The perturbation plane waves of a magnon run on an fcc crystal (edge a,
// vectors in units of 2 pi / a) and the couplings the little group of q
// makes between them.  The counts and degeneracies come from
// reference/magnon_plane_waves.py (spglib's point group of the fcc cell and
// a numpy enumeration of the reciprocal lattice).

#include "supercond/magnon_perturbations.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "scfsetup/plane_waves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>

namespace supercond {
namespace {

using lattice::Vec3;
using lattice::operator-;

struct FccCrystal {
    kmesh::GroupOps group;
    scfsetup::PlaneWaves pw;
    FccCrystal() {
        engine::testing::CapturedOutput quiet;
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        group = kmesh::group_ops(rot);
        scfsetup::PlaneWaveInput in;
        in.nfftg = {12, 12, 12};
        in.gbas = {{{-1.0, 1.0, 1.0}, {1.0, -1.0, 1.0}, {1.0, 1.0, -1.0}}};
        in.par = 7.5;
        in.strain = in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        pw = scfsetup::MAKEPLW(in);
    }
    std::vector<int> little_group(const Vec3& q) const {
        std::vector<int> ops;
        for (int g = 1; g <= group.count(); ++g) {
            const Vec3 r = group.image(g, q);
            if (std::fabs(r[0] - q[0]) + std::fabs(r[1] - q[1]) + std::fabs(r[2] - q[2]) < 1e-12) ops.push_back(g);
        }
        return ops;
    }
    phonon_ptb::PlaneWaveCoordinatesInput input(const Vec3& q) const {
        phonon_ptb::PlaneWaveCoordinatesInput in;
        in.q = q;
        in.pw = &pw;
        in.t = {Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
        in.group = &group;
        in.igrpq = little_group(q);
        return in;
    }
    // The l = 1 blocks of the little group, in its order.
    kmesh::GroupOps little_ops(const Vec3& q) const {
        kmesh::GroupOps ops;
        for (int g : little_group(q)) ops.rotl1.push_back(group.rotl1[static_cast<std::size_t>(g - 1)]);
        return ops;
    }
};

const FccCrystal& fcc() {
    static const FccCrystal c;
    return c;
}

// Magnon settings with room for `nptbmem` perturbations, every pair given
// the iteration limit `niter`, the polarization labels `basis` + "v".
LinearResponseSettings magnon_settings(int ptbmax, int nptbmem, const std::string& basis = "mnp", int niter = 5) {
    LinearResponseSettings lrt;
    lrt.scheme = LRT_MAGNONS;
    lrt.ptbmax = ptbmax;
    lrt.nptb = nptbmem;
    lrt.mymin = -1;
    lrt.mymax = 2;
    lrt.mylabel = {basis[0], basis[1], basis[2], 'v'};
    lrt.iter.mymin = -1;
    lrt.iter.ncomp = 4;
    lrt.iter.nptb = nptbmem;
    lrt.iter.niter.assign(static_cast<std::size_t>(4 * nptbmem), niter);
    lrt.pair_table.assign(static_cast<std::size_t>(16 * nptbmem * nptbmem), 0.0);
    return lrt;
}

double length(const Vec3& v) { return std::sqrt(lattice::dot(v, v)); }

std::string where(const Vec3& q, int ptbmax) {
    std::ostringstream s;
    s << "q = (" << q[0] << ", " << q[1] << ", " << q[2] << "), ptbmax " << ptbmax;
    return s.str();
}

TEST(MagnonPlaneWaves, CountsDegeneraciesAndPermutationsOnFcc) {
    struct Case {
        Vec3 q;
        int ptbmax;
        int count, little;
        std::vector<int> degeneracy;  // sorted
    };
    const Case cases[] = {
        {{0, 0, 0}, 1, 1, 48, {1}},
        {{0, 0, 0}, 2, 9, 48, {1, 8, 8, 8, 8, 8, 8, 8, 8}},
        {{0, 0, 0}, 3, 15, 48, {1, 6, 6, 6, 6, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8}},
        {{0, 0, 0.3}, 2, 6, 8, {1, 1, 4, 4, 4, 4}},
        {{0.25, 0.25, 0}, 3, 9, 4, {1, 2, 2, 2, 2, 4, 4, 4, 4}},
        {{0.1, 0.2, 0.3}, 3, 11, 1, std::vector<int>(11, 1)},
        {{0.5, 0.5, 0.5}, 1, 2, 6, {1, 1}},     // L: q and q - (1, 1, 1), of equal length
        {{0, 0, 0.3}, 1000, 1, 8, {1}},         // past the last star: the cutoff stays |q|
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(where(c.q, c.ptbmax));
        LinearResponseSettings lrt = magnon_settings(c.ptbmax, 30);
        MagnonPerturbations t;
        const auto in = fcc().input(c.q);  // the crystal is made (quietly) before the capture
        engine::testing::CapturedOutput log;
        PLWPTB(in, lrt, t);
        ASSERT_EQ(lrt.nptb, c.count);
        ASSERT_EQ(t.nl, c.little);
        EXPECT_EQ(lrt.iter.nptb, 30);  // the tables keep their room
        EXPECT_NE(log.str().find(" Calculation of susceptibility, # of vectors:" +
                                  std::string(c.count < 10 ? "  " : " ") + std::to_string(c.count)),
                  std::string::npos);

        std::vector<int> degeneracy;
        for (int n = 1; n <= lrt.nptb; ++n) {
            const Vec3& v = t.V[static_cast<std::size_t>(n - 1)];
            const Vec3& g = fcc().pw.GPLW[static_cast<std::size_t>(t.P[static_cast<std::size_t>(n - 1)])];
            EXPECT_LT(length(v - c.q - g), 1e-12);
            std::set<int> images;
            for (int k = 1; k <= t.nl; ++k) images.insert(t.rot(k, n));
            degeneracy.push_back(static_cast<int>(images.size()));
        }
        std::sort(degeneracy.begin(), degeneracy.end());
        EXPECT_EQ(degeneracy, c.degeneracy);

        // Each operation permutes the perturbations, G is turned as a vector,
        // and the table follows the group's product: if k3 = k1 k2 then
        // ROT(k3, n) = ROT(k1, ROT(k2, n)).
        const std::vector<int> ops = fcc().little_group(c.q);
        for (int k = 1; k <= t.nl; ++k) {
            std::set<int> seen;
            for (int n = 1; n <= lrt.nptb; ++n) {
                const int m = t.rot(k, n);
                ASSERT_GE(m, 1);
                ASSERT_LE(m, lrt.nptb);
                seen.insert(m);
                const Vec3 g = t.V[static_cast<std::size_t>(n - 1)] - c.q;
                EXPECT_LT(length(fcc().group.image(ops[static_cast<std::size_t>(k - 1)], g) -
                                 (t.V[static_cast<std::size_t>(m - 1)] - c.q)),
                          1e-10);
            }
            EXPECT_EQ(static_cast<int>(seen.size()), lrt.nptb) << "operation " << k;
        }
        const Vec3 probe{0.31, -0.17, 0.53};
        for (int k1 = 1; k1 <= t.nl; ++k1)
            for (int k2 = 1; k2 <= t.nl; ++k2) {
                const Vec3 both = fcc().group.image(ops[static_cast<std::size_t>(k1 - 1)],
                                                    fcc().group.image(ops[static_cast<std::size_t>(k2 - 1)], probe));
                int k3 = 0;
                for (int k = 1; k <= t.nl; ++k)
                    if (length(fcc().group.image(ops[static_cast<std::size_t>(k - 1)], probe) - both) < 1e-10) k3 = k;
                ASSERT_GT(k3, 0) << "the little group is not closed";
                for (int n = 1; n <= lrt.nptb; ++n) EXPECT_EQ(t.rot(k3, n), t.rot(k1, t.rot(k2, n)));
            }
    }
}

TEST(MagnonPlaneWaves, ShellListingCapacityAndLocalOrbitalField) {
    {
        // Shells of the fcc reciprocal lattice: |G|^2 = 3 (8), 4 (6), 8 (12),
        // 11 (24), 12 (8); ptbmax 2 lists min(6, shells) of them.
        LinearResponseSettings lrt = magnon_settings(2, 30);
        MagnonPerturbations t;
        engine::testing::CapturedOutput log;
        PLWPTB(fcc().input({0, 0, 0}), lrt, t);
        const char* const shells[] = {
            "  1th: |G| =  0.1732051E+01 ; # of vectors =   8", "  2th: |G| =  0.2000000E+01 ; # of vectors =   6",
            "  3th: |G| =  0.2828427E+01 ; # of vectors =  12", "  4th: |G| =  0.3316625E+01 ; # of vectors =  24",
            "  5th: |G| =  0.3464102E+01 ; # of vectors =   8", "  6th: |G| =  0.4000000E+01 ; # of vectors =   6",
        };
        for (const char* line : shells) EXPECT_NE(log.str().find(std::string(line) + "\n"), std::string::npos) << line;
        EXPECT_EQ(log.str().find(" 7th: |G|"), std::string::npos);
    }
    {
        LinearResponseSettings lrt = magnon_settings(2, 8);
        MagnonPerturbations t;
        const auto stop = engine::testing::run_until_stop([&] { PLWPTB(fcc().input({0, 0, 0}), lrt, t); });
        EXPECT_EQ(stop.message, "<PLWPTB>: IPTB.GT.NPTBMEM");
        EXPECT_EQ(stop.printed.find("Calculation of susceptibility"), std::string::npos);
    }
    {
        LinearResponseSettings lrt = magnon_settings(3, 30);
        lrt.pfield = 11;  // locorb0
        MagnonPerturbations t;
        PLWPTB(fcc().input({0, 0, 0}), lrt, t);
        MAG_SYMPTB({0, 0, 0}, t, fcc().little_ops({0, 0, 0}), 2, lrt);
        EXPECT_EQ(lrt.nptb, 30);
        EXPECT_TRUE(t.V.empty());
        EXPECT_TRUE(std::all_of(lrt.pair_table.begin(), lrt.pair_table.end(), [](double x) { return x == 0.0; }));
    }
}

// The Y/N grid of one pair of perturbations, rows and columns -1..2.
std::string grid(const LinearResponseSettings& lrt, int n, int m) {
    const auto N = static_cast<std::size_t>(4 * lrt.iter.nptb);
    std::string s;
    for (int i = -1; i <= 2; ++i)
        for (int j = -1; j <= 2; ++j) s += lrt.pair_table[lrt.iter.at(i, n) + N * lrt.iter.at(j, m)] > 0.5 ? 'Y' : 'N';
    return s;
}

TEST(MagnonSymmetryCoupling, PatternOnTheFourFoldAxis) {
    // q along z: the little group is C4v.  The four-fold rotation turns x
    // into y and leaves z; in the spherical basis it is diagonal and the
    // mirrors exchange m = -1 and +1.  Scalar orbitals couple each
    // component with itself only; component 2 always couples.
    struct Case {
        std::string basis;
        int norbs;
        std::string grid;  // rows i = -1..2, columns j = -1..2
    };
    const Case cases[] = {
        {"xyz", 2, "YYNN" "YYNN" "NNYN" "NNNY"},
        {"mnp", 2, "YNYN" "NYNN" "YNYN" "NNNY"},
        {"mnp", 1, "YNNN" "NYNN" "NNYN" "NNNY"},
    };
    const Vec3 q{0, 0, 0.3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basis + ", norbs " + std::to_string(c.norbs));
        LinearResponseSettings lrt = magnon_settings(1, 4, c.basis);
        MagnonPerturbations t;
        engine::testing::CapturedOutput log;
        PLWPTB(fcc().input(q), lrt, t);
        ASSERT_EQ(lrt.nptb, 1);
        MAG_SYMPTB(q, t, fcc().little_ops(q), c.norbs, lrt);
        EXPECT_EQ(grid(lrt, 1, 1), c.grid);
        EXPECT_NE(log.str().find(" Q-VECTOR: (     0.0000,     0.0000,     0.3000)"), std::string::npos);
        EXPECT_NE(log.str().find(" *** Indexes coupled by symmetry ----->>"), std::string::npos);
        const std::string head = std::string(" mu1/mu       ") + c.basis[0] + std::string(9, ' ') + c.basis[1] +
                                 std::string(9, ' ') + c.basis[2] + std::string(9, ' ') + 'v';
        EXPECT_NE(log.str().find(head), std::string::npos) << log.str();
        EXPECT_NE(log.str().find(std::string("     ") + c.basis[2] + "    |    " + c.grid[8] + "    |    " + c.grid[9] +
                                  "    |    " + c.grid[10] + "    |    " + c.grid[11]),
                  std::string::npos);
    }
    LinearResponseSettings lrt = magnon_settings(1, 4, "uvw");
    MagnonPerturbations t;
    engine::testing::CapturedOutput quiet;
    PLWPTB(fcc().input(q), lrt, t);
    EXPECT_EQ(engine::testing::run_until_stop([&] { MAG_SYMPTB(q, t, fcc().little_ops(q), 2, lrt); }).message,
              "<MAG_SYMPTB> :: Wrong POLTASK");
}

TEST(MagnonSymmetryCoupling, RelatedPlaneWavesNeedEqualIterationLimits) {
    // q = 0, ptbmax 2: G = 0 and the eight (+-1, +-1, +-1), one star.
    const Vec3 q{0, 0, 0};
    struct Case {
        int limit_of_2;  // the other pairs keep 5
        bool stops;
    };
    for (const Case& c : {Case{5, false}, Case{0, true}}) {
        SCOPED_TRACE(c.limit_of_2);
        LinearResponseSettings lrt = magnon_settings(2, 9, "mnp");
        for (int i = -1; i <= 2; ++i) lrt.iter.niter[lrt.iter.at(i, 2)] = c.limit_of_2;
        MagnonPerturbations t;
        engine::testing::CapturedOutput quiet;
        PLWPTB(fcc().input(q), lrt, t);
        ASSERT_EQ(lrt.nptb, 9);
        const auto run = engine::testing::run_until_stop([&] { MAG_SYMPTB(q, t, fcc().little_ops(q), 1, lrt); });
        EXPECT_EQ(grid(lrt, 2, 3), "YNNN" "NYNN" "NNYN" "NNNY");  // related
        EXPECT_EQ(grid(lrt, 1, 2), "NNNN" "NNNN" "NNNN" "NNNY");  // not related
        if (!c.stops) {
            EXPECT_FALSE(run.stopped);
            continue;
        }
        EXPECT_EQ(run.message, "stop in SYMPTB");
        // Perturbation 2 against the seven others of its star, both ways,
        // components -1, 0, 1: every line before the stop.
        std::size_t lines = 0;
        for (std::size_t at = run.printed.find(" Indexes:"); at != std::string::npos;
             at = run.printed.find(" Indexes:", at + 1))
            ++lines;
        EXPECT_EQ(lines, 42u);
        EXPECT_NE(run.printed.find(" are coupled by symmetry, specify another RUNTASK mode"), std::string::npos);
        EXPECT_EQ(run.printed.find("Error in hermitianness"), std::string::npos);
    }

    // A rotation table that is no group (one operation cycling three waves)
    // leaves elements without their mirror.
    LinearResponseSettings lrt = magnon_settings(1, 3, "mnp");
    lrt.nptb = 3;
    MagnonPerturbations t;
    t.V = {Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{-1, 1, 1}};
    t.nl = 1;
    t.ROT = {2, 3, 1};
    kmesh::GroupOps one;
    one.rotl1.push_back(fcc().group.rotl1[0]);
    const auto run = engine::testing::run_until_stop([&] { MAG_SYMPTB(q, t, one, 1, lrt); });
    EXPECT_EQ(run.message, "stop in SYMPTB");
    EXPECT_NE(run.printed.find(" Error in hermitianness, element "), std::string::npos);
}

}  // namespace
}  // namespace supercond
