/*
 * Adapts wave-function coefficients read through StateCoefficients to band_lsum, which works on
 * plain column pointers and receives the caller's put. Heads and tails are copied into two dense
 * tables, and two lambdas hand out the column starts. Atoms, tail energies, lm and ipan count from
 * 1 here, the setup's tables from 0.
 */
#include "potpar/band_lsum.h"

#include <algorithm>

namespace potpar {

void LIB_BANDLSUM(const OrbitalSetup& setup, const ParameterArrays& a, int ipan, int sigma, const StateCoefficients& c,
                  const std::function<void(int l, int sort, int k1, int k2, cplx w)>& put) {
    // The coefficients of every orbital, fetched once into columns of lm;
    // heads only where the orbital is in the basis.
    const int p = ipan - 1;
    const int nk = setup.nkap.at(static_cast<std::size_t>(p));
    int lmax = -1;
    for (const SortOrbitals& so : setup.sorts) lmax = std::max(lmax, so.lmaxt);
    // One stride serves every sort, so rows above a sort's own lmaxt keep their initial zeros.
    const std::size_t nlm = static_cast<std::size_t>(lmax + 1) * static_cast<std::size_t>(lmax + 1);
    const std::size_t columns = static_cast<std::size_t>(setup.natom()) * static_cast<std::size_t>(nk);
    std::vector<cplx> heads(nlm * columns), tails(nlm * columns);
    // Tail energies are neighbours within an atom: with nk = 2, atom 2 and kappa 1 start at
    // nlm·((2 − 1)·2 + 1 − 1) = 2·nlm.
    const auto column = [&](int atom, int kappa) { return nlm * static_cast<std::size_t>((atom - 1) * nk + kappa - 1); };
    for (int atom = 1; atom <= setup.natom(); ++atom) {
        const int t = setup.atom_sort[static_cast<std::size_t>(atom - 1)];
        const int lt = setup.sorts[static_cast<std::size_t>(t)].lmaxt;
        for (int k = 1; k <= nk; ++k)
            for (int l = 0; l <= lt; ++l) {
                const bool in_basis = setup.is_basis(l, t, k - 1, p);
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    const std::size_t at = column(atom, k) + static_cast<std::size_t>(lm - 1);
                    if (in_basis) heads[at] = c.head(lm, atom, k);
                    tails[at] = c.tail(lm, atom, k);
                }
            }
    }
    BandLSumWork work;
    band_lsum(
        setup, a, ipan, sigma, [&](int atom, int kappa) { return heads.data() + column(atom, kappa); },
        [&](int atom, int kappa) { return tails.data() + column(atom, kappa); }, put, work);
}

}  // namespace potpar
