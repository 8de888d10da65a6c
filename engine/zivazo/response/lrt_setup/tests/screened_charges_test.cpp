// The screened-charge table: atom rows, totals over atoms and spins, the
// column charges, the interstitial charge less the pseudo-charges, and the
// cut of tiny parts; mode 1 prints nothing.

#include "lrt_setup/screened_charges.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace lrt_setup {
namespace {

// Two atoms, two spins, plane waves 0..2, cell volume 10: every value a
// small integer pattern so that the sums can be done by hand.
ScreenedCharges two_atoms(int nspin, int nplw) {
    ScreenedCharges in;
    in.heading = "Linear Response Self-Consistency Accelerator";
    in.natom = 2;
    in.nspin = nspin;
    in.nplw = nplw;
    in.vcell = 10.0;
    in.sort_label = {"Cu", "Al"};
    in.dq_in = [](int h, int a, int s) { return cplx(h + 10 * a + 100 * s, 0.0) * 1e-3; };
    in.dq_out = [](int h, int a, int s) { return cplx(0.0, h + 10 * a + 100 * s) * 1e-3; };
    in.pseudo = [](int a, int s, int piece) { return cplx(0.01 * (a + 1) + 0.001 * s + 0.1 * piece, 0.0); };
    in.density = [](int g, int s, int b) { return cplx(0.1 * (g + 1) + 0.01 * s + b, 0.0); };
    in.w1 = [](int g, int s) { return cplx(0.0, 0.01 * (g + 1) + 0.001 * s); };
    in.w2 = [](int g, int) { return cplx(0.001 * g, 0.0); };
    in.gcol = {1};
    in.drin = [](int, int s, int) { return cplx(0.02 + 0.01 * s, 0.0); };
    return in;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

TEST(ScreenedCharges, TableOfTwoAtomsAndTwoSpins) {
    engine::testing::CapturedOutput out;
    const std::vector<cplx> drout = PRINT4(2, two_atoms(2, 2));
    const auto L = lines(out.str());
    ASSERT_EQ(L.size(), 2u + 2 * 2 * 5 + 2 + 4 + 1 + 4);
    EXPECT_EQ(L[0], " Linear Response Self-Consistency Accelerator");
    EXPECT_EQ(L[1], " Input/output induced charge transfer, dQ_iat-->");
    EXPECT_EQ(L[2], "                        dQ_iat[INP]                   dQ_iat[OUT]           Cu");
    EXPECT_EQ(L[3], " l=0,m= 0 :  (     0.00100,     0.00000)  (     0.00000,     0.00100)");
    EXPECT_EQ(L[7], "                        dQ_iat[INP]                   dQ_iat[OUT]           Al");
    EXPECT_EQ(L[11], " l=1,m=+1 :  (     0.01400,     0.00000)  (     0.00000,     0.01400)");
    // Totals of h over atoms 0, 1 and spins 0, 1: 4h + 220, in 1e-3.
    EXPECT_EQ(L[22], "                        dQ_tot[INP]                   dQ_tot[OUT]        TOTAL");
    EXPECT_EQ(L[23], " l=0,m= 0 :  (     0.22400,     0.00000)  (     0.00000,     0.22400)");
    EXPECT_EQ(L[24], "                        dP_tot[INP]                   dP_tot[OUT]        TOTAL");
    EXPECT_EQ(L[27], " l=1,m=+1 :  (     0.23600,     0.00000)  (     0.00000,     0.23600)");
    // Column G = 1: in 2·10·(0.02 + 0.03)/2 = 0.5; out D + W1 + W2 at G = 1
    // (0.2 + 0.001 + 0.02i + 0.21 + 0.001 + 0.021i)·10 = 4.12 + 0.41i.
    EXPECT_EQ(L[28], " drho(G 1):  (     0.50000,     0.00000)  (     4.12000,     0.41000)");
    EXPECT_EQ(drout.size(), 2u);
    EXPECT_NEAR(std::abs(drout[1] - cplx(0.211, 0.021)), 0.0, 1e-15);
    // Z-mts: the output total of h = 1 (0.224i); Z-int: 10·(0.1 + 0.11) less
    // the pseudo-charges 0.01 + 0.11 + 0.011 + 0.111 + 0.02 + 0.12 + 0.021 + 0.121.
    EXPECT_EQ(L[29], " Change in the <Z-mts>   = (     0.0000000,     0.2240000)");
    EXPECT_EQ(L[30], " Change in the <Z-int>   = (     1.5760000,     0.0000000)");
    EXPECT_EQ(L[31], " Change in the <Zcell>   = (     1.5760000,     0.2240000)");
    // Pcell: 10·(0.21) + 10·(0.01 + 0.011)i + 0
    EXPECT_EQ(L[32], " Change in the <Pcell>   = (     2.1000000,     0.2100000)");
}

TEST(ScreenedCharges, EdgeCases) {
    {  // No interstitial: Z-int is minus the pseudo-charges, Pcell zero.
        engine::testing::CapturedOutput out;
        PRINT4(2, two_atoms(2, -1));
        EXPECT_NE(out.str().find(" Change in the <Z-int>   = (    -0.5240000,     0.0000000)"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(" Change in the <Pcell>   = (     0.0000000,     0.0000000)"), std::string::npos);
    }
    {  // One spin: the cell charges are Ω·c(0); one block of atom rows per atom.
        engine::testing::CapturedOutput out;
        ScreenedCharges in = two_atoms(1, 2);
        in.pseudo = [](int, int, int) { return cplx{}; };
        PRINT4(2, in);
        EXPECT_NE(out.str().find(" Change in the <Z-int>   = (     1.0000000,     0.0000000)"), std::string::npos) << out.str();
        EXPECT_EQ(lines(out.str()).size(), 2u + 2 * 5 + 2 + 4 + 1 + 4);
    }
    {  // Parts at or below 1e-7 print as zero; 1.2e-7 and 2e-7 are kept (and
       // show in F14.7).
        engine::testing::CapturedOutput out;
        ScreenedCharges in = two_atoms(1, 2);
        in.pseudo = [](int, int, int) { return cplx{}; };
        in.dq_in = [](int, int, int) { return cplx(-3e-8, 0.0); };
        in.dq_out = [](int, int, int) { return cplx(0.0, 0.6e-7); };
        in.density = [](int g, int, int) { return g == 0 ? cplx(2e-8, 0.0) : cplx{}; };
        in.w1 = in.w2 = [](int, int) { return cplx{}; };
        PRINT4(2, in);
        EXPECT_NE(out.str().find(" l=0,m= 0 :  (     0.00000,     0.00000)  (     0.00000,     0.00000)"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(" Change in the <Z-int>   = (     0.0000002,     0.0000000)"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(" Change in the <Z-mts>   = (     0.0000000,     0.0000001)"), std::string::npos) << out.str();
    }
    {  // Mode 1 prints nothing.
        engine::testing::CapturedOutput out;
        EXPECT_TRUE(PRINT4(1, two_atoms(2, 2)).empty());
        EXPECT_TRUE(out.str().empty());
    }
}

}  // namespace
}  // namespace lrt_setup
