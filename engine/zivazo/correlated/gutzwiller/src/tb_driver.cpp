#include "gutzwiller/tb_driver.h"

#include "dmft/green_bands.h"
#include "dmft/quasiparticle.h"
#include "dmft/step_support.h"
#include "dmft/weights_mesh_files.h"
#include "dmftmesh/tb_density_matrix.h"
#include "engine/run_stop.h"
#include "gutzwiller/band_levels.h"
#include "gutzwiller/impurity_step.h"
#include "gutzwiller/quasiparticle_bands.h"
#include "hubfile/hub_state.h"
#include "hubfile/write_hub.h"

namespace gutzwiller {

namespace {

// The weights times the band energies of every state the k-loop left.
double band_energy(const dmft::PassContext& c) {
    const auto& z = c.pass.z;
    const auto& s = c.pass.sums;
    double e = 0.0;
    for (int k = 1; k <= z.nkx; ++k)
        for (int t = 1; t <= z.nbd(); ++t) e += s.wocc(t, k) * s.ebndv(t, k);
    return e;
}

// The electron count the Gutzwiller loop's chemical-potential search holds.
// Near the Mott point the shell's charge hardly answers its multiplier: a
// count 1e-6 short of half filling moves the multiplier by 1e-5 Ry, the
// quasiparticle levels and the chemical potential follow together, and the
// kinetic term, taken about the chemical potential, moves Z = R^2 by 3 %
// at U/U_c = 0.99 (the cubic model on 12^3 points).  The multiplier
// searches themselves go to the GUZFILE tolerance; the count has to be
// held as closely.
constexpr double kCountTolerance = 1.0e-10;

void write_sets(const dmft::PassContext& c, std::initializer_list<int> kinds) {
    for (int kind : kinds) zivazo::hub::HUB_WRIREP(engine::output(), kind, c.run, c.hub);
}

}  // namespace

namespace {

// One procedure for both loops: the tight-binding post pass fills the
// density matrix, the LMTO loop's fills the band sums through the step's
// hooks.
void gutzwiller_step(dmft::DmftStep& st, GuzMixer& mixer) {
    auto& c = st.pass;
    auto& hub = c.hub;
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_GUZ) return;
    dmft::refuse_missing(st, false);
    dmft::set_band_window(c);
    dmft::VUR_ALLOCATE(c, 'A');
    dmft::weights_mesh_energies(c, st.weights_files ? *st.weights_files : dmft::WeightsMeshFiles{});
    dmft::bind_lattice_sums(c);
    dmft::VUR_SCRFTB(c);
    const int nw = c.pass.z.nw;
    if (hub.mesh.kguz == 0) hub.mesh.eguz = hub.mesh.chem;
    GuzKRecords records;
    records.open(c);
    // The band pass does not change in the loop: its levels, which the
    // records' cross terms take, are summed once.
    const dmft::LevelMoments band_levels = GUZ_BANDLEV(c, st.local.symmetrise);
    int converged = 0;
    std::map<std::pair<int, int>, double> start_kinetic;
    for (int it = 1; it <= hub.iter.ndit; ++it) {
        dmft::iteration_line(it);
        mixer.solver_failed = false;
        MIXGUZ(hub, c.run, mixer, it, converged, 0, c.check_abort, c.memory);
        dmft::VUR_LMTMAS(c, &band_levels);
        for (int k = 1; k <= c.pass.z.nkx; ++k) {
            dmft::VUR_GETKMAT(c, k, 0);
            dmft::VUR_GRFBND(c, k, 0, 0, dmft::characters_at(st, 0));
            GUZ_GETKMAT(c, k, records);
            dmft::characters(st, k, 0);
        }
        dmft::task_outputs(st);
        if (st.lift == 2) return dmft::end_early(st);
        dmft::search_chemical_potential(st, nw + 1, true, kCountTolerance);
        if (hub.mesh.kguz == 0) hub.mesh.eguz = hub.mesh.chem;
        dmft::k_sums(st, 0, 1);
        impurity::VUR_OCCMAT(st.local, c.pass.sums);
        write_sets(c, {1});
        impurity::VUR_GRFLEV(st.local, c.pass.sums, 0);
        write_sets(c, {6});
        const auto& sums = c.pass.sums;
        GUZ_LOCMAT(c, records, [&sums](int e, int k) { return sums.wocc(e, k); }, st.local.symmetrise);
        GuzStep step{hub, c.run, band_energy(c), &st.local.side.kept, c.check_abort, nullptr, &start_kinetic};
        const GuzStepResult r = VUR_IMPGUZ(step);
        mixer.solver_failed = r.solver_failed;
        write_sets(c, {2, 3, 8});
        MIXGUZ(hub, c.run, mixer, it, converged, 1, c.check_abort, c.memory);
        if (st.update_hub) st.update_hub();
        if (converged == 1) break;
    }
    // The quasiparticle bands of the final matrices into the density matrix
    // or the band sums.
    dmft::VUR_SCRFTB(c);
    if (st.tb_density) st.tb_density->clear();
    if (st.post.begin) st.post.begin();
    if (st.states.bound()) st.states.begin();
    dmft::VUR_LMTMAS(c);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        if (st.post.point) st.post.point(k);
        if (st.states.bound()) st.states.point(k);
        GUZ_GETKVEC(c, k);
        GUZ_GRFBND(c, k);
        dmft::add_density(st, k, 0);
        if (st.post.slot) st.post.slot(k, 0);
        if (st.states.bound()) st.states.write(k, 0);
    }
    if (st.states.bound()) st.states.end();
    if (st.post.end) st.post.end();
    if (st.tb_density) {
        dmft::VUR_FTBPRT(st);
        if (st.update_hub) st.update_hub();
    }
    records.remove();
    dmft::end_step(st);
    st.limit_reached = st.limit_reached || mixer.limit_reached;
}

}  // namespace

void VUR_FTBGUZ(dmft::DmftStep& st, GuzMixer& mixer) { gutzwiller_step(st, mixer); }
void VUR_LMTGUZ(dmft::DmftStep& st, GuzMixer& mixer) { gutzwiller_step(st, mixer); }

}  // namespace gutzwiller
