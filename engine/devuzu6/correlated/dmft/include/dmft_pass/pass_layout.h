#pragma once
// The layout shared by the steps of the older DMFT pass: the derived counts
// (auxiliary orbitals, correlated orbitals, order of the k-matrix, correlated
// atoms), the basis index map (the k-matrix row of every basis orbital), the
// record numbers of the scratch slots (53 correlated-orbital vectors, 54
// self-energy records, 57 band-pass k-point matrices) and their record
// lengths, and the check that the weight mesh subdivides the tetrahedron
// mesh.  Atoms, sorts, spins, k-points and records count from 1, l and
// energy indices from 0.

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace devuzu6 {

struct PassSettings {
    int natom = 1, nspin = 1, norbs = 1, nkap = 1;
    int nbas = 0;                  // basis orbitals per spin
    int nkp = 1, nkp2 = 1;         // k-points of the G-mesh and the weight-mesh lists
    int scheme = 3;                // 3 "lda+ima", 4 "lda+rat", 5 "lda+sgm"
    std::vector<int> atom_sort;    // per atom
    std::vector<int> sort_lmaxb;   // per sort; < 0: no basis orbitals
    std::vector<int> sort_lmaxt;   // per sort
    std::function<bool(int l, int atom, int tail)> basis_channel;
    std::vector<int> correlated_atom;                   // per atom, 0 or 1
    std::function<bool(int l, int atom)> correlated_shell;
    std::function<int(int l, int atom)> npol;           // poles of the rational self-energy
};

class PassLayout {
public:
    explicit PassLayout(const PassSettings& s);

    int nextra() const { return nextra_; }
    int norb() const { return norb_; }
    int order() const { return s_.nspin * (s_.nbas + nextra_); }  // M
    int ncorr() const { return ncorr_; }
    int lmx() const { return lmx_; }

    // IDXBAS: the k-matrix row of orbital (l, m) of the atom's basis channel
    // `tail` with spin s; 0 for a channel outside the basis.
    int idxbas(int l, int m, int atom, int tail, int spin) const;

    // Slot 53: record of band position i, eigenvector spin s and projection
    // spin v at k-point k and energy index ie, and the record length.
    int slot53_record(int i, int s, int v, int k, int ie) const;
    std::size_t slot53_record_bytes() const { return norb_ == 0 ? 16 : 64 * static_cast<std::size_t>(norb_); }
    // Slot 54: the record of energy index ie and the c-th correlated atom.
    int slot54_record(int ie, int c) const { return ie * ncorr_ + c; }
    // Slot 57: the record of k-point k of the list that is read, spin-orbit
    // block iso and spin s; `own_list` asks for the G-mesh list's records,
    // which follow those of the weight mesh when that list is longer.
    int slot57_record(int k, int iso, int s, bool own_list) const;
    std::size_t slot57_record_bytes() const { return 32 * static_cast<std::size_t>(s_.nbas) * s_.nbas; }
    std::size_t slot59_record_bytes() const;

private:
    PassSettings s_;
    int nextra_ = 0, norb_ = 0, ncorr_ = 0, lmx_ = -1;
    std::vector<int> idx_;  // ((lmx+1)^2, natom, nkap, nspin)
};

// The weight mesh must subdivide every division of the tetrahedron mesh;
// one that does not would lose the fine cells past the last whole multiple,
// so it stops the run naming both meshes.
void check_weight_mesh(const std::array<int, 3>& ndiv, const std::array<int, 3>& ndiw);

}  // namespace devuzu6
