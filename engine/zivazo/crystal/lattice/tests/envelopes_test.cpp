// Reference values: tests/reference/envelopes.py (mpmath).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "lattice/envelopes.h"

namespace {

using namespace lattice;
using engine::testing::run_until_stop;

// One reference point: radius r, energy e, length scale w, and the values of J and K for l = 0 to
// 4, the array index being l.
struct EnvelopeCase {
    double r;
    cplx e;
    double w;
    cplx j[5], k[5];
};

// The energies cover both signs of Re E, on and off the real axis. For l = 0, K is (w/r)
// cos(sqrt(E) r) at positive E, so the first entry is 0.6923 * cos(1.0877) = 0.3216. At negative E
// it is (w/r) exp(-sqrt(-E) r), which makes the second 1.375 * exp(-1.2649) = 0.3881.
const EnvelopeCase cases[] = {
    {1.3, {0.7, 0.0}, 0.9,
     {{0.81417259018327995, 0.0}, {1.2806301973476778, 0.0}, {1.9158081069321544, 0.0}, {2.8208945720302869, 0.0}, {4.1243227192698643, 0.0}},
     {{0.32161883975125194, 0.0}, {0.68429505538478645, 0.0}, {0.41295676993801938, 0.0}, {0.26002679532508387, 0.0}, {0.17332865093667754, 0.0}}},
    {0.8, {-2.5, 0.0}, 1.1,
     {{1.2888310237827306, 0.0}, {0.8504863587069356, 0.0}, {0.59212701104476411, 0.0}, {0.42013558618627173, 0.0}, {0.30074596444110731, 0.0}},
     {{0.38811354789870938, 0.0}, {1.2086836695315539, 0.0}, {2.0532878730704186, 0.0}, {3.0670220321606891, 0.0}, {4.3946180318220338, 0.0}}},
    {2.1, {3.0, 0.4}, 1.0,
     {{-0.13959546881883541, -0.049431389456541347}, {0.34605076578550343, -0.12583933158021021}, {1.4884516417861697, -0.25092072776547353}, {4.1677071476183121, -0.48157279438817539}, {10.297010021298454, -0.91932733031327018}},
     {{-0.42930337610040546, 0.056160472591409109}, {-0.60344402976932085, -0.17738927371077292}, {0.14943713922244057, -0.08339110516410405}, {0.18711896780845335, 0.011859645457858357}, {0.075342331535464544, 0.011087406212408815}}},
    {1.7, {-0.6, -0.3}, 1.4,
     {{1.3080394677684109, 0.17101656876104654}, {1.4347234204180729, 0.11890632232089454}, {1.6637692943773106, 0.10043314726307634}, {1.9680668553374805, 0.093248466190045663}, {2.3497929027614685, 0.091547803277853789}},
     {{0.20162704477228333, -0.066794500768795493}, {0.40865365296487889, -0.076430430863074016}, {0.42866782614308393, -0.049607251295590666}, {0.38805508198834811, -0.030825953062163475}, {0.33481141418234256, -0.019851263156697957}}},
    // |z| = 0.5 sqrt(150) > 10: the closed forms with upward recursion.
    {0.5, {150.0, 0.0}, 1.0,
     {{-0.025929648297182287, 0.0}, {-0.040529706747239987, 0.0}, {-0.0055129765197297686, 0.0}, {0.0068842091984821049, 0.0}, {0.0080981858650114709, 0.0}},
     {{1.9746260407676348, 0.0}, {0.059804836957926445, 0.0}, {-98.611692364465885, 0.0}, {-197.82143309851103, 0.0}, {26.978672507831724, 0.0}}},
};

// The tolerance is absolute for reference values up to 1 in size and relative above that: with tol
// = 1e-11, a value near -198 may be off by about 2e-9. A failed check does not end the test, so
// the remaining orders are still reported.
void expect_close(cplx got, cplx want, double tol, const char* what, int l) {
    EXPECT_LE(std::abs(got - want), tol * std::max(1.0, std::abs(want))) << what << " l=" << l << " got " << got << " want " << want;
}

TEST(Envelopes, ValuesMatchMpmath) {
    for (const auto& c : cases) {
        // The last argument of the routines is the highest l, not a count, so lmax = 4 needs five
        // entries.
        std::vector<Triple> j(5), k(5);
        BESSEL(c.r, c.e, c.w, j, 4);
        LIB_HANKEL(c.r, c.e, c.w, k, 4);
        std::vector<cplx> h(5);
        LIB_HANVAL(c.r, c.e, c.w, h, 4);
        for (int l = 0; l < 5; ++l) {
            expect_close(j[l].f, c.j[l], 1e-11, "J", l);
            expect_close(k[l].f, c.k[l], 1e-11, "K", l);
            // The value-only routine must take the decaying branch for
            // Re E <= 0 also below the real axis (E = -0.6 - 0.3i).
            expect_close(h[l], c.k[l], 1e-11, "HANVAL", l);
        }
    }
}

TEST(Envelopes, WronskianAndRadialEquationAtEveryEnergy) {
    // r^2 (J K' - J' K) = -(2l+1) w, and both solve the radial equation
    // F'' = (l(l+1)/r^2 - E) F - 2 F'/r; the derivatives checked by central
    // differences so that a wrong derivative formula cannot hide.
    const cplx energies[] = {{0.0, 0.0}, {0.7, 0.0}, {-2.5, 0.0}, {3.0, 0.4}, {-0.6, -0.3}, {0.0, 0.5}, {40.0, 0.0}};
    // With h = 1e-5 the central difference errs by about h^2 = 1e-10 from truncation and 1e-11
    // from rounding, well inside the 1e-7 allowed below.
    const double r = 1.3, w = 0.9, h = 1e-5;
    for (cplx e : energies) {
        std::vector<Triple> j(8), k(8), jp(8), jm(8), kp(8), km(8);
        BESSEL(r, e, w, j, 7);
        LIB_HANKEL(r, e, w, k, 7);
        BESSEL(r + h, e, w, jp, 7);
        BESSEL(r - h, e, w, jm, 7);
        LIB_HANKEL(r + h, e, w, kp, 7);
        LIB_HANKEL(r - h, e, w, km, 7);
        for (int l = 0; l <= 7; ++l) {
            // At E = 0 and l = 1, J = r/w and K = (w/r)^2, so the bracket is -2w/r^2 - w/r^2 and
            // the product is -3w = -2.7. The relation ties the scaling of J to that of K, which
            // derivative checks alone would not notice.
            const cplx wr = r * r * (j[l].f * k[l].d1 - j[l].d1 * k[l].f);
            expect_close(wr, -(2.0 * l + 1.0) * w, 1e-10, "Wronskian", l);
            expect_close(j[l].d1, (jp[l].f - jm[l].f) / (2 * h), 1e-7, "J'", l);
            expect_close(k[l].d1, (kp[l].f - km[l].f) / (2 * h), 1e-7, "K'", l);
            expect_close(k[l].d2, (kp[l].d1 - km[l].d1) / (2 * h), 1e-7, "K''", l);
        }
    }
}

TEST(Envelopes, EnergyDerivativesMatchFiniteDifferences) {
    // Each energy is much further than the step h from Re E = 0, so both shifted points use the
    // same form of K as the centre.
    const cplx energies[] = {{0.7, 0.0}, {-2.5, 0.0}, {3.0, 0.4}, {-0.6, -0.3}};
    const double r = 1.1, w = 1.2;
    const cplx h(1e-6, 0.0);
    for (cplx e : energies) {
        // jdd and kdd are scratch: the shifted calls have to write their energy derivatives
        // somewhere, and the second call simply overwrites the first.
        std::vector<Triple> j(5), jd(5), k(5), kd(5), jp(5), jm(5), jdd(5), kp(5), km(5), kdd(5);
        LIB_BESDOT1(r, e, w, j, jd, 4);
        LIB_HANDOT1(r, e, w, k, kd, 4);
        LIB_BESDOT1(r, e + h, w, jp, jdd, 4);
        LIB_BESDOT1(r, e - h, w, jm, jdd, 4);
        LIB_HANDOT1(r, e + h, w, kp, kdd, 4);
        LIB_HANDOT1(r, e - h, w, km, kdd, 4);
        for (int l = 0; l <= 4; ++l) {
            expect_close(jd[l].f, (jp[l].f - jm[l].f) / (2.0 * h), 1e-6, "Jdot", l);
            expect_close(jd[l].d1, (jp[l].d1 - jm[l].d1) / (2.0 * h), 1e-6, "Jdot'", l);
            expect_close(kd[l].f, (kp[l].f - km[l].f) / (2.0 * h), 1e-6, "Kdot", l);
            expect_close(kd[l].d1, (kp[l].d1 - km[l].d1) / (2.0 * h), 1e-6, "Kdot'", l);
        }
        // The second energy derivative of J from the repeated rule.
        std::vector<Triple> d(3 * 4);
        // In d the derivative order runs fastest: order n of angular momentum l is at n + 3 * l,
        // which gives 3 * 4 entries for n = 0 to 2 and l = 0 to 3.
        LIB_BESDOT2(r, e, w, d, 2, 3, 2);
        for (int l = 0; l <= 3; ++l) {
            expect_close(d[0 + 3 * l].f, j[l].f, 1e-13, "D0", l);
            expect_close(d[1 + 3 * l].f, jd[l].f, 1e-13, "D1", l);
            std::vector<Triple> a(5), ad(5), b(5), bd(5);
            LIB_BESDOT1(r, e + h, w, a, ad, 4);
            LIB_BESDOT1(r, e - h, w, b, bd, 4);
            // Differencing the analytic first derivative keeps rounding near 1e-10. A second
            // difference of J itself would divide by h^2 = 1e-12 and lose far more than the 1e-6
            // allowed.
            expect_close(d[2 + 3 * l].f, (ad[l].f - bd[l].f) / (2.0 * h), 1e-6, "D2", l);
        }
    }
}

// Simpson integral of f over [a, b] with n (even) intervals.
template <class F>
cplx simpson(F f, double a, double b, int n) {
    const double h = (b - a) / n;
    cplx s = f(a) + f(b);
    // The end points have weight 1, odd points 4 and even inner points 2; an odd n would break
    // this pattern. For n = 2 the result is h/3 * (f(a) + 4 f(middle) + f(b)).
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
    return s * h / 3.0;
}

TEST(Envelopes, PairIntegralsAreRadialOverlaps) {
    // [J, J] = -int_0^r r'^2 J(E_p) conj(J(E_k)), [K, K] = int_r^inf for
    // decaying K; both for distinct energies (quotient form) and for equal
    // real energies (energy-derivative form).
    const double r = 1.2, w = 1.0;
    // Entries 0 and 2 are equal on purpose, so a vanishing E_p - conj(E_k) also occurs between
    // different indices. Entry 1 paired with itself still has the difference 0.2i, because of the
    // conjugate.
    const std::vector<cplx> e = {{-0.8, 0.0}, {-0.3, 0.1}, {-0.8, 0.0}};
    const PairIntegrals p = BESHANINT(r, w, e, 2);
    for (int l = 0; l <= 2; ++l)
        for (int kk = 0; kk < 3; ++kk)
            for (int pp = 0; pp < 3; ++pp) {
                // The conjugate belongs to kk, the first energy index of p.at. Exchanging the two
                // would conjugate the integral, which shows up once the complex energy takes part.
                auto jj = [&](double x) {
                    std::vector<Triple> a(3), b(3);
                    BESSEL(x, e[pp], w, a, 2);
                    BESSEL(x, e[kk], w, b, 2);
                    return x * x * a[l].f * std::conj(b[l].f);
                };
                auto kkf = [&](double x) {
                    std::vector<Triple> a(3), b(3);
                    LIB_HANKEL(x, e[pp], w, a, 2);
                    LIB_HANKEL(x, e[kk], w, b, 2);
                    return x * x * a[l].f * std::conj(b[l].f);
                };
                // Simpson's rule evaluates the lower end too, so BESSEL is called at x = 0 and has
                // to return finite values there; the factor x * x then makes that term zero.
                expect_close(p.at(p.JJ, kk, pp, l), -simpson(jj, 0.0, r, 400), 1e-9, "JJ", l);
                // The upper limit 60 stands in for infinity: the slowest product decays about as
                // exp(-1.1 x), which leaves a tail far below the tolerance.
                expect_close(p.at(p.KK, kk, pp, l), simpson(kkf, r, 60.0, 40000), 1e-7, "KK", l);
            }
}

TEST(Envelopes, SmallArgumentsAndLimits) {
    // |z| < 1e-8: j_0 = 1, j_1' = 1/3, all else 0.
    std::vector<double> j(4), dj(4);
    LIB_BESSR(5e-9, j, dj, 3);
    EXPECT_EQ(j, (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(dj, (std::vector<double>{0, 1.0 / 3.0, 0, 0}));
    // |z| = 1e-4 starts the recursion at order 6: order 7 stays zero.
    std::vector<double> j8(9), dj8(9);
    LIB_BESSR(1e-4, j8, dj8, 8);
    // The series 1 - x^2/6 gives 1 - 1.67e-9 here, which the tolerance of 1e-15 tells apart from a
    // plain 1.
    EXPECT_NEAR(j8[0], 1.0 - 1e-8 / 6.0, 1e-15);
    EXPECT_EQ(j8[7], 0.0);
    // |x| = 1 exactly: the caller's argument is never changed, the value is
    // that of a point 1e-6 away.
    const double one = 1.0;
    LIB_BESSR(one, j, dj, 3);
    EXPECT_EQ(one, 1.0);
    // The slope of sin(x)/x at 1 is cos(1) - sin(1) = -0.30, so a shift of 1e-6 changes the value
    // by about 3e-7, within the tolerance.
    EXPECT_NEAR(j[0], std::sin(1.0) / 1.0, 1e-6);
    std::vector<cplx> jc(4), djc(4);
    LIB_BESSC(cplx(0.0, 1.0), jc, djc, 3);
    EXPECT_NEAR(jc[0].real(), std::sinh(1.0), 1e-5);  // j_0(i) = sinh(1)
    // E = 0 gives the power forms.
    std::vector<Triple> t(3);
    BESSEL(2.0, 0.0, 1.0, t, 2);
    // At E = 0, J is (r/w)^l = 2^2 = 4 and K is (w/r)^(l+1) = (1/2)^2 = 0.25. Powers of two are
    // exact in binary, which allows the comparison without a tolerance.
    EXPECT_EQ(t[2].f, cplx(4.0));
    LIB_HANKEL(2.0, 0.0, 1.0, t, 2);
    EXPECT_EQ(t[1].f, cplx(0.25));
}

TEST(Envelopes, OrderLimitsAndWarnings) {
    // Thirty entries leave room for the highest order asked for below, 27, which would need 28.
    std::vector<Triple> f(30), g(30);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The derivative routines stop at lower orders than the plain ones: LIB_BESDOT1 already at 26,
    // with the message of BESSEL, and LIB_BESDOT2 at 25.
    const Case stops[] = {
        {[&] { BESSEL(1.0, 1.0, 1.0, f, 27); }, "<BESSEL> LMAX>26 DOES NOT WORK"},
        {[&] { LIB_HANKEL(1.0, -1.0, 1.0, f, 27); }, "<LIB_HANKEL> LMAX>26 DOES NOT WORK"},
        {[&] { LIB_BESDOT1(1.0, 1.0, 1.0, f, g, 26); }, "<BESSEL> LMAX>26 DOES NOT WORK"},
        {[&] { LIB_BESDOT2(1.0, 1.0, 1.0, f, 2, 25, 2); }, "<LIB_BESDOT2> LMAX>26 SEEMS TO DO NOT WORK"},
    };
    for (const auto& c : stops) {
        const auto s = run_until_stop(c.call);
        EXPECT_TRUE(s.stopped);
        EXPECT_EQ(s.message, c.message);
    }
    // Order 21 lies between the two limits: it prints a warning, but the call still runs to its
    // end.
    const auto warn = run_until_stop([&] { BESSEL(1.0, 1.0, 1.0, f, 21); });
    EXPECT_FALSE(warn.stopped);
    EXPECT_EQ(warn.lines(), (std::vector<std::string>{" LMAX EXCEEDED 20 IN LIB_BESSR FUNCTION"}));
    // The 7 is a marker: finding it unchanged after the call shows that LIB_NEUMAN leaves f[0].f
    // alone when the energy is negative.
    f[0].f = 7.0;
    const auto neg = run_until_stop([&] { LIB_NEUMAN(1.0, -1.0, 1.0, f, 2); });
    EXPECT_EQ(neg.lines(), (std::vector<std::string>{" <LIB_NEUMAN> : E.LT.0"}));
    EXPECT_EQ(f[0].f, cplx(7.0));
}

}  // namespace
