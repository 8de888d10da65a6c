#pragma once
// The tight-binding routines work on the model of HOPFILE with the LMTO
// machinery: on entry the basis description switches to the tight-binding
// basis (one panel, one tail energy, the shells of HOPFILE), and back at the
// end.  The LDA+U potential of the correlated shells enters the model as
// the on-site blocks of its pair matrix.

#include "hubfile/hub_state.h"

#include <complex>
#include <vector>

namespace scfsetup {

// The basis description of the settings that the switch changes.  Orbital
// moments l = 0..lmaxbmx, atoms and sorts from 1, tail energies k and panels
// p from 1; lm = l^2 + l + m + 1.
struct BasisDescription {
    int natom = 0, nsort = 0, nspin = 1, lmaxbmx = 0, kmax = 1, pmax = 1;
    std::vector<int> is, lmaxb_sort;         // sort of each atom, LMAXB per sort
    int NPAN = 1;
    std::vector<int> NKAP;                   // per panel
    std::vector<int> NBFIRST, NBFILL, NBWIN, NBTOT, NBOFF;  // per panel
    std::vector<char> BASAT, BASSORT;        // (l, atom|sort, k, p)
    std::vector<int> IORB;                   // (lm, atom, k, spin, p)
    std::vector<int> IORB_S;                 // (lm, atom, k, spin)

    void allocate();
    int nlmb() const { return (lmaxbmx + 1) * (lmaxbmx + 1); }
    char& basat(int l, int a, int k, int p) { return BASAT[bas(l, a, natom, k, p)]; }
    char& bassort(int l, int s, int k, int p) { return BASSORT[bas(l, s, nsort, k, p)]; }
    int& iorb(int lm, int a, int k, int s, int p) {
        return IORB[static_cast<std::size_t>((lm - 1) + nlmb() * ((a - 1) + natom * ((k - 1) + kmax * ((s - 1) + nspin * (p - 1)))))];
    }
    int& iorb_s(int lm, int a, int k, int s) {
        return IORB_S[static_cast<std::size_t>((lm - 1) + nlmb() * ((a - 1) + natom * ((k - 1) + kmax * (s - 1))))];
    }
    int lmaxb_atom(int a) const { return lmaxb_sort[static_cast<std::size_t>(is[static_cast<std::size_t>(a - 1)] - 1)]; }

private:
    std::size_t bas(int l, int i, int n, int k, int p) const {
        return static_cast<std::size_t>(l + (lmaxbmx + 1) * ((i - 1) + n * ((k - 1) + kmax * (p - 1))));
    }
};

// The tight-binding shells of HOPFILE section tbas.
struct TightBindingShells {
    int NTB = 0;
    std::vector<char> TBAS_ATOM, TBAS_SORT;  // (l, atom|sort), l = 0..lmaxbmx
};

class BasisSwitch {
public:
    // FTB_SWITCHBASIS: 1 to the tight-binding basis, 2 back; anything else
    // does nothing.  A second switch to the tight-binding basis, or a switch
    // back without one, is refused: the saved basis would be lost.
    void FTB_SWITCHBASIS(int mode, BasisDescription& b, const TightBindingShells& tb);
    bool switched() const { return switched_; }

private:
    bool switched_ = false;
    std::vector<char> save_basat_, save_bassort_;
    int nbfirst_ = 0, nbfill_ = 0, nbtot_ = 0, nbwin_ = 0, nboff_ = 0, npan_ = 1, nkap1_ = 1;
};

// VHUB_TB(lm, lm', atom, site 0..NENVMX, spin, block).
struct PairMatrix {
    int nlmb = 0, natom = 0, nenvmx = 0, nspin = 1, norbs = 1;
    std::vector<std::complex<double>> v;
    void allocate(int nlmb_, int natom_, int nenvmx_, int nspin_, int norbs_);
    std::complex<double>& operator()(int lm, int lm2, int atom, int site, int s, int b) {
        return v[static_cast<std::size_t>((lm - 1) + nlmb * ((lm2 - 1) + nlmb * ((atom - 1) + natom * (site + (nenvmx + 1) * ((s - 1) + nspin * (b - 1))))))];
    }
};

// HUBPOT_AUX.  nenv: sites besides site 0 per atom; jatenv(site, atom):
// the atom at each site (site 0 is the atom itself).
void HUBPOT_AUX(int scheme, int norbs, const BasisDescription& b, const TightBindingShells& tb,
                const std::vector<int>& nenv, const std::vector<std::vector<int>>& jatenv,
                const zivazo::hub::HubMatrices& m, PairMatrix& vhub_tb);

}  // namespace scfsetup
