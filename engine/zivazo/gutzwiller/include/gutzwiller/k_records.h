#pragma once
// The Gutzwiller k-point records: at every k-point of a DMFT iteration the
// response of the window Hamiltonian to each element of the correlated
// blocks of BMAS, taken in every eigenstate of the window solution
// (GUZ_GETKMAT), and their weighted sum over k-points and states into the
// local kinetic matrix EKIN (GUZ_LOCMAT).

#include "dmft/lattice_pass.h"
#include "hubfile/hub_state.h"

#include <functional>
#include <vector>

namespace gutzwiller {

// Record k: G(q, s, c, e), q the packed block element over the correlated
// shells (each block by columns), s the spin, c the spin-block kind, e the
// eigenstate (column of the window solution); q fastest.
struct GuzKRecords {
    int nq = 0, nspin = 1, norbs = 1, nstates = 0;
    std::vector<std::vector<dmft::cplx>> records;  // k from 1 at [k - 1]
    std::size_t index(int q, int s, int c, int e) const {
        return static_cast<std::size_t>(q - 1) +
               static_cast<std::size_t>(nq) *
                   static_cast<std::size_t>((s - 1) + nspin * ((c - 1) + norbs * (e - 1)));
    }
};

// GUZ_GETKMAT: record k from the projections of point k, BMAS, the cross
// terms BEMAT and EBMAT of the quasiparticle matrices and the window
// solution now in HMAT (conjugate left vectors) and OMAT (right vectors).
void GUZ_GETKMAT(dmft::PassContext& c, int k, GuzKRecords& records);

// GUZ_LOCMAT: EKIN = the weighted sum over k-points and window states of the
// records, weight(state, k) being the state's occupation weight; then the
// point-group average with the factor nspin/2 (`symmetrise`, when given;
// otherwise the factor alone).
void GUZ_LOCMAT(dmft::PassContext& c, const GuzKRecords& records, const std::function<double(int e, int k)>& weight,
                const std::function<void(zivazo::hub::LocalSet&, double)>& symmetrise = {});

}  // namespace gutzwiller
