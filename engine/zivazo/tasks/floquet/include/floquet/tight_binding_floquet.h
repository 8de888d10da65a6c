#pragma once
// The tight-binding form of the Floquet mode: the hoppings of the model
// carry the Peierls phase exp(i A(t).d) of a vector potential
// A(t) = vp1 sin(wt) + vp2 sin(wt + phivec), the spins a magnetic field
// B(t) = mf1 sin(wt) + mf2 sin(wt + phimag); the Floquet Hamiltonian of a
// k-point couples 2 nfzone + 1 zones through their time-Fourier blocks.

#include "floquet/floquet_state.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tbmodel {
struct FtbRun;
}
namespace zivazo {
struct FloquetSettings;
}

namespace floquet {

// The sizes of the Floquet arrays for the model of a tight-binding run
// (panel 1 holds the model's orbitals; both meshes of the run).
FloquetSizes tight_binding_sizes(const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo);

// FLO_FLOMAT: the Floquet blocks J_{q-p}(rho) e^{i(q-p) theta} of the
// Peierls phase of every bond, rho e^{i theta} = vp1.d + vp2.d e^{i phivec}
// with d the bond (the neighbour's site seen from the atom).
// Each bond's reverse bond (the other atom's neighbour that leads back to
// the atom) must be in the neighbour lists and carry the conjugate blocks;
// otherwise the Floquet Hamiltonian would not be Hermitian and the
// eigenproblem would use only one of the two bonds: the run stops naming
// the bond.
void FLO_FLOMAT(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo);

// FLO_FTBMAT: HFLO/OFLO (order nspin NFLO) and the static HMAT/OMAT (order
// nspin n) of k-point k (from 1) of the main mesh (mode 0) or of the mesh
// for weights (any other mode).
void FLO_FTBMAT(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo, int k, int mode);

// FLO_FTBEIG: both eigenproblems of k-point k, the quasi-energies filed
// into FLO_EBAND(_WGT), the static bands into EBAND(_ALL)(_WGT) by mode
// (0 fresh values into the main mesh and, with equal meshes, its twin;
// 1 the weight mesh; other modes copy the main mesh where the meshes are
// equal).  The eigenvectors stay in OFLO/OMAT, their conjugates in
// HFLO/HMAT.
void FLO_FTBEIG(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo, int k, int mode);

// The repair of a matrix pair that must be Hermitian (order n,
// column-major): for every column j the pairs below the diagonal are
// compared with their mirror images, each deviation of 1e-5 or more
// reported with the label, row, column and size; the lower triangle is
// kept and the upper one overwritten by its conjugate; then the diagonal's
// imaginary parts are tested and cleared.  `expected(i, j)` (may be empty)
// marks the pairs of H whose deviation is there by construction: they are
// counted, not listed, and the count is returned.
struct RepairLabels {
    std::string_view h, o;
};
int hermiticity_repair(std::span<cplx> H, std::span<cplx> O, int n, RepairLabels labels,
                       const std::function<bool(int row, int col)>& expected = {});

}  // namespace floquet

namespace bands {
struct WriterStructure;
}

namespace floquet {

class FloquetFatRecords;

// FLO_FTBFLO, the Floquet band step of the tight-binding loop: the window
// of every band, the arrays, the fat-band scratch file (when `fat_path` is
// not empty: the fat bands or the densities of states asked for), the
// Peierls blocks, then per k-point of the main mesh the two matrices, the
// eigenproblems and the fat-band record; with `weight_mesh` and a mesh
// for weights of its own, the quasi-energies of its k-points too (the
// tetrahedron integration of the densities of states reads them); the work
// arrays are freed before `outputs` writes the task files.  The hoppings
// must be given as such (HOPFILE hopping mode "hopp").
void FLO_FTBFLO(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo,
                const bands::WriterStructure& ws, const std::string& fat_path, bool weight_mesh,
                const std::function<void(const FloquetState&, const FloquetFatRecords*)>& outputs);

}  // namespace floquet
