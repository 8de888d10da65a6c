#include "tetra/complex_resolvent_older.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

bool on_value(cplx z, cplx value) {
    return std::fabs((z - value).real()) < 1e-16 && std::fabs((z - value).imag()) < 1e-16;
}

std::string pair_of_fields(cplx v) { return kernels::format_F(v.real(), 16, 8) + kernels::format_F(v.imag(), 16, 8); }

}  // namespace

void TTR_CRESWGT(const CornerBlockC& e, double share, cplx z, CornerBlockC& weights, CornerBlockC& derivatives,
                 int mode) {
    weights = {0.0, 0.0, 0.0, 0.0};
    derivatives = {0.0, 0.0, 0.0, 0.0};
    if (mode != 0 && mode != 1) {
        // Only the four-equal case has weights that do not depend on the mode.
        if (tetrahedra::resolvent_equal_pairs(e) == 6)
            tetrahedra::TTR_CRESWGT(e, share, z, weights, derivatives, 0, kOlderResolventRules);
        return;
    }
    // The shared kernel takes the confluent differences of nearly coinciding
    // corners itself.
    const auto found = tetrahedra::TTR_CRESWGT(e, share, z, weights, derivatives, mode, kOlderResolventRules);
    if (found.hit == tetrahedra::RepeatedHit::none) return;
    if (found.equal_pairs == 2) {
        const bool first = found.hit == tetrahedra::RepeatedHit::first;
        if (mode == 1) engine::TERMINATE(first ? "MCTTRINT5_DEK22IDN, ERROR1" : "MCTTRINT5_DEK22IDN, ERROR2");
        engine::TERMINATE(first ? "MCTTRINT5_AEK22IDN, ERROR1" : "MCTTRINT5_AEK22IDN, ERROR2");
    }
    if (mode == 1) engine::TERMINATE("MCTTRINT5_DEK3IDN, ERROR1");
    // The three lines name the value and the energy; the run then ends in
    // the orderly stop like every other fatal condition.
    engine::write_line(" Error in subroutine ek3idn:");
    engine::write_line(" Eigenvalue at corner 3  " + pair_of_fields(found.value));
    engine::write_line(" is equal energy value z " + pair_of_fields(z));
    engine::TERMINATE("Error in subroutine ek3idn");
}

void TTR_CRESD22(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw) {
    if (on_value(z, ep[1])) engine::TERMINATE("MCTTRINT5_DEK22IDN, ERROR1");
    if (on_value(z, ep[2])) engine::TERMINATE("MCTTRINT5_DEK22IDN, ERROR2");
    tetrahedra::TTR_CRESD22(z, ep, w, dw, kOlderResolventRules);
}

void TTR_CRESD3(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw) {
    if (on_value(z, ep[2])) engine::TERMINATE("MCTTRINT5_DEK3IDN, ERROR1");
    tetrahedra::TTR_CRESD3(z, ep, w, dw, kOlderResolventRules);
}

}  // namespace devuzu6
