#include "tetrahedra/tetra_cuts.h"

#include "hyper_dual.h"
#include "tetrahedra/complex_resolvent.h"
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/single_kernels.h"

#include "numkernels/simplex.h"

#include <algorithm>
#include <cmath>

namespace tetrahedra {
namespace {

using detail::HyperDual;
using detail::value;
using X4 = std::array<double, 4>;

template <class T>
using P3 = std::array<T, 3>;

// A cut in a number type T: plain values or values with derivatives.
template <class T>
struct Cut {
    int npoints = 0, npieces = 0;
    std::array<P3<T>, 18> points{};
    std::array<std::array<int, 4>, 9> pieces{};
    std::array<T, 9> volumes{};
};

template <class T>
P3<T> corner_point(int c) {
    P3<T> p{T(0.0), T(0.0), T(0.0)};
    if (c > 0) p[c - 1] = T(1.0);
    return p;
}

template <class T>
T volume_share(const P3<T>& a, const P3<T>& b, const P3<T>& c, const P3<T>& d) {
    P3<T> u{}, w{}, z{};
    for (int k = 0; k < 3; ++k) {
        u[k] = b[k] - a[k];
        w[k] = c[k] - a[k];
        z[k] = d[k] - a[k];
    }
    const T det = u[0] * (w[1] * z[2] - w[2] * z[1]) - u[1] * (w[0] * z[2] - w[2] * z[0]) +
                  u[2] * (w[0] * z[1] - w[1] * z[0]);
    return value(det) < 0.0 ? -det : det;
}

// Cut of the tetrahedron spanned by the points `corner` (coordinates with
// respect to the outer tetrahedron) with values e: appended to `out`.
template <class T>
void cut_one(const std::array<T, 4>& e, const std::array<P3<T>, 4>& corner, T v, T level, int side, Cut<T>& out,
             double min_volume) {
    // Corners in order of value (ascending on side 1, descending on side 0),
    // equal values in corner order: an insertion sort of four, which needs
    // no buffer.
    const std::array<double, 4> key{value(e[0]), value(e[1]), value(e[2]), value(e[3])};
    auto before = [&](int a, int b) { return side == 1 ? key[a] < key[b] : key[a] > key[b]; };
    std::array<int, 4> o{0, 1, 2, 3};
    for (int i = 1; i < 4; ++i) {
        const int t = o[i];
        int j = i;
        for (; j > 0 && before(t, o[j - 1]); --j) o[j] = o[j - 1];
        o[j] = t;
    }
    int kept = 0;
    for (int k = 0; k < 4; ++k) {
        const double s = value(e[o[k]]);
        if (side == 1 ? s < value(level) : s > value(level)) ++kept;
    }
    if (kept == 0) return;
    const int base = out.npoints;
    auto add_corner = [&](int k) { out.points[out.npoints++] = corner[o[k]]; };
    auto add_edge = [&](int i, int j) {
        const T f = (level - e[o[i]]) / (e[o[j]] - e[o[i]]);
        P3<T> p{};
        for (int d = 0; d < 3; ++d) p[d] = corner[o[i]][d] + f * (corner[o[j]][d] - corner[o[i]][d]);
        out.points[out.npoints++] = p;
    };
    // Pieces as local point numbers 0..5.
    std::array<std::array<int, 4>, 3> local{};
    int npieces = 0;
    if (kept == 1) {
        add_corner(0);
        add_edge(0, 1);
        add_edge(0, 2);
        add_edge(0, 3);
        local[npieces++] = {0, 1, 2, 3};
    } else if (kept == 2) {
        // Prism o1, P13, P14 | o2, P23, P24.
        add_corner(0);
        add_edge(0, 2);
        add_edge(0, 3);
        add_corner(1);
        add_edge(1, 2);
        add_edge(1, 3);
        local[npieces++] = {0, 1, 2, 3};
        local[npieces++] = {1, 2, 3, 4};
        local[npieces++] = {2, 3, 4, 5};
    } else if (kept == 3) {
        // Prism o1, o2, o3 | P14, P24, P34.
        add_corner(0);
        add_corner(1);
        add_corner(2);
        add_edge(0, 3);
        add_edge(1, 3);
        add_edge(2, 3);
        local[npieces++] = {0, 1, 2, 3};
        local[npieces++] = {1, 2, 3, 4};
        local[npieces++] = {2, 3, 4, 5};
    } else {
        for (int k = 0; k < 4; ++k) out.points[out.npoints++] = corner[k];
        local[npieces++] = {0, 1, 2, 3};
    }
    // The outer volume scales the share of the piece within this tetrahedron.
    // A flat tetrahedron (a piece of an earlier cut whose corners met where
    // a value equals the level) holds nothing.
    const T whole = volume_share(corner[0], corner[1], corner[2], corner[3]);
    if (value(whole) == 0.0) return;
    for (int q = 0; q < npieces; ++q) {
        const auto& l = local[q];
        const T share = volume_share(out.points[base + l[0]], out.points[base + l[1]], out.points[base + l[2]],
                                     out.points[base + l[3]]) /
                        whole;
        const T vol = v * share;
        if (std::fabs(value(vol)) < min_volume) continue;
        out.pieces[out.npieces] = {base + l[0], base + l[1], base + l[2], base + l[3]};
        out.volumes[out.npieces++] = vol;
    }
}

template <class T>
std::array<P3<T>, 4> unit_corners() {
    return {corner_point<T>(0), corner_point<T>(1), corner_point<T>(2), corner_point<T>(3)};
}

template <class T>
T interpolate(const std::array<T, 4>& e, const P3<T>& p) {
    return e[0] + (e[1] - e[0]) * p[0] + (e[2] - e[0]) * p[1] + (e[3] - e[0]) * p[2];
}

template <class T>
Cut<T> cut_two(const std::array<T, 4>& e1, T l1, const std::array<T, 4>& e2, T l2, T v, int s1, int s2,
               double min_volume) {
    Cut<T> first;
    cut_one(e1, unit_corners<T>(), v, l1, s1, first, 0.0);
    Cut<T> out;
    for (int q = 0; q < first.npieces; ++q) {
        std::array<P3<T>, 4> corner{};
        std::array<T, 4> values{};
        for (int m = 0; m < 4; ++m) {
            corner[m] = first.points[first.pieces[q][m]];
            values[m] = interpolate(e2, corner[m]);
        }
        // Cutting in outer coordinates directly: the piece's corners carry
        // their outer coordinates, and the volume share is taken within it.
        cut_one(values, corner, first.volumes[q], l2, s2, out, min_volume);
    }
    return out;
}

TetraCut plain(const Cut<double>& c) {
    TetraCut t;
    t.npoints = c.npoints;
    t.npieces = c.npieces;
    t.points = c.points;
    t.pieces = c.pieces;
    t.volumes = c.volumes;
    return t;
}

X4 snapped(X4 e, double tol) {
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& p : kPairs)
        if (std::fabs(e[p[0]] - e[p[1]]) <= tol) e[p[1]] = e[p[0]];
    return e;
}

CutWithMixedDerivatives split(const Cut<HyperDual>& c) {
    CutWithMixedDerivatives r;
    r.cut.npoints = c.npoints;
    r.cut.npieces = c.npieces;
    r.cut.pieces = c.pieces;
    for (int q = 0; q < c.npieces; ++q) {
        r.cut.volumes[q] = c.volumes[q].v;
        r.dvol_l[q] = c.volumes[q].l;
        r.dvol_p[q] = c.volumes[q].p;
        r.dvol_lp[q] = c.volumes[q].lp;
    }
    for (int i = 0; i < c.npoints; ++i)
        for (int d = 0; d < 3; ++d) {
            r.cut.points[i][d] = c.points[i][d].v;
            r.dpt_l[i][d] = c.points[i][d].l;
            r.dpt_p[i][d] = c.points[i][d].p;
            r.dpt_lp[i][d] = c.points[i][d].lp;
        }
    return r;
}

// lambda_n of a point given as (lambda2, lambda3, lambda4).
double lambda(const Point3& p, int n) { return n == 0 ? 1.0 - p[0] - p[1] - p[2] : p[n - 1]; }

// Adds a piece's corner-weight block (I, W2, W3, W4) to the four corners.
void carry_block(const TetraCut& c, int q, const Block& b, std::array<double, 4>& w) {
    const auto& pc = c.pieces[q];
    for (int n = 0; n < 4; ++n) {
        const double l1 = lambda(c.points[pc[0]], n);
        double add = l1 * b[0];
        for (int m = 1; m < 4; ++m) add += (lambda(c.points[pc[m]], n) - l1) * b[m];
        w[n] += add;
    }
}

// Adds per-piece-corner weights to the four corners.
void carry_corners(const TetraCut& c, int q, const std::array<double, 4>& pw, std::array<double, 4>& w) {
    for (int n = 0; n < 4; ++n)
        for (int m = 0; m < 4; ++m) w[n] += lambda(c.points[c.pieces[q][m]], n) * pw[m];
}

std::array<double, 4> piece_values(const TetraCut& c, int q, const X4& x) {
    std::array<double, 4> r{};
    for (int m = 0; m < 4; ++m) r[m] = interpolate(x, c.points[c.pieces[q][m]]);
    return r;
}

}  // namespace

