// The function-value minimiser on functions of known minimum (scipy's
// minimize finds the same points), its exit codes and its start modes.
#include "numlib/conjugate.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

struct Outcome {
    std::vector<double> x, g, h;
    double f = 0.0;
    int iexit = -1, calls = 0;
};

Outcome minimise(const std::function<double(std::span<const double>)>& fn, std::vector<double> x0, double dstep,
             double xacc, int nfmax, int start = numlib::kConjStartUnit, std::vector<double> h = {}) {
    Outcome r;
    r.x = std::move(x0);
    const std::size_t n = r.x.size();
    r.g.assign(n, 0.0);
    r.h = h.empty() ? std::vector<double>(n * (n + 1) / 2, 0.0) : std::move(h);
    const std::vector<double> scale(n, 1.0);
    auto counted = [&](std::span<const double> x) {
        ++r.calls;
        return fn(x);
    };
    r.iexit = numlib::conjugate(counted, r.x, r.f, r.g, r.h, -0.5, scale, dstep, xacc, start, nfmax, 0);
    return r;
}

double rosenbrock(std::span<const double> x) {
    return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}

// 1/2 x.A.x - b.x + 2, A tridiagonal (4 on the diagonal, 1 beside it) with
// 0.5 in the corners; its minimum A^-1 b from a direct solve.
double quadratic(std::span<const double> x) {
    static const double b[5] = {1, 2, 3, 4, 5};
    double f = 2.0;
    for (int i = 0; i < 5; ++i) {
        double ax = 4.0 * x[i];
        if (i > 0) ax += x[i - 1];
        if (i < 4) ax += x[i + 1];
        if (i == 0) ax += 0.5 * x[4];
        if (i == 4) ax += 0.5 * x[0];
        f += 0.5 * x[i] * ax - b[i] * x[i];
    }
    return f;
}
const std::vector<double> kQuadraticMinimum = {0.02086049543676664, 0.3676662320730117, 0.5084745762711864,
                                               0.5984354628422426, 1.0977835723598435};

TEST(Conjugate, ReachesKnownMinima) {
    const Outcome rb = minimise(rosenbrock, {-1.2, 1.0}, 1e-7, 1e-8, 20000);
    EXPECT_EQ(rb.iexit, numlib::kConjConverged);
    EXPECT_NEAR(rb.x[0], 1.0, 1e-5);
    EXPECT_NEAR(rb.x[1], 1.0, 1e-5);
    EXPECT_DOUBLE_EQ(rb.f, rosenbrock(rb.x));

    const Outcome q = minimise(quadratic, {0, 0, 0, 0, 0}, 1e-6, 1e-10, 5000);
    EXPECT_EQ(q.iexit, numlib::kConjConverged);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(q.x[static_cast<std::size_t>(i)], kQuadraticMinimum[static_cast<std::size_t>(i)], 1e-8) << i;
    for (double gi : q.g) EXPECT_NEAR(gi, 0.0, 1e-6);

    const Outcome one = minimise([](std::span<const double> x) { return (x[0] - 3.0) * (x[0] - 3.0) + 1.0; }, {0.0}, 1e-6,
                             1e-10, 1000);
    EXPECT_EQ(one.iexit, numlib::kConjConverged);
    EXPECT_NEAR(one.x[0], 3.0, 1e-8);
    EXPECT_NEAR(one.f, 1.0, 1e-14);
}

TEST(Conjugate, StartModesAndLimits) {
    // Factors left by a converged run start a second one near the Newton
    // step: far fewer evaluations than from the unit matrix.
    const Outcome first = minimise(quadratic, {0, 0, 0, 0, 0}, 1e-6, 1e-10, 5000);
    const std::vector<double> x0 = {1, -1, 2, 0, 1};
    const Outcome fresh = minimise(quadratic, x0, 1e-6, 1e-10, 5000);
    const Outcome again = minimise(quadratic, x0, 1e-6, 1e-10, 5000, numlib::kConjStartFactors, first.h);
    EXPECT_EQ(again.iexit, numlib::kConjConverged);
    EXPECT_NEAR(again.x[2], kQuadraticMinimum[2], 1e-8);
    EXPECT_LT(again.calls, fresh.calls);

    // A packed positive-definite matrix (the quadratic's own) is factorised
    // on entry; one that is not ends the call with nothing done.
    std::vector<double> a(15, 0.0);
    for (int i = 0, p = 0; i < 5; ++i)
        for (int j = i; j < 5; ++j, ++p) a[static_cast<std::size_t>(p)] = j == i ? 4.0 : j == i + 1 ? 1.0 : (i == 0 && j == 4) ? 0.5 : 0.0;
    const Outcome exact = minimise(quadratic, x0, 1e-6, 1e-10, 5000, numlib::kConjStartMatrix, a);
    EXPECT_EQ(exact.iexit, numlib::kConjConverged);
    EXPECT_NEAR(exact.x[4], kQuadraticMinimum[4], 1e-8);
    std::vector<double> bad = a;
    bad[0] = -1.0;
    const Outcome refused = minimise(quadratic, x0, 1e-6, 1e-10, 5000, numlib::kConjStartMatrix, bad);
    EXPECT_EQ(refused.iexit, numlib::kConjNotPositive);
    EXPECT_EQ(refused.x, x0);
    EXPECT_EQ(refused.calls, 0);

    // Fewer evaluations than one gradient needs: the limit ends the run
    // after the first gradient.
    const Outcome limited = minimise(quadratic, x0, 1e-6, 1e-10, 5);
    EXPECT_EQ(limited.iexit, numlib::kConjEvaluations);
    EXPECT_EQ(limited.calls, 6);
    EXPECT_EQ(limited.x, x0);
}

TEST(Conjugate, ReportsOnlyWhenAsked) {
    std::ostringstream out;
    engine::set_output(&out);
    std::vector<double> x = {0.0}, g(1), h(1), scale = {1.0};
    double f = 0.0;
    auto fn = [](std::span<const double> v) { return (v[0] - 3.0) * (v[0] - 3.0); };
    numlib::conjugate(fn, x, f, g, h, -0.5, scale, 1e-6, 1e-10, 1, 1000, 0);
    EXPECT_EQ(out.str(), "");
    x = {0.0};
    const int iexit = numlib::conjugate(fn, x, f, g, h, -0.5, scale, 1e-6, 1e-10, 1, 1000, 1);
    engine::set_output(nullptr);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind(" entry into <conjugate>\n", 0), 0u);
    EXPECT_NE(text.find(" itn =     0 ifn =     2\n f = "), std::string::npos);
    EXPECT_NE(text.find(" iexit =     " + std::to_string(iexit) + "\n"), std::string::npos);
    EXPECT_NE(text.find("D+01"), std::string::npos);  // x = 3 in exponent form with the letter D
}

}  // namespace
