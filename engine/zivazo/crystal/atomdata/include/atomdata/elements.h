#pragma once
// The elements of the atomic-data library: symbols, masses, ground-state
// configurations and the default LMTO basis of each element.

#include <string>
#include <vector>

namespace atomdata {

constexpr int MAX_Z = 103;

// Lower-case symbol without padding ("e" for Z = 0, "lw" for 103).
const std::string& element_symbol(int z);
// Standard atomic weight (mass number of the longest-lived isotope where
// there is no stable one); 0 for Z = 0.
double atomic_mass(int z);

struct Shell {
    int n, l;
    double occupation;
};
// Ground-state occupations: the filling order with the known exceptions,
// in filling order, empty shells left out.
std::vector<Shell> ground_state(int z);

// Default valence basis of the first tail energy: main quantum numbers and
// basis flags of l = 0..4, the highest basis l, and the semicore shells.
struct BasisDefaults {
    int mqn[5];
    int bas[5];
    int lmaxb;
    std::vector<Shell> semicore;  // occupations from the ground state
};
BasisDefaults basis_defaults(int z);

}  // namespace atomdata
