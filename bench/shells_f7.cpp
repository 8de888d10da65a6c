// The f7 sector of the shells method (3432 states): the time to build the
// sector Hamiltonian, the time of the shell diagonalisation (RAT_SHLHAMDIAG,
// levels and vectors, no quantum numbers) against LAPACK's zheevd on the
// same matrix, the agreement of the levels, and the peak resident memory.
//   shells_f7 [nfill]      (default 7; any f filling 0..14)
// Run with OPENBLAS_NUM_THREADS=1, as the engine runs.

#include "clustersolver/shell_ed.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" void zheevd_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
                        const int* lda, double* w, std::complex<double>* work, const int* lwork,
                        double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info);

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int nfill = argc > 1 ? std::atoi(argv[1]) : 7;
    clustersolver::ShellHamiltonian h;
    h.l = 3;
    h.slater = {0.5, 0.9, 0.6, 0.45, };  // Ry, of the size of a 4f shell's
    h.alsc = 0.02;
    h.orbmom = 0;
    // The own solve first, so that its peak memory is its own.
    auto t0 = std::chrono::steady_clock::now();
    const clustersolver::ShellSector own = clustersolver::RAT_SHLHAMDIAG(h, nfill);
    const double town = seconds_since(t0);
    const double rss_own = peak_mb();

    const clustersolver::FockSector& sector = own.sector;
    t0 = std::chrono::steady_clock::now();
    std::vector<std::complex<double>> a = clustersolver::shell_hamiltonian(h, sector);
    const double tbuild = seconds_since(t0);
    const int n = sector.size();

    std::vector<double> w(static_cast<std::size_t>(n));
    int lwork = -1, lrwork = -1, liwork = -1, info = 0, iq = 0;
    std::complex<double> wq;
    double rq = 0.0;
    zheevd_("V", "U", &n, a.data(), &n, w.data(), &wq, &lwork, &rq, &lrwork, &iq, &liwork, &info);
    lwork = static_cast<int>(wq.real());
    lrwork = static_cast<int>(rq);
    liwork = iq;
    std::vector<std::complex<double>> work(static_cast<std::size_t>(lwork));
    std::vector<double> rwork(static_cast<std::size_t>(lrwork));
    std::vector<int> iwork(static_cast<std::size_t>(liwork));
    t0 = std::chrono::steady_clock::now();
    zheevd_("V", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &lrwork, iwork.data(), &liwork,
            &info);
    const double tlapack = seconds_since(t0);
    double diff = 0.0;
    for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(w[static_cast<std::size_t>(i)] - own.e[static_cast<std::size_t>(i)]));
    std::printf("nfill=%d n=%d build=%.2fs own=%.2fs zheevd=%.2fs ratio=%.2f maxdiff=%.1e peak_rss_own=%.0fMB peak_rss=%.0fMB\n",
                nfill, n, tbuild, town, tlapack, town / tlapack, diff, rss_own, peak_mb());
    return info == 0 && diff < 1e-9 ? 0 : 1;
}
