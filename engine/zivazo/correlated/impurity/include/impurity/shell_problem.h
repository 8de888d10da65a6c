#pragma once
// The impurity model of one correlated shell as the impurity step hands it
// to a solver: every matrix in the shell's impurity representation, over its
// n = 4l + 2 spin-orbitals (spin up first).  The members carry the names of
// their role in the solvers; the impurity step's own names stand beside them.

#include "impurity/shell_arrays.h"

#include <span>
#include <vector>

namespace impurity {

struct ShellProblem {
    int l = 0;
    int n = 0;                     // 4l + 2
    ShellMatrix occupation;        // DH: partial occupancies times NSPIN/2 (OCCMAT)
    ShellMatrix double_counting;   // VD: double-counting potential (VDCMAT)
    MeshMatrix bath_green;         // GB: bath Green function (AUXMESH)
    ShellMatrix local_levels;      // EI: mean-field impurity levels EIMP (ELOCMAT)
    ShellMatrix impurity_levels;   // EL: bare impurity levels ELOC (EIMPLEV)
    ShellMatrix inverse_overlap;   // OI: OINV (AUXMAT)
    MeshMatrix sigma;              // SW: self-energy on the mesh (SIGMESH)
    MeshMatrix delta;              // DW: hybridisation on the mesh (DELMESH)
    MeshMatrix local_green;        // GW: local Green function
    ShellMatrix sigma_inf;         // S0: constant part of the self-energy, SRAT0 (SIGINF)
    ShellMatrix sigma_zero;        // SZ: static self-energy SIG0 (SIGZERO)
    ShellMatrix delta_inf;         // D0: constant part of the hybridisation, DRAT0 (DELINF)
    ShellMatrix zroot;             // BM: mass renormalisation BMAS (ZROOT)
    PoleSet sigma_poles;           // S1..S4: SRAT1..SRAT4 (SIGPOLR, SIGPOLL, SIGPOLE, SIGPOLZ)
    PoleSet delta_poles;           // D1..D4: DRAT1..DRAT4
    PoleMatrices cpa_potentials;   // CP: VCPA, one matrix per substitute
    std::vector<double> umat;      // UM: (n, n, n, n) interaction <ab|V|cd>
    double uavg = 0.0, javg = 0.0; // UAV, JAV
    ShellMatrix u, v;              // the transformation pair of the representation
    // The electrons of the shell the solver's own solution holds, and the
    // lattice occupation it was given, summed over the runs the solver
    // solved; impurity_electrons < 0 when the solver reports none.
    double impurity_electrons = -1.0, lattice_electrons = 0.0;

    ShellProblem() = default;
    // All matrices zero; meshes of last point nw; pole extents as given.
    ShellProblem(int l_, int nw, int npol, int npld, int ncpa)
        : l(l_), n(4 * l_ + 2), occupation(n), double_counting(n), bath_green(nw, n), local_levels(n),
          impurity_levels(n), inverse_overlap(n), sigma(nw, n), delta(nw, n), local_green(nw, n), sigma_inf(n),
          sigma_zero(n), delta_inf(n), zroot(n), sigma_poles(n, npol), delta_poles(n, npld), cpa_potentials(n, ncpa),
          umat(static_cast<std::size_t>(n) * n * n * n, 0.0), u(n), v(n) {}
};

// The five energy terms a solver adds to (the Hartree-Fock solver adds to
// the last four).
struct ImpurityEnergies {
    double eint_w = 0.0;  // EintW
    double eint_s = 0.0;  // EintS
    double edbc_s = 0.0;  // EdbcS
    double eint_g = 0.0;  // EintG: kept, never summed
    double edbc_g = 0.0;  // EdbcG: printed only
};

}  // namespace impurity

namespace impurity {

// The bath (Weiss) Green function of the model: GB(z) = ((z + chem) OI - EI
// + S0 - DW(z))^-1 at the points 0..last of the mesh, in the problem's
// representation, so that GB^-1 = G^-1 + Sigma when DW is the hybridisation
// formed from G and Sigma.  Returns -1, or the first point at which the
// matrix is singular (where GB is left zero).
int build_bath_green(ShellProblem& p, std::span<const cplx> z, double chem);

}  // namespace impurity
