#pragma once
// The phonon eigenproblem of the supra run: frequencies and polarization
// vectors from the dynamical matrix of every q-point (SUP_FATEIG), and the
// OmegaQ step that keeps them and writes OMGFILE (SUP_WRIOMG).

#include "runcontrol/file_table.h"
#include "supercond/qpoint_files.h"
#include "supercond/supra_storage.h"

#include <complex>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace supercond {

// Frequencies (eV, an unstable mode negative) and eigenvectors, element
// (a, t, l) at a + 3 (t - 1) + 3 natom (l - 1).  A failing eigensolver
// stops the run naming the q-point.
void SUP_FATEIG(int natom, std::span<const std::complex<double>> D, std::span<const double> mass,
                std::span<double> omega, std::span<std::complex<double>> phnvec, int iq);

struct PhononSpectrum {
    int natom = 0;
    std::vector<double> omega;                 // (3 natom, nq)
    std::vector<std::complex<double>> phnvec;  // (3, natom, 3 natom, nq)
    double omega_at(int mode, int iq) const {
        return omega[static_cast<std::size_t>((mode - 1) + 3 * natom * (iq - 1))];
    }
};

// The OMGFILE output unit, kept from call to call (THz at first).
struct FrequencyFileState {
    int unit = 4;
};

// `D` holds the dynamical matrix of every q-point, (3, natom, 3, natom, nq).
PhononSpectrum SUP_WRIOMG(int natom, std::span<const Vec3d> qpoints, std::span<const std::complex<double>> D,
                          std::span<const double> mass, const SupraResultFile& file,
                          const std::vector<zivazo::OutputUnit>& units, FrequencyFileState& state,
                          const std::function<void(const std::string&)>& print);

}  // namespace supercond
