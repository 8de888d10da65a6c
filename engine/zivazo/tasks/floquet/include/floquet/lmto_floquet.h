#pragma once
// The LMTO form of the Floquet mode: the Floquet Hamiltonian is built in
// the space of the static bands of an energy window at each k-point.  The
// vector potential A(t) = vp1 sin(wt) + vp2 sin(wt + phivec) enters by
// minimal coupling, 2 A(t).p + A(t)^2 (Rydberg units), through the matrix
// of the gradient between the window bands; the A^2 term is taken as
// |vp1|^2 sin^2(wt) + |vp2|^2 sin^2(wt + phivec) on the band diagonal (the
// cross term in vp1.vp2 is left out).

#include "floquet/floquet_state.h"
#include "floquet/momentum_matrix.h"

#include <span>
#include <string>

namespace bands {
struct BandTable;
}
namespace engine {
class MemoryBook;
}
namespace zivazo {
struct FloquetSettings;
}

namespace floquet {

// The window of the LMTO form on the static bands `ebnd` of the main mesh:
// the bands of [ef + bndlow, ef + bndtop], or, when FLOFILE gives both
// numlow >= 1 and numtop >= 1, the bands numlow..numtop.  Band numbers in
// the wrong order or beyond the band count, and an energy window without a
// band, stop the run naming `flofile` and its keys.  Sets NFLO = (2N+1) w.
void lmto_window(FloquetState& st, const bands::BandTable& ebnd, double ef, const zivazo::FloquetSettings& flo,
                 const std::string& flofile);

// FLO_LMTOPT: the gradient matrix `optmat` of the basis (order nf = nspin
// times the basis functions per spin) projected onto the window bands with
// the band coefficients `states` (nf rows, column nspin (b-1) + s for band b
// and spin s, every band of the k-point), then given the symmetry of the
// gradient's spherical components, D_mu(a,b) = -(-1)^mu conj(D_-mu(b,a)).
// The window matrices go into st.dwin; window state a = (m - bndlow) nspin + s - 1.
void FLO_LMTOPT(FloquetState& st, const MomentumMatrix& optmat, std::span<const cplx> states);

// FLO_LMTMAT: the Floquet Hamiltonian and overlap of the window of k-point
// k in HMAT/OMAT (leading order nspin NFLO) from st.dwin and the static
// band energies `ebnd_k` of the k-point (index (m-1) nspin + s - 1, every
// band), which are also filed as the static bands of the k-point.
void FLO_LMTMAT(FloquetState& st, const zivazo::FloquetSettings& flo, std::span<const double> ebnd_k, int k);

// FLO_LMTEIG: the hermiticity repair of HMAT/OMAT ("Hmat-->", "Omat-->"),
// the eigenproblem, and the quasi-energies filed by mode as in the
// tight-binding form.  The eigenvectors stay in OMAT, their conjugates in HMAT.
void FLO_LMTEIG(FloquetState& st, int k, int mode, engine::MemoryBook* memory = nullptr);

}  // namespace floquet
