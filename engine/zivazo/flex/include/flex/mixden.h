#pragma once
// MIXDEN: Broyden mixing of the real-space density matrix of the
// tight-binding basis between the iterations of the tight-binding loops,
// with the blocks that follow by symmetry rebuilt, the local occupation
// matrices refreshed and the charge and moment of every atom printed.

#include "scfsetup/broyden.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace flex {

using cplx = std::complex<double>;

// DenMat(lm, lm', atom, entry, spin, component): lm = l^2 + l + m + 1 of
// atom a, lm' of the environment atom b of entry j (0: the atom itself).
struct DensityMatrix {
    int nlm = 1, natom = 0, nenv = 1, nspin = 1, ncomp = 1;
    std::vector<cplx> v;
    void allocate(int nlm_, int natom_, int nenv_, int nspin_, int ncomp_);
    cplx& at(int lm, int lmp, int a, int j, int s, int c) { return v[index(lm, lmp, a, j, s, c)]; }
    cplx at(int lm, int lmp, int a, int j, int s, int c) const { return v[index(lm, lmp, a, j, s, c)]; }
    std::size_t index(int lm, int lmp, int a, int j, int s, int c) const {
        return std::size_t(lm - 1) + std::size_t(nlm) * (std::size_t(lmp - 1) + std::size_t(nlm) * (std::size_t(a - 1) + std::size_t(natom) * (std::size_t(j) + std::size_t(nenv) * (std::size_t(s - 1) + std::size_t(nspin) * std::size_t(c - 1)))));
    }
};

struct TbEnvironment {
    // Per atom, per entry j = 0..: the environment atom b and the flag (1
    // mixed, -1 rebuilt by symmetry, other untouched).
    std::vector<std::vector<int>> atom_of, flag;
    // image[g][a - 1][j]: the entry of atom g(a) onto which entry j of atom a goes.
    std::vector<std::vector<std::vector<int>>> image;
};

struct MixdenSetup {
    int ibroy = 0, lbroy = 1, nbroy = 15;  // INIFILE section iter
    double admixb = 0.3;
    std::filesystem::path history;        // the scratch file of the Broyden history (unit 22)
    std::vector<std::vector<bool>> tb;    // [atom][l]: l in the tight-binding basis
    std::vector<int> lmax;                // per atom, the highest l of its sort
    std::vector<std::string> sort_label;  // per atom, the 10-character label of its sort
    double valence = 0.0;
    TbEnvironment env;
    // Per operation g: the image atom of each atom, and R_l(g)(k, m) (row k,
    // column m, both -l..l) in the l-blocked layout, row fastest.
    std::vector<std::vector<int>> atom_map;
    std::vector<std::vector<cplx>> rotation;
    std::function<void()> poll;           // the abort check
};

class DensityMatrixMixer {
public:
    explicit DensityMatrixMixer(MixdenSetup setup) : s_(std::move(setup)) {}
    // MIXDEN(iter, mode).  `occupation` receives the local occupation
    // matrices after a mixing step: [atom][(component, spin)] l-blocked
    // blocks of entry 0 for l = 0..lmax of the atom.
    void MIXDEN(int iter, int mode, DensityMatrix& den, std::vector<std::vector<std::vector<cplx>>>* occupation);
    int lbroy() const { return lbroy_; }
    const scfsetup::BroydenCycle& cycle() const { return cycle_; }

private:
    // The mixed blocks in packing order: component, spin, atom, entry
    // flagged 1, l of a and l' of b in the basis, m of a outer, m' inner.
    template <class F>
    void for_each_mixed(const DensityMatrix& den, F&& f) const;
    MixdenSetup s_;
    scfsetup::BroydenCycle cycle_;
    int lbroy_ = 1;
};

}  // namespace flex
