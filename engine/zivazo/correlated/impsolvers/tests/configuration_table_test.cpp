// The configuration table: enumeration order, positions, degeneracies, the
// checks that refuse inconsistent shells, the pair energies and the
// Boltzmann normalisation.
#include "impsolvers/configuration_table.h"
#include "kernel_fixtures.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using impsolvers::ConfigurationTable;
using impsolvers::CrfShell;
using impsolvers::PairTable;
using impsolvers::RepTable;
using impsolvers::testing::shell;
using engine::testing::run_until_stop;

// Configurations are ordered by electron number first and by code within one number, and the test
// checks the maps between code and position in both directions. Codes and positions both count
// from 1.
TEST(ConfigurationTable, TwoSublevelsOfOneBlock) {
    // d = (2, 1): codes 1..6 hold (0,0) (1,0) (2,0) (0,1) (1,1) (2,1).
    const auto out = run_until_stop([] {
        const ConfigurationTable t(shell(3, 1, {2, 1}), true);
        // A stride is the product of the earlier d + 1, so code = 1 + n1 + 3 * n2, and the last
        // entry, 3 * 2 = 6, is the number of codes.
        EXPECT_EQ(t.strides(), (std::vector<int>{1, 3, 6}));
        // (0,1) is code 4 but holds one electron, so it comes before (2,0), which is code 3 and
        // holds two.
        const std::vector<int> order = {1, 2, 4, 3, 5, 6};
        for (int p = 1; p <= 6; ++p) {
            EXPECT_EQ(t.code(p), order[static_cast<std::size_t>(p - 1)]);
            EXPECT_EQ(t.position_of_code(t.code(p)), p);
        }
        const std::vector<int> counts = {1, 2, 2, 1};
        for (int n = 0; n <= 3; ++n) EXPECT_EQ(t.count(n), counts[static_cast<std::size_t>(n)]);
        // A degeneracy is the product of the binomials C(2, n1) and C(1, n2): position 5 is (1,1),
        // which gives 2 * 1 = 2.
        const std::vector<double> degen = {1, 2, 1, 1, 2, 1};
        for (int p = 1; p <= 6; ++p) EXPECT_EQ(t.degen(p), degen[static_cast<std::size_t>(p - 1)]);
        EXPECT_EQ(t.occ(3, 1), 0);  // position 3 is code 4: (0, 1)
        EXPECT_EQ(t.occ(3, 2), 1);
        EXPECT_EQ(t.plus(2, 2), 5);  // (1,0) + one in sublevel 2 = (1,1)
        // (1,1) less one electron in sublevel 1 is (0,1), which is code 4 at position 3.
        EXPECT_EQ(t.minus(5, 1), 3);
    });
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.lines(), (std::vector<std::string>{" Total degeneracy, # of representations,spins =  3  2  1",
                                                      " Subdegeneracies left =>   2  1", " n     Cnf", "  0      1",
                                                      "  1      2", "  2      2", "  3      1",
                                                      " Total # of configurations =     6"}));
}

TEST(ConfigurationTable, InconsistentShellsStop) {
    struct Case {
        CrfShell shell;
        const char* message;
    };
    CrfShell short_sum = shell(3, 1, {1, 1});       // no configuration holds 3 electrons
    // The sublevels add up to 2 + 2 = 4 against ndeg = 3, so (2,2) has a code but no place among
    // the groups of 0 to 3 electrons.
    CrfShell long_sum = shell(3, 1, {2, 2});        // 4-electron codes never listed
    CrfShell one_block = shell(3, 1, {2, 1});
    one_block.ncnf0 = 2;
    CrfShell two_blocks = shell(6, 2, {2, 1});
    // The helper sets ncnf = ncnf0 = 3 * 2 = 6 for two blocks. With 5 the two counts differ while
    // the sublevels still add up to ndeg / 2 = 3, so the count check is what stops this shell.
    two_blocks.ncnf0 = 5;
    const Case cases[] = {{short_sum, "# of electrons mismatch"},
                          {long_sum, "Wrong reciprocal pointer"},
                          {one_block, "nCnf0 should be 1"},
                          {two_blocks, "nCnf.ne.nCnf0"}};
    for (const auto& c : cases) {
        // The checks run in the constructor, so the table has to be built inside the callable for
        // run_until_stop to record the stop and its message.
        const auto s = run_until_stop([&] { ConfigurationTable t(c.shell, false); });
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(s.message, c.message);
    }
}

