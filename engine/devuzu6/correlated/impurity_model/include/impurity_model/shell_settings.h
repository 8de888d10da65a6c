#pragma once
// The correlated-input settings of one shell that the older engine's
// impurity solvers read, and the run-wide values they need beside the
// shell's problem.

#include <filesystem>
#include <functional>
#include <vector>

namespace devuzu6 {

struct ImpurityShellSettings {
    int imprun = 1;                          // solver runs
    std::vector<std::vector<int>> kstates;   // per run: 4l+2 class labels, 0 not in the run
    int dcount = 0;                          // double-counting code
    double aconst = 0.5;                     // the constant of the "-a" codes
    int npol = 0;                            // poles of the rational self-energy
    int impinf = 0;                          // 0 none, 1 auto, 2 save
};

struct ImpurityRunValues {
    double efermi = 0.0;                     // chemical potential mu (Ry)
    int nmsb = 0;                            // last Matsubara energy index
    std::function<void()> check_abort;       // polled on entry
    // What the atomic solvers read besides: the scheme (3 lda+ima, 4
    // lda+rat), the temperature and effective band width (Ry), and the
    // Matsubara frequencies and summation weights of indices 0..nmsb.
    int scheme{3};
    double temp{0.0}, obnd{1.0};
    std::vector<double> omsb{}, wmsb{};
    // Spins of the calculation: with one spin the crystal-field classes are
    // the labels over the whole shell.
    int nspin{1};
    // The scratch file of the slave-boson mixer's history (the rational
    // Hubbard-I step).
    std::filesystem::path sbm_history{};
};

}  // namespace devuzu6
