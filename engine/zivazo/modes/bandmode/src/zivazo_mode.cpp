#include "bandmode/zivazo_mode.h"

#include "bandmode/control_strings.h"
#include "bandmode/exd_driver.h"
#include "bandmode/ftb_loop.h"
#include "bandmode/loop_steps.h"
#include "bandmode/setup_density.h"
#include "bandmode/setup_lattice.h"
#include "bandmode/setup_model_input.h"
#include "bandmode/setup_structure_constants.h"
#include "engine/run_stop.h"
#include "hubfile/read_hub.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/step_gate.h"
#include "engine/setup_writes.h"
#include "scfsetup/atmfile.h"
#include "scfsetup/grpfile.h"
#include "scfsetup/near_translation.h"
#include "scfsetup/setup_inputs.h"
#include "settings/readini.h"
#include "structure/echo_str.h"
#include "structure/read_str.h"
#include "supercond/file_plan.h"
#include "supercond/linear_response_settings.h"
#include "supercond/response_frame.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bandmode {

namespace {

std::function<void(zivazo::RunState&, BandModeRun&)> missing_step(std::string_view name) {
    // Every step of the table is given its work below; this one stands for
    // a step the table gained without it.
    return [name](zivazo::RunState&, BandModeRun&) {
        engine::TERMINATE("internal error: band_setup_steps left the set-up step " + zivazo::trimmed(name) +
                          " without its work.");
    };
}

BandStorageInputs storage_inputs(const BandModeRun& d) {
    BandStorageInputs in;
    in.lmto = d.ini.lmto;
    in.lrt_scheme = d.ini.later.lrt_scheme;
    in.ndiv1 = d.ini.ndiv[0];
    in.ndiw1 = d.ini.weight_mesh[0];
    in.task_context = task_read_context(d.ini, d.str);
    // The storage check fills the file table before it asks for the scheme.
    in.hub_scheme = [&d] { return band_hub_scheme(d.files.path("hub"), d.ini.method); };
    return in;
}

void fill_heading(zivazo::RunState& run, const BandModeRun& d) {
    auto& h = run.heading;
    h.lattice_parameter = d.ini.par;
    h.b_over_a = d.str.btoa;
    h.c_over_a = d.str.ctoa;
    h.sorts.clear();
    for (const auto& s : d.ini.sorts) h.sorts.push_back({s.smts, {s.lmaxv, s.lmaxt, s.lmaxb}, s.lrtv != 0, s.name});
    h.xc_code = d.ini.lda;
    h.gradient_code = d.ini.gga;
    h.relativity_code = d.ini.norbs;
    h.spin_code = d.ini.nspin;
}

// ATMFILE, written only when RUNMODE asks for it.
void make_atm(zivazo::RunState&, BandModeRun& d) {
    const auto& ini = d.ini;
    const auto& str = d.str;
    scfsetup::AtmFileInput in;
    in.natom = ini.natom;
    in.nsort = ini.nsort;
    in.nspin = ini.nspin;
    in.norbs = ini.norbs;
    in.is = ini.is;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
            const auto at = static_cast<std::size_t>(k + 3 * c);  // column by column
            in.tran[at] = str.rbas[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
            in.gbas[at] = str.rlat[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
            in.strain[at] = str.strn[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
            in.strain_inv[at] = str.strninv[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
        }
    in.par = ini.par;
    in.btoa = str.btoa;
    in.ctoa = str.ctoa;
    for (const auto& v : str.basis) in.tau0.insert(in.tau0.end(), v.begin(), v.end());
    for (const auto& v : str.atpos) in.tau.insert(in.tau.end(), v.begin(), v.end());
    for (const auto& sort : ini.sorts) {
        in.znuc.push_back(sort.znuc);
        in.smts.push_back(sort.smts);
        in.axmag.insert(in.axmag.end(), sort.axmag.begin(), sort.axmag.end());
        in.namein.push_back(sort.name);
        in.lmaxb.push_back(sort.lmaxb);
    }
    in.nkap = ini.nkap.empty() ? 1 : ini.nkap[0];
    in.basat = [&ini](int l, int atom, int k) { return ini.orbitals.basatm(l, atom - 1, k - 1, 0) != 0; };
    in.mqn = [&ini](int l, int sort, int k) { return ini.valence.mqn(l, sort - 1, k - 1, 0); };
    scfsetup::MAKEATM(d.files.status("atm"), d.files.path("atm"), in);
}

std::vector<lattice::Vec3> positions(const zivazo::StructureRecord& str) {
    std::vector<lattice::Vec3> tau;
    for (const auto& p : str.atpos) tau.push_back({p[0], p[1], p[2]});
    return tau;
}

// The crystal group (or the one GRPFILE gives) and the Gaunt tables.
void make_grp(zivazo::RunState& run, BandModeRun& d) {
    scfsetup::GroupInput in = scfsetup::group_input(d.ini, d.str);
    in.memory = &run.files.memory;
    in.proper_products = d.proper_rotation_products;
    d.group = scfsetup::MAKEGRP(in);
    if (!d.group.folded) scfsetup::warn_tetrahedra_near_supercell(in, d.ini.par, d.ini.bzint);
    scfsetup::grpfile_step(d.files.status("grp"), d.files.path("grp"), d.group, in.is, in.tau);
    d.gaunt = scfsetup::MAKEGNT(in.lgnt, &run.files.memory);
}

// The harmonics each atom's expansions keep.
void make_sym(zivazo::RunState&, BandModeRun& d) {
    scfsetup::ComponentInput in;
    in.nspin = d.ini.nspin;
    in.norbs = d.ini.norbs;
    in.is = d.ini.is;
    for (const auto& s : d.ini.sorts) {
        in.lmaxv.push_back(s.lmaxv);
        in.lmaxt.push_back(s.lmaxt);
        in.name.push_back(s.name);
    }
    in.tau = positions(d.str);
    d.components = scfsetup::MAKESYM(in, d.group);
}

// Sphere radii and the radial meshes on them.
void make_smt(zivazo::RunState& run, BandModeRun& d) {
    auto& ini = d.ini;
    scfsetup::RadiiInput in;
    in.method = ini.method;
    in.nsort = ini.nsort;
    in.is = ini.is;
    for (const auto& s : ini.sorts) {
        in.znuc.push_back(s.znuc);
        in.name.push_back(s.name);
        in.smts.push_back(s.smts);
    }
    in.ovrl = ini.ovrl;
    in.par = ini.par;
    in.vcell = d.str.volume;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            in.tran[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                d.str.rbas[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
    in.tau = positions(d.str);
    in.den_prefix = run.files.DEN_PREFIX;
    in.ini_name = "INIFILE " + zivazo::trimmed(ini.ini_name);
    d.radii = scfsetup::MAKESMT(in);
    // The radii found are the run's from now on (and go back into INIFILE
    // where it asks for them).
    // The final report's heading was filled before the radii existed.
    for (std::size_t s = 0; s < ini.sorts.size(); ++s) {
        ini.sorts[s].smts = d.radii.SMT[s];
        ini.sorts[s].sasa = d.radii.SASA[s];
        if (s < run.heading.sorts.size()) run.heading.sorts[s].radius = d.radii.SMT[s];
    }
    d.meshes = scfsetup::RADMESH(ini, d.radii.SMT, d.radii.SASA);
}

lattice::Mat3 mat3(const std::array<std::array<double, 3>, 3>& m) {
    lattice::Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) out[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = m[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
    return out;
}

// The real-space mesh of the cell and which sphere each point lies in.
void make_fft(zivazo::RunState&, BandModeRun& d) {
    scfsetup::FftMeshInput in;
    in.method = d.ini.method;
    in.igga = d.ini.gga;
    in.par = d.ini.par;
    in.vcell = d.str.volume;
    in.tran = mat3(d.str.rbas);
    in.tau = positions(d.str);
    for (int a = 0; a < d.ini.natom; ++a) in.smt_of_atom.push_back(d.radii.SMT[static_cast<std::size_t>(d.ini.sort_of(a))]);
    in.nfft_setting = d.ini.nfft;
    d.fft = scfsetup::MAKEFFT(in);
}

// The plane waves of the interstitial (none unless the method is PLW).
void make_plw(zivazo::RunState& run, BandModeRun& d) {
    scfsetup::PlaneWaveInput in;
    in.method = d.ini.method;
    in.nfftg = d.fft.NFFTG;
    in.gbas = mat3(d.str.rlat);
    in.par = d.ini.par;
    in.istrn = d.str.istrn;
    in.strain = mat3(d.str.strn);
    in.strain_inv = mat3(d.str.strninv);
    d.plw = scfsetup::MAKEPLW(in, &run.files.memory);
    scfsetup::PLW2MSH(d.plw, &run.files.memory);
}

}  // namespace

void check_and_echo_settings(zivazo::RunState& run, zivazo::IniSettings& ini, const FermiWindow& window) {
    auto& orb = ini.orbitals;
    if (!orb.nbdim.empty()) {
        orb.nbmin[0] = window.nbfirst;
        orb.nbmax[0] = window.nblast;
        orb.nbwin[0] = window.nbcross;
    }
    zivazo::TESTINP(ini);
    zivazo::ECHO_INIFILE(run, ini);
}

SetupSteps band_setup_steps() {
    SetupSteps steps{{{"MakeATM", {}}, {"MakeGRP", {}}, {"MakeSYM", {}}, {"MakeSMT", {}}, {"MakeFFT", {}},
                      {"MakePLW", {}}, {"MakeSCF", {}}, {"MakeHAN", {}}, {"MakeTEI", {}}, {"MakeENV", {}},
                      {"MakeTTR", {}}, {"ReadHUB", {}}, {"ReadHOP", {}}, {"ReadPNT", {}}, {"MakeUPG", {}}}};
    for (auto& s : steps) s.work = missing_step(s.name);
    steps[0].work = make_atm;
    steps[1].work = make_grp;
    steps[2].work = make_sym;
    steps[3].work = make_smt;
    steps[4].work = make_fft;
    steps[5].work = make_plw;
    steps[6].work = make_starting_density;
    steps[7].work = make_hankel_cutoffs;
    steps[8].work = make_teilor_sphere;
    steps[9].work = make_clusters;
    steps[10].work = make_kmesh;
    steps[11].work = read_hub;
    steps[12].work = read_hop;
    steps[13].work = read_qpoints;
    steps[14].work = [](zivazo::RunState&, BandModeRun& d) { zivazo::UPDATEINI(d.ini); };
    return steps;
}

namespace {

// The overlap of the spheres alone (ovrmat = asas) drops the envelopes'
// interstitial integrals from the overlap matrix while the plane-wave
// Hamiltonian keeps them: the bands' norm and the total energy come out
// wrong with no sign of it in the loop (bcc iron: 0.64 Ry above the full
// overlap, and "Total energy convergence reached").  The pair is refused
// before any step; the response set-ups have stopped on it already with
// their own account.
void check_overlap_frame(const zivazo::RunState& run, const zivazo::IniSettings& ini) {
    if (ini.method != 2 || ini.ovrmat != 1) return;
    const std::string ini_file = "INIFILE " + zivazo::without_blanks(zivazo::file_name(run.project, "ini"));
    engine::stop_in("STORAGE", {ini_file + ", key ovrmat = asas with fulpot = PLW:",
                                "that overlap leaves the envelopes' interstitial terms out of the bands' norm while",
                                "the plane-wave Hamiltonian keeps them, so the bands and the total energy are wrong",
                                "(bcc iron: 0.64 Ry above ovrmat = auto, with a converged end). Set ovrmat = auto",
                                "(or leave the key out) with fulpot = PLW; ovrmat = asas goes with fulpot = ASA."});
}

}  // namespace

void SCF_SETUP(zivazo::RunState& run, BandModeRun& d, const SetupSteps& steps, const SetupInputPhase& phase) {
    if (phase.control_strings) phase.control_strings(run);
    else BND_CTRLINF(run.INPINFO, run.RUNMODE);
    zivazo::READINI(run, d.ini);
    zivazo::StructureFiles sf;
    sf.project = run.project;
    sf.INPINFO = run.INPINFO;
    sf.str_prefix = run.files.STR_PREFIX;
    zivazo::READSTR(sf, {d.ini.natom, d.ini.par}, d.str);
    if (phase.mode_file) {
        phase.mode_file(run, d);
    } else {
        // The band mode has no run task of its own.
        int run_task = supercond::TASK_NONE;
        supercond::READLRT(run, d.ini, run_task, d.lrt);
        if (d.lrt.scheme == supercond::LRT_LRTSCF) supercond::check_response_frame(run, d.ini);
    }
    check_overlap_frame(run, d.ini);

    const auto& orb = d.ini.orbitals;
    if (!orb.nbdim.empty())
        d.window = FermiWindow{orb.nbmin[0], orb.nbmax[0], orb.nbwin[0], orb.nbdim[0]};
    d.task.dirs = structure_lines(d.str);
    int lift = d.ini.lift;
    if (phase.storage) phase.storage(run, d, storage_inputs(d), lift);
    else BND_STORAGE(run, storage_inputs(d), d.window, d.task, lift, d.files);
    // The Response step of lrtscf screens the density with the band states
    // of the Bands step; under a DMFT scheme the DMFT step sums the bands
    // with the self-energy and the Response step would find no pass of
    // those states to work on: such a run stops here, before its first
    // iteration.
    if (d.lrt.scheme == supercond::LRT_LRTSCF && d.files.status("hub") != 0)
        supercond::refuse_dmft_scheme(d.files.path("hub"));
    // The susceptibility task under a DMFT scheme takes its chemical
    // potential and Fermi-surface sums from the lattice Green function the
    // DMFT step leaves on the band pass, at any run level.
    if (d.task.tasks.hiq != 0 && d.files.status("hub") != 0 &&
        band_hub_scheme(d.files.path("hub"), d.ini.method) > zivazo::hub::SCHEME_LDAU)
        d.dmft_zone_sums = true;
    // The settings keep their own copy of the run level, which the
    // cross-checks and the echo read.
    d.ini.lift = run.lift = lift;
    check_and_echo_settings(run, d.ini, d.window);
    std::vector<std::string> atom_sorts;
    for (int a = 0; a < d.ini.natom; ++a) atom_sorts.push_back(d.ini.sorts[static_cast<std::size_t>(d.ini.sort_of(a))].name);
    zivazo::ECHO_STRFILE(d.str, atom_sorts, run.print_unit());
    fill_heading(run, d);

    for (const auto& step : steps) {
        if (step.name.empty()) continue;
        if (phase.gated && !zivazo::STEP_GATE(run, step.name)) continue;
        zivazo::timed_step(run, step.name, [&] {
            if (step.work) step.work(run, d);
        });
    }
    // Every value of the settings files has passed its check: their
    // rewrites are written now, whatever the loops meet later.
    engine::commit_setup_writes();
}

void ZIVAZO_DRIVER(zivazo::RunState& run) {
    BandModeRun data;
    SCF_SETUP(run, data, band_setup_steps());
    switch (data.ini.method) {
        case 1:
        case 2:
            BND_LMTSCF(run, data.ini.niter1, band_loop_steps(run, data));
        case 3:
            EXD_DRIVER(run, data);
        case 4:
            BND_FTBSCF(run, data);
        default:
            return;  // no loop for this method: the run ends without the stop line
    }
}

}  // namespace bandmode
