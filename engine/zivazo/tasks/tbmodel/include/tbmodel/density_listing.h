#pragma once
// FTB_WRIDMAT: the density matrix of a tight-binding model listed at the
// irreducible elements of its hopping file, one line per hopping line.  Both
// engines' tight-binding loops print it; each names the element its own way
// (its WRIORB).

#include "scfsetup/density_matrix_mixer.h"

#include <array>
#include <complex>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

namespace tbmodel {

// A hopping line's key: atom1, n1, l1, m1, atom2, n2, l2, m2, pair, the
// reverse pair, spin, spin block (1 between spin s and s, 2 between s and the
// other one), and a flag.
using DensityKey = std::array<int, 13>;

// The line of one element: its key, the spin labels of its two orbitals (0 in
// a model with one spin) and its value.
using DensityElementLine =
    std::function<std::string(const DensityKey& key, int spin1, int spin2, std::complex<double> value)>;

// The heading "Calculated density matrix, irreducible terms are:" and its
// column line, then one line per key that the matrix holds, each element
// turned to the cubic harmonics first when `cubic` (the key's magnetic
// numbers then count the cubic harmonics from -l).
void FTB_WRIDMAT(std::ostream& out, const scfsetup::DensityMatrix& dm, std::span<const DensityKey> keys, bool cubic,
                 const DensityElementLine& line);

}  // namespace tbmodel
