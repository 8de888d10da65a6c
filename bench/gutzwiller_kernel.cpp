// One call of the general Gutzwiller entry on a d shell with every particle
// number (1024 configurations): the time of the call, of one
// diagonalisation of the embedding Hamiltonian of that order, and the
// share of the call that the diagonalisations take.  Run by hand:
//   OPENBLAS_NUM_THREADS=1 build/bench/gutzwiller_kernel [continuation steps] [spin-orbitals] [U] [iterations]
// (10 spin-orbitals, a d shell, by default; 6 for a p shell; U = 2; at most
// 200 iterations of the multiplier search, which the d shell needs: it
// converges after about 100).  The solver's lines are dropped
// unless GUZ_BENCH_LOG is set; a kernel stop (exit status 1) shows its line
// only then.
#include "gutzwiller/kernels.h"

#include "engine/run_stop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

int main(int argc, char** argv) {
    using clock = std::chrono::steady_clock;
    using namespace gutzwiller;
    std::ostringstream quiet;
    if (!std::getenv("GUZ_BENCH_LOG")) engine::set_output(&quiet);
    GuzSettings s;
    s.max_iter = argc > 4 ? std::atoi(argv[4]) : 200;
    s.steps = argc > 1 ? std::atoi(argv[1]) : 2;
    const int norb = argc > 2 ? std::atoi(argv[2]) : 10;
    s.num_orb = norb;
    s.n_lo = 0;
    s.n_hi = norb;
    s.tol = 1e-8;
    s.mix = 0.5;
    s.dstep = 1e-5;  // the finite-difference step of the example GUZFILEs
    // The interaction of both parameters of the shell's U matrix.
    const double U = argc > 3 ? std::atof(argv[3]) : 2.0;
    s.p = {U, U, 0.0, 0.0, 0.0};
    // t2g (labels 1) and eg (labels 2) spin-orbitals.
    const int low = norb * 3 / 5;
    std::vector<int> lab(static_cast<std::size_t>(norb));
    std::vector<double> e(lab.size()), n(lab.size()), R(lab.size()), D(lab.size());
    for (int i = 0; i < norb; ++i) {
        lab[static_cast<std::size_t>(i)] = i < low ? 1 : 2;
        e[static_cast<std::size_t>(i)] = i < low ? -0.5 : -0.3;
        n[static_cast<std::size_t>(i)] = i < low ? 0.6 : 0.35;
        R[static_cast<std::size_t>(i)] = 1.0;  // the driver's start on a first iteration
    }
    double E = 0.0;
    int status = -1;
    const auto t0 = clock::now();
    gw_run_crf(s, lab, e, n, R, D, E, status);
    const double call = std::chrono::duration<double>(clock::now() - t0).count();

    // One diagonalisation of the order of the basis.
    const int Dn = s.num_config;
    std::vector<double> Umat(static_cast<std::size_t>(norb) * norb * norb * norb), H(static_cast<std::size_t>(Dn) * Dn), ev(static_cast<std::size_t>(Dn)),
        Z(static_cast<std::size_t>(Dn) * Dn);
    gw_make_U(Umat, norb, U, U, 0, 0, 0);
    gw_make_H(norb, 0, norb, Dn, e, Umat, H);
    const auto t1 = clock::now();
    gw_diag(Dn, H, ev, Z);
    const double one = std::chrono::duration<double>(clock::now() - t1).count();
    engine::set_output(nullptr);
    std::printf("configurations %d, status %d, R(t2g) %.6f, R(eg) %.6f\n", Dn, status, R[0], R[lab.size() - 1]);
    std::printf("gw_run_crf %.3f s; one gw_diag of order %d %.3f s; %.1f diagonalisations' worth\n", call, Dn, one,
                call / one);
    return 0;
}
