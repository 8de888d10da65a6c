#pragma once
// One energy panel's first-order interstitial density of one perturbation
// from the plane-wave components of the envelope orbitals beyond the
// Taylor (MakeTEI) radius (LRT_DPSBND).  Inside that radius the pass has
// already summed the products over the k-mesh into per-orbital records;
// here the outer coefficients of every orbital are formed analytically
// (solid harmonic, radial Fourier factor of the envelope and the atom's
// structure phase, at G for the bra and at q + G for the ket) and the
// products inner x outer, outer x inner and outer x outer are added, with
// the moving-basis terms of the displaced atom in phonon runs.

#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace lrt_kernel {

using cplx = std::complex<double>;

// The pass's products of one (channel, spin): w (nb x nb, bra orbital's
// basis position fastest), x1 and x2 (nb per inner plane wave 0..m).
struct OuterProductRecord {
    std::vector<cplx> w, x1, x2;
};
// The phonon moving-basis records of one (channel, spin): p1, p2 (nb x nb)
// and z1, z2 (nb per inner plane wave 0..m).
struct MovingBasisRecord {
    std::vector<cplx> p1, z1, p2, z2;
};

struct InterstitialDensityInput {
    int keyt = 1;           // Taylor scheme of the interstitial expansion on
    int runtask_state = 1;  // 2 restart, 5 the matrix-element tasks
    int lrt_scheme = 1;     // 1 band mode, 2 phonons, 3 magnons
    int my = 0, iptb = 1;   // the perturbation (in phonon runs iptb is the displaced atom)
    int ipan = 1;           // panel, from 1
    int natom = 0, nspin = 1, norbs = 1;
    std::vector<int> atom_sort;             // per atom, from 1
    std::vector<int> lmaxb;                 // per sort
    std::vector<std::array<double, 3>> tau; // per atom, units of a
    std::array<double, 3> q{};              // units of 2 pi / a
    int nb = 0;                             // basis size of the panel (negative counts as 0)
    int ngtei = 0, nghan = 0;               // last plane wave inside the Taylor radius / of the envelopes
    const numkernels::EnvelopeSetup* envelopes = nullptr;  // plane waves, alat, channels
    const numkernels::PlaneWaveBox* box = nullptr;
    int ncolumn = 0;  // plane waves per (spin, channel) slice of the density (NPLWMEM + 1)
    std::function<bool(int l, int a, int k)> in_basis;    // k from 0
    std::function<int(int lm, int a, int k)> orbidx;      // lm from 1; position 1..nb
    std::function<int(int l, int sort, int k)> ngcut;     // last plane wave of the envelope
    std::function<OuterProductRecord(int n)> products;    // record n = (io - 1) nspin + is
    std::function<MovingBasisRecord(int n)> moving_basis; // phonon runs
};

// LRT_DPSBND: adds the panel's outer terms to dps (0..ncolumn-1, spin,
// channel).  Nothing without the Taylor scheme or in the matrix-element
// tasks.
void LRT_DPSBND(const InterstitialDensityInput& in, std::vector<cplx>& dps);

}  // namespace lrt_kernel
