#pragma once
// The hopping data of a tight-binding model: energies and overlaps per
// orbital pair, atom, environment site, spin and spin part, with the key of
// every hopping line and the list of hopping blocks.

#include <array>
#include <complex>
#include <vector>

namespace hopping {

using cplx = std::complex<double>;

// Hopping-line key: atom1, mq1, l1, m1, atom2, mq2, l2, m2, ienv, iconj,
// spin, spinblock, spinflag.
using HopKey = std::array<int, 13>;
// Block key: l1, l2, atom1, ienv.
using BlockKey = std::array<int, 4>;

struct HoppingArrays {
    int nlm = 0, natom = 0, nenv1 = 0, nspin = 1, norbs = 1;  // nenv1 = nenvmax + 1
    std::vector<cplx> hoppings, overlaps, hopaux1, hopaux2;
    int nhop = 0;
    int hopsource = 0;   // 1 lines given, 2 none given
    std::vector<HopKey> hopkey;
    std::vector<BlockKey> blockkey;

    void allocate(int lmaxb_max, int natom_, int nenvmax, int nspin_, int norbs_) {
        nlm = (lmaxb_max + 1) * (lmaxb_max + 1);
        natom = natom_;
        nenv1 = nenvmax + 1;
        nspin = nspin_;
        norbs = norbs_;
        const std::size_t n = static_cast<std::size_t>(nlm) * static_cast<std::size_t>(nlm) * static_cast<std::size_t>(natom) *
                              static_cast<std::size_t>(nenv1) * static_cast<std::size_t>(nspin) * static_cast<std::size_t>(norbs);
        hoppings.assign(n, 0.0);
        overlaps.assign(n, 0.0);
        hopaux1.assign(n, 0.0);
        hopaux2.assign(n, 0.0);
    }
    // lm from 1, atom from 1, ienv from 0, spin and block from 1.
    std::size_t at(int lm1, int lm2, int atom, int ienv, int spin, int block) const {
        return static_cast<std::size_t>(lm1 - 1) +
               static_cast<std::size_t>(nlm) *
                   (static_cast<std::size_t>(lm2 - 1) +
                    static_cast<std::size_t>(nlm) *
                        (static_cast<std::size_t>(atom - 1) +
                         static_cast<std::size_t>(natom) *
                             (static_cast<std::size_t>(ienv) +
                              static_cast<std::size_t>(nenv1) * (static_cast<std::size_t>(spin - 1) + static_cast<std::size_t>(nspin) * static_cast<std::size_t>(block - 1)))));
    }
    // The spins of the element at (spin, block): row spin `spin`, column spin
    // the same in block 1, the other one in the spin-flip block 2.
    int column_spin(int spin, int block) const { return block == 1 ? spin : nspin + 1 - spin; }
    // With spin-orbit coupling (two spins, two blocks): the hoppings or
    // overlaps of the l1 x l2 block of (atom, ienv) depend on spin, that is,
    // a spin-flip element is not zero or the two spins differ.  A spin-free
    // block turns with its orbitals alone; a spin-dependent one with the
    // spin rotation as well.
    bool spin_dependent_block(int l1, int l2, int atom, int ienv) const {
        if (nspin != 2 || norbs != 2) return false;
        for (const auto* a : {&hoppings, &overlaps})
            for (int m1 = l1 * l1 + 1; m1 <= (l1 + 1) * (l1 + 1); ++m1)
                for (int m2 = l2 * l2 + 1; m2 <= (l2 + 1) * (l2 + 1); ++m2) {
                    const auto& v = *a;
                    if (v[at(m1, m2, atom, ienv, 1, 2)] != 0.0 || v[at(m1, m2, atom, ienv, 2, 2)] != 0.0 ||
                        v[at(m1, m2, atom, ienv, 1, 1)] != v[at(m1, m2, atom, ienv, 2, 1)])
                        return true;
                }
        return false;
    }
};

}  // namespace hopping
