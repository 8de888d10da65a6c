#pragma once
// The model matrices of one k-point: the Bloch sums of the hoppings (or the
// user's expressions in k) with the on-site spin-orbit, Zeeman and orbital
// terms, the corrections of the LDA+U scheme, and the dynamical matrix of
// the phonon model.  Each routine takes the k-point index p (from 1) and
// its list (LIST_BAND or LIST_WEIGHT) and polls the abort file first.

#include "tbmodel/ftb_run.h"

namespace tbmodel {

// H, O (and for the phonon and magnon models the Gamma matrix G) at k.
void FTB_HAMK(FtbRun& run, int p, int list);
// The same at any k (units 2 pi / a): the tasks after the band step take
// the model's matrices between its k-points.
void model_matrices_at(FtbRun& run, const Vec3& k);
// The LDA+U corrections (the hoppings' correction array), electrons only.
void FTB_HUBSUM(FtbRun& run, int p, int list);
// H becomes the mass-scaled dynamical matrix, phonons only.
void FTB_DYNSUM(FtbRun& run, int p, int list);

// The on-site terms of the electron model on one shell, added to the
// model matrix H (order n, basis indices from `index(m, spin)`): the spin
// Zeeman term bmag (sigma . e) (nspin 2; all four spin blocks with norbs 2),
// the orbital field borb (e_z L_z + e_x L_x) and the spin-orbit coupling
// alsc L.S (both with norbs 2).
struct OnSiteTerms {
    int l = 0;
    double alsc = 0.0, bmag = 0.0, borb = 0.0;
    Vec3 e{0.0, 0.0, 1.0};
};
void add_on_site_terms(const OnSiteTerms& t, int nspin, int norbs, const std::function<int(int m, int spin)>& index,
                       ModelMatrices& m);

}  // namespace tbmodel
