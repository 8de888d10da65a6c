#pragma once
// The hybridisation function of a correlated shell and its bath: Delta(z)
// from the local Green function, the self-energy and the shell's static
// matrices, and its replacement by a few bath poles per solver run (moment,
// histogram, deviation and Pade fits), optionally rebuilt from them.

#include "impurity/shell_arrays.h"

#include <span>
#include <string>
#include <vector>

namespace impurity {

// delfun codes.
inline constexpr int kDelfunNone = 0, kDelfunFull = 1, kDelfunDiagonal = 2, kDelfunEigen = 3;

struct HybridisationSettings {
    int delfun = kDelfunFull;
    double damsig = 0.0;  // cut of the eigen representation at 1/damsig
    double chem = 0.0;    // added to the real part of each frequency
    int grid = 2;         // 1 real axis, 2 Matsubara axis
};

// IMP_HYBFUN: Delta(z) = (z + chem) B - E + V - Sigma(z) - G(z)^-1 at the
// points 0..nw of the mesh z, in the representation chosen by delfun;
// delta_last the value at nw (Matsubara) or zero (real axis).  A singular
// G(z) is reported and taken as G^-1 = 0 at that point.  Returns the status
// of the last eigen decomposition (0 for the other representations).
int IMP_HYBFUN(const MeshMatrix& g, const ShellMatrix& e, const ShellMatrix& b, const MeshMatrix& sigma,
               const ShellMatrix& v, MeshMatrix& delta, ShellMatrix& delta_last, const HybridisationSettings& hs,
               std::span<const cplx> z);

// delint and delrat codes.
inline constexpr int kDelintNone = 0, kDelintMomn = 7, kDelintGrid = 8, kDelintConj = 9, kDelintPade = 10;
inline constexpr int kDelratDeltaw = 0, kDelratRatint = 1;

struct BathFitSettings {
    int delint = kDelintNone;
    int delrat = kDelratDeltaw;
    int npld = 0;                              // bath poles of the shell
    std::vector<std::vector<int>> kstates;     // the runs' pointers
    int grid = 2;
    double temp = 0.0;
    double obnd = 1.0;
    std::string routine = "IMP_HYBINT";  // the name its messages carry
};

// IMP_HYBINT: fits the diagonal of every run's block of delta by npld bath
// poles per spin-orbital, written into the pole sets: bath[0] the left
// couplings, bath[1] the right ones, bath[2] the bath levels, bath[3] the
// normalisations (1); with ratint the run's block of delta is rebuilt from
// the poles.  Prints the pole table of every non-empty run.  The moment fits
// and the histogram fit measure the bath's spectral density -Im Delta/pi, so
// a pole's weight is its squared coupling.  w: the mesh's integration
// weights.  Refused choices stop the run.
void IMP_HYBINT(MeshMatrix& delta, PoleSet& bath, const BathFitSettings& fs, std::span<const cplx> z,
                std::span<const double> w);

}  // namespace impurity
