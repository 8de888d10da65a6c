/*
 * Writes the four corner weights of a partly occupied tetrahedron as polynomials of degree four in
 * a local variable t, where the energy is x = origin + scale t. The small operators combine linear
 * factors into the weights of one energy segment, and the resulting coefficients, lowest power
 * first, can then be evaluated or differentiated at any t.
 */
#include "segment_polynomials.h"

namespace tetrahedra::detail {
namespace {

Poly4 constant(double a) { return {a, 0, 0, 0, 0}; }
// a + b t
Poly4 linear(double a, double b) { return {a, b, 0, 0, 0}; }

Poly4 operator+(const Poly4& p, const Poly4& q) {
    Poly4 r{};
    for (int i = 0; i < 5; ++i) r[i] = p[i] + q[i];
    return r;
}
Poly4 operator-(const Poly4& p, const Poly4& q) {
    Poly4 r{};
    for (int i = 0; i < 5; ++i) r[i] = p[i] - q[i];
    return r;
}
Poly4 operator*(double s, const Poly4& p) {
    Poly4 r{};
    for (int i = 0; i < 5; ++i) r[i] = s * p[i];
    return r;
}
// Products never exceed degree 4 here; higher terms would be dropped.
Poly4 operator*(const Poly4& p, const Poly4& q) {
    Poly4 r{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; i + j < 5; ++j) r[i + j] += p[i] * q[j];
    return r;
}

}  // namespace

// Energies must ascend. Segment 0 runs from e1 to e2, 2 from e3 to e4, any other value means e2 to
// e3. The chosen segment must have nonzero width, or a divisor vanishes; ties elsewhere do no
// harm.
std::array<Poly4, 4> occupation_polynomials(const std::array<double, 4>& e, int segment, double origin,
                                            double scale) {
    // x - e_k in the variable t, kept as (origin - e_k) + scale t so that no
    // large constant cancels.
    auto x_minus = [&](double ek) { return linear(origin - ek, scale); };
    const double e1 = e[0], e2 = e[1], e3 = e[2], e4 = e[3];
    std::array<Poly4, 4> w{};
    if (segment == 0) {
        const Poly4 d2 = (1.0 / (e2 - e1)) * x_minus(e1);
        const Poly4 d3 = (1.0 / (e3 - e1)) * x_minus(e1);
        const Poly4 d4 = (1.0 / (e4 - e1)) * x_minus(e1);
        // The occupied fraction, which the four weights add up to. For energies 0, 1, 2, 4 and x =
        // 0.5 it is 0.5 * 0.25 * 0.125 = 1/64.
        const Poly4 n = d2 * d3 * d4;
        w[0] = n - 0.25 * (n * (d2 + d3 + d4));
        w[1] = 0.25 * (n * d2);
        w[2] = 0.25 * (n * d3);
        w[3] = 0.25 * (n * d4);
    } else if (segment == 2) {
        // g_j = (x - e4) / (e4 - e_j) <= 0
        const Poly4 g1 = (1.0 / (e4 - e1)) * x_minus(e4);
        const Poly4 g2 = (1.0 / (e4 - e2)) * x_minus(e4);
        const Poly4 g3 = (1.0 / (e4 - e3)) * x_minus(e4);
        // Minus the empty fraction, so the weights add up to 1 + i. At x = e4 it is zero and each
        // corner holds 1/4.
        const Poly4 i = g1 * g2 * g3;
        w[3] = i + 0.25 * (i * (g1 + g2 + g3)) + constant(0.25);
        w[0] = 0.25 * (constant(1.0) - g1 * i);
        w[1] = 0.25 * (constant(1.0) - g2 * i);
        w[2] = 0.25 * (constant(1.0) - g3 * i);
    } else {
        // Middle interval: the occupied region is a sum of three simplices;
        // C1..C3 are their volumes over four.
        const Poly4 x1 = x_minus(e1), x2 = x_minus(e2);
        const Poly4 e3x = -1.0 * x_minus(e3), e4x = -1.0 * x_minus(e4);
        // For energies 0, 1, 2, 4 at x = 1, c1 is 1/32 and c2 and c3 vanish; four times their sum
        // is 1/8, the value segment 0 reaches there.
        const Poly4 c1 = (0.25 / ((e4 - e1) * (e3 - e1))) * (x1 * x1);
        const Poly4 c2 = (0.25 / ((e4 - e1) * (e3 - e2) * (e3 - e1))) * (x1 * x2 * e3x);
        const Poly4 c3 = (0.25 / ((e4 - e2) * (e3 - e2) * (e4 - e1))) * (x2 * x2 * e4x);
        const Poly4 c12 = c1 + c2, c23 = c2 + c3, c123 = c1 + c2 + c3;
        // Each simplex gives its c to each of its vertices. The crossing on edge 1-3 belongs to
        // the first two, hence c12, and is split linearly between corners 1 and 3; 1-4 belongs to
        // all three, 2-3 to the last two, 2-4 to the last.
        w[0] = c1 + (1.0 / (e3 - e1)) * (c12 * e3x) + (1.0 / (e4 - e1)) * (c123 * e4x);
        w[1] = c123 + (1.0 / (e3 - e2)) * (c23 * e3x) + (1.0 / (e4 - e2)) * (c3 * e4x);
        w[2] = (1.0 / (e3 - e1)) * (c12 * x1) + (1.0 / (e3 - e2)) * (c23 * x2);
        w[3] = (1.0 / (e4 - e1)) * (c123 * x1) + (1.0 / (e4 - e2)) * (c3 * x2);
    }
    return w;
}

double evaluate(const Poly4& p, double t) { return (((p[4] * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0]; }

// The slope is in t; dividing by scale gives it per unit of energy.
double derivative(const Poly4& p, double t) { return ((4.0 * p[4] * t + 3.0 * p[3]) * t + 2.0 * p[2]) * t + p[1]; }

}  // namespace tetrahedra::detail
