// The moments of a product of two resolvents over a tetrahedron: the
// closed limits (constant values; equal resolvents), the fine quadrature,
// an independent integration by scipy, and the Feynman-parameter integral
// that the closed form replaced, on seeded tetrahedra.

#include "anatetra/analytic_weights.h"

#include "feynman_weights.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace anatetra {
namespace {

TEST(AnalyticWeights, ConstantValuesGiveTheProductTimesTheVolume) {
    const double v = 0.3;
    const cplx z1(0.1, 0.0), z2(-0.2, 0.0);
    const Corners a{cplx(0.5, -0.01), cplx(0.5, -0.01), cplx(0.5, -0.01), cplx(0.5, -0.01)};
    const Corners b{cplx(0.4, 0.02), cplx(0.4, 0.02), cplx(0.4, 0.02), cplx(0.4, 0.02)};
    int status = -1;
    const Moments m = TET_ANAWGT(v, z1, a, z2, b, 2e-15, 'W', status);
    EXPECT_EQ(status, 0);
    const cplx f = 1.0 / ((z1 - a[0]) * (z2 - b[0]));
    EXPECT_LT(std::abs(m[0] - v * f), 1e-10 * std::abs(v * f));
    for (int k = 1; k < 4; ++k) EXPECT_LT(std::abs(m[static_cast<std::size_t>(k)] - 0.25 * v * f), 1e-10 * std::abs(v * f));
}

// Retarded times advanced (the Drude product): values below and above the
// real axis, with a difference that varies over the tetrahedron.
// Reference: scipy's adaptive cubature of the same integrals over the
// reference tetrahedron to 1e-10 (reference/anawgt.py, Debian's
// python3-scipy).
TEST(AnalyticWeights, ProductAgainstAnIndependentIntegration) {
    const Corners e1{cplx(-0.05, -0.01), cplx(0.03, -0.01), cplx(0.01, -0.012), cplx(-0.02, -0.008)};
    Corners e2{};
    for (std::size_t c = 0; c < 4; ++c) e2[c] = std::conj(e1[c]) + cplx(0.004 * static_cast<double>(c), 0.0);
    int status = -1;
    const Moments w = TET_ANAWGT(1.0 / 6.0, cplx(0.0), e1, cplx(0.01), e2, 2e-15, 'W', status);
    EXPECT_EQ(status, 0);
    const Moments n = TET_ANAWGT(1.0 / 6.0, cplx(0.0), e1, cplx(0.01), e2, 2e-15, 'N', status);
    const Moments ref{cplx(7.775138606786395e+02, -1.799635618123541e+02), cplx(2.234192943031457e+02, -6.424016349159463e+01),
                      cplx(2.205529153253002e+02, -4.873585699931238e+01), cplx(2.014447433976329e+02, -3.396750928275605e+01)};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_LT(std::abs(w[k] - ref[k]), 1e-9 * std::abs(ref[0])) << k << " " << w[k] << " " << ref[k];
        // The corner rule on 50 steps: to its own accuracy.
        EXPECT_LT(std::abs(n[k] - ref[k]), 2e-2 * std::abs(ref[0])) << k;
    }
    // Two retarded resolvents.
    const Moments rr = TET_ANAWGT(1.0 / 6.0, cplx(0.0), e1, cplx(0.01), e1, 2e-15, 'W', status);
    const Moments rrn = TET_ANAWGT(1.0 / 6.0, cplx(0.0), e1, cplx(0.01), e1, 2e-15, 'N', status);
    EXPECT_LT(std::abs(rr[0] - rrn[0]), 2e-2 * std::abs(rr[0]));
}

