#include <gtest/gtest.h>

#include "nalbora/dmft_settings.h"

namespace nalbora {
namespace {

TEST(DmftSettings, CutoffSchemesAndKeys) {
    DmftSettings d;
    d.temperature = "0.01";
    d.linear_frequencies = "100";
    d.UpdateCutoff();
    EXPECT_EQ(d.cutoff, "6.314601");
    d.temperature = "warm";
    d.UpdateCutoff();
    EXPECT_EQ(d.cutoff, "6.314601");

    // After the defaults no choice is made: no Grid, Broy or MixFun line.
    DmftSettings fresh;
    EXPECT_TRUE(fresh.Keys("dmft").empty());
    EXPECT_TRUE(fresh.Keys("iter").empty());

    fresh.OnScheme(3);
    EXPECT_FALSE(fresh.real_axis_enabled);
    EXPECT_FALSE(fresh.filling_enabled);
    EXPECT_EQ(fresh.Keys("dmft"), std::vector<std::string>{" Grid = Imag"});
    fresh.OnScheme(4);
    EXPECT_TRUE(fresh.real_axis_enabled && fresh.filling_enabled && fresh.imaginary_axis_enabled);
    EXPECT_EQ(fresh.grid, 0);
    fresh.OnScheme(5);
    EXPECT_EQ(fresh.grid, 1);
    EXPECT_FALSE(fresh.imaginary_axis_enabled);

    DmftSettings loop;
    loop.iterations = "20";
    loop.broyden = 1;
    loop.mix_function = 0;
    loop.k_sums = 1;
    EXPECT_EQ(loop.Keys("iter"), (std::vector<std::string>{" nDit = 20", " Broy = no", " MixFun = Sigma"}));
    EXPECT_EQ(loop.Keys("gloc"), std::vector<std::string>{" KeySum = sums"});
}

}  // namespace
}  // namespace nalbora
