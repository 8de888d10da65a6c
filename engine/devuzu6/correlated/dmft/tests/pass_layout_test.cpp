// The DMFT pass layout: derived counts, the basis index map, the slot record
// numbers (each a one-to-one map onto consecutive records) and the weight
// mesh check.
#include "dmft_pass/pass_layout.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <set>

namespace devuzu6 {
namespace {

// Atom 1 (sort 1, s p d, d correlated), atom 2 (sort 2, s p), two tails;
// the basis holds every channel of atom 1 and the s channel of atom 2 on
// tail 1, the s and p channels of atom 1 on tail 2.
PassSettings two_atoms(int scheme, int nspin, int norbs) {
    PassSettings s;
    s.natom = 2;
    s.nspin = nspin;
    s.norbs = norbs;
    s.nkap = 2;
    s.scheme = scheme;
    s.atom_sort = {1, 2};
    s.sort_lmaxb = {2, 1};
    s.sort_lmaxt = {3, 2};
    s.basis_channel = [](int l, int atom, int tail) { return tail == 1 ? (atom == 1 || l == 0) : (atom == 1 && l <= 1); };
    s.nbas = (1 + 3 + 5 + 1) + (1 + 3);
    s.correlated_atom = {1, 0};
    s.correlated_shell = [](int l, int atom) { return atom == 1 && l == 2; };
    s.npol = [](int, int) { return 2; };
    s.nkp = 3;
    s.nkp2 = 5;
    return s;
}

TEST(PassLayout, DerivedCountsAndTheBasisIndexMap) {
    const PassLayout rat(two_atoms(4, 2, 1)), ima(two_atoms(3, 2, 1));
    EXPECT_EQ(rat.nextra(), 10);
    EXPECT_EQ(ima.nextra(), 0);
    EXPECT_EQ(rat.norb(), 10);  // two tails of the d shell
    EXPECT_EQ(rat.ncorr(), 1);
    EXPECT_EQ(rat.order(), 2 * (14 + 10));
    EXPECT_EQ(rat.slot53_record_bytes(), 640u);
    for (const int spin : {1, 2}) {
        std::vector<int> rows;
        for (int tail = 1; tail <= 2; ++tail)
            for (int atom = 1; atom <= 2; ++atom)
                for (int l = 0; l <= (atom == 1 ? 2 : 1); ++l)
                    for (int m = -l; m <= l; ++m)
                        if (const int r = rat.idxbas(l, m, atom, tail, spin)) rows.push_back(r);
        ASSERT_EQ(rows.size(), 14u);
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], (spin - 1) * 24 + 1 + static_cast<int>(i));
    }
    EXPECT_EQ(rat.idxbas(1, 0, 2, 1, 1), 0);  // p of atom 2 is not in the basis
    EXPECT_EQ(rat.idxbas(2, 1, 1, 1, 1), 8);  // tail 1, atom 1: s, p, then d m = -2..2 on rows 5..9
    EXPECT_EQ(rat.idxbas(0, 0, 1, 2, 2), 24 + 11);
}

TEST(PassLayout, SlotRecordsAreConsecutiveAndDistinct) {
    for (const int norbs : {1, 2}) {
        const PassSettings s = two_atoms(3, 2, norbs);
        const PassLayout p(s);
        std::set<int> seen;
        const int nmsb = 2;
        for (int ie = 0; ie <= nmsb + 1; ++ie)
            for (int k = 1; k <= s.nkp; ++k)
                for (int sp = 1; sp <= 2; ++sp)
                    for (int v = 1; v <= (norbs == 2 ? 2 : 1); ++v)
                        for (int i = 1; i <= s.nbas; ++i) seen.insert(p.slot53_record(i, sp, norbs == 2 ? v : sp, k, ie));
        const int total = (nmsb + 2) * s.nkp * 2 * norbs * s.nbas;
        EXPECT_EQ(static_cast<int>(seen.size()), total) << norbs;
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), total);

        std::set<int> band;
        for (int k = 1; k <= s.nkp; ++k)
            for (int iso = 1; iso <= norbs; ++iso)
                for (int sp = 1; sp <= 2; ++sp) band.insert(p.slot57_record(k, iso, sp, true));
        // The G-mesh records follow the nkp2 records of the longer weight list.
        EXPECT_EQ(*band.begin(), s.nkp2 * 2 * norbs + 1);
        EXPECT_EQ(*band.rbegin(), (s.nkp2 + s.nkp) * 2 * norbs);
        EXPECT_EQ(static_cast<int>(band.size()), s.nkp * 2 * norbs);
        EXPECT_EQ(p.slot57_record(1, 1, 1, false), 1);
    }
    EXPECT_EQ(PassLayout(two_atoms(3, 1, 1)).slot54_record(2, 1), 3);
    // Sort 1: (3+1)^2 + (2*2+2)(2+1) = 34, sort 2: 9 + 8 = 17.
    EXPECT_EQ(PassLayout(two_atoms(3, 1, 1)).slot59_record_bytes(), 32u * 2 * 34);
}

TEST(PassLayout, NoCorrelatedAtomGivesShortRecords) {
    PassSettings s = two_atoms(4, 1, 1);
    s.correlated_atom = {0, 0};
    const PassLayout p(s);
    EXPECT_EQ(p.norb(), 0);
    EXPECT_EQ(p.nextra(), 0);
    EXPECT_EQ(p.slot53_record_bytes(), 16u);
}

TEST(PassLayout, RefusedLayouts) {
    PassSettings s = two_atoms(3, 1, 1);
    s.nbas = 13;
    auto stop = engine::testing::run_until_stop([&] { PassLayout p(s); });
    EXPECT_EQ(stop.message, "<VUR_GRFOPEN>:: basis size mismatch");
    EXPECT_NE(stop.printed.find("hold 14 orbitals per spin, the band basis 13"), std::string::npos) << stop.printed;

    EXPECT_FALSE(engine::testing::run_until_stop([] { check_weight_mesh({4, 4, 6}, {8, 8, 12}); }).stopped);
    EXPECT_FALSE(engine::testing::run_until_stop([] { check_weight_mesh({4, 4, 6}, {4, 4, 6}); }).stopped);
    stop = engine::testing::run_until_stop([] { check_weight_mesh({4, 4, 6}, {8, 8, 9}); });
    EXPECT_EQ(stop.message, "<VUR_TTRINT>:: weight mesh is not a multiple of NDIV");
    EXPECT_NE(stop.printed.find("weight mesh 8 8 9 does not subdivide the tetrahedron mesh 4 4 6"), std::string::npos);
}

}  // namespace
}  // namespace devuzu6
