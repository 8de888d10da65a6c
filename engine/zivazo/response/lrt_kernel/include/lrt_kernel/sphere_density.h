#pragma once
// One energy panel's first-order density inside the spheres for one
// perturbation (LRT_DROBND): the radial components by harmonic and the
// l-blocked local matrices, from the first-order density matrices summed
// over the k-mesh with zeroth-order augmentation functions, the zeroth-order
// density matrices of the band pass with the functions' first-order
// changes, and, for the local matrices, the radial overlaps and their
// changes.
//
// A sphere orbital (l, m) of tail energy k enters a band state as
// i^l Y_lm(r) times a combination of its wave-function function F_T and,
// for a basis channel, its basis function F_B; the density is stored as
// rho(r) = sum_LM i^L rho_LM(|r|) Y_LM(r).

#include "lrt_setup/radial_matrix.h"

#include "responsesums/little_group.h"

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace lrt_kernel {

using cplx = std::complex<double>;

// Potential parameters of one channel and their first-order changes; side
// v = 0 serves the ket, v = 1 the bra of a product (there the parameter
// itself enters conjugated).
struct ChannelParameters {
    cplx tphi, tdot, bphi, bdot;
    double tnorm = 1.0;
    cplx dtphi[2], dtdot[2], dbphi[2], dbdot[2];
};

// F_T, F_B and their changes dF_T[v], dF_B[v] per l on mesh points 0..nrad.
struct AugmentationFunctions {
    std::vector<std::vector<cplx>> ft, fb, dft[2], dfb[2];
};

// F_T = tnorm (tphi phi + tdot phidot), F_B = -(bphi phi + bdot phidot) and
// their changes from the parameter changes and dphi, dphidot, per l
// (phi[l] etc. on points 0..nrad).
AugmentationFunctions augmentation_functions(const std::vector<std::vector<double>>& phi,
                                             const std::vector<std::vector<double>>& phidot,
                                             const std::vector<std::vector<cplx>>& dphi,
                                             const std::vector<std::vector<cplx>>& dphidot,
                                             const std::vector<ChannelParameters>& pp);

// Pair blocks of one atom in the order BB, TB, BT, TT (first letter the
// side of the row orbital).
enum PairBlock { kBB = 0, kTB = 1, kBT = 2, kTT = 3 };

// The first-order density matrices of one (spin, channel): element
// (lm1, lm2, a, k1, k2) of each pair block, lm 0-based, nlm = (lmaxt+1)^2
// of the largest sort.
struct FirstOrderDensityMatrices {
    int nlm = 0, natom = 0, nk = 0;
    std::vector<cplx> b[4];
    std::size_t index(int lm1, int lm2, int a, int k1, int k2) const {
        return static_cast<std::size_t>(lm1 + nlm * (lm2 + nlm * ((a - 1) + natom * (k1 + nk * k2))));
    }
};

// A zeroth-order density record of the band pass for (channel, spin, atom,
// k2, k1): BB (nb x nb), TB (nt x nb), BT (nb x nt), TT (nt x nt), first
// index fastest, nb = (lmaxb+1)^2, nt = (lmaxt+1)^2 of the atom's sort.
struct GroundDensityRecord {
    int nb = 0, nt = 0;
    std::vector<cplx> b[4];
    cplx at(int which, int lm1, int lm2) const {
        const int rows = (which == kBB || which == kBT) ? nb : nt;
        return b[which][static_cast<std::size_t>(lm1 + rows * lm2)];
    }
};

// Record number (from 1) of that record in the band pass's density file:
// the panels before ipan hold nkap(p)^2 norbs nspin natom records each.
long long ground_density_record(std::span<const int> nkap, int ipan, int iorb, int ispin, int natom, int nspin,
                                int norbs, int atom, int k2, int k1);

struct SphereDensityInput {
    const responsesums::SphereRecordShape* shape = nullptr;  // outputs' layout, lmaxv and nrad per sort
    std::vector<int> lmaxt;                                  // per sort
    int nkap = 0;                                            // tail energies of the panel
    int runtask_state = 1;                                   // 5: nothing is done
    // Basis bit of channel l of atom a (per atom) and of sort s (per sort) at tail energy k (0-based).
    std::function<bool(int l, int a, int k)> in_basis;
    std::function<bool(int l, int s, int k)> in_basis_sort;
    // Augmentation functions of atom a, spin sigma and tail energy k.
    std::function<const AugmentationFunctions&(int a, int sigma, int k)> functions;
    // The record blocks of (spin, channel): first-order density matrices,
    // radial overlap changes of atom a, unperturbed overlaps of the atom's sort.
    std::function<const FirstOrderDensityMatrices&(int ispin, int iorb)> density_matrices;
    std::function<const lrt_setup::RadialOverlapChanges&(int a, int ispin, int iorb)> overlap_changes;
    std::function<const lrt_setup::RadialOverlaps&(int s, int ispin, int iorb)> overlaps;
    // The band pass's zeroth-order density record of (channel, spin, atom, k2, k1).
    std::function<GroundDensityRecord(int iorb, int ispin, int a, int k2, int k1)> ground_density;
};

// LRT_DROBND: adds the panel's terms to radial and local (shapes of
// `shape`).
void LRT_DROBND(const SphereDensityInput& in, std::vector<cplx>& radial, std::vector<cplx>& local);

}  // namespace lrt_kernel
