/*
 * Builds, mixes and prints the density matrix of the tight-binding model. FtbDensityLoop::bind
 * hooks the methods into the band step: clear zeroes the matrix, find_fermi_level fills the
 * occupation weights, add_point adds the states of one k-point and complete symmetrises the sum.
 * The order matters, because add_point stops the run when the matrix or the weights are not there.
 * The weights stay in the object for band_energy, which reads them after the band step.
 */
#include "bandmode/ftb_density_step.h"

#include "bandmode/correlated_shells.h"
#include "bandmode/ftb_energy.h"
#include "bandmode/ftb_tasks.h"
#include "bandmode/optics_run.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "optics/velocity.h"
#include "runcontrol/file_table.h"
#include "runcontrol/step_gate.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/density_listing.h"
#include "tbmodel/ftbands.h"
#include "bands/band_window.h"
#include "bands/dos_velocities.h"
#include "bandmode/lmto_hoppings.h"
#include "bandmode/run_output.h"
#include "tbmodel/ftb_run.h"

#include <span>
#include <string>
#include <vector>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// True only from lift 3 on, and then for the LDA scheme or a static correlated one.
bool ftb_static_density(const zivazo::RunState& run, const BandModeRun& d) {
    const int scheme = d.hub.ctrl.scheme;
    return run.lift >= 3 && (scheme == zivazo::hub::SCHEME_LDA || static_correlated_scheme(scheme));
}

FtbDensityLoop::FtbDensityLoop(zivazo::RunState& run, BandModeRun& d) : run_(run), d_(d), mixer_(&run.files.memory) {
    mixing_.ibroy = d.ini.ibroy;
    mixing_.nbroy = d.ini.nbroy;
    mixing_.lbroy = d.ini.lbroy;
    mixing_.admixb = d.ini.admixb;
    mixing_.history_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr22");
    // Registered as scratch, so an orderly stop deletes the mixer's history file.
    run.scratch.add(1, mixing_.history_file);
}

void FtbDensityLoop::bind(tbmodel::FtbRun& ftb, tbmodel::FtbSteps& steps) {
    // The callbacks hold this object, and some also ftb, by reference, so both must outlive the
    // steps they are stored in.
    steps.correlated_indices = [this, &ftb] { clear(ftb); };
    steps.fermi_level = [this](tbmodel::FtbRun& run) { find_fermi_level(run); };
    steps.k_sums = [this, &ftb](int k, int pass) {
        // Density is added in pass 1 only; a call with another pass number leaves the matrix
        // alone.
        if (pass == 1) add_point(ftb, k);
    };
    steps.summary = [this] { complete(); };
}

void FtbDensityLoop::clear(const tbmodel::FtbRun& ftb) {
    // The layout of pairs and labels is built once, on the first call, and reused by later
    // iterations, which only reset the values.
    if (!density_) {
        std::vector<std::string> labels;
        for (int a = 0; a < d_.ini.natom; ++a) {
            std::string label = "for " + d_.ini.sorts.at(at(d_.ini.sort_of(a))).name.substr(0, 6);
            // Labels are exactly 10 characters: "for " and at most six of the name, padded with
            // blanks. The name Ni gives "for Ni" and four blanks.
            label.resize(10, ' ');
            labels.push_back(label);
        }
        density_ = tbmodel::model_density(ftb.basis, ftb.model, d_.ini.nspin, d_.ini.norbs, d_.ini.fill, d_.env, d_.group.group,
                                          d_.group.rot, std::move(labels));
    }
    // add_point only accumulates, so the values of the previous iteration must go first.
    std::fill(density_->dm.dmat.begin(), density_->dm.dmat.end(), tbmodel::cplx{});
}

void FtbDensityLoop::find_fermi_level(tbmodel::FtbRun& ftb) {
    // add_point reads a full square block of eigenvectors, so a window narrower than bands 1 to
    // nbnd would not do.
    if (!ftb.window_vectors || ftb.s.window_first != 1 || ftb.s.window_last != ftb.nbnd())
        engine::stop_in("FTB_FTBANDS", {"The density matrix needs the eigenvectors of every band of the band step."});
    // The occupations at the Fermi level of the run's electron count.
    const OpticsBands b = model_task_bands(d_, ftb);
    const TaskMesh m = tetrahedron_mesh(d_, "FTB_FTBANDS", "band", b);
    ef_ = task_fermi_level(d_, b, m, weights_, &run_.files.memory);
    // Opens the way for add_point and band_energy, which both stop the run while this is false.
    weights_ready_ = true;
    // The object lives until the method returns, so it covers both bands calls below.
    RunOutputRedirect to_run(run_);
    // The densities of states and velocity sums at it, over the point group;
    // the occupations stay those of the search.
    bands::TtrvelInputs in;
    in.meshes = &m.meshes;
    in.settings = &m.settings;
    in.bands = m.bands;
    in.volume = d_.str.volume;
    const numkernels::SpaceGroup& g = d_.group.group;
    in.rotations = &d_.group.rot;
    in.irgrp = std::span<const int>(g.IRGRP).first(at(g.NGRP));
    // A separate object, so that this call cannot overwrite the occupations that add_point takes
    // from weights_.
    tetrahedra::BandWeights velocity_weights;
    (void)bands::BND_TTRVEL(ef_, 0, in, velocity_weights);
    bands::GET_BAND_WINDOW(b.table, ef_, -d_.ini.window, d_.ini.window);
}