TEST(AnalyticWeights, EqualResolventsAreTheSquareAndMixedSidesAreRefused) {
    const Corners e{cplx(-0.1, -0.01), cplx(0.2, -0.01), cplx(0.05, -0.02), cplx(0.1, -0.015)};
    int status = -1;
    const Moments sq = TET_ANAWGT(0.5, cplx(0.03), e, cplx(0.03), e, 2e-15, 'W', status);
    Corners shifted = e;
    shifted[0] += 2e-5;  // no longer equal: the general path
    const Moments near = TET_ANAWGT(0.5, cplx(0.03), e, cplx(0.03), shifted, 2e-15, 'W', status);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_LT(std::abs(sq[k] - near[k]), 1e-3 * std::abs(sq[0]));
    Corners mixed = e;
    mixed[2] = std::conj(mixed[2]);
    const Moments refused = TET_ANAWGT(0.5, cplx(0.03), mixed, cplx(0.03), e, 2e-15, 'W', status);
    EXPECT_EQ(status, 101);
    // Zeros, never the moments of an earlier tetrahedron.
    for (const cplx m : refused) EXPECT_EQ(m, cplx(0));
}

// The closed form against the Feynman-parameter integral it replaced, on
// seeded tetrahedra of band energies within 0.3 Ry of the frequencies and
// broadenings from 1e-3 to 1e-1 Ry: retarded-advanced and retarded-retarded
// pairs, as the transport task forms them.  The oracle holds about 1e-8 of
// the moments' size; the closed form meets it to 2.4e-8 at worst.  (A
// dilogarithm piece that skipped a sliver of its interval once cost 1e-6.)
Moments feynman(const Corners& e1, const Corners& e2, cplx z1, cplx z2) {
    return detail::feynman_weights(1.0 / 6.0, z1, e1, z2, e2, 2e-15);
}

double worst_relative(const Moments& w, const Moments& f) {
    double size = 0.0, worst = 0.0;
    for (const cplx x : f) size = std::max(size, std::abs(x));
    for (std::size_t k = 0; k < 4; ++k) worst = std::max(worst, std::abs(w[k] - f[k]) / size);
    return worst;
}

// TET_ANAWGT over the reference tetrahedron (V = 1/6) as the transport task
// calls it, for corner values given by their real parts and one imaginary
// part for each resolvent.
Moments reference_weights(double z1, const double (&re1)[4], double im1, double z2, const double (&re2)[4], double im2,
                          int& status) {
    Corners e1, e2;
    for (std::size_t c = 0; c < 4; ++c) {
        e1[c] = cplx(re1[c], im1);
        e2[c] = cplx(re2[c], im2);
    }
    return TET_ANAWGT(1.0 / 6.0, cplx(z1), e1, cplx(z2), e2, 2e-15, 'W', status);
}

TEST(AnalyticWeights, ClosedFormAgreesWithTheFeynmanIntegral) {
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> energy(-0.3, 0.3), freq(-0.05, 0.05), logb(-3.0, -1.0);
    double worst = 0.0;
    for (int trial = 0; trial < 2000; ++trial) {
        const double g1 = std::pow(10.0, logb(rng)), g2 = std::pow(10.0, logb(rng));
        Corners e1, e2;
        for (std::size_t c = 0; c < 4; ++c) {
            e1[c] = cplx(energy(rng), -g1);
            e2[c] = cplx(energy(rng), trial % 2 == 0 ? g2 : -g2);
        }
        const cplx z1(freq(rng), 0.0), z2(freq(rng), 0.0);
        int status = -1;
        const Moments w = TET_ANAWGT(1.0 / 6.0, z1, e1, z2, e2, 2e-15, 'W', status);
        ASSERT_EQ(status, 0) << trial;
        const double e = worst_relative(w, feynman(e1, e2, z1, z2));
        worst = std::max(worst, e);
        EXPECT_LE(e, 1e-7) << "trial " << trial;
    }
    std::printf("worst relative to the largest moment: %.3g\n", worst);
}

