/*
 * Runs the polarizability step of a band-mode pass at one q and leaves its results in the caller's
 * PolarZState. POLARZ first has PLWCRD set up the members, then PLZ_POLARZ works on them through a
 * binding that carries the run's data. With a nonzero lplz, PLZ_DIELEC builds a matrix from the
 * members' files and SCREEN turns it into the screened interaction. The helpers prepare the sphere
 * tables and file lists for those calls, and finally pack the result into one screening object
 * with its own member reader. The order is fixed, since each stage reads the set, files or
 * matrices left by the one before.
 */
#include "bandmode/polarz_step.h"

#include "bandmode/polarizability_binding.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_loop/response_file_set.h"
#include "phonon_ptb/polarizability_matrix.h"
#include "phonon_ptb/polarizability_step.h"

#include <algorithm>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The spheres of the response geometry as the dielectric matrix reads them.
std::vector<phonon_ptb::PolarizabilitySort> polarizability_sorts(const lrt_scf::ResponseGeometry& geo) {
    std::vector<phonon_ptb::PolarizabilitySort> sorts;
    const scfsetup::RadialMeshes& m = *geo.mesh;
    for (int t = 0; t < geo.nsort; ++t) {
        phonon_ptb::PolarizabilitySort s;
        s.smt = geo.smt.at(at(t));
        s.lmaxv = geo.ilsv.at(at(t));
        s.nrad = m.NRAD.at(at(t));
        s.hmesh = m.HRAD.at(at(t));
        // The widths are read below for every l up to lmaxv, so a sort reaching past lmax_eta must
        // stop first: with lmax_eta 6, an lmaxv of 8 would ask for l = 7 and 8. The message counts
        // sorts from 1.
        if (s.lmaxv > geo.lmax_eta)
            engine::TERMINATE("<PLZ_DIELEC>:: the pseudo-charge widths of sort " + std::to_string(t + 1) + " reach l =" +
                              kernels::format_I(geo.lmax_eta, 2) + "; its density is expanded to l =" +
                              kernels::format_I(s.lmaxv, 2) + ".");
        // Both ends of the mesh are included, giving nrad + 1 points. The weight is the shell area
        // times dr/dx, so it is zero at r = 0; the mesh step is not multiplied in but travels
        // separately as hmesh.
        for (int i = 0; i <= s.nrad; ++i) {
            const double r = m.r(i, t);
            s.r.push_back(r);
            s.rwgt.push_back(4.0 * 3.141592653589793 * r * r * m.drdx(i, t));
        }
        for (int l = 0; l <= s.lmaxv; ++l) s.eta.push_back(geo.eta_at(l, t));
        sorts.push_back(std::move(s));
    }
    return sorts;
}

