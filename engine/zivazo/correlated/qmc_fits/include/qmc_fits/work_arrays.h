#pragma once
// The impurity-solver work arrays shared by the solver runs, the pole fit and
// the grid output, all indexed by the shell's spin-orbitals first (column
// major: element (i, j, k) at i + Ndim (j + Ndim k), 0-based, the mesh or
// moment or pole index last).

#include "qmc_fits/qmc_settings.h"

#include <complex>
#include <vector>

namespace qmc_fits {

using cplx = std::complex<double>;

struct ImpurityWorkArrays {
    int ndim = 0, nmsm = -1, nmomx = 0, nrat = 0, npld = 0;
    bool allocated = false;
    std::vector<cplx> ImpMom1, ImpMom2;                  // Ndim x Ndim x (-Nmomx..Nmomx)
    std::vector<cplx> ImpMsb1, ImpMsb2, ImpMsb3, ImpMsb4;  // Ndim x Ndim x (0..Nmsm)
    std::vector<cplx> ImpLoc1, ImpLoc2, ImpLoc3, ImpLoc4, ImpLoc5, ImpLoc6;  // Ndim x Ndim
    std::vector<cplx> ImpRat1, ImpRat2, ImpRat3, ImpRat4;  // Ndim x Ndim x (1..Nrat)
    std::vector<cplx> ImpPld1, ImpPld2, ImpPld3, ImpPld4;  // Ndim x Ndim x (1..npld)

    std::size_t at(int i, int j, int k = 0) const {
        return static_cast<std::size_t>(i + ndim * (j + ndim * k));
    }
    std::size_t mom(int i, int j, int n) const { return at(i, j, n + nmomx); }
};

// "A": the arrays in the shapes of the current settings (Ndim, Nmomx, Nmsm,
// Nrat, npld); a second "A" with other settings reshapes them.  "D": frees
// them.  Any other letter does nothing.
void QMC_ALLOCATE(char mode, const QmcFile& f, ImpurityWorkArrays& w);

}  // namespace qmc_fits
