#pragma once
// The s-p tight-binding model with spin-orbit coupling that the tests of
// the Green-function task with spin-orbit blocks share: one atom on a
// simple cubic lattice, its s and p orbitals on the complex harmonics.

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

namespace devuzu6::dmft_test {

using cplx = std::complex<double>;
inline std::size_t sp_at(int i) { return static_cast<std::size_t>(i); }

// l.s of the p shell on the complex harmonics m = -1..1 (Condon-Shortley),
// spin-orbital index (m + 1) + 3 (spin - 1).
inline cplx ls(int m1, int s1, int m2, int s2) {
    if (s1 == s2) return m1 == m2 ? 0.5 * m1 * (s1 == 1 ? 1.0 : -1.0) : 0.0;
    // l+ s- couples (m, up) with (m + 1, down).
    const int mu = s1 == 1 ? m1 : m2, md = s1 == 1 ? m2 : m1;
    return md == mu + 1 ? 0.5 * std::sqrt((1.0 - mu) * (2.0 + mu)) : 0.0;
}

// The s-p model: nearest-neighbour s-s, s-p and p-p (sigma and pi) hopping,
// next-nearest p-p hopping along the face diagonals, lambda l.s on p and
// an exchange field b.sigma on every orbital; without hopping the
// levels es and ep of the atom.  Orbitals o = 0 (s), 1..3 (p, m = o - 2),
// spin s; written on the Cartesian p orbitals and taken to the complex
// harmonics with Y(1,+-1) = -+(x +- i y)/sqrt 2.
struct SpModel {
    static constexpr double es = -0.3, ep = 0.2;
    double lambda = 0.0;
    std::array<double, 3> b{};
    bool hopping = true;
    // A crystal field t |n><n| on the p orbital along n = (1, 1, 1)/sqrt 3.
    double trigonal = 0.0;
    std::array<cplx, 64> h(const std::array<double, 3>& k) const {
        const double f = hopping ? 1.0 : 0.0, tp = 2 * std::numbers::pi;
        const double ss = -0.08 * f, sp = 0.06 * f, pps = 0.09 * f, ppp = -0.03 * f, pp2 = 0.02 * f;
        std::array<double, 3> c, s;
        for (int i = 0; i < 3; ++i) c[sp_at(i)] = std::cos(tp * k[sp_at(i)]), s[sp_at(i)] = std::sin(tp * k[sp_at(i)]);
        cplx hc[4][4] = {};
        hc[0][0] = es + 2 * ss * (c[0] + c[1] + c[2]);
        for (int a = 0; a < 3; ++a) {
            hc[0][a + 1] = cplx(0.0, 2 * sp * s[sp_at(a)]);
            hc[a + 1][0] = std::conj(hc[0][a + 1]);
            hc[a + 1][a + 1] = ep + 2 * pps * c[sp_at(a)] + 2 * ppp * (c[0] + c[1] + c[2] - c[sp_at(a)]);
            for (int b = 0; b < 3; ++b)
                if (b != a) hc[a + 1][b + 1] = -4 * pp2 * s[sp_at(a)] * s[sp_at(b)];
        }
        if (trigonal != 0.0)
            for (int a = 0; a < 3; ++a)
                for (int c2 = 0; c2 < 3; ++c2) hc[a + 1][c2 + 1] += trigonal / 3.0;
        // T(cartesian, m) for m = -1, 0, 1.
        const double r = 1 / std::sqrt(2.0);
        const cplx T[3][3] = {{r, 0.0, -r}, {cplx(0, -r), 0.0, cplx(0, -r)}, {0.0, 1.0, 0.0}};
        cplx ho[4][4] = {};
        ho[0][0] = hc[0][0];
        for (int m = 0; m < 3; ++m)
            for (int a = 0; a < 3; ++a) {
                ho[0][m + 1] += hc[0][a + 1] * T[a][m];
                ho[m + 1][0] += std::conj(T[a][m]) * hc[a + 1][0];
                for (int n = 0; n < 3; ++n)
                    for (int b = 0; b < 3; ++b) ho[m + 1][n + 1] += std::conj(T[a][m]) * hc[a + 1][b + 1] * T[b][n];
            }
        std::array<cplx, 64> out{};
        auto el = [&out](int o1, int s1, int o2, int s2) -> cplx& { return out[sp_at(o1 + 4 * (s1 - 1) + 8 * (o2 + 4 * (s2 - 1)))]; };
        for (int s1 = 1; s1 <= 2; ++s1)
            for (int o1 = 0; o1 < 4; ++o1) {
                for (int o2 = 0; o2 < 4; ++o2) el(o1, s1, o2, s1) += ho[o1][o2];
                // b.sigma: (bz, bx - i by; bx + i by, -bz).
                el(o1, s1, o1, s1) += s1 == 1 ? b[2] : -b[2];
                el(o1, s1, o1, 3 - s1) += cplx(b[0], s1 == 1 ? -b[1] : b[1]);
                for (int s2 = 1; s2 <= 2; ++s2)
                    for (int o2 = 1; o2 < 4; ++o2)
                        if (o1 > 0) el(o1, s1, o2, s2) += lambda * ls(o1 - 2, s1, o2 - 2, s2);
            }
        return out;
    }
};

}  // namespace devuzu6::dmft_test
