// The states that carry a k-point's DMFT density D and energy density E into
// the band form of the Pulay force sums must give D and E back (and so the
// force Tr[D dH] - Tr[E dO] of any basis derivative), be normalised in the
// overlap metric, and account for the charge of what they leave out.
// Without self-energy the poles are bands and the states must be those
// bands, with their energies and, to the truncation of the Matsubara sum,
// the Fermi occupations 1 / (exp(e / T) + 1).
#include "lmtopar/pulay_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace devuzu6 {
namespace {

using Matrix = std::vector<cplx>;

std::size_t ix(int n, int i, int j) { return static_cast<std::size_t>(i + n * j); }

Matrix random_matrix(std::mt19937& g, int rows, int cols) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix m(static_cast<std::size_t>(rows * cols));
    for (cplx& x : m) x = {u(g), u(g)};
    return m;
}

// C C^H (+ shift on the diagonal) for C of n rows and k columns.
Matrix gram(int n, int k, const Matrix& c, double shift) {
    Matrix m(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cplx t = i == j ? shift : 0.0;
            for (int p = 0; p < k; ++p) t += c[ix(n, i, p)] * std::conj(c[ix(n, j, p)]);
            m[ix(n, i, j)] = t;
        }
    return m;
}

// C S C^H with S Hermitian of order k.
Matrix congruence(int n, int k, const Matrix& c, const Matrix& s) {
    Matrix m(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int p = 0; p < k; ++p)
                for (int q = 0; q < k; ++q) m[ix(n, i, j)] += c[ix(n, i, p)] * s[ix(k, p, q)] * std::conj(c[ix(n, j, q)]);
    return m;
}

Matrix hermitian(std::mt19937& g, int n) {
    Matrix a = random_matrix(g, n, n), h(a.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) h[ix(n, i, j)] = 0.5 * (a[ix(n, i, j)] + std::conj(a[ix(n, j, i)]));
    return h;
}

cplx form(int n, const Matrix& m, const cplx* u, const cplx* v) {
    cplx t{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t += std::conj(u[i]) * m[ix(n, i, j)] * v[j];
    return t;
}

// Gram-Schmidt of the columns of z (n rows, k columns) in the metric o.
void orthonormalise(int n, int k, const Matrix& o, Matrix& z) {
    for (int p = 0; p < k; ++p) {
        for (int r = 0; r < p; ++r) {
            const cplx s = form(n, o, z.data() + n * r, z.data() + n * p);
            for (int i = 0; i < n; ++i) z[ix(n, i, p)] -= s * z[ix(n, i, r)];
        }
        const double norm = std::sqrt(form(n, o, z.data() + n * p, z.data() + n * p).real());
        for (int i = 0; i < n; ++i) z[ix(n, i, p)] /= norm;
    }
}

// Tr[A B] of square matrices.
cplx trace_product(int n, const Matrix& a, const Matrix& b) {
    cplx t{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t += a[ix(n, i, j)] * b[ix(n, j, i)];
    return t;
}

// D and E of rank k (the column space of a random C), E with a Hermitian
// core that does not commute with D's; `negative` adds a state of negative
// occupation -0.002 outside that space.  In every case the states must give
// D and E on the states kept, one by one normalised, the force identity for
// random derivatives dH and dO, and the charge balance Tr[D O] = sum f + left out.
TEST(DmftPulayStates, CarryTheDensityAndEnergyDensityIntoTheBandForm) {
    struct Case {
        int n, rank;
        bool negative;
        int kept;
        double left_out;
    };
    const Case cases[] = {{5, 5, false, 5, 0.0}, {6, 3, false, 3, 0.0}, {6, 4, true, 4, -0.002}};
    for (const Case& c : cases) {
        std::mt19937 g(71u + static_cast<unsigned>(c.n * 10 + c.rank));
        const int n = c.n;
        const Matrix o = gram(n, n, random_matrix(g, n, n), 0.5 * n);
        const Matrix cm = random_matrix(g, n, c.rank);
        const Matrix core = gram(c.rank, c.rank, random_matrix(g, c.rank, c.rank), 0.2);
        Matrix d = congruence(n, c.rank, cm, core);
        const Matrix e = congruence(n, c.rank, cm, hermitian(g, c.rank));
        if (c.negative) {
            // A vector O-orthogonal to the column space of C, O-normalised.
            // The columns of C and one random vector, orthonormalised: the last is outside C's space.
            Matrix basis = cm;
            const Matrix w = random_matrix(g, n, 1);
            basis.insert(basis.end(), w.begin(), w.end());
            orthonormalise(n, c.rank + 1, o, basis);
            const cplx* u = basis.data() + n * c.rank;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) d[ix(n, i, j)] += c.left_out * u[i] * std::conj(u[j]);
        }
        const PulayStates s = pulay_states(n, d, e, o, 1e-12, 1);
        ASSERT_EQ(s.states(), c.kept) << n << " " << c.rank;
        EXPECT_NEAR(s.left_out, c.left_out, 1e-11);
        Matrix dk(d.size()), ek(e.size());
        double charge = 0.0;
        for (int j = 0; j < s.states(); ++j) {
            const cplx* v = s.v.data() + n * j;
            EXPECT_NEAR(std::abs(form(n, o, v, v) - 1.0), 0.0, 1e-12);
            const double f = s.weight[static_cast<std::size_t>(j)], l = s.energy[static_cast<std::size_t>(j)];
            EXPECT_GT(f, 0.0);
            charge += f;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    dk[ix(n, a, b)] += f * v[a] * std::conj(v[b]);
                    ek[ix(n, a, b)] += f * l * v[a] * std::conj(v[b]);
                }
        }
        // The negative state is not carried: D without it.
        Matrix dw = congruence(n, c.rank, cm, core);
        for (std::size_t i = 0; i < d.size(); ++i) {
            EXPECT_NEAR(std::abs(dk[i] - dw[i]), 0.0, 1e-11) << n << " " << c.rank << " D element " << i;
            EXPECT_NEAR(std::abs(ek[i] - e[i]), 0.0, 1e-11) << n << " " << c.rank << " E element " << i;
        }
        EXPECT_NEAR(charge + s.left_out, trace_product(n, d, o).real(), 1e-11);
        const Matrix dh = hermitian(g, n), dov = hermitian(g, n);
        cplx band_form{};
        for (int j = 0; j < s.states(); ++j) {
            const cplx* v = s.v.data() + n * j;
            band_form += s.weight[static_cast<std::size_t>(j)] *
                         (form(n, dh, v, v) - s.energy[static_cast<std::size_t>(j)] * form(n, dov, v, v));
        }
        // Tr[D dH] with D(i, j) the coefficient of |chi_i><chi_j|: sum D(i, j) dH(j, i).
        const cplx force = trace_product(n, dw, dh) - trace_product(n, e, dov);
        EXPECT_NEAR(std::abs(band_form - force), 0.0, 1e-10) << n << " " << c.rank;
    }
}

