#pragma once
// The interstitial part of the first-order band matrix elements
// <psi_k'+q b'| dV |psi_k' b> of one perturbation component, on the
// plane-wave list: the envelope parts of the two states around a
// convolution with the first-order interstitial potential.  In phonon runs
// the displaced atom's orbitals, differentiated along the component, also
// meet the ground-state interstitial potential (the moving-basis terms),
// which are kept apart as well.

#include "lrt_kernel/plane_wave_images.h"
#include "lrt_kernel/sphere_matrices.h"

#include "numkernels/plane_wave_convolution.h"

#include <span>
#include <vector>

namespace lrt_kernel {

struct InterstitialInputs {
    const numkernels::PlaneWaveBox* box = nullptr;
    std::span<const double> gplw;  // 3 per plane wave, units of 2 pi / a
    int ng = 0;                    // last plane wave of the envelopes: min(NGHAN, NGTEI)
    double alat = 1.0;
    // Potentials on the plane-wave list, (ig, spin, j) with npot values per
    // column: the first-order one and, for the phonon terms, the ground state's.
    std::span<const cplx> dpvw, vpw;
    int npot = 0;
    int lrt_scheme = 1;  // 2: phonons
    // The first-order potential's matrices between the plane waves, one
    // per (spin, channel) column of dpvw, made at their first use and kept
    // here for the calls with the same potential and box (null: made in
    // every call).
    std::vector<std::vector<cplx>>* kept_kernels = nullptr;
    // Their transposes, kept beside them: the products with the transpose
    // then stream a matrix as it lies.
    std::vector<std::vector<cplx>>* kept_transposed_kernels = nullptr;
    // The same of the ground-state potential vpw (phonon terms).
    std::vector<std::vector<cplx>>* kept_ground_kernels = nullptr;
    // The moving basis's M(V) X, the ground-state potential against the
    // conjugated waves at k + q of the images: it depends on neither the
    // component nor the first-order potential.  Set: made into it (one entry
    // per channel pair, spin and spin at k + q), or, with
    // ground_products_known, read from it as an earlier component of the
    // same pair and displaced atom left it.
    std::vector<std::vector<cplx>>* ground_products = nullptr;
    bool ground_products_known = false;
};

// LRT_DELMAT: adds the interstitial terms of component my (-1, 0, +1 in the
// spherical basis) to dv, and sets dv_bas to the phonon moving-basis part
// alone.  Pairs are selected as in LRT_DELVEC; the others are left as
// they are.
void LRT_DELMAT(const CoefficientTables& t, const InterstitialInputs& in, const PlaneWaveImages& pw, int my, int ipan,
                PairMatrix& dv, PairMatrix& dv_bas);

// One component of a displaced atom in LRT_DELMAT over several at once: its
// first-order potential (with its kept matrices) in `in`, its matrices.
struct InterstitialComponent {
    int my = 0;
    const InterstitialInputs* in = nullptr;
    PairMatrix* dv = nullptr;
    PairMatrix* dv_bas = nullptr;
};

// LRT_DELMAT for the components of one displaced atom at one pair side by
// side, each with the terms of the call above.  The pair's waves are the
// same for all of them, so the products that read them on one side run
// once over every component: the band-pair sums of each potential's
// products, the ground-state potential against the waves' gradients of
// each component (the moving basis's M(V) L), and its products with the
// waves (M(V) X), made once.  The plane-wave list, the box, the
// ground-state potential with its kept matrices and the moving basis's
// products are those of the first component's inputs.
void LRT_DELMAT(const CoefficientTables& t, std::span<const InterstitialComponent> components, const PlaneWaveImages& pw,
                int ipan);

}  // namespace lrt_kernel
