/*
 * Copies a StepCell's geometry into the form the response units take, then fills the radial mesh
 * tables point by point and allocates the fields last. The sizes of the mesh come before its
 * tables because the index function needs them, and allocate() receives the geometry once the mesh
 * pointer is set.
 */
#pragma once
// Test support: the response units' view of a StepCell with exponential
// meshes, the same spheres and plane waves, every channel up to l = 10 and
// smoothing parameter 2 for the pseudo-charges.

#include "step_cell.h"

#include "response_cell.h"

#include <cmath>
#include <numbers>

namespace phonon_ptb::testing {

inline lrt_scf::testing::Cell response_side(const StepCell& c) {
    lrt_scf::testing::Cell r;
    lrt_scf::ResponseGeometry& g = r.geo;
    g.natom = g.nsort = 2;
    g.nspin = StepCell::nspin;
    g.norbs = 1;
    g.sort = {0, 1};
    g.ilsv = {StepCell::lmax, StepCell::lmax};
    g.smt = c.spheres.smt;
    g.lmax_eta = StepCell::lmax;
    g.eta.assign(static_cast<std::size_t>((StepCell::lmax + 1) * 2), 2.0);
    g.tau = c.spheres.tau;
    g.gplw = c.pw.GPLW;
    g.par = StepCell::PAR;
    g.vcell = c.spheres.vcell;
    scfsetup::RadialMeshes& m = *r.mesh;
    const int n = c.nrad, L = StepCell::lmax + 1;
    m.nsort = 2;
    m.NRADMAX = n;
    m.LMAXTVMX = L;
    m.NRAD.assign(2, n);
    // Both sorts get the mesh step of the first one, so the StepCell's two meshes must share it.
    m.HRAD.assign(2, c.sorts[0].HMESH);
    m.R.assign(static_cast<std::size_t>(2 * (n + 1)), 0.0);
    m.DRDX = m.R;
    m.WRAD = m.R;
    // L is already lmax + 1, so powers from 0 through lmax + 1 are stored for each point.
    m.RPOW.assign(static_cast<std::size_t>((n + 1) * (L + 1) * 2), 0.0);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i <= n; ++i) {
            const double x = c.mesh[t][static_cast<std::size_t>(i)];
            m.R[m.at(i, t)] = x;
            m.DRDX[m.at(i, t)] = c.drdx[t][static_cast<std::size_t>(i)];
            m.WRAD[m.at(i, t)] = 4 * std::numbers::pi * x * x * c.drdx[t][static_cast<std::size_t>(i)];
            for (int l = 0; l <= L; ++l)
                m.RPOW[static_cast<std::size_t>(i + (n + 1) * (l + (L + 1) * t))] = std::pow(x, l);
        }
    // A plain pointer into the mesh that r holds; the geometry is usable just as long as that mesh
    // lives.
    g.mesh = r.mesh.get();
    r.f.allocate(g);
    return r;
}

}  // namespace phonon_ptb::testing
