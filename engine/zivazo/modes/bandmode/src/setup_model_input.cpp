#include "bandmode/setup_model_input.h"

#include "engine/run_stop.h"
#include "hubfile/read_hub.h"
#include "hubfile/write_hub.h"
#include "keyinput/records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

zivazo::hub::Axis axis(const zivazo::Vec3& v) { return {v[0], v[1], v[2]}; }

}  // namespace

int band_hub_scheme(const std::string& hubfile, int method) {
    const int scheme = zivazo::hub::GET_HUBSCHEME(hubfile);
    static constexpr std::array<const char*, 7> kWords{"lda", "lda+c", "lda+u", "lda+ima", "lda+rat", "lda+rea", "lda+guz"};
    // The static schemes need only the band loop.  The DMFT schemes ima, rat,
    // rea and guz run in the DMFT step of the tight-binding loop and in that
    // of the LMTO loop, with the atomic-sphere and the plane-wave method
    // (which adds the interstitial band sums).  The exact-diagonalisation
    // step (method imp) solves the impurity model of every DMFT scheme once;
    // under the Gutzwiller scheme its shells have no solver there, and the
    // step hands their matrices on to HUBFILE as they are.
    const bool guz = scheme == zivazo::hub::SCHEME_GUZ;
    const bool dmft = (method == 3 || method == 4 || method == 1 || method == 2) && (zivazo::hub::dmft_scheme(scheme) || guz);
    const bool static_scheme = scheme == zivazo::hub::SCHEME_LDA || scheme == zivazo::hub::SCHEME_LDAC ||
                               scheme == zivazo::hub::SCHEME_LDAU;
    // The settings reader refuses a method word outside asa, plw, imp, ftb.
    if (!static_scheme && !dmft)
        engine::TERMINATE(std::string("internal error: band_hub_scheme: the correlated-electron scheme ") +
                          kWords.at(at(scheme)) + " of HUBFILE with method code " + std::to_string(method) + ".");
    return scheme;
}

void read_hub(zivazo::RunState& run, BandModeRun& d) {
    const auto& ini = d.ini;
    auto& in = d.hub_in;
    hub_inputs_from_ini(ini, in);
    in.chem = ini.chem;
    in.kfrm = ini.kfrm;
    in.fill = ini.fill;
    in.method = ini.method;
    in.run_mode = run.MODE_CODE;
    // The real-axis mesh of a transport run is the transport mesh: its
    // points 0..n, without the spare slot that the task mesh carries.
    in.tra = d.task.tasks.tra != 0;
    if (in.tra) {
        const auto& mesh = d.task.transport.mesh;
        const std::size_t points = at(std::max(mesh.n + 1, 0));
        if (points > mesh.omega.size())
            engine::TERMINATE("internal error: read_hub was given a transport mesh of " + std::to_string(mesh.n + 1) +
                              " points that holds " + std::to_string(mesh.omega.size()) + ".");
        in.tra_grid.assign(mesh.omega.begin(), mesh.omega.begin() + static_cast<std::ptrdiff_t>(points));
    }
    in.hubfile_status = d.files.status("hub");
    in.hbrfile_status = d.files.status("hbr") == 2 ? 2 : 0;
    in.hubfile = d.files.path("hub");
    in.hbrfile = d.files.path("hbr");
    in.scratch_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr54");
    in.scratch_names = &run.scratch;
    in.memory = &run.files.memory;
    in.band_orbitals = &d.ini.orbitals;
    in.nkap = ini.nkap.empty() ? 1 : ini.nkap[0];

    auto& k = d.hub_kspace;
    if (!d.kmesh.XKP.empty())
        for (const auto& p : d.kmesh.XKP[0]) k.kpoints.push_back(axis(p));
    for (int i = 0; i < 3; ++i) {
        k.b[at(i)] = axis(d.str.rlat[at(i)]);
        k.bzvec[at(i)] = axis(d.str.kbas[at(i)]);
    }
    k.rotation = &d.group.rot;
    k.group = &d.group.group;
    k.scratch_dir = run.files.SCRATCH_DIR;
    k.project = zivazo::case_name(run.project);
    in.kspace = &k;

    zivazo::hub::HUB_READHUB(in, d.hub);
    if (in.hubfile_status > 0) zivazo::hub::HUB_ECHOHUB(in, d.hub);
    // The scheme the loops' steps and the band pass follow.
    d.ini.later.hub_scheme = d.hub.ctrl.scheme;
}

void read_hop(zivazo::RunState&, BandModeRun& d) {
    zivazo::HopContext ctx;
    ctx.in_use = d.files.status("hop") != 0;
    ctx.path = d.files.path("hop");
    ctx.nenvmax = d.env.NENVMAX;
    ctx.clusters = &d.env;
    const auto& group = d.group.group;
    for (int g = 1; g <= group.NGRP; ++g) {
        std::vector<int> images;
        for (int a = 1; a <= d.ini.natom; ++a) images.push_back(group.ipatom(a, g));
        ctx.igatom.push_back(std::move(images));
        ctx.rotation.push_back(group.irgrp(g));
    }
    ctx.rotations = &d.group.rot;
    ctx.btoa = d.str.btoa;
    ctx.ctoa = d.str.ctoa;
    zivazo::HOP_READHOP(d.hop, d.ini, ctx);
}

}  // namespace bandmode
