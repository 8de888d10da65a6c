#pragma once
// Moving one correlated shell's data between the lattice side's storage
// (l-blocked local matrices per atom, global frame, complex spherical
// harmonics) and the shell's impurity problem: the rotation into the
// shell's output frame and back, the assembly of the 2(2l+1)-square
// spin-orbital matrix and its disassembly, the change into the shell's
// impurity representation and back, the averaging over equivalent
// spin-orbitals and the Hermitian part of a matrix.

#include "impurity/shell_arrays.h"

#include "hubfile/hub_state.h"

#include <array>
#include <span>
#include <vector>

namespace impurity {

// An atom's slice of a local matrix array in the layout of the rotation
// routines: (element, spin 1..2, part 1..2).
class AtomSlice {
public:
    AtomSlice() = default;
    explicit AtomSlice(int nlm) : nlm_(nlm), a_(static_cast<std::size_t>(nlm) * 4) {}
    AtomSlice(const zivazo::hub::LocalSet& set, int atom, int nspin, int norbs);
    int nlm() const { return nlm_; }
    cplx& operator()(int e, int s, int p) { return a_[index(e, s, p)]; }
    const cplx& operator()(int e, int s, int p) const { return a_[index(e, s, p)]; }
    std::span<cplx> data() { return a_; }
    std::span<const cplx> data() const { return a_; }
    // Block l, every spin and part present, copied into the atom's slice of `set`.
    void store_block(zivazo::hub::LocalSet& set, int atom, int l, int nspin, int norbs) const;

private:
    std::size_t index(int e, int s, int p) const {
        return static_cast<std::size_t>(e) + static_cast<std::size_t>(nlm_) * static_cast<std::size_t>((s - 1) + 2 * (p - 1));
    }
    int nlm_ = 0;
    std::vector<cplx> a_;
};

// The output frame of a shell: the rotation of block l and the spinor rotation.
struct ShellFrame {
    int l = 0, nlm = 0, nspin = 1, norbs = 1;
    std::vector<cplx> rotl;
    std::array<cplx, 4> usp{};
};
ShellFrame build_frame(int l, const zivazo::hub::Frame& out, int nlm, int nspin, int norbs);

// Block l rotated into the output frame (LIB_LBLKROT2, or LIB_LBLKROT1 for
// occupation matrices) and back into the global frame (LIB_LBLKROT4).
AtomSlice rotate_in(const AtomSlice& x, const ShellFrame& f, bool occupation = false);
AtomSlice rotate_out(const AtomSlice& x, const ShellFrame& f);

// Block l into the n x n spin-orbital matrix (times `factor`) and back.
// With one spin both diagonal spin blocks come from spin 1, and the way
// back stores their mean; without spin-orbit coupling the spin-flip blocks
// are not filled and are dropped on the way back.
void assemble(const AtomSlice& x, const ShellFrame& f, ShellMatrix& a, double factor = 1.0);
void disassemble(const ShellMatrix& a, const ShellFrame& f, AtomSlice& x);

// The transformation pair of a shell's representation code: V the basis of
// the representation on the complex spherical spin-orbitals (column a the
// coefficients of function a), U the matrix with which the way back is
// made (the transpose of V's inverse; the complex conjugate of a unitary
// V).  Codes 1 to 4 from the harmonics tables; 5 from the eigenbasis Z of
// the levels (V = Z, U = conj Z); 6 from the custom matrix C and its
// inverse (V = C, U = (C^-1)^T).
struct TransformationPair {
    ShellMatrix u, v;
};
TransformationPair fixed_pair(int l, int code);
TransformationPair matrix_pair(const ShellMatrix& v, const ShellMatrix& inverse_or_conj, bool transpose_second);

// Representation changes with the code (forward) or its negative (back).
void change_representation(int code, const TransformationPair& t, MeshMatrix& m, int count, bool forward);
void change_representation(int code, const TransformationPair& t, ShellMatrix& m, bool forward);
void change_representation(int code, const TransformationPair& t, PoleMatrices& m, int count, bool forward);

// For each run's labels k(i), the diagonal elements of the spin-orbitals
// with equal label replaced by their mean: the models library's VUR_DEGAVR
// and VUR_DEGAVR2 on the shell's arrays.
void average_labels(MeshMatrix& m, const std::vector<std::vector<int>>& labels, int count);
void average_labels(ShellMatrix& m, const std::vector<std::vector<int>>& labels);
void average_labels(PoleMatrices& m, const std::vector<std::vector<int>>& labels, int count);

// The Hermitian part (M + M^H)/2 (the models library's LIB_HERMIT).
void hermitise(ShellMatrix& m);

}  // namespace impurity
