#pragma once
// PLZ_POLARZ: the driver of the polarizability step.  For every member of
// the polarizability set it clears the member's sums, prepares the
// member's plane-wave perturbation on panel 1, adds the band sums of every
// selected pair of a star vector of q and an irreducible k-point, and adds
// the pair sums to the member's records; after all members the records are
// symmetrised over the group of q.  A phonon run at q = 0 or on the zone
// boundary with one shell has no long-range screening to compute and is
// switched to the unscreened mode; stored records ("PLZFILE exists") are
// used as they are.

#include "lattice/vec3.h"

#include <ostream>
#include <vector>

namespace phonon_ptb {

// The services the step calls, in the order it calls them.  Member i and
// the pair (star vector istar, k-point ik) count from 1; ipan is the panel.
class PolarizabilityServices {
public:
    virtual ~PolarizabilityServices() = default;
    virtual void allocate(char action) = 0;                // PLZ_ALLOCATE "A" / "D"
    virtual void clear_member(int i) = 0;                  // PLZFILES and PLSFILES "I"
    virtual void potential_parameters(int ipan) = 0;       // BND_POTPAR
    // PLZ_PLWMAT, PLZ_PLWSET, PLZ_BLOCHSUM, PLZ_PLZINI, PLZ_PLSINI.
    virtual void prepare_member(int i, int ipan) = 0;
    // LRT_GETCOEF, PLZ_GETVEC, LRT_OVRKQ, PLZ_PHASES, PLZ_WFPROD, PLZBND, PLSBND.
    virtual void add_pair(int i, int ipan, int istar, int ik, double omega) = 0;
    // PLZ_PLZADD, PLZ_PLSADD, then the member's per-k scratch files deleted.
    virtual void finish_member(int i, int ipan) = 0;
    virtual void symmetrise() = 0;                         // PLZSYM, PLSSYM
};

struct PolarizabilityStepInput {
    int lrtscheme = 0;              // 2: phonons
    lattice::Vec3 q{};              // units 2 pi / a
    int nplz = 0;                   // members of the set
    int nstarq = 1, nkp = 0;        // star vectors of q; irreducible k-points of panel 1
    std::vector<int> kqsel;         // (istar, ik), istar fastest: a pair runs where it is >= 0
    double omega = 0.0;
    std::ostream* print_unit = nullptr;  // OUTFILE; nullptr: the run output alone
};

// lplz and plzstat (0 none, 1 compute, 2 stored) may be set to 0.
void PLZ_POLARZ(const PolarizabilityStepInput& in, int& lplz, int& plzstat, PolarizabilityServices& services);

}  // namespace phonon_ptb
