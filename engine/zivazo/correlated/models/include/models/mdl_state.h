#pragma once
// The models mode's arrays (MDL_ALLOCATE as an object: created cleared,
// released with it) and its DMFT mixing (MDL_MIXDMF with the history it
// keeps for the run).

#include "scfsetup/broyden.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <string>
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

// How a stage mixer measures and reports a step: the restart notice, the
// relative distance d / q taken once or twice (d and q themselves divided
// by the caller's point count), and the step line from the step's weight
// and d (none when `line` is empty).
struct MixerForm {
    std::string restart_text = "<MIXDMF>:: Mter>Ntermem, Broyden restarted";
    int q_power = 1;
    std::function<void(double weight, double d)> line = exponent_step_line;
    // " Mixing, Iter-Weight=" and " Accuracy=" with E14.7 fields.
    static void exponent_step_line(double weight, double d);
    // The weight of a mixing step from that of the mixer's previous one (0
    // before the first); empty: the settings' mixing weight.
    std::function<double(double previous)> weight{};
    // The change measure of a step from the packed and the mixed vector;
    // empty: the relative distance above.
    std::function<double(const std::vector<cplx>& packed, const std::vector<cplx>& mixed)> measure{};
    // Mixed values with an imaginary part above -1e-14 get -1e-14.
    bool clamp_imaginary = true;
    // The Broyden step (packed output, mixed input of the next step, step
    // number, weight, history, restart flag); empty: the kernel as it is.
    std::function<void(const std::vector<cplx>& packed, std::vector<cplx>& mixed, int counter, double alpha,
                       scfsetup::BroydenHistory& history, bool& restart)>
        kernel{};
};

// The stage protocol of the DMFT mixers on a vector the caller packs: the
// step counter, the history restarts, the Broyden step and the convergence
// verdict.  One object per mixed quantity and axis, kept for the run.
class StageMixer {
public:
    StageMixer(const MixSettings& s, std::filesystem::path history, std::function<void()> abort_check = {},
               MixerForm form = {});

    // stage 0 (before the solver), 2 (after it), 1 (after the lattice
    // step); a non-zero stage acts only when it equals mixfun.  `pack`
    // fills the vector of the current values (given `length` elements; it
    // may resize it); when the call mixes, the
    // mixed vector (imaginary parts at most -1e-14) goes to `unpack`.  On a
    // call that acts converged is cleared and set when the relative distance
    // is at most the accuracy; `points` divides both norms.
    void step(int iteration, int& converged, int stage, std::size_t length, int points,
              const std::function<void(std::vector<cplx>&)>& pack,
              const std::function<void(const std::vector<cplx>&)>& unpack);

    int counter() const { return counter_; }
    bool restart_pending() const { return restart_; }
    const MixSettings& settings() const { return s_; }

private:
    MixSettings s_;
    std::filesystem::path file_;
    std::function<void()> abort_;
    MixerForm form_;
    bool first_ = true, restart_ = false;
    int counter_ = 0;
    double alpha_ = 0.0;  // the weight of the last mixing step
    scfsetup::BroydenHistory hist_;
};

class ModelMixer {
public:
    // history: the Broyden history file; abort_check: polled on every call.
    ModelMixer(const MixSettings& s, std::filesystem::path history, std::function<void()> abort_check = {});

    // MDL_MIXDMF on the pair array of mixfun, all frequencies of the working
    // grid; prints one line per mixing step.
    void step(int iteration, int& converged, int stage, ModelArrays& a);

    int counter() const { return core_.counter(); }

private:
    StageMixer core_;
};

}  // namespace models
