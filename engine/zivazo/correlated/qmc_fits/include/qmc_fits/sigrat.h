#pragma once
// The self-energy pole fit that ends every impurity-solver run: the Green
// function of each spin-orbital of the crdsys basis by poles fitted to its
// moments, the rational self-energy from those poles (ImpLoc6, ImpRat1-4),
// the occupation check three ways, and with sigrat ratint the rational
// self-energy on the mesh (ImpMsb2).

#include "dmftmesh/frequency_mesh.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/work_arrays.h"

#include <complex>
#include <span>
#include <vector>

namespace qmc_fits {

// The bath levels a cluster solve diagonalised with the shell: level b at
// position[b] on the mesh's frequency axis (its energy less the chemical
// potential), coupled to the shell by the column b of `coupling` (Ndim
// rows, by columns, in the basis of ImpLev).
struct BathLevels {
    std::vector<double> position;
    std::vector<cplx> coupling;
};

// meshes.zfrq / sfrq: the mesh in use and its weights, points 0..Nmsm.
// With `bath` the Green function in the work arrays is the shell's part of
// a cluster's: w - e - 1/G is then Sigma + Delta, Delta(w) = sum_b V_b
// V_b^+/(w - position_b), and the bath's poles come off the rational form
// so that it holds Sigma alone.
void SIGRAT(const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, ImpurityWorkArrays& w,
            const BathLevels* bath = nullptr);

// One pole of a rational self-energy on n orbitals at the frequency z:
// sigma += R1 (z F - E)^-1 R2, every matrix n x n by columns.  Returns
// false, adding nothing, when z F - E cannot be inverted.
bool add_pole_term(int n, cplx z, std::span<const cplx> r1, std::span<const cplx> r2, std::span<const cplx> e,
                   std::span<const cplx> f, std::span<cplx> sigma);

// Whether a pole enters the self-energy at all: R1 or R2 not zero.
bool pole_couples(std::span<const cplx> r1, std::span<const cplx> r2);

}  // namespace qmc_fits
