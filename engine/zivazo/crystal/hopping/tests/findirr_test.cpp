#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "hopping/findirr.h"
#include "kernels/specfun.h"
#include "spin_orbit_bond.h"

namespace {

using namespace hopping;
using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;

// One-atom fcc crystal with a p basis and its 12 nearest neighbours, the
// full cubic group.
struct Fcc {
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    FindIrrModel m;
    HoppingArrays h;
    Fcc() {
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        lattice::ClusterInput ci;
        ci.A = {lattice::Vec3{0, 0.5, 0.5}, lattice::Vec3{0.5, 0, 0.5}, lattice::Vec3{0.5, 0.5, 0}};
        ci.TAU = {{0, 0, 0}};
        ci.IS = {1};
        ci.labels = {"for Cu    "};
        ci.RLOC = {0.75};
        for (int g = 1; g <= rot.NROT; ++g) {
            std::array<cplx, 9> b{};
            for (int i = 0; i < 9; ++i) b[static_cast<std::size_t>(i)] = rot.u(g)[static_cast<std::size_t>(1 + i)];
            ci.rotl1.push_back(b);
            ci.IGATOM.push_back({1});
            m.igatom.push_back({1});
            m.rotation.push_back(g);
        }
        {
            CapturedOutput quiet;
            clusters = lattice::MAKEENV(ci);
        }
        m.natom = 1;
        m.sort_of_atom = {1};
        m.lmax_of_sort = {1};
        m.sort_names = {"Cu        "};
        m.inbasis = [](int l, int) { return l == 1; };
        m.frame = [](int, int) { return LocalFrame{}; };
        m.clusters = &clusters;
        m.rotations = &rot;
        h.allocate(1, 1, clusters.NENVMAX, 1, 1);
    }
};

TEST(FindIrr, ModeTwoListsInequivalentBlocksAndTemplates) {
    Fcc f;
    const auto r = run_until_stop([&] { FindIRR(2, f.m, f.h, true, 2); });
    ASSERT_FALSE(r.stopped) << r.printed;
    // The on-site p-p block (one parameter under Oh) and one nearest-neighbour
    // block along [110] (three under its little group C2v).
    ASSERT_EQ(f.h.blockkey.size(), 2u);
    EXPECT_EQ(f.h.blockkey[0], (BlockKey{1, 1, 1, 0}));
    EXPECT_EQ(f.h.nhop, 4);
    const auto lines = r.lines();
    EXPECT_EQ(lines[0], " Analyzing hoppings:Cu@   1 Cu@   1 via (     0.00000 ,     0.00000,     0.00000)");
    EXPECT_EQ(lines[1], " Processing subblock l1=1 ,l=1");
    EXPECT_EQ(lines[2], " Total ->  9, Actual ->  3,Conditions ->  2,Irreducible ->  1");
    int irreducible_line = 0;
    for (const auto& l : lines) irreducible_line += l.find("Irreducible ->  3") != std::string::npos;
    EXPECT_EQ(irreducible_line, 1);
    for (const HopKey& k : f.h.hopkey) EXPECT_EQ(k[12], 1);
}

// The older engine's block header: "Analysing", the atoms in two columns.
TEST(FindIrr, TheOlderBlockHeaderSpellsAnalysingWithTwoColumnAtoms) {
    Fcc f;
    f.m.older_headers = true;
    const auto r = run_until_stop([&] { FindIRR(2, f.m, f.h, true, 2); });
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(r.lines()[0], " Analysing hoppings:Cu@ 1 Cu@ 1 via (     0.00000 ,     0.00000,     0.00000)");
}

TEST(FindIrr, ModeOneCompletesAGivenBlock) {
    Fcc f;
    // Give (m1, m) = (0, 0) of the on-site block and a forbidden (1, 0).
    f.h.nhop = 2;
    f.h.hopkey = {HopKey{1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0}, HopKey{1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0}};
    f.h.hoppings[f.h.at(3, 3, 1, 0, 1, 1)] = 0.3;
    f.h.hoppings[f.h.at(4, 3, 1, 0, 1, 1)] = 0.1;
    const auto r = run_until_stop([&] { FindIRR(2, f.m, f.h, false, 1); });
    ASSERT_FALSE(r.stopped) << r.printed;
    ASSERT_EQ(f.h.blockkey.size(), 1u);
    // Cubic on-site p block: 0.3 on the whole diagonal, nothing off it.
    for (int a = 2; a <= 4; ++a)
        for (int b = 2; b <= 4; ++b)
            EXPECT_NEAR(std::abs(f.h.hoppings[f.h.at(a, b, 1, 0, 1, 1)] - cplx(a == b ? 0.3 : 0.0)), 0.0, 1e-12) << a << b;
    EXPECT_NE(r.printed.find("Input hopping will be set to zero due to symmetry"), std::string::npos);
}

TEST(FindIrr, CubicHarmonicsDiagonaliseTheOnSiteBlock) {
    // On-site d-d under Oh: in cubic harmonics only the five diagonal
    // elements survive (t2g and eg: two parameters); in spherical harmonics
    // the m = +-2 pair couples as well.
    for (const auto& [harmonics_code, actual] : {std::pair{1, 5}, std::pair{2, 7}}) {
        const int code = harmonics_code;  // a lambda takes it: no structured binding
        Fcc f;
        f.m.lmax_of_sort = {2};
        f.m.inbasis = [](int l, int) { return l == 2; };
        f.h.allocate(2, 1, f.clusters.NENVMAX, 1, 1);
        const auto r = run_until_stop([&] { FindIRR(code, f.m, f.h, true, 2); });
        ASSERT_FALSE(r.stopped) << r.printed;
        EXPECT_EQ(r.lines()[2], " Total -> 25, Actual -> " + std::string(actual < 10 ? " " : "") + std::to_string(actual) +
                                    ",Conditions -> " + std::string(actual - 2 < 10 ? " " : "") + std::to_string(actual - 2) +
                                    ",Irreducible ->  2")
            << code;
    }
}

TEST(FindIrr, OtherHarmonicsAreLeftAlone) {
    Fcc f;
    f.h.blockkey = {BlockKey{1, 1, 1, 0}};
    const auto r = run_until_stop([&] { FindIRR(3, f.m, f.h, true, 2); });
    EXPECT_TRUE(r.printed.empty());
    EXPECT_EQ(f.h.blockkey.size(), 1u);
}

// One atom with a p basis on a simple cubic lattice of edge 1, both spins
// with spin-orbit coupling, the full cubic group and the six nearest
// neighbours.
struct SimpleCubic {
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    FindIrrModel m;
    HoppingArrays h;
    explicit SimpleCubic(int norbs) {
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        lattice::ClusterInput ci;
        ci.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        ci.TAU = {{0, 0, 0}};
        ci.IS = {1};
        ci.labels = {"for X     "};
        ci.RLOC = {1.05};
        for (int g = 1; g <= rot.NROT; ++g) {
            std::array<cplx, 9> b{};
            for (int i = 0; i < 9; ++i) b[static_cast<std::size_t>(i)] = rot.u(g)[static_cast<std::size_t>(1 + i)];
            ci.rotl1.push_back(b);
            ci.IGATOM.push_back({1});
            m.igatom.push_back({1});
            m.rotation.push_back(g);
        }
        {
            CapturedOutput quiet;
            clusters = lattice::MAKEENV(ci);
        }
        m.natom = 1;
        m.sort_of_atom = {1};
        m.lmax_of_sort = {1};
        m.sort_names = {"X         "};
        m.inbasis = [](int l, int) { return l == 1; };
        m.frame = [](int, int) { return LocalFrame{}; };
        m.clusters = &clusters;
        m.rotations = &rot;
        h.allocate(1, 1, clusters.NENVMAX, 2, norbs);
    }
    int site(double x, double y, double z) const {
        for (int e = 0; e <= clusters.NENV[0]; ++e) {
            const auto& q = clusters.RENV[0][static_cast<std::size_t>(e)];
            if (std::abs(q[0] - x) + std::abs(q[1] - y) + std::abs(q[2] - z) < 1e-9) return e;
        }
        return -1;
    }
    // Gives element (row, col) of the +x block (cubic p x, y, z, then spin:
    // index orbital + 3 (spin - 1)) as a hopping line.
    void give(int row, int col, cplx v, int e = -1, int rev = -1) {
        if (e < 0) e = site(1, 0, 0), rev = site(-1, 0, 0);
        const int s1 = row / 3 + 1, s2 = col / 3 + 1, blk = s1 == s2 ? 1 : 2;
        h.hoppings[h.at(row % 3 + 2, col % 3 + 2, 1, e, s1, blk)] = v;
        h.hopkey.push_back({1, 0, 1, row % 3 - 1, 1, 0, 1, col % 3 - 1, e, rev, s1, blk, 1});
        ++h.nhop;
    }
    cplx element(int row, int col, int e = -1) const {
        const int s1 = row / 3 + 1, s2 = col / 3 + 1;
        return h.hoppings[h.at(row % 3 + 2, col % 3 + 2, 1, e < 0 ? site(1, 0, 0) : e, s1, s1 == s2 ? 1 : 2)];
    }
};

TEST(FindIrr, SpinOrbitBondIsCompletedOverBothSpins) {
    // The elements of the independent model's +x block (spin_orbit_bond_oracle.py)
    // and one the symmetry forbids, (x up, z up): the block is completed to
    // the model's over both spins, and the forbidden element is reported and
    // zeroed.
    SimpleCubic f(2);
    for (const auto& e : spin_orbit_bond::given) f.give(e.row, e.col, e.value);
    f.give(0, 2, cplx(0.3, 0.0));
    const auto r = run_until_stop([&] { FindIRR(1, f.m, f.h, true, 1); });
    ASSERT_FALSE(r.stopped) << r.printed;
    ASSERT_EQ(f.h.blockkey.size(), 1u);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col)
            EXPECT_NEAR(std::abs(f.element(row, col) - spin_orbit_bond::bond_x[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]), 0.0,
                        1e-10)
                << row << " " << col;
    EXPECT_NE(r.printed.find(" Total -> 36, Actual -> 18,Conditions -> 13,Irreducible ->  5"), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find(" Input hopping will be set to zero due to symmetry\n iAtom,l1,l,m1,m ==           1           1           1          -1           1"),
              std::string::npos)
        << r.printed;
}

