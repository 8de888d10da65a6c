#pragma once
// SUP_WRITRA, the TraLwd step of the supra run: the transport coupling
// constants and linewidths of every mode and q-point for the components
// out1, out2, in and tr, their zone sums and frequency moments, and TRAFILE;
// SUP_WRISPE, the SpeFun step, on those linewidths.

#include "runcontrol/file_table.h"
#include "supercond/phonon_dos_file.h"
#include "supercond/phonon_frequencies.h"
#include "supercond/supra_settings.h"

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace supercond {

struct TransportInput {
    std::vector<double> mass;     // per atom (amu)
    std::vector<double> weight;   // w(q)
    std::vector<Vec3d> qpoint;
    // T(a, t, b, j, c, q), c = 1..4: pair_index + npairs ((c - 1) + 4 (q - 1)).
    std::vector<std::complex<double>> T;
};

struct TransportResult {
    // (c, mode, q), c fastest: at (c - 1) + 4 ((mode - 1) + 3 natom (q - 1)).
    std::vector<std::complex<double>> trlambda, trwidth;
    std::complex<double> S[4]{};  // zone sums of the four components
};

// The TRAFILE output unit, kept from call to call (THz at first).
struct TransportFileState {
    int unit = 4;
};

// A zero total tr coupling stops the run naming it (its moments would divide by it).
TransportResult SUP_WRITRA(const PhononSpectrum& spectrum, const TransportInput& in, const SuperconductivitySettings& sup,
                           const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units,
                           TransportFileState& state, const std::function<void(const std::string&)>& print);

}  // namespace supercond

namespace supercond {

// The SPEFILE output unit, kept from call to call (THz at first).
struct SpectralFileState {
    int unit = 4;
};

// SUP_WRISPE, the SpeFun step: the transport spectral functions tr and
// out1 + out2 + 2 in on an energy mesh with their ratios to the phonon
// density of states (SPEFILE).  A zero velocity sum stops the run naming it.
void SUP_WRISPE(const PhononSpectrum& spectrum, const PhononMesh& mesh, const TransportResult& tr,
                const SuperconductivitySettings& sup, const SupraResultFile& file,
                const std::vector<zivazo::OutputUnit>& units, SpectralFileState& state);

}  // namespace supercond
