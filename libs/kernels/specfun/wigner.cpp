// Wigner rotation matrices of the complex spherical harmonics, their cubic
// form for l <= 3, and the rotation of a vector through its l = 1 components.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "specfun_support.h"

namespace kernels {

using specfun_detail::pi;
using specfun_detail::require_size;

namespace {

constexpr double tiny = 1e-10;

// Single values asked for by users are limited to this order: the block is
// found through an eigen-decomposition of order 2l + 1, whose cost grows as
// the cube of l.
constexpr int max_value_order = 40;

// What the block needs of the axis and the angle.
struct Rotation {
    bool about_z = false;  // axis along +-z (or zero): D is diagonal
    double sign_z = 1.0;   // -1 for the axis along -z
    double omega = 0.0;    // the angle w
    double phi = 0.0;      // azimuth of the axis
    double cos_theta = 1.0, sin_theta = 0.0;  // polar angle of the axis
    double parity = 1.0;   // (-1)^l under inversion
};

Rotation make_rotation(std::span<const double, 3> axis, double omega, int l, double inv) {
    Rotation rot;
    rot.omega = omega;
    if (std::abs(inv) > tiny && l % 2 != 0) rot.parity = -1.0;
    const double x = axis[0], y = axis[1], z = axis[2];
    if (std::abs(x) <= tiny && std::abs(y) <= tiny) {
        rot.about_z = true;
        rot.sign_z = z >= 0.0 ? 1.0 : -1.0;
        return rot;
    }
    const double norm = std::sqrt(x * x + y * y + z * z);
    const double nx = x / norm, ny = y / norm, nz = z / norm;
    // From atan2 and the components themselves: defined and accurate also
    // for axes next to z, where acos would be taken of values just outside
    // [-1, 1] and a cut-off on ny would misplace phi.
    rot.phi = std::atan2(ny, nx);
    const double rho = std::sqrt(nx * nx + ny * ny);
    const double r = std::sqrt(rho * rho + nz * nz);
    rot.sin_theta = rho / r;
    rot.cos_theta = nz / r;
    return rot;
}

// Eigenvectors of the real symmetric matrix a (n x n, column-major; the
// upper triangle is destroyed, the diagonal receives the eigenvalues) into
// the columns of v, by cyclic Jacobi rotations.  A product of rotations is
// orthogonal to rounding, which is what makes the block unitary.
void jacobi_eigen(int n, std::vector<double>& a, std::vector<double>& v) {
    const std::size_t un = static_cast<std::size_t>(n);
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) + un * static_cast<std::size_t>(j)]; };
    auto V = [&](int i, int j) -> double& { return v[static_cast<std::size_t>(i) + un * static_cast<std::size_t>(j)]; };
    v.assign(un * un, 0.0);
    for (int i = 0; i < n; ++i) V(i, i) = 1.0;
    double scale = 0.0;
    for (double x : a) scale = std::max(scale, std::abs(x));
    const double small = 1e-18 * scale;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int q = 1; q < n; ++q)
            for (int p = 0; p < q; ++p) off = std::max(off, std::abs(A(p, q)));
        if (off <= small) return;
        for (int q = 1; q < n; ++q)
            for (int p = 0; p < q; ++p) {
                const double apq = A(p, q);
                if (std::abs(apq) <= small) {
                    A(p, q) = 0.0;
                    continue;
                }
                // The rotation that zeroes A(p, q), through the smaller angle.
                const double zeta = (A(q, q) - A(p, p)) / (2.0 * apq);
                const double t = std::copysign(1.0, zeta) / (std::abs(zeta) + std::sqrt(zeta * zeta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                A(p, p) -= t * apq;
                A(q, q) += t * apq;
                A(p, q) = 0.0;
                // The other elements of rows/columns p and q, kept in the upper triangle.
                auto upper = [&](int i, int j) -> double& { return i < j ? A(i, j) : A(j, i); };
                for (int k = 0; k < n; ++k) {
                    if (k == p || k == q) continue;
                    double& kp = upper(k, p);
                    double& kq = upper(k, q);
                    const double x = kp, y = kq;
                    kp = c * x - s * y;
                    kq = s * x + c * y;
                }
                for (int k = 0; k < n; ++k) {
                    const double x = V(k, p), y = V(k, q);
                    V(k, p) = c * x - s * y;
                    V(k, q) = s * x + c * y;
                }
            }
    }
}

