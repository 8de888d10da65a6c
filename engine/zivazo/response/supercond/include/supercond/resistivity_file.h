#pragma once
// SUP_WRIRES, the ElrRes step of the supra run: the electrical and thermal
// resistivity and the thermal conductivity from the transport coupling
// constants, at 273.15 K for the run output and on a temperature grid
// (RESFILE).

#include "runcontrol/file_table.h"
#include "supercond/phonon_frequencies.h"
#include "supercond/supra_storage.h"
#include "supercond/transport_coupling.h"

#include <functional>
#include <string>
#include <vector>

namespace supercond {

struct Resistivity {
    double rho = 0;    // mOhm cm
    double W = 0;      // cm K / W
    double kappa = 0;  // W / (cm K)
};

// At temperature T (eV); V the sum of the Fermi velocities, `volume` the cell
// volume.  A zero V, or no mode to scatter on, stops the run naming the
// quantity that would be divided by zero.
Resistivity resistivity_at(const PhononSpectrum& s, const TransportInput& in, const TransportResult& tr, double V,
                           double volume, double T);

// The RESFILE output unit, kept from call to call (K at first).
struct ResistivityFileState {
    int unit = 2;
};

void SUP_WRIRES(const PhononSpectrum& s, const TransportInput& in, const TransportResult& tr, double V, double volume,
                const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units, ResistivityFileState& state,
                const std::function<void(const std::string&)>& print);

}  // namespace supercond
