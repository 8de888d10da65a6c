#pragma once
// The task's own k-point set, which replaces the valence panel's points:
// high-symmetry lines and lists (matched back onto the valence mesh), 2D
// tori, plaquettes, time-reversal invariant momenta and a 3D area.

#include <vector>

#include "kmesh/makettr.h"

namespace kmesh {

// Replaces the valence points of `mesh` by the task's set.  For lines and
// lists the return value is the number of listed points matched onto the
// mesh; a caller that needs the mesh index arrays must check it against the
// list length (unmatched lists leave IKV and IOPV cleared).  Other kinds
// return their point count.
int apply_task_kpoints(KMesh& mesh, int kgrid, const TaskKInput& in);

// One torus: its points (N^2/2 + 2 for even N) and the pointer tables
// IP, IQ over (0..N, 0..N) at i + (N+1) j.
struct TorusPoints {
    std::vector<Vec3> points;
    std::vector<int> IP, IQ;
};
TorusPoints MAKETTR_TORI(int ndivtor, const std::array<Vec3, 3>& tordef);

// Integer coordinates of k on an n-division grid with the step duals as
// columns of `dual`: nint, then floor modulo n.
std::array<int, 3> MAKETTR_GRIDPOS(const Vec3& k, const Mat3& dual, int n);

}  // namespace kmesh
