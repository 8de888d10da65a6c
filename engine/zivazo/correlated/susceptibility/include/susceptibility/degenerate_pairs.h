#pragma once
// Pair weights on degenerate states.  The tetrahedron weights of a pair of
// states are worked out band by band, from each band's energies at the
// corners: two bands that meet at a mesh point (a symmetry degeneracy) have
// the same energy there but different weights, since their other corners
// differ.  The eigenvectors of such states are fixed only up to a rotation
// inside their subspace, which the rounding of the Hamiltonian chooses; a
// sum of band weights times matrix elements then moves with that rounding.
// Given one weight for the whole block of two degenerate groups (the mean of
// its band weights), the sum over the block is that weight times the trace
// of the matrix elements over the subspaces, which no rotation changes.

#include <span>
#include <vector>

namespace susceptibility {

// States within this distance in energy (Ry) are one degenerate group.
inline constexpr double kDegenerateStates = 1.0e-8;

// The degenerate group (0, 1, ...) of every window state p = (n - first)
// nspin + s, from its energy energies[p - 1].  Without spin-orbit coupling
// the states of one spin form groups among themselves (their eigenvectors
// never mix the spins); with it all states share one set of groups.
std::vector<int> degenerate_groups(std::span<const double> energies, int nspin, bool spin_orbit);

// Replaces every weight w(p, p') (p fastest, p the state at one point with
// groups `rows`, p' at the other with groups `columns`) by the mean over
// the block of the groups of p and p'.
void average_over_degenerate_blocks(std::vector<double>& w, const std::vector<int>& rows,
                                    const std::vector<int>& columns);

}  // namespace susceptibility