// The files of the members of the set, as far as the file plan names them
// (a run whose plan names none needs none: one shell at Gamma or on the zone
// boundary of a phonon run; the writers and readers stop at a member
// without its file).
std::vector<std::filesystem::path> member_files(const std::vector<std::string>& plan, int nplz) {
    // A negative count is raised to 0 before the unsigned conversion, where it would otherwise
    // become huge and select the whole plan. A plan of 2 names with 5 members gives 2 paths, with
    // 1 member it gives 1.
    const std::size_t n = std::min(plan.size(), at(std::max(nplz, 0)));
    return {plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The screening the ScrPot step applies: the members' waves, the screened
// interaction and the polarizability matrix in the set's own size (the
// step's matrices have the leading dimension "plzmax"), and the members'
// files.
std::shared_ptr<const lrt_chi::PolarizabilityScreening> screening_of(const PolarZState& st, int ld,
                                                                    const PolarZInput& in,
                                                                    const std::vector<phonon_ptb::cplx>& plzmat,
                                                                    const std::vector<std::filesystem::path>& plzfile,
                                                                    const std::vector<std::filesystem::path>& plsfile) {
    // member_files may return fewer paths than there are members; here that stops the run, as do
    // matrices smaller than the leading dimension ld requires.
    const int n = st.set.nplz, nspin = in.geometry.nspin;
    if (st.screening.scrw.size() < at(ld * ld) || plzmat.size() < at(ld * ld * nspin) || ld < n ||
        plzfile.size() < at(n) || plsfile.size() < at(n) || st.set.iplz.size() < at(n) || st.set.qgplz.size() < at(n))
        engine::TERMINATE("<SCREEN>:: the screening of the polarizability set of " + std::to_string(n) +
                          " members lacks its matrices or the members' files.");
    auto s = std::make_shared<lrt_chi::PolarizabilityScreening>();
    s->nplz = n;
    s->gcol.assign(st.set.iplz.begin(), st.set.iplz.begin() + n);
    // Both matrices are repacked from leading dimension ld to n, row index fastest. With ld = 4
    // and n = 2, the plzmat element i = 0, j = 1, sp = 1 is read at 0 + 4 * (1 + 4) = 20 and lands
    // at 0 + 2 * (1 + 2) = 6.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) s->scrw.push_back(st.screening.w(i, j, ld));
    for (int sp = 0; sp < nspin; ++sp)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) s->plzmat.push_back(plzmat[at(i + ld * (j + ld * sp))]);
    lrt_chi::ResponseFileSetup files;
    files.spheres = in.spheres;
    files.waves = in.waves;
    std::vector<lattice::Vec3> qg(st.set.qgplz.begin(), st.set.qgplz.begin() + n);
    // The reader is called after POLARZ has returned, when its local path lists are gone, so it
    // captures copies. Members count from 1.
    s->read_member = [files, plzfile, plsfile, qg](int i, lrt_chi::ResponsePair& m) {
        const std::size_t k = at(i - 1);
        lrt_chi::read_polarizability_member(files, plzfile.at(k), plsfile.at(k), {qg.at(k)[0], qg.at(k)[1], qg.at(k)[2]}, m);
    };
    return s;
}

}  // namespace

