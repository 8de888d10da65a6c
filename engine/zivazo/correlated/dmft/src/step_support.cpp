/*
 * Supplies the building blocks of a DMFT iteration: the check of its inputs, the k sums, the
 * impurity side, the chemical potential search, the closing of an iteration and the task outputs.
 * They share one DmftStep. VUR_KSUMPREP readies a slot and VUR_TTRINT integrates it; the impurity
 * routines then take the results from s.pass.pass.sums together with s.local. The chemical
 * potential travels in hub.mesh.chem, which the search writes and k_sums reads. So k_sums must
 * come before local_side, and end_early or end_step comes last.
 */
#include "dmft/step_support.h"

#include "dmft/green_ksum.h"
#include "dmft/occupation_weights.h"
#include "dmftmesh/tb_density_matrix.h"
#include "dmft/task_outputs.h"
#include "dmft/weights_mesh_files.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "hubfile/write_hub.h"
#include "kernels/fortran_format.h"
#include "tetrahedra/fermi_search.h"

#include <string>

namespace dmft {

namespace {

std::string scheme_name(const zivazo::hub::HubState& hub) {
    return hub.ctrl.scheme == zivazo::hub::SCHEME_RAT ? "rat-dmft" : hub.ctrl.scheme == zivazo::hub::SCHEME_GUZ ? "guz-dmft" : "DMFT";
}

}  // namespace

// poles_file is true for schemes that can take their poles from POLFILE and false for the static
// ones, which look to QUPFILE instead. Each test stops the run with its own message. The tests on
// files and states belong at the start, since the helpers below return quietly when s.files is
// null and a missing output would go unnoticed.
void refuse_missing(const DmftStep& s, bool poles_file) {
    const auto& t = s.tasks;
    const auto& hub = s.pass.hub;
    if ((t.fat || t.dos || t.frs) && !s.files)
        engine::TERMINATE("internal error: refuse_missing: the DMFT pass was given no task files (DmftStep::files) "
                          "for its fat-band, density-of-states and Fermi-surface outputs.");
    if (s.files && s.files->forms_characters() && s.pass.method != METHOD_FTB && !s.files->open_coefficients)
        engine::TERMINATE("internal error: refuse_missing: the DMFT pass was given no reader of the band-pass "
                          "coefficients (PassTaskFiles::open_coefficients) for the partial characters of its LMTO "
                          "bands (VUR_LMTFAT).");
    if (s.files && s.files->frs() && s.files->task->frsvec == 2 && s.files->spin.values.empty())
        engine::TERMINATE("internal error: refuse_missing: the DMFT pass was given no spin fields of its bands "
                          "(PassTaskFiles::spin) for FRSFILE (vecdata = spin).");
    // The kept eigenvector files (status 2) take the pass's states; a
    // scratch copy (status 1) stays the band pass's, in the layout the
    // tasks after the pass read.
    if ((t.psi == 2 || t.psk == 2) && !s.states.bound())
        engine::TERMINATE("internal error: refuse_missing: the DMFT pass was given no writer of the eigenvector files "
                          "(DmftStep::states) the run keeps.");
    const auto& b = s.pass.bands;
    // The static schemes' poles are the quasiparticle bands of their own
    // pass: a POLFILE would be read and ignored.
    if (!poles_file && t.pol == 2)
        engine::TERMINATE("The " + scheme_name(hub) + " scheme reads no POLFILE (section file of a task file or IHIFILE: polfile): its "
                          "k-sums take the quasiparticle bands of its own pass, and QUPFILE on a finer weights mesh. "
                          "Set polfile = none.");
    // The pass finds its poles at the points of the valence mesh only; a
    // finer weights mesh takes the poles of its own points from POLFILE,
    // or in the static schemes the quasiparticle bands from QUPFILE.
    const bool weights_mesh_named = poles_file ? t.pol == 2 : t.qup == 2;
    // Equal meshes pass whatever files are named. With nkx = 29 and nkf = 240 the run goes on only
    // if the file that fits the scheme is set to 2, because the pass itself yields poles at the 29
    // points alone.
    if (b.nkf != b.nkx && !weights_mesh_named)
        engine::stop_in("VUR_DMFTSTEP",
                        {"The DMFT pass finds the poles of the Green function on the valence mesh (" + std::to_string(b.nkx) +
                             " points) only; the weights mesh has " + std::to_string(b.nkf) + " points.",
                         poles_file ? "Name the poles on its points in POLFILE (section file of a task file or IHIFILE: polfile), or set "
                                      "ndiw(:) equal to ndiv(:) in INIFILE."
                                    : "Name the quasiparticle bands on its points in QUPFILE (section file of a task file or IHIFILE: "
                                      "qupfile), or set ndiw(:) equal to ndiv(:) in INIFILE."},
                        poles_file ? "ndiw(:) must equal ndiv(:) for DMFT without POLFILE"
                                   : "ndiw(:) must equal ndiv(:) for DMFT without QUPFILE");
    // The mesh has an entry 0 besides 1 to nfrq, so nfrq = 100 needs 101 values. An empty or stale
    // mesh of another length stops here.
    if (hub.meshes.zfrq.size() != static_cast<std::size_t>(hub.meshes.nfrq + 1))
        engine::stop_in("VUR_DMFTSTEP", {"The frequency mesh of HUBFILE has not been built."});
}

void iteration_line(int it) { engine::write_line(" Dmft Iteration " + kernels::format_I(it, 3)); }

// The preparation of the slot has to precede the integration, which runs at the stored chemical
// potential. ideriv is handed through; the search below passes 1 where it needs a density of
// states as well as a count.
void k_sums(DmftStep& s, int slot, int ideriv) {
    VUR_KSUMPREP(s.pass, slot);
    VUR_TTRINT(s.pass, s.pass.hub.mesh.chem, 0, cplx{}, 0, ideriv, 0);
}

// Works on the sums that k_sums left for the same slot. The levels are formed before the local
// Green function and the hybridisation comes after both; the two optional writers run last so that
// they see the finished quantities.
void local_side(DmftStep& s, int slot) {
    auto& l = s.local;
    const auto& sums = s.pass.pass.sums;
    impurity::VUR_GRFLEV(l, sums, slot);
    impurity::VUR_IMPLEV(l);
    impurity::VUR_GRFLOC(l, sums, slot);
    impurity::VUR_IMPHYB(l);
    if (s.tasks.grf) impurity::VUR_WRIGRF(l, sums, s.grf_echo, s.grf_file);
    if (s.tasks.hyb) impurity::VUR_WRIHYB(l, sums, s.hyb_echo, s.hyb_file);
}

// With kfrm = 2 the chemical potential is fixed and stays untouched. With kfrm = 1 the target is
// mesh.fill and Newton's method is used even if the caller did not ask for it; otherwise the
// target is the electron count of the step.
void search_chemical_potential(DmftStep& s, int w0, bool newton, double tolerance) {
    auto& c = s.pass;
    auto& mesh = c.hub.mesh;
    if (mesh.kfrm == 2) return;
    const double target = mesh.kfrm == 1 ? mesh.fill : s.electrons;
    const bool use_newton = newton || mesh.kfrm == 1;
    auto count = [&](double mu) {
        // The derivative flag is 1 only for Newton, whose step divides by the density of states;
        // the other search runs with 0.
        const KSumCount n = VUR_TTRINT(c, mu, w0, cplx{}, 0, use_newton ? 1 : 0, 0);
        return tetrahedra::TrialCount{n.tos, n.dos};
    };
    const auto r = use_newton ? tetrahedra::TTR_NEWTMU(mesh.chem, target, 100, tolerance, 0.8, count, engine::output())
                              : tetrahedra::TTR_FINDMU(mesh.chem, target, 100, tolerance, 0.8, count, engine::output());
    mesh.chem = r.ef;
}

// Returns true when another iteration is wanted. MIXSIG runs twice and reports through converged:
// a 1 after stage 1 ends the loop before the impurity model is solved again, and after stage 2 any
// value but 0 ends it too. The occupations must be formed first, since the reports and the mixing
// follow from them.
bool finish_iteration(DmftStep& s, int it, int& converged) {
    auto& c = s.pass;
    auto& l = s.local;
    auto& hub = c.hub;
    impurity::VUR_OCCMAT(l, c.pass.sums);
    for (int code : {1, 6, 7}) zivazo::hub::HUB_WRIREP(engine::output(), code, c.run, hub);
    close_projections(c);
    MIXSIG(c, s.mixer, it, converged, 1);
    impurity::VUR_SIGSCR(l, 1);
    if (converged == 1) {
        // Hubbard-I atoms in a hybridised crystal keep a few hundredths of
        // an electron apart from the lattice (NiO's d shells: 8.00 and 8.05).
        impurity::warn_unmatched_occupations(l, 0.2);
        return false;
    }
    impurity::VUR_IMPMOD(l);
    impurity::VUR_SIGSCR(l, 2);
    impurity::EnergySettings e;
    e.scheme = hub.ctrl.scheme;
    e.kqup = hub.mesh.kqup;
    e.temp = hub.mesh.temp;
    e.nw = hub.meshes.nfrq;
    e.z = hub.meshes.zfrq;
    e.w = hub.meshes.sfrq;
    // The energy takes the window iblow to ibtop alone, without the nbxtra bands that the
    // character routines add at its top.
    e.first_correlated = c.pass.z.iblow;
    e.last_correlated = c.pass.z.ibtop;
    impurity::VUR_ENERGY(c.pass.sums, e, l.side.kept, c.check_abort);
    MIXSIG(c, s.mixer, it, converged, 2);
    // The callback is optional and comes after the second mixing; the converged return above does
    // not reach it.
    if (s.update_hub) s.update_hub();
    return converged == 0;
}

// Does the reporting half of finish_iteration without mixing or impurity model, so the stored
// self-energy stays as it was read.
void stored_self_energy_sums(DmftStep& s) {
    auto& c = s.pass;
    auto& l = s.local;
    impurity::VUR_OCCMAT(l, c.pass.sums);
    for (int code : {1, 6, 7}) zivazo::hub::HUB_WRIREP(engine::output(), code, c.run, c.hub);
    close_projections(c);
    engine::write_line(" <DMFT>:: ndit = 0: the bands and densities of the stored self-energy at chem =" +
                       kernels::format_F(c.hub.mesh.chem, 12, 7) + ";");
    engine::write_line(" <DMFT>:: no impurity step, so the total energy has no DMFT interaction terms (EintW, EintS, EdbcS).");
}

void end_early(DmftStep& s) {
    close_projections(s.pass);
    VUR_ALLOCATE(s.pass, 'D');
}

void end_step(DmftStep& s) {
    close_projections(s.pass);
    VUR_ALLOCATE(s.pass, 'D');
    // The flag is sticky: once a step has hit the limit, a later step that does not cannot clear
    // it.
    s.limit_reached = s.limit_reached || s.mixer.limit_reached;
}

// Handles one k point and one slot. The coefficient arrays carry no k index, so this must be
// called while they still hold the columns of point k at slot iw.
void add_density(DmftStep& st, int k, int iw) {
    auto& c = st.pass;
    if (!st.tb_density || !st.tb_pairs) return;
    c.poll();
    const auto& p = c.pass;
    const int nbd = p.z.nbd();
    std::vector<cplx> w(static_cast<std::size_t>(nbd));
    for (int e = 1; e <= nbd; ++e) w[static_cast<std::size_t>(e - 1)] = post_pass_weights(c, e, k, iw).occupation;
    const std::size_t rows = static_cast<std::size_t>(p.z.nspin * p.z.ntborb);
    const auto& pr = p.tbcof_r;
    const auto& pl = p.tbcof_l;
    // Column-major lookup with 1-based arguments: with 20 rows, row 3 of state 2 is element 2 + 20
    // = 22.
    auto cell = [rows](int row, int e) { return static_cast<std::size_t>(row - 1) + rows * static_cast<std::size_t>(e - 1); };
    dmftmesh::VUR_FTBEXP(
        *st.tb_density, *st.tb_pairs, c.bands.kpoints[static_cast<std::size_t>(k - 1)], w,
        [&](int row, int e) { return pr[cell(row, e)]; }, [&](int row, int e) { return pl[cell(row, e)]; });
}

int characters_at(const DmftStep& st, int iw) { return st.files && keeps_characters(st.pass, *st.files, iw) ? 1 : 0; }

void characters(DmftStep& st, int k, int iw) {
    if (!st.files) return;
    if (st.pass.method == METHOD_FTB) VUR_FTBFAT(st.pass, *st.files, k, iw);
    else VUR_LMTFAT(st.pass, *st.files, k, iw);
}

// Call this once the characters of the k points are stored, since the fat-band and
// density-of-states writers read them back. Each writer returns by itself when its task is off.
void task_outputs(DmftStep& st) {
    if (!st.files) return;
    VUR_WRIFAT(st.pass, *st.files);
    VUR_WRIDOS(st.pass, *st.files);
    VUR_WRIFRS(st.pass, *st.files);
}

}  // namespace dmft
