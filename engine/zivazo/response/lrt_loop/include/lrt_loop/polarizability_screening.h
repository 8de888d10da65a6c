#pragma once
// The screening of a pair's output density by the polarizability set
// (LRTFILE "plzshl" 1 or more at a q off Gamma and the zone boundary).
//
// The Coulomb potential of the first-order density on the plane waves
// q + G_i of the set (the longest waves of the problem, v_i = 8 pi / |q +
// G_i|^2) is what makes the response iteration slow: a small error of the
// input density there comes back from the band pass as a large error of
// the output density.  The band pass has worked in the potential of the
// input density, whose part on wave i is V_in,i = v_i rho_in,i (rho_i the
// spin-summed column charge: the plane-wave density plus the two pieces of
// its auxiliary charge at G_i).  Had it worked in another potential V'_i on
// the set, the output would differ by sum_i chi_i (V'_i - V_in,i), chi_i
// the stored density response (PLZFILE, PLSFILE) to the unit potential of
// wave i, whose column charges form the polarizability matrix Pi(j, i).
// Asking that V' be the Coulomb potential of the density it produces,
// V' = v rho', with rho' = rho_out + Pi (V' - V_in) on the set:
//
//   (1 - Pi v) rho' = rho_out - Pi v rho_in,  eps = 1 - Pi v,
//   w = V' - V_in = v (rho' - rho_in) = v eps^-1 (rho_out - rho_in)
//     = W (rho_out - rho_in),
//
// W = v eps^-1 the screened interaction SCREEN forms.  The screened output
// rho_out + sum_i w_i chi_i is the output of the self-consistent potential
// on the set, so the long-range charge sloshing is settled in one step.
// The coefficients are a screened residual: at self-consistency rho_out =
// rho_in, w = 0, and the fixed point of the iteration is the one without
// screening, whatever the accuracy of chi_i; the screening only speeds the
// way there.  The Coulomb potential acts on the charge, so w is one number
// per wave for every spin and spinor block of the member's response.

#include "lrt_loop/response_pair.h"

#include <functional>
#include <vector>

namespace lrt_chi {

using lrt_scf::cplx;

struct PolarizabilityScreening {
    int nplz = 0;
    std::vector<int> gcol;       // the plane wave of member i (from 0)
    std::vector<cplx> scrw;      // W (nplz, nplz), column by column
    std::vector<cplx> plzmat;    // Pi (nplz, nplz, nspin), column by column
    // The part-D density of member i (from 1), made to the pair's shape.
    std::function<void(int i, ResponsePair& member)> read_member;
};

// The column charges (j, spin, block), j fastest, of fields whose auxiliary
// charge the Coulomb step has formed: block 1 the plane-wave density plus
// both auxiliary pieces, the other blocks the plane-wave density alone.
std::vector<cplx> column_charges(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& f,
                                 const std::vector<int>& gcol);

// w = W (rho_out - rho_in) over the spin-summed block-1 column charges
// (nspin / 2 times the first plus the last spin channel, as the cell
// charges are summed).
std::vector<cplx> screening_coefficients(const PolarizabilityScreening& s, int nspin, const std::vector<cplx>& out,
                                         const std::vector<cplx>& in);

// The block-1 column charges (j, spin) the screened density must hold:
// rho_out(j, s) + sum_i Pi(j, i, s) w_i.
std::vector<cplx> expected_columns(const PolarizabilityScreening& s, int nspin, const std::vector<cplx>& out,
                                   const std::vector<cplx>& w);

// p += w times the member's density, in the spheres, the local matrices
// and the interstitial.
void add_member(ResponsePair& p, const ResponsePair& member, cplx w);

}  // namespace lrt_chi