TEST(FindIrr, SpinFreeBlocksKeepTheOrbitalAnalysis) {
    // The same spin-free line with and without spin-orbit coupling: equal
    // spins and no spin flip are analysed with the orbital rotations alone,
    // to the last bit.
    std::vector<std::vector<cplx>> completed;
    std::vector<std::string> printed;
    for (int norbs : {1, 2}) {
        SimpleCubic f(norbs);
        f.give(0, 0, cplx(0.7, 0.0));
        f.give(3, 3, cplx(0.7, 0.0));
        f.give(1, 1, cplx(-0.2, 0.0));
        f.give(4, 4, cplx(-0.2, 0.0));
        f.give(1, 2, cplx(0.05, 0.0));  // forbidden: y-z along x
        f.give(4, 5, cplx(0.05, 0.0));
        const auto r = run_until_stop([&] { FindIRR(1, f.m, f.h, true, 1); });
        ASSERT_FALSE(r.stopped) << r.printed;
        std::vector<cplx> v;
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; ++col)
                if (row / 3 == col / 3) v.push_back(f.element(row, col));
        completed.push_back(v);
        printed.push_back(r.printed);
    }
    EXPECT_EQ(completed[0], completed[1]);
    EXPECT_EQ(printed[0], printed[1]);
    EXPECT_NE(printed[1].find("Irreducible ->  2"), std::string::npos) << printed[1];
    EXPECT_EQ(completed[1][4], cplx(-0.2, 0.0));  // (y, y): the pi bond
    EXPECT_NEAR(std::abs(completed[1][8] - cplx(-0.2, 0.0)), 0.0, 1e-14);  // (z, z) follows from it
    EXPECT_EQ(completed[1][5], cplx(0.0, 0.0));   // (y, z) zeroed
}

