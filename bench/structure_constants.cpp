// Time to build the Ewald structure constants of fcc supercells of 1, 8, 27
// and 64 atoms: the lattice lists plus the first k-point (energy factors
// tabulated), then the time per further k-point, with the reciprocal and
// real-space parts timed apart so that their growth with the cell can be
// read.  Run by hand: build/bench/structure_constants
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "engine/run_stop.h"
#include "lattice/ewald.h"
#include "lattice/vecgen.h"

using namespace lattice;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Builds an n by n by n repeat of the fcc primitive cell, so the atom count is n cubed: n = 3
// gives 27 positions, each an integer combination of the unscaled vectors with coefficients 0 to
// 2.
LatticeInput supercell(int n) {
    const Mat3 fcc{Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
    LatticeInput in;
    in.A = {static_cast<double>(n) * fcc[0], static_cast<double>(n) * fcc[1], static_cast<double>(n) * fcc[2]};
    in.B = reciprocal(in.A);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) in.TAU.push_back(combine(fcc, i, j, k));
    // All atoms share class 1, which is why the per-class lists below hold a single entry whatever
    // the cell size.
    in.IS.assign(in.TAU.size(), 1);
    in.LMAXB = {2};
    in.LMAXT = {3};
    in.LMAXV = {2};
    in.NKAP = {2};
    in.XKP = {{Vec3{0, 0, 0}}};
    return in;
}

}  // namespace

int main() {
    std::printf("%6s %6s %8s %8s %12s %12s %12s %12s\n", "atoms", "NDVEC", "NRVEC", "NGVEC", "first [s]", "per k [s]", "recip/k [s]",
                "real/k [s]");
    for (int n : {1, 2, 3, 4}) {
        const LatticeInput in = supercell(n);
        std::ostringstream sink;
        // Engine output on this thread goes to the sink while the lists are built. It is restored
        // before the iteration ends, because the sink is destroyed there and the engine would keep
        // a dangling pointer.
        engine::set_output(&sink);
        const auto t0 = std::chrono::steady_clock::now();
        const LatticeLists lists = VECGEN(in);
        engine::set_output(nullptr);
        std::vector<int> lmx1(static_cast<std::size_t>(lists.NDVEC)), lmx2(lmx1.size());
        for (std::size_t d = 0; d < lmx1.size(); ++d) {
            lmx1[d] = lists.LMXS[d];
            lmx2[d] = lists.LMXD[d];
        }
        // The largest sizes over all vectors become the leading dimensions, so one rectangular
        // block per energy has room for each vector.
        int ld1 = 0, ld2 = 0;
        for (std::size_t d = 0; d < lmx1.size(); ++d) {
            ld1 = std::max(ld1, lists.NLMS[d]);
            ld2 = std::max(ld2, lists.NLMD[d]);
        }
        const std::vector<cplx> e = {{-0.3 * 9.0, 0.0}, {0.1 * 9.0, 0.01}};
        std::vector<cplx> s(static_cast<std::size_t>(ld1 * lists.NDVEC) * e.size());
        std::vector<cplx> sd(static_cast<std::size_t>(ld2 * lists.NDVEC) * e.size());
        EwaldSums sums(lists, in.A, in.natom());
        const int nk = 4;
        sums.DSTR({Vec3{0.1, 0.2, 0.3}, lmx1, lmx2, e, true, false, ld1, ld2, 2, s, sd});
        // The clock has run since before VECGEN, so this figure also includes the array
        // allocations and the EwaldSums constructor.
        const double first = seconds_since(t0);
        const auto t1 = std::chrono::steady_clock::now();
        double recip = 0.0, real = 0.0;
        for (int k = 1; k <= nk; ++k) {
            // Starting at k = 1 gives four distinct points, the first (0.05, 0.1, -0.02); s and sd
            // are reused.
            sums.DSTR({Vec3{0.05 * k, 0.1, -0.02 * k}, lmx1, lmx2, e, false, k == nk, ld1, ld2, 2, s, sd});
            recip += sums.last_timing().reciprocal;
            real += sums.last_timing().real_space;
        }
        // This is wall time around the whole loop, so it also includes work outside the two
        // separately timed parts.
        const double per_k = seconds_since(t1) / nk;
        std::printf("%6d %6d %8zu %8zu %12.4f %12.4f %12.4f %12.4f\n", in.natom(), lists.NDVEC, lists.RVEC.size(), lists.GVEC.size(),
                    first, per_k, recip / nk, real / nk);
    }
    return 0;
}
