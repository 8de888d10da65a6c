#pragma once
// LRT_SETHAN's shift of a channel energy: the first-order change dE_l that
// keeps the logarithmic derivative of the radial solution at the sphere
// radius as it was when the sphere potential changes, and, on the later
// panels, the form that also carries the Hankel tail of the channel at its
// kinetic energy at the boundary.

#include "lrt_setup/delrad.h"

#include <vector>

namespace lrt_setup {

// Names the channel in the stop of a shift that cannot be formed.
struct ChannelLabel {
    int sort = 0, l = 0, spin = 1;
};

// -A/B with A = (S/P)(dQ - (Q/P) dP) and B = (S/P)(dot Q - (Q/P) dot P).
// A zero P(S) or B stops the run naming sort, l and spin.
cplx shift_keeping_log_derivative(const Delrad1& d, double S, const ChannelLabel& channel);

// [A + dV(S) Z / sqrt(4 pi)] / (Z - B) with the Hankel-tail coefficient Z
// of the kinetic energy kappa2 = E - V(S); a zero P(S), Hankel value or
// Z - B stops the run naming sort, l and spin.
cplx shift_with_hankel_tail(const Delrad1& d, double S, double kappa2, cplx dv_at_s, const ChannelLabel& channel);

// The DRAE_1 entries l = 0..lmaxt of one atom, spin and envelope index.
// delrad 1 ("off") gives zeros; on panels after the first, the channels
// with tail[l] set (l <= lmaxb) take the Hankel-tail form.
struct ShiftRequest {
    std::span<const double> enu;  // E_l, l = 0..max(lmaxt, lmaxb)
    const SphereRadial* sphere = nullptr;
    std::span<const cplx> dv;     // DELV0 of the atom and spin
    int lmaxt = 0, lmaxb = -1;
    int delrad = 2;
    int panel = 1;
    bool atom_in_panel = false;   // LPANAT
    std::vector<bool> tail;       // LBASS, per l
    int sort = 1, spin = 1;
};
std::vector<cplx> LRT_SETHAN(const ShiftRequest& request);

}  // namespace lrt_setup
