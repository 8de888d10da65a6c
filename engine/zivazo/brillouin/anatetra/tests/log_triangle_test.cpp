// Integrals of a logarithm over a linear function on the unit triangle
// against scipy's dblquad (tests/reference/wlog.py): both series, every
// sub-case of the reduction, the Simpson twin, and the refusals.

#include "anatetra/log_triangle.h"

#include "anatetra/omega_moments.h"

#include <gtest/gtest.h>

#include "kernels/list_directed.h"

#include <array>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

struct Row {
    double z[12];
    double out[6];
};
const Row kRows[] = {
#include "reference/wlog_values.inc"
};

struct Result {
    std::array<cplx, 3> out;
    int kase = -9, error = -9;
};

Result wlog(const std::array<cplx, 6>& z, char method = 'W') {
    Result r;
    TET_WLOGINT(z[0], z[1], z[2], z[3], z[4], z[5], r.out, 1e-6, 1e-14, method, r.kase, r.error);
    return r;
}

std::array<cplx, 6> operands(const Row& row) {
    std::array<cplx, 6> z;
    for (int i = 0; i < 6; ++i) z[std::size_t(i)] = cplx(row.z[2 * i], row.z[2 * i + 1]);
    return z;
}

TEST(LogTriangle, IntegralsMatchQuadrature) {
    // By row of wlog.py: the series in D (the log moments' case 1), the
    // series in L (the resolvent moments' double series, case 0, as their
    // high orders need), then the reduction's
    // sub-cases 5, 3, 2, 1 (proportional), 1, 1, 2; then two general sets
    // whose resultant in y vanishes at x = 0 and at x = 1, taken with x and
    // y exchanged (before, the second was refused with error -3); a face
    // with two small y-slopes, once taken with L independent of y (2e-5
    // off); a face whose D has a y-slope of 2e-6, once taken as independent
    // of y (1.3e-6 off), now integrated with x and y exchanged (case 1 of
    // the exchanged order; kept, the y-moment lost 3 digits per decade of
    // the y-slope below 1e-3).
    const int expected_case[] = {1, 0, 5, 3, 2, 1, 1, 1, 2, 1, 1, 1, 1};
    static_assert(std::size(expected_case) == std::size(kRows));
    int i = 0;
    for (const Row& row : kRows) {
        const auto z = operands(row);
        const Result w = wlog(z), n = wlog(z, 'N');
        ASSERT_EQ(w.error, 0) << "row " << i;
        ASSERT_EQ(n.error, 0) << "row " << i;
        EXPECT_EQ(w.kase, expected_case[i]) << "row " << i;
        for (int k = 0; k < 3; ++k) {
            const cplx want(row.out[2 * k], row.out[2 * k + 1]);
            // Row 11's y-moment divides by its small z6 (2.4e-10); row 12's
            // exchanged order holds 1e-9 in the y-moment (taken with z6
            // dropped it was 1.3e-6 off; kept, 5e5).
            const double tol = i == 11 ? 1e-9 : i == 12 ? 2e-9 : 1e-11;
            EXPECT_LE(std::abs(w.out[std::size_t(k)] - want), tol * std::max(1.0, std::abs(want)))
                << "row " << i << " out " << k;
            EXPECT_LE(std::abs(n.out[std::size_t(k)] - want), i == 12 ? 3e-6 : 1e-9)
                << "Simpson, row " << i << " out " << k;
        }
        ++i;
    }
}

// D without a constant term and L(0, 0) != 1 (reference/homogeneous.py,
// mpmath).  The reduction is right for L(0, 0) = 1, so L is divided by z1;
// where L/z1 then changes the sign of its imaginary part on T the set is
// refused (101, which the tetrahedron weights act on).  Before, the first set
// came out -0.708 + 0.486i for out[0] with error 0.
TEST(LogTriangle, DenominatorWithoutConstantTerm) {
    const cplx z1(0.7, 0.3), z5(1, 0.3), z6(0.4, -0.8);
    const Result refused = wlog({z1, cplx(0.5, 0.2), cplx(-0.3, 0.1), 0.0, z5, z6});
    EXPECT_EQ(refused.error, 101);
    const Result w = wlog({z1, z1 * cplx(0.3, 0.1), z1 * cplx(0.2, 0.05), 0.0, z5, z6});
    ASSERT_EQ(w.error, 0);
    const cplx want[3] = {{-0.34418742124986213, 0.38254924855126068},
                          {-0.10588444292655491, 0.083964300177801593},
                          {-0.048256970480108999, 0.11963596769455983}};
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(w.out[std::size_t(k)] - want[k]), 1e-11) << k;
}

