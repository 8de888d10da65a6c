#pragma once
// SIGFILE, the text file that carries the real-axis self-energy of the
// correlated shells at one k- or q-point from one run to the next: its
// writer (from the point's scratch records, in the output harmonics and the
// shells' output frames) and its reader (each file brought into the global
// frame and the calculation's harmonics, moved by a space-group operation,
// weighted, summed into the point's scratch records and carried onto the
// run's real-axis mesh).

#include "dmftmesh/sigma_records.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dmftmesh {

// One correlated shell, in the fixed shell order (atoms ascending, l
// ascending within an atom).
struct SigmaShell {
    int atom = 0;               // from 1
    int l = 0;
    int n = 0;                  // principal number
    std::string sort_name;
    int first = 1;              // orbital number (from 1) of m = -l among the correlated orbitals
    std::vector<cplx> inp_rot;  // l-blocked sets holding block l: the input and output frames
    std::vector<cplx> out_rot;
    std::array<cplx, 4> inp_spin{1.0, 0.0, 0.0, 1.0};  // 2 x 2 by columns
    std::array<cplx, 4> out_spin{1.0, 0.0, 0.0, 1.0};
};

// One space-group operation as it moves a self-energy between the points of
// a star: atom a goes to atom_image[a - 1]; shift[a - 1] + tau is the
// lattice translation the operation gives atom a; spin and rot are its spin
// rotation (2 x 2 by columns) and its Wigner l-blocked set.
struct SigmaOperation {
    std::vector<int> atom_image;
    std::vector<Vec3> shift;
    Vec3 tau{};
    std::array<cplx, 4> spin{1.0, 0.0, 0.0, 1.0};
    std::vector<cplx> rot;
};

struct SigmaFiles {
    std::vector<SigmaShell> shells;
    int nspin = 1, norbs = 1;
    int iharm = 2, yharm = 2;         // harmonics read and written (1 cubic .. 4 relcub)
    int format = 2;                   // 1 real parts only, 2 real and imaginary parts
    std::vector<double> womg;         // the run's real-axis mesh, 0..nomg
    std::vector<std::string> names;   // SIGFILE of self-energy point k at k - 1
    SigmaRecords records;             // the scratch records of the band k-points
    std::vector<Vec3> kpoints;        // coordinates of band k-point q at q - 1
    std::vector<SigmaOperation> operations;  // operation 1 first
};

// The correlated orbital count: the sum of 2l + 1 over the shells.
int correlated_orbitals(const std::vector<SigmaShell>& shells);

// HUB_READSIG: records 0..nomg of band k-point q become the sum over t of
// weight[t] times self-energy file point[t] moved by operation op[t], on the
// run's mesh.  Every fault of a file stops the run naming the file.
void HUB_READSIG(const SigmaFiles& files, int q, std::span<const int> point, std::span<const int> op,
                 std::span<const double> weight);

// HUB_WRITESIG: the self-energy file of point q (entry q of the names),
// written from the point's scratch records; an old file of that name is
// replaced whole, never left half written.
void HUB_WRITESIG(const SigmaFiles& files, int q);

// One complex series y at the ascending frequencies x carried onto the mesh
// w: a constant for one input frequency, a line for two, a parabola for
// three, a cubic spline for four or more.  Only Y(i1..i2), the mesh points
// inside the input range, are computed (all of them for one input
// frequency); the rest of Y is zero and the caller fills it.  A range that
// reaches no mesh point inside stops with `range_text`, coinciding input
// frequencies with `coincide_text`.
struct RegridResult {
    std::vector<cplx> y;
    int i1 = 0, i2 = 0;
};
RegridResult regrid_series(std::span<const double> x, std::span<const cplx> y, std::span<const double> w,
                           std::string_view range_text, std::string_view coincide_text);

}  // namespace dmftmesh
