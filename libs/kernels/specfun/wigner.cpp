// Wigner rotation matrices of the complex spherical harmonics, their cubic
// form for l <= 3, and the rotation of a vector through its l = 1 components.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "specfun_support.h"

namespace kernels {

using specfun_detail::ipow;
using specfun_detail::pi;
using specfun_detail::require_size;

namespace {

constexpr double tiny = 1e-10;

// The closed form sums terms of alternating sign; unitarity holds to 1e-12 up
// to l = 20 and to 1e-7 at l = 40, after which the cancellation eats the
// digits (1e-5 at l = 50, nothing left near l = 70).  Single values asked for
// by users are refused beyond this order instead of returned wrong.
constexpr int max_value_order = 40;

// What an element of D needs of the axis and the angle.
struct Rotation {
    bool about_z = false;  // axis along +-z (or zero): D is diagonal
    double sign_z = 1.0;   // -1 for the axis along -z
    double omega = 0.0;    // the angle w
    double phi = 0.0;      // azimuth of the axis
    Complex a;             // cos(w/2) - i cos(theta) sin(w/2)
    double p = 0.0;        // sin(theta) sin(w/2)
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
    // Both angles from atan2: it stays defined and accurate for axes next to
    // z, where acos(nz) and acos(nx / sin theta) would be taken of values just
    // outside [-1, 1] and a cut-off on ny would misplace phi.
    const double theta = std::atan2(std::sqrt(nx * nx + ny * ny), nz);
    const double phi = std::atan2(ny, nx);
    rot.phi = phi;
    rot.a = Complex(std::cos(omega / 2.0), -std::cos(theta) * std::sin(omega / 2.0));
    rot.p = std::sin(theta) * std::sin(omega / 2.0);
    return rot;
}

// Factorials 0! .. n!, kept for the largest n asked so far.
const std::vector<double>& factorials(int n) {
    thread_local std::vector<double> table{1.0};
    if (static_cast<int>(table.size()) <= n) {
        const int old = static_cast<int>(table.size());
        table.resize(static_cast<std::size_t>(n + 1));
        for (int k = old; k <= n; ++k) table[k] = table[k - 1] * k;
    }
    return table;
}

// D(m',m) for m' + m >= 0 from the closed form in a, p and phi.
Complex element_upper(int l, int mp, int m, const Rotation& rot, const std::vector<double>& f) {
    const int s = mp + m;
    // Two square roots: the product of all four factorials overflows from l = 50.
    const double root = std::sqrt(f[l + mp] * f[l - mp]) * std::sqrt(f[l + m] * f[l - m]);
    const double p2m1 = rot.p * rot.p - 1.0;
    double sum = 0.0;
    const int kmax = std::min(l - m, l - mp);
    for (int k = 0; k <= kmax; ++k) {
        const double ck = root / (f[k] * f[s + k] * f[l - mp - k] * f[l - m - k]);
        sum += ck * ipow(rot.p, 2 * l - s - 2 * k) * ipow(p2m1, k);
    }
    const Complex minus_i_power = ipow(Complex(0.0, -1.0), (2 * l - s) % 4);
    const Complex phase = std::polar(1.0, (m - mp) * rot.phi);
    return ipow(rot.a, s) * minus_i_power * phase * sum;
}

Complex element(int l, int mp, int m, const Rotation& rot) {
    Complex d;
    if (rot.about_z) {
        d = mp == m ? std::polar(1.0, -m * rot.omega * rot.sign_z) : Complex(0.0, 0.0);
    } else {
        const auto& f = factorials(2 * l);
        if (mp + m >= 0)
            d = element_upper(l, mp, m, rot, f);
        else
            d = ((mp - m) % 2 == 0 ? 1.0 : -1.0) * std::conj(element_upper(l, -mp, -m, rot, f));
    }
    return rot.parity * d;
}

}  // namespace

void LIB_WIGMAT(std::span<const double, 3> axis, double angle, int l, double inv, std::span<Complex> table) {
    if (l < 0) return;
    require_size(table, wig_table_size(l), "LIB_WIGMAT");
    const Rotation rot = make_rotation(axis, angle, l, inv);
    for (int m = -l; m <= l; ++m)
        for (int mp = -l; mp <= l; ++mp) table[wig_index(l, mp, m)] = element(l, mp, m, rot);
}

void LIB_SPHWIGVAL(double l, double mp, double m, double x, double y, double z, double angle, double inv,
                   double& result, int& flag) {
    flag = 1;
    int order = 0, row = 0, col = 0;
    if (!real_to_int(l, order) || !real_to_int(mp, row) || !real_to_int(m, col)) return;
    if (order < 1 || order > max_value_order || std::abs(row) > order || std::abs(col) > order) return;
    // Only the one element is needed; no table of all blocks up to l.
    const double axis[3] = {x, y, z};
    result = element(order, row, col, make_rotation(axis, angle, order, inv)).real();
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
    const Rotation rot = make_rotation(axis, angle, order, inv);
    Complex sum(0.0, 0.0);
    for (int mp = -order; mp <= order; ++mp)
        for (int m = -order; m <= order; ++m)
            sum += std::conj(t[trans_index(row, mp, order)]) * element(order, mp, m, rot) *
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
