/*
 * Sets up the rotations into the atoms' own frames and uses them to pull orbital diagonals out of
 * matrix blocks. build_local_frames needs to run just once per set of frames, and its rotation and
 * spin entries are then handed to local_diagonal for one atom and one l at a time.
 * OrbitalSelection::count tells how many output columns the caller's flags ask for.
 */
#include "local_frames.h"

#include "harmonics/lblock.h"
#include "readers/harmonics_change.h"
#include "readers/rotations.h"

namespace nalbora::readers {

LocalFrames build_local_frames(const AtomFrames& frames, const std::vector<int>& sort_of_atom,
                               const std::vector<int>& lmax_of_sort, int ld) {
    const std::size_t na = sort_of_atom.size();
    LocalFrames local{std::vector<std::vector<cplx>>(na, std::vector<cplx>(static_cast<std::size_t>(ld))),
                      std::vector<std::array<cplx, 4>>(na)};
    for (std::size_t a = 0; a < na; ++a) {
        const std::array<double, 3> axis = {frames.directions[3 * a], frames.directions[3 * a + 1],
                                            frames.directions[3 * a + 2]};
        const double inversion = frames.inversions[a] != 0 ? 1.0 : 0.0;
        const int lmax = lmax_of_sort[static_cast<std::size_t>(sort_of_atom[a] - 1)];
        // The calls for successive l fill one vector, so ld must have room for the blocks up to
        // the largest lmax_of_sort. Entries above an atom's own limit stay zero.
        for (int l = 0; l <= lmax; ++l) WIGROT(l, axis, frames.angles[a], inversion, local.rotation[a]);
        SPINROT(axis, frames.angles[a], inversion, local.spin[a]);
    }
    return local;
}

// Flags with l above an atom's own highest moment are counted too, since only the common lmax is
// known here. VIZ_PDOS writes zeros for them, so its columns agree with this number.
std::size_t OrbitalSelection::count(std::size_t nspin) const {
    std::size_t n = 0;
    for (std::size_t s = 0; s < nspin; ++s)
        for (std::size_t a = 0; a < natom; ++a)
            for (int l = 0; l <= lmax; ++l)
                for (int m = -l; m <= l; ++m) n += (*this)(s, a, l, m) ? 1 : 0;
    return n;
}

void local_diagonal(std::span<const cplx> unrotated, std::span<cplx> rotated, int l,
                    std::span<const cplx> rotation, std::span<const cplx, 4> spin, int ld, int nspin, int nspc,
                    int kind, std::size_t width, std::span<cplx> diagonal) {
    const int n = 2 * l + 1;
    const int from = harmonics::lblock_offset(l);
    VIZ_ROTLBLK(rotated, unrotated, l, rotation, spin, ld, nspin, nspc);
    // The spin-up and spin-down blocks side by side, as one matrix of order
    // 2(2l+1), so that the change of harmonics treats both at once.
    const std::size_t order = 2 * static_cast<std::size_t>(n);
    // The matrix starts at zero and is stored column by column. With nspc = 1 just the two
    // spin-diagonal blocks are filled and the off-diagonal ones stay zero.
    std::vector<cplx> M(order * order);
    for (int pass = 1; pass <= nspc; ++pass)
        for (int row = 1; row <= 2; ++row) {
            // A single spin channel is copied into both halves. The first pass fills the diagonal
            // blocks; the second puts row 1 in column 2 and row 2 in column 1, which requires
            // nspin = 2.
            const int source = nspin == 1 ? 1 : row;
            const int column = pass == 1 ? row : nspin + 1 - row;
            for (int q = 0; q < n; ++q)
                for (int p = 0; p < n; ++p)
                    M[static_cast<std::size_t>((row - 1) * n + p) + order * static_cast<std::size_t>((column - 1) * n + q)] =
                        rotated[harmonics::spin_set_index(ld, from + p + q * n, source, pass)];
        }
    VIZ_TRANSCUB(static_cast<int>(order), kind, static_cast<int>(order), kind, M);
    for (int row = 1; row <= 2; ++row) {
        // With one channel both halves write to channel 0 and the second write stands. For l = 2,
        // m = -1 and row 2, the element is taken at position 6 of the matrix and goes to entry 5
        // of its channel.
        const std::size_t channel = nspin == 2 ? static_cast<std::size_t>(row - 1) : 0;
        for (int m = -l; m <= l; ++m) {
            const std::size_t at = static_cast<std::size_t>((row - 1) * n + l + m);
            diagonal[static_cast<std::size_t>(l * (l + 1) + m) + width * channel] = M[at + order * at];
        }
    }
}

}  // namespace nalbora::readers
