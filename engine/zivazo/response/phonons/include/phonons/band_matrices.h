#pragma once
// PHN_D1BAND: the first-order band-pair matrices of one displacement at a
// k-point pair, from the band states' projections onto the one-centre
// records and the one-centre overlaps, and the displaced atom's site terms.
// PTBMATA carries the Hamiltonian side, PTBMATB the overlap side.

#include "phonons/site_terms.h"

#include "potpar/one_centre_records.h"
#include "responsesums/band_states.h"

#include <array>
#include <functional>

namespace phonons {

struct BandMatrixInput {
    int mode = 1, ipan = 1;
    int nbfirst = 1, nblast = 0, nbas = 0, nbh = 0;  // of the panel
    int nbfirst1 = 1, nblast1 = 0;                   // of panel 1 (the window test)
    const responsesums::SphereShape* shape = nullptr;
    std::vector<cplx> ekap;  // tail energies of the panel
    const responsesums::CoefficientTable *head1 = nullptr, *head2 = nullptr, *tail1 = nullptr, *tail2 = nullptr;
    // One-centre overlaps TT, TH, HT of (kappa, kappa', l, sort, spin).
    std::function<std::array<cplx, 3>(int k, int kp, int l, int sort, int spin)> overlaps;
};

// The band states' projections onto the one-centre records (the Hamiltonian
// side) and onto the one-centre overlaps, of both sets of the pair, per spin
// slot and band-spin state, at (L, atom, kappa).  They do not depend on the
// displacement: one set serves every component and atom of the pair.
struct BandProjections {
    std::size_t size = 0;  // values per state: the most tail harmonics x atoms x kappa
    int nstates = 0;
    std::vector<cplx> pj1, pj2, oc1, oc2;
    std::size_t row(std::size_t slot, int state) const {
        return size * (static_cast<std::size_t>(state - 1) + static_cast<std::size_t>(nstates) * slot);
    }
};

// Empty in the rstart mode.
BandProjections band_projections(const BandMatrixInput& in, potpar::OneCentreRecords& nmt);

// Adds nothing and clears nothing in the rstart mode; otherwise a and b
// (side nspin (nbas + nbh)) are cleared and filled.  The site terms are
// those of the displaced atom: components -ipol for the first two, +ipol
// for the third.
void PHN_D1BAND(int ipol, const BandMatrixInput& in, potpar::OneCentreRecords& nmt, const SiteTerms& d1,
                responsesums::PairMatrix& a, responsesums::PairMatrix& b);
// The same from projections made once for the pair.
void PHN_D1BAND(int ipol, const BandMatrixInput& in, const BandProjections& projections, const SiteTerms& d1,
                responsesums::PairMatrix& a, responsesums::PairMatrix& b);

}  // namespace phonons
