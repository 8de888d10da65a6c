#pragma once
// CHI_ROTCHI: one susceptibility pair matrix (chi0, wint, chii or a slice of
// spfl) carried in place between the engine's representation (complex
// spherical harmonics with spin, global frame) and a chosen one: the
// harmonics code |h| (1 cubic, 2 spherical, 3 spinor, 4 relcub) and, with
// sys = 2, the local frames of the correlated shells.  h < 0 reads (from
// the chosen representation into ours, input frames), h > 0 writes (output
// frames).  On each side of every shell pair the frame rotation comes before
// the harmonics step, in both directions.

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace chiq {

using cplx = std::complex<double>;

struct ShellFrame {
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double angle = 0.0;
    double inversion = 0.0, local = 0.0, spinor = 0.0;  // set when |x| > 1e-10
};

struct PairShells {
    int nspin = 1, norbs = 1, npair = 0;
    struct Shell {
        int atom = 1, l = 0;
        ShellFrame inp, out;
    };
    // Correlated shells: atoms in order, l ascending.
    std::vector<Shell> shells;
    // Pair index (1..npair) of element idx(l; m, m') of the atom's l-blocked
    // matrix with spins (s, s').
    std::function<int(int lm, int atom, int s, int sp)> pairidx;
};

// X is npair x npair, column-major.
void CHI_ROTCHI(const PairShells& shells, int h, int sys, std::span<cplx> X);

}  // namespace chiq
