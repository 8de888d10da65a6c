/*
 * Connects the band pass's zero-based tables to the one-based calls of the k-matrix code: atom,
 * tail, orbital, sort and spin numbers are lowered by one on the way in, sorts and rows raised by
 * one on the way out, while l and the panel pass unchanged. The returned functions hold a pointer
 * to their table, not a copy, so the table has to outlive them.
 */
#include "lmtopar/band_pass_tables.h"

namespace devuzu6 {

LmtoSites lmto_sites(const potpar::OrbitalSetup& setup, int panel) {
    LmtoSites s;
    s.natom = setup.natom();
    s.nspin = setup.nspin;
    s.norbs = setup.norbs;
    s.nkap = setup.nkap.at(static_cast<std::size_t>(panel));
    for (const int t : setup.atom_sort) s.atom_sort.push_back(t + 1);
    for (const auto& sort : setup.sorts) {
        s.sort_lmaxb.push_back(sort.lmaxb);
        s.sort_lmaxt.push_back(sort.lmaxt);
    }
    const potpar::OrbitalSetup* set = &setup;
    s.basis = [set, panel](int l, int atom, int tail) { return set->is_atom_basis(l, atom - 1, tail - 1, panel); };
    return s;
}

OrbitalRow basis_rows(const potpar::BasisPositions& basis) {
    const potpar::BasisPositions* b = &basis;
    return [b](int lm, int atom, int tail, int spin) {
        // Rows count from 1, so 0 means no row, and SGMMAT stops on it. The spin is not checked
        // here and has to be in range.
        if (lm < 1 || lm > b->nlm || atom < 1 || atom > b->natom || tail < 1 || tail > b->nkap) return 0;
        return (*b)(lm - 1, atom - 1, tail - 1, spin - 1) + 1;
    };
}

StructureConstants structure_constants(const potpar::StructureConstants& sk) {
    const potpar::StructureConstants* s = &sk;
    return [s](int j, int b, int lm, int a, int kappa) { return s->sk(j - 1, b - 1, lm - 1, a - 1, kappa - 1); };
}

OverlapTable projection_overlaps(const potpar::ParameterArrays& arrays, int panel) {
    const potpar::ParameterArrays* p = &arrays;
    // Both sides take the spin s1; the second spin is ignored. Tails 1 and 2, l = 2, sort 1, spin
    // 1 read element (0, 1, 2, 0, panel, 0, 0).
    return [p, panel](int kr, int kc, int l, int sort, int s1, int) {
        const int k1 = kr - 1, k2 = kc - 1, t = sort - 1, s = s1 - 1;
        return SphereOverlaps{p->PRHH(k1, k2, l, t, panel, s, 0), p->PRJH(k1, k2, l, t, panel, s, 0),
                              p->PRHJ(k1, k2, l, t, panel, s, 0), p->PRJJ(k1, k2, l, t, panel, s, 0)};
    };
}

OverlapTable sphere_integrals(const potpar::ParameterArrays& arrays, int panel) {
    const potpar::ParameterArrays* p = &arrays;
    return [p, panel](int kr, int kc, int l, int sort, int s1, int) {
        const int k1 = kr - 1, k2 = kc - 1, t = sort - 1, s = s1 - 1;
        return SphereOverlaps{p->SPHH(k1, k2, l, t, panel, s, 0), p->SPJH(k1, k2, l, t, panel, s, 0),
                              p->SPHJ(k1, k2, l, t, panel, s, 0), p->SPJJ(k1, k2, l, t, panel, s, 0)};
    };
}

}  // namespace devuzu6
