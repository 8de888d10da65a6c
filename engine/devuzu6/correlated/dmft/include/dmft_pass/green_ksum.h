#pragma once
// The tetrahedron k-sum of the older engine's lattice Green function: from
// the poles of the k-matrices (every band, spin, k-point and energy index)
// the weights with which each state enters the zone integral of the
// resolvent 1/(z - (e - mu)), of its energy derivative, and of the
// occupation and density of states of the state's reference band; from
// them the electron count and the density of states at mu.
//
// The resolvent is integrated on the weight mesh, whose tetrahedra nest in
// those of the G mesh, and every fine-corner weight is shared among the
// coarse corners by linear interpolation.  The reference band of a state is
// its static-slot energy: the count is the Matsubara sum of the resolvent
// minus the same sum for the reference band, plus the reference band's
// exact tetrahedron occupation, so that the mesh carries only a difference
// that falls off fast.  Every weight carries its share of the zone and the
// spin factor 2 / nspin.
//
// Band element n = nspin (b - 1) + s for band b (basis and auxiliary
// orbitals) and spin s, counted from 1; k-points from 1; energy indices
// 0..nmsb are Matsubara points, nmsb + 1 the extra point.

#include "impurity/lattice_sums.h"
#include "tetrahedra/band_pass.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace dmftmesh {
struct FrequencyMeshes;
}
namespace tetrahedra {
struct FineInCoarse;
}

namespace devuzu6 {

using cplx = std::complex<double>;

// What the pencil step leaves at every k-point of both lists.
struct LatticePoles {
    int nspin = 1, nb = 0, nmsb = 0, nkp = 0, nkp2 = 0;
    impurity::BandSlots eigw;             // EIGW (n, weight-mesh k, 0..nmsb+1)
    impurity::BandSlots eigg;             // EIGG (n, G-mesh k, 0..nmsb+1)
    impurity::BandTable<cplx> ebndw;      // EBNDW: reference band energies, weight mesh
    impurity::BandTable<cplx> ebndg;      // EBNDG: the same on the G mesh
    impurity::BandTable<cplx> bnorm;      // BNORM: the band norm of each pole (G mesh)

    LatticePoles() = default;
    LatticePoles(int nspin_, int nb_, int nmsb_, int nkp_, int nkp2_);
    int order() const { return nspin * nb; }
};

// The weights of the last k-sum over the Matsubara points, with the bits
// of every input they came from: a chemical potential search ends on a
// count whose weights the next k-sum at that potential takes again.
struct GreenKSumMemo {
    bool valid = false;
    int dflag = 0;  // 1: the kept weights hold their derivatives too
    std::vector<std::uint64_t> key;
    tetrahedra::BandPassMeshes meshes;
    impurity::BandSlots wgrf, wdgrf;
    impurity::BandTable<cplx> wgrf0, wdgrf0;
    impurity::BandTable<double> wocc0, wdos0;
};

// What the k-sum leaves (all on the G mesh).
struct GreenWeights {
    impurity::BandSlots wgrf, wdgrf;          // (n, k, 0..nmsb+1)
    impurity::BandTable<cplx> wgrf0, wdgrf0;  // reference band, summed with the mesh weights
    impurity::BandTable<double> wocc0, wdos0; // reference band occupation and DOS at mu
    // Whether wdgrf and wdgrf0 hold the derivatives of the Matsubara sum
    // the last call left (asked for, or kept from a sum that had them).
    bool derivatives = false;
    GreenKSumMemo memo;                       // kept by VUR_TTRINT

    GreenWeights() = default;
    explicit GreenWeights(const LatticePoles& p);
};

struct GreenKSumInput {
    const tetrahedra::BandPassMeshes* meshes = nullptr;  // coarse: G mesh, fine: weight mesh
    int bzint = 1;          // 0 "sttr", 1 "ttrs", 2 "gaus"
    bool below_structure = false;  // the run keeps fewer operations than its structure
    double temp = 0.0;      // T (Ry)
    double gausbr = 0.015;  // Gaussian width (Ry)
    const dmftmesh::FrequencyMeshes* mesh = nullptr;  // wmsb: w_n, smsb: c_n
    // The placement of the fine tetrahedra, when the run keeps one for
    // these meshes; otherwise the call works it out.
    const tetrahedra::FineInCoarse* geometry = nullptr;
};

struct GreenCount {
    double tos = 0.0, dos = 0.0;            // weighted with Re BNORM
    double band_tos = 0.0, band_dos = 0.0;  // plain
};

// VUR_TTRINT: rebuilds every weight for chemical potential mu, integrating
// the Matsubara indices iw0..nmsb, or, with iw0 = nmsb + 1, only the extra
// point at the complex energy z.  dflag 1 also gives the derivative weights;
// a sum with dflag 0 on the inputs of a kept one with derivatives takes
// those kept weights, derivatives included (the weights alone are the same
// bits either way).
// mode 0 puts TOS and DOS into tos and dos, mode 1 the band TOS and band
// DOS; any other mode leaves them.  quiet 0 prints the " EF,TOS,DOS=" line
// (modes 0 and 1).  A weight mesh that does not subdivide the G mesh in
// every direction stops the run before anything is summed, and so does a
// count that is not a number.
GreenCount VUR_TTRINT(const GreenKSumInput& in, const LatticePoles& poles, GreenWeights& out, double mu, int iw0,
                      cplx z, double& tos, double& dos, int quiet, int dflag, int mode);

// The reference band's occupation and DOS weights (wocc0, wdos0) at mu
// alone, as VUR_TTRINT of the extra point forms them, with every resolvent
// weight left zero: what a search on the static occupations reads.
void reference_occupations(const GreenKSumInput& in, const LatticePoles& poles, GreenWeights& out, double mu);

}  // namespace devuzu6
