#pragma once
// The impurity model of every correlated shell in one DMFT iteration of the
// older engine: the shell's local matrices and frequency functions gathered
// from the atom's tables and self-energy records, rotated into the shell's
// local frame, unpacked to spin-orbital matrices and brought into the
// solver basis; the bare propagator [T^H (z oinv - eimp) T]^-1 at
// z = mu + i w_n and the interaction tensor formed; the shell's solver run;
// its results brought back (basis, form, frame) and stored: the new
// self-energy into the records of indices 0..nmsb, the double counting,
// bare levels, static and zero-frequency self-energies, static
// susceptibility and pole representation into the atom's tables (block l
// only).  dhub, eimp, oinv and the high-frequency hybridisation are read
// only.

#include "impurity_model/shell_basis.h"
#include "impurity_model/shell_settings.h"
#include "impurity_model/solver_dispatch.h"

#include <functional>
#include <string>
#include <vector>

namespace devuzu6 {

// One correlated shell (orbital moment l of a correlated atom).
struct ImpurityModelShell {
    int atom = 1, l = 0;
    int solver = 0;                 // solver code
    int crdsys = kCrdSpherical;     // solver basis code
    ImpurityShellSettings settings;
    impurity::ShellFrame frame;     // the shell's local frame (impurity::build_frame)
    const AtomSlice* basis_first = nullptr;   // codes 4, 5 (shell_basis.h)
    const AtomSlice* basis_second = nullptr;
    std::vector<double> uorb;       // (2l+1)^4 orbital interaction of the shell
    double uavg = 0.0, javg = 0.0;  // Ubar, Jbar
};

// The atom's slices of the local-matrix tables; the pole tables hold one
// slice per pole 1..npolmax.
struct ImpurityAtomTables {
    AtomSlice dhub, vdbc, eimp, eloc, oinv, bmas, sinf, sig0, dinf;
    std::vector<AtomSlice> p1, p2, p3, p4;
};

struct ImpurityModelInput {
    int scheme = 3;  // only 3 "lda+ima" and 4 "lda+rat" do anything
    int nspin = 1, norbs = 1;
    ImpurityRunValues run;  // efermi, nmsb, omsb, ...
    std::function<ImpurityAtomTables&(int atom)> tables;
    // The self-energy (which 0) and hybridisation (which 1) slices of the
    // record of energy index i of the atom; the self-energy slice is written
    // in place.
    std::function<AtomSlice&(int i, int atom, int which)> record;
    ShellSolvers solvers;
    std::function<void()> check_abort;
};

// VUR_IMPMOD over the shells, in their order.
void VUR_IMPMOD(const ImpurityModelInput& in, const std::vector<ImpurityModelShell>& shells);

}  // namespace devuzu6
