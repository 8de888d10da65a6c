/*
 * Tabulates, for one point q and one energy panel, the factors of a plane-wave sum over k = 2 pi
 * (q + G) / alat. YL receives |k|^l Y_lm(k/|k|), one column per plane wave, and HK receives for
 * each channel 4 pi / V * R^(l+1) / (2l-1)!! * exp((e - k^2) / (4 eta^2)) / (k^2 - e). The
 * harmonics come first, then the constants that do not depend on k, and last the loop over
 * channels and plane waves that uses those constants.
 */
#include "numkernels/plane_wave_envelopes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kernels/specfun.h"

namespace numkernels {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double four_pi = 2.0 * two_pi;

// The result is the last index, not a count: loops run from 0 through it, so arrays need one entry
// more. A mode other than 0 or 1 leaves only plane wave 0.
int last_plane_wave(int mode, int own_count, int interstitial_count) {
    if (mode == 0) return std::min(own_count, interstitial_count);
    if (mode == 1) return own_count;
    return 0;
}

}  // namespace

void LIB_YLMPHSUM(const EnvelopeSetup& s, std::span<const double, 3> q, int mode, int ipan,
                  std::array<double, 3>& qc, std::span<cplx> yl, int ldyl, std::span<cplx> hk,
                  const std::function<void()>& check_abort) {
    // The abort hook is optional and runs once, before any output is written.
    if (check_abort) check_abort();
    const double scale = two_pi / s.alat;
    for (int k = 0; k < 3; ++k) qc[k] = two_pi * q[k] / s.alat;
    const int nsort = static_cast<int>(s.sort_lmax.size());
    const int nkappa = s.panel_nkappa[static_cast<std::size_t>(ipan)];

    // q and the G vectors are both in units of 2 pi / alat, so they are added before scaling.
    auto wave_vector = [&](int g) {
        return std::array<double, 3>{scale * (q[0] + s.gplw[3 * g]), scale * (q[1] + s.gplw[3 * g + 1]),
                                     scale * (q[2] + s.gplw[3 * g + 2])};
    };

    // Harmonics up to the largest moment that has a plane-wave part.
    int lh = 0;
    for (int sort = 0; sort < nsort; ++sort)
        for (int kappa = 0; kappa < nkappa; ++kappa)
            for (int l = 0; l <= s.sort_lmax[sort]; ++l)
                if (s.channel(l, sort, kappa, ipan).plane_waves) lh = std::max(lh, l);
    // For lh = 2 this makes 9 harmonics, with (l, m) at l * l + l + m, so that (2, -2) is at 4 and
    // (2, 2) at 8.
    const int nharm = (lh + 1) * (lh + 1);
    const int g_harm = last_plane_wave(mode, s.count_hankel, s.count_interstitial);
    // ldyl may exceed nharm; the rows beyond nharm are then left as they were.
    if (ldyl < nharm || yl.size() < static_cast<std::size_t>(ldyl) * (g_harm + 1))
        throw std::invalid_argument("LIB_YLMPHSUM: YL too small for the harmonics and plane waves");
    if (static_cast<std::size_t>(g_harm + 1) * 3 > s.gplw.size())
        throw std::invalid_argument("LIB_YLMPHSUM: plane-wave counts exceed the plane-wave list");

    std::vector<cplx> harmonics(static_cast<std::size_t>(nharm));
    for (int g = 0; g <= g_harm; ++g) {
        const auto k = wave_vector(g);
        const double kk = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
        cplx* column = yl.data() + static_cast<std::size_t>(ldyl) * g;
        // At k = 0 the direction is undefined, but |k|^l removes every harmonic except l = 0,
        // whose value is the constant 1 / sqrt(4 pi).
        if (kk >= 1e-10) {
            kernels::LIB_YLMTAB(k[0] / kk, k[1] / kk, k[2] / kk, lh, harmonics);
            // power holds kk^l, raised by one factor as l advances.
            double power = 1.0;
            for (int l = 0; l <= lh; ++l, power *= kk)
                for (int m = -l; m <= l; ++m) column[l * l + l + m] = harmonics[l * l + l + m] * power;
        } else {
            column[0] = 1.0 / std::sqrt(four_pi);
            for (int i = 1; i < nharm; ++i) column[i] = 0.0;
        }
    }

    // Channel constants once per call: the plane-wave loop then needs one real
    // exponential and one complex division per element.
    std::vector<cplx> weight(static_cast<std::size_t>((s.lmax_bound + 1) * std::max(nkappa, 1) * std::max(nsort, 1)));
    // l runs fastest, then kappa, then sort. No sort's lmax may exceed lmax_bound, or the entries
    // of neighbouring channels would overlap.
    auto w_at = [&](int l, int kappa, int sort) -> cplx& {
        return weight[static_cast<std::size_t>(l + (s.lmax_bound + 1) * (kappa + nkappa * sort))];
    };
    for (int sort = 0; sort < nsort; ++sort) {
        const double radius = s.sort_radius[sort];
        for (int kappa = 0; kappa < nkappa; ++kappa) {
            const cplx e = s.tail_energy(kappa, ipan);
            for (int l = 0; l <= s.sort_lmax[sort]; ++l) {
                const double eta = s.channel(l, sort, kappa, ipan).eta;
                // This is the energy half of the Gaussian; the loop below supplies exp(-k2 / (4
                // eta^2)).
                w_at(l, kappa, sort) = four_pi / s.volume * std::pow(radius, l + 1) / kernels::LIB_DFACT(2 * l - 1) *
                                       std::exp(e / (4.0 * eta * eta));
            }
        }
    }

    for (int sort = 0; sort < nsort; ++sort) {
        for (int kappa = 0; kappa < nkappa; ++kappa) {
            const cplx e = s.tail_energy(kappa, ipan);
            for (int l = 0; l <= s.sort_lmax[sort]; ++l) {
                const HankelChannel& ch = s.channel(l, sort, kappa, ipan);
                const int g_last = last_plane_wave(mode, ch.count, s.count_interstitial);
                // Only the last index is tested, which relies on hk_index not decreasing with g.
                // The test runs per channel, so a throw leaves YL and the earlier channels already
                // written.
                if (hk.size() <= hk_index(s, l, sort, kappa, g_last) ||
                    static_cast<std::size_t>(g_last + 1) * 3 > s.gplw.size())
                    throw std::invalid_argument("LIB_YLMPHSUM: HK or the plane-wave list too small for a channel");
                // Zeros are written out so that no values from an earlier call remain in the
                // channel.
                if (!ch.plane_waves) {
                    for (int g = 0; g <= g_last; ++g) hk[hk_index(s, l, sort, kappa, g)] = 0.0;
                    continue;
                }
                const cplx w = w_at(l, kappa, sort);
                const double inv4eta2 = 1.0 / (4.0 * ch.eta * ch.eta);
                if (e.imag() == 0.0) {
                    // A real tail energy: the complex division by (k2 - e, -0)
                    // is the division of both parts by k2 - e, exactly.
                    for (int g = 0; g <= g_last; ++g) {
                        const auto k = wave_vector(g);
                        const double k2 = k[0] * k[0] + k[1] * k[1] + k[2] * k[2];
                        const double x = std::exp(-k2 * inv4eta2), d = k2 - e.real();
                        hk[hk_index(s, l, sort, kappa, g)] = cplx(w.real() * x / d, w.imag() * x / d);
                    }
                    continue;
                }
                // With a complex tail energy k2 - e has a nonzero imaginary part, so the
                // denominator cannot vanish.
                for (int g = 0; g <= g_last; ++g) {
                    const auto k = wave_vector(g);
                    const double k2 = k[0] * k[0] + k[1] * k[1] + k[2] * k[2];
                    hk[hk_index(s, l, sort, kappa, g)] = w * std::exp(-k2 * inv4eta2) / (k2 - e);
                }
            }
        }
    }
}

}  // namespace numkernels
