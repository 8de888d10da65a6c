#include "numkernels/erf_sums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "numkernels/error_functions.h"
#include "numkernels/spherical_bessel.h"

namespace numkernels {

namespace {

constexpr double c_half = 0.88622692545275;  // sqrt(pi)/2 to 14 digits
constexpr double c_one = 1.7724538509055;    // sqrt(pi) to 14 digits
constexpr cplx I(0.0, 1.0);
constexpr int series_terms = 5000;
constexpr int work_top = 1000;  // highest index of SERFL2's work arrays

// Reciprocals 1/i and 1/(2i+1), i = 1..5000, filled once per process so the
// series multiplies instead of dividing.
struct Reciprocals {
    std::array<double, series_terms + 1> r1{};
    std::array<double, series_terms + 1> r2{};
    Reciprocals() {
        for (int i = 1; i <= series_terms; ++i) {
            r1[i] = 1.0 / i;
            r2[i] = 1.0 / (2 * i + 1);
        }
    }
};

const Reciprocals& reciprocals() {
    static const Reciprocals tables;
    return tables;
}

void check_size(std::span<cplx> out, int lmax, const char* routine) {
    if (lmax < 0 || out.size() < static_cast<std::size_t>(lmax) + 2)
        throw std::invalid_argument(std::string(routine) + ": result array shorter than LMAX+2 or LMAX < 0");
}

// k: the principal root of z for Re z >= 0.  For Re z < 0 the root with
// negative imaginary part, -i sqrt(-z): this is minus the principal root when
// Im z >= 0, and the only choice for which the closed forms equal the inner
// and outer integrals also when Im z < 0.
cplx wave_number(cplx z) {
    if (z.real() >= 0.0) return std::sqrt(z);
    return cplx(0.0, -1.0) * std::sqrt(-z);
}

// Y(l+1) = [s + (2l+1) Y(l)/a - z Y(l-1)/(2a^3)] / (2 a r^2), l = 0..lmax-1;
// s = +1 for the outer and -1 for the inner integrals.  v[0] is l = -1.
void upward(std::span<cplx> v, int lmax, double a, double r, cplx z, double s) {
    const double a3 = 2.0 * a * a * a;
    const double den = 2.0 * a * r * r;
    for (int l = 0; l < lmax; ++l)
        v[l + 2] = (s + (2.0 * l + 1.0) * v[l + 1] / a - z * v[l] / a3) / den;
}

// Round half away from zero of a value already clamped to a sane range.
int nint_clamped(double v) {
    v = std::clamp(v, -1.0e6, 1.0e6);
    return static_cast<int>(std::lround(v));
}

}  // namespace

void ERFLL(std::span<cplx> yl, int lmax, double alpha, double r, cplx ez) {
    check_size(yl, lmax, "ERFLL");
    const auto& tab = reciprocals();
    const double a = alpha;
    const double e_fac = std::exp(a * a * r * r);
    const cplx lam = std::exp(-ez / (4.0 * a * a));
    auto zero_all = [&] { std::fill(yl.begin(), yl.begin() + lmax + 2, cplx(0.0, 0.0)); };

    if (ez.real() < 0.0 && ez.imag() == 0.0) {
        const double kappa = std::sqrt(-ez.real());
        const double s = kappa / (2.0 * a);
        const double x = std::exp(-kappa * r);
        if (x == 0.0) return zero_all();
        const double e1 = std::erfc(a * r - s);
        const double e2 = std::erfc(a * r + s);
        // Where erfc underflows, exp(a^2 r^2) overflows: zeros, as on the
        // series path, instead of infinity times zero.
        if (e1 == 0.0) return zero_all();
        yl[1] = c_half * e_fac * (x * e1 + e2 / x) * lam / (2.0 * r);
        yl[0] = a * a * c_half * e_fac * (x * e1 - e2 / x) * lam / kappa;
    } else {
        const double e = std::erfc(a * r);
        if (e == 0.0) return zero_all();
        const double v = c_half * e_fac * e / r;
        const double c = 2.0 * a * r * r;
        double d = a * (1.0 - c * v);
        cplx g = v * lam;
        cplx h = d * lam;
        cplx beta = 1.0;
        const cplx u = ez / (4.0 * a * a);
        bool converged = false;
        cplx t = 0.0;
        for (int i = 1; i <= series_terms; ++i) {
            beta = beta * u * tab.r1[i];
            t = d * beta * lam;
            g += t;
            const double d_next = tab.r2[i] * a * (1.0 - c * d);
            h += d_next * beta * lam;
            if (std::abs(t / g) <= 1e-10) {
                converged = true;
                break;
            }
            d = d_next;
        }
        if (!converged)
            engine::write_line("<ERFLL>: NO CONVERGENCY AFTER 5000 ITERATIONS,  " + kernels::list_directed_complex(t));
        yl[1] = g;
        yl[0] = h;
    }
    if (lmax >= 1) upward(yl, lmax, a, r, ez, 1.0);
}

void ERFLL_W(std::span<cplx> yl, int lmax, double alpha, double r, cplx ez) {
    check_size(yl, lmax, "ERFLL_W");
    const double a = alpha;
    const cplx k = wave_number(ez);
    const cplx zeta1 = I * a * r - k / (2.0 * a);
    const cplx zeta2 = I * a * r + k / (2.0 * a);
    const cplx w1 = LIB_FADDEEVA(zeta1);
    const cplx w2 = LIB_FADDEEVA(zeta2);
    yl[1] = c_half * (w1 + w2) / (2.0 * r);
    if (std::abs(k) >= 1e-10)
        yl[0] = a * a * I * c_half * (w1 - w2) / k;
    else
        yl[0] = a * (1.0 - c_one * a * r * w1);
    upward(yl, lmax, a, r, ez, 1.0);
}

void SERFL2(std::span<cplx> hl, int lmax, double alpha, double r, cplx ez) {
    check_size(hl, lmax, "SERFL2");
    if (lmax > work_top)
        engine::stop_in("SERFL2", {"LMAX exceeds 1000, the size of the work arrays."});
    const double a = alpha;
    const double e_fac = std::exp(a * a * r * r);
    const cplx lam = std::exp(-ez / (4.0 * a * a));
    const cplx k = wave_number(ez);
    const cplx zeta1 = I * a * r - k / (2.0 * a);
    const cplx zeta2 = I * a * r + k / (2.0 * a);
    const cplx w1 = LIB_FADDEEVA(-zeta2);
    const cplx w2 = LIB_FADDEEVA(zeta1);
    const bool standing = ez.real() >= 0.0;

    // Closed forms for l = 0 and l = -1.
    if (std::abs(r) >= 1e-10) {
        hl[1] = c_half * (w1 - w2) / (2.0 * r);
        if (standing) hl[1] += I * c_half * e_fac * lam * std::sin(k * r) / r;
    } else {
        hl[1] = a - I * c_half * k * w1;
        if (standing) hl[1] += I * c_half * lam * k;
    }
    if (std::abs(ez) >= 1e-10) {
        hl[0] = -a * a * I * c_half * (w1 + w2) / k;
        if (standing) hl[0] += I * c_one * a * a * e_fac * lam * std::cos(k * r) / k;
    } else {
        hl[0] = -a * (1.0 + c_one * e_fac * a * r * std::erf(a * r));
    }

    const double n0_energy = (std::abs(ez) / (2.0 * a * a) / 0.05 - 1.0) / 2.0;
    const double n0_radius = (2.0 * a * a * r * r / 0.05 - 1.0) / 2.0;
    const int n0 = std::min(work_top, std::max({50, lmax, nint_clamped(n0_energy), nint_clamped(n0_radius)}));
    const double q = std::sqrt(std::abs(ez.real())) * r;
    const double ar2 = 2.0 * a * r * r;
    const double a3 = 2.0 * a * a * a;

    if (std::abs(ez) < 1e-10) {
        // Zero energy: the downward recursion is exact on its own.
        std::vector<double> t(n0 + 1);
        t[n0] = a / (2 * n0 + 1);
        for (int l = n0 - 1; l >= 0; --l) t[l] = a * (1.0 + ar2 * t[l + 1]) / (2.0 * l + 1.0);
        for (int l = 0; l <= lmax; ++l) hl[l + 1] = t[l];
    } else if (std::abs(r) <= 1e-10) {
        for (int l = 0; l < lmax; ++l) hl[l + 2] = a * (1.0 + ez * hl[l + 1] / a3) / (2.0 * l + 3.0);
    } else if (q <= 1.0) {
        // Upward recursion loses digits here: iterate downward sweeps, each
        // taking the l-1 term from the previous sweep, starting from the
        // zero-energy solution.  Index l is stored at l + 1.
        std::vector<cplx> u(n0 + 2), t(n0 + 2);
        u[0] = hl[0];
        u[n0 + 1] = a / (2 * n0 + 1);
        for (int l = n0 - 1; l >= 0; --l) u[l + 1] = a * (1.0 + ar2 * u[l + 2]) / (2.0 * l + 1.0);
        bool converged = false;
        for (int sweep = 1; sweep <= 1000; ++sweep) {
            t[n0 + 1] = a / (2 * n0 + 1);
            for (int l = n0 - 1; l >= 0; --l)
                t[l + 1] = a * (1.0 + ar2 * t[l + 2] + ez * u[l] / a3) / (2.0 * l + 1.0);
            int settled = 0;
            for (int l = 0; l <= lmax; ++l) {
                const cplx tl = t[l + 1];
                if (tl == cplx(0.0, 0.0) || std::abs((u[l + 1] - tl) / tl) <= 1e-10) ++settled;
            }
            if (settled == lmax + 1) {
                converged = true;
                break;
            }
            std::copy(t.begin() + 1, t.end(), u.begin() + 1);
        }
        if (!converged) engine::TERMINATE("<SERFL2> ITERATIVE RECURSION DIVERGES");
        const cplx j0 = hl[1];
        if (j0 != cplx(0.0, 0.0) && std::abs((t[1] - j0) / j0) > 1e-9 && r > 0.5)
            engine::write_line("ACCURACY IS LOW IN <SERFL2>");
        for (int l = 0; l <= lmax; ++l) hl[l + 1] = t[l + 1];
    } else if (lmax >= 1) {
        upward(hl, lmax, a, r, ez, -1.0);
    }
}

void SERFL2_PWCUT(std::span<cplx> hl, int lmax, double alpha, double r, cplx ez, double pcut) {
    SERFL2(hl, lmax, alpha, r, ez);
    if (lmax < 0) return;
    const double a = alpha;
    const double e_fac = std::exp(a * a * r * r);
    const bool zero_energy = std::abs(ez) < 1e-10;
    std::array<double, kMaxBesselOrder + 1> bj{}, dj{};
    for (int l = 0; l <= lmax; ++l) {
        // 0.6366197715570119 is the engine's value of 2/pi (nine digits).
        const double wl = 0.01 * 0.6366197715570119 * e_fac / (std::pow(a, 2 * l) * std::pow(2.0, l + 1));
        double p = pcut - 0.01;
        cplx sum = 0.0;
        cplx previous = 0.0;
        while (true) {
            p += 0.01;
            if (p > 1000.0) break;
            double bessel = 0.0;
            if (r >= 1e-12) {
                // Orders 21 to 26 warn on every call and go on; above 26 stop.
                LIB_BESSR(p * r, std::span<double>(bj).first(static_cast<std::size_t>(l) + 1),
                          std::span<double>(dj).first(static_cast<std::size_t>(l) + 1), l);
                bessel = bj[static_cast<std::size_t>(l)] / std::pow(r, l);
            } else {
                bessel = std::pow(p, l) / kernels::LIB_DFACT(2 * l + 1);
            }
            const double gauss = std::exp(-p * p / (4.0 * a * a));
            cplx term;
            if (!zero_energy)
                term = std::pow(p, l + 2) * bessel * gauss / (p * p - ez);
            else
                term = std::pow(p, l) * bessel * gauss;
            sum -= wl * term;
            if (std::abs((previous - sum) / sum) <= 1e-12) break;
            previous = sum;
        }
        hl[l + 1] -= sum;
    }
}

}  // namespace numkernels
