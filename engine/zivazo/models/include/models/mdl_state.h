#pragma once
// The models mode's arrays (MDL_ALLOCATE as an object: created cleared,
// released with it) and its DMFT mixing (MDL_MIXDMF with the history it
// keeps for the run).

#include "scfsetup/broyden.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <vector>

namespace models {

using cplx = std::complex<double>;

// Complex n x n x (0..m), element (i, j, k) (0-based) at i + n (j + n k).
struct PairArray {
    int n = 0, m = 0;
    std::vector<cplx> v;
    PairArray() = default;
    PairArray(int n_, int m_) : n(n_), m(m_), v(static_cast<std::size_t>(n_) * n_ * (m_ + 1)) {}
    cplx& operator()(int i, int j, int k) { return v[static_cast<std::size_t>(i + n * (j + n * k))]; }
    cplx operator()(int i, int j, int k) const { return v[static_cast<std::size_t>(i + n * (j + n * k))]; }
};

// The result arrays of a model loop, all cleared on creation: Green
// function, pair self-energy and pair hybridisation over the working grid
// (sized by the larger of the Matsubara and the real-axis counts, since
// the Matsubara loops write them up to nmsb whatever the grid), the
// constant term Sigma_c and Sigma(oo), and the four pole arrays of the
// rational self-energy (couplings V and W, positions P, overlaps O).
struct ModelArrays {
    int n = 0, m = 0, npol = 0;
    PairArray green, sigma, delta;
    std::vector<cplx> sigma_c, sigma_inf;  // n x n
    PairArray pole_v, pole_w, pole_p, pole_o;  // pole k at index k - 1
    ModelArrays(int norb, int nmsb, int nomg, int npol_);
};

// Quantity mixed (the mixfun codes).
struct MixSettings {
    int mixfun = 1;  // 1 hybridisation, 2 self-energy
    double mixing = 0.35;
    bool broy = true;
    int nbroy = 15;
    double epsdmf = 1e-5;
};

class ModelMixer {
public:
    // history: the Broyden history file; abort_check: polled on every call.
    ModelMixer(const MixSettings& s, std::filesystem::path history, std::function<void()> abort_check = {});

    // MDL_MIXDMF.  stage 0 (before the solver), 2 (after it), 1 (after the
    // lattice step); a non-zero stage acts only when it equals mixfun.  On
    // a call that acts converged is cleared and set when the relative
    // distance between the packed and the mixed vector is at most epsdmf;
    // the mixed values go back into the pair array mixed.  Prints one line
    // per mixing step.
    void step(int iteration, int& converged, int stage, ModelArrays& a);

    int counter() const { return counter_; }

private:
    MixSettings s_;
    std::filesystem::path file_;
    std::function<void()> abort_;
    bool first_ = true, restart_ = false;
    int counter_ = 0;
    scfsetup::BroydenHistory hist_;
};

}  // namespace models
