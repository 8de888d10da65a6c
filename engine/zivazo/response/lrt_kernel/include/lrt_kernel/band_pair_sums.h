#pragma once
// The sphere half of the band-pair sum of one k-point (DELTOS): for every
// occupied band m the first-order change of its sphere coefficients --
// the bands n at k + q from the Fermi window up, weighted with the
// tetrahedron pair weights and the corrected matrix elements
// dV - (e_m + e_n)/2 dO, less half the overlap change over all bands --
// and its counterpart on the conjugated coefficients at k; their products
// with the unperturbed coefficients are added to the first-order density
// matrices of the perturbation, the blocks LRT_DROBND reads.

#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/held_pair_columns.h"
#include "lrt_kernel/interstitial_density.h"
#include "lrt_kernel/plane_wave_images.h"
#include "lrt_kernel/sphere_density.h"

#include "lrt_chi/wgtfile.h"
#include "lrt_setup/band_pair_weights.h"

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace lrt_kernel {

struct BandPairSumInput {
    int lrttask = 2, lrtscheme = 1, my = 2;
    int ik = 1, ikq = 1;           // the k-point and its partner at k + q
    double omega = 0.0;            // Ry
    int natom = 0, nspin = 1, norbs = 1, nkap = 1;
    std::vector<int> atom_sort, lmaxb, lmaxt;  // lmaxb, lmaxt per sort
    lrt_setup::PairWeightSettings weights;     // band ranges, panel, broadening, scheme, task
    std::vector<double> record;                // the k-point's weight record
    const lrt_chi::WeightRecordLayout* layout = nullptr;
    std::function<bool(int l, int a, int k)> in_basis;  // k from 0
    // Sphere coefficients (lm from 1, k from 0, spin, band-spin label) at k and k + q.
    std::function<cplx(int lm, int a, int k, int s, int ibs)> cfk_b, cfk_t, cfq_b, cfq_t;
    // The same as the arrays they read, when the caller has them (set: read
    // directly, k + 1 the array's kappa; heads above its harmonics read as 0).
    const SphereCoefficients *ck_b_array = nullptr, *ck_t_array = nullptr, *cq_b_array = nullptr, *cq_t_array = nullptr;
    // Band-to-band matrices of the perturbation (band at k + q, band at k).
    std::function<cplx(int ibs_q, int ibs_k)> bbm1, bbm2;
    std::function<double(int ibs, int ik)> eband;
    // Phonon tail shifts (lm, a, k, s, ibs, my), used by the phonon scheme in tasks 1, 3, 4.
    std::function<cplx(int lm, int a, int k, int s, int ibs, int my)> dck_t1, dck_t2;
    // The density-matrix record of a spin pair, read before and written after its atoms.
    std::function<FirstOrderDensityMatrices(int ispin, int iorbs)> read;
    std::function<void(int ispin, int iorbs, const FirstOrderDensityMatrices&)> write;
    // The record held in memory (set: the sums go into it in place, and
    // read and write are not called).
    std::function<FirstOrderDensityMatrices&(int ispin, int iorbs)> held;
    // With held set: the columns of the spin pair's rank updates kept for
    // later k-points (set: the sums reach the held record only when the
    // columns are flushed, which the caller does before it reads them).
    std::function<DensityMatrixColumns&(int ispin, int iorbs)> held_columns;
};

// DELTOS.  Nothing in the matrix-element tasks; a negative frequency stops
// with "<LRT_DTOSPAR>: Omega<0 not ready".
void DELTOS(const BandPairSumInput& in);

// What the interstitial half reads besides: the bands' plane-wave
// coefficients (plane wave 0..ngrec, spin, band-spin label), the basis
// orbitals' positions and the atoms' structure phases, and the Taylor-scheme
// records of the envelope products.
struct InterstitialPairSumInput : BandPairSumInput {
    int keyt = 1;
    int iptb = 1;  // the displaced atom of a phonon perturbation
    int ngrec = -1;
    std::span<const double> gplw;  // 3 per plane wave, units of 2 pi / a
    double alat = 1.0;
    std::vector<std::array<double, 3>> tau;   // per atom, units of a
    std::array<double, 3> xkpt{}, xkqpt{};    // k and k + q, units of 2 pi / a
    const numkernels::PlaneWaveBox* box = nullptr;
    int ncolumn = 0;  // components per (spin, channel) slice of the density
    int nball = 0;
    std::function<int(int lm, int a, int k)> iorb;  // position 1..nball
    // k side (spin of k) and k + q side; the phonon term's own pair.
    std::function<cplx(int j, int s, int ibs)> pwk_a, pwk_b, pwq_a, pwq_b;
    // pwk_a and pwk_b as the arrays they read (set: read directly, planes
    // 0..ngrec of each (spin, band-spin) one after the other).
    const PlaneWaveCoefficients *waves_a = nullptr, *waves_b = nullptr;
    // pwq_a and pwq_b the same way (set: read directly).
    const PlaneWaveCoefficients *moved_waves_a = nullptr, *moved_waves_b = nullptr;
    std::function<OuterProductRecord(int n)> read_products;  // record n = (iorbs - 1) nspin + ispin
    std::function<void(int n, const OuterProductRecord&)> write_products;
    // The products' record held in memory (set: summed in place, the two above not called).
    std::function<OuterProductRecord&(int n)> held_products;
    // With held_products set: the columns of record n's products and of its
    // density kept for later k-points (set: flushed by the caller before it
    // reads the record or dps).
    std::function<InterstitialColumns&(int n)> held_columns_of;
};

// DTOSINT: adds the k-point's pairs to the interstitial density dps
// (0..ncolumn-1, spin, channel) and, with the Taylor key on, to the
// products' records.  Nothing in the matrix-element tasks.
void DTOSINT(const InterstitialPairSumInput& in, std::vector<cplx>& dps);

// One component of a displaced atom at a pair for DTOSINT over several at
// once: its inputs (matrix elements bbm1 and bbm2, component my, displaced
// atom, moved waves pwq_a and pwq_b, products' records and held columns)
// and its density.
struct InterstitialPairComponent {
    const InterstitialPairSumInput* in = nullptr;
    std::vector<cplx>* dps = nullptr;
};

// DTOSINT for the components of one displaced atom at the same pair, each
// with the sums of its own call above.  The pair's weights, band energies,
// coefficients and waves are read from the first component's inputs once
// for all; the partner sums of every component's states are one product.
void DTOSINT(std::span<const InterstitialPairComponent> components);

}  // namespace lrt_kernel
