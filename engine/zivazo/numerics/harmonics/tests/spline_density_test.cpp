/*
 * Checks spline interpolation from one mesh to another and the printed table of angular spin
 * densities. The spline tests use a cubic, which a spline can reproduce exactly, and compare the
 * one-shot routines with a fit that is built once and evaluated later. Printed error reports are
 * captured and counted, because refused meshes and points outside the range show up there and not
 * as a stop. The density test fills a small density matrix, prints two sites and parses the text
 * back.
 */
#include "harmonics/angular_density.h"
#include "harmonics/spline_mesh.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace harmonics {
namespace {

constexpr double kPi = 3.141592653589793;

// The real part has the derivatives -1.2 + 1.4x - 0.75x^2 and 1.4 - 1.5x, which the tests below
// write out by hand.
cplx cubic(double x) { return cplx(0.3 - 1.2 * x + 0.7 * x * x - 0.25 * x * x * x, 2.0 + 0.5 * x * x * x); }

TEST(SplineMesh, CubicsAreReproducedAndTheNodesReturn) {
    const std::vector<double> x1 = {-1.0, -0.7, -0.1, 0.0, 0.35, 0.9, 1.6, 2.0};  // uneven
    std::vector<cplx> f1;
    for (double x : x1) f1.push_back(cubic(x));
    const std::vector<double> x2 = {1.9, -0.95, 0.5, 0.0, 1.3, -0.4};  // any order
    std::vector<cplx> f2(x2.size());
    const std::string printed = test::captured_output([&] { LIB_SPLMESH(x1, f1, x2, f2); });
    EXPECT_EQ(printed, "");
    for (std::size_t j = 0; j < x2.size(); ++j) EXPECT_NEAR(std::abs(f2[j] - cubic(x2[j])), 0.0, 1e-13) << x2[j];
    std::vector<cplx> same(x1.size());
    LIB_SPLMESH(x1, f1, x1, same);
    EXPECT_LT(test::max_diff(same, f1), 1e-14);

    // derivatives of the real part at the nodes and at new points
    std::vector<double> y, d1(x1.size()), d2(x1.size()), yo(2), do1(2), do2(2);
    for (double x : x1) y.push_back(cubic(x).real());
    const std::vector<double> xo = {0.2, 1.0};
    // At x = 0.2 the expected derivatives are -0.95 and 1.1.
    SPLIN3(x1, y, d1, d2, xo, yo, do1, do2);
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(do1[j], -1.2 + 1.4 * xo[j] - 0.75 * xo[j] * xo[j], 1e-12);
        EXPECT_NEAR(do2[j], 1.4 - 1.5 * xo[j], 1e-12);
    }
    // At the first node, x = -1, the second derivative is 2.9. A spline with zero curvature at its
    // ends would fail here.
    EXPECT_NEAR(d2[0], 1.4 + 1.5, 1e-12);
}

