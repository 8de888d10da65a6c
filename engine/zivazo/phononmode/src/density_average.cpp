#include "density_average.h"

#include "phononmode/group_of_q.h"
#include "phononmode/phonon_pass_binding.h"

#include "engine/run_stop.h"
#include "lrt_chi/response_file_set.h"
#include "lrt_kernel/density_symmetry.h"
#include "phonons/phonon_symmetry.h"

#include <algorithm>
#include <string>

namespace phononmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using lrt_chi::ResponseFileSet;

// How an average combines with what the files hold: the band pass adds the
// main files' part T and renormalises the sum (PHN_SYMDRO's TOLD and
// RENORMV, in the pass's run-task state); the mixed input is averaged as
// it is (part T and renormalisation left out, state 2: a density run).
struct AverageOf {
    int mode = 2;
    bool with_stored = false;
};

// Every computed pair's part D of its working files replaced by its average
// over the group of q from the pairs the group couples.
void average_working_densities(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                               AverageOf how, bandmode::ResponseWork& work) {
    ResponseFileSet* files = work.files();
    if (!files) engine::TERMINATE("<PHN_SYMDRO>:: the phonon band pass found no open response files to symmetrise.");
    const scfsetup::GroupSetup& group = p.d.group;
    const responsesums::SphereRecordShape s = responsesums::sphere_record_shape(files->setup().spheres);
    int lmax = 0;
    for (int l : s.lmaxv) lmax = std::max(lmax, l);
    for (int l : s.lmaxb) lmax = std::max(lmax, l);
    GroupOfQ gq = group_of_q(group, q, how.mode, lmax, "PHN_SYMDRO", "first-order density");
    phonons::PhononSymmetry& g = gq.symmetry;
    g.renormv = how.with_stored ? work.renormalisation() : 1.0;
    g.ptbcoupl = symcpl;

    // The pairs the pass computed: those still iterating.  A pair that has
    // converged keeps its working files as the last update left them; the
    // pass neither clears nor sums into them, so they are neither source nor
    // target of the average (rewritten as T + average of their stale D they
    // would take T once more in every later iteration).
    phonons::PerturbationTable ptb = p.ptbtask;
    for (int a = 1; a <= ptb.natom; ++a)
        for (int mu = -1; mu <= 1; ++mu)
            if (work.activity(mu, a) <= 0) ptb.at(mu, a) = 0;
    const std::size_t nslot = at(3 * ptb.natom);
    auto computed = [&](auto&& f) {
        for (int a = 1; a <= ptb.natom; ++a)
            for (int mu = -1; mu <= 1; ++mu)
                if (ptb.at(mu, a) > 0) f(mu, a, PhononPairWork::slot(mu, a));
    };
    // Parts T left empty count as zero in the averages.
    phonons::SphereDensities rho;
    rho.radial.resize(nslot);
    rho.local.resize(nslot);
    rho.told_radial.resize(nslot);
    rho.told_local.resize(nslot);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DroFiles& dro = files->dro(mu, a);
        dro.call(ResponseFileSet::kDro2, 'R', 'D');
        lrt_kernel::sphere_part(dro.layout(), 'D', s, rho.radial[n], rho.local[n]);
        if (!how.with_stored) return;
        dro.call(ResponseFileSet::kDro, 'R', 'T');
        lrt_kernel::sphere_part(dro.layout(), 'T', s, rho.told_radial[n], rho.told_local[n]);
    });
    phonons::PHN_SYMDRO(s, ptb, g, rho);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DroFiles& dro = files->dro(mu, a);
        lrt_kernel::set_sphere_part(dro.layout(), 'D', s, rho.radial[n], rho.local[n]);
        dro.call(ResponseFileSet::kDro2, 'W', 'D');
    });

    const lrt_chi::PlaneWaveSizes& w = files->setup().waves;
    if (w.nplw < 0) return;
    if (p.d.plw.NPLW != w.nplw)
        engine::TERMINATE("<SYMDPS>:: the run has " + std::to_string(p.d.plw.NPLW + 1) +
                          " plane waves; the response files hold " + std::to_string(w.nplw + 1) + ".");
    std::vector<std::vector<cplx>> dps(nslot), told(nslot);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DpsFiles& f = files->dps(mu, a);
        f.call(ResponseFileSet::kDps2, 'R', 'D');
        lrt_kernel::plane_wave_part(f.layout(), 'D', w.nplw, w.nspin, w.norbs, dps[n]);
        if (!how.with_stored) return;
        f.call(ResponseFileSet::kDps, 'R', 'T');
        lrt_kernel::plane_wave_part(f.layout(), 'T', w.nplw, w.nspin, w.norbs, told[n]);
    });
    phonons::SYMDPS({&p.d.plw, p.d.lattice_geometry.A}, w.nspin, w.norbs, ptb, g, dps, told);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DpsFiles& f = files->dps(mu, a);
        lrt_kernel::set_plane_wave_part(f.layout(), 'D', w.nplw, w.nspin, w.norbs, dps[n]);
        f.call(ResponseFileSet::kDps2, 'W', 'D');
    });
}

}  // namespace

void symmetrise_pass_density(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                             int mode, bandmode::ResponseWork& work) {
    average_working_densities(p, q, symcpl, {mode, true}, work);
}

void symmetrise_mixed_input(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                            bandmode::ResponseWork& work) {
    average_working_densities(p, q, symcpl, {2, false}, work);
}

}  // namespace phononmode