// Block l of D, column-major with m' fastest: D = exp(-i w n.L).  With
// P = exp(-i phi L_z), n.L = P T P^H for the real tridiagonal
// T = cos(theta) L_z + sin(theta) L_x, whose eigenvalues are exactly
// -l .. l; so D(m', m) = e^{i (m - m') phi} sum_mu V(m', mu) V(m, mu) e^{-i w mu}
// with V the eigenvectors of T.  Unlike the closed sum over k, whose terms
// alternate in sign and cancel ever more digits as l grows, nothing here
// cancels, and D is unitary to rounding at every order.
std::vector<Complex> rotation_block(int l, const Rotation& rot) {
    const int n = 2 * l + 1;
    const std::size_t un = static_cast<std::size_t>(n);
    std::vector<Complex> d(un * un, Complex(0.0, 0.0));
    auto D = [&](int mp, int m) -> Complex& {
        return d[static_cast<std::size_t>(mp + l) + un * static_cast<std::size_t>(m + l)];
    };
    if (rot.about_z) {
        for (int m = -l; m <= l; ++m) D(m, m) = rot.parity * std::polar(1.0, -m * rot.omega * rot.sign_z);
        return d;
    }
    std::vector<double> t(un * un, 0.0), v;
    for (int m = -l; m <= l; ++m) {
        const std::size_t i = static_cast<std::size_t>(m + l);
        t[i + un * i] = rot.cos_theta * m;
        if (m < l) t[i + un * (i + 1)] = 0.5 * rot.sin_theta * std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
    }
    jacobi_eigen(n, t, v);
    std::vector<Complex> phase(un);  // e^{-i w mu} of each eigenvector
    for (std::size_t k = 0; k < un; ++k) phase[k] = std::polar(1.0, -rot.omega * std::round(t[k + un * k]));
    for (int m = -l; m <= l; ++m)
        for (int mp = -l; mp <= l; ++mp) {
            const std::size_t a = static_cast<std::size_t>(mp + l), b = static_cast<std::size_t>(m + l);
            Complex sum(0.0, 0.0);
            for (std::size_t k = 0; k < un; ++k) sum += v[a + un * k] * v[b + un * k] * phase[k];
            D(mp, m) = rot.parity * std::polar(1.0, (m - mp) * rot.phi) * sum;
        }
    return d;
}

}  // namespace

void LIB_WIGMAT(std::span<const double, 3> axis, double angle, int l, double inv, std::span<Complex> table) {
    if (l < 0) return;
    require_size(table, wig_table_size(l), "LIB_WIGMAT");
    const std::vector<Complex> d = rotation_block(l, make_rotation(axis, angle, l, inv));
    const std::size_t n = static_cast<std::size_t>(2 * l + 1);
    for (int m = -l; m <= l; ++m)
        for (int mp = -l; mp <= l; ++mp)
            table[wig_index(l, mp, m)] = d[static_cast<std::size_t>(mp + l) + n * static_cast<std::size_t>(m + l)];
}

void LIB_SPHWIGVAL(double l, double mp, double m, double x, double y, double z, double angle, double inv,
                   double& result, int& flag) {
    flag = 1;
    int order = 0, row = 0, col = 0;
    if (!real_to_int(l, order) || !real_to_int(mp, row) || !real_to_int(m, col)) return;
    if (order < 1 || order > max_value_order || std::abs(row) > order || std::abs(col) > order) return;
    const double axis[3] = {x, y, z};
    const std::vector<Complex> d = rotation_block(order, make_rotation(axis, angle, order, inv));
    result = d[static_cast<std::size_t>(row + order) + static_cast<std::size_t>(2 * order + 1) * static_cast<std::size_t>(col + order)].real();
    flag = 0;
}

