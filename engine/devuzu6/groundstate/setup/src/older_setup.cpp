/*
 * Builds the list of set-up steps by taking the newer engine's list and replacing the work of
 * positions 10 to 13, while names, order and the remaining steps stay as delivered. The steps
 * communicate through the run state and the band-mode record, so order matters: the mesh divisions
 * settled at position 10 are read again at 13. Data that only the older loops need goes to the
 * caller's record.
 */
#include "setup/older_setup.h"

#include "bandmode/setup_model_input.h"
#include "setup/band_pass_hub.h"

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kmesh/makettr.h"
#include "hubinput/older_hubfile.h"
#include "tbinput/older_pntfile.h"

#include <string>

namespace devuzu6 {

namespace {

void refuse_below_one(const std::array<int, 3>& n, std::string_view key) {
    if (n[0] >= 1 && n[1] >= 1 && n[2] >= 1) return;
    const std::string what = "Division " + std::string(key) + " = " + engine::mesh_text(n);
    engine::stop_in("MAKETTR", {what, "of a k-mesh read from INIFILE is below 1.",
                                "Every division must be at least 1; correct INIFILE."});
}

}  // namespace

void older_kmesh_divisions(zivazo::IniSettings& ini, const zivazo::StructureRecord& str) {
    // Automatic divisions replace all three meshes, whatever the other two held: a semicore mesh
    // of 7 7 7 becomes 1 1 1.
    if (ini.ndiv[0] + ini.ndiv[1] + ini.ndiv[2] == 0) {
        // A missing first window entry counts as 0, which changes the mesh: a unit cube gets 6 6 6
        // with 1 and 4 4 4 with 0.
        const int natef = ini.orbitals.nbwin.empty() ? 0 : ini.orbitals.nbwin[0];
        ini.ndiv = ini.weight_mesh = kmesh::automatic_divisions(str.kbas, natef);
        ini.semicore_mesh = {1, 1, 1};
        return;
    }
    // Divisions such as 0 8 8 do not count as automatic and are refused here. The first failing
    // mesh in this order is the one named.
    refuse_below_one(ini.ndiv, "ndiv(:)");
    refuse_below_one(ini.semicore_mesh, "ndic(:)");
    refuse_below_one(ini.weight_mesh, "ndiw(:)");
}

// The steps hold the pointer itself, so the record must outlive them. With null, ReadHUB and
// ReadHOP read into a local record dropped when the step ends, but their changes to the run data
// remain.
bandmode::SetupSteps older_setup_steps(OlderInputData* keep) {
    bandmode::SetupSteps steps = bandmode::band_setup_steps();
    auto& ttr = steps[10];
    // The closure takes its own copy of the newer work before the assignment replaces it; a
    // reference would make the step call itself. The divisions must be settled before that work
    // uses them.
    ttr.work = [newer = ttr.work](zivazo::RunState& run, bandmode::BandModeRun& d) {
        older_kmesh_divisions(d.ini, d.str);
        newer(run, d);
    };
    steps[11].work = [keep](zivazo::RunState& run, bandmode::BandModeRun& d) {
        OlderInputData local;
        OlderInputData& kept = keep != nullptr ? *keep : local;
        // Emptied before filling, because the mesh points below are appended and a repeated step
        // would otherwise list them twice.
        hub::OlderHubInputs& in = kept.hub_in;
        in = {};
        bandmode::hub_inputs_from_ini(d.ini, in);
        in.efermi = d.ini.chem;
        in.hub_flag = d.files.status("hub");
        in.hbr_flag = d.files.status("hbr") == 2 ? 2 : 0;
        in.hubfile = d.files.path("hub");
        in.hbrfile = d.files.path("hbr");
        in.memory = &run.files.memory;
        // lda+sgm without section sgmp takes its real frequencies from the
        // Green-function task's energy mesh (GRFFILE, points 0..n), or else
        // from the odf task's frequency mesh (ODFFILE, points 0..n).
        in.grf = d.task.tasks.grf != 0;
        // A mesh with n = 2 and four stored energies hands over the first three; the size test
        // ends the loop early when fewer are stored.
        const auto& grf = d.task.green.mesh;
        if (in.grf)
            for (int i = 0; i <= grf.n && i < static_cast<int>(grf.omega.size()); ++i)
                in.grf_energies.push_back(grf.omega[static_cast<std::size_t>(i)]);
        in.odf = d.files.status("odf") != 0;
        const auto& odf = d.task.optics.mesh;
        if (in.odf)
            for (int i = 0; i <= odf.n && i < static_cast<int>(odf.omega.size()); ++i)
                in.odf_frequencies.push_back(odf.omega[static_cast<std::size_t>(i)]);
        hub::OlderHubState& st = kept.hub;
        hub::READHUB(in, st);
        hub::HUB_ECHOHUB(in, st, [&run](std::string_view line) { zivazo::print_line(run, line); });
        // The static schemes run on the newer engine's LDA+U, which takes
        // the shells in its own tables; the older listings and the result
        // file stay the older reader's (the newer writers see no HUBFILE).
        // The band pass of a DMFT scheme is the plain one: its drivers stop
        // the run at their own step.
        d.hub = {};
        d.hub_in = {};
        // Plain LDA is set first so that the early return leaves the band pass without a Hubbard
        // scheme; the static schemes overwrite it below.
        d.ini.later.hub_scheme = hub::SCHEME_LDA;
        if (!older_static_scheme(st.ctrl.scheme)) return;
        // Filled before the hand-over, which sizes its tables from the lmax, atom, spin and
        // orbital-block counts found here.
        bandmode::hub_inputs_from_ini(d.ini, d.hub_in);
        d.hub_in.chem = d.ini.chem;
        d.hub_in.memory = &run.files.memory;
        band_pass_hub(in, st, d.hub_in, d.hub);
        d.ini.later.hub_scheme = st.ctrl.scheme;
        d.hubbard_energy_exponent_form = true;
    };
    steps[12].work = [keep](zivazo::RunState& run, bandmode::BandModeRun& d) {
        OlderInputData local;
        OlderInputData& kept = keep != nullptr ? *keep : local;
        OlderHopContext ctx;
        ctx.in_use = d.files.status("hop") != 0;
        ctx.path = d.files.path("hop");
        ctx.clusters = &d.env;
        const auto& group = d.group.group;
        // One entry per group operation, in order: igatom[g-1][a-1] is the atom that operation g
        // maps atom a to, and rotation[g-1] is its rotation number.
        for (int g = 1; g <= group.NGRP; ++g) {
            std::vector<int> images;
            for (int a = 1; a <= d.ini.natom; ++a) images.push_back(group.ipatom(a, g));
            ctx.igatom.push_back(std::move(images));
            ctx.rotation.push_back(group.irgrp(g));
        }
        ctx.rotations = &d.group.rot;
        ctx.btoa = d.str.btoa;
        ctx.ctoa = d.str.ctoa;
        ctx.print = [](std::string_view line) { engine::write_line(line); };
        ctx.memory = &run.files.memory;
        older_READHOP(kept.hop, d.ini, ctx);
        // The electron count from the settings is replaced only when a model was actually read.
        if (kept.hop.read) d.ini.fill = kept.hop.fill;
    };
    steps[13].work = [](zivazo::RunState& run, bandmode::BandModeRun& d) {
        OlderPntContext ctx;
        ctx.inpinfo = run.INPINFO;
        ctx.runmode = run.RUNMODE;
        ctx.path = d.files.path("pnt");
        ctx.str = &d.str;
        // These are the divisions left by the MakeTTR step, so automatic ones are already
        // resolved.
        ctx.ndiv = d.ini.ndiv;
        ctx.ops = &d.kmesh_ops;
        ctx.memory = &run.files.memory;
        older_READPNT(d.qpoints, ctx);
    };
    return steps;
}

}  // namespace devuzu6
