// The DMFT step of the band loops: the real-axis and Matsubara drivers (one
// procedure, two scheme codes, for both loops) and the tight-binding loop's
// rational-scheme driver.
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

// The LMTO characters read the band-pass coefficients of every point.
bool reads_coefficients(const DmftStep& st) {
    return st.files && st.files->forms_characters() && st.pass.method != METHOD_FTB && st.files->open_coefficients;
}

void lattice_pass(DmftStep& st) {
    auto& c = st.pass;
    const int nw = c.pass.z.nw;
    if (st.files) open_characters(c, *st.files);
    if (reads_coefficients(st)) st.files->open_coefficients();
    // The window problems of a batch of frequency slots of one point are
    // made in slot order and solved side by side; each slot's poles then
    // go through the rest of the band step in slot order.
    const int batch = std::min(engine::k_point_threads(), nw + 2);
    std::vector<StagedWindow> windows(static_cast<std::size_t>(batch > 1 ? batch : 0));
    engine::MemoryHold held(c.memory);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        for (int first = 0; first <= nw + 1; first += std::max(batch, 1)) {
            const int last = batch > 1 ? std::min(nw + 1, first + batch - 1) : first;
            for (int iw = first; iw <= last; ++iw) {
                slot_problem(c, k, iw);
                if (batch > 1) stage_window(c, k, iw, windows[static_cast<std::size_t>(iw - first)]);
            }
            if (batch > 1) {
                if (k == 1 && first == 0)
                    held.hold(engine::MemoryBook::megabytes(static_cast<double>(windows[0].bytes()) * batch), "VUR_GRFBND");
                engine::parallel_points(last - first + 1, batch,
                                        [&](int i, int) { solve_window(c, windows[static_cast<std::size_t>(i)]); });
            }
            for (int iw = first; iw <= last; ++iw) {
                band_step(c, k, iw, 0, characters_at(st, iw), false,
                          batch > 1 ? &windows[static_cast<std::size_t>(iw - first)] : nullptr);
                characters(st, k, iw);
            }
        }
    }
    if (reads_coefficients(st)) st.files->close_coefficients();
}

// The densities of the final bands: the tight-binding density matrix, or
// the band sums of the LMTO loop through the step's hooks.  In the
// quasiparticle approximation (kqup) the final bands are the static
// quasiparticle bands of every point, in slot 0 with the static weights of
// the loop's last k-sum; no frequency slot and no band order enters.
void post_pass(DmftStep& st) {
    auto& c = st.pass;
    const int nw = c.pass.z.nw;
    VUR_SCRFTB(c);
    if (st.tb_density) st.tb_density->clear();
    if (st.post.begin) st.post.begin();
    const bool quasiparticle = c.hub.mesh.kqup == 1;
    if (quasiparticle) VUR_LMTMAS(c);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        if (st.post.point) st.post.point(k);
        if (quasiparticle) {
            VUR_GETKMAT(c, k, 0);
            VUR_GRFBND(c, k, 0, 0, 1);
            add_density(st, k, 0);
            if (st.post.slot) st.post.slot(k, 0);
            continue;
        }
        for (int iw = 0; iw <= nw + 1; ++iw) {
            slot_problem(c, k, iw);
            VUR_GRFBND(c, k, iw, 0, 1);
            VUR_KPTPOST(c, k, iw);
            add_density(st, k, iw);
            if (st.post.slot) st.post.slot(k, iw);
        }
    }
    if (st.post.end) st.post.end();
}

void rational_lattice_pass(DmftStep& st, double mu0, int final) {
    auto& c = st.pass;
    VUR_FRQSET(c, c.pass.z.nw + 1);
    if (st.files && final == 0) open_characters(c, *st.files);
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        VUR_GETKVEC(c, k, 0);
        VUR_GETKRAT(c, k, mu0);
        VUR_GRFBND(c, k, 0, 0, std::max(final, characters_at(st, 0)));
        if (final == 1) add_density(st, k, 0);
        else characters(st, k, 0);
    }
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
    post_pass(st);
    if (st.tb_density) VUR_FTBPRT(st);
    end_step(st);
}

}  // namespace

void VUR_FTBREA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_REA); }
void VUR_FTBIMA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_IMA); }
// The LMTO loop's drivers are the same procedure: its bands come from the
// band pass of the iteration and its post pass fills the band sums.
void VUR_LMTREA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_REA); }
void VUR_LMTIMA(DmftStep& s) { real_or_imaginary(s, zivazo::hub::SCHEME_IMA); }

void VUR_FTBRAT(DmftStep& st) {
    auto& c = st.pass;
    auto& hub = c.hub;
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_RAT) return;
    refuse_missing(st, false);
    set_band_window(c);
    VUR_ALLOCATE(c, 'A');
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
    VUR_TTRVEL(c, hub.mesh.chem, 0);
    VUR_SCRFTB(c);
    if (st.tb_density) st.tb_density->clear();
    rational_lattice_pass(st, mu0, 1);
    VUR_FTBPRT(st);
    end_step(st);
}

}  // namespace dmft
