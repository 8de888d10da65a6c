#include "flex/flx_sigmakk.h"

#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace flex {

using cplx = std::complex<double>;

void kramers_kronig_real(const taskfiles::ChiMesh& flx, int nomgflx, int retadv, std::span<cplx> f) {
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const int c = nomgflx / 2;
    double sm = 0.0, sp = 0.0;
    if (retadv == 0) {
        sm = -1.0;
        sp = 1.0;
    } else if (retadv == 1) {
        sm = sp = -1.0;
    } else if (retadv == 2) {
        sm = sp = 1.0;
    }
    std::vector<double> J(at(nomgflx) + 1), R(at(nomgflx) + 1, 0.0);
    for (int n = 0; n <= nomgflx; ++n) J[at(n)] = f[at(n)].imag();
    if (c > 0) {
        const std::vector<double>& w = flx.omega;
        const std::vector<double>& dw = flx.factor;
        // The exponent steps of the two halves, from the centre's derivative.
        const double hm = std::log(1.0 + std::abs(w[0]) / dw[at(c)]) / c;
        const double hp = std::log(1.0 + std::abs(w[at(nomgflx)]) / dw[at(c)]) / c;
        std::vector<cplx> F(at(c) + 1);
        for (int n = 0; n <= nomgflx; ++n) {
            // P int over one half of J(w') / (w_n - w') dw': J(w_n) times
            // the integral of 1/(w_n - w'), in closed form, plus Simpson's
            // rule for the regular remainder (J(w') - J(w_n)) / (w_n - w'),
            // whose value at w' = w_n is -dJ/du in the mesh variable u.
            // (Leaving the point out instead, with a small broadening in the
            // denominator, errs by the order of the step.)  A logarithm of 0
            // at an end of a half is left out: at the centre it cancels
            // between halves of one sign, at the ends of the mesh the
            // truncated integral has no finite value.
            auto half = [&](int first, double h) {
                const int last = first + c;
                const double Jn = J[at(n)];
                for (int p = first; p <= last; ++p) {
                    const double x = w[at(n)] - w[at(p)];
                    F[at(p - first)] = p == n ? 0.0 : (J[at(p)] - Jn) * dw[at(p)] / x;
                }
                double log_part = 0.0;
                if (n >= first && n <= last) {
                    const int lo = std::max(first, n - 1), hi = std::min(last, n + 1);
                    F[at(n - first)] = -(J[at(hi)] - J[at(lo)]) / ((hi - lo) * h);
                }
                for (const auto& [end, sign] : {std::pair{first, 1.0}, std::pair{last, -1.0}})
                    if (end != n) log_part += sign * std::log(std::abs(w[at(n)] - w[at(end)]));
                return radial::csimpson_total(h, F).real() + Jn * log_part;
            };
            R[at(n)] = -(sm / std::numbers::pi) * half(0, hm) - (sp / std::numbers::pi) * half(c, hp);
        }
    }
    for (int n = 0; n <= nomgflx; ++n) f[at(n)] = cplx(R[at(n)], J[at(n)]);
}

void FLX_SIGMAKK(int tsigi, const taskfiles::ChiMesh& flx, int nomgflx, int retadv,
                 const std::vector<std::span<cplx>>& series) {
    if (tsigi != 1) return;
    for (const auto& s : series) kramers_kronig_real(flx, nomgflx, retadv, s);
}

}  // namespace flex
