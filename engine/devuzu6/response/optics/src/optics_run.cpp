/*
 * Runs the optics task from the Fermi level to the written file: it finds the bands that can take
 * part, adds up velocity matrices and pair weights point by point, averages the sums, and writes
 * them with the velocity tensor.
 */
#include "optics_tb/optics_run.h"

#include "optics/optics_task.h"

#include <algorithm>

namespace devuzu6 {

TbOpticsResult FTB_OPTRUN(const TbBandPass& pass, const TbIntegration& in, TbOpticsSettings s, double ef_start) {
    TbOpticsResult r;
    tetrahedra::BandWeights dos_weights;
    r.efermi = tb_fermi_level(ef_start, pass, in, dos_weights);

    const int nspin = pass.settings().nspin, nb = pass.n();
    optics::OpticsTask task;
    task.requested = true;
    // nomg is the last frequency index, not the count, since omega starts at 0.
    task.nomg = static_cast<int>(s.omega.size()) - 1;
    task.omg = s.omega;
    task.nspin = nspin;
    task.norbs = pass.settings().norbs;
    task.nbnd = nb;
    task.nkpt = pass.points(MESH_MAIN);
    task.chempot = r.efermi;
    task.cellvol = in.volume;
    // Pairs join a band with an occupied state at some point of the weight
    // mesh to one with an empty state: the others have no weight.
    task.itbot = nb + 1;
    // Starting values that any band found below or above the Fermi level replaces.
    task.ittop = 0;
    for (int ik = 1; ik <= pass.points(MESH_WEIGHT); ++ik)
        for (int b = 1; b <= nb; ++b)
            for (int sp = 1; sp <= nspin; ++sp) {
                const double e = pass.energy(nspin * (b - 1) + sp, ik, MESH_WEIGHT);
                // With band 1 full, band 2 crossing the level and band 3 empty, ittop and itbot
                // both become 2. An energy exactly at the level moves neither.
                if (e < r.efermi) task.ittop = std::max(task.ittop, b);
                if (e > r.efermi) task.itbot = std::min(task.itbot, b);
            }
    task.pairwgt.reset(nspin, nb, task.itbot, task.ittop, task.nomg);
    const optics::PairWeightMesh mesh(in.meshes, [&pass](int state, int point) { return pass.energy(state, point, MESH_WEIGHT); });

    r.sums.reset(s.omega);
    VelocityMatrices v;
    for (int ik = 1; ik <= pass.points(MESH_MAIN); ++ik) {
        OPT_FTBDHK(pass, ik, in.meshes.lattice_constant, v);
        OPT_BANDMAT(pass, ik, v);
        mesh.weights(task, ik, task.pairwgt);
        OPT_KSUM(v, task.pairwgt, dos_weights, ik, r.sums);
    }
    // Needs the finished sums of all points.
    OPT_FREQINT(s.rotations, in.volume, r.sums);

    tetrahedra::BandWeights velocity_weights;
    const bands::TtrvelResult vel = TTRVEL(r.efermi, 0, pass, in, velocity_weights);
    s.file.velocity = vel.vvt;
    s.file.alat = in.meshes.lattice_constant;
    s.file.volume = in.volume;
    WRIOPT(s.file, r.sums);
    return r;
}

}  // namespace devuzu6
