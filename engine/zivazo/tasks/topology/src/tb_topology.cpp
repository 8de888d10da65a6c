#include "topology/tb_topology.h"

#include "topology/link_fields.h"
#include "topology/surface_walk.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace topology {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }

// The k-vector of a signed point: a time-reversed partner sits at minus
// its irreducible point.
Vec3 kvector(const TbLinkModel& m, int k) {
    const Vec3& v = m.kpt[static_cast<std::size_t>(std::abs(k) - 1)];
    return k < 0 ? scaled(v, -1.0) : v;
}

// The pairs of states (nspin (b - 1) + s, from 1) that bound the window:
// the bands just above and below it, in each spin channel (one channel of
// all states with spin-orbit coupling).
std::vector<std::pair<int, int>> bounding_states(const TopologyTask& t) {
    std::vector<std::pair<int, int>> pairs;
    const int nspin = t.nspin;
    const bool spinor = t.norbs == 2;
    const int channels = spinor ? 1 : nspin;
    for (int ch = 1; ch <= channels; ++ch) {
        // States of the channel in order of energy: index i from 1 to count.
        const int count = spinor ? nspin * t.nbst : t.nbst;
        auto state = [&](int i) { return spinor ? i : nspin * (i - 1) + ch; };
        const int first = spinor ? nspin * (t.itbot - 1) + 1 : t.itbot;
        const int last = spinor ? nspin * t.ittop : t.ittop;
        if (last >= 1 && last < count) pairs.emplace_back(state(last), state(last + 1));
        if (first > 1 && first <= count) pairs.emplace_back(state(first - 1), state(first));
    }
    return pairs;
}

// The gap of the window at the points (b, c) = 0..N of a surface and the
// largest step of the bands that bound it along a link.
void window_gap(TopologyTask& t, const TopfileInputs& file, const std::function<int(int, int)>& point, double& gap,
                double& step) {
    gap = std::numeric_limits<double>::infinity();
    step = 0.0;
    if (!file.eband) return;
    const int N = t.n;
    auto energy = [&](int state, int b, int c) { return file.eband(state, std::abs(point(b, c))); };
    for (const auto& [lo, hi] : bounding_states(t))
        for (int c = 0; c <= N; ++c)
            for (int b = 0; b <= N; ++b) {
                gap = std::min(gap, energy(hi, b, c) - energy(lo, b, c));
                for (const auto& [bn, cn] : {std::pair{b + 1, c}, std::pair{b, c + 1}}) {
                    if (bn > N || cn > N) continue;
                    for (int i : {lo, hi}) step = std::max(step, std::abs(energy(i, bn, cn) - energy(i, b, c)));
                }
            }
}

// The same gap at the centres of the mesh's cells: a second mesh, shifted
// by half a step along both sides.  A gap that closes (or nearly) between
// the points of one mesh is seen by the other; where both resolve the band
// edges they sample nearly the same gap.  Infinite when the bands cannot be
// had between the points.
double shifted_gap(TopologyTask& t, const Surface& S, bool plaquette,
                   const std::function<std::vector<double>(const Vec3&)>& roots_at) {
    double gap = std::numeric_limits<double>::infinity();
    if (!roots_at) return gap;
    const int N = t.n;
    const std::vector<std::pair<int, int>> pairs = bounding_states(t);
    if (pairs.empty() || N < 1) return gap;
    // The mesh's origin: a plaquette starts at its third vector, a torus
    // is centred on it.
    Vec3 origin = S.v[2];
    if (!plaquette)
        for (int x = 0; x < 3; ++x) origin[at(x)] -= 0.5 * (S.v[0][at(x)] + S.v[1][at(x)]);
    for (int c = 0; c < N; ++c)
        for (int b = 0; b < N; ++b) {
            Vec3 k = origin;
            for (int x = 0; x < 3; ++x)
                k[at(x)] += (b + 0.5) / N * S.v[0][at(x)] + (c + 0.5) / N * S.v[1][at(x)];
            const std::vector<double> e = roots_at(k);
            for (const auto& [lo, hi] : pairs) {
                if (hi > static_cast<int>(e.size())) return std::numeric_limits<double>::infinity();
                gap = std::min(gap, e[at(hi - 1)] - e[at(lo - 1)]);
            }
        }
    return gap;
}

}  // namespace

