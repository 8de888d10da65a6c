// The channel table and the work arrays of the chi step.

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"

#include "engine/memory_book.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <set>

namespace susceptibility {
namespace {

// Three atoms: atom 1 not correlated, atom 2 with a correlated d shell
// (its s and p shells not), atom 3 flagged as correlated without a shell.
CorrelatedShells three_atoms(int nspin) {
    CorrelatedShells s;
    s.nspin = nspin;
    s.lmaxb = {2, 2, 1};
    s.corrat = {false, true, true};
    s.corrl = {{true, true, true}, {false, false, true}, {false, false}};
    return s;
}

// Numbering as the set-up gives it: spin s1, s2, then atoms and shells, the
// row m1 outer and the column m2 inner; one d shell with two spins makes
// 4 x 25 channels.
TEST(ChiChannels, NumberingOfACorrelatedDShell) {
    const ChiChannels ch(three_atoms(2));
    ASSERT_EQ(ch.nchi(), 100);
    EXPECT_EQ(ch(2, -2, -2, 2, 1, 1), 1);
    EXPECT_EQ(ch(2, -2, -1, 2, 1, 1), 2);  // next column: 2l + 1 slots on
    EXPECT_EQ(ch(2, -1, -2, 2, 1, 1), 6);
    EXPECT_EQ(ch(2, 2, 2, 2, 1, 1), 25);
    EXPECT_EQ(ch(2, -2, -2, 2, 1, 2), 26);
    EXPECT_EQ(ch(2, -2, -2, 2, 2, 1), 51);
    EXPECT_EQ(ch(2, 2, 2, 2, 2, 2), 100);
    // Shells without channels, and indices outside the tables.
    EXPECT_EQ(ch(2, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(ch(1, 0, 0, 2, 1, 1), 0);
    EXPECT_EQ(ch(0, 0, 0, 3, 1, 1), 0);
    EXPECT_EQ(ch(2, 0, 0, 2, 3, 1), 0);
    EXPECT_EQ(ch(2, 3, 0, 2, 1, 1), 0);
    EXPECT_EQ(ch(2, 0, 0, 4, 1, 1), 0);
    // Every channel maps back onto its number.
    std::set<int> seen;
    for (int c = 1; c <= ch.nchi(); ++c) {
        const Channel& x = ch.channel(c);
        EXPECT_EQ(ch(x.l, x.m1, x.m2, x.atom, x.s1, x.s2), c);
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(ch.site(1), 0);
    EXPECT_EQ(ch.site(2), 1);
    EXPECT_EQ(ch.site(3), 0);
    EXPECT_EQ(ch.ncsite(), 1);
    EXPECT_EQ(lblock_slot(2, -2, -2), 11);
    EXPECT_EQ(lblock_slot(1, 1, 1), 10);
}

TEST(ChiChannels, TablesThatDoNotFitStop) {
    CorrelatedShells s = three_atoms(1);
    s.corrat.pop_back();
    auto stop = engine::testing::run_until_stop([&] { ChiChannels{s}; });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("do not fit 3 atoms"), std::string::npos) << stop.printed;

    s = three_atoms(1);
    s.lmaxb[1] = 4;
    s.corrl[1] = {false, false, false, false, true};
    stop = engine::testing::run_until_stop([&] { ChiChannels{s}; });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("Atom 2 has a correlated shell l = 4"), std::string::npos) << stop.printed;
}

ChiDims small_dims(ChiMethod method) {
    ChiDims d;
    d.natom = 2;
    d.nsort = 1;
    d.nspin = 2;
    d.nkap = 2;
    d.lmxb = 2;
    d.lmxt = 3;
    d.nlbk = 35;
    d.nchi = 100;
    d.ncsite = 1;
    d.nbas = 9;
    d.nbw = 3;
    d.nomgchi = 4;
    d.method = method;
    return d;
}

// What "A" makes by task flags and method, and that "D" gives back exactly
// what "A" booked.
TEST(ChiArrays, AllocatesByFlagsAndGivesTheBookBack) {
    engine::MemoryBook book;
    book.add(5.0, "EARLIER");
    {
        ChiArrays a;
        a.CHI_ALLOCATE('A', small_dims(ChiMethod::ftb), ChiFlags{}, &book);
        EXPECT_TRUE(a.chi0q.empty() && a.spflq.empty() && a.jeyq.empty() && a.chiband.empty() && a.jeyband.empty());
        EXPECT_FALSE(a.Dmag.empty() || a.Smag.empty() || a.vecb1.empty() || a.vecb2.empty());
        EXPECT_TRUE(a.ovrb1.empty() && a.ovrt.empty() && a.vect1.empty());  // tight binding: no LMTO group
        a.CHI_ALLOCATE('D', small_dims(ChiMethod::ftb), ChiFlags{}, &book);
        EXPECT_DOUBLE_EQ(book.current(), 5.0);
    }
    ChiDims d = small_dims(ChiMethod::asa);
    d.lwave = 2;
    ChiArrays a;
    a.CHI_ALLOCATE('A', d, ChiFlags{1, 1, 0, 0, 1}, &book);
    EXPECT_EQ(a.chi0q.size(), 100u * 100u);
    EXPECT_EQ(a.spflq.size(), 100u * 100u * 36u);  // d wave: t = 0..35
    EXPECT_EQ(a.jeyq.size(), 81u * 4u * 5u);       // every frequency keeps its sums
    EXPECT_EQ(a.chiband.size(), 100u * 6u * 6u);
    EXPECT_EQ(a.ovrt.size(), 2u * 2u * 4u * 4u);
    EXPECT_TRUE(a.wintq.empty() && a.chiiq.empty());
    EXPECT_DOUBLE_EQ(book.current(), 5.0 + engine::MemoryBook::megabytes(a.held_bytes()));
    EXPECT_EQ(book.peak_routine(), "<CHI_ALLOCATE> Subroutine");
    // A second "A" keeps the matrices and their contents; another letter
    // changes nothing.
    a.chi0(3, 4) = {1.0, 2.0};
    a.CHI_ALLOCATE('A', d, ChiFlags{1, 1, 0, 0, 1}, &book);
    a.CHI_ALLOCATE('X', d, ChiFlags{}, &book);
    EXPECT_EQ(a.chi0(3, 4), cplx(1.0, 2.0));
    EXPECT_DOUBLE_EQ(book.current(), 5.0 + engine::MemoryBook::megabytes(a.held_bytes()));
    a.CHI_ALLOCATE('D', d, ChiFlags{}, &book);
    EXPECT_DOUBLE_EQ(book.current(), 5.0);
    EXPECT_FALSE(a.allocated());
}

}  // namespace
}  // namespace susceptibility
