#pragma once
// The numerical routines the older engine shares with the newer one.  Each
// name below is the newer routine itself, declared into devuzu6 so that the
// older engine's code calls it under the name it has always had; none of
// them is a copy.  Routines whose older form differs live beside this
// header, and only those.

#include "hopping/findirr.h"
#include "harmonics/rotation_data.h"
#include "impurity/polynomials.h"
#include "lattice/envelopes.h"
#include "lattice/ewald.h"
#include "lattice/sites.h"
#include "numkernels/erf_sums.h"
#include "numlib/cfinv.h"
#include "numlib/eigen_general.h"
#include "numlib/eigen_herm.h"
#include "numlib/roots.h"
#include "numtext/numtext.h"
#include "radial/core_search.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"
#include "xc/functionals.h"
#include "xc/kernels.h"

namespace devuzu6 {

// Complex matrices: inversion, factorisation and eigenproblems.
using numlib::CMPEIG1A;
using numlib::LIB_CFACT;
using numlib::LIB_CFACTINV;
using numlib::LIB_CFINV;
using numlib::LIB_EIGEN1C;
using numlib::LIB_PARAROOT;
// The inverse from LIB_CFACT's factors goes by both names.
inline constexpr auto& LIB_CFINVF = numlib::LIB_CFACTINV;

// Polynomials of the impurity solver.  The log-grid root finder is the
// same polynomial root search with its double-zero test at the root just
// found; a tol below the working precision is raised to it and written
// back.
using impurity::IMP_FOCKSET;
using impurity::IMP_POLYROOT;
inline int IMP_LOGGRD(int n, std::span<const impurity::cplx> c, std::span<impurity::cplx> r, double& tol) {
    tol = std::max(tol, numlib::POLYROOT_PRECISION());
    return impurity::IMP_POLYROOT(n, c, r, tol, numlib::SecondZeroTrial::same);
}

// Group rotations.
using harmonics::LIB_DATAARB;
using harmonics::LIB_ROTPAULI;
using harmonics::LIB_ROTTAB_CUB;
using harmonics::LIB_ROTTAB_HEX;
using harmonics::WIGMAT;
// The older name of the rotation-data builder (LMAX, kind, rotation file).
inline constexpr auto& LIB_DATAROT = harmonics::WIGMAT;

// Lattice sums, envelopes and the Ewald method (DSTR and HSTR are members
// of EwaldSums).
using lattice::BESHANINT;
using lattice::BESSEL;
using lattice::EwaldSums;
using lattice::FNDETA;
using lattice::LIB_BESSC;
using lattice::LIB_BESDOT1;
using lattice::LIB_BESDOT2;
using lattice::LIB_BESSR;
using lattice::LIB_HANDOT1;
using lattice::LIB_HANKEL;
using lattice::LIB_REGHAN;
using lattice::SITEGEN;
using numkernels::SERFL2;
using numkernels::SERFL2_PWCUT;
// SERFL2 plus the wave-number tail from a given wave number up.
inline constexpr auto& SERFL2_KTAIL = numkernels::SERFL2_PWCUT;

// Radial meshes: derivatives, quadrature, solutions and core states
// (CORSCH_STEP is a member of CoreSearchStepper).
using radial::CoreSearchStepper;
using radial::CORSCH;
using radial::DELRADSCH;
using radial::Genleg;
using radial::LIB_CDERIV1;
using radial::LIB_CSIMPSON;
using radial::LIB_DERIV1;
using radial::LIB_SIMPSON;

// The eight-column text of a real in the input files and listings (magnitudes
// at or below the threshold print as zero).
inline constexpr auto& REL_TO_CHAR8 = zivazo::RELS_TO_CHAR;

// Exchange and correlation.
using xc::EXCVXC;
using xc::G2VXC;

// Symmetry of tight-binding hoppings.
using hopping::FindIRR;

}  // namespace devuzu6
