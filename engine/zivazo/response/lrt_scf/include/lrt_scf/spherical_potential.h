#pragma once
// DELVZERO: the spherical first-order potential the next pass changes the
// sphere radial functions with, chosen by the "radpot" key (LRWF), and the
// spherical first-order potential on every sphere boundary, kept per pair.
// The l = 0 component is stored as it is (the potential change is the
// stored value / √(4π)).

#include "lrt_scf/first_order.h"

#include <map>
#include <span>
#include <utility>
#include <vector>

namespace lrt_scf {

// The "delrad" code of the LRTFILE: "off" 1, "on" and "auto" 2.
enum DelradCode : int { kDelradOff = 1, kDelradOn = 2 };

struct PairSpherical {
    std::vector<cplx> potential;  // SphericalPotential1 (0..NRADMAX, atom, spin)
    std::vector<cplx> boundary;   // BoundaryValue1 (atom, spin)
    std::array<cplx, 2> constants{};
};

class SphericalResponse {
public:
    PairSpherical& pair(int my, int iptb, const ResponseGeometry& geo);
    const PairSpherical* find(int my, int iptb) const;
    // The radial points 0..NRAD of (atom, spin) of a pair.
    std::span<const cplx> potential(int my, int iptb, int atom, int spin) const;
    cplx boundary(int my, int iptb, int atom, int spin) const;

private:
    std::map<std::pair<int, int>, PairSpherical> pairs_;
    int rows_ = 0, natom_ = 0, nspin_ = 0;
};

// LRWF: "froze" 0, "relaxp" 1 (spin average), "relax" 2 (per spin); any
// other value stops the run with "<DELVZERO> Wrong LRWF key".
void DELVZERO(int my, int iptb, int lrwf, int delrad, const ResponseGeometry& geo, const FirstOrderFields& f,
              SphericalResponse& state);

}  // namespace lrt_scf
