#pragma once
// The pieces every DMFT step driver runs in the same order: the iteration
// line, the k-sums before and after the chemical-potential search, the local
// side, the end of an iteration around the impurity solver, and the ends of
// the step.

#include "dmft/step_drivers.h"

namespace dmft {

// What the drivers cannot do with the run's settings, refused before any
// work.  Every driver reads QUPFILE for the weights mesh; `poles_file`: it
// also reads POLFILE (the real- and imaginary-axis drivers; the rational
// and Gutzwiller schemes' quasiparticle bands are static).
void refuse_missing(const DmftStep& s, bool poles_file);

// " Dmft Iteration " and the iteration number.
void iteration_line(int it);

// ndit = 0, after the k-sums and the local side of the stored self-energy:
// the occupation matrix and its report, as an iteration has them before its
// impurity step, and the note that no impurity step runs.
void stored_self_energy_sums(DmftStep& s);

// VUR_KSUMPREP(slot) and VUR_TTRINT at the current chemical potential.
void k_sums(DmftStep& s, int slot, int ideriv);

// The impurity levels, local Green function, hybridisation and the GRF
// and HYB task outputs from the projections of slot `slot`.
void local_side(DmftStep& s, int slot);

// The chemical potential by the Fermi option: kfrm 0 counts to the run's
// electrons (the interval search, or the Newton search when `newton`),
// kfrm 1 to HUBFILE's fill by the Newton search, kfrm 2 keeps it.  w0 is
// the first slot of the k-sums of the search, `tolerance` the electron
// count the search may leave off its target.
void search_chemical_potential(DmftStep& s, int w0, bool newton, double tolerance = 1.0e-5);

// The occupation matrices, the local matrices printed, mixing around the
// impurity solver, the energy terms and the HUBFILE update.  False when the
// iterations end here.
bool finish_iteration(DmftStep& s, int it, int& converged);

// An early end (a bands run, or a GRF or HYB task) and the normal end of a
// step: the projection records go and the window arrays are freed.
void end_early(DmftStep& s);
void end_step(DmftStep& s);

// VUR_FTBEXP: the states of point k at slot iw added to the tight-binding
// density matrix with their post-pass occupations.
void add_density(DmftStep& s, int k, int iw);

// The band step's flag for the characters of slot iw, and the characters of
// point k at slot iw for the task outputs (VUR_FTBFAT or VUR_LMTFAT).
int characters_at(const DmftStep& s, int iw);
void characters(DmftStep& s, int k, int iw);

// VUR_WRIFAT, VUR_WRIDOS and VUR_WRIFRS on the bands of the pass.
void task_outputs(DmftStep& s);

}  // namespace dmft
