#pragma once
// Relativistic harmonics: the Clebsch-Gordan matrix that couples orbital
// moment l with spin 1/2 to total moment j (the "spinor" functions |j, mj>),
// the cubic double-group states built from it ("relcub"), and the labels of
// both and of the relativistic atomic orbitals.
//
// Matrices are real, stored by columns (first index fastest), 0-based in
// memory; the text below counts rows and columns from 1 as the engine does.
// ndeg = 4l + 2.  Spinor order: j = l - 1/2 (none for l = 0), then
// j = l + 1/2, mj ascending within each j.  The spherical spinor basis has the
// spin-up half m = -l..l first, then the spin-down half.

#include <string>
#include <vector>

namespace harmonics {

// RELH(ndeg, ndeg, 2): plane 1 is T3, RELH(a, s, 1) = <s|a> for spinor
// function a and spherical spin-orbital s; plane 2 is T4 = Q T3 (zero for
// l > 3, where no cubic double-group table exists).  l >= 0.
std::vector<double> LIB_RELHARM(int l);

// The transposes of the two planes (their inverses: both are orthogonal).
std::vector<double> LIB_RELHARMINV(int l);

// Q(ndeg, ndeg): rows the relcub functions, columns the spinor functions.
std::vector<double> LIB_RELCUBQ(int l);

// Clebsch-Gordan table of all l <= lmax into cgall (leading dimension
// 2(lmax+1)^2, square): rows of l start at row 2l^2 + 1, column
// s(lmax+1)^2 + l^2 + (m+l) + 1 is Y(l,m) with spin s (0 up, 1 down).  Only
// elements within the rows and columns of one l are written; cgall must hold
// (2(lmax+1)^2)^2 elements.  Nothing is written for lmax < 0.
void LIB_RELHARMALL(std::vector<double>& cgall, int lmax);

// State labels RELLAB(-3:3, 2, 0:3, 2), 10 characters each: plane 1 spinor,
// plane 2 relcub; state k of moment l sits at position ((k-1) mod (2l+1)) - l
// of half ((k-1) div (2l+1)) + 1.  Every other slot holds "  error!  ".
inline constexpr int RELLAB_COUNT = 112;
constexpr int rellab_index(int pos, int half, int l, int plane) {
    return (pos + 3) + 7 * (half - 1) + 14 * l + 56 * (plane - 1);
}
std::vector<std::string> LIB_RELLABELS();
// The label of state k (1-based) of moment l <= 3 in plane 1 or 2.
std::string relativistic_label(int l, int k, int plane);

// ORBTAB(8, 0:4, 7) of 19-character records indexed (n, l, 2j); slots the
// table does not define are empty strings.  Header "Orbital   n  l  j  ".
inline constexpr int ORBTAB_COUNT = 280;
constexpr int orbtab_index(int n, int l, int twoj) { return (n - 1) + 8 * l + 40 * (twoj - 1); }
struct OrbitalTable {
    std::vector<std::string> records;  // ORBTAB_COUNT entries
    std::string header;                // ORBHEAD
};
OrbitalTable LIB_ORBTAB();

}  // namespace harmonics
