/*
 * Computes the hybridisation of one shell at a single complex energy z. The packed slices are
 * unpacked to full matrices, G is tested for inversion, and IMP_HYBFUN runs on a mesh of one point
 * whose result is packed into delta.
 */
#include "dmft_pass/hybridisation_step.h"

#include "engine/run_stop.h"
#include "impurity/hybridisation.h"
#include "impurity_model/shell_basis.h"
#include "numlib/cfinv.h"

#include <vector>

namespace devuzu6 {

void shell_hybridisation(int l, int nspin, int norbs, std::complex<double> z, double mu, const ShellSlices& in,
                         impurity::AtomSlice& delta) {
    const ShellForm f{l, nspin, norbs, ""};
    // Both spins times 2l + 1 orbitals, 10 for l = 2, whatever nspin and norbs are.
    const int n = 4 * l + 2;
    ShellMatrix g(n), sigma(n), sinf(n), oinv(n), eimp(n);
    unpack_lblock(in.green, f, g);
    unpack_lblock(in.sigma, f, sigma);
    unpack_lblock(in.sigma_inf, f, sinf);
    unpack_lblock(in.oinv, f, oinv);
    unpack_lblock(in.eimp, f, eimp);
    // The shared function takes a singular G as G^-1 = 0 and goes on; here
    // it ends the run before any value is formed.
    {
        // The trial inversion gets a copy, because g itself is still needed below.
        ShellMatrix trial = g;
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 0;
        numlib::LIB_CFINV(n, trial.data(), n, ipiv, info);
        if (info != 0) engine::TERMINATE("<HYBFUN>:: Error in inversion program");
    }
    impurity::MeshMatrix gm(0, n), sm(0, n), dm(0, n);
    gm.set_slot(0, g);
    sm.set_slot(0, sigma);
    ShellMatrix last(n);
    impurity::HybridisationSettings hs;
    hs.delfun = impurity::kDelfunFull;
    hs.chem = mu;
    const std::vector<std::complex<double>> zs{z};
    impurity::IMP_HYBFUN(gm, eimp, oinv, sm, sinf, dm, last, hs, zs);
    pack_lblock(dm.slot(0), f, delta);
}

}  // namespace devuzu6
