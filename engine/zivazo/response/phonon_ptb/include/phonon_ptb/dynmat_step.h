#pragma once
// The DynMat step's view of a converged ground state and of the response
// run: the six real-space pieces of the dynamical matrix bound to the
// ground state's sphere and plane-wave arrays, its moments and boundary
// sums, its constant potential level and the routines that rebuild its
// Hartree potential and exchange-correlation energy, and to the first-order
// densities and potentials of the perturbations.
//
// The ground-state arrays are repacked once into the per-atom layout of the
// pieces (radial points 0..NRAD of the atom's sort, the atom's stored
// channels).  The potential the pieces see is the step's own copy: the
// Hartree piece puts the Hartree potential of the ground-state density in
// its place and the exchange-correlation piece the energy per particle, and
// the sphere-gradient piece, the first of every step, puts the full
// potential back and reads the first-order level changes of the last DelPot
// step, so the run's potential is never touched and every call of BNDMAT
// starts from the same ground state.

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/response_terms.h"
#include "phonon_ptb/sphere_gradients.h"
#include "phonon_ptb/step_terms.h"

#include "density/multipoles.h"
#include "density/representation.h"
#include "engine/memory_book.h"
#include "lrt_scf/first_order.h"
#include "potential/completion.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace lrt_scf {
class SphericalResponse;
}
namespace potential {
struct HartreeInputs;
struct SphereXcInputs;
struct PlaneWaveXcInputs;
}  // namespace potential

namespace phonon_ptb {

// A converged ground state as the FullPOT step leaves it.
struct GroundStateView {
    const density::Layout* layout = nullptr;
    const density::SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    std::span<const double> ZNUC, SMT;  // per sort
    // The sphere density (core included), the plane-wave density, its
    // auxiliary charge (MULTFTR done) and the core density.
    const density::DensityArrays* rho = nullptr;
    const density::Moments* moments = nullptr;  // RHO_BESEXP and MULTFTR of `rho`
    const density::PotentialArrays* potential = nullptr;  // the FullPOT step's potential of `rho`
    potential::PotentialZero zero;  // its averages before the shift: VAVSPH is the constant level VZERO
    // The FullPOT routines' inputs, for the Hartree potential and the
    // exchange-correlation energy per particle of `rho`.
    const potential::HartreeInputs* hartree = nullptr;
    const potential::SphereXcInputs* sphere_xc = nullptr;
    const potential::PlaneWaveXcInputs* plane_wave_xc = nullptr;
    engine::MemoryBook* book = nullptr;  // the step's own copies are held on it while it lives
};

// The response run's side of the step.
struct DynMatResponse {
    int FRCPUL = kPulayNone;
    std::array<double, 3> q{};  // units of 2 pi / ALAT
    std::span<const int> TASK;  // (mu, atom) at (mu + 1) + 3 (atom - 1); > 0 computed
    const scfsetup::PlaneWaves* plw = nullptr;     // the difference set made
    const scfsetup::SphereSet* spheres = nullptr;  // the ground state's positions and radii
    const harmonics::GauntTable* gnt = nullptr;    // covering the largest LMAXV
    const lrt_scf::ResponseGeometry* geo = nullptr;
    // The DelPot step's Coulomb arrays: its Poisson terms feed the sphere
    // gradients; the Hartree and boundary pieces refill them pair by pair.
    lrt_scf::CoulombState* coulomb = nullptr;
    // DELVZERO's pair results: the first constant of a pair is the
    // first-order change of the constant level.  May be null (no change).
    const lrt_scf::SphericalResponse* spherical = nullptr;
    const lrt_scf::SphereXcInputs* sphere_xc = nullptr;
    const lrt_scf::PlaneWaveXcInputs* plane_xc = nullptr;
    // Reads the first-order density and potential of (mu, inuc) into
    // rho_mt, v_mt, rho_pw and v_pw (the scratch files).
    std::function<void(int mu, int inuc, lrt_scf::FirstOrderFields& f)> load;
};

class DynMatStep {
public:
    DynMatStep(const GroundStateView& ground, const DynMatResponse& response);
    DynMatStep(const DynMatStep&) = delete;
    DynMatStep& operator=(const DynMatStep&) = delete;

    // The six pieces for BNDMAT, bound to this object.
    DynMatPieces pieces();

    const StepTermInputs& step_inputs() const { return step_; }
    const SphereGradientInputs& sphere_inputs() const { return sphere_; }
    const ResponseTermInputs& response_inputs() const { return terms_; }

private:
    void read_level_changes();
    void repack_potential();
    void restore_potential();
    // near_nucleus: the sphere potential completed by LRT_VEXCH_NEAR_NUCLEUS.
    void load(int mu, int inuc, SpherePerturbation& sph, InterstitialPerturbation* pw, bool near_nucleus = false);

    GroundStateView g_;
    DynMatResponse r_;
    std::vector<int> isort_;
    std::vector<SphereSort> sorts_;
    std::vector<std::vector<double>> core_;
    std::vector<SphereGround> atoms_;
    std::vector<std::vector<int>> ilmsym_;
    std::vector<std::vector<cplx>> rhosph_, vsph_, rhobes_, psebes_;
    std::vector<cplx> dvzero_;
    density::PotentialArrays pot_;  // the potential the pieces see
    bool full_ = true;              // pot_ holds the FullPOT potential
    lrt_scf::GroundCharge charge_;
    lrt_scf::FirstOrderFields fields_, loaded_;
    engine::MemoryHold held_;
    StepTermInputs step_;
    SphereGradientInputs sphere_;
    ResponseTermInputs terms_;
};

}  // namespace phonon_ptb
