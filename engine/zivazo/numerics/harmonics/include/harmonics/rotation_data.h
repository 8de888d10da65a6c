#pragma once
// Point-group rotation data: a rotation text table (built-in cubic or
// hexagonal group, or a group read from KOVFILE) turned into the Wigner
// matrices, spin matrices and proper-rotation references that the whole
// engine rotates orbitals, spins, vectors and local matrices with.
//
// Every table row carries an element number in 1..48, and all arrays are
// indexed by that number (1-based in the accessors below), not by the row.

#include "harmonics/lblock.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace harmonics {

inline constexpr int MAX_GROUP_ELEMENTS = 48;
inline constexpr int ROTTXT_CELL = 40;
inline constexpr int ROTTXT_ROWS = 49;  // rows 0..48

// ROTTXT(0:48, 4): cells of 40 characters, blank-padded.  Row 0 column 1
// holds the element count; rows 1..n hold kind, number, angle and axis.
struct RotationTextTable {
    std::array<std::string, ROTTXT_ROWS * 4> cells;
    RotationTextTable() { cells.fill(std::string(ROTTXT_CELL, ' ')); }
    std::string& cell(int row, int col) { return cells[static_cast<std::size_t>(row + ROTTXT_ROWS * (col - 1))]; }
    const std::string& cell(int row, int col) const {
        return cells[static_cast<std::size_t>(row + ROTTXT_ROWS * (col - 1))];
    }
    void set(int row, int col, std::string_view text);  // cut or padded to 40
};

// The built-in tables: cubic (48 elements) and
// hexagonal (24; rows 25..48 keep what they held).  Element 1 is the
// identity and the inversion is element 25 (cubic) or 13 (hexagonal), the
// elements after it being the inversion times the proper rotations in order.
void LIB_ROTTAB_CUB(RotationTextTable& table);
void LIB_ROTTAB_HEX(RotationTextTable& table);

// Reads a table from the text file `kovname` (lines cut or padded to 40
// characters).  A missing file stops with "<LIB_DATAARB> :: KOVFILE SHOULD
// EXIST!"; an element count outside 1..48, an element number outside 1..48,
// a product cell without two such numbers, or a file that ends early stops
// with lines naming the file and the line.
void LIB_DATAARB(RotationTextTable& table, const std::string& kovname);

// The run's rotation data.  lrotg bounds the orbital moments of the Wigner
// blocks (set before the first WIGMAT call and not changed after it).
struct RotationData {
    int lrotg = 3;
    int NROT = 0;
    int IINV = 0;
    std::vector<cplx> U;                // (nlmbg, 48), allocated by the first WIGMAT
    std::array<cplx, 4 * MAX_GROUP_ELEMENTS> USPIN{};
    std::array<int, MAX_GROUP_ELEMENTS> IREF{};
    std::array<cplx, 12> SIGC{};
    RotationTextTable text;
    engine::MemoryBook* memory = nullptr;  // the run's memory account, when it keeps one
    // A product row of two proper rotations is a proper rotation with
    // Wigner blocks of its own (the older engine's tables); otherwise only
    // a product with the inversion has a proper part.
    bool proper_products = false;

    int nlmbg() const { return lblock_length(lrotg); }
    std::span<cplx> u(int g) {
        return std::span<cplx>(U).subspan(static_cast<std::size_t>(nlmbg()) * static_cast<std::size_t>(g - 1),
                                          static_cast<std::size_t>(nlmbg()));
    }
    std::span<const cplx> u(int g) const {
        return std::span<const cplx>(U).subspan(static_cast<std::size_t>(nlmbg()) * static_cast<std::size_t>(g - 1),
                                                static_cast<std::size_t>(nlmbg()));
    }
    std::span<cplx, 4> uspin(int g) { return std::span<cplx, 4>(USPIN.data() + 4 * (g - 1), 4); }
    std::span<const cplx, 4> uspin(int g) const { return std::span<const cplx, 4>(USPIN.data() + 4 * (g - 1), 4); }
    int& iref(int g) { return IREF[static_cast<std::size_t>(g - 1)]; }
    int iref(int g) const { return IREF[static_cast<std::size_t>(g - 1)]; }
};

// Builds the rotation data for blocks l = 0..lmax (lmax <= lrotg) from the
// table chosen by the first character of `system`: 'C' cubic, 'H' hexagonal,
// 'A' the file `kovname`; any other character processes the table left by
// the previous call.  Ends with the spin/Wigner consistency test.
void WIGMAT(RotationData& data, int lmax, char system, const std::string& kovname = {});

// The consistency test alone: every element 1..NROT must have a proper
// rotation ("<LIB_ROTPAULI>: Wrong reference to rotation" otherwise), and its
// spin matrix must rotate the Pauli vector as its l = 1 block rotates vectors;
// mismatches above 1e-10 are reported on the engine's output, not stopped on.
void LIB_ROTPAULI(RotationData& data);

}  // namespace harmonics
