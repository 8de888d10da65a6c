#pragma once
// The model DMFT loop on the real axis with the atom/cluster solver: the
// RATFILE's solver and bath with the model's mesh and shell, then Weiss
// field, bath (as read, or fitted to the hybridisation), exact
// diagonalisation of the shell with its bath, and the new hybridisation from
// the model's lattice, mixed.  The solver is passed in.

#include "atomsmode/solvers.h"
#include "clustersolver/ratfile.h"
#include "impurity/shell_arrays.h"
#include "models/mdl_loops.h"

#include <functional>
#include <ostream>
#include <span>

namespace models {

using RatSolverStep =
    std::function<atoms_mode::SolverResult(const clustersolver::RatFile&, std::span<const cplx>, std::ostream&)>;

// The RATFILE's settings for the model run: its ctrl, mesh, shel, clus and
// blev sections, with the MDLFILE's mesh and shell values put back (a
// different shell moment and the atomic self-consistency method are
// refused), the Fermi level kept at the model's chemical potential.  The
// RATFILE itself is not rewritten.
clustersolver::RatFile model_rat_settings(const MdlSettings& s);

// MDL_SCFRATF_HYBR: the diagonal of delta (input representation, points
// 0..nomg of the real mesh z with integration weights w) replaced by npld
// poles per spin-orbital, by the fit of shel's delint; the poles go into
// `poles` (couplings, couplings, levels, norms, indices from 1); with
// delrat ratint delta is rebuilt from them.  Refused fits stop the run.
void MDL_SCFRATF_HYBR(PairArray& delta, int nomg, const MdlSettings& s, std::span<const cplx> z,
                      std::span<const double> w, impurity::PoleSet& poles);

// MDL_SCFRATF.  `f` from model_rat_settings.  On return the pair arrays of
// `a` hold G, Sigma and the hybridisation in the solver's harmonics, f's
// bath the last one the solver saw, and sigma_inf the solver's
// high-frequency self-energy.  With `sigrat` (the grid output is asked for)
// every pass also fits the self-energy by poles (SIGRAT), whose tables go
// to a's pole arrays.
LoopOutcome MDL_SCFRATF(const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, ModelArrays& a, ModelMixer& mix,
                        clustersolver::RatFile& f, const RatSolverStep& solver, std::ostream& log,
                        bool sigrat = false);

// The RSCFILE at `path`: the RATFILE's records with the loop's chemical
// potential (mesh, or dmft without mesh), the shell's levels (shel eloc(:))
// and the bath of f (each blev block's ebat(:) and vhyb(:), the latter
// divided by the block's vscl so that the file reads back as the bath
// used) written in, comments aligned, replacing an old file through a
// temporary.
void MDL_WRITERSC(const std::string& path, const clustersolver::RatFile& f);

}  // namespace models
