/*
 * Turns dynamical matrices into phonon frequencies and eigenvectors and reports them. SUP_WRIOMG
 * hands SUP_FATEIG one slice of the matrices, frequencies and vectors per q-point, then writes
 * OMGFILE if it was requested and prints the lowest and highest frequency. Stored frequencies stay
 * in eV; the factor of the selected unit is applied only on output.
 */
#include "supercond/phonon_frequencies.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "numlib/eigen_herm.h"
#include "supercond/result_frame.h"

#include <algorithm>
#include <cmath>

namespace supercond {

namespace {

using cplx = std::complex<double>;

// Ry / (bohr^2 amu) to the eigenvalue scale, and its square root to eV.
constexpr double MASS_SCALE = 109.752;
constexpr double TO_EV = 0.0430253220124;

// Clears numerical noise in the raw matrix elements, before the mass factor can enlarge it.
double snapped(double x) { return std::abs(x) <= 1e-5 ? 0.0 : x; }

}  // namespace

void SUP_FATEIG(int natom, std::span<const cplx> D, std::span<const double> mass, std::span<double> omega,
                std::span<cplx> phnvec, int iq) {
    const int n = 3 * natom;
    const auto N = static_cast<std::size_t>(n);
    std::vector<cplx> A(N * N), B(N * N);
    for (int t = 1; t <= natom; ++t)
        for (int u = 1; u <= natom; ++u) {
            // Masses enter here as the inverse root of their product: masses 4 and 9 give 109.752
            // / 6 = 18.292.
            const double f = MASS_SCALE / std::sqrt(mass[static_cast<std::size_t>(t - 1)] * mass[static_cast<std::size_t>(u - 1)]);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const cplx d = D[pair_index(a, t, b, u, natom)];
                    // Each atom owns three consecutive rows, so component a = 1 of atom 2 is row
                    // 4. The matrix is stored column by column.
                    const auto row = static_cast<std::size_t>(3 * (t - 1) + a), col = static_cast<std::size_t>(3 * (u - 1) + b);
                    A[row + N * col] = cplx(snapped(d.real()), snapped(d.imag())) * f;
                }
        }
    // The masses are already in A, so the overlap matrix is the identity.
    for (std::size_t k = 0; k < N; ++k) B[k + N * k] = 1.0;
    // Makes A exactly Hermitian by averaging each element with the conjugate of its mirror. The
    // elements 1 + 0.2i and 1.2 - 0.4i become 1.1 + 0.3i and 1.1 - 0.3i. Including r = c makes the
    // diagonal real.
    for (std::size_t c = 0; c < N; ++c)
        for (std::size_t r = 0; r <= c; ++r) {
            const cplx m = (A[c + N * r] + std::conj(A[r + N * c])) / 2.0;
            A[c + N * r] = m;
            A[r + N * c] = std::conj(m);
        }
    std::vector<double> e(N);
    int fallback = 0;
    const int status = numlib::LIB_EIGEN1C(n, A, B, e, 1, 1, 1, fallback, 1, 1e-7);
    // A good status alone is not enough: a NaN or infinite eigenvalue also ends the run, before it
    // can reach the minimum and maximum.
    bool finite = true;
    for (double x : e) finite = finite && std::isfinite(x);
    if (status != numlib::kEigOk || !finite)
        engine::stop_in("SUP_FATEIG", {"The eigenproblem of the dynamical matrix at q-point " + std::to_string(iq),
                                       "could not be solved (status " + std::to_string(status) + ")."});
    for (std::size_t l = 0; l < N; ++l) {
        // The solver leaves the eigenvectors in the columns of A, so mode l is column l.
        for (std::size_t k = 0; k < N; ++k) phnvec[k + N * l] = A[k + N * l];
        // A negative eigenvalue belongs to an unstable mode with an imaginary frequency, which is
        // stored as a negative number. Eigenvalues 4 and -4 give about 0.0861 and -0.0861 eV.
        omega[l] = e[l] >= 0 ? TO_EV * std::sqrt(e[l]) : -TO_EV * std::sqrt(-e[l]);
    }
}

PhononSpectrum SUP_WRIOMG(int natom, std::span<const Vec3d> qpoints, std::span<const cplx> D,
                          std::span<const double> mass, const SupraResultFile& file,
                          const std::vector<zivazo::OutputUnit>& units, FrequencyFileState& state,
                          const std::function<void(const std::string&)>& print) {
    const int n = 3 * natom;
    const std::size_t nq = qpoints.size();
    const auto block = static_cast<std::size_t>(9 * natom * natom);
    PhononSpectrum s;
    s.natom = natom;
    s.omega.assign(static_cast<std::size_t>(n) * nq, 0.0);
    s.phnvec.assign(static_cast<std::size_t>(n * n) * nq, cplx{});
    for (std::size_t iq = 0; iq < nq; ++iq)
        SUP_FATEIG(natom, D.subspan(iq * block, block), mass,
                   std::span<double>(s.omega).subspan(iq * static_cast<std::size_t>(n), static_cast<std::size_t>(n)),
                   std::span<cplx>(s.phnvec).subspan(iq * block, block), static_cast<int>(iq) + 1);
    // Both are iterators into omega, which must therefore keep its size until the prints below.
    // Without q-points they equal end() and nothing is printed.
    const auto [lo, hi] = std::minmax_element(s.omega.begin(), s.omega.end());

    if (file.requested()) {
        take_over_controls(file.path, {"OMGFILE", true}, units, state.unit, {});
        const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
        ResultFileText out("OMGFILE", "! Controls:", u);
        out.data_section("! Phonon Spectrum:");
        for (std::size_t iq = 0; iq < nq; ++iq) {
            const Vec3d& q = qpoints[iq];
            out.line(" " + kernels::format_G(q[0], 14, 7) + " , " + kernels::format_G(q[1], 14, 7) + " , " +
                     kernels::format_G(q[2], 14, 7));
            std::string rec = " ";
            for (int l = 0; l < n; ++l) {
                rec += kernels::format_G(s.omega[static_cast<std::size_t>(l) + iq * static_cast<std::size_t>(n)] * u.factor, 12, 5) + " ";
                // Three frequencies go on a line, so two atoms give two lines per q-point.
                if (l % 3 == 2 || l == n - 1) {
                    out.line(rec);
                    rec.clear();
                }
            }
        }
        out.commit(file.path);
    }
    // The unit is looked up here again because the printed range needs it even when no file was
    // requested. Unit numbers count from 1.
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    if (lo != s.omega.end()) {
        print(" Minimal frequency = " + kernels::format_G(*lo * u.factor, 14, 7) + " " + zivazo::padded(u.label, 3));
        print(" Maximal frequency = " + kernels::format_G(*hi * u.factor, 14, 7) + " " + zivazo::padded(u.label, 3));
    }
    return s;
}

}  // namespace supercond
