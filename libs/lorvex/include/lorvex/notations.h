#pragma once
// Names of orbitals, elements and numbered items on the graphical side.
//
// Orbital name table: a CCharArr with the index ranges -7..7 (orbital index
// i), 0..3 (orbital moment l) and 1..2 (k).  For the representations 1
// "cubic" and 2 "spherical", i is the orbital's m and k the spin (both spins
// carry the same names).  For 3 "spinor" and 4 "relcub", i is twice mj and k
// the total moment: k = 1 for j = l - 1/2, k = 2 for j = l + 1/2; the only
// moment of l = 0, j = 1/2, sits under k = 1.
//
// Orbital label: name "@" atom [suffix] "::" n letter ["{" orbital name "}"],
// for example "Fe@1-up::3d{x2-y2}".  Spin suffixes "-up" (1) and "-dn" (2);
// moment suffixes "-j1/2" .. "-j7/2", carried as spin -1 (j = l - 1/2, and
// l = 0) and -2 (j = l + 1/2).  Letters s, p, d, f for l = 0..3.  m = 100
// stands for a label without an orbital name in braces.

#include <string>

#include "fenwic/arrays.h"

namespace lorvex {

using fenwic::CCharArr;

inline constexpr int kNoOrbitalName = 100;

// Writes the names of representation 1 to 4 into the table; other codes and
// a null table write nothing; entries a representation does not name keep
// their contents.  The table must cover -7..7, 0..3, 1..2 (std::out_of_range
// otherwise).
void GetHarmonicsNotations(CCharArr* table, int representation);

// Maps a relativistic state (l, k, twice mj) to an orbital-and-spin pair
// (m, s); a state that does not exist gives m = s = 0.  Over the 2(2l + 1)
// states of one l, every pair (m in -l..l, s in 1..2) comes out once.
// Result always 1.
int GetRelMap(int l, int k, int twiceMj, int& m, int& s);

// Parses an orbital label; 1 on success, 0 when it cannot be parsed (the
// outputs set before the failing step keep their new values).  With a table,
// the name in braces is looked up: for a relativistic label the spin and m
// returned are the pair of GetRelMap, not -k and twice mj.  Without braces or
// without a table, m is 100.  An l letter other than s, p, d, f leaves l as
// the caller passed it.
int GetLMBasData(const std::string& label, std::string& name, int& atom, int& spin, int& n,
                 int& l, int& m, const CCharArr* table);

// Builds an orbital label.  The suffix is added only when spinCount is 2.
// With a table, the entry (m, l, |spin| or 1 for spin 0) follows in braces;
// when that entry lies outside the table (m = 100, for one) no braces are
// added.
std::string SetLMBasData(const std::string& name, int atom, int spin, int spinCount, int n,
                         int l, int m, const CCharArr* table);

// Lower-case element symbol of two characters ("fe", "h " with a blank):
// 0 gives "e", 1..103 the periodic table ("lw" for 103), 104 "??", anything
// else the empty text.
std::string GetElementTitle(int atomicNumber);

// title = base, a blank and the number ("%d", with a leading "0" below 10:
// "Col 07", "DOS 12", "x 0-3"); an empty base gives the number alone.
void GetRegionTitle(std::string& title, int number, const std::string& base);

}  // namespace lorvex
