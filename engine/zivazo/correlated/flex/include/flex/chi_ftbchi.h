#pragma once
// CHI_FTBCHI: the chi step of the tight-binding pass.  Inside the shared
// frame of the pass's q-resolved steps it builds, for every q-point of the
// run's range and every frequency of the susceptibility mesh, the bare
// susceptibility, the spin-fluctuation and the exchange sums over the pairs
// (k, k + q), averages them over the group of q, and writes the q-point's
// CHIFILE and JEYFILE sections.  What belongs to the band pass (the meshes,
// the weights file, the eigenvectors and the sums' arrays) comes in through
// the callables.

#include <functional>

namespace flex {

struct FtbchiRun {
    int task_code = 0;         // the step works only for 1 (getchi, getspf, getjey, chijey)
    int iqmin = 0, iqmax = 0;  // the run's q range
    int nomgchi = 0;           // the susceptibility mesh has the points 0..nomgchi
    int nkirr = 0;             // irreducible k-points
    // The shared frame (run_in_ftb_frame with the pass's searches and
    // windows) running the step inside it; an empty frame runs it alone.
    std::function<void(const std::function<void()>& step)> frame;
    std::function<void(char mode)> allocate;  // CHI_ALLOCATE "A" / "D"
    std::function<void()> prepare_run;        // CHI_MAGPAR_FIELD, then CHI_READSCR
    // BZMESH and DELMSW of q-point iq; returns the classes of its k-mesh (NKQ).
    std::function<int(int iq)> prepare;
    std::function<bool(int k, int j)> pairs;  // the pair table entry of (k, j) is not negative
    // CHITET and PRINTQ at the frequency of point n, then CHI_SAVCHI(iq, n).
    std::function<void(int iq, int n)> weights;
    // CHI_FTBVEC(j, k, iq, 1, 1), CHI_LBLKSUM, CHI_FTBJEY, CHI_INTCHI(j, k, iq, n).
    std::function<void(int j, int k, int iq, int n)> pair;
    std::function<void(int iq, int n)> average;  // CHI_MAKCHI "chi0", "spfl", "jmat"
    std::function<void()> close_weights;         // WGTFILE closed "DELETE"
    // CHI_WRITECHI "chi0", "spfl", CHI_WRITEJEY "jmat", "jchi" of q-point iq.
    std::function<void(int iq)> write;
};

// Nothing happens, not even the frame, unless the task code is 1.
void CHI_FTBCHI(const FtbchiRun& run);

}  // namespace flex
