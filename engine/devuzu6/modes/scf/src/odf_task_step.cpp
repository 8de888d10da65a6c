/*
 * Runs the odf task: it gathers the input of ODF_RUN from the run settings, the hub state and the
 * pass source, then writes the resulting tensors with WRIODF. Rotations enter as nine-element l =
 * 1 blocks, one per group operation. The k-point matrices enter as a callback that builds the
 * self-energy for an energy z and returns a function giving the matrices of a k-point.
 */
#include "scf/odf_task_step.h"

#include "harmonics/lblock.h"
#include "scf/grf_task_settings.h"

#include <memory>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::vector<std::array<cplx, 9>> point_group_l1_blocks(const OlderBandRun& d) {
    std::vector<std::array<cplx, 9>> out;
    for (int g = 1; g <= d.group.group.NGRP; ++g) {
        const auto u = d.group.rot.u(d.group.group.irgrp(g));
        std::array<cplx, 9> D{};
        for (std::size_t i = 0; i < 9; ++i) D[i] = u[at(harmonics::lblock_offset(1)) + i];
        out.push_back(D);
    }
    return out;
}

void ODF_TASK_STEP(const OlderBandRun& d, const hub::OlderHubState& hs, const OdfPassSource& src) {
    const PassSettings& p = *src.pass.settings;
    OdfTaskInput in;
    in.shape = {p.nbas, p.nspin, p.norbs};
    in.meshes = src.meshes;
    const auto& mesh = d.task.optics.mesh;
    // mesh.n is the last index, so n = 4 takes five frequencies, fewer if omega is shorter; an
    // empty list becomes the single frequency 0.
    for (int f = 0; f <= mesh.n && f < static_cast<int>(mesh.omega.size()); ++f) in.omega.push_back(mesh.omega[at(f)]);
    if (in.omega.empty()) in.omega.push_back(0.0);
    in.nenr = d.odf_nenr;
    in.efermi = hs.dmft.efermi;
    in.brd = hs.dmft.brddmf;
    in.volume = d.str.volume;
    in.rotations = point_group_l1_blocks(d);
    for (int u = 1; u <= p.nspin; ++u) {
        std::vector<int>& rows = in.rows.rows.emplace_back();
        // Spin blocks follow each other: with nbas 3, spin 1 has rows 1 to 3 and spin 2 rows 4 to
        // 6.
        for (int r = 1; r <= p.nbas; ++r) rows.push_back(r + p.nbas * (u - 1));
    }
    const RealAxisSigma sigma = real_axis_sigma(p, hs);
    const FtbPassInput* pass = &src.pass;
    in.slot_matrices = [pass, &p, &sigma](double z) {
        // The builder keeps the slot's self-energy by reference.
        auto sg = std::make_shared<std::vector<impurity::AtomSlice>>(VUR_SIGINTP(p, sigma, z));
        auto build = pass_kpoint_matrices(*pass, *sg);
        // Holding sg in the returned function keeps the self-energy alive as long as build can be
        // called.
        return std::function<KPointMatrices(int)>([sg, build](int k) { return build(k, true); });
    };
    in.velocity = src.velocity;
    in.check_abort = src.pass.check_abort;
    const std::vector<Tensor3> t = ODF_RUN(in);
    OdfFileSettings f;
    f.file = d.files.path("odf");
    f.nenr = in.nenr;
    f.ndiv = d.kmesh.NDIV;
    f.ndiw = d.kmesh.NDIW;
    f.alat = src.alat;
    f.volume = d.str.volume;
    WRIODF(f, in.omega, t);
}

}  // namespace devuzu6
