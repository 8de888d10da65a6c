#pragma once
// The muffin-tin part of the Pulay force term of every band of one k-point:
// a Hamiltonian-like minus band energy times an overlap-like sum over the
// spheres of the multiple-kappa LMTO basis, into kind 1 of FRCPULK.

#include "bands/lmto_bands.h"

#include <functional>

namespace potpar {
class OneCentreRecords;
}

namespace bands {

struct SphereForceInputs {
    int dynmat = 0;
    int norbs = 1;
    double alat = 1.0;
    std::vector<int> itop;                                    // per panel
    std::vector<double> smt;                                  // muffin-tin radius per sort
    std::function<cplx(int kappa, int ipan)> ekap;            // tail energies
    std::function<double(int k, int L1, int L2)> gnt;         // Gaunt coefficients, k = 0: through l = 1
    // OVRTT, OVRTH, OVRHT (kappa1, kappa2, l, sort, spin).
    std::function<cplx(int k1, int k2, int l, int sort, int spin)> ovrtt, ovrth, ovrht;
    potpar::OneCentreRecords* one_centre = nullptr;           // the NMTPAR records
};

// LMTVAR(IK, IPAN, MODE).
void LMTVAR(int ik, int ipan, int mode, BandPassArrays& a, const PanelBasis& basis, const SphereForceInputs& in);

}  // namespace bands
