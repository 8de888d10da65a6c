/*
 * Drives one optics calculation from band energies to OPTFILE. The constructor fixes the Fermi
 * level, DOS weights and band window that add_point relies on; add_point accumulates into the
 * sums, and finish turns them into the final tensors. FTB_OPTRUN supplies the tight-binding
 * matrices point by point.
 */
#include "optics_tb/optics_run.h"

#include "optics/optics_task.h"
#include "optics/pair_weights.h"

#include <algorithm>

namespace devuzu6 {

OpticsSumRun::OpticsSumRun(const OpticsBandSource& source, TbOpticsSettings settings, double ef_start)
    : source_(source), settings_(std::move(settings)), task_(std::make_unique<optics::OpticsTask>()) {
    const TbIntegration& in = *source_.integration;
    // Also fills dos_weights_, which add_point later uses for the intraband tensor.
    result_.efermi = fermi_level(ef_start, source_.electrons, in, source_.bands, dos_weights_, source_.memory);

    const int nspin = source_.nspin, nb = source_.bands.nband;
    optics::OpticsTask& task = *task_;
    task.requested = true;
    task.nomg = static_cast<int>(settings_.omega.size()) - 1;
    task.omg = settings_.omega;
    task.nspin = nspin;
    task.norbs = source_.norbs;
    task.nbnd = nb;
    task.nkpt = in.meshes.coarse.points;
    task.chempot = result_.efermi;
    task.cellvol = in.volume;
    // Pairs join a band with an occupied state at some point of the weight
    // mesh to one with an empty state: the others have no weight.
    const tetrahedra::BandTable ew = source_.bands.on_weights_mesh;
    // Both limits start outside the range 1..nb so that the first match replaces them. With band 1
    // partly filled and band 2 empty, itbot = ittop = 1; with band 1 full, itbot = 2 and ittop =
    // 1. A state exactly at the Fermi level moves neither limit.
    task.itbot = nb + 1;
    task.ittop = 0;
    for (int ik = 1; ik <= in.meshes.fine.points; ++ik)
        for (int b = 1; b <= nb; ++b)
            for (int sp = 1; sp <= nspin; ++sp) {
                const double e = ew(nspin * (b - 1) + sp, ik);
                if (e < result_.efermi) task.ittop = std::max(task.ittop, b);
                if (e > result_.efermi) task.itbot = std::min(task.itbot, b);
            }
    task.pairwgt.reset(nspin, nb, task.itbot, task.ittop, task.nomg);
    // The table is captured by value because mesh_ outlives the local ew.
    mesh_ = std::make_unique<optics::PairWeightMesh>(in.meshes, [ew](int state, int point) { return ew(state, point); });
    result_.sums.reset(settings_.omega);
}

// Defined here, where the types the header only forward-declares are complete, as unique_ptr needs
// to delete them.
OpticsSumRun::~OpticsSumRun() = default;

void OpticsSumRun::add_point(int ik, const VelocityMatrices& v) {
    // The one pairwgt buffer serves each point in turn, so it must be refilled before the k-sum
    // reads it.
    mesh_->weights(*task_, ik, task_->pairwgt);
    OPT_KSUM(v, task_->pairwgt, dos_weights_, ik, result_.sums);
}

TbOpticsResult OpticsSumRun::finish() {
    const TbIntegration& in = *source_.integration;
    // Averages and scales the sums in place, so a second finish would scale them again.
    OPT_FREQINT(settings_.rotations, in.volume, result_.sums);
    tetrahedra::BandWeights velocity_weights;
    const bands::TtrvelResult vel = TTRVEL(result_.efermi, 0, in, source_.bands, velocity_weights);
    settings_.file.velocity = vel.vvt;
    settings_.file.alat = in.meshes.lattice_constant;
    settings_.file.volume = in.volume;
    WRIOPT(settings_.file, result_.sums);
    return result_;
}

TbOpticsResult FTB_OPTRUN(const TbBandPass& pass, const TbIntegration& in, TbOpticsSettings s, double ef_start) {
    OpticsBandSource source;
    source.integration = &in;
    source.bands = integration_bands(pass, in);
    source.nspin = pass.settings().nspin;
    source.norbs = pass.settings().norbs;
    source.electrons = pass.model().fill;
    source.memory = pass.settings().memory;
    OpticsSumRun run(source, std::move(s), ef_start);
    VelocityMatrices v;
    for (int ik = 1; ik <= pass.points(MESH_MAIN); ++ik) {
        // Builds v in the orbital basis; OPT_BANDMAT then transforms the same v, so the order
        // matters.
        OPT_FTBDHK(pass, ik, in.meshes.lattice_constant, v);
        OPT_BANDMAT(pass, ik, v);
        run.add_point(ik, v);
    }
    return run.finish();
}

}  // namespace devuzu6