TEST(ConfigurationTable, PairEnergies) {
    {  // one block, 3 electrons, U = J = 1, levels 0: (6 - 2 * 1.5 * 0.5) / 2
        const ConfigurationTable t(shell(3, 1, {2, 1}), false);
        // U N (N - 1) is 6, and the exchange term treats the block as two halves of 1.5 electrons,
        // 2 * 1.5 * 0.5 = 1.5, so the energy is (6 - 1.5) / 2 = 2.25.
        const auto e = impsolvers::pair_energies(t, RepTable<double>(2, 1, 0.0), 1.0, 1.0);
        EXPECT_DOUBLE_EQ(e(6, 1), 2.25);
        // J on the block as a whole: (U - J) N (N - 1)/2, 0 at U = J; at U = 2,
        // J = 0.5 the levels plus 1.5 N (N - 1)/2.
        auto whole = shell(3, 1, {2, 1});
        whole.whole_block_exchange = true;
        const ConfigurationTable w(whole, false);
        EXPECT_EQ(impsolvers::pair_energies(w, RepTable<double>(2, 1, 0.0), 1.0, 1.0)(6, 1), 0.0);
        RepTable<double> eloc(2, 1, 0.0);
        eloc(1, 1) = -0.4;
        eloc(2, 1) = 0.3;
        const auto ew = impsolvers::pair_energies(w, eloc, 2.0, 0.5);
        EXPECT_DOUBLE_EQ(ew(6, 1), 2 * -0.4 + 0.3 + 1.5 * 3.0);
        // One configuration with no electron and two with one electron come before it, so first(2)
        // is position 4, the configuration (2,0), with energy -0.8 + 1.5 = 0.7.
        EXPECT_DOUBLE_EQ(ew(w.first(2), 1), 2 * -0.4 + 1.5);  // the first of two electrons: both in the first sublevel
    }
    {  // two blocks, N1 = 2, N2 = 1: (6 - (2 + 0)) / 2, plus the levels
        const ConfigurationTable t(shell(4, 2, {2}), false);
        RepTable<double> eloc(1, 2, 0.0);
        eloc(1, 1) = 0.1;
        eloc(1, 2) = -0.3;
        const auto e = impsolvers::pair_energies(t, eloc, 1.0, 1.0);
        // With a single sublevel the position within a block is its electron number plus 1, so (3,
        // 2) means N1 = 2 and N2 = 1, and the energy is 2.0 + 0.2 - 0.3 = 1.9.
        EXPECT_DOUBLE_EQ(e(3, 2), 2.0 + 2 * 0.1 - 0.3);
    }
}

TEST(ConfigurationTable, BoltzmannWeights) {
    const std::vector<double> g = {1.0, 2.0};
    const auto x = impsolvers::boltzmann_weights(std::vector<double>{0.0, 0.5}, g, 0.5, "fail");
    // The weights returned are per state: the degeneracies enter the sum z but not x itself, so
    // the normalisation reads 0.5761 + 2 * 0.2119 = 1 within rounding.
    const double z = 1.0 + 2.0 * std::exp(-1.0);
    EXPECT_NEAR(x[0], 1.0 / z, 1e-15);
    EXPECT_NEAR(x[1], std::exp(-1.0) / z, 1e-15);
    EXPECT_NEAR(x[0], 0.5761, 5e-5);
    EXPECT_NEAR(x[1], 0.2119, 5e-5);

    // T = 0: steps of at most 1e-5 keep the chain going.
    const auto x0 = impsolvers::boltzmann_weights(std::vector<double>{0.000016, 1.0, 0.0, 0.000008},
                                                 std::vector<double>(4, 1.0), 0.0, "fail");
    // 0.000016 lies more than 1e-5 above the lowest energy, yet it shares the weight because
    // 0.000008 links it to 0 in two steps of 8e-6. The level at 1.0 is beyond the chain and gets
    // exactly 0.
    EXPECT_EQ(x0, (std::vector<double>{1.0 / 3, 0.0, 1.0 / 3, 1.0 / 3}));

    // A gap of 100 T is clipped to e^-60.
    const auto xc = impsolvers::boltzmann_weights(std::vector<double>{0.0, 10.0}, std::vector<double>(2, 1.0), 0.1, "fail");
    // e^-60 is about 8.8e-27, so a tolerance of 1e-40 is tight enough to tell it from the
    // unclipped e^-100.
    EXPECT_NEAR(xc[1] / xc[0], std::exp(-60.0), 1e-40);

    // An energy that is not a number ends in a stop carrying the text the caller passed as last
    // argument.
    const auto s = run_until_stop([&] {
        impsolvers::boltzmann_weights(std::vector<double>{0.0, NAN}, std::vector<double>(2, 1.0), 0.1, "fail");
    });
    EXPECT_EQ(s.message, "fail");
}

TEST(ConfigurationTable, ListingFieldsWidenInsteadOfAsterisks) {
    const ConfigurationTable t(shell(1, 1, {1}), false);
    PairTable<int> flags(2, 1, 0);
    // A two-digit flag needs one column more than the usual blank and digit, so the second row
    // moves right by one as a whole and no digit is lost.
    flags(2, 1) = 12;
    const PairTable<double> values(2, 1, 0.5), energies(2, 1, -1.25);
    const auto lines = impsolvers::pair_listing(t, flags, values, energies, 14, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "!f     <X>    Nel Conf    <E>");
    EXPECT_EQ(lines[1], " 0  0.5000000  0   1  -1.2500000   0");
    EXPECT_EQ(lines[2], " 12  0.5000000  1   1  -1.2500000   1");
}

}  // namespace