// The first of those sets formed in this program's arithmetic: the
// resultant's constant term is then a rounding error whose direction once
// put the dilogarithm's cut corrections at x = 0 wrong, 5.1 - 35.8i for
// -0.17 - 0.098i.
TEST(LogTriangle, CommonZeroOnTheLineXEqualsZero) {
    const cplx y0(-2.5, 0.3), a2(0.9, -0.1), a3(0.6, 0.05), d5(1.1, 0.3), d6(-0.7, 0.2);
    const Result w = wlog({-a3 * y0, a2, a3, -d6 * y0, d5, d6});
    ASSERT_EQ(w.error, 0);
    const Row& ref = kRows[9];
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(w.out[std::size_t(k)] - cplx(ref.out[2 * k], ref.out[2 * k + 1])), 1e-11) << k;
}

// Faces whose resultant Delta(x) = z6 L - z3 D has its zero near the
// segment [0, 1] (reference/wlog_near_zero.py, mpmath).  Delta turns there,
// and with it the dilogarithm's argument u = z6 L/Delta; where u crossed
// (1, inf) and then the negative real axis, the dilogarithm's jump was taken
// with the principal log u instead of the one continued from the crossing
// (in the reduction and in the dilogarithm-ratio terms), and the products
// of logarithms of the nearly proportional z3 D and L (both small on a
// tetrahedron's face) were taken as proportional.  Before, with error 0:
// row 0 came out 6.23 + 0.195i for 0.553 - 0.589i, row 3 78.9 + 10.9i for
// -0.0647 - 0.0122i, rows 5-8 were off by 0.2 to 25 (these refused only by
// evaluating both orders of x and y), and row 4, a face of a bench
// tetrahedron (both orders' zeros near their segments), 0.0357 - 0.0133i for
// 0.0368 - 0.0204i.  Row 3's D vanishes inside the triangle.  In row 9 the
// dilogarithm term's argument crosses (1, inf) and comes back, which the
// term left uncorrected (-4.27 + 3.01i for 0.387 + 0.513i; refused).
// Rows 10 and 11, seeded faces with the zero 1.3e-4 and 2.7e-3 off the
// segment, came out 7e-5 and 5e-6 off in this order (row 10 refused by the
// comparison of both orders, row 11 marked unchecked with the wrong value):
// the cut checks of the dilogarithm's continuation in y dropped a piece of
// 8.5e-7 (row 10) in one check and kept its counterpart in the next.
TEST(LogTriangle, ResultantZeroNearTheSegment) {
    struct NearZero {
        double z[12];
        double out[6];
    };
    const NearZero rows[] = {
        {{5.276, 0.0687, -7.309, 0.0, -0.92, 0.0, 1.102, 0.125, -3.358, -0.15, 0.333, -0.046}, {0.55317156765739717, -0.58942100092830618, 0.22096900269469374, -0.15477831747445511, 0.10588106082865942, -0.24105483155351443}},
        {{5.276, 0.0687, -7.309, 0.0, -0.92, 0.0, 1.102, 0.125, -3.360194216363029, -0.12652704902335446, 0.333, -0.046}, {0.55168727022265862, -0.58353280865603729, 0.21971391573959945, -0.15343145006634581, 0.10679285362186601, -0.23816559602695495}},
        {{5.276, 0.0687, -7.309, 0.0, -0.92, 0.0, 1.102, 0.125, -0.7047269815541826, -0.2425796447138042, 0.333, -0.046}, {0.25505856686538708, 0.2242832020022732, 0.12632270716844762, 0.019890884243939404, -0.022607266691731888, 0.18994671878653785}},
        {{5.276, 0.0687, -7.309, 0.0, -0.92, 0.0, 1.102, 0.125, -27.319914905294876, -2.222659642703401, 0.333, -0.046}, {-0.064727708547171373, -0.012231080831764385, -0.019201588105800024, 0.034435909944535777, -0.016207333842078814, -0.0045635029058404943}},
        {{-0.9998924407958092, 0.014666521113698412, 1.7394251914493597, 0.0, -0.00018740295201281936, 0.0, -50.3179450506428, 0.667175056853722, 87.05198715505632, 0.0, 0.5298437692790517, 0.0}, {0.036752747907242755, -0.020435635400761192, 0.010639427913268882, -0.011557028623796883, 0.015524278492037167, 0.0026514147328419589}},
        {{-0.7411404841854214, 1.0197498260627513, 0.9675853705485703, 0.06039973326135713, 0.3724793481082822, -0.7525757801257845, 0.391953520862361, 0.5897371893623768, -1.0276997036608888, -10.93738605953757, -0.22604288199962477, 1.8956777644398235}, {-0.17306723104790966, 0.44867108637784553, -0.026054427487193509, 0.19512092558319047, -0.094966290833424824, 0.047213922785463804}},
        {{0.37305227062453755, -0.6367013262142998, 1.2979065441956341, 0.6072501808000843, 0.3241108339702843, -1.678929527047592, -0.7582132400474398, 0.5304703285120776, 2.057466651587794, -2.276507529907003, -1.0693254328174289, -1.388244613453099}, {0.16162507818569544, 0.37367134145283554, 0.037566205515891092, 0.1366074504632154, 0.073841420147512882, 0.080422111047996181}},
        {{0.25317211362624603, -0.4379137828032787, -0.6555854561421804, -0.7411427306528354, 0.8430026808769563, -0.37102829270039267, 0.1997032249374385, -0.5790303827353589, -3.016562894788215, 1.8969104891145814, -0.9840202922034785, -1.5334586466421354}, {0.23039698852125398, 0.3115964132978879, 0.069617541433078786, 0.081656056352460094, 0.028024241199820322, 0.13167449717887522}},
        {{0.5795995950998744, -1.2180146895332806, -1.0289583018495068, -0.8957907911930081, -0.6482818198356228, -0.027249776130751205, 0.4099187484194401, 0.5939802099988661, -3.8035038528406004, -6.676123952057343, -0.6222446370277185, 0.3345556231953985}, {-0.057175639919314923, 0.45898771177853531, -0.072369537808613105, 0.20104637633225783, 0.053668831506966531, 0.10999926661218649}},
        {{-1.3164235300708673, -0.4560801856004501, -0.4635054796253436, -0.33836908647818814, -0.43562175722674185, -0.2361434804516768, 0.003203823300292859, 0.6421667451278098, -4.09001678548081, -11.800458345512588, -0.4234567899978192, -1.6105471933425566}, {0.38745589944538039, 0.51316315961779035, 0.17225899733892511, 0.17033548983549662, 0.086398954125777083, 0.064089225538816089}},
        {{-0.25155116419473345, 0.6231259771218558, -1.1448301369413862, 0.5063243228313512, -0.18064867998156697, 1.0873244335255978, 0.9608038519763258, 1.2962063321435333, -1.1401340704664453, 2.963149460517308, 1.726867194934405, 1.898858453913408}, {0.32425963400860708, 0.088758983893456572, 0.09674507302082197, 0.030460055479083814, 0.10943622488048423, 0.011719241164359647}},
        {{-1.4577259121572341, 1.440084914329438, -0.34944359702028405, -0.606794471632293, 1.642666501666127, -0.8156542223063248, -1.6269436490589575, 1.0440144468809835, 8.147949763484723, -0.5795773084448298, -1.37342960288407, -1.0288765054128568}, {0.55757112522995289, -0.042429500445795722, 0.19394750611816955, -0.06364612413120882, 0.16017948059346401, 0.088555259417995608}},
    };
    // Rows 4 and 11 stay marked unchecked (case 9; row 4 has both orders'
    // zeros near their segments, row 11's exchanged order cannot be formed),
    // on which the tetrahedron weights seek a second numbering that agrees.
    const int expected_case[] = {1, 1, 1, 1, 9, 1, 1, 1, 1, 1, 1, 9};
    static_assert(std::size(expected_case) == std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        std::array<cplx, 6> z;
        for (std::size_t j = 0; j < 6; ++j) z[j] = cplx(rows[i].z[2 * j], rows[i].z[2 * j + 1]);
        const Result w = wlog(z);
        ASSERT_EQ(w.error, 0) << "row " << i;
        EXPECT_EQ(w.kase, expected_case[i]) << "row " << i;
        for (std::size_t k = 0; k < 3; ++k) {
            const cplx want(rows[i].out[2 * k], rows[i].out[2 * k + 1]);
            // Row 4's y-moment divides by its z3 of 1.9e-4 (5e-12 off).
            EXPECT_LE(std::abs(w.out[k] - want), 1e-11 * std::max(1.0, std::abs(want))) << "row " << i << " out " << k;
        }
    }
    // The first face with x and y exchanged, the route another numbering of
    // a tetrahedron's corners takes.
    const auto& z = rows[0].z;
    const Result x = wlog({cplx(z[0], z[1]), cplx(z[4], z[5]), cplx(z[2], z[3]), cplx(z[6], z[7]), cplx(z[10], z[11]),
                           cplx(z[8], z[9])});
    ASSERT_EQ(x.error, 0);
    const cplx want[3] = {{rows[0].out[0], rows[0].out[1]}, {rows[0].out[4], rows[0].out[5]},
                          {rows[0].out[2], rows[0].out[3]}};
    for (std::size_t k = 0; k < 3; ++k) EXPECT_LE(std::abs(x.out[k] - want[k]), 1e-11) << "exchanged, out " << k;
}

