// The older names reach the newer routines, and those give the known
// values: independent references computed with mpmath, numpy and scipy.

#include "older_calls/newer_routines.h"
#include "engine/testing/captured_output.h"
#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

// An older name is the newer routine itself, not a wrapper or a copy.
TEST(OlderNumerics, OlderNamesAreTheNewerRoutines) {
    const std::vector<std::pair<const void*, const void*>> same{
        {reinterpret_cast<const void*>(&devuzu6::LIB_CFINV), reinterpret_cast<const void*>(&numlib::LIB_CFINV)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_PARAROOT), reinterpret_cast<const void*>(&numlib::LIB_PARAROOT)},
        {reinterpret_cast<const void*>(&devuzu6::IMP_POLYROOT), reinterpret_cast<const void*>(&impurity::IMP_POLYROOT)},
        {reinterpret_cast<const void*>(&devuzu6::FNDETA), reinterpret_cast<const void*>(&lattice::FNDETA)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_BESSR), reinterpret_cast<const void*>(&lattice::LIB_BESSR)},
        {reinterpret_cast<const void*>(&devuzu6::Genleg), reinterpret_cast<const void*>(&radial::Genleg)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_SIMPSON), reinterpret_cast<const void*>(&radial::LIB_SIMPSON)},
        {reinterpret_cast<const void*>(&devuzu6::EXCVXC), reinterpret_cast<const void*>(&xc::EXCVXC)},
        {reinterpret_cast<const void*>(&devuzu6::SITEGEN), reinterpret_cast<const void*>(&lattice::SITEGEN)},
        {reinterpret_cast<const void*>(&devuzu6::SERFL2), reinterpret_cast<const void*>(&numkernels::SERFL2)},
        {reinterpret_cast<const void*>(&devuzu6::SERFL2_KTAIL), reinterpret_cast<const void*>(&numkernels::SERFL2_PWCUT)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_CFINVF), reinterpret_cast<const void*>(&numlib::LIB_CFACTINV)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_DATAROT), reinterpret_cast<const void*>(&harmonics::WIGMAT)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_BESDOT1), reinterpret_cast<const void*>(&lattice::LIB_BESDOT1)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_HANDOT1), reinterpret_cast<const void*>(&lattice::LIB_HANDOT1)},
        {reinterpret_cast<const void*>(&devuzu6::CMPEIG1A), reinterpret_cast<const void*>(&numlib::CMPEIG1A)},
        {reinterpret_cast<const void*>(&devuzu6::LIB_EIGEN1C), reinterpret_cast<const void*>(&numlib::LIB_EIGEN1C)},
        {reinterpret_cast<const void*>(&devuzu6::FindIRR), reinterpret_cast<const void*>(&hopping::FindIRR)},
        {reinterpret_cast<const void*>(&devuzu6::CORSCH), reinterpret_cast<const void*>(&radial::CORSCH)},
        {reinterpret_cast<const void*>(&devuzu6::DELRADSCH), reinterpret_cast<const void*>(&radial::DELRADSCH)},
        {reinterpret_cast<const void*>(&devuzu6::REL_TO_CHAR8), reinterpret_cast<const void*>(&zivazo::RELS_TO_CHAR)},
    };
    for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].first, same[i].second) << "entry " << i;
}

// The eight-column real: the sign column, then as many decimals as fit; a
// magnitude at or below the threshold is zero, one whose digits do not fit
// takes the exponent form.
TEST(OlderNumerics, EightColumnRealText) {
    struct Case {
        double x, threshold;
        const char* text;
    };
    const Case cases[] = {
        {1.5, 1e-14, " 1.50000"},   {-12.25, 1e-14, "-12.2500"}, {3e-15, 1e-14, " 0.00000"},
        {-3e-15, 1e-14, " 0.00000"}, {123456.0, 1e-14, " 0.1E+06"}, {1e-14, 1e-14, " 0.00000"},
    };
    for (const auto& c : cases) EXPECT_EQ(REL_TO_CHAR8(c.x, c.threshold), c.text) << c.x;
}

// The solvers' failures reach the caller: an overlap that is not positive
// definite stops CMPEIG1A, and a block the Hermitian solver cannot
// diagonalise comes back as a status other than success.
TEST(OlderNumerics, SolverFailuresAreNotIgnored) {
    const cplx one(1.0, 0.0);
    std::vector<cplx> h{one, 0.0, 0.0, 0.0, one, 0.0, 0.0, 0.0, one}, o = h;
    o[4] = -2.0;
    std::vector<cplx> eig(3);
    int ierr = 0;
    engine::testing::CapturedOutput out;
    try {
        CMPEIG1A(3, h, o, eig, 1, 1, 1, ierr, 0, 1e-7);
        ADD_FAILURE() << "no stop";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<CMPEIG1A>: OVERLAP MATRIX IS NOT POSITIVE DEFINED");
    }

    struct Case {
        const char* what;
        double h11;
        int status;
    };
    const Case cases[] = {{"finite block", 2.0, numlib::kEigOk},
                          {"block with a NaN", std::nan(""), numlib::kEigNoConvergence}};
    for (const auto& c : cases) {
        std::vector<cplx> hh{one, 0.5, 0.5, c.h11}, oo{one, 0.0, 0.0, one};
        std::vector<double> e(2);
        int fallbk = 0;
        EXPECT_EQ(LIB_EIGEN1C(2, hh, oo, e, 1, 1, 1, fallbk, 0, 1e-7), c.status) << c.what;
    }
}

