/*
 * Drives the task frequency by frequency and interval by interval. Each interval refills the same
 * slot records, derives the weights from them and adds its energy integral to the tensor of its
 * frequency, which must therefore start at zero. Scaling follows once all intervals are summed.
 */
#include "odf/odf_task.h"

#include "engine/run_stop.h"

namespace devuzu6 {

std::vector<Tensor3> ODF_RUN(const OdfTaskInput& in) {
    if (!in.meshes || !in.slot_matrices || !in.velocity || in.omega.empty())
        engine::stop_in("ODF_FILES", {"The odf task was called without its meshes, k-matrices or velocities."});
    const int nk = in.meshes->coarse.points;
    std::vector<Tensor3> t(in.omega.size(), Tensor3{});
    OdfSlots slots(in.shape, nk, in.rows);
    VelocityMatrices v;
    for (int i = 0; i < static_cast<int>(in.omega.size()); ++i) {
        const OdfIntervals f = odf_intervals(in.omega, i, in.nenr);
        for (int n = 0; n < f.count; ++n) {
            for (int slot = 1; slot <= 2; ++slot) {
                const double z = slot == 1 ? f.z1(n) : f.z2(n);
                // Asked for once per slot energy, so all points of a slot share one self-energy
                // set.
                const auto matrices = in.slot_matrices(z);
                for (int k = 1; k <= nk; ++k) {
                    if (in.check_abort) in.check_abort();
                    slots.put(k, slot, matrices(k), z);
                }
            }
            // A tetrahedron mixes the poles of several points, so both slots must be filled at
            // every point before this call.
            const OdfWeights w = TTRGRF_ODF(*in.meshes, slots, cplx(f.omega_plus, 0.0), in.brd);
            for (int k = 1; k <= nk; ++k) {
                if (in.check_abort) in.check_abort();
                in.velocity(k, v);
                ODF_LOGINT(slots, k, w, slots.products(k, v), cplx(f.omega_plus, 0.0), f.start(n), f.delta, in.efermi,
                           t[static_cast<std::size_t>(i)]);
            }
        }
        ODF_SYMSCALE(t[static_cast<std::size_t>(i)], in.rotations, f.omega, in.volume);
    }
    return t;
}

}  // namespace devuzu6
