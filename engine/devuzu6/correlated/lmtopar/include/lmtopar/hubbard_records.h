#pragma once
// VUR_HUBPAR: the one-centre matrices with which the local self-energy, less
// the double counting, enters the LMTO Hamiltonian of the correlated-electron
// tasks at one energy or frequency point.  Per spin block, spin, atom and
// pair of tail energies one record of four blocks: head-head, tail-head,
// head-tail and tail-tail, each the sphere overlap of the two functions
// times the matrix dV = Sigma - Vdc of the orbital moment.  The per-k step
// (SGMMAT) carries them into the Bloch basis with the structure constants.
//
// Atoms, sorts, spins, blocks and tail energies count from 1; orbitals
// L = l^2 + l + m + 1 from 1; blocks are column by column.

#include <complex>
#include <functional>
#include <vector>

namespace devuzu6 {

using cplx = std::complex<double>;

// The sites of the valence panel as the LMTO records see them.
struct LmtoSites {
    int natom = 1, nspin = 1, norbs = 1, nkap = 1;
    std::vector<int> atom_sort;                 // per atom
    std::vector<int> sort_lmaxb, sort_lmaxt;    // per sort
    std::function<bool(int l, int atom, int tail)> basis;  // the orbital is in the panel's basis

    int lmaxb(int atom) const { return sort_lmaxb[static_cast<std::size_t>(atom_sort[static_cast<std::size_t>(atom - 1)] - 1)]; }
    int lmaxt(int atom) const { return sort_lmaxt[static_cast<std::size_t>(atom_sort[static_cast<std::size_t>(atom - 1)] - 1)]; }
    int mb(int atom) const { return (lmaxb(atom) + 1) * (lmaxb(atom) + 1); }
    int mt(int atom) const { return (lmaxt(atom) + 1) * (lmaxt(atom) + 1); }
};

// The four blocks of one atom: rows belong to the functions of the row tail
// energy, columns to those of the column tail energy.
struct HubbardBlocks {
    int nb = 0, nt = 0;
    std::vector<cplx> bb, tb, bt, tt;  // Mb x Mb, Mt x Mb, Mb x Mt, Mt x Mt

    void clear(int nb_, int nt_);
    cplx& BB(int r, int c) { return bb[static_cast<std::size_t>((r - 1) + nb * (c - 1))]; }
    cplx& TB(int r, int c) { return tb[static_cast<std::size_t>((r - 1) + nt * (c - 1))]; }
    cplx& BT(int r, int c) { return bt[static_cast<std::size_t>((r - 1) + nb * (c - 1))]; }
    cplx& TT(int r, int c) { return tt[static_cast<std::size_t>((r - 1) + nt * (c - 1))]; }
    cplx BB(int r, int c) const { return bb[static_cast<std::size_t>((r - 1) + nb * (c - 1))]; }
    cplx TB(int r, int c) const { return tb[static_cast<std::size_t>((r - 1) + nt * (c - 1))]; }
    cplx BT(int r, int c) const { return bt[static_cast<std::size_t>((r - 1) + nb * (c - 1))]; }
    cplx TT(int r, int c) const { return tt[static_cast<std::size_t>((r - 1) + nt * (c - 1))]; }
};

// The records of one point, held in memory (a few atoms' blocks per pair of
// tail energies): block o, spin sigma, atom, row tail kr, column tail kc.
class HubbardRecords {
public:
    explicit HubbardRecords(const LmtoSites& s);
    HubbardBlocks& at(int o, int sigma, int atom, int kr, int kc);
    const HubbardBlocks& at(int o, int sigma, int atom, int kr, int kc) const;

private:
    std::size_t index(int o, int sigma, int atom, int kr, int kc) const;
    int norbs_, nspin_, natom_, nkap_;
    std::vector<HubbardBlocks> records_;
};

// The sphere overlaps of orbital moment l of a sort between the functions of
// the bra tail kr (spin s1) and the ket tail kc (spin s2): head-head,
// tail-head, head-tail and tail-tail, the tails with their screening factors.
struct SphereOverlaps {
    cplx hh, jh, hj, jj;
};
using OverlapTable = std::function<SphereOverlaps(int kr, int kc, int l, int sort, int s1, int s2)>;

// dV of an atom, spin and spin block: element (mv, mu) of its block l.
using LocalPotential = std::function<cplx(int atom, int spin, int block, int l, int mv, int mu)>;

// VUR_HUBPAR: every orbital moment up to the sort's lmaxb carries dV, the
// head parts only where the orbital of that tail energy is in the basis.
// With spin-orbit blocks (norbs 2, nspin 2) block 2 of spin j pairs the row
// spin j with the column spin 3 - j: its overlaps are those between the two
// spins' functions, and dV is the spin-flip block of the local tables as
// the DMFT pass stores it, at the row spin j and times +sqrt 2 (j = 1) or
// -sqrt 2 (j = 2), so the record holds the true block, as the k-matrix of
// the tight-binding pass adds it.
void VUR_HUBPAR(const LmtoSites& s, const OverlapTable& overlaps, const LocalPotential& dv, HubbardRecords& out);

}  // namespace devuzu6