TEST(SplineMesh, KeptFitGivesSplin3sValuesToTheBitAndItsReports) {
    // An exponential mesh and density like the free atoms', evaluated at
    // nodes, between them, at the ends and outside.
    std::vector<double> x, y;
    for (int i = 0; i < 60; ++i) {
        x.push_back(0.01 * std::exp(0.15 * i));
        y.push_back(std::exp(-1.7 * x.back()) * (1.0 + 0.3 * std::sin(x.back())));
    }
    // The mesh ends near 69.7, so 77 and -1 lie outside. The point 1e-11 past the last node still
    // counts as inside and gives no report.
    std::vector<double> xo = {x[0], x[59], x[17], 0.5 * (x[3] + x[4]), 1.2345, x[59] + 1e-11, 77.0, -1.0};
    std::vector<double> want(xo.size()), d1(x.size()), d2(x.size()), o1(xo.size()), o2(xo.size());
    const std::string reported = test::captured_output([&] { SPLIN3(x, y, d1, d2, xo, want, o1, o2); });
    // Starts at 9 while want starts at 0, so an output that values() leaves unwritten shows up as
    // a difference.
    std::vector<double> got(xo.size(), 9.0);
    // Held by pointer so that the fit can be built inside the captured call and still be used
    // after it.
    std::unique_ptr<SplineFit> fit;
    EXPECT_EQ(test::captured_output([&] { fit = std::make_unique<SplineFit>(x, y); }), "");
    ASSERT_TRUE(fit->fitted());
    const std::string reported_kept = test::captured_output([&] { fit->values(xo, got); });
    // Exact equality: both routes must do the same arithmetic in the same order, so regrouping
    // terms in one of them can break this.
    for (std::size_t j = 0; j < xo.size(); ++j) EXPECT_EQ(got[j], want[j]) << xo[j];
    EXPECT_EQ(reported_kept, reported);  // errors 3 and 4 for the two points outside

    // A refused mesh is reported once, at the fit, and leaves the values alone.
    std::vector<double> keep = {5.0};
    const std::string refused = test::captured_output([&] {
        // The repeated node 1 makes an interval of zero width.
        const SplineFit fit(std::vector<double>{0, 1, 1, 2}, std::vector<double>{1, 2, 3, 4});
        EXPECT_FALSE(fit.fitted());
        fit.values(std::vector<double>{0.5}, keep);
    });
    EXPECT_NE(refused.find("ERROR NO 2 ***"), std::string::npos);
    EXPECT_EQ(keep[0], 5.0);
}

