// The FLEX self-energy of one q-point for one s band on the square lattice
// (the fixture of the FLEX tests): seconds for the tetrahedron weights and
// for the k and frequency sums, and the peak memory, at a given mesh.
//   flex_square [n = 32] [sigmaq | sigmai]
// nomgchi 40 on -0.2..0.2 Ry and nomgflx 80 on -0.4..0.4 Ry (equal steps,
// so the joined mesh is one even mesh of 120 intervals).
//
// Goal: the cost linear in the k-points times (nomgchi + 1), the 64^2 run
// within 4.4 times the 32^2 one.  Measured (one thread, loaded machine):
// sigmaq 32^2 74.4 and 81.7 s, 64^2 259.6 s (3.2 to 3.5 times; the
// joined-mesh moments of the weights are 98 % of it), peak 9.7 and 25.5 MB;
// sigmai 32^2 1.4 s, 64^2 4.7 to 5.2 s (3.4 times), peak 5.8 and 10.5 MB.
// Again on a later build (one thread, load about 16): sigmaq 57.0 and
// 187.4 s (3.3 times), peak 9.7 and 25.7 MB; sigmai 0.63 and 1.89 s (3.0
// times), peak 5.7 and 10.5 MB.
// The memory of a run does not grow with its q-points: the FLEX state
// holds one q-point (the square example on 8 x 8 points, sigmai of one
// q-point and of 14: peak resident memory 14.9 and 15.3 MB; on its own
// 16 x 16 points, of the first q-point and of the other 44: 17.5 and
// 17.7 MB).

#include "square_lattice_band.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 32;
    const bool sigmai = argc > 2 && std::string(argv[2]) == "sigmai";
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    flex::fixture::BandMeshes bm;
    bm.nchi = 40;
    bm.nflx = 80;
    bm.chi_top = 0.2;
    bm.flx_top = 0.4;
    flex::fixture::SquareLattice sq(n, 1, 1, sigmai ? 1 : 0, bm);
    const auto t1 = clock::now();
    sq.run_linear(1.0);
    const auto t2 = clock::now();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double weights = std::chrono::duration<double>(t1 - t0).count();
    const double sums = std::chrono::duration<double>(t2 - t1).count();
    std::printf("mesh %d^2 %s: weights %.2f s, sums %.2f s, peak %.1f MB, Im Sigma(0.1) = %.6e\n", n,
                sigmai ? "sigmai" : "sigmaq", weights, sums, double(ru.ru_maxrss) / 1024.0, sq.sigma(50).imag());
    return 0;
}
