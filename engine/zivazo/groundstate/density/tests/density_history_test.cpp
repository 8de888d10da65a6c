// The density history keeps copies, newest first, and forgets the oldest
// beyond its depth.

#include "density/density_history.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace density {
namespace {

DensityArrays density_with(double charge) {
    DensityArrays d;
    d.RHO_PW.allocate(0, 1, 1);
    d.RHO_PW(0, 0, 0) = charge;
    return d;
}

TEST(DensityHistory, KeepsCopiesNewestFirstUpToItsDepth) {
    DensityHistory h(2);
    DensityArrays d = density_with(1.0);
    h.RHO_HISTORY(d);
    d.RHO_PW(0, 0, 0) = 2.0;  // the record is a copy, not a view
    EXPECT_EQ(h.at(0).RHO_PW(0, 0, 0), cplx(1.0));
    h.RHO_HISTORY(d);
    h.RHO_HISTORY(density_with(3.0));
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.at(0).RHO_PW(0, 0, 0), cplx(3.0));
    EXPECT_EQ(h.at(1).RHO_PW(0, 0, 0), cplx(2.0));
    EXPECT_THROW(h.at(2), std::out_of_range);
}

}  // namespace
}  // namespace density
