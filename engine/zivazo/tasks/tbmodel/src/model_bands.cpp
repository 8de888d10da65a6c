/*
 * Solves the eigenproblem of a k-point and turns the roots into energies according to the scheme:
 * as they are, as phonon frequencies, or as real magnon energies. FTB_FTBBND serves the meshes and
 * leaves eigenvectors in run.m.Z, energies in run and, where files exist, records on disk.
 * model_roots_at serves a free k-point and returns energies only. Both solve copies, because the
 * solvers work in place.
 */
#include "tbmodel/model_bands.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/model_matrices.h"

#include "numlib/eigen_general.h"
#include "numlib/eigen_herm.h"

#include <cmath>
#include <limits>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The threshold below which matrix parts are cleaned to zero: the smallest
// power of ten whose sum with 1 differs from 1.
double zero_threshold() {
    static const double eps = [] {
        // With 64-bit doubles 1 + 1e-16 rounds back to 1, so the loop ends at about 1e-15.
        double e = 1e-25;
        while (1.0 + e == 1.0) e *= 10.0;
        return e;
    }();
    return eps;
}

double cleaned(double x, double eps) { return std::abs(x) <= eps ? 0.0 : x; }

// Reports the pairs that are not Hermitian within 1e-5, then cleans the
// copy and makes it exactly Hermitian from its upper triangle.
void check_and_clean(std::vector<cplx>& A, int n, const char* tag) {
    // The check goes over the whole matrix before any cleaning, because the second pass overwrites
    // the lower triangle and would hide the differences.
    const double eps = zero_threshold();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double d = std::abs(A[at(i) + at(n) * at(j)] - std::conj(A[at(j) + at(n) * at(i)]));
            if (d >= 1e-5 && i < j)
                engine::write_line(std::string(tag) + kernels::list_directed_int(i + 1) + kernels::list_directed_int(j + 1) +
                                   kernels::list_directed_real(d));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            cplx& a = A[at(i) + at(n) * at(j)];
            // The imaginary part of a diagonal element is dropped, as a Hermitian matrix has a
            // real diagonal.
            a = {cleaned(a.real(), eps), i == j ? 0.0 : cleaned(a.imag(), eps)};
            A[at(j) + at(n) * at(i)] = std::conj(a);
        }
}

[[noreturn]] void solver_failed(int p, int list) {
    engine::stop_in("FTB_FTBBND", {" The eigenproblem of k-point " + std::to_string(p) + " of the " +
                                   (list == LIST_BAND ? "band" : "weight") + " mesh has no solution."},
                    "<FTB_FTBBND>: EIGENSOLVER FAILED AT K-POINT " + std::to_string(p));
}

}  // namespace

// A negative root has an imaginary frequency, which is returned as a negative number: -4 gives -2
// * PHONON_FREQUENCY.
double phonon_frequency(double root) {
    return root >= 0.0 ? std::sqrt(root) * PHONON_FREQUENCY : -std::sqrt(-root) * PHONON_FREQUENCY;
}

// A real root is returned with its own sign. A root with an imaginary part above 1e-7 comes back
// as minus its size, so 3 + 4i gives -5 and 0.2i gives -0.2.
double magnon_energy(cplx root) {
    const double re = root.real(), im = root.imag();
    if (std::abs(im) <= 1e-7) return re;
    if (std::abs(re) <= 1e-7) return -std::abs(im);
    if (std::abs(re) > 1e-7 && std::abs(im) > 1e-7) return -std::hypot(re, im);
    // Reached only when a part is NaN, since then every comparison above is false.
    engine::TERMINATE("<FTB_FTBBND>:: UNKNOWN COMPLEX ROOTS");
}

// An empty result means either a magnon run or a failed solution, so callers must check the size.
// The work matrices in run.m are allocated on demand and not released here.
std::vector<double> model_roots_at(FtbRun& run, const Vec3& k) {
    if (run.s.scheme == MODEL_MAGNONS) return {};
    if (!run.m.allocated() || run.m.O.empty()) FTB_ALLOCATE(run, 'A');
    model_matrices_at(run, {k[0] + run.s.kshift[0], k[1] + run.s.kshift[1], k[2] + run.s.kshift[2]});
    const int n = run.nroot();
    std::vector<cplx> hc = run.m.H, oc = run.m.O;
    // The band step has reported any pair that is not Hermitian; here the
    // copies are only made exactly so.
    for (std::vector<cplx>* A : {&hc, &oc})
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) {
                cplx& a = (*A)[at(i) + at(n) * at(j)];
                if (i == j) a = a.real();
                (*A)[at(j) + at(n) * at(i)] = std::conj(a);
            }
    std::vector<double> e(at(n));
    int fallbk = 0;
    if (numlib::LIB_EIGEN1C(n, hc, oc, e, run.s.nspin, run.s.norbs, 0, fallbk, 0, 1e-7) != numlib::kEigOk) return {};
    if (run.s.scheme == MODEL_PHONONS)
        for (double& x : e) x = phonon_frequency(x);
    return e;
}

