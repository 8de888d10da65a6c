#pragma once
// The coefficient record of bands b1..b2 (units 15 and 11) packed plainly,
// as the tests expect it on file: CLMB, CLMBD and CLMV in turn, each looping
// band, spin, [orbital spin], tail energy, atom, orbital.

#include "bands/lmto_bands.h"

#include <vector>

namespace bands::testing {

inline void pack_coefficients(const BandPassArrays& a, const PanelBasis& basis, int norbs, int b1, int b2,
                              std::vector<cplx>& record) {
    record.clear();
    const int nspin = a.counts().nspin;
    const BandArray<cplx>* blocks[3] = {&a.CLMB, &a.CLMBD, &a.CLMV};
    for (int block = 0; block < 3; ++block)
        for (int ib = b1; ib <= b2; ++ib)
            for (int is = 1; is <= nspin; ++is)
                for (int jo = 1; jo <= norbs; ++jo)
                    for (int ikap = 1; ikap <= basis.nkapp; ++ikap)
                        for (int at = 1; at <= basis.natom; ++at) {
                            // CLMV holds the tails, one l more than the heads.
                            const int lmax = block == 2 ? basis.lmaxt_of(at) + 1 : basis.lmaxb_of(at);
                            if (lmax < 0) continue;  // no orbitals of that kind on the atom
                            const int c = norbs == 1 ? is : jo;
                            for (int lm = 1; lm <= (lmax + 1) * (lmax + 1); ++lm)
                                record.push_back((*blocks[block])(lm, at, ikap, c, nspin * (ib - 1) + is));
                        }
}

}  // namespace bands::testing
