#pragma once
// The report of a spin-orbit calculation: orbital moment and magnetisation
// of every atom and of the interstitial, and the torque of the exchange
// field on the magnetisation, in Cartesian and local components.

#include "bandmode/magnetisation_frames.h"

#include <complex>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace bandmode {

struct ReportSort {
    std::string name;             // 10 characters
    int lmaxv = 0;
    double h = 0.0;               // step of the mesh variable
    std::vector<double> r, dr;    // points 0..nrad and dr/dx there
    LocalFrame frame;
};

// Spins and blocks from 1 as in the density arrays: block 1 the diagonal
// spins, block 2 the two off-diagonal components; harmonic slots from 1.
struct MomentReportInputs {
    int nspin = 2;
    std::vector<int> sort_of_atom;  // from 0
    std::vector<ReportSort> sorts;
    std::function<std::complex<double>(int i, int mu, int atom)> orbital;   // mu = -1, 0, 1
    std::function<int(int L, int atom)> slot;                               // 0: harmonic absent
    std::function<std::complex<double>(int i, int slot, int atom, int spin, int block)> rho, pot;
    int ng = -1;                                                            // plane waves 0..ng
    std::function<std::complex<double>(int g, int spin, int block)> rho_pw, pot_pw;
    std::function<std::complex<double>(int g)> step;                        // step-function coefficient
};

// Prints the three sections of the report on `log`.
void ORBMAG_REPORT(const MomentReportInputs& in, std::ostream& log);

}  // namespace bandmode
