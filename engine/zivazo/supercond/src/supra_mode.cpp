#include "supercond/supra_mode.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"
#include "scfsetup/setup_inputs.h"
#include "settings/readini.h"
#include "structure/read_str.h"
#include "supercond/mesh_interpolation.h"
#include "supercond/supra_settings.h"

namespace supercond {

namespace {

// The dynamical matrices of the irreducible coarse-mesh points, one PHNFILE
// each, spread over the k-mesh; a coarse mesh with more points than the
// k-mesh cannot be interpolated onto it.
void read_phonon_files(SupraRun& d) {
    const int nq = d.qpoints.ncpnt;
    if (d.kgrid == 0 && nq > d.kmesh.NKP(1)) engine::TERMINATE("<SUP_READDYN> K-GRID and coarse Q-GRID MISMATCH");
    const std::string& base = d.lrt.phnfile;
    std::vector<std::vector<std::complex<double>>> files;
    for (int iq = 1; iq <= nq; ++iq) {
        const std::string name = find_qpoint_file(base, iq, "PHNFILE", "<READDYN> :: IPNT>999999 NOT ASSUMED!");
        files.push_back(
            read_phonon_file(name, d.ini.natom, d.qpoints.cpnt[static_cast<std::size_t>(iq - 1)]).D);
    }
    d.rotations = pair_rotations(d.group.rot, d.group.group);
    d.dynmat = interpolate_pair_blocks(files, d.qpoints.cpnt, d.kmesh.XKP[0],
                                       coarse_grid(d.qpoints, d.str.rlat, d.str.kbas), d.rotations, d.ini.natom);
}

}  // namespace

void SUP_SETUP(zivazo::RunState& run, SupraRun& d) {
    SUP_CTRLINF(run.INPINFO, run.RUNMODE);
    zivazo::READINI(run, d.ini);
    zivazo::StructureFiles sf;
    sf.project = run.project;
    sf.INPINFO = run.INPINFO;
    sf.str_prefix = run.files.STR_PREFIX;
    zivazo::READSTR(sf, {d.ini.natom, d.ini.par}, d.str);
    READLRT(run, d.ini, d.run_task, d.lrt);
    // The fat-band task file is read with the k-mesh step, which this build
    // does not hold yet; asking for FATFILE stops there.
    d.level = SUP_STORAGE(run, d.files, {});
    d.ini.lift = run.lift = d.level;

    d.group = scfsetup::MAKEGRP(scfsetup::group_input(d.ini, d.str));
    d.kmesh_ops = kmesh::group_ops(d.group.rot, d.group.group);

    // PNTFILE comes before the k-mesh: its mesh is checked against the
    // settings' divisions over the reciprocal cell.
    zivazo::PntContext ctx;
    ctx.inpinfo = run.INPINFO;
    ctx.runmode = run.RUNMODE;
    ctx.project = run.project;
    ctx.str = &d.str;
    ctx.ndiv = d.ini.ndiv;
    ctx.ksteps = kmesh::mesh_steps(d.str.kbas, d.ini.ndiv);
    ctx.kdual = kmesh::mesh_dual(ctx.ksteps);
    ctx.ops = &d.kmesh_ops;
    zivazo::READPNT(d.qpoints, ctx);

    SUP_READSUP(run, d.qpoints.nqdiv, d.ini, d.kgrid, d.sup);
    d.kmesh = kmesh::MAKETTR(scfsetup::kmesh_input(d.ini, d.str, d.group));
    read_phonon_files(d);
}

void SUPRA_DRIVER(zivazo::RunState& run) {
    SupraRun d;
    SUP_SETUP(run, d);
    engine::TERMINATE(
        "The supra set-up after the dynamical matrices (EPIFILE) is not available in this build.");
}

}  // namespace supercond
