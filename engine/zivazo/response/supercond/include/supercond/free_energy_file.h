#pragma once
// SUP_WRIFRE, the FreEnr step of the supra run: the harmonic free energy and
// specific heat of the phonon modes at 273.15 K for the run output and, when
// FREFILE is asked for, on a temperature grid.

#include "runcontrol/file_table.h"
#include "supercond/spectral_sums.h"
#include "supercond/supra_storage.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace supercond {

// The FREFILE output unit, kept from call to call (K at first).
struct FreeEnergyFileState {
    int unit = 2;
};

// `modes`: every mode of every q-point, `nmodes` = 3 NATOM.  `print` takes
// each line for the run output.
void SUP_WRIFRE(std::span<const PhononMode> modes, int nmodes, const SupraResultFile& file,
                const std::vector<zivazo::OutputUnit>& units, FreeEnergyFileState& state,
                const std::function<void(const std::string&)>& print);

}  // namespace supercond
