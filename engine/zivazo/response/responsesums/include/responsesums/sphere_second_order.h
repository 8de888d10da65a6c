#pragma once
// The sphere part of the second-order expectation values of the band
// states (component 2 of D2HK, D2OK, D2HKQ, D2OKQ): inside every sphere,
// for each pair of tail energies, the unperturbed tail-tail one-centre
// block between the first-order coefficient changes of two displacements,
// and the radial matrix changes of the current displacement between the
// change of the second displacement and the state itself.  The overlap
// arrays take the matching terms of the overlap parameters and the per-l
// radial overlap changes, in the collinear channel only.

#include "potpar/one_centre_records.h"
#include "responsesums/band_states.h"
#include "responsesums/phonon_sums.h"

#include <functional>

namespace lrt_setup {
class ResponseArrays;
}

namespace responsesums {

// First-order coefficient changes DC(lm, atom, kappa, m_p, a_p, c, ib) of
// the band states for every displacement (m_p = -1..1, a_p the moved atom),
// lm fastest, all indices but m_p from 1.
struct DisplacedCoefficients {
    int nlm = 0, natom = 0, nkap = 1, ncomp = 1, nstates = 0;
    std::vector<cplx> v;
    void resize(int lm, int atoms, int kap, int comps, int states);
    std::size_t index(int lm, int atom, int kappa, int mp, int ap, int c, int ib) const {
        long long i = ib - 1;
        i = i * ncomp + (c - 1);
        i = i * natom + (ap - 1);
        i = i * 3 + (mp + 1);
        i = i * nkap + (kappa - 1);
        i = i * natom + (atom - 1);
        i = i * nlm + (lm - 1);
        return static_cast<std::size_t>(i);
    }
    cplx operator()(int lm, int atom, int kappa, int mp, int ap, int c, int ib) const {
        return v[index(lm, atom, kappa, mp, ap, c, ib)];
    }
    cplx& operator()(int lm, int atom, int kappa, int mp, int ap, int c, int ib) {
        return v[index(lm, atom, kappa, mp, ap, c, ib)];
    }
};

// The arrays one call of PHN_D2SPH works in: every value is written before
// it is read, so a caller that keeps them from call to call spares their
// allocation and clearing (the one-centre blocks keep their size, and a
// record read into blocks of the atom's size is copied without a fill).
struct SphereSecondOrderWork {
    std::vector<potpar::OneCentreBlocks> blocks;  // (atom, kappa1, kappa2)
    std::vector<cplx> m2, m3;                     // masked head blocks
    std::vector<cplx> w1, w2, w3, w4, w5, w6;     // products over the bands
    std::size_t bytes() const;
};

struct SphereSecondOrderInput {
    int mode = 4;   // only the dynamical-matrix mode (4) adds anything
    int nbfil = 0;  // highest band occupied somewhere in the zone
    // Spheres, spins, tail energies and the basis flags of the panel.
    const SphereShape* shape = nullptr;
    // Basis-range (ck, ckq: l <= lmaxb) and wave-function-range (ctk, ctq:
    // l <= lmaxt) coefficients of the states at k and at k + q, by spin
    // component and band-spin index.
    const CoefficientTable *ck = nullptr, *ckq = nullptr, *ctk = nullptr, *ctq = nullptr;
    // The first-order changes of the states at k + q (dc1) and at k (dc2),
    // l <= lmaxt.
    const DisplacedCoefficients *dc1 = nullptr, *dc2 = nullptr;
    // The panel's one-centre records; only their tail-tail blocks are read.
    potpar::OneCentreRecords* non_muffin_tin = nullptr;
    // Reads the (spin, spinor pair) slice of the current displacement's
    // radial records into `records`: OCR_TT (tail-tail), OCR_BT (head rows,
    // tail columns), OCR_TB (tail rows, head columns), RMT_1 (tail-tail per
    // l), RMB_2 (tail bra, head ket) and RMB_3 (head bra, tail ket).
    std::function<void(int ispin, int iorb)> read_slice;
    lrt_setup::ResponseArrays* records = nullptr;
    // Overlap parameter of tail energies (k1, k2), moment l, sort and spin.
    std::function<cplx(int k1, int k2, int l, int sort, int spin)> overlap;
    SphereSecondOrderWork* work = nullptr;  // may be null: made in every call
};

// PHN_D2SPH: adds component 2 of the four arrays for the current
// displacement (m1, a1), every second displacement (m2, a2) and the states
// of bands 1..nbfil.  The records are still read when nbfil is 0; outside
// the dynamical-matrix mode nothing is read or changed.
void PHN_D2SPH(int m1, int a1, const SphereSecondOrderInput& in, SecondOrderTerms& d2);

}  // namespace responsesums