// The face integrals keep the last denominator's moment table per thread:
// the weights must not depend on which tetrahedra came before, nor on
// other threads working at the same time.  The same seeded sets in the
// given order, in reverse order, and split over two threads give the same
// moments bit for bit.
TEST(AnalyticWeights, OrderAndThreadsLeaveTheWeightsUnchanged) {
    std::mt19937 rng(6161);
    std::uniform_real_distribution<double> energy(-0.3, 0.3), freq(-0.05, 0.05), logb(-3.0, -1.0);
    struct Set {
        Corners e1, e2;
        cplx z1, z2;
    };
    std::vector<Set> sets(300);
    for (std::size_t n = 0; n < sets.size(); ++n) {
        Set& s = sets[n];
        const double g1 = std::pow(10.0, logb(rng)), g2 = std::pow(10.0, logb(rng));
        for (std::size_t c = 0; c < 4; ++c) {
            s.e1[c] = cplx(energy(rng), -g1);
            s.e2[c] = cplx(energy(rng), n % 2 == 0 ? g2 : -g2);
        }
        s.z1 = cplx(freq(rng), 0.0);
        s.z2 = cplx(freq(rng), 0.0);
    }
    auto weights = [&](std::size_t n) {
        int status = -1;
        const Set& s = sets[n];
        const Moments w = TET_ANAWGT(1.0 / 6.0, s.z1, s.e1, s.z2, s.e2, 2e-15, 'W', status);
        return std::pair{w, status};
    };
    std::vector<std::pair<Moments, int>> forward(sets.size()), backward(sets.size()), threaded(sets.size());
    for (std::size_t n = 0; n < sets.size(); ++n) forward[n] = weights(n);
    for (std::size_t n = sets.size(); n-- > 0;) backward[n] = weights(n);
    {
        std::thread other([&] {
            for (std::size_t n = 1; n < sets.size(); n += 2) threaded[n] = weights(n);
        });
        for (std::size_t n = 0; n < sets.size(); n += 2) threaded[n] = weights(n);
        other.join();
    }
    for (std::size_t n = 0; n < sets.size(); ++n) {
        EXPECT_EQ(forward[n].second, 0) << n;
        EXPECT_EQ(backward[n], forward[n]) << "reverse order, set " << n;
        EXPECT_EQ(threaded[n], forward[n]) << "two threads, set " << n;
    }
}

// A seeded tetrahedron (set 40206 of bench/anatetra's sequence) one of whose
// faces has L nearly proportional to D: the resultant is about 1e-4 of its
// two products, and the dilogarithm form of that face was 45 off (relative
// to the largest moment).  Such faces are refused and the set goes to the
// Feynman-parameter route.
TEST(AnalyticWeights, NearlyProportionalFaceAgreesWithTheFeynmanIntegral) {
    const double g1 = 0.0016374281539871839, g2 = 0.005401223366232946;
    const Corners e1{cplx(0.29897742615331696, -g1), cplx(0.2990741126102005, -g1), cplx(0.28976237122505893, -g1),
                     cplx(0.17336497547287694, -g1)};
    const Corners e2{cplx(0.062864577200616389, g2), cplx(0.29167800936496208, g2), cplx(0.21627958281219434, g2),
                     cplx(0.15062085109233486, g2)};
    const cplx z1(0.0097356783649037854, 0.0), z2(0.0023600372705480099, 0.0);
    int status = -1;
    const Moments w = TET_ANAWGT(1.0 / 6.0, z1, e1, z2, e2, 2e-15, 'W', status);
    ASSERT_EQ(status, 0);
    EXPECT_LE(worst_relative(w, feynman(e1, e2, z1, z2)), 1e-7);
}

