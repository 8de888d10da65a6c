#pragma once
// The logarithmic derivatives DNU of the orbitals whose linearisation energy
// follows the centre of their band: after each iteration's mixing the band
// centre, less the orbital average of the correlated-shell potential, gives
// through the phase of the radial solution a logarithmic derivative at the
// sphere radius, mixed linearly into DNU.

#include "hubfile/gutzwiller_matrices.h"
#include "hubfile/hub_state.h"
#include "scfsetup/radial_meshes.h"

#include <complex>
#include <functional>
#include <vector>

namespace scfsetup {

// Indices: l from 0, sort t, tail energy k, panel p, spin s, atom a and
// orbital class c from 1.
struct BandCentreInputs {
    int nsort = 0, nspin = 1, npan = 1, natom = 0, lmaxbmx = 0, kmax = 1;
    std::vector<int> nkap;                   // per panel
    std::vector<int> lmaxb, neqat;           // per sort
    std::vector<int> is;                     // per atom
    int lrwf = 2;                            // 0 frozen, 1 spin-averaged, 2 per spin
    double chem = 0.0, amixrho = 0.0, amixmag = 0.0;
    std::function<int(int l, int t, int k, int p)> mnu, mqn, iclass;
    std::function<std::complex<double>(int l, int t, int c, int p, int s)> eorb, qorb;  // slot 1
    std::function<double(int l, int t, int k, int s)> ec_kkr, p_kkr;                    // panel 1
    std::function<double&(int l, int t, int k, int p, int s)> dnu;
    // Whether moment l of sort t has a head orbital at some tail energy of
    // panel 1; unset, every moment counts as one.  A moment without heads
    // only augments the tails of the neighbours' orbitals.
    std::function<bool(int l, int t)> head;
    // Whether sort t has a shell of moment l in a semicore panel; unset,
    // none has.
    std::function<bool(int l, int t)> semicore_shell;
    // Correlated shells.
    int hub_scheme = 0;
    std::function<int(int l, int a)> icstate;
    const zivazo::hub::HubMatrices* hub = nullptr;
    const zivazo::hub::GutzwillerMatrices* gutzwiller = nullptr;
    // The phase of the radial solution of moment l at energy e (Ry) in the
    // spherical potential of sort t and spin s: n + 1/2 - atan(D)/pi.
    std::function<double(double e, int l, int t, int s)> phase;
};

// The phase of the radial equation on the run's meshes and spherical
// potentials (VSPH = -r V), scalar-relativistic where lrtv is 1.
std::function<double(double, int, int, int)> radial_phase(const RadialMeshes& meshes, std::vector<int> lrtv);

class BandCentreDerivatives {
public:
    // SCF_LDIAGAVG(it): it = 0 before the loop, then the iteration number.
    void SCF_LDIAGAVG(int it, const BandCentreInputs& in);
    double vloc_avg(int l, int t, int k, int p, int s) const { return vloc_[at(l, t, k, p, s)]; }

private:
    std::size_t at(int l, int t, int k, int p, int s) const {
        return static_cast<std::size_t>(l + (lmax_ + 1) * ((t - 1) + nsort_ * ((k - 1) + kmax_ * ((p - 1) + npan_ * (s - 1)))));
    }
    int lmax_ = 0, nsort_ = 0, kmax_ = 1, npan_ = 1;
    std::vector<double> dnu_old_, vloc_;
};

}  // namespace scfsetup
