#pragma once
// Changes of form of one correlated shell between the l-blocked local
// matrices of the lattice side and the (4l+2)-square spin-orbital matrices
// the impurity solvers work on: unpacking and packing an l-block (with the
// storage factors of the spin-flip blocks), the forward and return matrices
// of the shell's solver basis, the interaction tensor in that basis and the
// bare propagator.
//
// Spin-orbital order: spin 1 with m = -l..l, then spin 2.  l-blocked slices
// are impurity::AtomSlice (element of the atom's l-blocked set, spin 1..2,
// block 1 spin-diagonal / 2 spin-flip); a spin-flip block of row spin 1 is
// stored times +sqrt 2, of row spin 2 times -sqrt 2.

#include "impurity/shell_arrays.h"
#include "impurity/shell_frames.h"

#include <complex>
#include <string>
#include <vector>

namespace devuzu6 {

using impurity::AtomSlice;
using impurity::cplx;
using impurity::ShellMatrix;

struct ShellForm {
    int l = 0;
    int nspin = 1;  // 1: both spin blocks come from table spin 1
    int norbs = 1;  // 2: the spin-flip blocks take part
    std::string name;  // "atom a, l = l" for messages
};

// A := the l-block of x (A zero first) times factor.
void unpack_lblock(const AtomSlice& x, const ShellForm& f, ShellMatrix& a, double factor = 1.0);
// The l-block of x := A.  With one spin the second spin block, written last,
// is what the table keeps.
void pack_lblock(const ShellMatrix& a, const ShellForm& f, AtomSlice& x);

// Solver-basis codes of the shell.
inline constexpr int kCrdCubic = 1, kCrdSpherical = 2, kCrdSpinor = 3, kCrdDiagonal = 4, kCrdCustom = 5;

// Forward matrix T and return matrix S: rows spherical spin-orbitals,
// columns solver-basis functions.  Forward M <- T^H M T, return
// M <- conj(S) M S^T; the return undoes the forward one when T S^T = 1.
struct SolverBasis {
    ShellMatrix t, s;
};

// The pair of a shell's code.  `first` and `second` are the shell's slices
// of the level eigenvectors and their conjugates (code 4) or of the custom
// matrix and its inverse (code 5); other codes do not read them.  The custom
// return matrix is the transpose of the stored inverse.  A spinor basis
// without spin-orbit coupling, an unknown code, and a pair of code 4 or 5
// with T S^T off the unit matrix by more than 1e-8 stop the run naming the
// shell.
SolverBasis build_solver_basis(int crdsys, const ShellForm& f, const AtomSlice* first = nullptr,
                               const AtomSlice* second = nullptr);

void to_solver_basis(const SolverBasis& b, ShellMatrix& m);
void from_solver_basis(const SolverBasis& b, ShellMatrix& m);

// U4(a, b, c, d) over solver-basis positions (first index fastest), from the
// orbital interaction uorb(m1, m2, m3, m4) ((2l+1)^4, m1 fastest, m from -l):
// the real part of sum conj(T(s m1, a)) conj(T(s' m2, b)) T(s m3, c)
// T(s' m4, d) uorb(m1, m2, m3, m4) over both spins s, s'.
std::vector<double> interaction_tensor(const SolverBasis& b, int l, const std::vector<double>& uorb);

// [T^H (z oinv - eimp) T]^-1 for the spherical-form oinv and eimp; a singular
// matrix stops the run with "<VUR_IMPMOD>:: Error in inversion program".
ShellMatrix bare_propagator(const SolverBasis& b, cplx z, const ShellMatrix& oinv, const ShellMatrix& eimp);

}  // namespace devuzu6