// The real root of y^3 = y + 1 (mpmath: 1.32471795724474602596...).
TEST(OlderNumerics, EwaldParameterOfOneIsThePlasticNumber) {
    EXPECT_NEAR(FNDETA(1.0), 1.3247179572447458, 4e-16);
    EXPECT_EQ(FNDETA(-2.0), 1.0);
}

// numpy.polynomial.legendre.leggauss(5), nodes descending.
TEST(OlderNumerics, GaussLegendreOfOrderFive) {
    const std::array<double, 5> x_ref{0.906179845938664, 0.5384693101056831, 0.0, -0.5384693101056831,
                                      -0.906179845938664};
    const std::array<double, 5> w_ref{0.23692688505618942, 0.4786286704993662, 0.568888888888889,
                                      0.4786286704993662, 0.23692688505618942};
    std::vector<double> x(6), w(6);
    Genleg(5, x, w);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(x[static_cast<std::size_t>(i)], x_ref[static_cast<std::size_t>(i)], 1e-14) << i;
        EXPECT_NEAR(w[static_cast<std::size_t>(i)], w_ref[static_cast<std::size_t>(i)], 1e-14) << i;
    }
}

// scipy.special.spherical_jn(l, 2.5) and its derivative, l = 0..3.
TEST(OlderNumerics, SphericalBesselAgainstScipy) {
    const std::array<double, 4> j_ref{0.23938885764158263, 0.41621298927540656, 0.26006672948890525,
                                      0.10392046970240404};
    const std::array<double, 4> dj_ref{-0.41621298927540656, -0.09358153377874262, 0.10413291388872026,
                                       0.09379397796505878};
    std::vector<double> j(4), dj(4);
    LIB_BESSR(2.5, j, dj, 3);
    for (int l = 0; l < 4; ++l) {
        EXPECT_NEAR(j[static_cast<std::size_t>(l)], j_ref[static_cast<std::size_t>(l)], 1e-14) << l;
        EXPECT_NEAR(dj[static_cast<std::size_t>(l)], dj_ref[static_cast<std::size_t>(l)], 1e-14) << l;
    }
}

// The log-grid root search: every zero of the polynomial it was built
// from (a double zero to the square root of the precision, as Newton's
// iteration reaches it), and a tol below the working precision written back
// raised to it.  The test for a second zero at the root just found is the
// rounding-error bound at that point: a double zero found by the iteration
// lies about 1e-7 from its twin, far outside the bound, so both come from
// the iteration (as the polynomial root search finds them).
TEST(OlderNumerics, LogGridRootsFindEveryZeroAndRaiseTol) {
    struct Case {
        std::vector<cplx> zeros;
        bool repeated;  // the first two zeros are one double zero
    };
    const std::vector<Case> cases{{{{1.0, 1.0}, {1.0, 1.0}, {2.0, 0.0}}, true},
                                  {{{1.0, 0.0}, {2.0, 0.0}, {0.0, -1.0}}, false}};
    for (const Case& k : cases) {
        const int n = static_cast<int>(k.zeros.size());
        std::vector<cplx> c(static_cast<std::size_t>(n + 1));
        IMP_FOCKSET(n, k.zeros, c);
        std::vector<cplx> z(static_cast<std::size_t>(n));
        double tol = 1e-14;
        ASSERT_EQ(IMP_LOGGRD(n, c, z, tol), 0);
        EXPECT_EQ(tol, 1e-14);
        for (const cplx& want : k.zeros) {
            double d = 1e300;
            for (const cplx& got : z) d = std::min(d, std::abs(got - want));
            EXPECT_LT(d, k.repeated ? 1e-6 : 1e-10) << want;  // a double zero to the square root of tol
        }
    }
    std::vector<cplx> c{{-1.0, 0.0}, {1.0, 0.0}}, z(1);
    double tol = 1e-30;
    EXPECT_EQ(IMP_LOGGRD(1, c, z, tol), 0);
    EXPECT_DOUBLE_EQ(tol, 1e-15);
    EXPECT_EQ(z[0], cplx(1.0, 0.0));
}

}  // namespace
}  // namespace devuzu6
