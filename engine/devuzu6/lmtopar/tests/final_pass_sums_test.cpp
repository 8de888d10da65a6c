// The final pass's band weights exist for the Matsubara and static slots of
// lda+ima and for slot 0 of lda+rat only; a call at any other slot is
// refused before anything is summed (the sums it would reach are not even
// set up here).
#include "lmtopar/final_pass_sums.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <string>

namespace devuzu6 {
namespace {

TEST(LmtoFinalPass, SlotsWithoutBandWeightsAreRefused) {
    struct Case {
        int scheme, ie;
    };
    const Case cases[] = {{3, -1}, {3, 6}, {4, 1}, {4, 5}, {2, 0}};
    for (const Case& c : cases) {
        FinalPassSums fin;
        PairDensityPass w;
        w.scheme = c.scheme;
        w.nmsb = 4;
        const PencilPoles poles;
        const auto r = engine::testing::run_until_stop([&] { lmto_final_point(fin, c.ie, 1, poles, w); });
        EXPECT_TRUE(r.stopped) << c.scheme << " " << c.ie;
        const std::string text = " The final pass has no band weights for scheme " + std::to_string(c.scheme) +
                                 " at energy index " + std::to_string(c.ie) + ".";
        EXPECT_NE(r.printed.find(text), std::string::npos) << r.printed;
    }
}

}  // namespace
}  // namespace devuzu6
