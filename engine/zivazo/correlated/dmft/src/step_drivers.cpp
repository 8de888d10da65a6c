// The DMFT step of the band loops: the real-axis and Matsubara drivers (one
// procedure, two scheme codes, for both loops) and the tight-binding loop's
// rational-scheme driver, which the LMTO loop shares.
#include "dmft/step_drivers.h"

#include "dmft/band_order.h"
#include "dmft/green_bands.h"
#include "dmft/green_ksum.h"
#include "dmft/occupation_weights.h"
#include "dmft/per_k_inputs.h"
#include "dmft/quasiparticle.h"
#include "dmft/task_outputs.h"
#include "dmft/velocity_sums.h"
#include "dmft/step_support.h"
#include "dmft/weights_mesh_files.h"
#include "dmftmesh/tb_density_matrix.h"
#include "engine/k_point_threads.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"

#include <algorithm>
#include <vector>

namespace dmft {

namespace {

void begin_states(DmftStep& st) {
    if (st.states.bound() && st.states.begin) st.states.begin();
}
void end_states(DmftStep& st) {
    if (st.states.bound() && st.states.end) st.states.end();
}

// The LMTO characters and the eigenvector files read the band-pass
// coefficients of every point.
bool reads_coefficients(const DmftStep& st) {
    return st.files && (st.files->forms_characters() || st.states.bound()) && st.pass.method != METHOD_FTB &&
           st.files->open_coefficients;
}

// The frequency slots of one point in batches: the window problems of a
// batch are made in slot order, solved side by side, and each slot's poles
// then go through the rest of its band step in slot order, so that the pass
// prints and writes what the slot-by-slot pass does.  On one thread each
// slot is made and finished in turn, its window solved in its band step.
// A batch holds up to four slots a thread, the slots of a point shared out
// evenly: on a busy machine a thread that is held up then leaves its slots
// to the others instead of keeping every thread waiting at each batch.
class SlotBatches {
public:
    explicit SlotBatches(PassContext& c)
        : c_(c), batch_(batch_size(engine::k_point_threads(), c.pass.z.nw + 2)),
          windows_(static_cast<std::size_t>(batch_ > 1 ? batch_ : 0)), held_(c.memory) {}

    static int batch_size(int threads, int slots) {
        if (threads <= 1 || slots <= 1) return 1;
        const int most = 4 * threads, batches = (slots + most - 1) / most;
        return (slots + batches - 1) / batches;
    }

