#pragma once
// The starting gradient parts of the phonon perturbations: a displacement of
// atom IPTB along the spherical component m (-1, 0, +1) shifts the atom's
// unperturbed quantities rigidly, which adds component m of their gradient
// to the first-order ones.  The passes run once per phonon run, before the
// response loop, in fstart and update runs only, and hand each computed
// perturbation's gradient part to the scratch-file handler.
//
// Components of a gradient: m = 0 is d/dz, m = -1 (d/dx - i d/dy)/sqrt 2,
// m = +1 -(d/dx + i d/dy)/sqrt 2.

#include "phonon_ptb/sphere_gradients.h"

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace harmonics {
struct GauntTable;
}

namespace phonon_ptb {

using cplx = std::complex<double>;

// LRTFILE scheme of the phonon runs.
inline constexpr int kSchemePhonons = 2;

struct StartingRun {
    int LRTMODE = 1;  // 1 fstart, 2 rstart, 3 update, 4 dynmat, 5 epimat or rmtmat
    int natom = 0, NSPIN = 1, NORBS = 1;
    std::span<const int> TASK;  // (m, atom) at (m + 1) + 3 (atom - 1); > 0 computed
};

// Whether the starting passes run at all: not in rstart, dynmat, epimat and
// rmtmat runs.
bool starting_passes_run(int LRTMODE);

// PHN_INIDPS: the interstitial part, i (k . e_m) RHOPLW0(g) with
// k = 2 pi / ALAT GPLW(g), over (g = 0..NPLW, spin, component) as RHOPLW0.
// Only in a phonon scheme; `write` gets every computed perturbation.
void PHN_INIDPS(const StartingRun& run, int LRTSCHEME, double ALAT, std::span<const std::array<double, 3>> GPLW,
                std::span<const cplx> RHOPLW0,
                const std::function<void(int m, int iptb, std::span<const cplx> DRPLW_G)>& write);

// The sphere-potential records: `clear` empties both parts of a computed
// perturbation's record, `write` stores its gradient part, per atom b
// (0:NRAD, lm, spin, component).
struct SpherePotentialRecords {
    std::function<void(int m, int iptb)> clear;
    std::function<void(int m, int iptb, const std::vector<std::vector<cplx>>& DVSPH_G)> write;
};

// PHN_INIDSV: r^2 times channel (l, m') of component m of the gradient of
// the unperturbed potential of the displaced atom (the nuclear part taken
// through its smooth form, so the value at r = 0 is the nuclear limit);
// the other atoms' entries are zero.
void PHN_INIDSV(const StartingRun& run, std::span<const int> ISORT, std::span<const SphereSort> sorts,
                std::span<const SphereGround> atoms, const harmonics::GauntTable& gnt,
                const SpherePotentialRecords& records);

}  // namespace phonon_ptb
