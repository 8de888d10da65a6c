#pragma once
// Band states that a nearly dependent basis makes of garbage.  Tail
// energies of one l that lie too close, or too many of them, give that l
// orbitals whose combinations nearly vanish; a band state along such a
// combination is the small difference of large orbitals, and the errors of
// the matrix elements (plane-wave and one-centre cut-offs, radial meshes)
// then set its energy.  How much a state's orbitals cancel is measured by
//     q = sum_i |z_i|^2 O_ii    (z normalised to z^H O z = 1),
// the norm its orbitals hold one by one against the state's own norm 1.

#include "bands/lmto_bands.h"

#include <complex>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bands {

// States whose orbitals cancel beyond kCancellationBound are garbage
// wherever they lie; beyond kDeepCancellation, when they lie more than
// kFarBelow under every linearisation energy of the panel, where no
// linearised basis describes a state.  Measured on the first band pass
// over the bands a pass sums (full potential, plane waves, two to five tail
// energies):
// - right: every state of the engine's test runs (232 000 solves) stays
//   below q = 5.3e5; LiF with four tails below 6e4 (Li s on five: 3e6);
//   Cu with d on four tails reaches 1.3e7 (its p band at 2.5 Ry, which two
//   sets of four tails give alike to 3e-4 Ry, below the two-tail run as the
//   variational principle has it); Al with g orbitals, four tails and a
//   2.0 bohr sphere at a = 7.60, a basis that converges to splittings within
//   0.03 eV of the all-electron ones, 7.8e8;
// - garbage: five tails on Cu d or p 3e10 to 2e12 (d: no Cholesky
//   decomposition), on Al s to g 3.5e14, on every LiF orbital 1.1e10 at
//   -3569 Ry; five on F p or on Li p and d give 6.8e7 to 1.5e9 at -5.8 to
//   -131 Ry, where the four-tail bands lie above -2.5 Ry.
// States between the bounds at sane energies are left to the later checks
// (the band sums' split of a channel, the density's electron count).
inline constexpr double kCancellationBound = 1e10;
inline constexpr double kDeepCancellation = 1e6;
inline constexpr double kFarBelow = 3.0;  // Ry

// The most cancelling of the states z(:, 1..ncol) (order n, column-major,
// rows as basis.row gives them), with the overlap's diagonal `diagonal` and
// the state energies e, and the parts of its q by atom and l.
struct CancellingState {
    int column = 0;  // from 1; 0: no state
    double energy = 0.0;
    double cancellation = 0.0;  // q, NaN when a part is not a number
    // The atoms and l whose orbitals hold q's parts, the largest first.
    struct Part {
        int atom = 0;  // from 1
        int l = -1;
        double share = 0.0;  // of q
    };
    std::vector<Part> parts;
};
CancellingState most_cancelling_state(const PanelBasis& basis, int n, std::span<const std::complex<double>> z,
                                      std::span<const double> diagonal, std::span<const double> e, int ncol);

// What the check needs of the run: the sorts' INIFILE names and each
// panel's tail energies (ek(:)) for the message, and the lowest
// linearisation energy of a panel (from 1) as the pass has set it.
struct BasisNames {
    std::vector<std::string> sort_names;
    std::vector<std::vector<std::complex<double>>> ek;  // [panel][tail]
    std::function<double(int ipan)> lowest_linearisation;  // empty: none known
};

// Whether the state is garbage by the bounds above (`lowest`: the panel's
// lowest linearisation energy, NaN when unknown).
bool garbage_state(const CancellingState& s, double lowest);

// Stops the run through the engine's orderly stop, naming k-point, band,
// energy and q, the sort, l and tail energies of the orbitals that cancel,
// and what to change in INIFILE.
[[noreturn]] void stop_on_dependent_orbitals(const CancellingState& s, const PanelBasis& basis,
                                             const BasisNames& names, int ik, int ipan, int nspin, bool no_cholesky,
                                             double lowest);

}  // namespace bands
