#pragma once
// The density and potential arrays of one iteration of the LMTO loop, bound
// to one run: the density read back from the run's density file with its
// moments, the potential the FullPOT step makes of it, and the bookkeeping
// that follows the densities from one iteration to the next.

#include "bandmode/potential_step.h"
#include "bandmode/zivazo_mode.h"
#include "density/asa_madelung.h"
#include "density/charge_report.h"
#include "density/data_files.h"
#include "density/density_history.h"
#include "density/plane_wave_transform.h"
#include "density/valence_density.h"
#include "density/valence_renorm.h"
#include "engine/memory_book.h"
#include "lattice/strmsh.h"

#include <functional>
#include <memory>
#include <vector>

namespace bandmode {

// The members point into each other: the arrays live where they are bound.
struct IterationArrays {
    density::Layout layout;
    density::SiteComponents comps;
    density::DataFileRun density_file, potential_file;
    density::DensityArrays rho;
    density::Moments moments;
    density::PotentialArrays potential;
    density::ChargeReport charges;
    density::DensityHistory history;
    density::MomentInputs moment_inputs;
    // The step function at the plane waves, for the interstitial mean of the
    // potential and the renormalisation of the density.
    density::StepPhases step_phases;
    density::ChargeReportInputs charge_inputs;
    potential::SortFields fields;
    scfsetup::SphereSet spheres;
    density::MeshGeometry mesh;
    FullPotInputs full_pot;
    // The atomic-sphere method's boundary sums: the Madelung records of the
    // run, opened at the first iteration (the Strmsh step writes them).
    bool atomic_spheres = false;
    density::AsaInputs asa;
    std::unique_ptr<lattice::MadelungReader> madelung;
    std::function<std::vector<density::cplx>(int, int)> madelung_records;
    // The boundary and interstitial averages of the last potential step,
    // before its shift.
    potential::PotentialZero zero;
    // RHODOT's table of the iteration (Pulay forces only): made in FullRHO,
    // printed and released by the forces of the Energy step.
    density::PulayTable srodot;
    // What the bound inputs copy of the run on the book (the files' frames,
    // the wave lists of the report and the moments).
    engine::MemoryHold bound_copies;

    IterationArrays() = default;
    IterationArrays(const IterationArrays&) = delete;
    IterationArrays& operator=(const IterationArrays&) = delete;
};

// Fills the counts, the file frames and the inputs of the services from the
// run, once the set-up is complete.
void bind_iteration_arrays(zivazo::RunState& run, BandModeRun& d, IterationArrays& a);

// The moments of the density in the arrays and the boundary sums of its
// Hartree potential: RHO_BESEXP, MULTFTR, and POT_ASAMADEL with atomic
// spheres.
void iteration_moments(IterationArrays& a);

// RHOFILES ('R', 'A'), the moments, RHO_HISTORY, SCF_CHGREPORT (1).
void read_iteration_density(IterationArrays& a);

// POTFILES ('!', 'A'), then the FullPOT step on the density read.
potential::PotentialZero make_iteration_potential(IterationArrays& a);

// RHOFILES ('!', 'D'); the potential is written to the run's potential file
// when the run names one (ICPOT).
void release_iteration_density(const BandModeRun& d, IterationArrays& a);

}  // namespace bandmode
