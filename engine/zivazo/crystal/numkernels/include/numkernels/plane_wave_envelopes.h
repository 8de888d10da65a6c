#pragma once
// The two factors of the plane-wave (Fourier) coefficients of the
// pseudo-Hankel envelopes at K = q + G: the solid harmonics |K|^l Y_lm(K) and
// the radial factor of every channel (moment l, sort, tail energy) of one
// energy panel.  The callers multiply the two themselves.

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace numkernels {

using cplx = std::complex<double>;

// One channel (l, sort, kappa, panel) of the MakeHAN step.
struct HankelChannel {
    bool plane_waves = false;  // the pseudo-Hankel flag: without it no plane-wave part
    double eta = 1.0;          // smoothing: the Gaussian factor is exp(-K^2 / (4 eta^2))
    int count = 0;             // highest plane-wave number inside the channel's cut-off
};

// What the plane-wave and MakeHAN set-up steps provide.  Sorts, tail energies
// and panels are numbered from 0 here; plane waves from 0 as in the list.
// Plane-wave counts are the highest plane-wave numbers covered (inclusive).
struct EnvelopeSetup {
    double alat = 1.0;    // lattice constant; vectors are in units of 2 pi / alat
    double volume = 1.0;  // cell volume (atomic units)
    std::span<const double> gplw;  // 3 per plane wave
    int count_hankel = 0;          // covering the largest pseudo-Hankel cut-off
    int count_interstitial = 0;    // inside the interstitial cut-off
    int lmax_bound = 0;            // largest envelope moment over the sorts
    int nsort_bound = 0;
    int nkappa_bound = 0;
    std::vector<int> sort_lmax;       // per sort; negative: no envelopes
    std::vector<double> sort_radius;  // muffin-tin radius S per sort
    std::vector<int> panel_nkappa;    // tail energies per panel
    std::vector<cplx> energy;         // (kappa, panel): kappa + nkappa_bound * panel
    std::vector<HankelChannel> channels;  // (l, sort, kappa, panel), l fastest

    const HankelChannel& channel(int l, int sort, int kappa, int panel) const {
        return channels[static_cast<std::size_t>(
            l + (lmax_bound + 1) * (sort + nsort_bound * (kappa + nkappa_bound * panel)))];
    }
    cplx tail_energy(int kappa, int panel) const {
        return energy[static_cast<std::size_t>(kappa + nkappa_bound * panel)];
    }
};

// Index of HK(l, sort, kappa, g) in the output array.
inline std::size_t hk_index(const EnvelopeSetup& s, int l, int sort, int kappa, int g) {
    return static_cast<std::size_t>(l + (s.lmax_bound + 1) * (sort + s.nsort_bound * (kappa + s.nkappa_bound * g)));
}

// q: Bloch vector in units of 2 pi / alat.  mode 0: plane waves up to the
// smaller of the channel's (or the Hankel) count and the interstitial count;
// mode 1: up to the channel's (or the Hankel) count; other modes: g = 0 only.
// qc = 2 pi q / alat.  yl(l^2 + l + m + ldyl * g) = |K|^l Y_lm(K) for l up to
// the largest flagged moment of the panel; hk at hk_index.  Elements outside
// the ranges keep their values.  check_abort is polled once on entry.  Short
// output arrays throw std::invalid_argument.  |K|^2 equal to a tail energy
// divides by zero, as the method has it.
void LIB_YLMPHSUM(const EnvelopeSetup& setup, std::span<const double, 3> q, int mode, int ipan,
                  std::array<double, 3>& qc, std::span<cplx> yl, int ldyl, std::span<cplx> hk,
                  const std::function<void()>& check_abort);

}  // namespace numkernels