TetraCut TTR_CUT1(const X4& e, double v, double level, int side) {
    Cut<double> c;
    cut_one(e, unit_corners<double>(), v, level, side, c, 0.0);
    return plain(c);
}

TetraCut TTR_CUT2(const X4& e1, double l1, const X4& e2, double l2, double v, int s1, int s2) {
    return plain(cut_two(e1, l1, e2, l2, v, s1, s2, 1e-8));
}

CutWithDerivative TTR_CHI3(const X4& e, double v, double level, int side) {
    const X4 s = snapped(e, 1e-8);
    Cut<HyperDual> c;
    cut_one(std::array<HyperDual, 4>{s[0], s[1], s[2], s[3]}, unit_corners<HyperDual>(), HyperDual(v),
            HyperDual(level, 1.0, 0.0), side, c, 0.0);
    const auto full = split(c);
    CutWithDerivative r;
    r.cut = full.cut;
    r.dvolumes = full.dvol_l;
    r.dpoints = full.dpt_l;
    return r;
}

CutWithMixedDerivatives TTR_CHI2(const X4& e, double level, const X4& de, double v, int side) {
    const X4 s = snapped(e, 1e-8);
    std::array<HyperDual, 4> h{};
    for (int n = 0; n < 4; ++n) h[n] = HyperDual(s[n], 0.0, de[n]);
    Cut<HyperDual> c;
    cut_one(h, unit_corners<HyperDual>(), HyperDual(v), HyperDual(level, 1.0, 0.0), side, c, 0.0);
    return split(c);
}