// Seeded tetrahedra (sets 72479, 33251 and 52738 of bench/anatetra's
// sequence).  The first two have a face whose resultant has its zero just
// off the segment of the first integration (0.575 - 0.0084i for the first):
// that face came out wrong with error 0, and the weights 6.4 and 0.33 off
// the largest moment; such faces are now marked unchecked and another
// numbering must agree.  The third has a face summed as a series in D's
// slopes with L's y-slope small (0.12 off).
TEST(AnalyticWeights, SeededSetsWithAResultantZeroNearAFaceAgreeWithTheFeynmanIntegral) {
    struct Set {
        double z1, z2, g1, g2;
        double e1[4], e2[4];
    };
    const Set sets[] = {
        {0.02375694859709121, 0.0026556128653343336, 0.001517445257574794, -0.0035121998130458552,
         {0.018029511371899176, -0.27863631197039362, 0.030210428375014531, 0.01711096842440446},
         {0.24210040114847936, 0.17928942882886062, 0.24214527863215268, -0.17444069838680398}},
        {-0.043390331225093913, -0.0303043554139838, 0.0017217052836653686, -0.0040835286826928288,
         {-0.097895524061453465, 0.24715195229606862, -0.23002281967069804, 0.064906226578208548},
         {-0.21224135011125178, -0.21934163792089487, -0.21944914855610714, 0.088023250290782507}},
        {0.036340143834175595, -0.025308655370041101, 0.0099062475055827857, 0.0022302846832355622,
         {-0.26943403403133287, 0.24456561686608763, -0.26133741616864947, 0.14224277376856204},
         {-0.16548902921364719, -0.19353981368946574, -0.15116405432353608, -0.18021326414187291}},
    };
    for (const Set& s : sets) {
        Corners e1, e2;
        for (std::size_t c = 0; c < 4; ++c) {
            e1[c] = cplx(s.e1[c], -s.g1);
            e2[c] = cplx(s.e2[c], s.g2);
        }
        int status = -1;
        const Moments w = TET_ANAWGT(1.0 / 6.0, cplx(s.z1), e1, cplx(s.z2), e2, 2e-15, 'W', status);
        ASSERT_EQ(status, 0) << s.z1;
        EXPECT_LE(worst_relative(w, feynman(e1, e2, cplx(s.z1), cplx(s.z2))), 1e-8) << s.z1;
    }
}

// Seeded tetrahedra of bench/anatetra's sequence (the set numbers below)
// whose face denominator, the resultant of the two resolvents along the
// first edge, hardly varies along y on the faces (its y-slope 2.1e-6 to
// 1.7e-3 of its constant term; in set 34791 the faces' logarithms vary
// little along y too): integrated along y first, the faces lost up to 3e-6
// (or, below 1e-5, dropped the slope), and the weights were 4.5e-7 to 2.3e-6
// of the largest moment off, while the Feynman-parameter integral held
// 1e-12.  Reference: mpmath at 30 digits, the z-integral in closed form and
// the rest by tanh-sinh (reference/anawgt_bench.py on the sets as
// `bench/anatetra --show` prints them).  Measured after the mend: 2e-9 at
// worst (set 15209), 4e-11 to 3.2e-10 for the others.
TEST(AnalyticWeights, FacesWithAResultantFlatAlongYAgainstAnIndependentIntegration) {
    struct Set {
        int number;
        double z1, z2, im1, im2;  // frequencies; imaginary parts of E1 and E2 at every corner
        double e1[4], e2[4];      // real parts at the corners
        Moments ref;
    };
    const Set sets[] = {
        {64542, 0.047341820683313482, 0.030094347102025062, -0.01045216900317286, 0.051236803994720602,
         {-0.28925052810615365, -0.070503832278206696, -0.11843302193573602, -0.19801120192971611},
         {-0.29620511290172258, 0.17344196562611114, 0.070424780722796121, -0.1795362630134722},
         {cplx(3.4612373601424352, 6.1826258276960088), cplx(0.43249353144251109, 2.1682489230584677),
          cplx(0.86804230797905769, 1.9907663791181047), cplx(1.1417068307413187, 1.1356304479622762)}},
        {36430, 0.0042533397123259223, 0.015237506688748362, -0.0036981561414980873, 0.0012514845142104745,
         {0.0088196682291710182, 0.048367634784670543, 0.27042999540709062, 0.059887226279285444},
         {-0.1761953598430685, -0.12603136946934473, 0.15597272821332053, -0.078509963188020976},
         {cplx(-23.839235018957167, -11.066355145313223), cplx(-6.4105154773290497, -1.9912671288311553),
          cplx(-3.8000022297347245, -4.7934688648550692), cplx(-6.7462959350492437, -2.3635249574081554)}},
        {67332, -0.027919400959849953, 0.024002437050369682, -0.03608829138071782, 0.0056495971606978284,
         {0.14844374055338028, -0.21020790393874661, 0.14661531260819022, 0.096075001604771282},
         {-0.084431564547101656, 0.28042228916544981, -0.082553161641395145, 0.16130241631232489},
         {cplx(15.559391839438639, -6.2379750521515482), cplx(3.9644174276518918, 1.8801751994555835),
          cplx(3.3563668542811384, -3.6444138778517722), cplx(4.9128921130885234, -0.832322349192148)}},
        {9886, -0.0027055336780363592, -0.038376445033939263, -0.0011683409168014561, 0.051249050147290802,
         {-0.19005415756719118, -0.11936132919393738, -0.23992430399281087, 0.2282964793155195},
         {0.078385233989734571, 0.075707310953114337, 0.080274621650395284, -0.1633319425189447},
         {cplx(4.0120865165078161, 12.492330659125057), cplx(0.099776299627515601, 3.8589777591527491),
          cplx(-0.16299083674007809, 3.3249957945537809), cplx(4.1541987380238869, 1.7857062158795257)}},
        {34791, 0.025479195576335614, 0.032008430847957903, -0.013949707846966754, -0.024182566349419198,
         {-0.12872638824089228, -0.077630632253394616, -0.12879709697381891, -0.09114671430665372},
         {-0.25759434613197446, 0.048399584408619245, -0.2583082563389788, -0.10851430704851064},
         {cplx(7.9367095335384442, -2.7670884615600968), cplx(2.6470826604575866, -1.2472870499023731),
          cplx(1.6336898237637277, -0.44478275468704327), cplx(2.0210544169296208, -0.62972010630405993)}},
        {15209, -0.020561614079928528, 0.030337195835717035, -0.030238753246361352, -0.03842873589350676,
         {-0.16623354063233486, -0.14654791963008201, -0.16702794278806429, -0.11658899539282047},
         {-0.26300344977666451, -0.10416812229882944, -0.27023820177248981, -0.043422574738345321},
         {cplx(5.9455480030563779, -2.8855630016308928), cplx(1.5613631329967698, -0.76934147631707183),
          cplx(1.315740517270958, -0.58430353543961939), cplx(1.7442570632933899, -0.94191466125509131)}},
    };
    for (const Set& s : sets) {
        int status = -1;
        const Moments w = reference_weights(s.z1, s.e1, s.im1, s.z2, s.e2, s.im2, status);
        ASSERT_EQ(status, 0) << "set " << s.number;
        EXPECT_LE(worst_relative(w, s.ref), 1e-8) << "set " << s.number;
    }
}

