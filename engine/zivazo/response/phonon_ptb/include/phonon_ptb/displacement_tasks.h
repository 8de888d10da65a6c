#pragma once
// Which atomic displacements of a phonon run the symmetry of q ties
// together, and the tasks that follow from it.  A displacement is an atom
// and a complex spherical component mu = -1, 0, +1 (the letters m, z, p of
// the RunTask selection).  Coupled displacements must be computed in one
// task; SYMNUC checks the selection, QVECTOR lists the tasks for the user.
//
// Tables over (mu, atom) hold (mu + 1) + 3 (atom - 1); the coupling matrix
// SYMCPL(mu, i, nu, j) is at row (mu, i) and column (nu, j), 3 natom rows.

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace phonon_ptb {

using cplx = std::complex<double>;

// One operation of the group of q.
struct QGroupOperation {
    std::span<const cplx> wigner1;  // its l = 1 Wigner block R(mu, nu) at (mu + 1) + 3 (nu + 1)
    std::span<const int> image;     // per atom i (from 1): the atom the operation carries i into
};

inline std::size_t displacement(int mu, int atom) { return static_cast<std::size_t>((mu + 1) + 3 * (atom - 1)); }

// SYMCPL(mu, i, nu, j) = 1 when some operation carries atom i into j and
// its |R(mu, nu)| > 1e-10, else 0.  Prints the Y/N table per atom pair
// (SORTLABEL of ISORT's sort).  Every coupled pair (|SYMCPL| > 1e-6) with
// different TASK entries, and every element that differs from its
// transpose partner, is reported on its own line; then the run stops with
// "stop in SYMNUC".
std::vector<double> SYMNUC(int natom, std::span<const int> ISORT, std::span<const std::string> SORTLABEL,
                           std::span<const QGroupOperation> group, std::span<const int> TASK);

// Sorts the displacements into tasks: each unassigned displacement, atom by
// atom in the order m, z, p, opens a task and takes along the unassigned
// displacements directly coupled to it.  Prints the task count and one line
// per task (its tag "<tskN>" and the labels a<atom><letter>).  Returns each
// displacement's task.  More than 99 atoms stops the run with
// "<QVECTOR>:: INUC>99 NOT ASSUMED", a hundredth task with
// "<QVECTOR>:: ITSK>99 NOT ASSUMED" after the lines of the first 99.
std::vector<int> QVECTOR(int natom, std::span<const double> SYMCPL);

}  // namespace phonon_ptb