void POLARZ(const PolarZInput& in, PolarZState& st) {
    if (!in.setup || !in.q) engine::TERMINATE("<PLZ_POLARZ>:: the polarizability step was started without the set-up or the tables of q.");
    const BandModeRun& d = *in.setup;
    if (in.q->ISTAR.empty()) engine::TERMINATE("<PLZ_POLARZ>:: the tables of q hold no group of q.");
    phonon_ptb::PlaneWaveCoordinatesInput c;
    c.q = in.q->q;
    c.pw = &d.plw;
    c.t = d.lattice_geometry.A;
    c.group = &d.kmesh_ops;
    c.igrpq = in.q->ISTAR[0];
    c.lplz = d.lrt.plzshl;
    c.nplzmem = d.lrt.plzmax;
    // Fills st.set, whose nplz sizes the step input and the file lists below, so nothing that
    // reads the set may move above this call.
    phonon_ptb::PLWCRD(c, st.set);
    phonon_ptb::PolarizabilityStepInput step;
    step.lrtscheme = in.lrtscheme;
    step.q = in.q->q;
    step.nplz = st.set.nplz;
    step.nstarq = in.q->NSTAR;
    step.nkp = in.q->nkp;
    step.kqsel = in.q->KSTAR;
    step.print_unit = in.print_unit;
    st.lplz = d.lrt.plzshl;
    st.plzstat = in.plzstat;

    const std::vector<std::filesystem::path> plzfile = member_files(in.plzfile, st.set.nplz);
    const std::vector<std::filesystem::path> plsfile = member_files(in.plsfile, st.set.nplz);
    PolarizabilityBindingInput b;
    b.run = &d;
    b.pass = in.pass;
    b.all_bands = in.all_bands;
    b.mesh = &d.kmesh;
    b.q = in.q;
    b.group = &d.group;
    // Passed as a pointer, like the run, mesh and group: the set must stay in place while the
    // binding is in use.
    b.set = &st.set;
    b.geometry = in.geometry;
    b.step = in.step;
    b.spheres = in.spheres;
    b.waves = in.waves;
    b.translations = d.lattice_geometry.A;
    for (const auto& sort : d.ini.sorts) b.lmaxv.push_back(sort.lmaxv);
    b.wgtfile = in.wgtfile;
    b.radial_file = in.radial_file;
    b.broad = d.ini.broad;
    b.first_band = d.window.nbfirst;
    b.last_band = d.window.nblast;
    b.plzfile = plzfile;
    b.plsfile = plsfile;
    b.memory = in.memory;
    PolarizabilityBinding services(std::move(b));
    // A run without plane waves has no member to screen with at a q off
    // Gamma: its dielectric matrix would be empty.
    if (st.lplz != 0 && st.set.nplz == 0 && lattice::dot(in.q->q, in.q->q) > 1e-10)
        engine::TERMINATE("<PLZ_POLARZ>:: the polarizability set of q is empty (the run has no plane waves); "
                          "LRTFILE \"plzshl\" 0 runs without the screening by the polarizability.");
    phonon_ptb::PLZ_POLARZ(step, st.lplz, st.plzstat, services);
    if (in.coulomb) in.coulomb(st.set, plzfile, plsfile);

    phonon_ptb::ScreeningInput screen;
    screen.lplz = st.lplz;
    std::vector<phonon_ptb::cplx> plzmat;
    if (st.lplz != 0) {
        // The polarizability matrix of the members' files, the ones just
        // written or those an earlier run left (PLZFILE exists).
        phonon_ptb::PolarizabilityMatrixInput m;
        m.lplz = st.lplz;
        m.lrtscheme = in.lrtscheme;
        m.set = &st.set;
        m.nplzmem = d.lrt.plzmax;
        m.q = in.q->q;
        m.nspin = in.geometry.nspin;
        m.norbs = in.geometry.norbs;
        // Sorts count from 0 in the geometry and from 1 here: {0, 1} becomes {1, 2}.
        for (int t : in.geometry.sort) m.atom_sort.push_back(t + 1);
        m.tau = in.geometry.tau;
        m.sorts = polarizability_sorts(in.geometry);
        m.nradmax = in.spheres.nradmax;
        m.nlmv = in.spheres.nlmvmem();
        // A negative nplw means no plane waves, passed on as a null pointer; nplw = 0 still has
        // wave 0.
        m.pw = in.waves.nplw >= 0 ? &d.plw : nullptr;
        m.step = in.step.spheres;
        m.volume = in.geometry.vcell;
        m.alat = in.geometry.par;
        // Cut to the members in use, so that vector k belongs to path k of both file lists.
        std::vector<lattice::Vec3> qgplz(st.set.qgplz.begin(), st.set.qgplz.begin() + st.set.nplz);
        m.read = phonon_ptb::polarizability_file_reader(in.spheres, in.waves, plzfile, plsfile, qgplz, in.spheres.nlmvmem());
        phonon_ptb::PLZ_DIELEC(m, st.lplz, plzmat);
        // Taken again because PLZ_DIELEC was handed st.lplz; SCREEN gets the value as it stands
        // after that call.
        screen.lplz = st.lplz;
        screen.nplz = st.set.nplz;
        screen.nplzmem = d.lrt.plzmax;
        screen.qgplz = st.set.qgplz;
        screen.plzmat = plzmat;
        screen.nspin = in.geometry.nspin;
        screen.alat = in.geometry.par;
    }
    // Unscreened (LPLZ 0): the dielectric matrix and the screening do nothing.
    phonon_ptb::SCREEN(screen, st.screening);
    // Cleared first, so that a state reused with lplz 0 does not keep the screening of an earlier
    // call.
    st.polarizability.reset();
    if (st.lplz != 0) st.polarizability = screening_of(st, d.lrt.plzmax, in, plzmat, plzfile, plsfile);
}

}  // namespace bandmode