// Without self-energy the poles of every Matsubara slot are the bands z_b
// (z^H O z = 1) with left vectors conj(z_b): weight T / (i w_n - e_b) in
// slot n and 1/4 in the static slot, so D = (1/2 + 2T sum_n Re 1/(i w_n - e))
// z z^H.  The states must be the bands, at their energies, and the
// occupations the Fermi function to the truncation of the sum, whose size
// e / (2 pi^2 T N) shrinks as 1/N with the number N of frequencies.  At
// T = 0.01 Ry the Fermi values of e = 0.03 and -0.02 are 0.0474258732 and
// 0.8807970780.
TEST(DmftPulayStates, WithoutSelfEnergyTheStatesAreTheBandsWithFermiOccupations) {
    const int n = 5;
    const double temp = 0.01;
    const std::vector<double> eband = {0.03, -0.02, 0.1, -0.08, 0.005};
    std::mt19937 g(7101u);
    const Matrix o = gram(n, n, random_matrix(g, n, n), 2.0);
    Matrix z = random_matrix(g, n, n);
    orthonormalise(n, n, o, z);
    PencilPoles poles;
    poles.m = n;
    poles.x = z;
    poles.l.resize(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) poles.l[i] = std::conj(z[i]);
    for (double e : eband) poles.e.push_back(e);
    const double fermi_003 = 1.0 / (std::exp(0.03 / temp) + 1.0), fermi_m002 = 1.0 / (std::exp(-0.02 / temp) + 1.0);
    EXPECT_NEAR(fermi_003, 0.0474258732, 1e-10);
    EXPECT_NEAR(fermi_m002, 0.8807970780, 1e-10);
    double last = 1.0;
    for (int nmsb : {100, 1000}) {
        PointPulayDensity pd(n);
        std::vector<cplx> w(static_cast<std::size_t>(n));
        for (int m = 0; m < nmsb; ++m) {
            const double omega = std::numbers::pi * temp * (2 * m + 1);
            for (int b = 0; b < n; ++b) w[static_cast<std::size_t>(b)] = temp / cplx(-eband[static_cast<std::size_t>(b)], omega);
            pd.add_poles(poles, w);
        }
        std::fill(w.begin(), w.end(), cplx(0.25));
        pd.add_poles(poles, w);
        const PulayStates s = pulay_states(n, pd.density(), pd.energy_density(), o, 1e-12, 1);
        ASSERT_EQ(s.states(), n);
        EXPECT_EQ(s.left_out, 0.0);
        double worst = 0.0;
        for (int b = 0; b < n; ++b) {
            const double eb = eband[static_cast<std::size_t>(b)];
            // The state of this band's energy.
            int j = 0;
            for (int q = 1; q < n; ++q)
                if (std::abs(s.energy[static_cast<std::size_t>(q)] - eb) < std::abs(s.energy[static_cast<std::size_t>(j)] - eb)) j = q;
            EXPECT_NEAR(s.energy[static_cast<std::size_t>(j)], eb, 1e-11) << nmsb;
            EXPECT_NEAR(std::abs(form(n, o, s.v.data() + n * j, z.data() + n * b)), 1.0, 1e-9) << nmsb << " band " << b;
            const double f = 1.0 / (std::exp(eb / temp) + 1.0), err = std::abs(s.weight[static_cast<std::size_t>(j)] - f);
            EXPECT_LT(err, 1.1 * std::abs(eb) / (2.0 * std::numbers::pi * std::numbers::pi * temp * nmsb) + 1e-12)
                << nmsb << " band " << b;
            worst = std::max(worst, err);
        }
        EXPECT_LT(worst, 0.2 * last) << nmsb;
        last = worst;
    }
}

}  // namespace
}  // namespace devuzu6