TEST(SplineMesh, OutOfRangePointsAndRefusedMeshes) {
    // Four nodes are accepted; the three-node mesh further down is refused with error 1.
    const std::vector<double> x1 = {0.0, 1.0, 2.0, 3.0};
    const std::vector<cplx> f1 = {cubic(0), cubic(1), cubic(2), cubic(3)};
    std::vector<cplx> f2(2, cplx(9.0));
    // The two points lie on either side of the tolerance at the upper end.
    const std::vector<double> x2 = {3.0 + 1e-11, 3.0 + 1e-9};
    const std::string printed = test::captured_output([&] { LIB_SPLMESH(x1, f1, x2, f2); });
    // The slope at 3 is about 14 in absolute value, so a step of 1e-11 changes the value by
    // roughly 1.4e-10, within the bound.
    EXPECT_NEAR(std::abs(f2[0] - cubic(3.0)), 0.0, 1e-9);
    // A point outside is set to 0 and does not keep the earlier 9.
    EXPECT_EQ(f2[1], cplx(0.0));
    const auto count = [](const std::string& s, const std::string& w) {
        std::size_t n = 0;
        for (auto p = s.find(w); p != std::string::npos; p = s.find(w, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(printed, "*** SUBROUTINE SPLIN3 ERROR NO 3 ***"), 2u);  // once per part

    std::vector<cplx> keep(1, cplx(5.0));
    const std::vector<double> below = {-0.5};
    EXPECT_EQ(count(test::captured_output([&] { LIB_SPLMESH(x1, f1, below, keep); }), "ERROR NO 4 ***"), 2u);
    // Set again so that the check after the refused mesh does not depend on what the call before
    // wrote.
    keep[0] = 5.0;
    EXPECT_EQ(count(test::captured_output([&] {
                  LIB_SPLMESH(std::vector<double>{0, 1, 2}, std::vector<cplx>{1, 2, 3}, below, keep);
              }),
                    "ERROR NO 1 ***"),
              2u);
    EXPECT_EQ(keep[0], cplx(5.0));
    const std::string unsorted = test::captured_output([&] {
        LIB_SPLMESH(std::vector<double>{0, 1, 1, 2}, std::vector<cplx>{1, 2, 3, 4}, below, keep);
    });
    EXPECT_EQ(count(unsorted, "ERROR NO 2 ***"), 2u);
    EXPECT_EQ(keep[0], cplx(5.0));
    // An empty target mesh is allowed; the call just has to return.
    std::vector<cplx> none;
    LIB_SPLMESH(x1, f1, std::vector<double>{}, none);

    // A fitted function whose data hold a NaN passes it on: f2 must not keep
    // the values of an earlier call as if they were interpolated.
    std::vector<cplx> earlier = {cplx(77.0), cplx(77.0)};
    const std::vector<cplx> with_nan = {1.0, cplx(std::nan(""), 0.0), 3.0, 4.0};
    // The point 2.5 does not border the bad node at 1, but the spline coefficients are coupled
    // across the nodes, so the NaN reaches it too.
    LIB_SPLMESH(x1, with_nan, std::vector<double>{0.5, 2.5}, earlier);
    for (const auto& v : earlier) EXPECT_TRUE(std::isnan(v.real())) << v;
}

TEST(AngularDensity, AFullShellIsRoundAndAPzSpinUpOrbitalPointsUp) {
    const int l = 1, ndm = 10, nsdm = 2, nsp = 2, nsc = 2;
    std::vector<cplx> dm(static_cast<std::size_t>(ndm * nsdm * nsp * nsc), 0.0);
    // The element e counts from 0, but site, s and k count from 1. The p_z entry of site 2, with e
    // = 5, lands at 5 + 10 = 15.
    auto at = [&](int e, int site, int s, int k) -> cplx& { return dm[e + ndm * ((site - 1) + nsdm * ((s - 1) + nsp * (k - 1)))]; };
    for (int m = -1; m <= 1; ++m) at(lblock_index(1, m, m), 1, 1, 1) = 1.0;  // site 1: full spin-up shell
    at(lblock_index(1, 0, 0), 2, 1, 1) = 1.0;                              // site 2: p_z spin up
    std::ostringstream full, pz;
    LIB_ANGDENS(l, 1, dm, ndm, nsdm, nsp, nsc, full);
    LIB_ANGDENS(l, 2, dm, ndm, nsdm, nsp, nsc, pz);
    std::istringstream in(full.str()), in2(pz.str());
    std::string line, line2;
    std::vector<std::string> head;
    // Both streams skip their four header lines together, so the records read below belong to the
    // same direction.
    for (int i = 0; i < 4; ++i) std::getline(in, line), std::getline(in2, line2), head.push_back(line);
    EXPECT_EQ(head[0], "        1681           3");
    EXPECT_EQ(head[2], " Theta-Phi,Rho,Mag");
    int records = 0;
    while (std::getline(in, line) && std::getline(in2, line2)) {
        ASSERT_EQ(line.size(), 78u);
        double v[6], w[6];
        // Six fields of 13 characters make up the 78; the first character of each is skipped.
        for (int k = 0; k < 6; ++k) v[k] = std::stod(line.substr(1 + 13 * k, 12)), w[k] = std::stod(line2.substr(1 + 13 * k, 12));
        EXPECT_NEAR(v[2], 3.0 / (4.0 * kPi), 1e-5);  // sum_m |Y1m|^2
        EXPECT_NEAR(v[3], 0.0, 1e-9);                 // magnetisation along +z
        // With spin up alone, the z magnetisation equals the density.
        EXPECT_NEAR(v[5], v[2], 1e-5);
        const double c = std::cos(v[0] * kPi / 180.0);
        // The density of p_z is about 0.23873 at the poles and 0 at the equator.
        EXPECT_NEAR(w[2], 3.0 / (4.0 * kPi) * c * c, 1e-5);
        ++records;
    }
    // Also guards against a loop that ended early or never ran.
    EXPECT_EQ(records, 1681);
    // Searching back from before the final newline finds the start of the last record, whose first
    // two fields are theta = 180 and phi = 360.
    EXPECT_EQ(full.str().substr(full.str().rfind('\n', full.str().size() - 2) + 1, 26), "  0.18000E+03  0.36000E+03");
}

}  // namespace
}  // namespace harmonics
