#pragma once
// The moment operators of the isolated shell in its eigenbasis, for the
// orbital, spin and total moments of the cluster states: one occupation
// matrix per spin-orbital, then Sz, Lz, Jz, S^2, L^2, J^2, each between the
// shell levels of one electron count.  They go to the shell moment file of
// the count (shell_files.h) and are read back, and the file removed, by the
// cluster-state table.

#include "clustersolver/shell_ed.h"
#include "clustersolver/shell_files.h"

#include <array>
#include <string>
#include <vector>

namespace clustersolver {

// The norb2 + 6 matrices of a solved sector (levels and eigenvectors as the
// diagonalisation left them), elements above epszip kept.
std::vector<SparseOperator> shell_moment_matrices(int l, const ShellSector& s, double epszip);

// Writes the moment file of the sector's count and returns the stored
// element counts: the occupation matrices together, then Sz, Lz, Jz, S^2,
// L^2, J^2.  A sector without levels writes nothing and returns zeros.
std::array<int, 7> RAT_SHLMOMFILE(const std::string& base, int l, const ShellSector& s, double epszip);

}  // namespace clustersolver
