// The density of states projected on chosen orbitals, in each atom's local
// frame and in the chosen kind of harmonics.
#pragma once

#include <span>
#include <string>

namespace nalbora::readers {

// VIZ_PDOSINFO: the first and last mesh index of the window emin..emax
// (Rydberg).  error = 1 on a bad file, ie1 and ie2 then as the caller set
// them.
void VIZ_PDOSINFO(double emin, double emax, int& ie1, int& ie2, int& error, const std::string& path,
                  std::string* why = nullptr);

// The local frame of every atom: directions (3 per atom), angles, inversion
// switches (1 or 0).
struct AtomFrames {
    std::span<const double> directions;
    std::span<const double> angles;
    std::span<const int> inversions;
};

// VIZ_PDOS: for the mesh points ie1..ie2, the energies, TOS and DOS of each
// spin channel (channel fastest) and the projected DOS of each selected
// orbital (selection: (lmax+1)^2 x natom x nspin, 1 selects), nwin values per
// selected entry.  error = 1 on a bad file or outputs too small for it.
void VIZ_PDOS(const AtomFrames& frames, int& natom, std::span<double> energies, std::span<double> tos,
              std::span<double> dos, std::span<double> pdos, int ie1, int ie2, std::span<const int> selection,
              int lmax, int kind, int& error, const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
