#pragma once
// LMT_GRFRUN: the Green-function task (lda+sgm) on the LMTO bands of the
// valence panel.  Per energy point of the task's mesh: the self-energy
// there (VUR_SIGINTP), its one-centre records less the double counting
// (VUR_HUBPAR), then per k-point the k-matrix with the self-energy carried
// into the LMTO basis (SGMMAT), its poles with the head and tail
// projections (VUR_GRFEIG) and the bands' orbital weights (VUR_GETLMT); the
// k-sum at the point and the point's densities of states and local spectral
// matrices (VUR_GRFPOINT).  The GRFFILE takes its name once the last point
// is written.

#include "dmft_pass/ftb_drivers.h"
#include "lmtopar/pole_blocks.h"
#include "lmtopar/sigma_matrices.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace devuzu6 {

// The LMTO bands of the DMFT pass: the band pass's k-point matrices, the
// structure constants and the sphere tables, with the self-energy carried
// into the LMTO basis.
struct LmtoPassInput {
    const PassSettings* settings = nullptr;
    const PassLayout* layout = nullptr;
    const LmtoSites* sites = nullptr;
    int method = 1;                           // 1 atomic spheres, 2 plane waves
    const BandRecords* bands = nullptr;       // the band pass's k-point matrices (slot 57)
    // The structure constants of point k of the G mesh (own_list) or of the
    // weights mesh, and the k-matrix row of an orbital.
    std::function<StructureConstants(int k, bool own_list)> structure_constants;
    OrbitalRow row;
    OverlapTable projection;                  // the overlaps the self-energy records take
    OverlapTable sphere;                      // the sphere integrals of the orbital weights
    double brd = 0.0;                         // broadening (Ry)
    int nmsb = 0;
    AtomTable vdc;                            // the double-counting potential per atom
    // lda+rat: the coefficients of phi with which the pole states couple to
    // the LMTO orbitals (VUR_MATLMT).
    PartialWaveCoefficients phi;
    std::function<void()> check_abort;
};

// The k-point steps' input on these bands: per energy index the one-centre
// records of Sigma - Vdc (VUR_HUBPAR, Vdc the pass's) and per point SGMMAT in place of
// GRNMAT, under lda+rat followed by the pole blocks (VUR_MATLMT); the
// tails of VUR_GRFEIG from the structure constants; the
// projection overlaps O1..O4 of the shell sums (tail-tail, head-tail,
// tail-head, head-head).  `in` is kept by reference.
FtbPassInput lmto_pass_input(const LmtoPassInput& in);

struct LmtGrfInput : LmtoPassInput {
    GrfSettings grf;
    RealAxisSigma sigma;
    GreenKSumInput ksum;
    const harmonics::RotationData* rot = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
    std::filesystem::path grffile;
    std::string slot53;
    engine::MemoryBook* memory = nullptr;
};

// The k-sum reads the poles at every point of the weights mesh: when it is
// a list of its own (nkp2 > nkp) each of its points is decomposed too.
// With spin-orbit coupling (norbs 2) the self-energy records carry their
// spin-flip blocks and the orbital weights their spin-flip weights, with
// which the local spectral matrices turn the spin with the orbitals.
void LMT_GRFRUN(const LmtGrfInput& in);

}  // namespace devuzu6