// Two bands that agree along the edge from corner 1 to corner 2 at one
// frequency: both resolvents vanish at one point of that edge's line, where
// the closed form cannot integrate along the edge (the first row is refused
// as numbered, the second meets the normalised case-3 form).  Reference:
// scipy's adaptive cubature (reference/anawgt_edge.py).
TEST(AnalyticWeights, BandsAgreeingAlongAnEdgeAgainstAnIndependentIntegration) {
    struct Row {
        double e3, e4;  // real parts of the second band at corners 3 and 4
        Moments ref;
    };
    const Row rows[] = {
        {0.03, -0.01, {cplx(-9.238843008152604e+01, -4.808818091169007e+01), cplx(-2.874165540827401e+01, -3.108415857998784e+00), cplx(-2.945509093179157e+01, -8.875302727958850e+00), cplx(-2.005149710547857e+01, -1.733861662087818e+01)}},
        {0.03, 0.06, {cplx(-1.004399726883881e+02, -8.557280238313846e+00), cplx(-2.707142766578984e+01, 5.929812191921592e+00), cplx(-2.923526725545792e+01, 1.282699341179070e+00), cplx(-2.444894353418628e+01, -2.140820851933613e+00)}},
    };
    const Corners e1{cplx(-0.05, -0.03), cplx(0.04, -0.03), cplx(0.01, -0.035), cplx(-0.03, -0.025)};
    for (const Row& r : rows) {
        const Corners e2{e1[0], e1[1], cplx(r.e3, -0.02), cplx(r.e4, -0.04)};
        int status = -1;
        const Moments w = TET_ANAWGT(1.0 / 6.0, cplx(0.01), e1, cplx(0.01), e2, 2e-15, 'W', status);
        ASSERT_EQ(status, 0) << r.e3 << " " << r.e4;
        // Measured: 1.5e-10 of the largest moment.
        EXPECT_LE(worst_relative(w, r.ref), 1e-9) << r.e3 << " " << r.e4;
    }
}

