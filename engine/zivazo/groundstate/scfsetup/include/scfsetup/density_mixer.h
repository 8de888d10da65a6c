#pragma once
// Broyden mixing of the band-loop density: the sphere components with
// l <= LBROY and the whole interstitial density are packed into one vector
// (spin sum and spin difference, and the transverse blocks with spin-orbit
// coupling), mixed by the Broyden kernel and unpacked.  The coefficients of
// each step stay with the mixer, so that the local matrices of correlated
// shells can follow the same combination.
//
// The density arrays are owned by the density subsystem; the mixer works on
// a view of them (density_view.h makes it from the run's arrays).

#include "scfsetup/allowed_components.h"
#include "scfsetup/broyden.h"
#include "scfsetup/radial_meshes.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace scfsetup {

// RHO_MT(0:NRADMAX, NLMC, NATOM, NSPIN, NORBS) and RHO_PW(0:NPLW, NSPIN, NORBS).
struct DensityView {
    int nradmax = 0, nlmc = 0, natom = 0, nspin = 1, norbs = 1, nplw = -1;
    std::span<cplx> rho_mt;
    std::span<cplx> rho_pw;

    cplx& mt(int i, int k, int atom, int s, int b) const {  // k, atom, s, b from 1
        return rho_mt[static_cast<std::size_t>(
            i + (nradmax + 1) * ((k - 1) + nlmc * ((atom - 1) + natom * ((s - 1) + nspin * (b - 1)))))];
    }
    cplx& pw(int g, int s, int b) const {
        return rho_pw[static_cast<std::size_t>(g + (nplw + 1) * ((s - 1) + nspin * (b - 1)))];
    }
};

struct MixerSettings {
    int ibroy = 0, nbroy = 15;
    double admixb = 0.3;
    std::string history_file;          // the file of unit 23
    // A failed kernel step (a vanishing residual or a singular overlap)
    // stops the run naming the iteration, instead of falling back to a
    // linear step and a new cycle.
    bool failed_step_stops = false;
};

struct MixerGeometry {
    std::vector<int> is;               // sort of each atom, from 1
    std::vector<int> lmaxv;            // per sort
    std::vector<double> znuc;          // per sort
    std::vector<std::string> name;     // per sort
    const RadialMeshes* meshes = nullptr;
    const AllowedComponents* components = nullptr;
};

// MIXROB.  Its state lives for the run in a Broyden cycle: the step counter
// MTER (which the local-matrix mixers read), the restart flag, the saved
// LBROY and the kernel's history with the coefficients MIXCF_INI and
// MIXCF_OUT.  The cycle is the mixer's own unless the run hands it one that
// other mixers share.
class DensityMixer {
public:
    DensityMixer(MixerSettings settings, MixerGeometry geometry, BroydenCycle* shared = nullptr);
    DensityMixer(const DensityMixer&) = delete;
    DensityMixer& operator=(const DensityMixer&) = delete;

    // iteration from 1; mode 1 (density just read) or 2 (output density).
    // lbroy is the run's LBROY: -1 while Broyden mixing is off.  poll is
    // called on entry (the abort check).
    void MIXROB(int iteration, int mode, int& lbroy, const DensityView& rho, const std::function<void()>& poll = {});

    int MTER() const { return cycle_->MTER; }
    const BroydenCycle& cycle() const { return *cycle_; }
    const BroydenHistory& history() const { return cycle_->history; }
    cplx MIXCF_INI(int m) const { return cycle_->CFIN(m); }
    cplx MIXCF_OUT(int m, int k) const { return cycle_->CFOUT(m, k); }

private:
    std::vector<cplx> pack(const DensityView& rho, int lbroy) const;
    void unpack(const std::vector<cplx>& v, const DensityView& rho, int lbroy) const;
    void report(const DensityView& rho);
    void take_linear_step(std::vector<cplx>& mixed, const std::vector<cplx>& output);

    MixerSettings set_;
    MixerGeometry geo_;
    BroydenCycle own_;
    BroydenCycle* cycle_;
};

}  // namespace scfsetup
