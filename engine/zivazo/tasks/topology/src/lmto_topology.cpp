/*
 * Builds the overlaps between the band states at the two ends of each k-space link for LMTO bands
 * and passes them to the link-field routines. LMT_TOPFLD does this on the surfaces of the Chern
 * and Z2 schemes, LMT_TOPLNK on the box mesh of the Weyl scheme. Both prepare window and arrays,
 * then set up one perturbation per direction and, link by link, get coefficients, run the chain
 * and copy its band-pair matrix into the task. That matrix is overwritten by each link, so the
 * field must be taken from it before the next one. Writing the file and releasing the arrays come
 * last.
 */
#include "topology/lmto_topology.h"

#include "topology/link_fields.h"
#include "topology/surface_walk.h"
#include "topology/tb_topology.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace topology {

namespace {

Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Covers what both entry points use; the k-point list, the mesh tables and read_coefficients are
// tested where they are needed.
void check_bound(const LmtoTopologyRun& run) {
    const LmtoOverlapChain& c = run.chain;
    if (!run.task || !run.run_qvec || !c.plane_wave_set || !c.set_up || !c.link || !c.close_scratch)
        engine::TERMINATE("The topology task of the LMTO bands was started without its overlap chain.");
}

// Common start, steps 2 to 4: the band window, the stage indicator and the
// polarizability settings, the task's arrays.
void start(LmtoTopologyRun& run) {
    TopologyTask& t = *run.task;
    set_link_window(t, run.file);
    if (run.stage) *run.stage = 5;
    if (run.plzshl) *run.plzshl = 1;
    if (run.plzmax) *run.plzmax = 30;
    // 'A' also puts the task's link vectors in place of the run's list, so a run that has passed
    // here must reach finish to get its own list back.
    TOP_ALLOCATE(t, 'A', *run.run_qvec);
}

void finish(LmtoTopologyRun& run) {
    // The file is written first because 'D' empties the task's link arrays.
    TOP_SETOP(*run.task, run.file);
    TOP_ALLOCATE(*run.task, 'D', *run.run_qvec);
    run.coefficients.coef1x.clear();
    run.coefficients.coef2x.clear();
}

// The overlaps of the link from the chain's band-pair matrix: rows the
// states at the second end, columns those at the first, every state of the
// window's bands; the rest of the matrix stays zero.
void fill_overlaps(TopologyTask& t, const LinkBandMatrix& m) {
    std::fill(t.ovlk.begin(), t.ovlk.end(), cplx{});
    const int nd = t.ndimb();
    // With nspin = 2 and bands 3 to 4 this gives states 5 to 8. The upper end is also capped by
    // the side of either matrix, so a smaller chain matrix leaves the remaining window states at
    // zero.
    const int first = t.nspin * (t.itbot - 1) + 1, last = std::min(t.nspin * t.ittop, std::min(nd, m.n));
    // Tested before the copy, which addresses rows and columns up to m.n.
    if (m.v.size() < static_cast<std::size_t>(m.n) * static_cast<std::size_t>(m.n))
        engine::TERMINATE("The overlap chain of the LMTO bands left a band-pair matrix of " + std::to_string(m.v.size()) +
                          " values for side " + std::to_string(m.n) + ".");
    for (int c = first; c <= last; ++c)
        for (int r = first; r <= last; ++r) t.ovl(r, c) = m(r, c);
}

// The perturbation of the link vector q: the plane wave exp(i q r) is
// member 1 of the set PLWCRD makes (q itself, no reciprocal vector added).
void set_up_direction(LmtoTopologyRun& run, const Vec3& q) {
    const int count = run.chain.plane_wave_set(q);
    if (count < 1)
        engine::TERMINATE("<PLWCRD> made no perturbation for the link vector (" + std::to_string(q[0]) + ", " +
                          std::to_string(q[1]) + ", " + std::to_string(q[2]) + ").");
    run.chain.set_up(1);
}

}  // namespace

