#pragma once
// SUP_WRIELI, the EliFun step of the supra run: the Eliashberg function of
// every harmonic channel and its ratio to the phonon density of states on an
// energy mesh (ELIFILE), from the per-mode linewidths of SUP_WIDTH.

#include "runcontrol/file_table.h"
#include "supercond/coupling_constants.h"
#include "supercond/phonon_dos_file.h"

#include <complex>
#include <string>
#include <vector>

namespace supercond {

// The spectral sum at the energy of the last TTRINT call: sum over modes and
// q-points of w(mode, q) Re D(mode, q) |e|^2 / omega (modes with |omega| <=
// 1e-10 left out).  `data` is (mode, q) mode fastest.
double spectral_sum(const PhononSpectrum& s, const tetrahedra::BandWeights& w, const std::complex<double>* data);

// The ELIFILE output unit, kept from call to call (THz at first).
struct EliashbergFileState {
    int unit = 4;
};

struct EliashbergRow {
    double E = 0, F = 0;
    std::vector<double> a2F;  // per channel 0..K, symmetrised and normalised
};

// Returns the rows written (none when ELIFILE is not asked for).
std::vector<EliashbergRow> SUP_WRIELI(const PhononSpectrum& spectrum, const PhononMesh& mesh, const CouplingResult& width,
                                      const CouplingInput& in, double dos, const SupraResultFile& file,
                                      const std::vector<zivazo::OutputUnit>& units, EliashbergFileState& state);

}  // namespace supercond
