#pragma once
// The closing pieces of the density step: the spin-orbit energy report and
// the local occupation matrices of the correlated shells.

#include <array>
#include <complex>
#include <functional>
#include <iosfwd>
#include <vector>

namespace bandmode {

using cplx = std::complex<double>;

// L.S between the complex harmonics of one l in the four spin blocks
// (up-up, down-down, up-down, down-up): element [block][(m1 + l) + (m2 + l)(2l + 1)].
std::array<std::vector<cplx>, 4> ls_table(int l);

// The five lines of the spin-orbit energy: the total of the four spin-block
// sums, then up-up, dn-dn, up-dn and dn-up.
void print_spin_orbit_energy(const std::array<cplx, 4>& blocks, std::ostream& log);

// The four matrices of one record of the site density matrix: head-head
// (Lb x Lb), tail-head (Lt x Lb), head-tail (Lb x Lt), tail-tail (Lt x Lt),
// column-major with harmonics L = l(l+1) + m + 1 from 1.
struct SiteRecord {
    int lb = 0, lt = 0;
    std::vector<cplx> hh, th, ht, tt;
    cplx HH(int j1, int j2) const { return hh[static_cast<std::size_t>((j1 - 1) + lb * (j2 - 1))]; }
    cplx TH(int j1, int j2) const { return th[static_cast<std::size_t>((j1 - 1) + lt * (j2 - 1))]; }
    cplx HT(int j1, int j2) const { return ht[static_cast<std::size_t>((j1 - 1) + lb * (j2 - 1))]; }
    cplx TT(int j1, int j2) const { return tt[static_cast<std::size_t>((j1 - 1) + lt * (j2 - 1))]; }
};

// The spin-orbit radial integrals of one l between a bra channel (tail
// energy kappa, spin s1) and a ket channel (kappa', s2): head-head,
// tail-head, head-tail and tail-tail, the tails' factor included.
struct SpinOrbitIntegrals {
    cplx hh, th, ht, tt;
};

struct SpinOrbitEnergyInputs {
    int norbs = 1, nspin = 1, natom = 0;
    std::vector<int> nkap;  // tail energies of each panel
    std::vector<int> lmaxb_of_atom, lmaxt_of_atom;
    // Record of panel p, block c, spin s and atom (all from 1): rows belong
    // to tail energy kappa (spin s), columns to kappa' (the block's partner
    // spin).
    std::function<SiteRecord(int p, int c, int s, int atom, int kappa, int kappa_p)> record;
    std::function<SpinOrbitIntegrals(int l, int kappa, int kappa_p, int atom, int s1, int s2, int p)> integrals;
    std::function<bool(int l, int kappa, int atom, int p)> head_channel;  // the atom's head flag in panel p
    std::function<void()> check_abort;
};

// FULLRHO_AUX1: nothing unless norbs is 2.  Otherwise <xi L.S> of the band
// pass's site density matrices in the four spin blocks (up-up, dn-dn,
// up-dn, dn-up), printed on `log` with their total and returned.
std::array<cplx, 4> FULLRHO_AUX1(const SpinOrbitEnergyInputs& in, std::ostream& log);

struct OverlapParameters {
    cplx tt, hh, ht, th;
};

struct OccupationInputs {
    int hub_scheme = 0;   // 1 lda+c and 2 lda+u build the matrices
    int norbs = 1, nspin = 1, nkap = 1, natom = 0;
    std::vector<int> lmaxb_of_atom;
    // Record of the valence panel for (c, s, atom, kappa', kappa), all from 1.
    std::function<SiteRecord(int c, int s, int atom, int kp, int k)> record;
    std::function<OverlapParameters(int l, int k, int kp, int atom, int s, int c)> overlap;
    std::function<bool(int l, int k, int atom)> head_channel;   // the sort's channel flag in panel 1
};

// The occupation matrices: per (c, s, atom) from 1, the l-blocked matrix
// (block l at l(2l-1)(2l+1)/3, element (m1, m2) at (m1 + l) + (m2 + l)(2l + 1)).
using OccupationMatrices = std::function<std::vector<cplx>&(int c, int s, int atom)>;

// FULLRHO_AUX2: nothing unless the scheme is lda+c or lda+u.
void FULLRHO_AUX2(const OccupationInputs& in, const OccupationMatrices& n);

}  // namespace bandmode
