#pragma once
// The LMTO side of a link: the sphere coefficients of the states at the two
// ends from the band pass's records, time-reversed where the k-point is
// negative and made Kramers pairs where the mesh asks for it.  The overlap
// of the LMTO states between the two ends comes from the linear-response
// overlap chain the band mode binds (LmtoOverlapChain).

#include "topology/topology_task.h"

#include <functional>
#include <span>

namespace topology {

struct LmtoLinkModel {
    std::vector<int> lmax1, lmax2;  // per atom: LMAX1 and LMAX2 of its sort
    // LINBASIS(l, atom, tail energy) odd.
    std::function<bool(int l, int atom, int kap)> linbasis;
    // The record of irreducible point k: three blocks (the first two over
    // (LMAX1 + 1)^2 harmonics, the third over (LMAX2 + 2)^2), each for band
    // b, spin s, [component c,] tail energy, atom, harmonic innermost.
    std::function<void(int k, std::span<cplx> record)> read_record;
    // The same record for the image of irreducible point k under group
    // element `element` (above 1): the states carried onto the image point.
    std::function<void(int k, int element, std::span<cplx> record)> read_image;
};

// The coefficient arrays of one link as TOP_GETKPT leaves them: COEF1 and
// COEF2 in the task, the third-block sets beside them.
struct LmtoLinkCoefficients {
    StateCoefficients coef1x, coef2x;
};

// Points k1 and k2 (signed: a negative point is the time-reversed state)
// with Kramers flags g1, g2; e1 and e2 are the group elements that carry
// the irreducible points onto the link's ends (1: the point itself).
void TOP_GETKPT(TopologyTask& task, const LmtoLinkModel& model, LmtoLinkCoefficients& x, int k1, int g1, int k2, int g2,
                int e1 = 1, int e2 = 1);

}  // namespace topology
