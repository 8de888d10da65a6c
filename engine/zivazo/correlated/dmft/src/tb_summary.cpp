// The closing summary of the tight-binding DMFT drivers: the density
// matrix (every pair already holds its whole star), its on-site blocks as the partial
// occupancies of the correlated-electron input, and the charge and moment
// of every atom.
#include "dmft/step_drivers.h"

#include "dmftmesh/tb_density_matrix.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"
#include "numtext/numtext.h"

#include <string>

namespace dmft {

// Reads the density matrix that the add_density calls built up, so it belongs after the last of
// them. Without a density or its pair list it prints nothing and leaves DHUB alone.
void VUR_FTBPRT(DmftStep& s) {
    auto& c = s.pass;
    c.poll();
    if (!s.tb_density || !s.tb_pairs) return;
    const auto& d = *s.tb_density;
    const auto& p = *s.tb_pairs;
    auto& hub = c.hub;
    const auto& run = c.run;
    auto lm = [](int l, int m) { return l * (l + 1) + m + 1; };
    // The GUZ scheme keeps its own DHUB. For the others the blocks are copied up to the smaller of
    // the atom's and the pair list's l limit.
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_GUZ) {
        auto& dhub = hub.mats.local[zivazo::hub::DHUB];
        for (int o = 1; o <= run.norbs; ++o)
            for (int sp = 1; sp <= run.nspin; ++sp)
                for (int a = 1; a <= run.natom; ++a)
                    for (int l = 0; l <= run.lmaxb_of_atom(a) && l <= p.lmax; ++l)
                        for (int m1 = -l; m1 <= l; ++m1)
                            for (int m2 = -l; m2 <= l; ++m2)
                                dhub(harmonics::lblock_index(l, m1, m2), a, sp, o) = d(lm(l, m1), lm(l, m2), a, 0, sp, o);
    }
    // Only the rows of spin 1 are looked at, so a shell counts as present if spin 1 has one of its
    // orbitals.
    auto in_basis = [&](int l, int a) {
        if (l > p.atom_lmax[static_cast<std::size_t>(a - 1)]) return false;
        for (int m = -l; m <= l; ++m)
            if (p.row(lm(l, m), a, 1) > 0) return true;
        return false;
    };
    double total = 0.0;
    std::vector<cplx> chg(static_cast<std::size_t>(run.natom)), mom(chg.size());
    for (int a = 1; a <= run.natom; ++a)
        for (int l = 0; l <= p.atom_lmax[static_cast<std::size_t>(a - 1)]; ++l) {
            if (!in_basis(l, a)) continue;
            for (int m = -l; m <= l; ++m) {
                const cplx d1 = d(lm(l, m), lm(l, m), a, 0, 1, 1), d2 = d(lm(l, m), lm(l, m), a, 0, run.nspin, 1);
                // The factor makes one formula serve both cases. With nspin = 1, d2 equals d1, so
                // the charge is d1 and the moment 0; with nspin = 2, 0.9 and 0.4 give a charge of
                // 1.3 and a moment of 0.5.
                const cplx q = static_cast<double>(run.nspin) * (d1 + d2) / 2.0;
                chg[static_cast<std::size_t>(a - 1)] += q;
                mom[static_cast<std::size_t>(a - 1)] += d1 - d2;
                total += q.real();
            }
        }
    // The total is printed beside the expected electron count for comparison; a difference does
    // not stop the run.
    engine::write_line(" Total valence charge true/found=" + kernels::format_F(total, 12, 5) + "  " +
                       kernels::format_F(s.electrons, 12, 5));
    engine::write_line("    Charge:              Moment:");
    for (int a = 1; a <= run.natom; ++a) {
        // Atoms beyond the end of the name list get ten blanks.
        const std::string name = static_cast<std::size_t>(a) <= s.atom_sort_names.size()
                                     ? s.atom_sort_names[static_cast<std::size_t>(a - 1)]
                                     : std::string(10, ' ');
        engine::write_line(" " + zivazo::CMPS_TO_CHAR(chg[static_cast<std::size_t>(a - 1)], 1e-7) + "  " +
                           zivazo::CMPS_TO_CHAR(mom[static_cast<std::size_t>(a - 1)], 1e-7) + "  " + name);
    }
}

}  // namespace dmft