// Seeded configurations that the closed form, integrating along one edge,
// finds singular or poorly conditioned, against the Feynman-parameter
// integral: bands that agree along an edge or on a face (at one frequency,
// one broadening), resolvents with a common zero on the line of an edge,
// and nearly equal resolvents.  As numbered, these sets are refused or meet
// case 3 (before the renumbering, the refused ones went to the
// Feynman-parameter integral).  Each bound is a few times the worst of the
// seeded sets measured; a refusal or a wrong branch (errors of order one)
// fails it.
TEST(AnalyticWeights, DegenerateConfigurationsAgreeWithTheFeynmanIntegral) {
    enum class Kind { edge, face, common_zero, nearly_equal };
    struct Row {
        const char* what;
        Kind kind;
        double bound;
    };
    // Measured worst of the 150 sets of each row: 1.2e-6, 5.4e-8, 1.5e-8,
    // 2.5e-10 (the first two and most of the last on the Feynman-parameter
    // path of bands agreeing at two corners; before it, with the closed
    // form, 1.1e-5, 4.2e-6, 3.7e-8, 5.3e-8).
    const Row rows[] = {{"bands agree along edge 1-2", Kind::edge, 3e-5},
                        {"bands agree on face 1-2-3", Kind::face, 1.5e-5},
                        {"common zero on the line of edge 1-2", Kind::common_zero, 1.5e-7},
                        {"nearly equal resolvents", Kind::nearly_equal, 1.5e-7}};
    for (const Row& row : rows) {
        std::mt19937 rng(611);
        std::uniform_real_distribution<double> energy(-0.3, 0.3), freq(-0.05, 0.05), logb(-3.0, -1.0), unit(-1.0, 1.0);
        double worst = 0.0;
        int taken = 0;
        for (int trial = 0; taken < 150; ++trial) {
            const double g1 = std::pow(10.0, logb(rng)), g2 = std::pow(10.0, logb(rng));
            Corners e1, e2;
            for (std::size_t c = 0; c < 4; ++c) {
                e1[c] = cplx(energy(rng), -g1);
                e2[c] = cplx(energy(rng), -g2);
            }
            cplx z1(freq(rng), 0.0), z2(freq(rng), 0.0);
            switch (row.kind) {
                case Kind::edge:
                case Kind::face:
                    z2 = z1;
                    for (std::size_t c = 0; c < 4; ++c) e2[c].imag(-g1);
                    e2[0] = e1[0];
                    e2[1] = e1[1];
                    if (row.kind == Kind::face) e2[2] = e1[2];
                    break;
                case Kind::common_zero: {
                    const cplx x = (z1 - e1[0]) / (e1[1] - e1[0]);
                    e2[1] = e2[0] + (z2 - e2[0]) / x;
                    if (e2[1].imag() >= 0.0) continue;
                    break;
                }
                case Kind::nearly_equal: {
                    const double rho = std::pow(10.0, 2.0 * unit(rng) - 1.0);  // 1e-3 to 10 of the broadening
                    z2 = z1;
                    for (std::size_t c = 0; c < 4; ++c) e2[c] = e1[c] + rho * g1 * unit(rng);
                    break;
                }
            }
            ++taken;
            int status = -1;
            const Moments w = TET_ANAWGT(1.0 / 6.0, z1, e1, z2, e2, 2e-15, 'W', status);
            ASSERT_EQ(status, 0) << row.what << ", trial " << trial;
            const double e = worst_relative(w, feynman(e1, e2, z1, z2));
            worst = std::max(worst, e);
            EXPECT_LE(e, row.bound) << row.what << ", trial " << trial;
        }
        std::printf("%s: worst %.3g\n", row.what, worst);
    }
}

