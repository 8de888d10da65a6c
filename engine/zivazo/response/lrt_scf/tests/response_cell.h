#pragma once
// Test support: a simple-cubic cell of lattice constant 6 a.u. with two
// spheres (radius 2.4 at the origin, 2.0 at the cube centre), exponential
// radial meshes, the plane waves of integer vectors up to a length, and the
// first-order arrays allocated.

#include "lrt_scf/first_order.h"
#include "density/plane_wave_transform.h"
#include "density/representation.h"
#include "radial/mesh.h"
#include "scfsetup/plane_waves.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lrt_scf::testing {

struct Cell {
    std::unique_ptr<scfsetup::RadialMeshes> mesh = std::make_unique<scfsetup::RadialMeshes>();
    ResponseGeometry geo;
    FirstOrderFields f;
};

inline Cell make_cell(double gmax, int ilsv = 3, int nspin = 1, double eta = 2.0, int nrad = 500, double h = 0.018) {
    Cell c;
    ResponseGeometry& g = c.geo;
    g.natom = 2;
    g.nsort = 2;
    g.nspin = nspin;
    g.norbs = 1;
    g.sort = {0, 1};
    g.ilsv = {ilsv, ilsv};
    g.smt = {2.4, 2.0};
    g.tau = {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}};
    g.par = 6.0;
    g.vcell = 216.0;
    g.lmax_eta = ilsv;
    g.eta.assign(static_cast<std::size_t>((ilsv + 1) * 2), eta);
    const int n = static_cast<int>(std::floor(gmax));
    g.gplw.push_back({0.0, 0.0, 0.0});
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k)
                if ((i || j || k) && i * i + j * j + k * k <= gmax * gmax) g.gplw.push_back({double(i), double(j), double(k)});

    scfsetup::RadialMeshes& m = *c.mesh;
    m.nsort = 2;
    m.NRADMAX = nrad;
    m.LMAXTVMX = std::max(ilsv, 0) + 1;
    const std::size_t rows = static_cast<std::size_t>(nrad + 1);
    m.NRAD.assign(2, nrad);
    m.HRAD.assign(2, h);
    m.R.assign(rows * 2, 0.0);
    m.DRDX = m.R;
    m.WRAD = m.R;
    m.RPOW.assign(rows * static_cast<std::size_t>((m.LMAXTVMX + 1) * 2), 0.0);
    for (int t = 0; t < 2; ++t) {
        const radial::RadialMesh rm = radial::make_radial_mesh(g.smt[static_cast<std::size_t>(t)], nrad, h);
        for (int i = 0; i <= nrad; ++i) {
            const double r = rm.r[static_cast<std::size_t>(i)];
            m.R[m.at(i, t)] = r;
            m.DRDX[m.at(i, t)] = rm.dr[static_cast<std::size_t>(i)];
            m.WRAD[m.at(i, t)] = 4.0 * PI * r * r * rm.dr[static_cast<std::size_t>(i)];
            for (int l = 0; l <= m.LMAXTVMX; ++l)
                m.RPOW[static_cast<std::size_t>(i + (nrad + 1) * (l + (m.LMAXTVMX + 1) * t))] = std::pow(r, l);
        }
    }
    g.mesh = c.mesh.get();
    c.f.allocate(g);
    return c;
}

// Index of the plane wave with integer vector v, −1 when absent.
inline int wave_index(const ResponseGeometry& g, const lattice::Vec3& v) {
    for (int i = 0; i <= g.nplw(); ++i)
        if (g.gplw[static_cast<std::size_t>(i)] == v) return i;
    return -1;
}

