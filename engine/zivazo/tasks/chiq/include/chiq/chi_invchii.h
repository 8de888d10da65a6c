#pragma once
// CHI_INVCHII: the interacting susceptibility of the correlated shells in
// the random-phase form, chii = chi0 (1 - Gamma chi0)^-1, or the
// fluctuation interaction wint = Gamma Y Gamma, for one q-point and one
// frequency.  Gamma is the local Coulomb vertex of each shell, built from
// its Slater integrals; at zero frequency the eigenvalues of the static
// dielectric matrix 1 - Gamma chi0 go to the run log.  A singular
// dielectric matrix stops the run naming the q-point, the frequency and
// its smallest eigenvalue.

#include <array>
#include <complex>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace harmonics {
struct GauntTable;
}

namespace chiq {

using cplx = std::complex<double>;

struct VertexShell {
    int atom = 1;
    int l = 0;
    std::vector<double> slater;  // F^0, F^2, ..., F^2l
};

struct InvchiiInputs {
    int nspin = 1;
    int npair = 0;
    // Correlated shells, atoms in order, l ascending.
    std::vector<VertexShell> shells;
    // The pair index (1..npair) of element idx(l; m, m') of shell (atom, l)
    // with spins (s, s').
    std::function<int(int lm, int atom, int s, int sp)> pairidx;
    const harmonics::GauntTable* gaunt = nullptr;
    int iq = 0;                      // 0: the local function
    std::array<double, 3> q{};       // q-point iq, Cartesian
    double omega = 0.0;              // the frequency of the mesh point
    bool dcbuble = false, soptkey = false;
    std::ostream* log = nullptr;     // the eigenvalues at zero frequency
};

// chi0 and out are npair x npair, column-major.  name "chii" writes chii,
// any other name wint.
void CHI_INVCHII(const InvchiiInputs& in, std::span<const cplx> chi0, std::span<cplx> out, std::string_view name);

// The vertex of the shells as a dense npair x npair matrix (zero between
// shells), for the callers and the checks of the exchange output.
std::vector<cplx> vertex_matrix(const InvchiiInputs& in);

}  // namespace chiq
