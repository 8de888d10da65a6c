/*
 * Sets up and releases the working arrays of the topology task. Action 'A' saves the run's list of
 * link vectors, puts the task's in its place and sizes the arrays by scheme; 'D' frees them and
 * restores the list, so the two belong in pairs.
 */
#include "topology/topology_task.h"

#include "engine/memory_book.h"

namespace topology {

namespace {

// Negative extents count as 0 and give an empty array instead of a huge unsigned size.
std::size_t at(int i) { return static_cast<std::size_t>(i < 0 ? 0 : i); }

constexpr double kComplexMb = 16.0 / 1048576.0;

void note_peak(TopologyTask& t) {
    if (t.memory) t.memory->add(0.0, "TOP_ALLOCATE");
}

}  // namespace

void StateCoefficients::reset(int nlm, int natom, int nkap, int nspin, int nstates) {
    nlm_ = nlm;
    natom_ = natom;
    nkap_ = nkap;
    nspin_ = nspin;
    v_.assign(at(nlm) * at(natom) * at(nkap) * at(nspin) * at(nstates), cplx{});
}

void TOP_ALLOCATE(TopologyTask& t, char action, std::vector<Vec3>& run_qvec) {
    if (action == 'A') {
        note_peak(t);
        t.qvec_saved = !run_qvec.empty();
        t.qvec_save = run_qvec;
        const int scheme = t.set.scheme;
        if (scheme == SCHEME_CHERN || scheme == SCHEME_Z2INV) {
            t.qvec.assign(2, Vec3{});
            t.n = scheme == SCHEME_CHERN ? t.set.ndivpla : t.set.ndivtor;
            t.nsurf = static_cast<int>(scheme == SCHEME_CHERN ? t.set.plaq.size() : t.set.tori.size());
            // Links start at 1, the neutral factor of a product. Each direction has n links on n +
            // 1 lines, so n = 4 gives 20 per surface and direction.
            t.link1.assign(at(t.n) * at(t.n + 1) * at(t.nsurf), cplx(1.0));
            t.link2.assign(at(t.n + 1) * at(t.n) * at(t.nsurf), cplx(1.0));
        } else if (scheme == SCHEME_WEYLS) {
            t.qvec.assign(3, Vec3{});
            t.n3 = t.set.ndiv;
            t.link3d.assign(at(t.n3[0] + 1) * at(t.n3[1] + 1) * at(t.n3[2] + 1) * 3, cplx(1.0));
        }
        run_qvec = t.qvec;
        const int nd = t.ndimb();
        t.ovlk.assign(at(nd) * at(nd), cplx{});
        t.coef1.reset(t.nlm1, t.natom, t.nkap, t.nspin, nd);
        t.coef2.reset(t.nlm1, t.natom, t.nkap, t.nspin, nd);
        // Counts the overlaps and both coefficient arrays, not the links: 65536 complex values
        // make 1 MB. The figure is kept so that 'D' releases exactly what was booked.
        t.booked_mb = kComplexMb * static_cast<double>(t.ovlk.size() + t.coef1.size() + t.coef2.size());
        if (t.memory) t.memory->add(t.booked_mb, "TOP_ALLOCATE");
        note_peak(t);
    } else if (action == 'D') {
        t.link1.clear();
        t.link2.clear();
        t.link3d.clear();
        if (t.memory) t.memory->release(t.booked_mb);
        t.booked_mb = 0.0;
        t.ovlk.clear();
        t.coef1.clear();
        t.coef2.clear();
        t.qvec.clear();
        // The run's list comes back with its former count; a run that had
        // none is left without one.
        run_qvec = t.qvec_saved ? t.qvec_save : std::vector<Vec3>{};
        // The saved list is gone after this, so a second 'D' without a new 'A' would leave the run
        // with an empty one.
        t.qvec_save.clear();
        t.qvec_saved = false;
    }
}

}  // namespace topology