// Fills the sphere components of e^{ik·r} (k = (q + G)·2π/a) by the Rayleigh
// expansion: 4π j_l(k r) conj(Y_lm(k̂)) e^{ik·τ} at every atom and spin, and
// the plane-wave coefficient 1 at G.
inline void set_plane_wave(Cell& c, const lattice::Vec3& q, const lattice::Vec3& G) {
    const ResponseGeometry& geo = c.geo;
    const int g = wave_index(geo, G);
    if (g < 0) throw std::invalid_argument("set_plane_wave: G is not among the cell's plane waves");
    const lattice::Vec3 k = geo.wave(q, g);
    const double kl = lattice::norm(k);
    const int L = geo.lmax();
    std::vector<cplx> y(static_cast<std::size_t>((L + 1) * (L + 1)));
    harmonics::LIB_YLM(k[0] / kl, k[1] / kl, k[2] / kl, L, y);
    std::vector<double> j(static_cast<std::size_t>(L + 1)), dj(j.size());
    for (int s = 0; s < geo.nspin; ++s) {
        c.f.rho_pw(g, s, 0) = 1.0;
        for (int a = 0; a < geo.natom; ++a) {
            const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(lattice::operator+(q, G), geo.tau[static_cast<std::size_t>(a)]));
            for (int i = 0; i <= geo.nrad_of(a); ++i) {
                lattice::LIB_BESSR(kl * geo.mesh->r(i, geo.sort_of(a)), j, dj, L);
                for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
                    const int l = static_cast<int>(std::sqrt(lm - 1.0) + 1e-9);
                    c.f.rho_mt(i, lm - 1, a, s, 0) =
                        FOUR_PI * j[static_cast<std::size_t>(l)] * std::conj(y[static_cast<std::size_t>(lm - 1)]) * ph;
                }
            }
        }
    }
}

// The layout of make_cell's two spheres (one sort each) at harmonic cut-off
// lmax on nrad radial points.
inline density::Layout two_sphere_layout(int lmax, int nrad, int nspin, int norbs) {
    density::Layout lay;
    lay.NATOM = 2;
    lay.NSORT = 2;
    lay.NSPIN = nspin;
    lay.NORBS = norbs;
    lay.IS = {0, 1};
    lay.LMAXV = {lmax, lmax};
    lay.NRAD = {nrad, nrad};
    lay.NRADMAX = nrad;
    return lay;
}

// The cell's plane waves with their integer vectors and index box.
inline scfsetup::PlaneWaves integer_waves(const ResponseGeometry& geo) {
    scfsetup::PlaneWaves pw;
    pw.NPLW = geo.nplw();
    pw.h = {5, 5, 5};
    pw.GPLW = geo.gplw;
    pw.INDG.assign(11 * 11 * 11, -1);
    for (int g = 0; g <= pw.NPLW; ++g) {
        const lattice::Vec3& v = geo.gplw[static_cast<std::size_t>(g)];
        pw.KVEC.push_back({int(v[0]), int(v[1]), int(v[2])});
        pw.INDG[pw.box_index(pw.KVEC.back())] = g;
    }
    // The differences of the waves, each once, in the order met.
    pw.INDG2.assign(21 * 21 * 21, -1);
    pw.NG2PLW = -1;
    for (const auto& a : pw.KVEC)
        for (const auto& b : pw.KVEC) {
            const std::array<int, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            int& slot = pw.INDG2[pw.diff_index(d)];
            if (slot >= 0) continue;
            slot = ++pw.NG2PLW;
            pw.G2PLW.push_back({double(d[0]), double(d[1]), double(d[2])});
        }
    return pw;
}

// The real-space mesh of the cubic cell, n points along each edge.
inline density::MeshGeometry cubic_mesh(const ResponseGeometry& geo, int n) {
    density::MeshGeometry m;
    m.n = {n, n, n};
    m.par = geo.par;
    for (int d = 0; d < 3; ++d) {
        m.a[static_cast<std::size_t>(d)] = {0.0, 0.0, 0.0};
        m.a[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0;
        m.b[static_cast<std::size_t>(d)] = m.a[static_cast<std::size_t>(d)];
        m.steps[static_cast<std::size_t>(d)] = m.a[static_cast<std::size_t>(d)];
        m.steps[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0 / n;
    }
    return m;
}

}  // namespace lrt_scf::testing
