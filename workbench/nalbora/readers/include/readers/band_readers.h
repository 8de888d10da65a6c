// Band energies of an energy window along the path, with the weights of
// chosen orbitals in each atom's local frame and the chosen harmonics.
#pragma once

#include <span>
#include <string>

#include "readers/pdos_readers.h"

namespace nalbora::readers {

// VIZ_BNDINFO: the bands ib1..ib2 that meet the window emin..emax (Rydberg);
// at least one band.  error = 1 on a bad file, ib1 and ib2 then as set.
void VIZ_BNDINFO(double emin, double emax, int& ib1, int& ib2, int& error, const std::string& path,
                 std::string* why = nullptr);

// VIZ_BANDS: energies (spin fastest, then band, then k-point), k-points
// (3 per point) and the weight of every selected orbital per band and
// k-point.  error = 1 on a bad file or outputs too small for it.
void VIZ_BANDS(const AtomFrames& frames, int& natom, std::span<double> energies, std::span<double> weights,
               std::span<double> kpoints, int ib1, int ib2, std::span<const int> selection, int lmax, int kind,
               int& error, const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
