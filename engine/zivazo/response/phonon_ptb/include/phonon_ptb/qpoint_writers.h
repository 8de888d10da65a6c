#pragma once
// The per-q-point result files of a phonon run, which the supra run reads
// back: PHNFILE (q-vector, dynamical matrix, spectrum in four units,
// polarizations) and EPIFILE (Fermi-level values, Hopfield and transport
// matrices per atom pair).  Each call replaces the file through a temporary
// written beside it, so an interrupted write leaves the previous version.
// Complex numbers are the 23-character texts of CMPL_TO_CHAR (threshold
// 1e-7); matrices are (3, natom, 3, natom), first index fastest.

#include <array>
#include <complex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace phonon_ptb {

using cplx = std::complex<double>;

// The file of one q-point: the LRTFILE value of `key` followed directly by
// the Qvector text as typed (trailing padding dropped).  A value or text
// that is empty or holds '/', '..' or a blank stops the run naming the key.
std::string qpoint_file_name(std::string_view key, const std::string& value, const std::string& qvector);

struct QPointAtoms {
    std::array<double, 3> q{};             // 2 pi / ALAT
    int natom = 0;
    std::span<const int> ISORT;            // each atom's sort, from 1
    std::span<const std::string> SORTNAME;  // each sort's name
};

struct PhononFileContent {
    QPointAtoms atoms;
    std::span<const cplx> DYNQ;       // formula slot 1, Ry/bohr^2
    std::span<const double> PHNFREQ;  // 3 natom, eV
    std::span<const cplx> PHNPOL;     // (3, natom, 3 natom)
};

// The text of PHNFILE; a non-finite matrix element stops the run naming
// the atom pair.
std::string phonon_file_text(const PhononFileContent& c);

// Writes `phnfile` + `qvector` when PHNFLAG is 1 (dynmat runs only).
void WRIPHN(int PHNFLAG, const std::string& phnfile, const std::string& qvector, const PhononFileContent& c);

// The Fermi-surface harmonics of the coupling sums: k = 0 the extended
// s-wave, then the l-blocked matrices of l = 0 .. LWAV.
int epi_harmonic_count(int LWAV);  // NHARM = max(2, (L+1)(2L+1)(2L+3)/3)

struct CouplingFileContent {
    QPointAtoms atoms;
    int LWAV = 0;                    // 0 .. 3
    double dos = 0;                  // density of states at the Fermi level
    std::array<double, 3> v2{};      // <v_x^2>, <v_y^2>, <v_z^2>
    std::span<const double> norms;   // <Y_k(v)^2>, k = 0 .. (LWAV+1)^2
    // Spherical displacement components m = -1, 0, +1:
    std::span<const cplx> EPIHOP;  // (3, natom, 3, natom, 0 .. NHARM)
    std::span<const cplx> EPITRA;  // (3, natom, 3, natom, t = 1..3, a = x..z, b = x..z)
};

// The text of EPIFILE: the sums turned to Cartesian components, the
// transport matrices with the factor 1/2.
std::string coupling_file_text(const CouplingFileContent& c);

// Writes `epifile` + `qvector` when EPIFLAG is 1 (epimat runs).
void WRIEPI(int EPIFLAG, const std::string& epifile, const std::string& qvector, const CouplingFileContent& c);

}  // namespace phonon_ptb
