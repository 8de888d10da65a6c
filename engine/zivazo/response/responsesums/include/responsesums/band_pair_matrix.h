#pragma once
// The band-pair matrix of one plane-wave perturbation at a k-point pair:
// M(b', b) = <state b' at k+q | dV | state b at k>, the sphere part from the
// perturbation's radial blocks and the band states' head and tail
// coefficients, the interstitial part from its plane-wave table and the
// states' plane-wave coefficients.  Only pairs that the band sums can use
// (one band below the empty ones, the other above the filled ones) are
// formed on the first panel; the dynmat and epimat modes form every pair.

#include "responsesums/band_states.h"
#include "responsesums/polarizability_sums.h"
#include "responsesums/scratch_records.h"

#include "numkernels/plane_wave_convolution.h"

#include <span>

namespace responsesums {

struct PairBands {
    int mode = 1, ipan = 1;
    int nbtot = 0, nbhb = 0;    // bands of the panel
    int nbemp = 1, nbfil = 0;   // of the panel (the epimat band range)
    int nbemp1 = 1, nbfil1 = 0; // of panel 1 (the window test)
    int first() const { return mode == 5 ? nbemp : 1; }
    int last() const { return mode == 5 ? nbfil : nbtot + nbhb; }
    bool taken(int nu, int nup) const {
        if (mode == 4 || mode == 5) return true;
        return ipan == 1 && ((nu <= nbfil1 && nup >= nbemp1) || (nu >= nbemp1 && nup <= nbfil1));
    }
};

// The perturbation's radial blocks: record (((p - 1) natom + atom - 1) nkap +
// kappa' - 1) nkap + kappa for spin pair p, holding BB (nlb x nlb), TB
// (nlt x nlb), BT (nlb x nlt), TT (nlt x nlt) of the atom, by columns; the
// row belongs to tail energy kappa, the column to kappa'.
std::int64_t radial_record(const SphereShape& s, int p, int atom, int kappa, int kappap);

// PLZ_GETVEC: clears m (side nspin (nbtot + nbhb)) and adds the spheres.
// st: head1/tail1 the states at k+q, head2/tail2 those at k.
void PLZ_GETVEC(const SphereShape& s, const PairBands& b, ScratchRecords& radial, const SphereStates& st,
                PairMatrix& m);

// PLZ_PHASES: adds the interstitial part.  dvint(0..nplw, spin, channel);
// pwq, pwk the plane-wave coefficients at k+q and k, terms 0..ngm used.
void PLZ_PHASES(const SphereShape& s, const PairBands& b, const numkernels::PlaneWaveBox& box, int nplw,
                std::span<const cplx> dvint, const PlaneWaveTable& pwq, const PlaneWaveTable& pwk, int ngm,
                PairMatrix& m);

}  // namespace responsesums