TaskEnd LMT_TOPFLD(LmtoTopologyRun& run) {
    // Decided before the binding check, so a run without this task may leave the chain unbound.
    if (!run.topfile || run.hub_scheme > 2) return TaskEnd::none;
    check_bound(run);
    TopologyTask& t = *run.task;
    const TopologySettings& s = t.set;
    // The parity scheme needs no links: the file is written without allocating the task's arrays,
    // and the caller is told to stop.
    if (s.scheme == SCHEME_TRIMS) {
        TOP_SETOP(t, run.file);
        return TaskEnd::stop;
    }
    // The Weyl scheme leaves here with none; LMT_TOPLNK is the entry that takes it.
    if (s.scheme != SCHEME_CHERN && s.scheme != SCHEME_Z2INV) return TaskEnd::none;
    start(run);
    if (run.potential_parameters) run.potential_parameters(1);
    // Scheme and mesh must match. With another mesh no link is computed, but the file is still
    // written and the arrays are released.
    const bool chern = s.scheme == SCHEME_CHERN && s.kgrid == KGRID_PLAQ;
    const bool z2 = s.scheme == SCHEME_Z2INV && s.kgrid == KGRID_TORI;
    if ((chern || z2) && (!run.kpoints || !run.kmeshidx || !run.kmeshgrp))
        engine::TERMINATE("The topology task of the LMTO bands was started without the k-points of its surfaces.");
    if (chern || z2) {
        const std::vector<Surface>& surfaces = chern ? s.plaq : s.tori;
        std::vector<Vec3>& kpt = *run.kpoints;
        for (int surf = 1; surf <= static_cast<int>(surfaces.size()); ++surf) {
            const Surface& S = surfaces[static_cast<std::size_t>(surf - 1)];
            const SurfaceWalk walk(t, S, surf, chern, SurfaceTables{run.kmeshidx, run.kmeshgrp, run.lattice_vector});
            for (int dir = 1; dir <= 2; ++dir) {
                const Vec3 q = t.qvec[static_cast<std::size_t>(dir - 1)];
                // The vector q is the same for all links of a direction, so one set-up serves the
                // whole walk, and its scratch is closed after the last link.
                set_up_direction(run, q);
                walk.links(dir, [&](int b, int c, int k1, int g1, int k2, int g2) {
                    // Point numbers count from 1 and a negative one means the time-reversed
                    // partner, so the size is tested on the absolute value and 0 is refused. The
                    // message names k1 if it is at fault, otherwise k2.
                    if (k1 == 0 || k2 == 0 || std::abs(k1) > static_cast<int>(kpt.size()) ||
                        std::abs(k2) > static_cast<int>(kpt.size()))
                        engine::TERMINATE("The surface mesh of the topology task names the k-point " +
                                          std::to_string(k1 == 0 || std::abs(k1) > static_cast<int>(kpt.size()) ? k1 : k2) +
                                          ", outside the list of " + std::to_string(kpt.size()) + ".");
                    TOP_GETKPT(t, run.model, run.coefficients, k1, g1, k2, g2);
                    // The two ends take the first two columns of the
                    // k-point list for the chain; k + q of point 1 is
                    // point 2.
                    const Vec3 first = scaled(kpt[static_cast<std::size_t>(std::abs(k1) - 1)], k1 < 0 ? -1.0 : 1.0);
                    // The range check has shown that the list holds at least one point, so only a
                    // list of one grows here. It is cut back to this length after the link.
                    const std::size_t kept = kpt.size();
                    if (kpt.size() < 2) kpt.resize(2);
                    const Vec3 save1 = kpt[0], save2 = kpt[1];
                    // The start point was copied beforehand, so overwriting entry 1 does no harm
                    // even when k1 is 1 or -1.
                    kpt[0] = first;
                    kpt[1] = sum(first, q);
                    const LinkBandMatrix m = run.chain.link(t, run.coefficients, LinkEnds{kpt[0], kpt[1]});
                    // Both entries must be back before the next link, which looks up its start
                    // point in this same list.
                    kpt[0] = save1;
                    kpt[1] = save2;
                    kpt.resize(kept);
                    fill_overlaps(t, m);
                    TOP_FLDTOP(t, k1, k2, dir, b, c, surf);
                });
                run.chain.close_scratch();
            }
        }
    }
    finish(run);
    return TaskEnd::ran;
}

TaskEnd LMT_TOPLNK(LmtoTopologyRun& run) {
    if (!run.topfile || run.hub_scheme > 2) return TaskEnd::none;
    check_bound(run);
    TopologyTask& t = *run.task;
    const TopologySettings& s = t.set;
    if (s.scheme != SCHEME_WEYLS) return TaskEnd::none;
    start(run);
    if (s.kgrid == KGRID_GBAS || s.kgrid == KGRID_AREA) {
        if (!run.kmeshidx || !run.kmeshgrp || !run.chain.read_coefficients)
            engine::TERMINATE("The topology task of the LMTO bands was started without the k-points of its mesh.");
        // Copied after start because 'A' sets the link vectors to zero.
        for (int q = 0; q < t.nqpt(); ++q) t.qvec[static_cast<std::size_t>(q)] = run.file.kstep[static_cast<std::size_t>(q)];
        const std::array<int, 3>& N = s.ndiv;
        for (int q = 1; q <= t.nqpt(); ++q) {
            set_up_direction(run, t.qvec[static_cast<std::size_t>(q - 1)]);
            box_mesh_links(t, N, run.kmeshidx, run.kmeshgrp, q, [&](int i1, int i2, int i3, int k, int g0, int k1, int g1) {
                // The stage is 4 only while the coefficients are read; start left it at 5, and it
                // returns to 5 before the overlaps are made.
                if (run.stage) *run.stage = 4;
                // The two end points come back from this call, so the run's k-point list is not
                // borrowed as it is on the surfaces.
                const LinkEnds ends = run.chain.read_coefficients(t, run.coefficients, k, g0, k1, g1);
                if (run.stage) *run.stage = 5;
                fill_overlaps(t, run.chain.link(t, run.coefficients, ends));
                TOP_FLDLNK(t, i1, i2, i3, q);
            });
            run.chain.close_scratch();
        }
    }
    finish(run);
    return TaskEnd::ran;
}

}  // namespace topology
