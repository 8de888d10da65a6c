#pragma once
// The plane waves of the interstitial density: every reciprocal vector of
// the Miller box of the FFT mesh inside the largest sphere the box holds,
// sorted by length, and the set of differences of two of them.
//
// Three index layouts meet here: mesh points over NFFTG (FftMesh), plane
// waves by Miller triple over 2h+1 per direction (INDG) and differences over
// 4h+1 per direction (INDG2), h = NFFTG/2.

#include "engine/memory_book.h"
#include "lattice/vec3.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace scfsetup {

// Which making of the difference set a list holds: PLW2MSH gives every set
// it makes a number of its own, so what was derived from a set can be kept
// while the number is the same without reading the set again.  A copy holds
// no number (0): it may be changed apart from the list it came from.  Code
// that changes a made list in place clears the number (or makes the set
// again).
struct ListStamp {
    std::uint64_t value = 0;
    ListStamp() = default;
    ListStamp(const ListStamp&) noexcept {}
    ListStamp& operator=(const ListStamp&) noexcept {
        value = 0;
        return *this;
    }
};

struct PlaneWaves {
    int NPLW = -1;
    std::array<int, 3> h{0, 0, 0};        // NFFTG / 2
    std::vector<lattice::Vec3> GPLW;       // 0..NPLW, units of 2 pi / PAR
    std::vector<std::array<int, 3>> KVEC;  // Miller triples
    std::vector<int> INDG;                 // over the Miller box, -1 outside the set
    double ECUTPLW = 0.0;                  // Ry
    std::array<int, 3> gmin{0, 0, 0}, gmax{0, 0, 0};  // extent of the set per direction
    int NG2PLW = -1;
    std::vector<lattice::Vec3> G2PLW;      // 0..NG2PLW
    std::vector<int> INDG2;                // over the difference box, -1 for no difference
    ListStamp stamp;                       // set by PLW2MSH

    // 0-based positions of a triple in the two boxes.
    std::size_t box_index(const std::array<int, 3>& g) const {
        return static_cast<std::size_t>((g[0] + h[0]) + (2 * h[0] + 1) * ((g[1] + h[1]) + (2 * h[1] + 1) * (g[2] + h[2])));
    }
    std::size_t diff_index(const std::array<int, 3>& d) const {
        return static_cast<std::size_t>((d[0] + 2 * h[0]) +
                                        (4 * h[0] + 1) * ((d[1] + 2 * h[1]) + (4 * h[1] + 1) * (d[2] + 2 * h[2])));
    }
    int indg(const std::array<int, 3>& g) const {
        for (int d = 0; d < 3; ++d)
            if (g[static_cast<std::size_t>(d)] < -h[static_cast<std::size_t>(d)] ||
                g[static_cast<std::size_t>(d)] > h[static_cast<std::size_t>(d)])
                return -1;
        return INDG[box_index(g)];
    }
};

struct PlaneWaveInput {
    int method = 2;                // PLW
    std::array<int, 3> nfftg{0, 0, 0};
    lattice::Mat3 gbas{};          // b1, b2, b3, units of 2 pi / PAR
    double par = 1.0;
    int istrn = 1;
    lattice::Mat3 strain{}, strain_inv{};  // m[row][col]
};

// MAKEPLW: NPLW = -1 unless the method is PLW.  Divisions below 4 stop the
// run (no inner box around G = 0).
PlaneWaves MAKEPLW(const PlaneWaveInput& in, engine::MemoryBook* book = nullptr);

// PLW2MSH: the difference set; nothing when NPLW is -1.
void PLW2MSH(PlaneWaves& pw, engine::MemoryBook* book = nullptr);

// diff_index is linear in the triple, and every component of a difference
// of two waves of the set lies within the difference box: the position of
// K(j) - K(i) there is that of the zero difference plus a part of K(j)
// minus a part of K(i).  Each wave's part is found once, so a pair's
// position is one sum.
struct DifferencePlaces {
    std::ptrdiff_t origin = 0;          // the zero difference
    std::vector<std::ptrdiff_t> place;  // of waves 0 .. count-1
    // Position of K(j) - K(i) in the difference box (INDG2).
    std::size_t of(std::size_t i, std::size_t j) const { return static_cast<std::size_t>(origin - place[i] + place[j]); }
};
// The places of the first count waves; a wave outside the box of the plane
// waves stops the run in `routine`, naming it.
DifferencePlaces difference_places(const PlaneWaves& pw, std::size_t count, std::string_view routine);

// Y: the plane-wave coefficients of conj(A(r)) B(r) on the difference set,
// Y(K) = sum over G of conj(A(G)) B(G + K), sized from NG2PLW.  The sum runs
// over the first factor's waves outside and the second's inside, which fixes
// the rounding that the force terms and the dynamical matrix share.
void FRC_PLWPROD(const PlaneWaves& pw, std::span<const std::complex<double>> a, std::span<const std::complex<double>> b,
                 std::vector<std::complex<double>>& y);

}  // namespace scfsetup
