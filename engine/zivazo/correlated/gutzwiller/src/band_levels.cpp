#include "gutzwiller/band_levels.h"

#include "dmft/per_k_inputs.h"
#include "harmonics/lblock.h"

#include <vector>

namespace gutzwiller {

namespace {

using dmft::cplx;
using zivazo::hub::LocalSet;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// The quasiparticle Hamiltonian of the scheme renormalises the band by R and
// gives back the local level bare (VUR_GETKMAT's X - B X B).  The records
// take the derivative of the band's renormalised hopping by R, so the level
// they subtract has to be the band pass's own: the levels of the
// quasiparticle states (EIMP) carry the shell's level shift SIG0 - VDBC on
// top of it, which off half filling put 2 R (SIG0 - VDBC) n into the
// kinetic term handed to the solver (Z 6 to 9 % above the Gutzwiller
// approximation, a Mott stop at 0.8 U_c).
dmft::LevelMoments GUZ_BANDLEV(dmft::PassContext& c, const std::function<void(LocalSet&, double)>& symmetrise) {
    c.poll();
    const auto& z = c.pass.z;
    const int ns = z.nspin, nc = z.ncororb, norbs = z.norbs;
    const int nlm = c.hub.mats.local[zivazo::hub::OINV].nlm();
    dmft::LevelMoments lev{LocalSet(nlm, c.run.natom, c.run.nspin, c.run.norbs), LocalSet(nlm, c.run.natom, c.run.nspin, c.run.norbs)};
    const auto shells = dmft::correlated_shells(c);
    std::vector<cplx> band(at(nc) * at(ns) * at(z.nbnds * ns));
    auto prj = [&](int j, int t, int col) { return band[at((j - 1) + nc * ((t - 1) + ns * (col - 1)))]; };
    for (int k = 1; c.bands.projections && k <= z.nkx; ++k) {
        c.bands.projections(k, band);
        const double w = c.bands.wkpt[at(k - 1)];
        for (int s = 1; s <= ns; ++s)
            for (int b = z.iblow; b <= z.ibtop; ++b) {
                const int col = s + ns * (b - 1);
                const double eps = c.bands.energy(col, k);
                for (int p = 1; p <= norbs; ++p)
                    for (int j = (norbs == 1 ? s : 1); j <= (norbs == 1 ? s : ns); ++j) {
                        const int jp = p == 1 ? j : ns + 1 - j;
                        for (const auto& sh : shells) {
                            const int l = sh.l, j0 = sh.offset + l + 1;
                            for (int m2 = -l; m2 <= l; ++m2)
                                for (int m1 = -l; m1 <= l; ++m1) {
                                    const cplx x = w * prj(j0 + m1, j, col) * std::conj(prj(j0 + m2, jp, col));
                                    const int e = harmonics::lblock_index(l, m1, m2);
                                    lev.o(e, sh.atom, j, p) += x;
                                    lev.h(e, sh.atom, j, p) += eps * x;
                                }
                        }
                    }
            }
    }
    for (LocalSet* set : {&lev.o, &lev.h}) {
        if (symmetrise) {
            symmetrise(*set, 0.5);
        } else {
            for (int p = 1; p <= c.run.norbs; ++p)
                for (int s = 1; s <= c.run.nspin; ++s)
                    for (int a = 1; a <= c.run.natom; ++a)
                        for (int e = 0; e < nlm; ++e) (*set)(e, a, s, p) *= 0.5;
        }
    }
    return lev;
}

}  // namespace gutzwiller
