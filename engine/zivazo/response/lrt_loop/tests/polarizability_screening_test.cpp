// The screening coefficients against a linear model of the response on the
// polarizability columns: when the band pass answers an input density with
// rho_out = a + Pi v rho_in on the columns (Pi the spin-summed
// polarizability, v the Coulomb kernel), the screened columns are the
// self-consistent ones, (1 - Pi v)^-1 a, from any input; at the fixed point
// the coefficients vanish.  W = v (1 - Pi v)^-1 is formed here by the
// explicit inverse of a 1x1 or 2x2 matrix.

#include "lrt_loop/polarizability_screening.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace lrt_chi {
namespace {

using M2 = std::array<std::array<cplx, 2>, 2>;

M2 inverse(const M2& m, int n) {
    if (n == 1) return {{{1.0 / m[0][0], 0.0}, {0.0, 0.0}}};
    const cplx det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return {{{m[1][1] / det, -m[0][1] / det}, {-m[1][0] / det, m[0][0] / det}}};
}

struct Case {
    int nplz, nspin;
    M2 pi;                      // spin-summed, (row j, column i)
    std::array<double, 2> v;    // kernel per member
    std::array<cplx, 2> a;      // the part of the output the columns do not feed
    std::array<cplx, 2> rho_in;
};

TEST(PolarizabilityScreening, TheScreenedColumnsAreSelfConsistentForALinearResponse) {
    const Case cases[] = {
        {1, 1, {{{-0.032, 0.0}, {}}}, {149.0, 0.0}, {cplx(0.0, 1.42), 0.0}, {cplx(0.0, 0.92), 0.0}},
        {1, 2, {{{-0.032, 0.0}, {}}}, {149.0, 0.0}, {cplx(0.0, 1.42), 0.0}, {cplx(0.1, -0.3), 0.0}},
        // Unequal kernels tell W = v eps^-1 (kernel on the row) from eps^-1 v.
        {2, 1, {{{cplx(-0.030, 0.0), cplx(-0.004, 0.002)}, {cplx(-0.004, -0.002), cplx(-0.011, 0.0)}}},
         {149.0, 37.0}, {cplx(0.2, 1.0), cplx(-0.4, 0.3)}, {cplx(1.0, 0.0), cplx(0.0, -2.0)}},
        {2, 2, {{{cplx(-0.030, 0.0), cplx(-0.004, 0.002)}, {cplx(-0.004, -0.002), cplx(-0.011, 0.0)}}},
         {149.0, 37.0}, {cplx(0.2, 1.0), cplx(-0.4, 0.3)}, {cplx(1.0, 0.0), cplx(0.0, -2.0)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.nplz) + " members, " + std::to_string(k.nspin) + " spins");
        const int n = k.nplz, ns = k.nspin;
        M2 eps{};
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) eps[j][i] = (i == j ? 1.0 : 0.0) - k.pi[j][i] * k.v[i];
        const M2 epsinv = inverse(eps, n);
        PolarizabilityScreening s;
        s.nplz = n;
        s.gcol.assign(static_cast<std::size_t>(n), 0);
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) s.scrw.push_back(k.v[r] * epsinv[r][c]);
        // Two spins share the charge unevenly; their sum is the charge.
        const double share[2] = {ns == 1 ? 1.0 : 0.3, 0.7};
        for (int sp = 0; sp < ns; ++sp)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) s.plzmat.push_back(share[sp] * k.pi[j][i]);
        // The fixed point (1 - Pi v)^-1 a.
        std::array<cplx, 2> fixed{};
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) fixed[j] += epsinv[j][i] * k.a[i];

        auto columns = [&](const std::array<cplx, 2>& in) {
            std::vector<cplx> out(static_cast<std::size_t>(n * ns)), inc(out.size());
            for (int sp = 0; sp < ns; ++sp)
                for (int j = 0; j < n; ++j) {
                    cplx x = k.a[j];
                    for (int i = 0; i < n; ++i) x += k.pi[j][i] * k.v[i] * in[i];
                    out[static_cast<std::size_t>(j + n * sp)] = share[sp] * x;
                    inc[static_cast<std::size_t>(j + n * sp)] = share[sp] * in[j];
                }
            return std::pair{out, inc};
        };
        auto total = [&](const std::vector<cplx>& c, int j) {
            return static_cast<double>(ns) / 2.0 * (c[static_cast<std::size_t>(j)] + c[static_cast<std::size_t>(j + n * (ns - 1))]);
        };

        const auto [out, in] = columns(k.rho_in);
        const std::vector<cplx> w = screening_coefficients(s, ns, out, in);
        const std::vector<cplx> screened = expected_columns(s, ns, out, w);
        for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(total(screened, j) - fixed[j]), 1e-12 * std::abs(fixed[j])) << j;

        const auto [out_fixed, in_fixed] = columns(fixed);
        for (cplx x : screening_coefficients(s, ns, out_fixed, in_fixed)) EXPECT_LT(std::abs(x), 1e-12);
    }
}

}  // namespace
}  // namespace lrt_chi
