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

namespace qmc_fits {

// meshes.zfrq / sfrq: the mesh in use and its weights, points 0..Nmsm.
void SIGRAT(const QmcFile& f, const dmftmesh::FrequencyMeshes& meshes, ImpurityWorkArrays& w);

// One pole of a rational self-energy on n orbitals at the frequency z:
// sigma += R1 (z F - E)^-1 R2, every matrix n x n by columns.  Returns
// false, adding nothing, when z F - E cannot be inverted.
bool add_pole_term(int n, cplx z, std::span<const cplx> r1, std::span<const cplx> r2, std::span<const cplx> e,
                   std::span<const cplx> f, std::span<cplx> sigma);

// Whether a pole enters the self-energy at all: R1 or R2 not zero.
bool pole_couples(std::span<const cplx> r1, std::span<const cplx> r2);

}  // namespace qmc_fits
