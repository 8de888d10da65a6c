/*
 * Computes the block of structure constants that links two spheres a vector x apart, together with
 * its derivative with respect to the energy ekap. Radial functions at |x| are multiplied by
 * harmonics of its direction into tables h and hd, and each matrix element is then a short Gaunt
 * sum over those tables. The tables reach a.LMAXB + b.LMAXT, the largest l2 the sums ask for, so
 * they have to be filled before the loops over l and lp start.
 */
#include "lattice/bare_constants.h"

#include <cmath>
#include <vector>

#include "harmonics/ylm.h"
#include "lattice/envelopes.h"

namespace lattice {

// For l = lp = 1 and l2 = 2 the double factorials are 3, 1 and 1, which gives -12 sqrt(pi).
double gaunt_factor(int l2, int l, int lp) {
    return -4.0 * std::sqrt(M_PI) * double_factorial(2 * l2 - 1) / (double_factorial(2 * l - 1) * double_factorial(2 * lp - 1));
}

void SCRCON_HANK(const BareConstantsSetup& s, cplx ekap, const PairSort& b, const PairSort& a, const Vec3& x,
                 std::span<cplx> S, std::span<cplx> SDOT) {
    // Lp runs fastest in both blocks, but a column of S has nlmt rows and one of SDOT has nlmb.
    auto sidx = [&](int Lp, int L) { return static_cast<std::size_t>(Lp + s.nlmt * L); };
    auto didx = [&](int Lp, int L) { return static_cast<std::size_t>(Lp + s.nlmb * L); };
    const double w = s.WSR / s.PAR;
    const double r = norm(x);
    // Coinciding centres have no direction, so the block is zeroed and left before anything is
    // divided by r.
    if (r < 1e-10) {
        for (int L = 0; L < (a.LMAXB + 1) * (a.LMAXB + 1); ++L) {
            for (int Lp = 0; Lp < (b.LMAXT + 1) * (b.LMAXT + 1); ++Lp) S[sidx(Lp, L)] = 0.0;
            for (int Lp = 0; Lp < (b.LMAXB + 1) * (b.LMAXB + 1); ++Lp) SDOT[didx(Lp, L)] = 0.0;
        }
        return;
    }
    const cplx kappa = std::sqrt(ekap);
    const cplx kw = kappa * w;
    const int lmax = a.LMAXB + b.LMAXT;
    std::vector<cplx> ylm(static_cast<std::size_t>((lmax + 1) * (lmax + 1)));
    harmonics::LIB_YLM(x[0] / r, x[1] / r, x[2] / r, lmax, ylm);
    std::vector<Triple> k(static_cast<std::size_t>(lmax + 1));
    LIB_HANKEL(r, ekap, w, k, lmax);
    // K_(-1), the three rules in order.  Below zero the root is taken as
    // i sqrt(-E), the one of the decaying envelope on both sides of the axis.
    cplx km1 = 0.0;
    if (ekap.real() < 0.0) km1 = -k[0].f / (std::sqrt(-ekap) * w);
    if (std::abs(ekap) <= 1e-10) km1 = 1.0;
    if (ekap.real() > 0.0) km1 = std::sin(kappa * r) / (kappa * r);
    std::vector<cplx> h(ylm.size()), hd(ylm.size());
    const double two_sqrt_pi = 3.5449077018110318;
    cplx mi(1.0);
    for (int l = 0; l <= lmax; ++l) {
        const cplx kl = k[static_cast<std::size_t>(l)].f;
        // The energy derivative at l takes the radial function one l lower, hence the separate
        // K_(-1) at l = 0.
        const cplx kdot = r * (l == 0 ? km1 : k[static_cast<std::size_t>(l - 1)].f) / (2.0 * w * (2.0 * l - 1.0));
        for (int m = -l; m <= l; ++m) {
            const auto L = static_cast<std::size_t>(l * l + l + m);
            h[L] = mi * two_sqrt_pi * kl * std::conj(ylm[L]);
            hd[L] = mi * two_sqrt_pi * kdot * std::conj(ylm[L]);
        }
        mi *= cplx(0.0, -1.0);
    }
    // Powers of kappa w and their derivatives with respect to (kappa w)^2.
    std::vector<cplx> pw(static_cast<std::size_t>(lmax + 1)), pd(static_cast<std::size_t>(lmax + 1));
    pw[0] = 1.0;
    for (int n = 1; n <= lmax; ++n) pw[static_cast<std::size_t>(n)] = pw[static_cast<std::size_t>(n - 1)] * kw;
    // For n = 4 the power is the square of (kappa w)^2, so its derivative is 2 (kappa w)^2 = (4 /
    // 2) pw[2].
    for (int n = 0; n <= lmax; ++n) pd[static_cast<std::size_t>(n)] = n >= 2 ? (n / 2.0) * pw[static_cast<std::size_t>(n - 2)] : cplx(0.0);
    if (ekap == cplx(0.0)) {
        for (int n = 1; n <= lmax; ++n) pw[static_cast<std::size_t>(n)] = 0.0;
        for (int n = 0; n <= lmax; ++n) pd[static_cast<std::size_t>(n)] = n == 2 ? 1.0 : 0.0;
    }
    const harmonics::GauntTable& g = *s.gaunt;
    for (int l = 0; l <= a.LMAXB; ++l)
        for (int lp = 0; lp <= b.LMAXT; ++lp) {
            const double nn = std::pow(b.SMT / s.WSR, lp + 0.5) * std::pow(a.SMT / s.WSR, l + 0.5) * std::sqrt(a.SMT / (2.0 * s.PAR)) *
                              std::sqrt(b.SMT / (2.0 * s.PAR));
            // The factor (WSR / PAR)^2 = w^2 turns a derivative by (kappa w)^2 into one by ekap.
            const double nd = nn * s.WSR * s.WSR / (s.PAR * s.PAR);
            for (int m = -l; m <= l; ++m)
                for (int mp = -lp; mp <= lp; ++mp) {
                    const int L = l * l + l + m, Lp = lp * lp + lp + mp;
                    cplx sum = 0.0, sumd = 0.0;
                    for (int l2 = std::abs(l - lp); l2 <= l + lp; l2 += 2) {
                        // No harmonic has |m| above l2, and its index would land on another one:
                        // l2 = 0 with mp - m = 2 gives H = 2, the slot of l = 1, m = 0.
                        if (l2 < std::abs(mp - m)) continue;
                        // l2 starts at |l - lp| and moves by two, so n is even and lies between 0
                        // and 2 min(l, lp).
                        const int n = l + lp - l2;
                        const auto H = static_cast<std::size_t>(l2 * l2 + l2 + (mp - m));
                        const double gf = g(l2 / 2, Lp + 1, L + 1) * gaunt_factor(l2, l, lp);
                        sum += gf * pw[static_cast<std::size_t>(n)] * h[H];
                        sumd += gf * (pw[static_cast<std::size_t>(n)] * hd[H] + pd[static_cast<std::size_t>(n)] * h[H]);
                    }
                    S[sidx(Lp, L)] = nn * sum;
                    if (lp <= b.LMAXB) SDOT[didx(Lp, L)] = nd * sumd;
                }
        }
}

}  // namespace lattice
