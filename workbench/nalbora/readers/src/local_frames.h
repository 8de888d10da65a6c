// What the orbital-resolved readers (projected DOS, fat bands) share once
// the blocks of one point are read: the atoms' local frames, the caller's
// orbital selection, and the diagonal of a block seen from the local frame
// in the wanted harmonics.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "readers/pdos_readers.h"

namespace nalbora::readers {

using cplx = std::complex<double>;

// Each atom's rotation of the harmonics (l-blocked, ld long, written up to
// the atom's own highest moment) and of the spin.
struct LocalFrames {
    std::vector<std::vector<cplx>> rotation;
    std::vector<std::array<cplx, 4>> spin;
};

// sort_of_atom is 1-based, lmax_of_sort the highest moment of each sort.
LocalFrames build_local_frames(const AtomFrames& frames, const std::vector<int>& sort_of_atom,
                               const std::vector<int>& lmax_of_sort, int ld);

// The caller's choice of orbitals: (lmax+1)^2 x natom x nspin flags, 1 selects.
struct OrbitalSelection {
    std::span<const int> flags;
    int lmax = 0;
    std::size_t natom = 0;

    std::size_t width() const { return static_cast<std::size_t>((lmax + 1) * (lmax + 1)); }
    bool operator()(std::size_t spin, std::size_t atom, int l, int m) const {
        return flags[static_cast<std::size_t>(l * (l + 1) + m) + width() * (atom + natom * spin)] == 1;
    }
    // Whether any m of the atom's l is selected in any spin channel.
    bool any(std::size_t nspin, std::size_t atom, int l) const {
        for (std::size_t s = 0; s < nspin; ++s)
            for (int m = -l; m <= l; ++m)
                if ((*this)(s, atom, l, m)) return true;
        return false;
    }
    // How many (spin, atom, l, m) are selected.
    std::size_t count(std::size_t nspin) const;
};

// Rotates the block of l of the spin set `unrotated` (ld x 2 x nspc) into
// the atom's frame, changes it to the harmonics `kind` and writes its
// diagonal to diagonal[l(l+1)+m + width*channel]; `rotated` is scratch of
// the same size.
void local_diagonal(std::span<const cplx> unrotated, std::span<cplx> rotated, int l,
                    std::span<const cplx> rotation, std::span<const cplx, 4> spin, int ld, int nspin, int nspc,
                    int kind, std::size_t width, std::span<cplx> diagonal);

}  // namespace nalbora::readers
