#pragma once
// The tetrahedron k-sum of the lattice Green function and the electron
// count it gives, and the projector window weights of the correlated
// shells.
//
// The resolvent weights of 1/(z - (E - EF)) of every window state are
// integrated on the weights mesh and handed to the corners of the valence
// mesh by interpolation; the static occupation and DOS weights of the real
// band energies come from the band pass's own integration.  Every weight
// includes its point's share of the zone and the spin factor 2 / nspin.

#include "dmft/lattice_pass.h"

namespace dmft {

struct KSumCount {
    double tos = 0.0, dos = 0.0;            // weighted by the band weights
    double band_tos = 0.0, band_dos = 0.0;  // the band variants
};

// VUR_TTRINT: weights at chemical potential ef for the mesh slots
// iw0..NW (or, with iw0 = NW + 1, the extra slot at frequency zextra), and
// the count.  quiet = 0 prints the " EF,TOS,DOS=" line (iband = 1 adds the
// band variants to it).  On the real axis the derivative of the count
// includes the Fermi factor of the count itself, so that it is the slope the
// Newton search takes it for.
KSumCount VUR_TTRINT(PassContext& c, double ef, int iw0, cplx zextra, int quiet, int ideriv, int iband);

// The static occupation (wocc) and DOS (doskb) weights of the real band
// energies at chemical potential ef, spin factor and k-point weight
// included: the part of VUR_TTRINT that does not depend on the frequency
// slots.  Nothing else is touched.
void static_band_weights(PassContext& c, double ef);

// VUR_KSUMPREP: the projector window weights of the correlated shells from
// the projection records of slot `slot` (all 1 in the tight-binding
// representation).  Its root search leaves the static weights of its last
// trial energy and no resolvent weights: the caller's k-sum that follows
// recomputes them all.
void VUR_KSUMPREP(PassContext& c, int slot);

}  // namespace dmft