// The series in D's slopes where L's y-slope is 0.02 of its x-slope (a face
// of a seeded tetrahedron, reference/wlog_small_slope.py, mpmath): the log
// moments it sums were 5e-2 off in the y-moment, the tetrahedron's weights
// 0.12 off with status 0.
TEST(LogTriangle, SeriesInDWithASmallYSlopeOfL) {
    const Result w = wlog({cplx(0.99947562132218359, 0.032380278013141743), cplx(-1.3456366265726925),
                           cplx(-0.026465191631884259), cplx(-1.8798585743869098, 0.020248498030149976),
                           cplx(0.092783185585689099), cplx(0.17696178972271479)});
    ASSERT_EQ(w.error, 0);
    const cplx want[3] = {{0.225873036693346, -0.0735283680104018},
                          {0.0520037648425282, -0.0102034984889875},
                          {0.123778128179345, -0.0533941427267046}};
    for (std::size_t k = 0; k < 3; ++k) EXPECT_LE(std::abs(w.out[k] - want[k]), 1e-12) << k;
}

// The moment table of the denominator is kept from one call to the next
// when D is the same: a D that differs in any one coefficient, or the same
// D under another tolerance, must get its own, whatever came before.
TEST(LogTriangle, DenominatorTableIsNotTakenForAnotherDenominator) {
    const cplx z1(2.0, 0.5), z2(0.6, -0.3), z3(0.4, 0.2);  // |z1| != 1: the table enters
    const cplx z4(1.0, 0.2), z5(0.5, 0.3), z6(-0.4, 0.6);
    struct Variant {
        const char* what;
        cplx d4, d5, d6;
        double tol2;
    };
    const Variant variants[] = {{"z4 phase", z4 * std::polar(1.0, 0.01), z5, z6, 1e-6},
                                {"z5 real part", z4, z5 + 1e-3, z6, 1e-6},
                                {"z5 imaginary part", z4, z5 + cplx(0.0, 1e-3), z6, 1e-6},
                                {"z6 real part", z4, z5, z6 + 1e-3, 1e-6},
                                {"z6 imaginary part", z4, z5, z6 + cplx(0.0, 1e-3), 1e-6}};
    auto face = [&](cplx d4, cplx d5, cplx d6, double tol2) {
        std::array<cplx, 3> out{};
        int kase = 0, error = 0;
        TET_WLOGINT(z1, z2, z3, d4, d5, d6, out, tol2, 1e-14, 'W', kase, error);
        EXPECT_EQ(error, 0);
        return out;
    };
    const auto base = face(z4, z5, z6, 1e-6);
    for (const Variant& v : variants) {
        face(cplx(3.0, -1.0), cplx(0.2, 0.1), cplx(0.1, -0.3), 1e-6);  // an unrelated denominator first
        const auto fresh = face(v.d4, v.d5, v.d6, v.tol2);
        face(z4, z5, z6, 1e-6);  // the base denominator just before
        const auto after = face(v.d4, v.d5, v.d6, v.tol2);
        EXPECT_EQ(after, fresh) << v.what;
        EXPECT_NE(fresh, base) << v.what;
    }
    EXPECT_EQ(face(z4, z5, z6, 1e-6), base);
}

