/*
 * Supplies the real-space pieces of the dynamical matrix, building a fresh step on each call. The
 * returned function asks its callbacks for the response work, the ground-state arrays and q only
 * when it is called, copies the exchange-correlation inputs into shared storage and returns the
 * pieces of a step wired to them. That step points into the storage and into the run's arrays, so
 * both have to stay in place while it is kept.
 */
#include "phononmode/dynmat_real_space_source.h"

#include "engine/run_stop.h"
#include "lrt_scf/xc_response.h"

#include <memory>
#include <utility>

namespace phononmode {

// The density, moments and potentials are passed as addresses into a, not copied, so the view
// holds only while a stays alive and unmoved.
phonon_ptb::GroundStateView dynmat_ground_view(const bandmode::IterationArrays& a, engine::MemoryBook* book) {
    phonon_ptb::GroundStateView g;
    g.layout = &a.layout;
    g.comps = &a.comps;
    g.meshes = a.density_file.meshes;
    g.ZNUC = a.moment_inputs.ZNUC;
    g.SMT = a.moment_inputs.SMT;
    g.rho = &a.rho;
    g.moments = &a.moments;
    g.potential = &a.potential;
    g.zero = a.zero;
    g.hartree = &a.full_pot.hartree;
    g.sphere_xc = &a.full_pot.sphere_xc;
    g.plane_wave_xc = &a.full_pot.plane_wave_xc;
    g.book = book;
    return g;
}

namespace {

// What the step of one iteration points at besides the run's arrays: the
// exchange-correlation inputs of the response work, copied as DelPot had
// them.
struct IterationStep {
    std::vector<int> task;
    lrt_scf::SphereXcInputs sphere_xc;
    lrt_scf::PlaneWaveXcInputs plane_xc;
    std::unique_ptr<phonon_ptb::DynMatStep> step;
};

}  // namespace

std::function<phonon_ptb::DynMatPieces()> dynmat_real_space_source(RealSpaceSourceInput in) {
    // std::function needs a copyable closure and the step sits in a unique_ptr, so the state is
    // shared; copies of the function reuse one step.
    auto held = std::make_shared<IterationStep>();
    // Has to come before the capture below moves in away.
    held->task = in.task;
    return [in = std::move(in), held]() -> phonon_ptb::DynMatPieces {
        bandmode::ResponseWork* work = in.response ? in.response() : nullptr;
        if (!work || !in.ground || !in.q)
            engine::TERMINATE("<BNDMAT>:: the real-space pieces were asked for before the response work of q was made.");
        const bandmode::IterationArrays& a = in.ground();
        // The last iteration's step goes first: its hold on the book ends.
        held->step.reset();
        held->sphere_xc = work->sphere_xc_inputs();
        held->plane_xc = work->plane_wave_xc_inputs();
        lrt_chi::DelPotState& delpot = work->potential_state();

        phonon_ptb::DynMatResponse r;
        r.FRCPUL = in.frcpul;
        r.q = in.q();
        r.TASK = held->task;
        r.plw = in.plw;
        r.spheres = &a.spheres;
        r.gnt = in.gnt;
        r.geo = &work->geometry();
        r.coulomb = &delpot.coulomb;
        r.spherical = &delpot.spherical;
        r.sphere_xc = &held->sphere_xc;
        r.plane_xc = &held->plane_xc;
        r.load = [work](int mu, int inuc, lrt_scf::FirstOrderFields& f) { work->first_order(mu, inuc, f); };
        held->step = std::make_unique<phonon_ptb::DynMatStep>(dynmat_ground_view(a, in.book), r);
        return held->step->pieces();
    };
}

}  // namespace phononmode
