#pragma once
// PRINT4: the table of induced charges of one perturbation after the
// screening step: the input and output charge of every atom in its l = 0
// and l = 1 harmonics, their totals, the plane-wave charges of the
// polarizability columns, and the changes of the sphere, interstitial and
// cell charges, with the check of the screened column charges.  Mode 2
// prints; mode 1 prints nothing.

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace lrt_setup {

using cplx = std::complex<double>;

struct ScreenedCharges {
    std::string heading;  // the pair's heading line, by scheme
    int natom = 0, nspin = 1, norbs = 1;
    int nplw = -1;        // -1: no interstitial expansion
    double vcell = 0.0;
    std::vector<std::string> sort_label;  // per atom
    // Atoms, spins and blocks 0-based; h = 1..4 is (l, m) = (0, 0), (1, −1),
    // (1, 0), (1, +1).
    std::function<cplx(int h, int atom, int spin)> dq_in, dq_out;
    std::function<cplx(int atom, int spin, int piece)> pseudo;  // the two pseudo-charge pieces' l = 0 entries
    // Plane-wave coefficients: the interstitial density and the two
    // pseudo-charge pieces of the Coulomb step (spin, block 0).
    std::function<cplx(int g, int spin, int block)> density;
    std::function<cplx(int g, int spin)> w1, w2;
    std::vector<int> gcol;  // the plane wave of each polarizability column
    std::function<cplx(int j, int spin, int block)> drin;  // input column charges (j from 0)
    // The block-1 column charges (j, spin) the screening step predicts for
    // the density it has screened; when set, mode 2 writes the line
    // "<PRINT4>:: ERROR IN SCREENED CHARGE ::" with the predicted and the
    // found charge of every column and spin whose charges differ by more
    // than 1e-6, and goes on.
    std::function<cplx(int j, int spin)> expected;
};

// The output column charges DROUT (j, spin, block), j fastest, as mode 2
// forms them; mode 1 returns them empty.
std::vector<cplx> PRINT4(int mode, const ScreenedCharges& in);

}  // namespace lrt_setup
