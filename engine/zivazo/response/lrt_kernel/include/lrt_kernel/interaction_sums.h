#pragma once
// One k-point's contribution to the electron-electron interaction matrices
// of the magnon run's interaction-matrix task (MAG_EEIKPT): the first-order
// band matrix elements corrected by the overlap term, G = dV - e_k dO, are
// paired over the Fermi surface with the partner element of the other
// component, (-1)^my' conj(G(-my')), weighted by the double-delta weights
// (plane 3 of the Fermi-surface matrix) and by the double-delta weights
// times the velocity products (planes 1..3 of the velocity matrix).  The
// charge component my' = 2 is its own partner, with factor 1.

#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace lrt_kernel {

using cplx = std::complex<double>;

// EEI_FS and EEI_VEL: (my -1..2, iptb 1..nptbmem, my', iptb', plane 1..4).
struct InteractionMatrices {
    int nptbmem = 0;
    std::vector<cplx> fs, vel;
    explicit InteractionMatrices(int n = 0)
        : nptbmem(n), fs(static_cast<std::size_t>(16 * n * n * 4)), vel(fs.size()) {}
    std::size_t index(int my, int iptb, int myp, int iptbp, int plane) const {
        const int n = 4 * nptbmem;
        return static_cast<std::size_t>((my + 1 + 4 * (iptb - 1)) + n * ((myp + 1 + 4 * (iptbp - 1)) + n * (plane - 1)));
    }
};

struct InteractionSumsInput {
    int runtask_state = 5, ipan = 1;
    int ik = 1, iw = 1, nkpt = 1;   // irreducible k-point, star member of q, k-points of the panel
    int nspin = 1, nb_empty = 1, nb_filled = 0;  // the window of the panel
    int natef = 0;                  // window bands of the weight records
    int lwav = 0;                   // harmonics of the weight records
    int nptb = 0;
    // Band-spin indices J = (b - 1) nspin + s: J2 at k + q, J1 at k.
    std::function<cplx(int j2, int j1, int my, int iptb)> dvmat, dovmat;
    std::function<double(int j)> enr;  // band energies at k
    // Weight record `number` of the pair (2, 3, ...) into the values.
    std::function<void(std::int64_t number, std::span<double> values)> read_record;
};

// MAG_EEIKPT: adds to plane 3 of fs and planes 1..3 of vel.  Nothing unless
// the task is the interaction-matrix task and the panel is 1.
void MAG_EEIKPT(const InteractionSumsInput& in, InteractionMatrices& m);

}  // namespace lrt_kernel
