// Orbital tables of the energy panels: which orbitals of which atom are basis
// functions of each panel, their numbering, the linearisation classes and
// the electron totals of the cell.

#include "ini_sections.h"

#include <algorithm>
#include <cmath>

namespace zivazo {

namespace {

constexpr int YES = -1;
constexpr int NO = 0;

// Fills panel 0 from the basis switches of the valence tables. Atoms of one sort write the same
// bassrt and srtpan entries again with equal values, while the function count grows with each
// atom. An atom with s, p and d at one kappa adds 1 + 3 + 5 = 9 functions, at two kappas 18.
void valence_panel(IniSettings& ini) {
    PanelOrbitals& o = ini.orbitals;
    ValenceTables& v = ini.valence;
    const int nkap = ini.nkap[0];
    const int lmax_max = ini.sizes.lmax_max;
    int functions = 0;
    for (int a = 0; a < ini.natom; ++a) {
        const int s = ini.sort_of(a);
        const int L = ini.sorts[static_cast<std::size_t>(s)].lmaxb;
        o.atmpan(a, 0) = 0;
        // Without kappas the panel has no basis functions, and the atom and its sort are marked
        // absent.
        if (nkap < 1) {
            o.srtpan(s, 0) = 0;
            continue;
        }
        int orbitals = 0;
        for (int k = 0; k < nkap; ++k) {
            for (int l = 0; l <= L; ++l) {
                const bool in_basis = v.bas(l, s, k, 0) == 1;
                o.basatm(l, a, k, 0) = o.bassrt(l, s, k, 0) = in_basis ? YES : NO;
                if (in_basis) {
                    ++orbitals;
                    functions += 2 * l + 1;
                }
            }
            for (int l = L + 1; l <= lmax_max; ++l) {
                o.basatm(l, a, k, 0) = o.bassrt(l, s, k, 0) = NO;
                v.mnu(l, s, k, 0) = 0;
            }
            // One further row above the highest l is set to NO, so a scan upward in l meets an
            // end. The tables are sized with this row in build_panel_orbitals.
            const int top = std::max(lmax_max, L) + 1;
            o.basatm(top, a, k, 0) = o.bassrt(top, s, k, 0) = NO;
        }
        if (orbitals == 0) {
            o.srtpan(s, 0) = 0;
        } else {
            // Atom and sort numbers are stored counting from 1, which leaves 0 free to mean that
            // nothing of them is in the panel.
            o.srtpan(s, 0) = s + 1;
            o.atmpan(a, 0) = a + 1;
        }
    }
    o.nbdim[0] = functions;
    o.nfskip[0] = 0;
    o.nffirst[0] = 1;
    o.nflast[0] = functions;
    o.nfcount[0] = functions;
}

// Fills the panels after the first, which use kappa index 0 alone. The entries of an atom are
// cleared before its semicore states are entered, so that order must stay.
void semicore_panels(IniSettings& ini) {
    PanelOrbitals& o = ini.orbitals;
    ValenceTables& v = ini.valence;
    const int last_spin = ini.nspin - 1;
    for (int p = 1; p < ini.npanel; ++p) {
        o.nbwin[static_cast<std::size_t>(p)] = 0;
        int functions = 0;
        for (int a = 0; a < ini.natom; ++a) {
            const int s = ini.sort_of(a);
            const SortSettings& sort = ini.sorts[static_cast<std::size_t>(s)];
            o.atmpan(a, p) = 0;
            for (int l = 0; l <= sort.lmaxt; ++l) {
                o.basatm(l, a, 0, p) = o.bassrt(l, s, 0, p) = NO;
                // Both spin ends are set; with nspin = 1 last_spin is 0 and both refer to the same
                // element.
                v.enu(l, s, 0, p, 0) = v.enu(l, s, 0, p, last_spin) = 0.0;
                v.mnu(l, s, 0, p) = 0;
            }
            o.basatm(sort.lmaxt + 1, a, 0, p) = o.bassrt(sort.lmaxt + 1, s, 0, p) = NO;
            bool present = false;
            for (const auto& state : sort.semicore) {
                // A state belongs to the panel whose energy agrees with its own within SMALL. The
                // panel energy is complex, so an imaginary part counts towards the difference too.
                if (std::abs(state.esem - ini.ek(0, p)) > SMALL) continue;
                o.atmpan(a, p) = a + 1;
                present = true;
                functions += 2 * state.l + 1;
                o.basatm(state.l, a, 0, p) = o.bassrt(state.l, s, 0, p) = YES;
                v.mnu(state.l, s, 0, p) = 2;
                v.mqn(state.l, s, 0, p) = state.nodes;
                v.enu(state.l, s, 0, p, 0) = v.enu(state.l, s, 0, p, last_spin) = ini.ek(0, p).real();
            }
            o.srtpan(s, p) = present ? s + 1 : 0;
        }
        const auto pp = static_cast<std::size_t>(p);
        o.nbdim[pp] = functions;
        o.nbmax[pp] = functions;
        // nbmin starts one above nbmax, so the band range of the panel is empty at this point.
        o.nbmin[pp] = functions + 1;
        o.nfskip[pp] = o.nffirst[pp] = o.nflast[pp] = o.nfcount[pp] = 0;
    }
}

// Sorts the kappas of one sort, l and panel into classes that share their linearisation. The first
// kappa without a class opens a new one and collects the kappas that match it, itself included.
// Three kappas in mode 2 with mqn 3, 3 and 4 get classes 1, 1 and 2, and nlinclass becomes 2.
void linearisation_classes(IniSettings& ini) {
    PanelOrbitals& o = ini.orbitals;
    const ValenceTables& v = ini.valence;
    const int last_spin = ini.nspin - 1;
    for (int p = 0; p < ini.npanel; ++p) {
        const int K = ini.nkap[static_cast<std::size_t>(p)];
        for (int s = 0; s < ini.nsort; ++s) {
            for (int l = 0; l <= ini.sorts[static_cast<std::size_t>(s)].lmaxt; ++l) {
                for (int k = 0; k < K; ++k) o.linclass(l, s, k, p) = 0;
                int counter = 0;
                for (int k1 = 0; k1 < K; ++k1) {
                    if (o.linclass(l, s, k1, p) != 0) continue;
                    ++counter;
                    const int c1 = v.mnu(l, s, k1, p);
                    for (int k2 = 0; k2 < K; ++k2) {
                        const int c2 = v.mnu(l, s, k2, p);
                        // Kappas with different modes do not share a class, even if their energies
                        // are equal.
                        if (c1 != c2) continue;
                        bool same = false;
                        switch (c1) {
                            case 0:  // fix.E
                                // The energies are compared exactly and for both spins, so a
                                // difference in the last bit already separates two kappas.
                                same = v.enu(l, s, k1, p, 0) == v.enu(l, s, k2, p, 0) &&
                                       v.enu(l, s, k1, p, last_spin) == v.enu(l, s, k2, p, last_spin);
                                break;
                            case 1:  // fix.D
                                same = v.dnu(l, s, k1, p, 0) == v.dnu(l, s, k2, p, 0) &&
                                       v.dnu(l, s, k1, p, last_spin) == v.dnu(l, s, k2, p, last_spin) &&
                                       v.mqn(l, s, k1, p) == v.mqn(l, s, k2, p);
                                break;
                            case 2:  // bind.E
                            case 3:  // center
                                same = v.mqn(l, s, k1, p) == v.mqn(l, s, k2, p);
                                break;
                            default: break;
                        }
                        if (same) o.linclass(l, s, k2, p) = counter;
                    }
                }
                o.nlinclass(l, s, p) = counter;
            }
        }
    }
}

// Numbers the functions of each panel from 1, with spin outermost, then kappa, atom, l and m. The
// count runs on over the spins: with 9 functions per spin, the second spin starts at 10. It reads
// basatm, so the panels must be filled first.
void number_basis_functions(IniSettings& ini) {
    PanelOrbitals& o = ini.orbitals;
    for (int p = 0; p < ini.npanel; ++p) {
        int counter = 0;
        for (int spin = 0; spin < ini.nspin; ++spin)
            for (int k = 0; k < ini.nkap[static_cast<std::size_t>(p)]; ++k)
                for (int a = 0; a < ini.natom; ++a) {
                    const int L = ini.sorts[static_cast<std::size_t>(ini.sort_of(a))].lmaxb;
                    for (int l = 0; l <= L; ++l) {
                        if (o.basatm(l, a, k, p) != YES) continue;
                        for (int j = 0; j < 2 * l + 1; ++j) {
                            // l * l + j is the 0-based combined index of l and m, so a d shell
                            // takes 4 to 8.
                            o.basidx(l * l + j, a, k, spin, p) = ++counter;
                            o.basaux(l * l + j, a, k, spin) = 0;
                        }
                    }
                }
    }
}

}  // namespace

void build_panel_orbitals(IniSettings& ini) {
    PanelOrbitals& o = ini.orbitals;
    // The kappa dimension comes from panel 0 and serves all panels, so no later panel may have
    // more kappas than that.
    const int kdim = std::max(ini.nkap[0], 1);
    const int ltop = ini.valence.lmax_l + 2;  // l = 0..lmax_l+1
    const auto np = static_cast<std::size_t>(ini.npanel);
    o.basatm.resize({ltop, ini.natom, kdim, ini.npanel});
    o.bassrt.resize({ltop, ini.nsort, kdim, ini.npanel});
    o.atmpan.resize({ini.natom, ini.npanel});
    o.srtpan.resize({ini.nsort, ini.npanel});
    for (auto* list : {&o.nbdim, &o.nbmin, &o.nbmax, &o.nbwin, &o.nfskip, &o.nffirst, &o.nflast, &o.nfcount})
        list->assign(np, 0);
    o.linclass.resize({ini.valence.lmax_l + 1, ini.nsort, kdim, ini.npanel});
    o.nlinclass.resize({ini.valence.lmax_l + 1, ini.nsort, ini.npanel});
    const int nlm = std::max(ini.sizes.nlm_bas, 1);
    o.basidx.resize({nlm, ini.natom, kdim, ini.nspin, ini.npanel});
    o.basaux.resize({nlm, ini.natom, kdim, ini.nspin});

    valence_panel(ini);
    if (ini.npanel >= 2) semicore_panels(ini);

    ini.znuc_cell = ini.zcor_cell = 0.0;
    for (const auto& sort : ini.sorts) {
        ini.znuc_cell += sort.atoms * sort.znuc;
        ini.zcor_cell += sort.atoms * sort.zcor;
    }
    ini.zsem_cell = 0.0;
    // Two electrons are counted for each semicore function, so a p state on one atom adds 6. This
    // needs nbdim as semicore_panels leaves it.
    for (int p = 1; p < ini.npanel; ++p) ini.zsem_cell += 2.0 * o.nbdim[static_cast<std::size_t>(p)];
    // The valence charge is what remains: a nuclear charge of 28 with 12 core and 6 semicore
    // electrons leaves 10.
    ini.zval_cell = ini.znuc_cell - ini.zcor_cell - ini.zsem_cell;

    // Classes and numbering come last because they read the modes, energies and basis switches
    // that the panel routines have set.
    linearisation_classes(ini);
    number_basis_functions(ini);

    o.atmflag.assign(static_cast<std::size_t>(ini.natom), 0);
    o.atmlflag.resize({ini.sizes.lmax_max + 1, ini.natom});
}

}  // namespace zivazo
