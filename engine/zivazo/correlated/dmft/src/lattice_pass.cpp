/*
 * Prepares the state that a lattice pass keeps in c.pass: its sizes and band window, its arrays,
 * its scratch file of projections and the callbacks through which the lattice sums read them.
 * set_band_window has to run first, because VUR_ALLOCATE, VUR_SCRFTB and bind_lattice_sums take
 * their dimensions from the sizes it fills. The scratch file must be open by the time the
 * projections callback is called, not when it is bound. Memory is booked in the optional memory
 * book as arrays are made, and the step matrices are released again in mode D.
 */
#include "dmft/lattice_pass.h"

#include "bands/band_window.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "potpar/record_file.h"

#include <string>

namespace dmft {

LatticePass::LatticePass() = default;
// Defined here, where potpar/record_file.h is included, because destroying the owned RecordFile
// needs its complete type.
LatticePass::~LatticePass() = default;

void set_band_window(PassContext& c) {
    auto& z = c.pass.z;
    const auto& b = c.bands;
    const auto& g = c.hub.gloc;
    z.nspin = c.run.nspin;
    z.norbs = c.run.norbs;
    z.natom = c.run.natom;
    z.nbnds = b.nbnds;
    z.nkx = b.nkx;
    z.nkf = b.nkf;
    z.nbxtra = c.hub.ctrl.scheme == zivazo::hub::SCHEME_RAT ? c.hub.corr.pole_states : 0;
    z.ncororb = c.hub.corr.ncororb;
    z.lb = c.run.lmax();
    z.nw = c.hub.meshes.nfrq;
    // Band numbers win over the energy window, but only if both are positive. With 40 bands, 5 and
    // 20 select bands 5 to 20, 5 and 50 stop the run, and 5 and 0 fall through to the energy
    // window around the chemical potential.
    if (g.numlow > 0 && g.numtop > 0) {
        if (g.numlow > g.numtop || g.numtop > b.nbnds)
            engine::stop_in("VUR_BNDWIN", {"HUBFILE gloc: the band window numlow = " + std::to_string(g.numlow) +
                                               ", numtop = " + std::to_string(g.numtop) + " does not lie within the " +
                                               std::to_string(b.nbnds) + " bands of the valence panel."},
                            "Wrong band window in HUBFILE");
        z.iblow = g.numlow;
        z.ibtop = g.numtop;
        return;
    }
    bands::BandTable t{b.eblda, b.nbnds * z.nspin, b.nbnds, z.nspin, z.norbs, b.nkx};
    const bands::BandWindow w = bands::GET_BAND_WINDOW(t, c.hub.mesh.chem, g.bndlow, g.bndtop);
    if (w.nwin < 1)
        engine::stop_in("VUR_BNDWIN", {"HUBFILE gloc: no band lies in the energy window bndlow, bndtop around the "
                                       "chemical potential; widen the window or set numlow and numtop."},
                        "Wrong band window in HUBFILE");
    z.iblow = w.nbot;
    z.ibtop = w.ntop;
}

namespace {

// The counts arrive as doubles, so large products are not formed in int, where they could
// overflow.
double mb(double elements, double bytes) { return engine::MemoryBook::megabytes(elements * bytes); }

double pass_megabytes(const PassSizes& z) {
    const double nbd = z.nbd(), nk = z.nkx, nkf = z.nkf, ns = z.nslot();
    return mb(nbd * nk * ns, 4) + mb(2 * nbd * nk * ns + nbd * nkf * ns + 2 * nbd * nk * ns, 16) + mb(3 * nbd * nk, 16) +
           mb(nbd * nk * (z.lb + 1) * z.natom, 8);
}

double step_megabytes(const PassSizes& z, int method) {
    const double n = z.order();
    double total = mb(2 * n * n, 16);
    if (method == METHOD_FTB) total += mb(2.0 * z.nspin * z.ntborb * z.nbd(), 16);
    return total;
}

}  // namespace

// The pass arrays are made once, on the first call in whatever mode, and keep that size even if
// the window changes later. Mode A then sets up the step matrices filled with zeros, and mode D
// frees them. Sizes and method must stay the same between A and D, or the amount released differs
// from the amount booked.
void VUR_ALLOCATE(PassContext& c, char mode) {
    auto& p = c.pass;
    const auto& z = p.z;
    if (!p.arrays_made) {
        const int nbd = z.nbd(), nk = z.nkx, ns = z.nslot();
        auto& s = p.sums;
        s.zbnd = s.zttr = s.eband = impurity::BandSlots(nbd, nk, ns);
        s.zttrs = s.zbndwt = impurity::BandTable<cplx>(nbd, nk);
        s.wocc = s.ebndv = impurity::BandTable<double>(nbd, nk);
        p.wgtw2 = impurity::BandSlots(nbd, nk, ns);
        p.ebndf = impurity::BandSlots(nbd, z.nkf, ns);
        p.wgt02 = impurity::BandTable<cplx>(nbd, nk);
        p.ebandf = impurity::BandTable<double>(nbd, z.nkf);
        p.doskb = impurity::BandTable<double>(nbd, nk);
        p.prjwgt.assign(static_cast<std::size_t>(nbd) * nk * (z.lb + 1) * z.natom, 0.0);
        // The band order starts as the identity: readers that run when the
        // ordering did not (a Hermitian problem, one k-point) find every
        // state in its own place.
        p.bndidx.resize(static_cast<std::size_t>(nbd) * nk * ns);
        // The band runs fastest and counts from 1, so nbd = 3 gives 1, 2, 3, 1, 2, 3 and so on.
        for (std::size_t i = 0; i < p.bndidx.size(); ++i) p.bndidx[i] = static_cast<int>(i % static_cast<std::size_t>(nbd)) + 1;
        if (c.memory) c.memory->add(pass_megabytes(z), "VUR_ALLOCATE");
        p.arrays_made = true;
    }
    if (mode == 'A') {
        const std::size_t n = static_cast<std::size_t>(z.order());
        p.hmat.assign(n * n, cplx{});
        p.omat.assign(n * n, cplx{});
        if (c.method == METHOD_FTB) {
            const std::size_t rows = static_cast<std::size_t>(z.nspin) * z.ntborb;
            p.tbcof_r.assign(rows * z.nbd(), cplx{});
            p.tbcof_l = p.tbcof_r;
        }
        if (c.memory) c.memory->add(step_megabytes(z, c.method), "VUR_ALLOCATE");
        // The band shares outlive the step: the steps after it read them.
        if (c.bands.keep_band_shares && p.band_shares.size() != p.share_count()) {
            if (c.memory) c.memory->release(mb(static_cast<double>(p.band_shares.size()), 8));
            // Shares are cleared only when their count changes, so an equal count keeps the values
            // of the earlier step. The old size is released from the book before the new one is
            // added.
            p.band_shares.assign(p.share_count(), 0.0);
            if (c.memory) c.memory->add(mb(static_cast<double>(p.band_shares.size()), 8), "VUR_ALLOCATE");
        }
    } else if (mode == 'D') {
        if (c.memory) c.memory->release(step_megabytes(z, c.method));
        for (auto* v : {&p.hmat, &p.omat, &p.tbcof_r, &p.tbcof_l}) {
            v->clear();
            // clear alone keeps the capacity, so shrink_to_fit asks for the memory itself to be
            // given back.
            v->shrink_to_fit();
        }
    }
}

void VUR_SCRFTB(PassContext& c) {
    auto& p = c.pass;
    // A record holds two complex pieces of 16 bytes per element: a projection size of 100 gives
    // 3200 bytes. The minimum of 16 keeps the record length above zero when there is nothing to
    // project.
    const std::int64_t bytes = std::max<std::int64_t>(16, static_cast<std::int64_t>(2 * p.projection_size() * 16));
    const std::int64_t records = static_cast<std::int64_t>(p.z.nkx) * p.z.nslot();
    if (p.projection_path.empty()) p.projection_path = c.scratch_prefix + ".scr53";
    // A record file is always created empty: nothing an earlier iteration
    // left is ever read back.
    p.projections.reset();
    // The old object was dropped first because make_unique builds the new file before an
    // assignment would destroy the old one, and both use the same path.
    p.projections = std::make_unique<potpar::RecordFile>(p.projection_path, bytes, records);
}

// Can be called again or without an open file, since the pointer is null after the first call.
void close_projections(PassContext& c) {
    if (c.pass.projections) c.pass.projections->remove();
    c.pass.projections.reset();
}

// The numbers are copied, so this must be repeated after the window changes. The callbacks hold a
// pointer to c.pass and read it when called, so the pass must stay at its address while the sums
// are in use.
void bind_lattice_sums(PassContext& c) {
    auto& p = c.pass;
    auto& s = p.sums;
    const auto& z = p.z;
    s.nkpt = z.nkx;
    s.wkpt = c.bands.wkpt;
    s.nbnd_total = z.nbnds;
    s.nbnd_extra = z.nbxtra;
    s.nbnd_low = z.iblow;
    s.nbnd_top = z.ibtop;
    s.nspin = z.nspin;
    s.norbs = z.norbs;
    s.nslot = z.nslot();
    LatticePass* pass = &p;
    s.wbnd = [pass](int e, int k, int l, int atom) { return pass->weight(e, k, l, atom); };
    s.projections = [pass](int slot, int k) {
        const auto& z = pass->z;
        impurity::Projections pr(z.ncororb, z.nspin, z.order());
        if (!pass->projections) engine::TERMINATE("<VUR_GRFBND>:: The projection records of the pass are not open");
        const std::span<impurity::cplx> pieces[2] = {pr.p1, pr.p2};
        // Slots count from 0 and k from 1: with nkx = 10, slot 1 and k = 3 read record 13. The
        // pieces are filled in the order p1, p2, and the writer must use the same numbering and
        // order.
        pass->projections->read(static_cast<std::int64_t>(z.nkx) * slot + k,
                                std::span<const std::span<impurity::cplx>>(pieces, 2), true);
        return pr;
    };
}

}  // namespace dmft
