/*
 * Transforms one l block of a set of spin components in place when the spin axis changes from ax1
 * to ax2. The components are packed into a 2x2 matrix P, conjugated by a matrix V made from the
 * polar angles of both axes, and unpacked again. Doing this once for unit inputs gives a 4x4
 * matrix T, which is then applied to each (m1,m2) entry of the block.
 */
#include "harmonics/spin_axis.h"

#include "harmonics/rotation_blocks.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace harmonics {

namespace {

using Mat2 = std::array<cplx, 4>;  // by rows here: (1,1), (1,2), (2,1), (2,2)

// Must stay the exact inverse of components(): M1 and M2 are the diagonal, and M3 = -sqrt(2)
// P(1,2), M4 = sqrt(2) P(2,1).
Mat2 spin_matrix(const std::array<cplx, 4>& m) {  // components M1..M4 -> P
    const double r = 1.0 / std::sqrt(2.0);
    return {m[0], -m[2] * r, m[3] * r, m[1]};
}

std::array<cplx, 4> components(const Mat2& p) {  // P -> M1..M4
    const double s2 = std::sqrt(2.0);
    return {p[0], p[3], -s2 * p[1], s2 * p[2]};
}

Mat2 conjugate_by(const Mat2& v, const Mat2& p) {  // V P V^H
    Mat2 vp{}, out{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) vp[2 * i + j] += v[2 * i + k] * p[2 * k + j];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) out[2 * i + j] += vp[2 * i + k] * std::conj(v[2 * j + k]);
    return out;
}

}  // namespace

void LIB_LBLKTRANS(std::span<cplx> amat, int l, int nlm, int nsp, int nsc, std::span<const double, 3> ax1,
                   std::span<const double, 3> ax2) {
    // The set is left untouched when there is no spin index of size 2, when either axis is
    // practically zero and so has no direction, or when both axes agree within 1e-5. The argument
    // checks come after these exits, so such calls never throw.
    if (nsp != 2 && nsc != 2) return;
    auto small = [](std::span<const double, 3> a) { return std::abs(a[0]) + std::abs(a[1]) + std::abs(a[2]) <= 1e-5; };
    if (small(ax1) || small(ax2)) return;
    if (std::abs(ax1[0] - ax2[0]) <= 1e-5 && std::abs(ax1[1] - ax2[1]) <= 1e-5 && std::abs(ax1[2] - ax2[2]) <= 1e-5) return;
    if (nsp < 1 || nsp > 2 || nsc < 1 || nsc > 2 || nlm < lblock_length(l) || amat.size() < spin_set_length(nlm, nsc))
        throw std::invalid_argument("LIB_LBLKTRANS: counts do not fit the set");

    double t1 = 0.0, p1 = 0.0, t2 = 0.0, p2 = 0.0;
    LIB_POLANG(ax1, t1, p1);
    LIB_POLANG(ax2, t2, p2);
    const cplx I(0.0, 1.0);
    const double c = std::cos(0.5 * (t2 - t1)), s = std::sin(0.5 * (t2 - t1));
    const Mat2 v = {c * std::exp(I * (0.5 * (p1 - p2))), -s * std::exp(I * (0.5 * (p1 + p2))),
                    s * std::exp(-I * (0.5 * (p1 + p2))), c * std::exp(-I * (0.5 * (p1 - p2)))};

    // T(q, q'): the coefficient of old component q' in new component q.
    std::array<std::array<cplx, 4>, 4> t{};
    // V P V^H is linear in P, so sending unit component qp through it yields column qp of T.
    for (int qp = 0; qp < 4; ++qp) {
        std::array<cplx, 4> e{};
        e[static_cast<std::size_t>(qp)] = 1.0;
        const auto out = components(conjugate_by(v, spin_matrix(e)));
        for (int q = 0; q < 4; ++q) t[static_cast<std::size_t>(q)][static_cast<std::size_t>(qp)] = out[static_cast<std::size_t>(q)];
    }

    // Either 2 or 4 components are stored; with 2, only the upper left 2x2 part of T is used. For
    // nsp=2, q=3 means s=1, k=2.
    const int nq = nsp * nsc;  // stored components q = s + nsp(k-1)
    auto where = [&](int e, int q) {  // q 1-based
        const int s = (q - 1) % nsp + 1, k = (q - 1) / nsp + 1;
        return spin_set_index(nlm, e, s, k);
    };
    for (int m1 = -l; m1 <= l; ++m1)
        for (int m2 = -l; m2 <= l; ++m2) {
            const int e = lblock_index(l, m1, m2);
            // Each new component needs all old ones, so they are copied before the first is
            // overwritten.
            std::array<cplx, 4> old{};
            for (int q = 1; q <= nq; ++q) old[static_cast<std::size_t>(q - 1)] = amat[where(e, q)];
            for (int q = 1; q <= nq; ++q) {
                cplx sum = 0.0;
                for (int qp = 1; qp <= nq; ++qp) sum += t[static_cast<std::size_t>(q - 1)][static_cast<std::size_t>(qp - 1)] * old[static_cast<std::size_t>(qp - 1)];
                amat[where(e, q)] = sum;
            }
        }
}

}  // namespace harmonics