void FTB_FTBBND(FtbRun& run, int p, int list) {
    run.poll();
    const int n = run.nroot();
    const int nspin = run.s.nspin, norbs = run.s.norbs;
    // The solver overwrites its inputs; run.m.O has to survive for the spin and parity sums that
    // follow.
    std::vector<cplx> hc = run.m.H, oc = run.m.O;
    std::vector<double> e(at(n));
    const bool magnons = run.s.scheme == MODEL_MAGNONS;
    // Magnon matrices skip this step: FTB_FTBEXT flips the sign of some rows of H, so forcing them
    // Hermitian from one triangle would change the problem.
    if (!magnons) {
        check_and_clean(hc, n, "Hmat-->");
        check_and_clean(oc, n, "Omat-->");
    }
    // The blocks of the solvers: one per spin without spin-orbit coupling.
    const int nblocks = nspin - norbs + 1;
    const int m = n / nblocks;
    const std::vector<cplx>* vectors = &hc;
    if (magnons) {
        std::vector<cplx> roots(at(n));
        int ierr = 0;
        numlib::CMPEIG1A(n, hc, oc, roots, nspin, norbs, 1, ierr, 1, 1e-7);
        if (ierr != 0) solver_failed(p, list);
        for (int j = 0; j < n; ++j) e[at(j)] = magnon_energy(roots[at(j)]);
        // The magnon vectors are taken from the second matrix, those of the other schemes from the
        // first.
        vectors = &oc;
    } else {
        int fallbk = 0;
        const int check = run.s.scheme == MODEL_PHONONS ? 1 : 0;
        if (numlib::LIB_EIGEN1C(n, hc, oc, e, nspin, norbs, 1, fallbk, check, 1e-7) != numlib::kEigOk) solver_failed(p, list);
        if (run.s.scheme == MODEL_PHONONS)
            for (double& x : e) x = phonon_frequency(x);
    }
    // Block b's vector k stands in column (b - 1) m + k; root j takes it
    // with j = (k - 1) nblocks + b, and every vector the phase exp(i p).
    const cplx phase = std::polar(1.0, static_cast<double>(p));
    for (int b = 0; b < nblocks; ++b)
        for (int k = 0; k < m; ++k) {
            // Roots of the blocks are interleaved: with two blocks of m = 5, the third vector of
            // the second block (b = 1, k = 2) moves from column 7 to root 5.
            const int col = b * m + k, root = k * nblocks + b;
            // The phase has modulus 1, so it cancels in products of the form conj(z) z within a
            // state.
            for (int r = 0; r < n; ++r) run.m.z(r, root) = (*vectors)[at(r) + at(n) * at(col)] * phase;
        }
    if (run.dmft_vectors) run.dmft_vectors->write(p, list, run.m.Z);
    if (list == LIST_BAND && run.window_vectors) {
        std::vector<cplx> record;
        record.reserve(at(run.window_vectors->values()));
        const int ntbs = run.basis.ntbs;
        for (int b = run.s.window_first; b <= run.s.window_last; ++b)
            for (int s = 1; s <= nspin; ++s) {
                const int j = (b - 1) * nspin + s - 1;
                // Without spin-orbit coupling a state has coefficients in its own spin group only,
                // so just those rows are kept: with ntbs = 9 and s = 2, rows 9 to 17. Otherwise
                // all n rows are written.
                const int from = norbs == 1 ? (s - 1) * ntbs : 0;
                const int count = norbs == 1 ? ntbs : n;
                for (int r = from; r < from + count; ++r) record.push_back(run.m.z(r, j));
            }
        run.window_vectors->write(p, list, record);
    }
    // Unlike the vectors, the energies are not reordered; e is taken to be in root order already.
    for (int j = 1; j <= n; ++j) run.energy(j, p, list) = e[at(j - 1)];
}

}  // namespace tbmodel