TEST(LogTriangle, ConstantsAndRefusals) {
    // L = 1: every integral is 0.
    {
        const Result r = wlog({1, 0, 0, cplx(1, 0.5), 0.6, 0.4});
        ASSERT_EQ(r.error, 0);
        for (const cplx v : r.out) EXPECT_LE(std::abs(v), 1e-16);
    }
    // D = z4: the log moments of L over z4 (log L is split as ln|z1| plus
    // the log of L/|z1|, which costs a few 1e-15 on these small moments).
    {
        const cplx z1(1, 0.2), z2(0.3, -0.1), z3(0.4, 0.1), z4(2, 0.5);
        const Result r = wlog({z1, z2, z3, z4, 0, 0});
        std::vector<cplx> L(4), L2(4);
        int k = 0, e = 0;
        TET_OMEGALOG(z1, z2, z3, L, L2, 1, 1, 0, 1e-6, 'W', k, e);
        ASSERT_EQ(r.error, 0);
        EXPECT_LE(std::abs(r.out[0] - L[0] / z4), 1e-14);
        EXPECT_LE(std::abs(r.out[1] - L[2] / z4), 1e-14);
        EXPECT_LE(std::abs(r.out[2] - L[1] / z4), 1e-14);
    }
    EXPECT_EQ(wlog({1, 0.5, 0.5, 0, 0, 0}).error, 1);
    // Im L from -1 to +1 across the triangle.
    EXPECT_EQ(wlog({cplx(1, -1), cplx(0, 2), 0, 1, 0.5, 0.5}).error, 101);
}

