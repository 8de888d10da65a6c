#include "segment_polynomials.h"

namespace tetrahedra::detail {
namespace {

// A polynomial in t cut after degree D.  Its arithmetic is inlined: the
// optics kernel runs it for every piece and frequency.
template <int D>
struct Cut {
    std::array<double, D + 1> c{};
};

template <int D>
[[gnu::always_inline]] inline Cut<D> constant(double a) {
    Cut<D> r;
    r.c[0] = a;
    return r;
}
// a + b t
template <int D>
[[gnu::always_inline]] inline Cut<D> linear(double a, double b) {
    Cut<D> r;
    r.c[0] = a;
    r.c[1] = b;
    return r;
}

template <int D>
[[gnu::always_inline]] inline Cut<D> operator+(const Cut<D>& p, const Cut<D>& q) {
    Cut<D> r;
    for (int i = 0; i <= D; ++i) r.c[i] = p.c[i] + q.c[i];
    return r;
}
template <int D>
[[gnu::always_inline]] inline Cut<D> operator-(const Cut<D>& p, const Cut<D>& q) {
    Cut<D> r;
    for (int i = 0; i <= D; ++i) r.c[i] = p.c[i] - q.c[i];
    return r;
}
template <int D>
[[gnu::always_inline]] inline Cut<D> operator*(double s, const Cut<D>& p) {
    Cut<D> r;
    for (int i = 0; i <= D; ++i) r.c[i] = s * p.c[i];
    return r;
}
// Terms above degree D are dropped; the occupation polynomials never exceed
// degree 4.  Each kept coefficient sums its products in the same order
// whatever D is.
template <int D>
[[gnu::always_inline]] inline Cut<D> operator*(const Cut<D>& p, const Cut<D>& q) {
    Cut<D> r;
    for (int i = 0; i <= D; ++i)
        for (int j = 0; i + j <= D; ++j) r.c[i + j] += p.c[i] * q.c[j];
    return r;
}

template <int D>
std::array<Cut<D>, 4> polynomials(const std::array<double, 4>& e, int segment, double origin, double scale) {
    using Poly = Cut<D>;
    const Poly one = constant<D>(1.0), quarter = constant<D>(0.25);
    // x - e_k in the variable t, kept as (origin - e_k) + scale t so that no
    // large constant cancels.
    auto x_minus = [&](double ek) { return linear<D>(origin - ek, scale); };
    const double e1 = e[0], e2 = e[1], e3 = e[2], e4 = e[3];
    std::array<Poly, 4> w{};
    if (segment == 0) {
        const Poly d2 = (1.0 / (e2 - e1)) * x_minus(e1);
        const Poly d3 = (1.0 / (e3 - e1)) * x_minus(e1);
        const Poly d4 = (1.0 / (e4 - e1)) * x_minus(e1);
        const Poly n = d2 * d3 * d4;
        w[0] = n - 0.25 * (n * (d2 + d3 + d4));
        w[1] = 0.25 * (n * d2);
        w[2] = 0.25 * (n * d3);
        w[3] = 0.25 * (n * d4);
    } else if (segment == 2) {
        // g_j = (x - e4) / (e4 - e_j) <= 0
        const Poly g1 = (1.0 / (e4 - e1)) * x_minus(e4);
        const Poly g2 = (1.0 / (e4 - e2)) * x_minus(e4);
        const Poly g3 = (1.0 / (e4 - e3)) * x_minus(e4);
        const Poly i = g1 * g2 * g3;
        w[3] = i + 0.25 * (i * (g1 + g2 + g3)) + quarter;
        w[0] = 0.25 * (one - g1 * i);
        w[1] = 0.25 * (one - g2 * i);
        w[2] = 0.25 * (one - g3 * i);
    } else {
        // Middle interval: the occupied region is a sum of three simplices;
        // C1..C3 are their volumes over four.
        const Poly x1 = x_minus(e1), x2 = x_minus(e2);
        const Poly e3x = -1.0 * x_minus(e3), e4x = -1.0 * x_minus(e4);
        const Poly c1 = (0.25 / ((e4 - e1) * (e3 - e1))) * (x1 * x1);
        const Poly c2 = (0.25 / ((e4 - e1) * (e3 - e2) * (e3 - e1))) * (x1 * x2 * e3x);
        const Poly c3 = (0.25 / ((e4 - e2) * (e3 - e2) * (e4 - e1))) * (x2 * x2 * e4x);
        const Poly c12 = c1 + c2, c23 = c2 + c3, c123 = c1 + c2 + c3;
        w[0] = c1 + (1.0 / (e3 - e1)) * (c12 * e3x) + (1.0 / (e4 - e1)) * (c123 * e4x);
        w[1] = c123 + (1.0 / (e3 - e2)) * (c23 * e3x) + (1.0 / (e4 - e2)) * (c3 * e4x);
        w[2] = (1.0 / (e3 - e1)) * (c12 * x1) + (1.0 / (e3 - e2)) * (c23 * x2);
        w[3] = (1.0 / (e4 - e1)) * (c123 * x1) + (1.0 / (e4 - e2)) * (c3 * x2);
    }
    return w;
}

}  // namespace

std::array<Poly4, 4> occupation_polynomials(const std::array<double, 4>& e, int segment, double origin,
                                            double scale) {
    const auto w = polynomials<4>(e, segment, origin, scale);
    return {w[0].c, w[1].c, w[2].c, w[3].c};
}

std::array<Poly1, 4> occupation_slopes(const std::array<double, 4>& e, int segment, double origin, double scale) {
    const auto w = polynomials<1>(e, segment, origin, scale);
    return {w[0].c, w[1].c, w[2].c, w[3].c};
}

double evaluate(const Poly4& p, double t) { return (((p[4] * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0]; }

double derivative(const Poly4& p, double t) { return ((4.0 * p[4] * t + 3.0 * p[3]) * t + 2.0 * p[2]) * t + p[1]; }

}  // namespace tetrahedra::detail
