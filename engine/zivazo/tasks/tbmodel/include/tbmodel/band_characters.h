#pragma once
// Per-band quantities of a band-mesh k-point from the eigenvectors: the
// fat-band characters for the fat-band and density-of-states writers, the
// spin vector of each band for the Fermi surface, and the expectation value
// of the space inversion for the topology scheme "trims".  Each acts on the
// band mesh only and polls the abort file first.

#include "tbmodel/ftb_run.h"

namespace tbmodel {

void FTB_FTBFAT(FtbRun& run, int p, int list);
void FTB_FRSSPIN(FtbRun& run, int p, int list);
void FTB_TRIMPAR(FtbRun& run, int p, int list);

// Record layout of the spin vectors and parities: V(m), m = -1..2, of root
// j at band-mesh point p, and the parity of root j at p.
inline std::size_t spin_index(int m, int j, int p, int nroot) {
    return static_cast<std::size_t>((m + 1) + 4 * ((j - 1) + nroot * (p - 1)));
}
inline std::size_t parity_index(int j, int p, int nroot) { return static_cast<std::size_t>((j - 1) + nroot * (p - 1)); }

}  // namespace tbmodel
