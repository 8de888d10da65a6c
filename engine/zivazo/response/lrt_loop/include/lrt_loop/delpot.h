#pragma once
// LRT_DELPOT: the DelPot step of a response iteration.  For every pair
// (MY, IPTB) still being iterated it turns the pair's first-order density
// into its first-order potential: applied field, Coulomb potential by the
// auxiliary charge, exchange-correlation response, the listed waves, the
// spherical potential of the radial functions, the step-function product,
// the Hubbard response and the report, in this order.  Each pair's
// potential is rebuilt from zero; nothing of the last iteration is read.

#include "lrt_scf/applied_field.h"
#include "lrt_scf/coulomb.h"
#include "lrt_scf/hubbard_potential.h"
#include "lrt_scf/listed_waves.h"
#include "lrt_scf/spherical_potential.h"
#include "lrt_scf/step_potential.h"
#include "lrt_scf/variation_report.h"
#include "lrt_scf/xc_response.h"
#include "lrt_loop/response_pair.h"

#include <functional>
#include <span>
#include <vector>

namespace lrt_chi {

// The pair's scratch files: DROFILE and DPSFILE are read, DSVFILE and
// DPVFILE written, each whole record set of the pair at once.
class DelPotFiles {
public:
    virtual ~DelPotFiles() = default;
    virtual void read_density(int my, int iptb, ResponsePair& p) = 0;
    virtual void write_potential(int my, int iptb, const ResponsePair& p) = 0;
};

// The run's Hubbard data (lda+u and lda+c); without it no correlated shell
// takes part.
struct DelPotHubbard {
    const zivazo::hub::HubState* hub = nullptr;
    const zivazo::hub::HubRunInputs* run = nullptr;
    const harmonics::GauntTable* gaunt = nullptr;
};

struct DelPotInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;
    lattice::Vec3 q{};
    int nptb = 1;
    int my_lowest = 2, my_highest = 2;  // lrtscf 2 only, phonons −1..1, magnons −1..2
    std::function<int(int my, int iptb)> activity;  // ActivityCounter: a pair runs while > 0

    // The applied field of a pair (its "pfield" code decides whether it acts)
    // and what the fields act through; `correlated` binds the correlated
    // fields to the pair's potential matrices.
    std::function<lrt_scf::AppliedField(int my, int iptb)> field;
    const lrt_scf::GroundSplitting* splitting = nullptr;
    std::function<const lrt_scf::CorrelatedField*(ResponsePair&)> correlated;
    // A potential added to the cleared potential of a pair after the
    // applied field, in every iteration (a test's perturbation; a run
    // leaves it empty).
    std::function<void(int my, int iptb, lrt_scf::FirstOrderFields& f)> added_potential;

    const lrt_scf::GroundCharge* ground = nullptr;  // phonon scheme
    lrt_scf::ExcludedWaves excluded;
    lrt_scf::SphereXcInputs sphere_xc;
    lrt_scf::PlaneWaveXcInputs plane_wave_xc;
    // P(g) of the listed waves of a pair, in the list's order.
    std::function<std::span<const lrt_scf::cplx>(int my, int iptb)> screened;
    lrt_scf::StartMode start;
    int lrwf = 0, delrad = lrt_scf::kDelradOff;
    lrt_scf::StepInputs step;
    // The band-mode response at q = 0: the first-order potential's constant
    // level is taken out as the ground state takes out its zero in every
    // iteration (see remove_constant_level).
    bool remove_level = false;
    // A change of the finished potential of a pair, after its constant
    // level is taken out and before its spherical part and its step product
    // are formed, so that the band pass sees it as it is (a test's
    // perturbation; a run leaves it empty).
    std::function<void(int my, int iptb, lrt_scf::FirstOrderFields& f)> finished_potential;
    DelPotHubbard hubbard;
    lrt_scf::VariationInputs report;  // its geo, coulomb and spherical pointers are set here
    std::function<char(int my)> letter;  // the polarisation's letter in the report
};

// The arrays the pieces keep per pair between calls.
struct DelPotState {
    ResponsePair work;  // the current pair's arrays
    lrt_scf::CoulombState coulomb;
    lrt_scf::SphericalResponse spherical;
    lrt_scf::VariationStores stores;
};

// The pairs are run IPTB = 1..NPTB outer, MY = lowest..highest inner; a
// pair whose counter is 0 or less is skipped and keeps its files.
void LRT_DELPOT(const DelPotInputs& in, DelPotFiles& files, DelPotState& state);

}  // namespace lrt_chi
