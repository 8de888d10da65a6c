#pragma once
// What the response band sums read of one k-point pair: the shape of the
// spheres' harmonic channels and basis heads, the band counts of the panel,
// and the sphere and plane-wave coefficients of the band states at k and at
// k+q.  All indices from 1 except the plane-wave term (from 0) and m.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace responsesums {

using cplx = std::complex<double>;

// The spheres of the cell as the band sums see them.
struct SphereShape {
    int natom = 0, nspin = 1, norbs = 1;
    int nkap = 1;                    // tail energies of the panel
    std::vector<int> atom_sort;      // sort of each atom
    std::vector<int> lmaxb, lmaxt;   // per sort; lmaxt < 0: no sphere channels
    // Basis heads: basis[((kappa - 1) natom + atom - 1) (lbmax + 1) + l].
    int lbmax = -1;
    std::vector<char> basis;

    int sort(int atom) const { return atom_sort[static_cast<std::size_t>(atom - 1)]; }
    int nlb(int atom) const { return (lmaxb[static_cast<std::size_t>(sort(atom) - 1)] + 1) * (lmaxb[static_cast<std::size_t>(sort(atom) - 1)] + 1); }
    int nlt(int atom) const { return (lmaxt[static_cast<std::size_t>(sort(atom) - 1)] + 1) * (lmaxt[static_cast<std::size_t>(sort(atom) - 1)] + 1); }
    int lmax_tail(int atom) const { return lmaxt[static_cast<std::size_t>(sort(atom) - 1)]; }
    int lmax_head(int atom) const { return lmaxb[static_cast<std::size_t>(sort(atom) - 1)]; }
    // A head channel: in the basis, and inside the sort's head cut-off.
    bool head(int l, int atom, int kappa) const {
        if (l > lbmax || l > lmax_head(atom)) return false;
        return basis[static_cast<std::size_t>(((kappa - 1) * natom + atom - 1) * (lbmax + 1) + l)] != 0;
    }
    // Every basis head of every tail energy (the basis flags all set).
    void set_all_heads();
};

// l of a harmonic index lm = l (l + 1) + m + 1.
int harmonic_l(int lm);

// Band counts of the panel.
struct BandCounts {
    int nblast = 0;   // last band occupied somewhere
    int nbfirst = 1;  // first band not fully occupied
    int nbas = 0, nbh = 0;
    int top() const { return nbas + nbh; }
};

// A coefficient table C(lm, atom, kappa, spin, state), first index fastest.
struct CoefficientTable {
    int nlm = 0, natom = 0, nkap = 1, nspin = 1, nstates = 0;
    std::vector<cplx> v;

    void resize(int lm, int atoms, int kap, int spins, int states);
    std::size_t index(int lm, int atom, int kappa, int spin, int state) const {
        return static_cast<std::size_t>(lm - 1) +
               static_cast<std::size_t>(nlm) *
                   static_cast<std::size_t>((atom - 1) +
                                            natom * ((kappa - 1) + nkap * ((spin - 1) + nspin * static_cast<long long>(state - 1))));
    }
    cplx operator()(int lm, int atom, int kappa, int spin, int state) const { return v[index(lm, atom, kappa, spin, state)]; }
    cplx& operator()(int lm, int atom, int kappa, int spin, int state) { return v[index(lm, atom, kappa, spin, state)]; }
};

// Plane-wave coefficients P(t, spin, state), t = 0..last.
struct PlaneWaveTable {
    int last = -1, nspin = 1, nstates = 0;
    std::vector<cplx> v;

    void resize(int terms_last, int spins, int states);
    std::size_t index(int t, int spin, int state) const {
        return static_cast<std::size_t>(t) +
               static_cast<std::size_t>(last + 1) * static_cast<std::size_t>((spin - 1) + nspin * (state - 1));
    }
    cplx operator()(int t, int spin, int state) const { return v[index(t, spin, state)]; }
    cplx& operator()(int t, int spin, int state) { return v[index(t, spin, state)]; }
};

// A square band-pair matrix M(row, column), row fastest, side nstates.
struct PairMatrix {
    int n = 0;
    std::vector<cplx> v;
    void resize(int side) {
        n = side;
        v.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), cplx(0.0, 0.0));
    }
    cplx operator()(int r, int c) const { return v[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(n) * (c - 1)]; }
    cplx& operator()(int r, int c) { return v[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(n) * (c - 1)]; }
};

// Spin slot (ISB, IS) of the response sums: s1 the spin on the density's
// first side, s2 = s1 (ISB 1) or nspin + 1 - s1 (ISB 2).
struct SpinSlot {
    int isb = 1, is = 1, s1 = 1, s2 = 1;
    int number = 1;  // (isb - 1) nspin + is
};
std::vector<SpinSlot> spin_slots(int nspin, int norbs);

// Pair factor of a slot on the density side: 1 for equal spins, +sqrt 2 for
// (1, 2), -sqrt 2 for (2, 1).  The potential side carries the opposite sign.
double density_slot_factor(int s1, int s2);

}  // namespace responsesums