    // make(iw) sets the window problem of slot iw in the pass; finish(iw,
    // solved) takes its solved window (null on one thread).
    template <class Make, class Finish>
    void run(int k, Make&& make, Finish&& finish) {
        const int nw = c_.pass.z.nw;
        for (int first = 0; first <= nw + 1; first += std::max(batch_, 1)) {
            const int last = batch_ > 1 ? std::min(nw + 1, first + batch_ - 1) : first;
            for (int iw = first; iw <= last; ++iw) {
                make(iw);
                if (batch_ > 1) stage_window(c_, k, iw, windows_[static_cast<std::size_t>(iw - first)]);
            }
            if (batch_ > 1) {
                // The batch's slots hold their matrices.
                if (!booked_) {
                    held_.hold(engine::MemoryBook::megabytes(static_cast<double>(windows_[0].bytes()) * batch_), "VUR_GRFBND");
                    booked_ = true;
                }
                engine::parallel_points(last - first + 1, engine::k_point_threads(),
                                        [&](int i, int) { solve_window(c_, windows_[static_cast<std::size_t>(i)]); });
            }
            for (int iw = first; iw <= last; ++iw)
                finish(iw, batch_ > 1 ? &windows_[static_cast<std::size_t>(iw - first)] : nullptr);
        }
    }

private:
    PassContext& c_;
    int batch_;
    std::vector<StagedWindow> windows_;
    engine::MemoryHold held_;
    bool booked_ = false;
};

// The pass over the points of one iteration; with eigenvector files kept,
// the states of every slot go to them (the pass of a bands-only run is the
// step's last).
void lattice_pass(DmftStep& st) {
    auto& c = st.pass;
    if (st.files) open_characters(c, *st.files);
    if (reads_coefficients(st)) st.files->open_coefficients();
    begin_states(st);
    SlotBatches slots(c);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        if (st.states.bound()) st.states.point(k);
        slots.run(
            k, [&](int iw) { slot_problem(c, k, iw); },
            [&](int iw, StagedWindow* solved) {
                band_step(c, k, iw, 0, st.states.bound() ? 1 : characters_at(st, iw), false, solved);
                characters(st, k, iw);
                if (st.states.bound()) st.states.write(k, iw);
            });
    }
    end_states(st);
    if (reads_coefficients(st)) st.files->close_coefficients();
}

// The densities of the final bands: the tight-binding density matrix, or
// the band sums of the LMTO loop through the step's hooks.  In the
// quasiparticle approximation (kqup) the final bands are the static
// quasiparticle bands of every point, in slot 0 with the static weights of
// the loop's last k-sum; no frequency slot and no band order enters.
void post_pass(DmftStep& st) {
    auto& c = st.pass;
    VUR_SCRFTB(c);
    if (st.tb_density) st.tb_density->clear();
    if (st.post.begin) st.post.begin();
    begin_states(st);
    const bool quasiparticle = c.hub.mesh.kqup == 1;
    if (quasiparticle) VUR_LMTMAS(c);
    SlotBatches slots(c);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        if (st.post.point) st.post.point(k);
        if (st.states.bound()) st.states.point(k);
        if (quasiparticle) {
            VUR_GETKMAT(c, k, 0);
            VUR_GRFBND(c, k, 0, 0, 1);
            add_density(st, k, 0);
            if (st.post.slot) st.post.slot(k, 0);
            if (st.states.bound()) st.states.write(k, 0);
            continue;
        }
        slots.run(
            k, [&](int iw) { slot_problem(c, k, iw); },
            [&](int iw, StagedWindow* solved) {
                band_step(c, k, iw, 0, 1, false, solved);
                VUR_KPTPOST(c, k, iw);
                add_density(st, k, iw);
                if (st.post.slot) st.post.slot(k, iw);
                if (st.states.bound()) st.states.write(k, iw);
            });
    }
    end_states(st);
    if (st.post.end) st.post.end();
}

// The rational scheme's pass over the points at the one frequency slot 0
// (the pole states joined to the window problem): the characters of the
// task outputs in the loop, the densities of the final bands after it (the
// tight-binding density matrix, or the LMTO loop's band sums through the
// step's post-pass hooks).
void rational_lattice_pass(DmftStep& st, double mu0, int final) {
    auto& c = st.pass;
    VUR_FRQSET(c, c.pass.z.nw + 1);
    if (st.files && final == 0) open_characters(c, *st.files);
    const bool coefficients = final == 0 && reads_coefficients(st);
    if (coefficients) st.files->open_coefficients();
    if (final == 1 && st.post.begin) st.post.begin();
    begin_states(st);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        if (final == 1 && st.post.point) st.post.point(k);
        if (st.states.bound()) st.states.point(k);
        VUR_GETKVEC(c, k, 0);
        VUR_GETKRAT(c, k, mu0);
        VUR_GRFBND(c, k, 0, 0, std::max({final, characters_at(st, 0), st.states.bound() ? 1 : 0}));
        if (final == 1) {
            add_density(st, k, 0);
            if (st.post.slot) st.post.slot(k, 0);
        } else {
            characters(st, k, 0);
        }
        if (st.states.bound()) st.states.write(k, 0);
    }
    end_states(st);
    if (coefficients) st.files->close_coefficients();
    if (final == 1 && st.post.end) st.post.end();
}

