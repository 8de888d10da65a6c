// KKR parameters: the logarithmic derivative at the band centre is −(l+1)
// and at ELNU it is l, checked with independent evaluations of the partial
// waves; the widths follow from the partial waves at those energies.

#include "stage_fixture.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace potpar {
namespace {

using testing::ModelSort;
using testing::Stage;

radial::EnuValues ends_at(const Stage& st, int l, double e) {
    const SortSphere& sp = st.potential.sorts[0];
    std::vector<double> es(static_cast<std::size_t>(l + 1), e);
    std::vector<radial::EnuValues> ev(es.size());
    radial::RADSCH_ENU(es, ev, sp.rv[0], l, sp.view(), st.setup.sorts[0].lrtv);
    return ev.back();
}

TEST(KkrParameters, BandCentreAndWidth) {
    Stage st({ModelSort{29.0, 2.6, 2, 3, 1}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}});
    st.setup.sbasis(1, 0, 1, 0) = 0;  // the p orbital of tail energy 2 is not a basis orbital
    st.arrays.WNU(1, 0, 1, 0, 0) = 42.0;
    engine::testing::CapturedOutput out;
    KKRPAR(st.context(), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(st.report.clean());
    const double S = st.potential.sorts[0].smt();
    const double ratio = st.setup.sorts[0].sasa / st.setup.avw;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l <= 3; ++l) {
            SCOPED_TRACE("k " + std::to_string(k) + " l " + std::to_string(l));
            const auto& a = st.arrays;
            if (!st.setup.is_basis(l, 0, k, 0)) {
                EXPECT_EQ(a.CNU(l, 0, k, 0, 0), a.ENU(l, 0, k, 0, 0));
                EXPECT_EQ(a.ELNU(l, 0, k, 0, 0), a.ENU(l, 0, k, 0, 0));
                continue;
            }
            const radial::EnuValues c = ends_at(st, l, a.CNU(l, 0, k, 0, 0));
            const radial::EnuValues e = ends_at(st, l, a.ELNU(l, 0, k, 0, 0));
            EXPECT_NEAR(c.dlogs, -(l + 1.0), 1e-8);
            EXPECT_NEAR(e.dlogs, 1.0 * l, 1e-8);
            EXPECT_GT(a.CNU(l, 0, k, 0, 0), a.ELNU(l, 0, k, 0, 0));  // D falls as the energy rises
            if (l == 1) {
                EXPECT_NEAR(a.WNU(1, 0, k, 0, 0), 4.5 * S * c.phis * c.phis * std::pow(ratio, 3), 1e-12);
            }
            if (l == 0) {
                EXPECT_NEAR(a.WNU(0, 0, k, 0, 0), -(e.phis / e.phidots) * ratio, 1e-9);
            }
        }
    EXPECT_EQ(st.arrays.WNU(1, 0, 1, 0, 0), 42.0);
}

// A tail energy whose searches start where another's did takes that one's
// energies and boundary values; they must be exactly those of its own
// search, and a tail energy starting elsewhere must search on its own.
TEST(KkrParameters, RepeatedSearchesGiveTheirOwnResults) {
    const std::vector<ModelSort> sorts{ModelSort{29.0, 2.6, 2, 3, 1}};
    const std::vector<std::vector<cplx>> tails{{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}};
    auto start_alike = [](Stage& st, double shift_first) {
        for (int l = 0; l <= 3; ++l) {
            st.arrays.ENU(l, 0, 1, 0, 0) = st.arrays.ENU(l, 0, 0, 0, 0);
            st.setup.mqn(l, 0, 1, 0) = st.setup.mqn(l, 0, 0, 0);
            st.arrays.ENU(l, 0, 0, 0, 0) += shift_first;
        }
    };
    Stage shared(sorts, tails), apart(sorts, tails);
    start_alike(shared, 0.0);   // tail energy 2 repeats the searches of tail energy 1
    start_alike(apart, 0.02);   // tail energy 1 starts elsewhere: tail energy 2 searches anew
    KKRPAR(shared.context(), 0);
    KKRPAR(apart.context(), 0);
    for (int l = 0; l <= 2; ++l) {
        SCOPED_TRACE("l " + std::to_string(l));
        EXPECT_EQ(shared.arrays.CNU(l, 0, 1, 0, 0), apart.arrays.CNU(l, 0, 1, 0, 0));
        EXPECT_EQ(shared.arrays.ELNU(l, 0, 1, 0, 0), apart.arrays.ELNU(l, 0, 1, 0, 0));
        EXPECT_EQ(shared.arrays.WNU(l, 0, 1, 0, 0), apart.arrays.WNU(l, 0, 1, 0, 0));
        EXPECT_EQ(shared.arrays.CNU(l, 0, 0, 0, 0), shared.arrays.CNU(l, 0, 1, 0, 0));
        // The shifted start converges to the same root, within the search's tolerance only.
        EXPECT_NEAR(apart.arrays.CNU(l, 0, 0, 0, 0), apart.arrays.CNU(l, 0, 1, 0, 0), 1e-8);
    }
    EXPECT_TRUE(shared.report.clean());
    EXPECT_TRUE(apart.report.clean());
}

TEST(KkrParameters, SortWithoutBasisCopiesEnergies) {
    Stage st({ModelSort{29.0, 2.6, -1, 2, 1}}, {{cplx(-0.1, 0.0)}});
    st.arrays.WNU(0, 0, 0, 0, 0) = 5.0;
    KKRPAR(st.context(), 0);
    for (int l = 0; l <= 2; ++l) {
        EXPECT_EQ(st.arrays.CNU(l, 0, 0, 0, 0), st.arrays.ENU(l, 0, 0, 0, 0));
        EXPECT_EQ(st.arrays.ELNU(l, 0, 0, 0, 0), st.arrays.ENU(l, 0, 0, 0, 0));
    }
    EXPECT_EQ(st.arrays.WNU(0, 0, 0, 0, 0), 5.0);
}

}  // namespace
}  // namespace potpar