// The diagnostic's sweep: one line of twelve indices per grid set, the
// last grid set last, then the cases met.  Its fixed set (a denominator
// vanishing along x = 0) takes the reduction's sub-case 5; both methods
// refuse it with error 1, so every set reports the two values.
TEST(LogTriangle, DiagnosticSweepsItsGridAndReportsTheCases) {
    std::ostringstream out;
    TET_WLOGTEST(out);
    std::istringstream in(out.str());
    std::string line, last_index;
    int index_lines = 0, reports = 0;
    std::vector<std::string> cases;
    while (std::getline(in, line)) {
        if (line.rfind(" Degeneracy case ", 0) == 0) cases.push_back(line);
        else if (line == " Integral OmegaA") ++reports;
        else if (line.size() == 12 * 12 && line.find_first_not_of(" 0123456789") == std::string::npos) {
            ++index_lines;
            last_index = line;
        }
    }
    EXPECT_EQ(index_lines, 54000);
    EXPECT_EQ(reports, 54000);
    std::string want;
    for (const int i : {0, 1, 1, 2, 2, 2, 0, 1, 1, 4, 4, 4}) want += kernels::list_directed_int(i);
    EXPECT_EQ(last_index, want);
    ASSERT_EQ(cases.size(), 7u);
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(cases[std::size_t(k - 1)], " Degeneracy case " + kernels::list_directed_int(k) +
                                                 (k == 5 ? " checked!" : " not detected in parameter set"));
}

}  // namespace
}  // namespace anatetra