void LIB_CUBWIGVAL(double l, double ip, double i, double x, double y, double z, double angle, double inv,
                   double& result, int& flag) {
    const auto& t = specfun_detail::cubic_transform();
    flag = 1;
    int order = 0, row = 0, col = 0;
    if (!real_to_int(l, order) || !real_to_int(ip, row) || !real_to_int(i, col)) return;
    if (order < 1 || order > 3 || row < 1 || row > 2 * order + 1 || col < 1 || col > 2 * order + 1) return;
    const double axis[3] = {x, y, z};
    const std::vector<Complex> d = rotation_block(order, make_rotation(axis, angle, order, inv));
    const std::size_t n = static_cast<std::size_t>(2 * order + 1);
    Complex sum(0.0, 0.0);
    for (int mp = -order; mp <= order; ++mp)
        for (int m = -order; m <= order; ++m)
            sum += std::conj(t[trans_index(row, mp, order)]) *
                   d[static_cast<std::size_t>(mp + order) + n * static_cast<std::size_t>(m + order)] *
                   t[trans_index(col, m, order)];
    result = sum.real();
    flag = 0;
}

void LIB_MTVEC(std::span<const Complex> v, std::span<const Complex> M, std::span<Complex> out) {
    require_size(v, 3, "LIB_MTVEC");
    require_size(M, 9, "LIB_MTVEC");
    require_size(out, 3, "LIB_MTVEC");
    Complex w[3];
    for (int j = 0; j < 3; ++j) w[j] = M[0 + 3 * j] * v[0] + M[1 + 3 * j] * v[1] + M[2 + 3 * j] * v[2];
    for (int j = 0; j < 3; ++j) out[j] = w[j];
}

void LIB_CONJMVEC(std::span<const Complex> v, std::span<const Complex> M, std::span<Complex> out) {
    require_size(v, 3, "LIB_CONJMVEC");
    require_size(M, 9, "LIB_CONJMVEC");
    require_size(out, 3, "LIB_CONJMVEC");
    Complex w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = std::conj(M[i + 0]) * v[0] + std::conj(M[i + 3]) * v[1] + std::conj(M[i + 6]) * v[2];
    for (int i = 0; i < 3; ++i) out[i] = w[i];
}

void LIB_ROTVEC(double x, double y, double z, double& xr, double& yr, double& zr, std::span<const Complex> M,
                int mode) {
    if (mode != 1 && mode != 2) throw std::invalid_argument("LIB_ROTVEC: mode must be 1 or 2");
    require_size(M, 9, "LIB_ROTVEC");
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r <= tiny) {
        xr = yr = zr = 0.0;
        return;
    }
    constexpr double c1 = 0.3454941494713355;  // sqrt(3/(8 pi))
    constexpr double c0 = 0.4886025119029199;  // sqrt(3/(4 pi))
    const Complex s[3] = {c1 * Complex(x, -y) / r, Complex(c0 * z / r, 0.0), -c1 * Complex(x, y) / r};
    Complex w[3];
    if (mode == 1)
        LIB_MTVEC(s, M, w);
    else
        LIB_CONJMVEC(s, M, w);
    constexpr double back1 = 2.0 * 1.4472025091165353;  // 2 sqrt(2 pi/3)
    constexpr double back0 = 2.0 * 1.0233267079464885;  // 2 sqrt(pi/3)
    xr = back1 * r * w[0].real();
    yr = -back1 * r * w[0].imag();
    zr = back0 * r * w[1].real();
}

}  // namespace kernels
