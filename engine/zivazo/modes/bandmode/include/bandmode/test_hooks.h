#pragma once
// Hooks a test program sets before it starts a run, to perturb the
// self-consistent loop and to watch it.  No input of a run reaches them and
// the engine program leaves them empty, so they cost one test of an empty
// function per call.

#include "bandmode/polarizability_binding.h"
#include "density/representation.h"
#include "hubfile/hub_state.h"
#include "lrt_loop/response_file_set.h"
#include "lrt_scf/first_order.h"
#include "potential/completion.h"

#include <array>
#include <complex>
#include <functional>
#include <span>

namespace bandmode {

struct TestHooks {
    // Adds an applied potential to the potential of every iteration: called
    // on the Hartree and exchange-correlation potential, before the nuclear
    // terms, the potential zero and the product with the step function, so
    // that the band pass sees it in the spheres and the interstitial alike.
    std::function<void(const potential::CompletionInputs&, density::PotentialArrays&)> applied_potential;
    // Adds an applied potential to the first-order potential of every
    // response iteration, before its Coulomb and exchange-correlation parts
    // are added (the response loop then solves for the change the applied
    // potential makes, beside the change it screens).
    std::function<void(const lrt_scf::ResponseGeometry&, lrt_scf::FirstOrderFields&)> response_potential;
    // Changes the finished first-order potential of every response
    // iteration, after its constant level is taken out and before its
    // spherical part and its product with the step function are formed: the
    // band pass LrtBnd sees the change as it is.
    std::function<void(const lrt_scf::ResponseGeometry&, lrt_scf::FirstOrderFields&)> pass_potential;
    // Sees the response files of each response iteration after the band
    // pass (step "LrtBnd": the pass's density at the fixed Fermi level in
    // part D of the working files, the Fermi-level density in part G of the
    // main ones) and after the Fermi-level step ("LrtFrm").
    std::function<void(int iteration, const char* step, lrt_chi::ResponseFileSet&)> response_pass;
    // Sees the densities of each Response step of a lrtscf run: the
    // iteration's input density, its output density before the step and the
    // output the step handed back (the input plus the screened change).
    std::function<void(const density::DensityArrays& input, const density::DensityArrays& output,
                       const density::DensityArrays& screened)>
        response_densities;
    // The same for the occupation matrices of the correlated shells (lda+c
    // and lda+u): those the iteration's potential was made of, those of its
    // band pass and those the step handed back.
    std::function<void(const zivazo::hub::LocalSet& input, const zivazo::hub::LocalSet& output,
                       const zivazo::hub::LocalSet& screened)>
        response_occupations;
    // Sees the overlaps of every link of the topology task on the LMTO
    // bands: the link vector q and the first end k (units 2 pi / a), and the
    // matrix of the plane wave exp(i q r) between the states at k + q (rows)
    // and at k (columns), side n, row fastest, filled for the states
    // first..last of the window (state nspin (band - 1) + spin).
    std::function<void(const std::array<double, 3>& q, const std::array<double, 3>& k, int n,
                       std::span<const std::complex<double>> overlaps, int first, int last)>
        topology_link;
    // Sees every PolarZ step's members after their average over the group
    // of q, before their files are written: what the step's band sums were
    // made of and the members' columns.
    std::function<void(const PolarizabilityBindingInput&, std::span<const PolarizabilityColumn>)> polarizability;
};

// The one set of hooks of the process.
TestHooks& test_hooks();

}  // namespace bandmode
