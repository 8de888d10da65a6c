/*
 * Sizes and clears the coefficient tables of the band states and supplies the index rules the band
 * sums share: the l of a harmonic, the list of spin slots and the factor of a slot.
 */
#include "responsesums/band_states.h"

#include <cmath>
#include <numbers>

namespace responsesums {

// The flags reach the largest lmaxb of all sorts, so a sort with a smaller cut-off also gets flags
// set above its own.
void SphereShape::set_all_heads() {
    lbmax = -1;
    for (int l : lmaxb) lbmax = std::max(lbmax, l);
    basis.assign(static_cast<std::size_t>(std::max(nkap, 0) * std::max(natom, 0) * (lbmax + 1)), 1);
}

// Needs lm >= 1 and returns the l with l * l <= lm - 1 < (l + 1) * (l + 1); the loops correct a
// rounded root. So lm = 4 gives 1 and lm = 5 gives 2.
int harmonic_l(int lm) {
    int l = static_cast<int>(std::sqrt(static_cast<double>(lm - 1)));
    while (l * l > lm - 1) --l;
    while ((l + 1) * (l + 1) <= lm - 1) ++l;
    return l;
}

void CoefficientTable::resize(int lm, int atoms, int kap, int spins, int states) {
    nlm = lm;
    natom = atoms;
    nkap = kap;
    nspin = spins;
    nstates = states;
    v.assign(static_cast<std::size_t>(std::max(lm, 0)) * static_cast<std::size_t>(std::max(atoms, 0)) *
                 static_cast<std::size_t>(std::max(kap, 0)) * static_cast<std::size_t>(std::max(spins, 0)) *
                 static_cast<std::size_t>(std::max(states, 0)),
             cplx(0.0, 0.0));
}

void PlaneWaveTable::resize(int terms_last, int spins, int states) {
    last = terms_last;
    nspin = spins;
    nstates = states;
    v.assign(static_cast<std::size_t>(std::max(terms_last + 1, 0)) * static_cast<std::size_t>(std::max(spins, 0)) *
                 static_cast<std::size_t>(std::max(states, 0)),
             cplx(0.0, 0.0));
}

// For nspin = norbs = 2 the spin pairs are (1, 1), (2, 2), (1, 2), (2, 1), numbered 1 to 4.
std::vector<SpinSlot> spin_slots(int nspin, int norbs) {
    std::vector<SpinSlot> out;
    for (int isb = 1; isb <= norbs; ++isb)
        for (int is = 1; is <= nspin; ++is)
            out.push_back({isb, is, is, isb == 1 ? is : nspin + 1 - is, (isb - 1) * nspin + is});
    return out;
}

double density_slot_factor(int s1, int s2) {
    if (s1 == s2) return 1.0;
    return s1 == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2;
}

}  // namespace responsesums
