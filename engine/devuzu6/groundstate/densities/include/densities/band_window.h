#pragma once
// EFERMI_GAP and BAND_COUNTS: the band gap and the band window around the
// Fermi level that the older engine's task drivers take from the bands of
// the main (valence) panel.

#include <vector>

namespace devuzu6 {

// The band energies of the main panel, EBND(row, k): without spin-orbit
// coupling row = (band - 1) * nspin + spin, with it the nspin * nband spinor
// bands in ascending order; rows and k-points count from 1, the row index
// runs fastest.  Energies in Ry.
struct MainPanelBands {
    int nband = 0;  // NBND(1), the basis dimension of the panel
    int nspin = 1;
    int norbs = 1;  // 1 without, 2 with spin-orbit coupling
    int nkpt = 0;   // NKPT(1)
    std::vector<double> ebnd;
    int rows() const { return nband * nspin; }
    double at(int row, int k) const;
};

// For an even electron count nel and a positive gap between the top of the
// filled bands and the bottom of the empty ones over the whole mesh and both
// spins, puts ef 1e-6 Ry above the valence top and prints the gap in Ry and
// eV; returns whether it did.  An odd or fractional count, a metal, or a
// panel without k-points or bands leaves ef as it was and prints nothing.
bool EFERMI_GAP(double& ef, double nel, const MainPanelBands& bands);

struct BandCounts {
    int last = 0;    // the last band of the window
    int first = 1;   // the first band of the window
    int ncross = 0;  // last - first + 1
};

// The bands around ef: those wholly below ef - window at every k-point are
// filled (in both spins), the window ends before the first band wholly above
// ef + window (in both spins); with spin-orbit coupling two spinor rows make
// one band.  Prints the two "LR information" lines.  A panel without
// k-points stops the run: every band would count as filled and as empty.
BandCounts BAND_COUNTS(double ef, double window, const MainPanelBands& bands);

}  // namespace devuzu6
