#pragma once
// The first-order change of the spin-orbit term in the one-centre records
// of the response.  The ground state adds xi(r) L.S between the head and
// tail functions of each spin pair (the orbital-moment parameters of the
// panel): xi = (1/c^2) (1/r) dV/dr / M^2 of the spin-averaged spherical
// potential V, scaled by the sort's lsco.  To first order both the
// functions and xi change:
//   d<a|xi|b> = <da|xi|b> + <a|xi|db> + <a|dxi|b>,
// the functions' changes those of the response set-up (delrad, the shifts),
// dxi from the spin average of the spherical first-order potential (its
// slope; the relativistic mass is kept at the ground state's).  The
// angular factors are those of L.S, so the same-spin records gain the
// m/2 diagonal and the spinor pair 2 the spin-flip part.

#include "lrt_setup/radial_matrix.h"
#include "potpar/parameter_arrays.h"
#include "potpar/stage_input.h"

#include <span>
#include <vector>

namespace bandmode {

struct SpinOrbitChange {
    double lsco = 0.0, znuc = 0.0;
    int lmaxt = 0, lmaxb = -1;
    radial::MeshView mesh{};
    // The ground state's spin-averaged spherical potential (harmonic 0,
    // points 0..nrad) and its first-order change, in the potential file's
    // units (the l = 0 coefficient).
    std::span<const double> v0;
    std::span<const lrt_setup::cplx> dv0;
    std::vector<double> tailfac;                // per l
    std::vector<std::vector<bool>> in_basis;    // [k][l]
    // ebar[l + (lmaxt + 1) (k + nk k')]: the energy of the relativistic
    // mass of the pair (k, k') in channel l, as the ground state takes it.
    std::vector<double> ebar;
};

// xi's radial weight of the ground state (with dx, without the functions)
// and its first-order change, for one channel energy.
void spin_orbit_weights(const SpinOrbitChange& c, double ebar, std::vector<double>& w,
                        std::vector<lrt_setup::cplx>& dw);

// Adds the first-order spin-orbit term of the pair (bra spin s1, ket spin
// s2, 0-based) to `blocks`: bra functions at s1, ket functions at s2.
void add_spin_orbit_change(const SpinOrbitChange& c, const std::vector<lrt_setup::ChannelFunctions>& bra,
                           const std::vector<lrt_setup::ChannelFunctions>& ket, int s1, int s2,
                           lrt_setup::OneCentreBlocks& blocks);

// The same integrals without the changes: the ground state's spin-orbit
// radial parameters <a|xi|b> of (k, k', l), slot 0..3 = HH, JH, HJ, JJ with
// the tail factors, for checking the set-up against the parameter stage.
lrt_setup::cplx spin_orbit_parameter(const SpinOrbitChange& c, const std::vector<lrt_setup::ChannelFunctions>& bra,
                                     const std::vector<lrt_setup::ChannelFunctions>& ket, int k, int kp, int l,
                                     int slot);

// The inputs of atom `atom` (0-based) in panel `ipan` from the run's set-up,
// its parameter stage and potential; the first-order potential's spherical
// parts of both spins are dv_up and dv_dn.  lsco = 0 (or no nucleus) gives
// an empty weight: nothing is added.
SpinOrbitChange spin_orbit_change(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays,
                                  const potpar::SphericalPotentialInput& potential, int atom, int ipan,
                                  const radial::MeshView& mesh, std::span<const lrt_setup::cplx> dv_up,
                                  std::span<const lrt_setup::cplx> dv_dn, const std::vector<double>& tailfac,
                                  const std::vector<std::vector<bool>>& in_basis, std::vector<double>& v0,
                                  std::vector<lrt_setup::cplx>& dv0);

}  // namespace bandmode
