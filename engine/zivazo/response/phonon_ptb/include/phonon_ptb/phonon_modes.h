#pragma once
// Phonon frequencies and polarization vectors from a dynamical matrix
// D(a, i, b, j) (Ry/bohr^2, Cartesian, the layout of spherical_blocks.h):
// the mass-scaled matrix is cleaned (parts of modulus <= 1e-5 set to 0, the
// diagonal made real), hermitised and diagonalised; the eigenvalues become
// signed frequencies in eV (an unstable mode carries minus the modulus) and
// the eigenvectors are the polarizations, not divided by sqrt(M).

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace phonon_ptb {

using cplx = std::complex<double>;

// Ry/(bohr^2 amu) to the eigenvalue scale: the phonon pass uses 109.752 as
// a single-precision number widened, the supra run the decimal 109.752.
inline constexpr double kMassScaleSingle = 109.75199890136719;
inline constexpr double kMassScaleDecimal = 109.752;
// The square root of the eigenvalue scale to eV.
inline constexpr double kEigenToEv = 0.0430253220124;
// eV to the other units of PHNFILE's spectra.
inline constexpr double kEvToKelvin = 11605.0;
inline constexpr double kEvToWavenumber = 8065.7998046875;  // cm^-1
inline constexpr double kEvToTerahertz = 241.8070068359375;

// The eigenproblem of one matrix.  `mass` holds each atom's mass (amu);
// `freq` receives 3 natom frequencies in ascending order, `pol` the
// eigenvectors, component (a, i) of mode l at a + 3 (i - 1) + 3 natom (l - 1).
// `check` is the eigensolver's residual check flag.  Returns the
// eigensolver's status (numlib::kEigOk when the results are usable); a
// non-finite eigenvalue also counts as failure (-1).
int mass_scaled_modes(int natom, std::span<const cplx> D, std::span<const double> mass, double mass_scale, int check,
                      std::span<double> freq, std::span<cplx> pol);

// Stops the run in `routine` when an element of the (3, natom, 3, natom)
// matrix is not finite, naming `piece`, the atom pair and the components.
void check_finite_pairs(const std::string& routine, const std::string& piece, std::span<const cplx> D, int natom);

// The phonon pass's eigenproblem at q (q in 2 pi / ALAT, named in a stop).
// Does nothing unless PHNFLAG is 1 (set by the storage check in dynmat runs
// only).  DYNQ holds at least the first formula slot; ISORT gives each
// atom's sort (from 1), AMAS each sort's mass.  A non-finite DYNQ element or
// a failed eigensolve stops the run naming q; PHNFREQ and PHNPOL are then
// left as they were.
void PHN_DYNEIG(int PHNFLAG, int natom, std::span<const cplx> DYNQ, std::span<const int> ISORT,
                std::span<const double> AMAS, const std::array<double, 3>& q, std::vector<double>& PHNFREQ,
                std::vector<cplx>& PHNPOL);

}  // namespace phonon_ptb
