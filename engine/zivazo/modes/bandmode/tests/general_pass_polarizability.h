#pragma once
// The polarizability step's services on the general response pass (test
// oracle of the step's own band sums); see the source for what it does.

#include "bandmode/polarizability_binding.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/response_sphere_setup.h"
#include "lrt_setup/response_arrays.h"

#include <memory>
#include <vector>

namespace bandmode {

class GeneralPassPolarizability final : public phonon_ptb::PolarizabilityServices {
public:
    explicit GeneralPassPolarizability(PolarizabilityBindingInput in);
    ~GeneralPassPolarizability() override;

    void allocate(char action) override;
    void clear_member(int i) override;
    void potential_parameters(int ipan) override;
    void prepare_member(int i, int ipan) override;
    void add_pair(int i, int ipan, int istar, int ik, double omega) override;
    void finish_member(int i, int ipan) override;
    void symmetrise() override;
    // The members' columns as the last symmetrisation left them.
    const std::vector<PolarizabilityColumn>& symmetrised() const { return symmetrised_; }

private:
    PolarizabilityBindingInput in_;
    responsesums::SphereRecordShape shape_;
    std::unique_ptr<lrt_kernel::CoefficientTables> tables_;
    lrt_setup::ResponseArrays records_;
    ResponseSphereSetup setup_;
    lrt_chi::ResponsePair potential_;
    std::unique_ptr<ResponsePassSums> sums_;
    lrt_kernel::CoefficientPair pair_;
    std::vector<PolarizabilityColumn> columns_;
    engine::MemoryHold held_;  // the columns, on the memory book
    int member_ = 0;
    std::vector<PolarizabilityColumn> symmetrised_;
};

// The plane wave exp(i(q+G)r) of amplitude 1 as a first-order potential on
// the geometry (its scheme the band response's): coefficient 1 at wave
// `iplz` of the interstitial list (index from 0); inside each sphere the
// wave's own components f_lm(r) = 4 pi j_l(kr) conj(Y_lm(k)) e^{ik.tau},
// continuous with the interstitial wave at the boundary; and the product of
// the interstitial part with the step function.  qg = q + G, units 2 pi / a.
lrt_chi::ResponsePair plane_wave_potential(const lrt_scf::ResponseGeometry& geo, const lrt_scf::StepInputs& step,
                                           const lattice::Vec3& qg, int iplz);

}  // namespace bandmode