CutWithMixedDerivatives TTR_CHICUT2(const X4& e1, const X4& e2, double mu) {
    const X4 s1 = snapped(e1, 1e-8);
    std::array<HyperDual, 4> h1{}, h2{};
    for (int n = 0; n < 4; ++n) {
        h1[n] = s1[n];
        h2[n] = e2[n];
    }
    // mu1 is the outer level P, mu2 the level L of the second cut.
    return split(cut_two(h1, HyperDual(mu, 0.0, 1.0), h2, HyperDual(mu, 1.0, 0.0), HyperDual(1.0), 1, 1, 0.0));
}

std::array<double, 4> TTR_CHI1(const X4& e1, const X4& e2, double mu, double v) {
    // Both deltas together hold the line where the planes E1 = mu and
    // E2 = E1 meet; in the coordinates p = (lambda2, lambda3, lambda4) of a
    // tetrahedron of volume 1/6 the weight is 6 v times the integral of
    // lambda_n along that line divided by |grad E1 x grad (E2 - E1)|.  With
    // the line written p0 + t u, u the cross product, that is 6 v times the
    // span in t times the mean of lambda_n over the span.
    //
    // The line can lie in a face of the tetrahedron: the bands are equal on
    // the face, as whenever their crossing runs along a mesh plane.  The
    // delta of E2 - E1 then sits on the boundary, and the tetrahedron beyond
    // the face holds the same line.  Split apart by any small amount, the
    // line moves into one of the two and out of the other; the limit is the
    // mean, half the line in each, so the line is counted once over the mesh.
    // Values within rounding of each other are taken equal, so the face is
    // found when the corners are equal to within the last digits.
    constexpr double kSame = kDoubleDeltaSame, kOnFace = 1e-10;
    X4 f{}, d{};
    for (int n = 0; n < 4; ++n) {
        f[n] = e1[n] - mu;
        d[n] = e2[n] - e1[n];
        if (std::fabs(f[n]) <= kSame) f[n] = 0.0;
        if (std::fabs(d[n]) <= kSame) d[n] = 0.0;
    }
    const P3<double> a{f[1] - f[0], f[2] - f[0], f[3] - f[0]}, b{d[1] - d[0], d[2] - d[0], d[3] - d[0]};
    const P3<double> u{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2], uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    std::array<double, 4> w{};
    // Bands equal at every corner (a band with itself at q = 0, the two spin
    // channels of an unpolarised band) are equal all through the
    // tetrahedron and have no line: both deltas fall on the same surface,
    // and the mixed derivative of the doubly cut volume is a delta in the
    // difference of the two levels, which the cut derivatives turn into a
    // rounding divided by zero (values of 1e15 and of either sign).  The
    // weight stands for the w -> 0 limit of (f1 - f2) delta(w + E1 - E2) / w,
    // and f1 = f2 everywhere here: no weight.
    if (d == X4{}) return w;
    // Parallel planes (a band shifted rigidly) never meet.
    if (uu <= 1e-24 * aa * bb || uu == 0.0) return w;
    // The point of the line nearest the origin: p0 = alpha a + beta b with
    // a.p0 = -f0 and b.p0 = -d0.  The Gram determinant aa bb - ab^2 is
    // |a x b|^2: taken as the difference, nearly parallel planes cancel it
    // to 0 or below, and the point (and every weight after it) became NaN.
    const double det = uu;
    const double alpha = (-f[0] * bb + d[0] * ab) / det, beta = (-d[0] * aa + f[0] * ab) / det;
    P3<double> p0{};
    for (int k = 0; k < 3; ++k) p0[k] = alpha * a[k] + beta * b[k];
    // lambda_n along the line: l0[n] + t c[n].
    const X4 l0{1.0 - p0[0] - p0[1] - p0[2], p0[0], p0[1], p0[2]};
    const X4 c{-(u[0] + u[1] + u[2]), u[0], u[1], u[2]};
    const double norm = std::sqrt(uu);
    double t0 = -HUGE_VAL, t1 = HUGE_VAL, share = 1.0;
    for (int n = 0; n < 4; ++n) {
        if (std::fabs(c[n]) <= kOnFace * norm) {
            // Along face n: off it, inside or outside as a whole.
            if (l0[n] < -kOnFace) return w;
            if (l0[n] <= kOnFace) share *= 0.5;
            continue;
        }
        const double t = -l0[n] / c[n];
        if (c[n] > 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (!(t1 > t0)) return w;
    const double span = 6.0 * v * share * (t1 - t0), tm = 0.5 * (t0 + t1);
    for (int n = 0; n < 4; ++n) w[n] = span * std::max(0.0, l0[n] + tm * c[n]);
    return w;
}

bool bands_may_cross(const X4& e1, const X4& e2) {
    bool below = false, above = false;
    for (int n = 0; n < 4; ++n) {
        const double d = e1[n] - e2[n];
        below = below || d <= kDoubleDeltaSame;
        above = above || d >= -kDoubleDeltaSame;
    }
    return below && above;
}

bool bands_meet_in_window(const X4& e1, const X4& e2, double width) {
    const double half = 0.5 * width + kDoubleDeltaSame;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int n = 0; n < 4; ++n) {
        lo = std::min(lo, e2[n] - e1[n]);
        hi = std::max(hi, e2[n] - e1[n]);
    }
    return lo <= half && hi >= -half;
}

X4 double_delta_in_window(const X4& e1, const X4& e2, double mu, double v, double width) {
    X4 w{};
    if (!(width > 0.0)) return w;
    // The polygon where E1 = mu, its corners as barycentric points; a corner
    // on the level counts as above it, so that a face on the level belongs
    // to the one tetrahedron of the two that lies below it.
    X4 f{};
    int below = 0;
    for (int n = 0; n < 4; ++n) {
        f[n] = e1[n] - mu;
        if (std::fabs(f[n]) <= kDoubleDeltaSame) f[n] = 0.0;
        below += f[n] < 0.0;
    }
    if (below == 0 || below == 4) return w;
    auto on_edge = [&f](int i, int j) {
        const double t = f[i] / (f[i] - f[j]);
        X4 p{};
        p[i] = 1.0 - t;
        p[j] += t;
        return p;
    };
    std::array<X4, 8> poly{};
    int np = 0;
    if (below == 2) {
        std::array<int, 2> b{}, a{};
        int nb = 0, na = 0;
        for (int n = 0; n < 4; ++n) (f[n] < 0.0 ? b[nb++] : a[na++]) = n;
        poly[np++] = on_edge(b[0], a[0]);
        poly[np++] = on_edge(b[0], a[1]);
        poly[np++] = on_edge(b[1], a[1]);
        poly[np++] = on_edge(b[1], a[0]);
    } else {
        int lone = 0;
        for (int n = 0; n < 4; ++n)
            if ((f[n] < 0.0) == (below == 1)) lone = n;
        for (int n = 0; n < 4; ++n)
            if (n != lone) poly[np++] = on_edge(lone, n);
    }
    // Keep the part where s * (E2 - level) <= 0 (Sutherland-Hodgman; the
    // polygon is convex and stays so).
    auto clip = [&e2](std::array<X4, 8>& pts, int& count, double level, double s) {
        std::array<X4, 8> out{};
        int m = 0;
        auto value = [&](const X4& p) { return s * (p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2] + p[3] * e2[3] - level); };
        for (int k = 0; k < count; ++k) {
            const X4& p = pts[k];
            const X4& q = pts[(k + 1) % count];
            const double gp = value(p), gq = value(q);
            if (gp <= 0.0) out[m++] = p;
            if ((gp < 0.0 && gq > 0.0) || (gp > 0.0 && gq < 0.0)) {
                const double t = gp / (gp - gq);
                X4 r{};
                for (int n = 0; n < 4; ++n) r[n] = p[n] + t * (q[n] - p[n]);
                out[m++] = r;
            }
        }
        pts = out;
        count = m;
    };
    clip(poly, np, mu + 0.5 * width, 1.0);
    clip(poly, np, mu - 0.5 * width, -1.0);
    if (np < 3) return w;
    // Integral of lambda_n over the clipped polygon in the coordinates
    // p = (lambda2, lambda3, lambda4), a fan of triangles from its first
    // point; divided by |grad_p E1| it is the delta of E1.
    X4 sum{};
    for (int k = 1; k + 1 < np; ++k) {
        const X4 &p0 = poly[0], &p1 = poly[k], &p2 = poly[k + 1];
        const P3<double> u{p1[1] - p0[1], p1[2] - p0[2], p1[3] - p0[3]}, z{p2[1] - p0[1], p2[2] - p0[2], p2[3] - p0[3]};
        const P3<double> c{u[1] * z[2] - u[2] * z[1], u[2] * z[0] - u[0] * z[2], u[0] * z[1] - u[1] * z[0]};
        const double area = 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int n = 0; n < 4; ++n) sum[n] += area * (p0[n] + p1[n] + p2[n]) / 3.0;
    }
    const double ga = std::sqrt((f[1] - f[0]) * (f[1] - f[0]) + (f[2] - f[0]) * (f[2] - f[0]) + (f[3] - f[0]) * (f[3] - f[0]));
    for (int n = 0; n < 4; ++n) w[n] = 6.0 * v * sum[n] / (ga * width);
    return w;
}

