#include "supercond/supra_mode.h"

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"
#include "scfsetup/setup_inputs.h"
#include "settings/readini.h"
#include "structure/read_str.h"
#include "taskfiles/task_readers.h"
#include "supercond/mesh_interpolation.h"
#include "supercond/supra_settings.h"
#include "supercond/supra_steps.h"
#include "engine/setup_writes.h"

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
        PhononFileData file = read_phonon_file(name, d.ini.natom, d.qpoints.cpnt[static_cast<std::size_t>(iq - 1)]);
        if (file.q_mismatch) d.mismatched_files.push_back(name);
        files.push_back(std::move(file.D));
    }
    d.rotations = pair_rotations(d.group.rot, d.group.group);
    d.dynmat = interpolate_pair_blocks(files, d.qpoints.cpnt, d.kmesh.XKP[0],
                                       pnt_grid(d.qpoints, PntMesh::coarse, d.str.rlat, d.str.kbas), d.rotations, d.ini.natom);
}

// The coupling and transport data of every point of PNTFILE's list, one
// EPIFILE each.  Those points are the q-mesh that SUPFILE made the k-mesh,
// so each k-point is located on that mesh, whose tables number the files;
// the coarse mesh of the dynamical matrices would pick the files of other
// q-points wherever it is coarser.
void read_coupling_files(SupraRun& d) {
    const int nqe = d.qpoints.nqpnt, nk = d.kmesh.NKP(1);
    if (d.kgrid == 0 && nqe != nk) engine::TERMINATE("<SUP_READEPI> K-GRID and Q-GRID MISMATCH");
    const auto& kpoints = d.kmesh.XKP[0];
    std::vector<CouplingFileData> files;
    for (int iq = 1; iq <= nqe; ++iq) {
        const auto i = static_cast<std::size_t>(iq - 1);
        const std::string name = find_qpoint_file(d.lrt.epifile, iq, "EPIFILE", "<READEPI> :: IPNT>999999 NOT ASSUMED!");
        const Vec3d kpoint = i < kpoints.size() ? kpoints[i] : Vec3d{};
        files.push_back(read_coupling_file(name, d.ini.natom, d.lrt.lwave, d.kgrid != 2 && i < kpoints.size(), kpoint,
                                           d.qpoints.qpnt[i]));
        if (files.back().q_mismatch) d.mismatched_files.push_back(name);
    }
    if (!files.empty()) {
        // the Fermi-level values of the last file replace SUPFILE's
        d.sup.dos = files.back().dos;
        d.sup.vel = files.back().vel;
        d.harmnorm = files.back().weights;
    }
    d.harmonics = harmonic_rotations(d.group.rot, d.group.group, d.lrt.lwave, d.lrt.tbharm);
    auto r = interpolate_coupling(files, d.qpoints.qpnt, kpoints, pnt_grid(d.qpoints, PntMesh::fine, d.str.rlat, d.str.kbas),
                                  d.rotations, d.harmonics, d.ini.natom, d.lrt.lwave);
    d.coupling = std::move(r.W);
    d.transport = std::move(r.T);
}

// What the steps take from the set-up.
SupraState supra_state(const SupraRun& d) {
    SupraState st;
    st.natom = d.ini.natom;
    st.level = d.level;
    st.mismatched_files = d.mismatched_files;
    st.files = d.files;
    st.sup = d.sup;
    st.mesh.grid.div = d.kmesh.NDIV;
    st.mesh.grid.map = d.kmesh.IKV.v;
    st.mesh.grid.points = d.kmesh.NKP(1);
    st.mesh.grid.step = d.kmesh.DKV;
    st.mesh.corners = d.kmesh.ITETV;
    st.mesh.bzint = d.ini.bzint;
    st.qpoint = d.kmesh.XKP[0];
    st.weight = d.kmesh.WKP[0];
    st.D = d.dynmat;
    for (const auto& g : d.rotations) st.group.push_back({g.W, g.atom});
    st.sorts.is = d.ini.is;
    for (const auto& sort : d.ini.sorts) st.sorts.names.push_back(sort.name);
    auto& c = st.coupling;
    c.L = d.lrt.lwave;
    for (const int is : d.ini.is) c.mass.push_back(d.ini.sorts[static_cast<std::size_t>(is - 1)].amas);
    c.sort = d.ini.is;
    c.sort_names = st.sorts.names;
    c.weight = st.weight;
    c.qpoint = st.qpoint;
    c.W = d.coupling;
    c.harmnorm = d.harmnorm;
    c.ct = d.harmonics;
    auto& t = st.transport;
    t.mass = c.mass;
    t.weight = st.weight;
    t.qpoint = st.qpoint;
    t.T = d.transport;
    st.volume = d.str.volume;
    st.cell.div = d.kmesh.NDIV;
    st.cell.dual = d.kmesh.DKVINV;
    st.cell.point = d.kmesh.IKV.v;
    st.cell.operation = d.kmesh.IOPV.v;
    st.cell.cell = d.str.kbas;
    st.cell.transform = d.str.strn;
    st.cell.btoa = d.str.btoa;
    st.cell.ctoa = d.str.ctoa;
    st.fat.task = d.fat_task;
    st.fat.ndiv = d.kmesh.NDIV;
    st.fat.ndiw = d.kmesh.NDIW;
    st.fat.strain = d.str.strn;
    st.fat.btoa = d.str.btoa;
    st.fat.ctoa = d.str.ctoa;
    st.fat.nsort = d.ini.nsort;
    return st;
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
    // FATFILE's task part (k-grid kind, window, cube, lines, points) is read
    // here, with the run's meshes and the structure's lines as defaults.
    d.fat_task.ndiv = d.ini.ndiv;
    d.fat_task.ndiw = d.ini.weight_mesh;
    d.fat_task.ndivdir = d.ini.ndivdir;
    d.fat_task.dirs = scfsetup::structure_lines(d.str);
    d.level = SUP_STORAGE(run, d.files, [&](const std::string& path) {
        taskfiles::SUP_GETFAT(path, scfsetup::task_read_context(d.ini, d.str), d.fat_task);
    });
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
    read_coupling_files(d);
}

void SUPRA_DRIVER(zivazo::RunState& run) {
    SupraRun d;
    SUP_SETUP(run, d);
    // The settings files' values have passed their checks: their rewrites
    // are written now.
    engine::commit_setup_writes();
    const SupraState st = supra_state(d);
    SupraWriterUnits units;
    SUPRA_STEPS(run, st, units);
}

}  // namespace supercond
