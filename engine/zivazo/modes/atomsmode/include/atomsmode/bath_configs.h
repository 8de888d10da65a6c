#pragma once
// The bath half of the cluster basis: for a number of bath electrons, the
// configurations admitted into the basis (occupation patterns of the bath
// orbitals, bit j for orbital j), each with its energy, in ascending order of
// energy.  Which ones are admitted:
//   nexcpar = -1          every configuration of the filling;
//   nexcpar >= 0, T = 0   the ground filling (the lowest orbitals filled, the
//                         partly filled degenerate group filled in every
//                         way) and nexcpar generations of one-electron moves
//                         out of it;
//   nexcpar >= 0, T != 0  the thermal set (Boltzmann weight at the fictitious
//                         temperature T = exctemp above epshub) and the same
//                         generations.
// Equal energies keep the order the exchange sort gives them, which every
// later list built on this one relies on.

#include <cstdint>
#include <span>
#include <vector>

namespace atoms_mode {

struct BathSelection {
    int nexcpar = -1;
    double exctemp = 0.0;
    double epsdeg = 1.0e-6;
    double epshub = 1.0e-12;
};

struct BathConfigs {
    std::vector<std::uint32_t> code;  // bit j: bath orbital j occupied
    std::vector<double> energy;       // ascending
    int size() const { return static_cast<int>(code.size()); }
    // Position of a configuration in the list, -1 when it is not admitted.
    int find(std::uint32_t c) const;
};

// At most 31 bath orbitals (the code is a signed 32-bit integer in the
// files).  A filling below 0 or above the number of orbitals gives an empty
// list.  nexcpar below -1 is refused where the settings are read.
BathConfigs RAT_CLSDIAG_BATH(std::span<const double> ebat, int nfill, const BathSelection& sel);

// Exchange sort of key with its companion index: for i < j, swap when
// key(j) < key(i).
void exchange_sort(std::vector<double>& key, std::vector<int>& index);

}  // namespace atoms_mode
