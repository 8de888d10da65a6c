/*
 * Turns the band pass's tables, indexed from 0, into the site record and callables of the LMTO
 * steps, which count from 1. The callables hold a plain pointer and read the table at each call,
 * whereas the counts and lists of the site record are copied once. The two overlap tables differ
 * only in the arrays they read and the routine named when the run stops; both choose their spin
 * block through one shared check.
 */
#include "lmtopar/band_pass_tables.h"

#include "engine/run_stop.h"

#include <string>

namespace devuzu6 {

LmtoSites lmto_sites(const potpar::OrbitalSetup& setup, int panel) {
    LmtoSites s;
    s.natom = setup.natom();
    s.nspin = setup.nspin;
    s.norbs = setup.norbs;
    s.nkap = setup.nkap.at(static_cast<std::size_t>(panel));
    // With sorts 0, 0, 1 this stores 1, 1, 2; LmtoSites takes the 1 off again when it looks up a
    // sort's lmax.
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
        // Row 0 means outside the table, as rows count from 1; keeping the spin in range is left
        // to the caller.
        if (lm < 1 || lm > b->nlm || atom < 1 || atom > b->natom || tail < 1 || tail > b->nkap) return 0;
        return (*b)(lm - 1, atom - 1, tail - 1, spin - 1) + 1;
    };
}

StructureConstants structure_constants(const potpar::StructureConstants& sk) {
    const potpar::StructureConstants* s = &sk;
    return [s](int j, int b, int lm, int a, int kappa) { return s->sk(j - 1, b - 1, lm - 1, a - 1, kappa - 1); };
}

namespace {

// The spin block of the tables that pairs a bra of spin s1 with a ket of
// spin s2: 0 for equal spins, 1 (the spin-orbit block, bra spin s1, ket
// spin nspin + 1 - s1) for the two spins of a spin-flip pair.
int spin_block(const zivazo::Grid<cplx, 7>& table, int s1, int s2, const char* what) {
    if (s1 == s2) return 0;
    // The pairs (1, 2) and (2, 1) both sum to 3 and pass, while (1, 3) stops the run.
    if (table.extent(6) < 2 || table.extent(5) != 2 || s1 + s2 != 3)
        engine::stop_in(what, {" The band pass's sphere tables have no spin-flip block for the spins " + std::to_string(s1) +
                                   " and " + std::to_string(s2) + " (they are made with spin-orbit coupling, norbs 2)."});
    return 1;
}

}  // namespace

OverlapTable projection_overlaps(const potpar::ParameterArrays& arrays, int panel) {
    const potpar::ParameterArrays* p = &arrays;
    return [p, panel](int kr, int kc, int l, int sort, int s1, int s2) {
        // Only the bra spin becomes an index, the block implying the ket: s1 = 2, s2 = 1 gives s =
        // 1, b = 1. The extents of PRJJ decide for all four arrays.
        const int k1 = kr - 1, k2 = kc - 1, t = sort - 1, s = s1 - 1, b = spin_block(p->PRJJ, s1, s2, "VUR_HUBPAR");
        return SphereOverlaps{p->PRHH(k1, k2, l, t, panel, s, b), p->PRJH(k1, k2, l, t, panel, s, b),
                              p->PRHJ(k1, k2, l, t, panel, s, b), p->PRJJ(k1, k2, l, t, panel, s, b)};
    };
}

OverlapTable sphere_integrals(const potpar::ParameterArrays& arrays, int panel) {
    const potpar::ParameterArrays* p = &arrays;
    return [p, panel](int kr, int kc, int l, int sort, int s1, int s2) {
        const int k1 = kr - 1, k2 = kc - 1, t = sort - 1, s = s1 - 1, b = spin_block(p->SPJJ, s1, s2, "VUR_GETLMT");
        return SphereOverlaps{p->SPHH(k1, k2, l, t, panel, s, b), p->SPJH(k1, k2, l, t, panel, s, b),
                              p->SPHJ(k1, k2, l, t, panel, s, b), p->SPJJ(k1, k2, l, t, panel, s, b)};
    };
}

}  // namespace devuzu6