X4 resolved_double_delta(const X4& e1, const X4& e2, double mu, double v, double width) {
    X4 w{};
    bool same = true;
    for (int n = 0; n < 4; ++n) same = same && std::fabs(e2[n] - e1[n]) <= kDoubleDeltaSame;
    if (same) return w;
    const X4 a = double_delta_in_window(e1, e2, mu, v, width), b = double_delta_in_window(e2, e1, mu, v, width);
    for (int n = 0; n < 4; ++n) w[n] = 0.5 * (a[n] + b[n]);
    return w;
}

namespace {

LindhardWeights3 lindhard_groups(const X4& e1, const X4& e2, double mu, double w, double v, int groups) {
    LindhardWeights3 out{};
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = e1[n] - e2[n] + w;
    const int sides[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    for (int r = 0; r < groups; ++r) {
        const TetraCut c = TTR_CUT2(e1, mu, e2, mu, v, sides[r][0], sides[r][1]);
        for (int q = 0; q < c.npieces; ++q) {
            const Block b = r < 2 ? TTR_LOGINT(piece_values(c, q, x), c.volumes[q]) : TTR_EQWGT(c.volumes[q]);
            carry_block(c, q, b, out[r]);
        }
    }
    return out;
}

}  // namespace

LindhardWeights3 TTR_LIND1(const X4& e1, const X4& e2, double mu, double w, double v) {
    return lindhard_groups(e1, e2, mu, w, v, 3);
}

LindhardWeights3 TTR_LIND1_PAIRS(const X4& e1, const X4& e2, double mu, double w, double v) {
    return lindhard_groups(e1, e2, mu, w, v, 2);
}

namespace {

// Below this, a piece's corner values stay below the level whatever small
// shifts the occupation kernel gives them (at most about 1e-7).
constexpr double kWhollyBelow = 1e-6;

// The weights of one frequency over the cut of its sign; lam holds lambda_n
// at the pieces' corners (the sums of carry_corners in the same order).
// Without theta, W[1] stays zero.
LindhardWeights2 lindopt_on(const TetraCut& c, const std::array<std::array<double, 16>, 9>& lam, const X4& e1,
                            const X4& e2, double w, bool theta) {
    LindhardWeights2 out{};
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = e1[n] - e2[n] + w;
    for (int q = 0; q < c.npieces; ++q) {
        const X4 px = piece_values(c, q, x);
        // A piece wholly above the level holds no weight; one wholly below
        // it only the theta weight.  The occupation kernel only ever raises
        // corner values, by far less than kWhollyBelow, to part coinciding
        // ones, so it would return zeros for such a piece: the terms skipped
        // are exact zeros, and the sums are those of every piece.
        const double lo = std::min(std::min(px[0], px[1]), std::min(px[2], px[3]));
        const double hi = std::max(std::max(px[0], px[1]), std::max(px[2], px[3]));
        if (lo >= 0.0 || (!theta && hi < -kWhollyBelow)) continue;
        const CornerWeights k = TTR_INTSEL(px, 0.0, c.volumes[q], 'T', 'W');
        const auto& l = lam[q];
        for (int n = 0; n < 4; ++n)
            for (int m = 0; m < 4; ++m) out[0][n] += l[4 * n + m] * k.dw[m];
        if (!theta) continue;
        for (int n = 0; n < 4; ++n)
            for (int m = 0; m < 4; ++m) out[1][n] += l[4 * n + m] * k.w[m];
    }
    return out;
}

}  // namespace

const TetraCut& LindoptPair::cut(int s) {
    if (!made_[s]) {
        cut_[s] = s == 1 ? TTR_CUT2(e1_, mu_, e2_, mu_, v_, 1, 0) : TTR_CUT2(e1_, mu_, e2_, mu_, v_, 0, 1);
        const TetraCut& c = cut_[s];
        for (int q = 0; q < c.npieces; ++q)
            for (int n = 0; n < 4; ++n)
                for (int m = 0; m < 4; ++m) lambda_[s][q][4 * n + m] = lambda(c.points[c.pieces[q][m]], n);
        made_[s] = true;
    }
    return cut_[s];
}

LindhardWeights2 LindoptPair::at(double w, bool theta) {
    const int s = w >= 0.0 ? 1 : 0;
    return lindopt_on(cut(s), lambda_[s], e1_, e2_, w, theta);
}

bool LindoptPair::vanishes(double w) {
    // weights() reads the cut of w's sign, or on a corner's transition
    // energy those of w -+ kOpticsLevelTouch.
    for (double u : {w - kOpticsLevelTouch, w, w + kOpticsLevelTouch})
        if (cut(u >= 0.0 ? 1 : 0).npieces > 0) return false;
    return true;
}

LindhardWeights2 LindoptPair::weights(double w, bool theta) {
    // A frequency on a corner's transition energy: where three corners share
    // it (a face of the tetrahedron on the level, as on the straight van Hove
    // lines of a honeycomb band) the delta weight jumps there, and the
    // shifts that part coinciding values would hand the whole jump to one
    // side, or drop it.  Such a frequency takes the mean of the weights just
    // below and just above, which is what a sum over frequencies near it
    // converges to; away from the corners the weights are smooth and stay
    // as they are.
    bool touching = false;
    for (int n = 0; n < 4; ++n) touching = touching || std::fabs(e1_[n] - e2_[n] + w) < kOpticsLevelTouch;
    if (!touching) return at(w, theta);
    const LindhardWeights2 below = at(w - kOpticsLevelTouch, theta);
    const LindhardWeights2 above = at(w + kOpticsLevelTouch, theta);
    LindhardWeights2 out{};
    for (int r = 0; r < 2; ++r)
        for (int n = 0; n < 4; ++n) out[r][n] = 0.5 * (below[r][n] + above[r][n]);
    return out;
}

LindhardWeights2 LindoptPair::operator()(double w) { return weights(w, true); }

std::array<double, 4> LindoptPair::delta(double w) { return weights(w, false)[0]; }

LindhardWeights2 TTR_LINDOPT(const X4& e1, const X4& e2, double mu, double w, double v) {
    return LindoptPair(e1, e2, mu, v)(w);
}

LindhardWeights2 TTR_LINDOPT2(const X4& e1, const X4& e2, double mu, double w, double v) {
    LindhardWeights2 out{};
    // Corner values E2 - E1 and energy w: z - e = E1 - E2 + w, with the
    // frequency counted once.
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = e2[n] - e1[n];
    const TetraCut c = w >= 0.0 ? TTR_CUT2(e1, mu, e2, mu, v, 1, 0) : TTR_CUT2(e1, mu, e2, mu, v, 0, 1);
    for (int q = 0; q < c.npieces; ++q) {
        const auto px = piece_values(c, q, x);
        std::array<cplx, 6> z{};
        for (int m = 0; m < 4; ++m) z[m] = cplx(px[m], 1e-9);
        numkernels::ANA_SIMPLEX(z, '4', 1e-11);
        CornerBlockC blk, dblk;
        TTR_CRESWGT({z[0], z[1], z[2], z[3]}, c.volumes[q], cplx(w, 1e-10), blk, dblk, 1);
        std::array<double, 4> pw{}, pd{};
        pw[0] = (blk[0] - blk[1] - blk[2] - blk[3]).real();
        pd[0] = (dblk[0] - dblk[1] - dblk[2] - dblk[3]).real();
        for (int m = 1; m < 4; ++m) {
            pw[m] = blk[m].real();
            pd[m] = dblk[m].real();
        }
        carry_corners(c, q, pw, out[0]);
        carry_corners(c, q, pd, out[1]);
    }
    return out;
}

}  // namespace tetrahedra
