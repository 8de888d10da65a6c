/*
 * Copies a bond table with the two spins of block 2 exchanged, leaving block 1 as it was.
 */
#include "tbbands/hopping_source.h"

namespace devuzu6 {

std::vector<cplx> swap_block2_spins(const hopping::HoppingArrays& a, const std::vector<cplx>& values) {
    // Reading from values while writing to out keeps the first spin's write from feeding the
    // second.
    std::vector<cplx> out = values;
    if (a.norbs < 2 || values.empty()) return out;
    for (int s = 1; s <= a.nspin; ++s)
        for (int ienv = 0; ienv < a.nenv1; ++ienv)
            for (int atom = 1; atom <= a.natom; ++atom)
                for (int lm2 = 1; lm2 <= a.nlm; ++lm2)
                    for (int lm1 = 1; lm1 <= a.nlm; ++lm1)
                        out[a.at(lm1, lm2, atom, ienv, s, 2)] = values[a.at(lm1, lm2, atom, ienv, a.nspin + 1 - s, 2)];
    return out;
}

}  // namespace devuzu6
