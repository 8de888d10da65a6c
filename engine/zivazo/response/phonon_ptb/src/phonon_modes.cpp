/*
 * Turns a dynamical matrix into phonon energies and polarisation vectors. PHN_DYNEIG checks the
 * first matrix slot for non-finite elements, looks up each atom's mass and passes both to
 * mass_scaled_modes, which scales, symmetrises and diagonalises. Matrices are stored by columns,
 * with three consecutive rows or columns per atom.
 */
#include "phonon_ptb/phonon_modes.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_herm.h"

#include <cmath>
#include <cstddef>

namespace phonon_ptb {

namespace {

// The cut is absolute and applies before mass scaling: 3e-6 becomes 0, 2e-5 stays. A NaN fails the
// comparison and passes through.
double flushed(double x) { return std::abs(x) <= 1e-5 ? 0.0 : x; }

std::string vector_text(const std::array<double, 3>& q) {
    return kernels::format_E(q[0], 14, 7) + " , " + kernels::format_E(q[1], 14, 7) + " , " +
           kernels::format_E(q[2], 14, 7);
}

}  // namespace

// Returns the solver's status, or -1 if an eigenvalue is not finite; freq and pol are written only
// on success. Masses must be positive, as they are divided by under a square root.
int mass_scaled_modes(int natom, std::span<const cplx> D, std::span<const double> mass, double mass_scale, int check,
                      std::span<double> freq, std::span<cplx> pol) {
    const int n = 3 * natom;
    const auto N = static_cast<std::size_t>(n);
    std::vector<cplx> H(N * N), Z(N * N);
    for (std::size_t i = 0; i < static_cast<std::size_t>(natom); ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(natom); ++j) {
            // Masses 4 and 9 give mass_scale / 6.
            const double f = mass_scale / std::sqrt(mass[i] * mass[j]);
            for (std::size_t a = 0; a < 3; ++a)
                for (std::size_t b = 0; b < 3; ++b) {
                    const std::size_t r = 3 * i + a, c = 3 * j + b;
                    const cplx d = D[r + N * c];
                    H[r + N * c] = cplx(flushed(d.real()), r == c ? 0.0 : flushed(d.imag())) * f;
                }
        }
    // Each element is averaged with the conjugate of its mirror, which makes H exactly Hermitian:
    // 1+0.2i and 1.2-0.4i become 1.1+0.3i and 1.1-0.3i. Both are read before either is
    // overwritten.
    for (std::size_t c = 0; c < N; ++c) {
        Z[c + N * c] = 1.0;
        for (std::size_t r = 0; r <= c; ++r) {
            const cplx h = (H[r + N * c] + std::conj(H[c + N * r])) / 2.0;
            H[r + N * c] = h;
            H[c + N * r] = std::conj(h);
        }
    }
    std::vector<double> w(N);
    int fallback = 0;
    // H is overwritten: the matrix goes in and the eigenvectors come back in its columns, which is
    // why pol is copied from H below. Z goes in as the identity.
    const int status = numlib::LIB_EIGEN1C(n, H, Z, w, 1, 1, 1, fallback, check, 1e-7);
    if (status != numlib::kEigOk) return status;
    for (double x : w)
        if (!std::isfinite(x)) return -1;
    for (std::size_t l = 0; l < N; ++l) {
        // A negative eigenvalue means an unstable mode, and its energy is reported as a negative
        // number: -4 gives -2 * kEigenToEv.
        freq[l] = w[l] >= 0 ? kEigenToEv * std::sqrt(w[l]) : -kEigenToEv * std::sqrt(-w[l]);
        for (std::size_t k = 0; k < N; ++k) pol[k + N * l] = H[k + N * l];
    }
    return numlib::kEigOk;
}

// The scan goes column by column and reports the first bad element. Row 4 is named as atom 2,
// component y.
void check_finite_pairs(const std::string& routine, const std::string& piece, std::span<const cplx> D, int natom) {
    const auto N = static_cast<std::size_t>(3 * natom);
    for (std::size_t c = 0; c < N; ++c)
        for (std::size_t r = 0; r < N; ++r) {
            const cplx d = D[r + N * c];
            if (std::isfinite(d.real()) && std::isfinite(d.imag())) continue;
            static constexpr char xyz[] = "xyz";
            const std::string pair = "atoms " + std::to_string(r / 3 + 1) + " and " + std::to_string(c / 3 + 1) +
                                     ", components (" + xyz[r % 3] + "," + xyz[c % 3] + ")";
            engine::stop_in(routine, {"The " + piece + " element of " + pair + " is not a finite number."},
                            "Non-finite " + piece + " element");
        }
}

void PHN_DYNEIG(int PHNFLAG, int natom, std::span<const cplx> DYNQ, std::span<const int> ISORT,
                std::span<const double> AMAS, const std::array<double, 3>& q, std::vector<double>& PHNFREQ,
                std::vector<cplx>& PHNPOL) {
    // Any other flag leaves PHNFREQ and PHNPOL as they were.
    if (PHNFLAG != 1) return;
    const auto N = static_cast<std::size_t>(3 * natom);
    // DYNQ must hold at least N * N elements; whatever follows them is neither checked nor used.
    const std::span<const cplx> slot1 = DYNQ.first(N * N);
    check_finite_pairs("PHN_DYNEIG", "dynamical-matrix (DYNQ)", slot1, natom);
    std::vector<double> mass(static_cast<std::size_t>(natom));
    // ISORT numbers the sorts from 1, so atoms of one sort share a mass.
    for (std::size_t i = 0; i < mass.size(); ++i) mass[i] = AMAS[static_cast<std::size_t>(ISORT[i] - 1)];
    std::vector<double> freq(N);
    std::vector<cplx> pol(N * N);
    const int status = mass_scaled_modes(natom, slot1, mass, kMassScaleSingle, 0, freq, pol);
    if (status != numlib::kEigOk)
        engine::stop_in("PHN_DYNEIG", {"The eigenproblem of the dynamical matrix at q = " + vector_text(q),
                                       "could not be solved (status " + std::to_string(status) + ");",
                                       "no phonon spectrum is written."},
                        "Dynamical-matrix eigenproblem failed");
    PHNFREQ = std::move(freq);
    PHNPOL = std::move(pol);
}

}  // namespace phonon_ptb
