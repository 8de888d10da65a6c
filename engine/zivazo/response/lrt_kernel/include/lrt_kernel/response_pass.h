#pragma once
// The skeleton of a response pass (LRT_LRTBND): the one place where the
// order of the steps from a first-order potential to the symmetrised
// first-order density is fixed.  The steps themselves are hooks, so the
// band-mode, phonon and magnon passes share the order and bring their own
// work: the density records are zeroed, the work arrays allocated, and per
// energy panel the panel's parameters are made, each active perturbation's
// potential change is read and its set-up run, every (list entry, k-point)
// pair of the q-mesh runs the coefficients once and the kernel and the
// band-pair weights per perturbation, and at the panel's end the density is
// accumulated and the per-panel records deleted; the density is then
// symmetrised and the work arrays freed.  A hook left empty is skipped.

#include <functional>
#include <vector>

namespace lrt_kernel {

struct PassPerturbation {
    int my = 2, iptb = 1;
};

struct PassShape {
    int nptb = 1, mymin = 2, mymax = 2;
    std::function<int(int my, int iptb)> ptbact;  // >= 1: active
    std::vector<int> nkpan;                       // irreducible k-points per panel (npan = its size)
    int nqcls = 1;
    std::function<int(int icls, int ik)> qkmap;   // < 0: the pair is skipped
    int lrttask = 2;                              // 5: the matrix-element tasks
    int constate = 0;                             // structure constants: 0 scratch, >= 1 kept, < 0 left open
};

struct PassSteps {
    std::function<void(PassPerturbation)> zero_density;              // sphere and interstitial records
    std::function<void()> allocate;                                  // work arrays, structure-constant file
    std::function<void(int ipan)> panel_parameters;                  // the panel's band parameters
    std::function<void(PassPerturbation)> read_potential;            // spheres, then interstitial
    std::function<void(PassPerturbation, int ipan)> setup;           // shifts .. interstitial records
    std::function<void(int ik, int icls, int ipan)> coefficients;    // the bands at k and k + q
    std::function<void(PassPerturbation)> read_interstitial_potential;
    std::function<void(PassPerturbation, int ik, int icls, int ipan)> kernel;             // first-order band matrices
    std::function<void(PassPerturbation, int ik, int icls, int ipan)> band_pair_weights;  // change of the DOS and its sums
    std::function<void(int ik, int icls, int ipan)> kpoint_extra;    // the magnon pass's own k-point step
    std::function<void(PassPerturbation, int ipan)> accumulate_density;  // sphere, then interstitial
    std::function<void(PassPerturbation, int ipan)> delete_records;      // radial, weight and interstitial records
    std::function<void(PassPerturbation, int ipan)> delete_bloch_records;
    std::function<void(int ipan)> close_parameters;                  // the panel's parameter scratch file
    std::function<void()> symmetrise;                                // each pass brings its own
    std::function<void()> free;
    std::function<void(bool keep)> close_constants;
};

// LRT_LRTBND.  In the matrix-element tasks the density is neither zeroed
// nor accumulated and the band-pair weights are not formed.  Without an
// active perturbation no k-point is visited.
void LRT_LRTBND(const PassShape& shape, const PassSteps& steps);

// Calls a hook of a pass's own step table when it is set.
template <class F, class... A>
void call_step(const F& f, A... a) {
    if (f) f(a...);
}

// The hooks that the phonon and magnon passes fill alike from their own
// step tables (members named clear_densities, allocate, panel_parameters,
// read_potentials, setup, coefficients, read_interstitial_potential,
// kernel, accumulate_density, delete_records, delete_bloch_records,
// close_panel_files, symmetrise, free, close_constants).  The band-pair
// weights and the k-point step are left for the caller.  The returned
// hooks refer to `steps`, which must outlive them.
template <class Steps>
PassSteps wire_pass_steps(const Steps& steps) {
    PassSteps s;
    s.zero_density = [&steps](PassPerturbation p) { call_step(steps.clear_densities, p.my, p.iptb); };
    s.allocate = [&steps] { call_step(steps.allocate); };
    s.panel_parameters = [&steps](int ipan) { call_step(steps.panel_parameters, ipan); };
    s.read_potential = [&steps](PassPerturbation p) { call_step(steps.read_potentials, p.my, p.iptb); };
    s.setup = [&steps](PassPerturbation p, int ipan) { call_step(steps.setup, p.my, p.iptb, ipan); };
    s.coefficients = [&steps](int ik, int icls, int ipan) { call_step(steps.coefficients, ik, icls, ipan); };
    s.read_interstitial_potential = [&steps](PassPerturbation p) {
        call_step(steps.read_interstitial_potential, p.my, p.iptb);
    };
    s.kernel = [&steps](PassPerturbation p, int ik, int icls, int ipan) {
        call_step(steps.kernel, p.my, p.iptb, ik, icls, ipan);
    };
    s.accumulate_density = [&steps](PassPerturbation p, int ipan) {
        call_step(steps.accumulate_density, p.my, p.iptb, ipan);
    };
    s.delete_records = [&steps](PassPerturbation p, int ipan) { call_step(steps.delete_records, p.my, p.iptb, ipan); };
    s.delete_bloch_records = [&steps](PassPerturbation p, int ipan) {
        call_step(steps.delete_bloch_records, p.my, p.iptb, ipan);
    };
    s.close_parameters = [&steps](int ipan) { call_step(steps.close_panel_files, ipan); };
    s.symmetrise = [&steps] { call_step(steps.symmetrise); };
    s.free = [&steps] { call_step(steps.free); };
    s.close_constants = [&steps](bool keep) { call_step(steps.close_constants, keep); };
    return s;
}

}  // namespace lrt_kernel
