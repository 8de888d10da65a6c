#pragma once
// The eigenproblem of the tight-binding model at one k-point: band
// energies, phonon frequencies or magnon energies with their eigenvectors,
// stored in the band arrays and the eigenvector records.

#include "tbmodel/ftb_run.h"

namespace tbmodel {

// FTB_FTBBND (k-point p from 1, list LIST_BAND or LIST_WEIGHT).  Root
// j = (b - 1) nspin + s and column j of Z belong to band b of spin s; every
// eigenvector carries the phase exp(i p), so the consumers of Z must not
// depend on its gauge.
void FTB_FTBBND(FtbRun& run, int p, int list);

// The roots of the model at any k (units 2 pi / a, the run's k-shift not
// added), in the order of FTB_FTBBND's roots, without eigenvectors: the
// tasks that check a mesh sample the bands between its points.  Empty for
// the magnon model, or where the eigenproblem has no solution.
std::vector<double> model_roots_at(FtbRun& run, const Vec3& k);

// A phonon root as a frequency: sqrt(e) times the unit factor, negative for
// an unstable (negative) root.
double phonon_frequency(double root);
// A magnon root as one real energy; stops on a root of no class.
double magnon_energy(cplx root);

}  // namespace tbmodel