void real_or_imaginary(DmftStep& st, int code) {
    auto& c = st.pass;
    auto& hub = c.hub;
    if (hub.ctrl.scheme != code) return;
    refuse_missing(st, true);
    set_band_window(c);
    VUR_ALLOCATE(c, 'A');
    weights_mesh_energies(c, st.weights_files ? *st.weights_files : WeightsMeshFiles{});
    bind_lattice_sums(c);
    const int nw = c.pass.z.nw;
    int converged = 0;
    for (int it = 1; it <= hub.iter.ndit; ++it) {
        iteration_line(it);
        MIXSIG(c, st.mixer, it, converged, 0);
        VUR_SCRFTB(c);
        lattice_pass(st);
        if (st.tasks.img && st.write_image) st.write_image();
        task_outputs(st);
        if (st.lift == 2 && !st.tasks.grf && !st.tasks.hyb) return end_early(st);
        VUR_ORDBND(c, nw);
        k_sums(st, nw + 1, 0);
        local_side(st, nw + 1);
        if (st.tasks.grf || st.tasks.hyb) return end_early(st);
        search_chemical_potential(st, 0, false);
        k_sums(st, nw + 1, 0);
        if (!finish_iteration(st, it, converged)) break;
    }
    // ndit = 0: the post pass on the stored self-energy at the stored
    // chemical potential needs the weights of its k-sums, which no
    // iteration made.
    if (hub.iter.ndit < 1) {
        VUR_SCRFTB(c);
        lattice_pass(st);
        VUR_ORDBND(c, nw);
        k_sums(st, nw + 1, 0);
        local_side(st, nw + 1);
        stored_self_energy_sums(st);
    }
    post_pass(st);
    if (st.tb_density) VUR_FTBPRT(st);
    end_step(st);
}

// The rational scheme's driver of both loops: its bands are the model's or
// the LMTO band pass's, and its post pass fills the tight-binding density
// matrix or, through the step's hooks, the LMTO loop's band sums.
void rational(DmftStep& st) {
    auto& c = st.pass;
    auto& hub = c.hub;
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_RAT) return;
    refuse_missing(st, false);
    set_band_window(c);
    VUR_ALLOCATE(c, 'A');
    weights_mesh_energies(c, st.weights_files ? *st.weights_files : WeightsMeshFiles{});
    bind_lattice_sums(c);
    const int nw = c.pass.z.nw;
    double mu0 = hub.mesh.chem;
    int converged = 0;
    for (int it = 1; it <= hub.iter.ndit; ++it) {
        iteration_line(it);
        MIXSIG(c, st.mixer, it, converged, 0);
        VUR_SCRFTB(c);
        rational_lattice_pass(st, mu0, 0);
        task_outputs(st);
        if (st.lift == 2 && !st.tasks.grf && !st.tasks.hyb) return end_early(st);
        k_sums(st, 0, 1);
        local_side(st, 0);
        if (st.tasks.grf || st.tasks.hyb) return end_early(st);
        search_chemical_potential(st, nw + 1, true);
        k_sums(st, 0, 1);
        const bool more = finish_iteration(st, it, converged);
        if (!more) break;
        mu0 = hub.mesh.chem;
    }
    // ndit = 0: the stored poles' bands at the stored chemical potential
    // and their k-sums, for the post pass.
    if (hub.iter.ndit < 1) {
        VUR_SCRFTB(c);
        rational_lattice_pass(st, mu0, 0);
        k_sums(st, 0, 1);
        local_side(st, 0);
        stored_self_energy_sums(st);
    }
    VUR_TTRVEL(c, hub.mesh.chem, 0);
    VUR_SCRFTB(c);
    if (st.tb_density) st.tb_density->clear();
    rational_lattice_pass(st, mu0, 1);
    if (st.tb_density) VUR_FTBPRT(st);
    end_step(st);
}

}  // namespace

void VUR_FTBREA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_REA); }
void VUR_FTBIMA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_IMA); }
void VUR_FTBRAT(DmftStep& st) { rational(st); }
// The LMTO loop's drivers are the same procedures: its bands come from the
// band pass of the iteration and its post pass fills the band sums.
void VUR_LMTREA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_REA); }
void VUR_LMTIMA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_IMA); }
void VUR_LMTRAT(DmftStep& st) { rational(st); }

}  // namespace dmft