void set_link_window(TopologyTask& t, const TopfileInputs& file) {
    TopologySettings& s = t.set;
    if (std::abs(s.bndtop - s.bndlow) <= 1e-7) s.bndtop = file.chempot;
    const double centre = 0.5 * (s.bndlow + s.bndtop), half = 0.5 * std::abs(s.bndtop - s.bndlow);
    const auto [first, last] = file.band_window(centre, -half, half);
    t.itbot = first;
    t.ittop = last;
    t.ntwin = last - first + 1;
    if (s.numlow != 0 && s.numtop != 0) {
        if (t.nspin == 1) {
            t.itbot = s.numlow;
            t.ittop = s.numtop;
        } else {
            t.itbot = s.numlow / 2 + s.numlow % 2;
            t.ittop = s.numtop / 2 + s.numtop % 2;
        }
        t.ntwin = t.ittop - t.itbot + 1;
    }
    // The states of every band of a model span the same space at every k:
    // their Berry field is zero, and so is every invariant made of them.
    if (file.log && t.nbst > 0 && t.itbot <= 1 && t.ittop >= t.nbst)
        *file.log << " WARNING: The band window holds all " << t.nbst
                  << " bands of the model; every invariant of them is trivial (0).\n"
                  << "          Choose the bands below the gap with numlow and numtop (or bndlow and bndtop) in TOPFILE.\n";
}

bool FTB_TOPFLD(TbTopologyRun& run) {
    TopologyTask& t = *run.task;
    const TopologySettings& s = t.set;
    if (s.scheme == SCHEME_TRIMS) {
        TOP_SETOP(t, run.file);
        return true;
    }
    if (s.scheme != SCHEME_CHERN && s.scheme != SCHEME_Z2INV) return false;
    set_link_window(t, run.file);
    TOP_ALLOCATE(t, 'A', *run.run_qvec);
    const bool chern = s.scheme == SCHEME_CHERN && s.kgrid == KGRID_PLAQ;
    const bool z2 = s.scheme == SCHEME_Z2INV && s.kgrid == KGRID_TORI;
    if (chern || z2) {
        const std::vector<Surface>& surfaces = chern ? s.plaq : s.tori;
        t.surface_gap.clear();
        t.surface_step.clear();
        t.surface_shifted_gap.clear();
        for (int surf = 1; surf <= static_cast<int>(surfaces.size()); ++surf) {
            const Surface& S = surfaces[static_cast<std::size_t>(surf - 1)];
            double gap = 0.0, step = 0.0;
            window_gap(t, run.file, [&](int b, int c) { return run.kmeshidx(b, c, surf - 1); }, gap, step);
            t.surface_gap.push_back(gap);
            t.surface_step.push_back(step);
            t.surface_shifted_gap.push_back(shifted_gap(t, S, chern, run.roots_at));
            const SurfaceWalk walk(t, S, surf, chern, SurfaceTables{run.kmeshidx, run.kmeshgrp, run.lattice_vector});
            for (int dir = 1; dir <= 2; ++dir)
                walk.links(dir, [&](int b, int c, int k1, int g1, int k2, int g2) {
                    TOP_GETKFTB(t, run.model, k1, g1, k2, g2);
                    // The overlaps are those of the first end.
                    TOP_FTBHAM(t, run.model, kvector(run.model, k1));
                    TOP_FLDTOP(t, k1, k2, dir, b, c, surf);
                });
        }
    }
    TOP_SETOP(t, run.file);
    TOP_ALLOCATE(t, 'D', *run.run_qvec);
    return true;
}

bool FTB_TOPLNK(TbTopologyRun& run) {
    TopologyTask& t = *run.task;
    const TopologySettings& s = t.set;
    if (s.scheme != SCHEME_WEYLS) return false;
    set_link_window(t, run.file);
    TOP_ALLOCATE(t, 'A', *run.run_qvec);
    if (s.kgrid == KGRID_GBAS || s.kgrid == KGRID_AREA) {
        for (int q = 0; q < t.nqpt(); ++q) t.qvec[static_cast<std::size_t>(q)] = run.file.kstep[static_cast<std::size_t>(q)];
        const std::array<int, 3>& N = s.ndiv;
        for (int q = 1; q <= t.nqpt(); ++q)
            box_mesh_links(t, N, run.kmeshidx, run.kmeshgrp, q, [&](int i1, int i2, int i3, int k, int g0, int k1, int g1) {
                TOP_GETKFTB2(t, run.model, run.group, k, g0, k1, g1);
                TOP_FTBHAM(t, run.model, kvector(run.model, k));
                TOP_FLDLNK(t, i1, i2, i3, q);
            });
    }
    TOP_SETOP(t, run.file);
    TOP_ALLOCATE(t, 'D', *run.run_qvec);
    return true;
}

}  // namespace topology
