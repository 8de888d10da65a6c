// Times the engine's generalised Hermitian eigensolver (LIB_EIGEN1C, with
// eigenvectors) against LAPACK's zhegv and zhegvd (divide and conquer) on the
// same random Hermitian / positive definite pairs, and zheevd on the standard
// problem of the same H (the cost of the tridiagonal stage and the vectors
// without the reduction), checks that the generalised solvers give the same
// eigenvalues to 1e-10, and prints one line per size:
//   n=<n> own=<s> lapack=<s zhegv> ratio=<own/zhegv> zhegvd=<s> ratio_zhegvd=<own/zhegvd> zheevd=<s>
// Sizes may be given as arguments (50, 100, 200, 400 and 800 by default).
// Each timing is the best of several runs, one BLAS thread (run it with
// OPENBLAS_NUM_THREADS=1 as the engine runs).  Exit status 1 when the
// eigenvalues disagree.

#include "numlib/eigen_herm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" void zhegv_(const int* itype, const char* jobz, const char* uplo, const int* n,
                       std::complex<double>* a, const int* lda, std::complex<double>* b,
                       const int* ldb, double* w, std::complex<double>* work, const int* lwork,
                       double* rwork, int* info);

extern "C" void zhegvd_(const int* itype, const char* jobz, const char* uplo, const int* n,
                        std::complex<double>* a, const int* lda, std::complex<double>* b,
                        const int* ldb, double* w, std::complex<double>* work, const int* lwork,
                        double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info);
extern "C" void zheevd_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
                        const int* lda, double* w, std::complex<double>* work, const int* lwork,
                        double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info);

namespace {

using cplx = std::complex<double>;

struct Pair {
    std::vector<cplx> h, o;
};

// H Hermitian with entries in the unit square; O = B B^H / n + I, well
// conditioned and positive definite.
Pair random_pair(int n, unsigned seed) {
    const std::size_t un = static_cast<std::size_t>(n);
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Pair p;
    p.h.resize(un * un);
    p.o.resize(un * un);
    std::vector<cplx> b(un * un);
    for (auto& x : b) x = cplx(dist(gen), dist(gen));
    for (std::size_t j = 0; j < un; ++j)
        for (std::size_t i = 0; i <= j; ++i) {
            cplx v = i == j ? cplx(dist(gen), 0.0) : cplx(dist(gen), dist(gen));
            p.h[i + j * un] = v;
            p.h[j + i * un] = std::conj(v);
            cplx s = i == j ? 1.0 : 0.0;
            for (std::size_t k = 0; k < un; ++k) s += b[i + k * un] * std::conj(b[j + k * un]) / double(n);
            p.o[i + j * un] = s;
            p.o[j + i * un] = std::conj(s);
        }
    return p;
}

template <typename F>
double best_seconds(int repeats, F&& run) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    bool agree = true;
    // The sizes, unless given on the command line.
    std::vector<int> sizes{50, 100, 200, 400, 800};
    if (argc > 1) sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    for (int n : sizes) {
        const std::size_t un = static_cast<std::size_t>(n);
        const Pair p = random_pair(n, 2024u + static_cast<unsigned>(n));
        const int repeats = n <= 100 ? 10 : n <= 200 ? 5 : n <= 400 ? 3 : 2;

        std::vector<double> e_own(un);
        int status = 0;
        const double own = best_seconds(repeats, [&] {
            std::vector<cplx> h = p.h, o = p.o;
            int fallbk = 0;
            status = numlib::LIB_EIGEN1C(n, h, o, e_own, 1, 1, 1, fallbk, 0, 1e-7);
        });

        std::vector<double> e_lapack(un);
        int info = 0;
        const double lapack = best_seconds(repeats, [&] {
            std::vector<cplx> h = p.h, o = p.o;
            const int itype = 1, lwork = 64 * n;
            std::vector<cplx> work(static_cast<std::size_t>(lwork));
            std::vector<double> rwork(3 * un);
            zhegv_(&itype, "V", "U", &n, h.data(), &n, o.data(), &n, e_lapack.data(), work.data(),
                   &lwork, rwork.data(), &info);
        });

        // The workspace sizes of the divide-and-conquer drivers with vectors.
        const int lwork_d = 2 * n + n * n, lrwork_d = 1 + 5 * n + 2 * n * n, liwork_d = 3 + 5 * n;
        std::vector<double> e_d(un);
        int info_d = 0;
        const double divide = best_seconds(repeats, [&] {
            std::vector<cplx> h = p.h, o = p.o, work(static_cast<std::size_t>(lwork_d));
            std::vector<double> rwork(static_cast<std::size_t>(lrwork_d));
            std::vector<int> iwork(static_cast<std::size_t>(liwork_d));
            const int itype = 1;
            zhegvd_(&itype, "V", "U", &n, h.data(), &n, o.data(), &n, e_d.data(), work.data(), &lwork_d,
                    rwork.data(), &lrwork_d, iwork.data(), &liwork_d, &info_d);
        });
        std::vector<double> e_s(un);
        int info_s = 0;
        const double standard = best_seconds(repeats, [&] {
            std::vector<cplx> h = p.h, work(static_cast<std::size_t>(lwork_d));
            std::vector<double> rwork(static_cast<std::size_t>(lrwork_d));
            std::vector<int> iwork(static_cast<std::size_t>(liwork_d));
            zheevd_("V", "U", &n, h.data(), &n, e_s.data(), work.data(), &lwork_d, rwork.data(), &lrwork_d,
                    iwork.data(), &liwork_d, &info_s);
        });

        double worst = 0.0;
        for (std::size_t i = 0; i < un; ++i)
            worst = std::max({worst, std::abs(e_own[i] - e_lapack[i]), std::abs(e_own[i] - e_d[i])});
        if (status != 0 || info != 0 || info_d != 0 || info_s != 0 || worst > 1e-10) {
            agree = false;
            std::printf("n=%d eigenvalues disagree: max difference %.3e (status %d, info %d %d %d)\n", n,
                        worst, status, info, info_d, info_s);
        }
        std::printf("n=%d own=%.6f lapack=%.6f ratio=%.3f zhegvd=%.6f ratio_zhegvd=%.3f zheevd=%.6f\n", n, own,
                    lapack, own / lapack, divide, own / divide, standard);
        std::fflush(stdout);
    }
    return agree ? 0 : 1;
}
