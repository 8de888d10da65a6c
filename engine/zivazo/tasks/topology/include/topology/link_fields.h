#pragma once
// Link variables: the phase of the determinant of the overlaps between the
// link bands at the two ends of a link.  TOP_FLDTOP serves the surfaces of
// the Berry-field schemes and knows time reversal (a negative k-point
// stands for the time-reversed partner, whose states carry the other
// spin); TOP_FLDLNK serves the mesh of the Weyl scheme; TOP_SETTOP writes
// the link of one irreducible point into every mesh point that carries it.

#include "topology/topology_task.h"

#include <functional>
#include <span>

namespace topology {

// The determinant of the n x n matrix a (column-major, leading dimension
// lda) by elimination with pivots searched along the rows; a is
// overwritten.  A zero pivot row gives 0.
cplx LIB_CDET(std::span<cplx> a, int lda, int n);

// The window matrix of the current link: the link bands of both spins (or
// the states numlow..numtop), rows at the second end and columns at the
// first; with `time_reversal` a negative end takes the partner states.
std::vector<cplx> window_matrix(const TopologyTask& task, int k1, int k2, bool time_reversal, int& order);

// The link as a unit number snapped to 0, +1 and -1 within 1e-7, part by
// part.  A vanishing determinant stops the run naming the link's
// k-points: a link set to 1 in its place would leave the invariant wrong.
cplx link_value(cplx det, const TopologyTask& task, const char* routine);

void TOP_FLDTOP(TopologyTask& task, int k1, int k2, int dir, int b, int c, int t);
void TOP_FLDLNK(TopologyTask& task, int i1, int i2, int i3, int q);

// The mesh tables and group tables TOP_SETTOP consults.
struct EquivalentPoints {
    std::array<int, 3> n{};                           // mesh divisions
    std::function<int(int, int, int)> kmeshidx;       // signed irreducible point of a mesh point
    std::function<int(int row, int col)> kqgtab;      // KQGTAB(row, col)
    int nkqgrp = 0;                                   // rows of KQGTAB the k+q set-up fills
    int ngrpop = 0;
    std::function<int(int row, int col)> grptab;      // GRPTAB(row, col)
};
// TOP_SETTOP (k, g, dir): the window determinant of the current overlaps,
// then every mesh point that carries k and whose group element is found
// gets the link of direction dir.  No task calls it.
void TOP_SETTOP(TopologyTask& task, const EquivalentPoints& eq, int k, int g, int dir);

}  // namespace topology