TEST(FindIrr, ListsTheIrreducibleElementsOfSpinBlocksOverBothSpins) {
    // The model's block on the representative nearest-neighbour bond -y:
    // the listing names its irreducible elements over both spins, spin-flip
    // ones among them, and the model's values there complete to its block.
    SimpleCubic f(2);
    const int ey = f.site(0, -1, 0), rev = f.site(0, 1, 0);
    ASSERT_EQ(f.clusters.IRRENV[0][static_cast<std::size_t>(ey)], 1);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col) {
            const int s1 = row / 3 + 1, s2 = col / 3 + 1;
            f.h.hoppings[f.h.at(row % 3 + 2, col % 3 + 2, 1, ey, s1, s1 == s2 ? 1 : 2)] =
                spin_orbit_bond::bond_minus_y[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        }
    const auto r = run_until_stop([&] { FindIRR(1, f.m, f.h, false, 2); });
    ASSERT_FALSE(r.stopped) << r.printed;
    SimpleCubic g(2);
    int listed = 0, flips = 0;
    for (const HopKey& k : f.h.hopkey) {
        if (k[8] != ey) continue;
        ++listed;
        flips += k[11] == 2;
        const int row = k[3] + 1 + 3 * (k[10] - 1), col = k[7] + 1 + 3 * (f.h.column_spin(k[10], k[11]) - 1);
        g.give(row, col, spin_orbit_bond::bond_minus_y[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)], ey, rev);
    }
    EXPECT_EQ(listed, spin_orbit_bond::parameters);
    EXPECT_GE(flips, 1);
    const auto r2 = run_until_stop([&] { FindIRR(1, g.m, g.h, false, 1); });
    ASSERT_FALSE(r2.stopped) << r2.printed;
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col)
            EXPECT_NEAR(std::abs(g.element(row, col, ey) - spin_orbit_bond::bond_minus_y[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]),
                        0.0, 1e-10)
                << row << " " << col;
}

}  // namespace
