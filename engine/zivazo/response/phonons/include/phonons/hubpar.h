#pragma once
// HUBPAR: the static self-energy of the correlated shells (Sigma minus the
// double counting) carried into a panel's one-centre records for the
// rational-function DMFT scheme, each L-block of the four head/tail blocks
// gaining the radial overlap of its two functions times that matrix.

#include "hubfile/hub_state.h"
#include "potpar/one_centre_records.h"
#include "responsesums/plane_wave_spheres.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace phonons {

using cplx = std::complex<double>;

struct HubparInput {
    int scheme = 0;  // the HUBFILE's correlation scheme; 4 acts
    int natom = 0, nspin = 1, norbs = 1, nkap = 1;
    std::vector<int> atom_sort;     // from 1
    std::vector<int> lmaxb, lmaxt;  // per sort
    // Head channel of (l, atom, kappa), all from 1 but l.
    std::function<bool(int l, int atom, int kappa)> basis;
    // Head (tail = false) and tail radial functions of (atom, l, kappa, spin)
    // on the sort's mesh points 0..nrad.
    std::function<std::span<const cplx>(int atom, int l, int kappa, int spin, bool tail)> radial;
    std::vector<responsesums::SortMesh> mesh;  // per sort: r, w = dr/dx, h
    std::vector<std::vector<double>> tnorm;    // [sort - 1][l]
    // The stored same-spin overlaps (head-head, tail-head, head-tail,
    // tail-tail) of (kappa, kappa', l, sort, spin).
    std::function<std::array<cplx, 4>(int k1, int k2, int l, int sort, int spin)> same_spin;
    const zivazo::hub::LocalSet* sigstat = nullptr;  // (element, atom, spin, block)
    const zivazo::hub::LocalSet* vdc = nullptr;
};

// Panel 1 of the rational-function scheme only; check_abort is polled first
// in every call.  A matrix set that does not reach a shell stops the run
// naming the atom.
void HUBPAR(const HubparInput& in, potpar::OneCentreRecords& records, int ipan, const std::function<void()>& check_abort);

}  // namespace phonons
