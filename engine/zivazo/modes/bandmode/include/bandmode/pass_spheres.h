#pragma once
// The spheres of a band pass as the plane-wave perturbation pieces read
// them (the topology links and the polarizability): the head functions H
// and tail functions J of every sort, spin, envelope index and l on the
// sort's mesh, H = ah phi + bh phidot and J = aj phi + bj phidot at the
// channel energies of the pass's first panel, the tail factors F_l and the
// radial overlaps of the channels.  A state of coefficients A (heads) and
// T (tails) is A H - T F J in a sphere, up to a sign common to all states.

#include "bandmode/response_channels.h"
#include "responsesums/plane_wave_spheres.h"

#include <array>
#include <complex>
#include <map>
#include <span>
#include <vector>

namespace bandmode {

class BandPassWork;
struct BandModeRun;

class PassSpheres {
public:
    PassSpheres(const BandModeRun& d, const BandPassWork& pass);
    // `in` reads the functions through the object.
    PassSpheres(const PassSpheres&) = delete;
    PassSpheres& operator=(const PassSpheres&) = delete;

    responsesums::SphereShape shape;
    responsesums::PlaneWaveSpheres in;

    // H (tail false) or J of (sort, spin, envelope index, l), all from 0,
    // on the sort's mesh points 0..nrad; made at the first call.
    const std::vector<std::complex<double>>& function(int sort, int spin, int k, int l, bool tail);
    // <H|H>, <H|F J>, <F J|H>, <F J|F J> of channel l between envelope
    // indices k and kp (from 1) of sort `sort` (from 1) and spin (from 1),
    // as the local matrices pair them (with locpro phis the products of the
    // phi coefficients).
    std::array<std::complex<double>, 4> overlaps(int k, int l, int kp, int sort, int spin) const;
    // Complex values of the largest record of the perturbation's radial
    // blocks (the four blocks of the atom with the most harmonics).
    std::int64_t record_values() const;

private:
    std::vector<ResponseChannels> channels_;  // (sort, spin)
    std::map<std::array<int, 5>, std::vector<std::complex<double>>> functions_;  // (sort, spin, k, l, tail)
};

}  // namespace bandmode
