/*
 * Lets the link routines work on a tbmodel run through callables for its basis, stored
 * eigenvectors and orbital overlaps, and finds the bands inside an energy window.
 */
#include "topology/tb_binding.h"

#include "bands/band_table.h"
#include "bands/band_window.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/ftb_run.h"
#include "tbmodel/model_matrices.h"

#include "engine/run_stop.h"

namespace topology {

// The callables hold references to the run and its basis, so the run must outlive the returned
// model.
TbLinkModel tb_link_model(tbmodel::FtbRun& run) {
    TbLinkModel m;
    const tbmodel::ModelBasis& b = run.basis;
    m.ntborb = b.ntbs;
    m.lmax = b.lmax;
    // Harmonics beyond the atom's state list give 0, which the link routines read as no orbital.
    m.tborb = [&b](int lm, int atom) {
        const auto& st = b.state[static_cast<std::size_t>(atom - 1)];
        return lm <= static_cast<int>(st.size()) ? st[static_cast<std::size_t>(lm - 1)] : 0;
    };
    m.tblflag = [&b](int l, int atom) { return b.in_basis(l, atom); };
    m.read_record = [&run](int k, std::span<cplx> record) {
        if (!run.window_vectors) engine::TERMINATE("<TOP_GETKFTB> :: The eigenvectors of the bands were not kept.");
        run.window_vectors->read(k, tbmodel::LIST_BAND, record);
    };
    m.orbital_overlap = [&run](const Vec3& k) {
        // The matrices are allocated on first use. The run's shift is added to k here, so callers
        // pass the unshifted point.
        if (!run.m.allocated() || run.m.O.empty()) tbmodel::FTB_ALLOCATE(run, 'A');
        tbmodel::model_matrices_at(run, {k[0] + run.s.kshift[0], k[1] + run.s.kshift[1], k[2] + run.s.kshift[2]});
        return run.m.O;
    };
    m.kpt = run.s.kband;
    return m;
}

std::pair<int, int> tb_band_window(const tbmodel::FtbRun& run, double centre, double lo, double hi) {
    bands::BandTable t{run.eband, run.nroot(), run.nbnd(), run.s.nspin, run.s.norbs, run.nk(tbmodel::LIST_BAND)};
    const bands::BandWindow w = bands::GET_BAND_WINDOW(t, centre, lo, hi);
    return {w.nbot, w.ntop};
}

}  // namespace topology
