#pragma once
// Small helpers shared by the tests of this folder.

#include "harmonics/lblock.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace harmonics::test {

// A random Hermitian n x n matrix by columns.
inline std::vector<cplx> random_hermitian(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> m(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            const cplx v = i == j ? cplx(u(gen), 0.0) : cplx(u(gen), u(gen));
            m[static_cast<std::size_t>(i + n * j)] = v;
            m[static_cast<std::size_t>(j + n * i)] = std::conj(v);
        }
    return m;
}

inline std::vector<cplx> random_matrix(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> m(count);
    for (auto& v : m) v = cplx(u(gen), u(gen));
    return m;
}

inline double max_diff(const std::vector<cplx>& a, const std::vector<cplx>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Runs f, expects the engine's stop, and returns its message together with
// the lines printed before it.
template <typename F>
std::string stop_message(F&& f, std::string* printed = nullptr) {
    const auto outcome = engine::testing::run_until_stop(std::forward<F>(f));
    if (printed) *printed = outcome.printed;
    return outcome.stopped ? outcome.message : "<no stop>";
}

// Captures what f writes on the engine's output unit.
template <typename F>
std::string captured_output(F&& f) {
    engine::testing::CapturedOutput out;
    f();
    return out.str();
}

}  // namespace harmonics::test

namespace harmonics::test {

// Angular-momentum operators on the spherical spinor basis of moment l
// (index (s-1)(2l+1) + m + l, spin up first), by columns, with the
// Condon-Shortley ladder elements <m+1|L+|m> = sqrt((l-m)(l+m+1)).
struct SpinOrbitalOperators {
    int n;
    std::vector<cplx> lx, ly, lz, sx, sy, sz;
};

inline SpinOrbitalOperators spin_orbital_operators(int l) {
    const int h = 2 * l + 1, n = 2 * h;
    SpinOrbitalOperators o{n, {}, {}, {}, {}, {}, {}};
    for (auto* v : {&o.lx, &o.ly, &o.lz, &o.sx, &o.sy, &o.sz}) v->assign(static_cast<std::size_t>(n) * n, 0.0);
    auto at = [n](std::vector<cplx>& v, int r, int c) -> cplx& { return v[static_cast<std::size_t>(r + n * c)]; };
    const cplx i(0.0, 1.0);
    for (int s = 0; s < 2; ++s)
        for (int m = -l; m <= l; ++m) {
            const int k = s * h + m + l;
            at(o.lz, k, k) = m;
            at(o.sz, k, k) = s == 0 ? 0.5 : -0.5;
            if (m < l) {
                const double lp = std::sqrt(double((l - m) * (l + m + 1)));
                // L+ |m> = lp |m+1>;  Lx = (L+ + L-)/2, Ly = (L+ - L-)/(2i)
                at(o.lx, k + 1, k) += 0.5 * lp;
                at(o.lx, k, k + 1) += 0.5 * lp;
                at(o.ly, k + 1, k) += lp / (2.0 * i);
                at(o.ly, k, k + 1) += -lp / (2.0 * i);
            }
        }
    for (int m = -l; m <= l; ++m) {
        const int up = m + l, dn = h + m + l;
        at(o.sx, up, dn) = 0.5;
        at(o.sx, dn, up) = 0.5;
        at(o.sy, up, dn) = -0.5 * i;
        at(o.sy, dn, up) = 0.5 * i;
    }
    return o;
}

inline std::vector<cplx> matmul(const std::vector<cplx>& a, const std::vector<cplx>& b, int n) {
    std::vector<cplx> c(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                c[static_cast<std::size_t>(i + n * j)] += a[static_cast<std::size_t>(i + n * k)] * b[static_cast<std::size_t>(k + n * j)];
    return c;
}

inline std::vector<cplx> add(const std::vector<cplx>& a, const std::vector<cplx>& b, double fb = 1.0) {
    std::vector<cplx> c(a);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] += fb * b[i];
    return c;
}

// L.S on the spherical spinor basis.
inline std::vector<cplx> spin_orbit(int l) {
    const auto o = spin_orbital_operators(l);
    return add(add(matmul(o.lx, o.sx, o.n), matmul(o.ly, o.sy, o.n)), matmul(o.lz, o.sz, o.n));
}

}  // namespace harmonics::test

namespace harmonics::test {

// exp(A) of a small complex matrix (by columns) by scaling and squaring of
// a Taylor series: an independent route to rotation matrices.
inline std::vector<cplx> expm(const std::vector<cplx>& a, int n) {
    double norm = 0.0;
    for (const auto& v : a) norm = std::max(norm, std::abs(v));
    int squarings = 0;
    while (norm * n > 0.1) {
        norm *= 0.5;
        ++squarings;
    }
    std::vector<cplx> s(a);
    for (auto& v : s) v = std::ldexp(1.0, -squarings) * v;
    std::vector<cplx> result(static_cast<std::size_t>(n) * n, 0.0), term(result);
    for (int i = 0; i < n; ++i) result[static_cast<std::size_t>(i + n * i)] = term[static_cast<std::size_t>(i + n * i)] = 1.0;
    for (int k = 1; k <= 30; ++k) {
        term = matmul(term, s, n);
        for (auto& v : term) v /= double(k);
        result = add(result, term);
    }
    for (int i = 0; i < squarings; ++i) result = matmul(result, result, n);
    return result;
}

// The orbital L_x, L_y, L_z of moment l on Y(l,m), m = -l..l (the spin-up
// corner of the spin-orbital operators).
inline std::array<std::vector<cplx>, 3> orbital_l(int l) {
    const auto o = spin_orbital_operators(l);
    const int n = 2 * l + 1;
    std::array<std::vector<cplx>, 3> out;
    const std::vector<cplx>* src[3] = {&o.lx, &o.ly, &o.lz};
    for (int k = 0; k < 3; ++k) {
        out[k].resize(static_cast<std::size_t>(n) * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) out[k][static_cast<std::size_t>(i + n * j)] = (*src[k])[static_cast<std::size_t>(i + o.n * j)];
    }
    return out;
}

// exp(-i phi n.L) for the unit vector of `axis`.
inline std::vector<cplx> rotation_by_exponential(int l, const double axis[3], double phi) {
    const double r = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const auto L = orbital_l(l);
    const int n = 2 * l + 1;
    std::vector<cplx> gen(static_cast<std::size_t>(n) * n, 0.0);
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < gen.size(); ++i) gen[i] += cplx(0.0, -phi * axis[k] / r) * L[k][i];
    return expm(gen, n);
}

}  // namespace harmonics::test