void FtbDensityLoop::add_point(const tbmodel::FtbRun& ftb, int k) {
    if (!density_ || !weights_ready_)
        engine::stop_in("FTB_FTBANDS", {"The density matrix of a k-point needs the Fermi level of this band step."});
    const int no = ftb.nbnd(), nspin = d_.ini.nspin, norbs = d_.ini.norbs;
    const int N = ftb.nroot();
    zivazo::CHECK_ABORT(run_);
    std::vector<tbmodel::cplx> rec(at(no) * at(nspin) * at(norbs) * at(no));
    ftb.window_vectors->read(k, tbmodel::LIST_BAND, rec);
    // Columns are the states (spin fastest), rows the model's order.
    const std::vector<tbmodel::cplx> Z = optics::tb_state_matrix(no, nspin, norbs, no, rec);
    // Stored by columns, rho(row, col) is the sum over states of w * c[row] * conj(c[col]). One
    // state with w = 1 and c = (0.6, 0.8i) gives 0.36 and 0.64 on the diagonal, -0.48i at (0, 1)
    // and 0.48i at (1, 0).
    std::vector<tbmodel::cplx> rho(at(N) * at(N));
    for (int e = 1; e <= N; ++e) {
        const double w = weights_.tos(e, k);
        // A state of zero weight adds nothing, and skipping it saves a pass over all N * N
        // elements.
        if (w == 0.0) continue;
        const tbmodel::cplx* c = Z.data() + at(N) * at(e - 1);
        for (int col = 0; col < N; ++col) {
            const tbmodel::cplx cc = w * std::conj(c[col]);
            for (int row = 0; row < N; ++row) rho[at(row) + at(N) * at(col)] += c[row] * cc;
        }
    }
    tbmodel::add_point_density(*density_, ftb.kpoint(k, tbmodel::LIST_BAND), rho);
}

void FtbDensityLoop::complete() {
    if (!density_) return;
    scfsetup::DensityMatrix& dm = density_->dm;
    // Symmetrising comes first, so the local occupations copied below are taken from the
    // symmetrised matrix.
    scfsetup::symmetrise_pairs(density_->pairs, dm);
    tbmodel::FTB_PREPARE(*density_, run_.print_unit(), [this] { zivazo::CHECK_ABORT(run_); });
    if (static_correlated_scheme(d_.hub.ctrl.scheme))
        tbmodel::put_local_occupations(dm, d_.hub.mats.local[zivazo::hub::DHUB]);
}

void FtbDensityLoop::write_density_matrix() const {
    if (!density_) return;
    const zivazo::HopModel& hop = d_.hop;
    const zivazo::WriorbContext wc = hopping_writer(d_);
    tbmodel::FTB_WRIDMAT(run_.print_unit(), density_->dm, hop.hop.hopkey, hop.yharm == 1,
                         [&](const tbmodel::DensityKey& k, int s1, int s2, tbmodel::cplx value) {
                             // WRIORB reads its value from an array by index, so the single number
                             // is wrapped in one and passed with index 0.
                             const tbmodel::cplx values[1] = {value};
                             // A hopping line without spin names its orbitals
                             // without spin, as HOPFILE does.
                             const bool spinless = k[12] == 0;
                             return zivazo::WRIORB(wc, hop.yharm, hop.format, values, 0, k[0], spinless ? 0 : s1, k[1], k[2],
                                                   k[3], k[4], spinless ? 0 : s2, k[5], k[6], k[7], k[8]);
                         });
}

void FtbDensityLoop::mix(int iteration, int mode) {
    if (!density_) return;
    mixer_.MIXDEN(iteration, mode, mixing_, density_->pairs, density_->dm, run_.print_unit(), [this] { zivazo::CHECK_ABORT(run_); });
    // Mixing works on the density that complete copied the local occupations from, so they are
    // copied again to keep the hub data in step with it.
    if (static_correlated_scheme(d_.hub.ctrl.scheme))
        tbmodel::put_local_occupations(density_->dm, d_.hub.mats.local[zivazo::hub::DHUB]);
}

double FtbDensityLoop::band_energy(const tbmodel::FtbRun& ftb) const {
    if (!weights_ready_)
        engine::stop_in("FTB_ENERGY", {"The total energy needs the occupied bands of this iteration's band step."});
    const int nroot = ftb.nroot();
    // States j and k-points k both count from 1, and eband holds nroot energies per k-point. With
    // nroot = 10, state 3 of point 2 is element 2 + 10 * 1 = 12.
    return FTB_BANDENER(d_.ini.nspin, d_.ini.norbs, ftb.nk(tbmodel::LIST_BAND), nroot,
                        [this](int j, int k) { return weights_.tos(j, k); },
                        [&ftb, nroot](int j, int k) { return ftb.eband[at(j - 1) + at(nroot) * at(k - 1)]; });
}

}  // namespace bandmode
