/*
 * Integrates functions of the energy over the part of a tetrahedron picked out by one or two level
 * conditions. The cut splits that part into smaller tetrahedra, a kernel gives each piece a block
 * of four integrals, and the block is carried back to the parent's corners through the linear
 * coordinates of the piece's points. Contributions of the pieces add up, so a cut without pieces
 * leaves zeros.
 */
#include "tetrahedra/flex_kernels.h"

#include "tetrahedra/tetra_cuts.h"

namespace tetrahedra {
namespace {

using X4 = std::array<double, 4>;

// One condition only: the second energies sit below their level everywhere.
TetraCut single_cut(const X4& e, double mu, double v, int side) {
    const X4 below{mu - 0.1, mu - 0.1, mu - 0.1, mu - 0.1};
    return TTR_CUT2(e, mu, below, mu, v, side, 1);
}

// A point stores the coordinates of corners 1 to 3 and corner 0 takes the rest: (0.2, 0.3, 0.1)
// gives corner 0 the value 0.4.
double lambda(const Point3& p, int n) { return n == 0 ? 1.0 - p[0] - p[1] - p[2] : p[n - 1]; }

// Weight of parent corner j from a piece's block (I1..I4):
// lambda_j(P1) I1 + sum_m (lambda_j(Pm) - lambda_j(P1)) Im.
std::array<double, 4> mapping(const TetraCut& c, int q, int j) {
    const auto& pc = c.pieces[q];
    const double l1 = lambda(c.points[pc[0]], j);
    return {l1, lambda(c.points[pc[1]], j) - l1, lambda(c.points[pc[2]], j) - l1, lambda(c.points[pc[3]], j) - l1};
}

void add_block(const TetraCut& c, int q, const Block& b, std::array<double, 4>& out) {
    // The four lambdas sum to 1, so over j the factors k sum to 1, 0, 0, 0: the corners together
    // receive exactly b[0].
    for (int j = 0; j < 4; ++j) {
        const auto k = mapping(c, q, j);
        out[j] += k[0] * b[0] + k[1] * b[1] + k[2] * b[2] + k[3] * b[3];
    }
}

// The integrand's variable c - E at the piece's points.
X4 values_at(const TetraCut& c, int q, const X4& e, double shift) {
    X4 x{};
    for (int m = 0; m < 4; ++m) {
        const auto& p = c.points[c.pieces[q][m]];
        // Linear interpolation of shift - E: for e = {1, 2, 3, 4}, shift 2.5 and point (0.5, 0, 0)
        // this is 1.5 - 0.5 = 1.
        x[m] = (shift - e[0]) + (e[0] - e[1]) * p[0] + (e[0] - e[2]) * p[1] + (e[0] - e[3]) * p[2];
    }
    return x;
}

}  // namespace

std::vector<std::vector<Block>> TTR_FLXBINS(const X4& x, double v, std::span<const double> w, int n, int m) {
    std::vector<std::vector<Block>> t;
    // Bin i runs from w[i] to w[i + 1], so w must hold n + 1 edges.
    for (int i = 0; i < n; ++i) t.push_back(TTR_BINMOM(x, v, w[i], w[i + 1], m));
    return t;
}

FlexBinWeights TTR_FLX1(const X4& e, double mu, double q, std::span<const double> w, int n, double v, int m) {
    FlexBinWeights out;
    out.m = m;
    out.n = n;
    out.values.assign(static_cast<std::size_t>(4 * 2 * (m + 1) * (n + 1)), 0.0);
    for (int region = 0; region < 2; ++region) {
        const TetraCut c = single_cut(e, mu, v, region == 0 ? 1 : 0);
        for (int p = 0; p < c.npieces; ++p) {
            const auto t = TTR_FLXBINS(values_at(c, p, e, q), c.volumes[p], w, n, m);
            // The mapping depends on the piece alone, so it is built once and reused for every bin
            // and power.
            std::array<std::array<double, 4>, 4> k{};
            for (int j = 0; j < 4; ++j) k[j] = mapping(c, p, j);
            for (int i = 0; i < n; ++i)
                for (int power = 0; power <= m; ++power) {
                    const Block& b = t[i][power];
                    for (int j = 0; j < 4; ++j)
                        out.at(j, region, power, i) += k[j][0] * b[0] + k[j][1] * b[1] + k[j][2] * b[2] + k[j][3] * b[3];
                }
        }
    }
    return out;
}

std::array<double, 4> TTR_FLX2(const X4& e, double mu, double w, double v) {
    std::array<double, 4> out{};
    const TetraCut c = single_cut(e, mu, v, w <= 0.0 ? 0 : 1);
    for (int q = 0; q < c.npieces; ++q) {
        Block a, b;
        TTR_RESWGT(values_at(c, q, e, mu + w), c.volumes[q], a, b);
        add_block(c, q, b, out);
    }
    return out;
}

std::array<double, 4> TTR_FLX3(const X4& e, double mu, double mu_w, double v) {
    std::array<double, 4> out{};
    // The sides swap with the order of the levels so that the region kept is the window between
    // them: mu = 0.5 with mu_w = 0.2 takes (1, 0), mu_w = 0.8 takes (0, 1).
    const TetraCut c = mu_w <= mu ? TTR_CUT2(e, mu, e, mu_w, v, 1, 0) : TTR_CUT2(e, mu, e, mu_w, v, 0, 1);
    // With the equal-weight block, corner j gains the piece's volume times the mean of lambda_j
    // over its four points.
    for (int q = 0; q < c.npieces; ++q) add_block(c, q, TTR_EQWGT(c.volumes[q]), out);
    return out;
}

}  // namespace tetrahedra