// Constant slopes give V/(A B) (1, 1/4, 1/4, 1/4); relabelling the corners
// permutes the weights.
TEST(AnalyticWeights, RelabelledCornersPermuteTheWeights) {
    const Corners e1{cplx(-0.05, -0.01), cplx(0.03, -0.01), cplx(0.01, -0.012), cplx(-0.02, -0.008)};
    const Corners e2{cplx(0.02, 0.01), cplx(-0.04, 0.02), cplx(0.05, 0.005), cplx(0.0, 0.012)};
    int status = -1;
    const Moments m = TET_ANAWGT(0.2, cplx(0.01), e1, cplx(-0.01), e2, 2e-15, 'W', status);
    ASSERT_EQ(status, 0);
    const std::array<cplx, 4> corner{m[0] - m[1] - m[2] - m[3], m[1], m[2], m[3]};
    const std::array<std::size_t, 4> perm{2, 0, 3, 1};
    Corners p1, p2;
    for (std::size_t c = 0; c < 4; ++c) {
        p1[c] = e1[perm[c]];
        p2[c] = e2[perm[c]];
    }
    const Moments q = TET_ANAWGT(0.2, cplx(0.01), p1, cplx(-0.01), p2, 2e-15, 'W', status);
    ASSERT_EQ(status, 0);
    const std::array<cplx, 4> qc{q[0] - q[1] - q[2] - q[3], q[1], q[2], q[3]};
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(qc[c] - corner[perm[c]]), 1e-10 * std::abs(m[0])) << c;
}

// Two bands that agree along an edge or on a face, at one frequency and
// one broadening: the closed form divides by their difference, which
// vanishes there.  The first set is an hcp Co tetrahedron of the transport
// task (8^3 mesh, damtra 0.01, bands 5 and 6, both advanced), which every
// numbering of the closed form refused; the second agrees along edge 3-4,
// where the closed form gave M(0) 0.25i off (1.7 % of it).  References: scipy's adaptive
// cubature to 1e-11 (reference/anawgt_degenerate.py).
TEST(AnalyticWeights, BandsAgreeingOnAFaceOrAnEdgeAgainstAnIndependentIntegration) {
    struct Row {
        const char* what;
        double z, im;  // the frequency; the imaginary part of every corner value
        double e1[4], e2[4];
        Moments ref;
        // Measured: 1.5e-15 and 1.7e-7 of the largest moment (on the edge set
        // the single-resolvent kernel meets corner values within 1e-5 of each
        // other at some points of the Feynman path).
        double bound;
    };
    const Row rows[] = {
        {"hcp Co, face 2-3-4",
         -0.099999999909999887,
         0.01,
         {-0.059223295403294518, -0.034394358415784865, -0.065582990855770351, -0.097869387411928743},
         {-0.03538551525979472, -0.034394358415783755, -0.065582969209146746, -0.097869366828217452},
         {cplx(9.778892750046597e+01, -8.587773291333821e+01), cplx(2.021159777242483e+01, -1.285073382127201e+01),
          cplx(2.526876929234945e+01, -1.902575690723307e+01), cplx(3.016974290490364e+01, -3.896834146437310e+01)},
         1e-12},
        {"edge 3-4",
         0.041747322001503967,
         0.013727843083866891,
         {-0.075834424796088568, -0.079905044206764808, -0.07900892507838933, -0.052953297663595411},
         {-0.056873055873935083, -0.026312561695037956, -0.07900892507838933, -0.052953297663595411},
         {cplx(1.468604133172836e+01, 3.993785721278661e+00), cplx(3.827520807435425e+00, 1.069159004833269e+00),
          cplx(3.452325737055907e+00, 9.056019763841248e-01), cplx(3.790646838986325e+00, 1.045861428395980e+00)},
         1e-6},
    };
    for (const Row& r : rows) {
        int status = -1;
        const Moments w = reference_weights(r.z, r.e1, r.im, r.z, r.e2, r.im, status);
        ASSERT_EQ(status, 0) << r.what;
        EXPECT_LE(worst_relative(w, r.ref), r.bound) << r.what << ": " << w[0] << " for " << r.ref[0];
    }
}

}  // namespace
}  // namespace anatetra
