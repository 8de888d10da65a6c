// The complex dilogarithm against mpmath (reference/dilog_values.py wrote
// the table), its exact values, the reflection and inversion identities, the
// sides of the cut, and the three reference evaluations.

#include "anatetra/dilog.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kZeta2 = kPi * kPi / 6.0;

struct Row {
    double re, im, lre, lim;
};
constexpr Row kTable[] = {
#include "reference/dilog_values.inc"
};

TEST(Dilog, AgreesWithMpmathOverTheWholePlaneAndBothSidesOfTheCut) {
    int checked = 0;
    for (const Row& row : kTable) {
        const cplx z(row.re, row.im);
        const cplx ref(row.lre, row.lim);
        const cplx got = TET_DILOG(z);
        const double tol = std::abs(z) <= 4.0 ? 2e-14 : 1e-14 * std::abs(ref);
        EXPECT_LE(std::abs(got - ref), tol) << "z = " << z << " (signbit im " << std::signbit(row.im) << ") got "
                                            << got << " want " << ref;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(Dilog, ExactValuesAndRegionBorders) {
    // Anchors: pi^2/36 + i Cl2(pi/3), and a far point on the cut from above.
    const cplx e3 = TET_DILOG(std::polar(1.0, kPi / 3.0));
    EXPECT_NEAR(e3.real(), 0.2741556778080377, 1e-15);
    EXPECT_NEAR(e3.imag(), 1.0149416064096536, 1e-15);
    const cplx far = TET_DILOG(cplx(5e5, 0.0));
    EXPECT_NEAR(far.real(), -82.80834417, 1e-8);
    EXPECT_NEAR(far.imag(), 41.22512038, 1e-8);

    // The box around 1 gives pi^2/6 exactly; just outside it the general path.
    const cplx one = TET_DILOG(cplx(1.0 + 5e-11, 5e-11));
    EXPECT_EQ(one.real(), 1.644934066848226);
    EXPECT_EQ(one.imag(), 0.0);
    EXPECT_LT(std::abs(TET_DILOG(cplx(1.0 + 2e-10, 0.0)) - kZeta2), 5e-9);

    EXPECT_EQ(TET_DILOG(cplx(0.0, 0.0)), cplx(0.0, 0.0));
    const double ln2 = std::log(2.0);
    EXPECT_NEAR(TET_DILOG(cplx(0.5, 0.0)).real(), kPi * kPi / 12.0 - 0.5 * ln2 * ln2, 2e-14);
    EXPECT_NEAR(TET_DILOG(cplx(-1.0, 0.0)).real(), -0.822467033424113, 1e-15);

    // The signed zero picks the side of the cut.
    const cplx up = TET_DILOG(cplx(2.0, 0.0)), down = TET_DILOG(cplx(2.0, -0.0));
    EXPECT_NEAR(up.real(), 2.4674011002723395, 2e-14);  // the series stops at terms of 1e-14
    EXPECT_NEAR(down.real(), 2.4674011002723395, 2e-14);
    EXPECT_NEAR(up.imag(), kPi * ln2, 2e-15);
    EXPECT_NEAR(down.imag(), -kPi * ln2, 2e-15);

    // Continuity across |z| = 1 (inversion on one side, direct on the other).
    const cplx out = TET_DILOG(std::polar(1.0000001, 0.3)), in = TET_DILOG(std::polar(0.9999999, 0.3));
    EXPECT_LT(std::abs(out - in), 1e-6);
}

// Reflection Li2(z) + Li2(1 - z) = pi^2/6 - ln z ln(1 - z) and inversion
// Li2(z) + Li2(1/z) = -pi^2/6 - ln^2(-z)/2, off the real axis.
TEST(Dilog, ReflectionAndInversionHold) {
    for (double r : {0.01, 0.3, 0.7, 1.0, 1.4, 3.0, 20.0, 1e3}) {
        for (int k = -11; k <= 11; ++k) {
            if (k == 0) continue;
            const cplx z = std::polar(r, (k + 0.37) * kPi / 12.0);
            if (std::abs(z.imag()) < 1e-3 * r) continue;
            const cplx refl = TET_DILOG(z) + TET_DILOG(1.0 - z) - (kZeta2 - std::log(z) * std::log(1.0 - z));
            const double scale = std::max(1.0, std::abs(std::log(z) * std::log(1.0 - z)));
            EXPECT_LT(std::abs(refl), 4e-14 * scale) << z;
            const cplx lm = std::log(-z);
            const cplx inv = TET_DILOG(z) + TET_DILOG(1.0 / z) + kZeta2 + 0.5 * lm * lm;
            EXPECT_LT(std::abs(inv), 4e-14 * std::max(1.0, std::abs(lm * lm))) << z;
        }
    }
}

TEST(Dilog, ReferenceEvaluations) {
    // The Chebyshev real dilogarithm over all six argument maps.
    for (const Row& row : kTable) {
        if (row.im != 0.0 || std::signbit(row.im)) continue;
        EXPECT_NEAR(TET_RDILOG(row.re), row.lre, 1e-14 * std::max(1.0, std::abs(row.lre))) << row.re;
    }
    EXPECT_EQ(TET_RDILOG(-1.0), -0.822467033424113);
    EXPECT_EQ(TET_RDILOG(1.0), 1.644934066848226);

    // Simpson on 1001 points: accurate to its step.
    EXPECT_NEAR(TET_RDILOGNUM(2.0), kPi * kPi / 4.0, 1e-6);
    EXPECT_NEAR(TET_RDILOGNUM(-0.7), TET_RDILOG(-0.7), 1e-8);
    EXPECT_EQ(TET_RDILOGNUM(1.0), 1.644934066848226);
    for (cplx z : {cplx(0.3, 0.4), cplx(-0.8, 0.1), cplx(3.0, -2.0), cplx(-20.0, 0.5)})
        EXPECT_LT(std::abs(TET_CDILOGNUM(z) - TET_DILOG(z)), 1e-6 * std::max(1.0, std::abs(TET_DILOG(z)))) << z;
}

TEST(Dilog, DiagnosticPrintsBothValuesUntilInputEnds) {
    std::istringstream in("0.5 0.0\n -2, 0.3\n");
    std::ostringstream out;
    TET_DILOGTEST(in, out);
    const std::string s = out.str();
    std::size_t lines = 0, pos = 0;
    while ((pos = s.find(" INT: DiLog(  z  ) =", pos)) != std::string::npos) ++lines, ++pos;
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(s.find(" OSA: DiLog(  z  ) ="), std::string::npos);
}

}  // namespace
}  // namespace anatetra
