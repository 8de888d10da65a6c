/*
 * Carries out the steps of a self-consistent calculation for a spherical atom, in Rydberg units.
 * The steps share one AtomScf, which holds the mesh, the integration weights, the density rho, the
 * potential V and the orbital levels. RATMESH sizes the arrays and so comes first, and
 * RAT_STARTDEN fills rho. RAT_RATVHAR then sets V and RAT_RATVXC adds to it, in that order, after
 * which RATRHO solves the orbitals and replaces rho. RAT_RATETOT needs V as RATRHO left it and
 * overwrites it, while RAT_MIXDMF mixes only the density.
 */
#include "atomsmode/ratscf_loop.h"

#include "atomdata/density_file_reader.h"
#include "atomdata/library_mesh.h"
#include "engine/run_stop.h"
#include "harmonics/relharm.h"
#include "harmonics/spline_mesh.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "radial/core_search.h"
#include "radial/quadrature.h"
#include "runcontrol/file_table.h"
#include "xc/functionals.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace atoms_mode {

namespace {

constexpr double FOUR_PI = 12.566370614359172;

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The running integral over the mesh index (step h) at its last point.
double integral(const AtomScf& a, const std::vector<double>& g) {
    std::vector<double> out(g.size());
    radial::LIB_SIMPSON(a.mesh.h, g, out);
    return out.back();
}

// A view onto the mesh arrays of a; it must not outlive them or a new RATMESH call.
radial::MeshView view(const AtomScf& a) { return {a.mesh.nrad, a.mesh.h, a.mesh.r, a.mesh.dr}; }

// The 19-character label of a conf orbital.
std::string orbital_label(const clustersolver::ConfOrbital& o) {
    // Built on the first call and kept. Orbitals outside the table, or with an empty record, get a
    // plain label such as 5d, padded to the same 19 characters so that the columns stay aligned.
    static const harmonics::OrbitalTable table = harmonics::LIB_ORBTAB();
    if (o.n >= 1 && o.n <= 8 && o.l >= 0 && o.l <= 3 && o.twoJ >= 1 && o.twoJ <= 7) {
        const std::string& s = table.records[z(harmonics::orbtab_index(o.n, o.l, o.twoJ))];
        if (!s.empty()) return s;
    }
    return zivazo::padded(" " + std::to_string(o.n) + std::string(1, "spdf"[std::clamp(o.l, 0, 3)]), 19);
}

// −rV on the mesh, 2Z at the origin.
std::vector<double> radial_potential(const AtomScf& a) {
    // Near the nucleus V behaves as -2Z/r, so -rV tends to 2Z. The product at r = 0 would give 0
    // instead, which is why the first point is set by hand.
    std::vector<double> rv(a.V.size());
    rv[0] = 2.0 * a.Z;
    for (int i = 1; i <= a.nr(); ++i) rv[z(i)] = -a.mesh.r[z(i)] * a.V[z(i)];
    return rv;
}

// j is passed on only for the Dirac equation (relkey 2); otherwise -1 takes its place.
int twoj_of(const AtomScf& a, const clustersolver::ConfOrbital& o) { return a.f->ctrl.relkey == 2 ? o.twoJ : -1; }

// The orbital density P^2 (+ Q^2 with the Dirac equation) of CORSCH's
// functions, normalised to 1 over the sphere.
void orbital_density(const AtomScf& a, const std::vector<double>& p, const std::vector<double>& q,
                     std::vector<double>& out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = p[i] * p[i] + (a.f->ctrl.relkey == 2 ? q[i] * q[i] : 0.0);
}

void print(AtomScf& a, const std::string& line) { *a.log << line << "\n"; }

std::string f12_5(double x) { return kernels::format_F(x, 12, 5); }

}  // namespace

// Points follow r(i) = b(exp(ih) - 1), dense near the nucleus and wide apart at the sphere. The
// density, the potential and the Hund values are reset to zero here, so calling this again
// discards a running calculation.
void RATMESH(AtomScf& a) {
    const clustersolver::RatControl& c = a.f->ctrl;
    a.Z = c.charge;
    const double S = c.sphere;
    double h = 0.03;
    // The point count grows with the logarithm of charge and radius. For S = 2 and Z = 10 it is 2
    // ln(43)/0.03, cut to 250.
    int N = static_cast<int>(2.0 * std::log(S * (2.0 * a.Z + 1.0) + 1.0) / h);
    N = std::clamp(N, 100, 1000);
    // Makes the number of intervals even, as Simpson's rule takes them in pairs: N = 250 gives nr
    // = 248.
    const int nr = (N - 1) - (N - 1) % 2;
    // b is chosen so that r(nr) = S. The next line solves the same relation for h, which changes
    // the step by no more than rounding.
    const double b = S / (std::exp(h * nr) - 1.0);
    h = std::log(S / b + 1.0) / nr;
    a.mesh = radial::make_radial_mesh(S, nr, h);
    // The mesh is pinned to end on the sphere; the formula's own last point
    // tells whether the step lost the sphere to rounding.
    const double last = b * (std::exp(nr * h) - 1.0);
    // Only a warning; the run goes on with the mesh that was made.
    if (std::fabs(last - S) >= 1.0e-12) {
        engine::write_line(" Warning from <RATMESH>:");
        engine::write_line(" Lost of accuracy detected.");
        engine::write_line(" Radial mesh does not match sphere radius.");
        engine::write_line(" R(nRaT)=" + kernels::list_directed_real(last));
        engine::write_line(" Srat   =" + kernels::list_directed_real(S));
    }
    // The weight holds 4 pi r^2 and the step dr, so integrating rho * w over the mesh index gives
    // the charge.
    a.w.assign(z(nr) + 1, 0.0);
    for (int i = 0; i <= nr; ++i) a.w[z(i)] = FOUR_PI * a.mesh.r[z(i)] * a.mesh.r[z(i)] * a.mesh.dr[z(i)];
    a.rho.assign(z(nr) + 1, 0.0);
    a.V.assign(z(nr) + 1, 0.0);
    a.hundJ.assign(a.f->conf.size(), 0.0);
    print(a, " nRat =" + kernels::format_I(nr, 4) + " ; sRat =" + kernels::format_G(S, 14, 7) + " " +
                 zivazo::padded(c.rtitle, 10));
}

// Takes the starting density from the input if it is given there, otherwise from the density
// library, and splines it onto the atom's mesh.
void RAT_STARTDEN(AtomScf& a, const std::string& den_prefix) {
    const clustersolver::RatFile& f = *a.f;
    std::vector<double> x, y;
    if (f.densityGiven) {
        x = f.rdenX;
        y = f.rdenY;
    } else {
        const std::string path = atomdata::atomic_density_file(den_prefix, f.ctrl.charge, "RAT_READRAT_RDEN");
        if (!std::filesystem::exists(path)) engine::TERMINATE("Density database not found: " + path);
        y = atomdata::read_atomic_density(path, "RAT_READRAT_RDEN", "Nlibc.ne.Nlib");
        // The table gets an extra point at r = 0 in front, so x has nd + 1 entries.
        const int nd = atomdata::LIBRARY_POINTS;
        x.assign(z(nd) + 1, 0.0);
        for (int i = 1; i <= nd; ++i) x[z(i)] = atomdata::library_radius(i);
        // The charge of the file, its last point left out.
        std::vector<double> g(z(nd), 0.0);
        // The extra factor r is the dr of a logarithmic mesh with step 1/32. The integral is only
        // printed beside the nuclear charge; the density is not rescaled with it.
        for (int i = 0; i < nd; ++i) g[z(i)] = FOUR_PI * x[z(i)] * x[z(i)] * y[z(i)] * x[z(i)];
        std::vector<double> q(g.size());
        radial::LIB_SIMPSON(1.0 / 32.0, g, q);
        print(a, " Charge checking: " + f12_5(f.ctrl.charge) + " " + f12_5(q.back()) + " " +
                     zivazo::padded(f.ctrl.rtitle, 10) + ";" + path);
    }
    std::fill(a.rho.begin(), a.rho.end(), 0.0);
    // The small margin keeps a mesh point that misses the table's end by rounding. k then counts
    // the mesh points that the table covers.
    const double top = x.back() + 1.0e-9;
    std::size_t k = 0;
    while (k < a.mesh.r.size() && !(a.mesh.r[k] > top)) ++k;
    const harmonics::SplineFit fit(x, y);
    // If there is no spline, or no mesh point in range, rho stays zero.
    if (!fit.fitted() || k == 0) return;
    fit.values(std::span<const double>(a.mesh.r.data(), k), std::span<double>(a.rho.data(), k));
    // Beyond the table the last splined value is held constant, so the spline is not used outside
    // its data.
    for (std::size_t i = k; i < a.rho.size(); ++i) a.rho[i] = a.rho[k - 1];
}

// Solves the radial Poisson equation by two running integrals, and overwrites V. Mode 1 adds the
// nucleus; other modes give the electrons' potential alone, with a finite value at the origin that
// RAT_RATETOT uses.
void RAT_RATVHAR(AtomScf& a, int mode) {
    if (a.abort_check) a.abort_check();
    const int nr = a.nr();
    const std::size_t np = z(nr) + 1;
    std::vector<double> f1(np), q(np), f2(np, 0.0), p(np);
    for (std::size_t i = 0; i < np; ++i) f1[i] = a.rho[i] * a.w[i];
    // q is the charge inside r, and p the integral of rho/r up to r.
    radial::LIB_SIMPSON(a.mesh.h, f1, q);
    for (std::size_t i = 1; i < np; ++i) f2[i] = a.rho[i] * a.w[i] / a.mesh.r[i];
    radial::LIB_SIMPSON(a.mesh.h, f2, p);
    const double pn = p.back();
    a.V[0] = 2.0 * pn;
    // The charge inside r acts as if at the centre, and the shells outside add pn - p(r). The
    // factor 2 is e^2 in Rydberg units.
    for (std::size_t i = 1; i < np; ++i) a.V[i] = 2.0 * (q[i] / a.mesh.r[i] + pn - p[i]);
    if (mode == 1) {
        for (std::size_t i = 1; i < np; ++i) a.V[i] -= 2.0 * a.Z / a.mesh.r[i];
        // -2Z/r has no value at the origin, so the neighbouring point is copied.
        a.V[0] = a.V[1];
    }
}

// Adds to V rather than setting it: V must hold the Hartree part beforehand, or zeros if the term
// is wanted alone. Mode 1 adds the potential, other modes the energy per electron.
void RAT_RATVXC(AtomScf& a, int mode) {
    if (a.abort_check) a.abort_check();
    const int nr = a.nr();
    const std::size_t np = z(nr) + 1;
    const int igga = a.f->ctrl.igga, ilda = a.f->ctrl.ilda;
    std::vector<double> d1(np, 0.0), d2(np, 0.0);
    radial::LIB_DERIV1(a.rho, d1, nr, a.mesh.h, a.mesh.r, a.mesh.radius());
    radial::LIB_DERIV1(d1, d2, nr, a.mesh.h, a.mesh.r, a.mesh.radius());
    const double root3 = std::sqrt(3.0);
    for (std::size_t i = 0; i < np; ++i) {
        xc::SpinDensities p;
        // No spin polarisation: both spins get half the density, so the average taken at the end
        // equals either value.
        p.rho_up = p.rho_dn = a.rho[i] / 2.0;
        if (igga != 0) {
            // The spherical density's derivatives in Cartesian form along
            // (1,1,1)/sqrt(3), each spin half of the total.
            const double r = i == 0 ? a.mesh.r[1] : a.mesh.r[i];
            const double g = d1[i], gg = d2[i];
            // Along (1,1,1)/sqrt(3) the Hessian has only two distinct elements. With g/r = 3 and
            // gg = 6 they are diag = 4 and off = 1, and the trace 12 equals the Laplacian gg +
            // 2g/r. At the origin r is taken from point 1 to avoid dividing by zero.
            const double diag = (2.0 * g / r + gg) / 3.0, off = (gg - g / r) / 3.0;
            for (int c = 0; c < 3; ++c) p.grad_up[z(c)] = p.grad_dn[z(c)] = 0.5 * g / root3;
            for (int r1 = 0; r1 < 3; ++r1)
                for (int c = 0; c < 3; ++c) p.hess_up[z(r1 + 3 * c)] = p.hess_dn[z(r1 + 3 * c)] = 0.5 * (r1 == c ? diag : off);
            p.lap_up = p.lap_dn = 0.5 * (gg + 2.0 * g / r);
        }
        const xc::XcValues v = xc::EXCVXC(p, ilda, igga);
        a.V[i] += mode == 1 ? 0.5 * (v.vxc_up + v.vxc_dn) : 0.5 * (v.exc_up + v.exc_dn);
    }
}

// Solves all conf orbitals in the current V, updates their levels and builds the new density from
// them. V comes back unchanged but for its first point.
void RATRHO(AtomScf& a) {
    if (a.abort_check) a.abort_check();
    clustersolver::RatFile& f = *a.f;
    const std::size_t np = a.rho.size();
    std::vector<double> rhonew(np, 0.0), p(np), q(np), u(np);
    // Saved before the loop, since the self-interaction branch uses both a.rho and a.V as work
    // space.
    const std::vector<double> rv = radial_potential(a);
    const radial::MeshView mv = view(a);
    for (clustersolver::ConfOrbital& o : f.conf) {
        // The level from the previous pass is the starting guess. The third argument's companion n
        // - l - 1 is the number of radial nodes: 2 for 3s, 0 for 3d.
        double e = o.level;
        radial::CoreResult r = radial::CORSCH(e, o.n - o.l - 1, o.l, twoj_of(a, o), rv, p, q, mv, f.ctrl.relkey);
        e = r.e;
        if (f.ctrl.sicfun == 1) {
            // The orbital's own Hartree and exchange-correlation potential
            // taken out: solve again in −r (V − V_H[ρs] − V_xc[ρs]).
            orbital_density(a, p, q, u);
            // a.rho stands for the density of one electron in this orbital while the two potential
            // routines run.
            for (std::size_t i = 0; i < np; ++i) a.rho[i] = u[i] / FOUR_PI;
            RAT_RATVHAR(a, 1);
            RAT_RATVXC(a, 1);
            std::vector<double> rvs(np);
            rvs[0] = 2.0 * a.Z;
            // Mode 1 put -2Z/r into a.V, so r*V + 2Z leaves r times the orbital's Hartree and
            // exchange-correlation part. Adding that to -rV takes it out of the potential, while
            // the nucleus remains.
            for (std::size_t i = 1; i < np; ++i) rvs[i] = rv[i] + 2.0 * a.Z + a.mesh.r[i] * a.V[i];
            r = radial::CORSCH(o.level, o.n - o.l - 1, o.l, twoj_of(a, o), rvs, p, q, mv, f.ctrl.relkey);
            e = r.e;
        }
        o.level = e;
        orbital_density(a, p, q, u);
        for (std::size_t i = 0; i < np; ++i) rhonew[i] += o.occupation / FOUR_PI * u[i];
    }
    a.rho = rhonew;
    // Puts back the potential the orbitals were solved in, which the self-interaction branch may
    // have overwritten and RAT_RATETOT needs.
    for (std::size_t i = 1; i < np; ++i) a.V[i] = -rv[i] / a.mesh.r[i];
    a.V[0] = a.V[1];
    std::vector<double> g(np);
    for (std::size_t i = 0; i < np; ++i) g[i] = a.rho[i] * a.w[i];
    const double qt = integral(a, g);
    // Scales the density to exactly Nel electrons. A charge of nearly zero, as with no occupied
    // orbital, is left alone to avoid a huge factor.
    const double scale = qt > 0.001 ? f.Nel / qt : 1.0;
    for (double& x : a.rho) x *= scale;
    const harmonics::OrbitalTable table = harmonics::LIB_ORBTAB();
    print(a, " " + table.header + "  # el.  Levels(Ry) " + zivazo::padded(f.ctrl.rtitle, 10) + "; Zrat=" + f12_5(a.Z));
    // With Nel = 10 and an integral of 8 the factor is 1.25 and the message appears; the scaling
    // has been applied in either case.
    if (std::fabs(scale - 1.0) > 0.1) print(a, " <RATRHO>:: UNUSUALLY LARGE RENORMALIZATION OF ZRAT");
    for (const clustersolver::ConfOrbital& o : f.conf)
        print(a, " " + orbital_label(o) + "   " + kernels::format_I(static_cast<int>(o.occupation), 2) + "   " +
                     kernels::format_F(o.level, 14, 7));
}

// Computes the double integral of inner(r') outer(r) r<^k / r>^(k+1) with both r^2 dr weights. The
// arguments are squares or products of radial functions without the r^2. The region r' < r goes
// into B and the region r' > r into D.
double radial_slater(const AtomScf& a, std::span<const double> inner, std::span<const double> outer, int k) {
    const int nr = a.nr();
    const std::size_t np = z(nr) + 1;
    const std::vector<double>& r = a.mesh.r;
    const std::vector<double>& dr = a.mesh.dr;
    std::vector<double> A(np), I1(np), B(np, 0.0), G(np, 0.0), J(np, 0.0), D(np, 0.0), E(np);
    // Integrand of the inner region; r^k at the origin is 1 for k = 0 and 0 for higher k.
    for (std::size_t i = 0; i < np; ++i) A[i] = inner[i] * r[i] * r[i] * dr[i] * std::pow(r[i], k);
    radial::LIB_SIMPSON(a.mesh.h, A, I1);
    for (std::size_t i = 1; i < np; ++i) {
        B[i] = I1[i] / std::pow(r[i], k + 1);
        G[i] = inner[i] * r[i] * r[i] * dr[i] / std::pow(r[i], k + 1);
    }
    if (k <= 1) {
        // For k = 0 and 1 the integrand r^2/r^(k+1) stays finite at the origin, so the whole mesh
        // can be used.
        radial::LIB_SIMPSON(a.mesh.h, G, J);
    } else {
        // From point 2 on: the first points of r^-(k+1) carry rounding only.
        std::vector<double> tail(G.begin() + 2, G.end()), jt(tail.size());
        radial::LIB_SIMPSON(a.mesh.h, tail, jt);
        std::copy(jt.begin(), jt.end(), J.begin() + 2);
        // J is now counted from point 2, so point 1 gets minus the trapezoid between the two. The
        // shifted zero drops out because only J[np-1] - J[i] is used.
        J[1] = -(a.mesh.h / 2.0) * (G[1] + G[2]);
    }
    for (std::size_t i = 1; i < np; ++i) D[i] = (J[np - 1] - J[i]) * std::pow(r[i], k);
    // r^k vanishes at the origin unless k = 0, where the full outer integral remains.
    D[0] = k == 0 ? J[np - 1] : 0.0;
    for (std::size_t i = 0; i < np; ++i) E[i] = outer[i] * r[i] * r[i] * (B[i] + D[i]) * dr[i];
    std::vector<double> e(np);
    radial::LIB_SIMPSON(a.mesh.h, E, e);
    // The factor 2 is e^2 in Rydberg units.
    return 2.0 * e.back();
}

// Solves the orbitals once more at their stored levels, which are not changed, and derives Slater
// integrals, U and Hund's J from them. The table in f.slater and a.hundJ are replaced; the
// integrals between pairs of orbitals are only logged.
void RAT_RATCOR(AtomScf& a) {
    if (a.abort_check) a.abort_check();
    clustersolver::RatFile& f = *a.f;
    const std::size_t np = a.rho.size(), no = f.conf.size();
    const std::vector<double> rv = radial_potential(a);
    const radial::MeshView mv = view(a);
    std::vector<std::vector<double>> P(no, std::vector<double>(np));
    std::vector<double> q(np), d(np);
    f.slater.assign(z(clustersolver::kMaxConfOrbitals), std::array<double, 4>{});
    a.hundJ.assign(no, 0.0);
    for (std::size_t s = 0; s < no; ++s) {
        const clustersolver::ConfOrbital& o = f.conf[s];
        radial::CORSCH(o.level, o.n - o.l - 1, o.l, twoj_of(a, o), rv, P[s], q, mv, f.ctrl.relkey);
        // Only P enters the density here, also when the Dirac equation supplies a Q.
        for (std::size_t i = 0; i < np; ++i) d[i] = P[s][i] * P[s][i];
        // Only even k count within one shell, and F^k is stored in slot k/2: a d orbital fills
        // slots 0, 1 and 2 with F0, F2 and F4.
        for (int k = 0; k <= 2 * o.l; k += 2) f.slater[s][z(k / 2)] = radial_slater(a, d, d, k);
        const std::array<double, 4>& F = f.slater[s];
        // For d orbitals F2 = 0.70 and F4 = 0.42 give J = 1.12/14 = 0.08. An s orbital has no Hund
        // coupling and gets 0.
        a.hundJ[s] = o.l == 1 ? F[1] / 5.0
                     : o.l == 2 ? (F[1] + F[2]) / 14.0
                     : o.l == 3 ? (286.0 * F[1] + 195.0 * F[2] + 250.0 * F[3]) / 6435.0
                                : 0.0;
    }
    const std::string head = " " + harmonics::LIB_ORBTAB().header + "   ";
    print(a, head + "  F0(Ry)       F2(Ry)       F4(Ry)       F6(Ry)");
    for (std::size_t s = 0; s < no; ++s) {
        std::string line = " " + orbital_label(f.conf[s]) + "   ";
        for (int k = 0; k <= f.conf[s].l; ++k) line += (k > 0 ? " " : "") + f12_5(f.slater[s][z(k)]);
        print(a, line);
    }
    print(a, head + "  U (Ry)       J (Ry)      U (eV)       J (eV)");
    for (std::size_t s = 0; s < no; ++s) {
        const double U = f.slater[s][0], J = a.hundJ[s];
        // 13.6 converts Rydberg to eV, so U = 0.5 Ry prints as 6.8 eV.
        print(a, " " + orbital_label(f.conf[s]) + "   " + f12_5(U) + " " + f12_5(J) + f12_5(U * 13.6) + " " +
                     f12_5(J * 13.6));
    }
    std::vector<double> inner(np), outer(np), mixed(np);
    for (std::size_t s1 = 0; s1 < no; ++s1)
        for (std::size_t s2 = 0; s2 < no; ++s2) {
            const int l1 = f.conf[s1].l, l2 = f.conf[s2].l;
            std::array<double, 4> fu{}, fj{};
            for (std::size_t i = 0; i < np; ++i) {
                inner[i] = P[s2][i] * P[s2][i];
                outer[i] = P[s1][i] * P[s1][i];
                mixed[i] = P[s1][i] * P[s2][i];
            }
            // k runs from |l1-l2| to l1+l2 in steps of 2. For p with d that is k = 1 and 3, which
            // land in slots 0 and 1; f with f reaches k = 6 and slot 3, the last of the four.
            for (int k = std::abs(l1 - l2); k <= l1 + l2; k += 2) {
                fu[z(k / 2)] = radial_slater(a, inner, outer, k);
                fj[z(k / 2)] = radial_slater(a, mixed, mixed, k);
            }
            // Pairs with a level below -3 Ry on either side are left out of the log.
            if (f.conf[s1].level < -3.0 || f.conf[s2].level < -3.0) continue;
            print(a, " Slater integrals between " + orbital_label(f.conf[s1]) + " and " + orbital_label(f.conf[s2]));
            std::string u = " Fu(Ry)==", j = " Fj(Ry)==";
            // All four slots are printed; those the k loop did not reach show zero.
            for (int k = 0; k < 4; ++k) {
                u += (k > 0 ? " " : "") + f12_5(fu[z(k)]);
                j += (k > 0 ? " " : "") + f12_5(fj[z(k)]);
            }
            print(a, u);
            print(a, j);
        }
}

// Builds the total energy from the levels, the density and V, and compares it with the previous
// call. On return V holds the exchange-correlation energy per electron, so the potential has to be
// built anew before orbitals are solved again.
void RAT_RATETOT(AtomScf& a, int& conv) {
    if (a.abort_check) a.abort_check();
    const clustersolver::RatFile& f = *a.f;
    const std::size_t np = a.rho.size();
    double elev = 0.0;
    for (const clustersolver::ConfOrbital& o : f.conf) elev += o.occupation * o.level;
    std::vector<double> g(np);
    // Must use the V in which the levels were found: the kinetic energy is the sum of the levels
    // minus this integral, so V may be cleared only afterwards.
    for (std::size_t i = 0; i < np; ++i) g[i] = a.rho[i] * a.V[i] * a.w[i];
    const double epot = integral(a, g);
    const double ekin = elev - epot;
    std::fill(a.V.begin(), a.V.end(), 0.0);
    RAT_RATVHAR(a, 2);
    // The factor 0.5 avoids counting each electron pair twice.
    for (std::size_t i = 0; i < np; ++i) g[i] = 0.5 * a.rho[i] * a.V[i] * a.w[i];
    const double eh = integral(a, g);
    for (std::size_t i = 0; i < np; ++i) g[i] = -3.141592653589793 * 4.0 * a.Z * a.rho[i] * a.mesh.r[i] * a.mesh.dr[i];
    const double enuc = integral(a, g);
    // The attraction to the nucleus comes in two equal halves: enuc integrates -Z/r over the
    // density, and -Z V(0)/2 gives the same amount from the electrons' potential at the nucleus.
    // This needs the V[0] of mode 2.
    const double ecoul = eh + enuc - 0.5 * a.Z * a.V[0];
    // RAT_RATVXC adds to V, so the Hartree part has to be cleared first.
    std::fill(a.V.begin(), a.V.end(), 0.0);
    RAT_RATVXC(a, 2);
    for (std::size_t i = 0; i < np; ++i) g[i] = a.rho[i] * a.V[i] * a.w[i];
    const double exc = integral(a, g);
    a.Etot = ekin + ecoul + exc;
    const std::string stars = " " + std::string(51, '*');
    auto line = [&](const char* label, double x) {
        print(a, std::string(" *       ") + label + kernels::format_F(x, 21, 14) + "     *");
    };
    print(a, stars);
    line("LEVELS ENERGY   =", elev);
    line("POTENTIAL ENERGY=", epot);
    line("KINETIC ENERGY  =", ekin);
    line("COULOMB ENERGY  =", ecoul);
    line("EXCH-CORR ENERGY=", exc);
    line("TOTAL ENERGY    =", a.Etot);
    print(a, stars);
    const double d = std::fabs(a.Etot - a.Eold);
    // If the energy is NaN neither test holds, and conv keeps the value the caller passed in.
    if (d <= f.rscf.epstot) conv = 1;
    else if (d > f.rscf.epstot) conv = 0;
    a.Eold = a.Etot;
}

// Mode 1 hands the current density to the kernel as the start of a history; other modes mix and
// write the result back to a.rho. conv is cleared on entry, so it is 1 only when this call meets
// epsrat.
void RAT_MIXDMF(AtomScf& a, int iter, int& conv, int mode) {
    if (a.abort_check) a.abort_check();
    const clustersolver::RatScf& s = a.f->rscf;
    conv = 0;
    if (a.mixFirst) {
        a.mixRestart = true;
        a.Mter = 0;
        a.mixFirst = false;
    }
    if (iter == 1) a.Mter = 0;
    // Starts over before the step counter reaches the history limit nbroy.
    if (a.Mter == a.nbroy - 1) {
        print(a, " <MIXDMF>:: Mter>Ntermem, Broyden restarted");
        a.mixRestart = true;
    }
    // The restart switch stays set until a call starts a new history with
    // Mter = 0, which only a mode-1 call does: after a restart every mix of
    // the run is the kernel's simple step Mter = 1.
    if (a.mixRestart) a.Mter = 0;
    if (mode == 1) {
        // A mode 1 call in the middle of a history does nothing.
        if (!a.mixRestart && a.Mter != 0) return;
    } else {
        ++a.Mter;
        // Without Broyden the counter is held at 1, so the kernel repeats its simple step.
        if (!s.broyden && a.Mter != 0) a.Mter = 1;
    }
    a.alpha = s.broyden ? s.mixing : s.admixl;
    const std::size_t np = a.rho.size();
    std::vector<scfsetup::cplx> x(np), y(np);
    for (std::size_t i = 0; i < np; ++i) x[i] = a.rho[i];
    const std::vector<double> weights(np, 1.0);
    scfsetup::MIX_BROYKERN(x, y, weights, a.Mter, a.alpha, a.history);
    // A call with Mter = 0 only opens the history: rho is not changed and no distance is computed.
    if (a.Mter == 0) {
        a.mixRestart = false;
        return;
    }
    std::vector<double> d(np);
    for (std::size_t i = 0; i < np; ++i) {
        const scfsetup::cplx c = y[i] - x[i];
        // The real part of the squared difference, weighted by the volume element; its integral
        // can be negative for complex values, hence the fabs below.
        d[i] = (c.real() * c.real() - c.imag() * c.imag()) * a.w[i];
    }
    const double acc = std::sqrt(std::fabs(integral(a, d)));
    if (acc <= s.epsrat) conv = 1;
    // A simple step with full weight does not count as converged, however small the distance.
    if (a.alpha == 1.0 && a.Mter == 1) conv = 0;
    for (std::size_t i = 0; i < np; ++i) a.rho[i] = y[i].real();
    // The Broyden weights grow past 10^6 as the loop converges: the field
    // widens rather than fill with asterisks.
    print(a, " Mixing, Iter-Weight=" + kernels::format_F_wide(a.history.w[z(a.Mter)], 14, 7) + " Accuracy=" +
                 kernels::format_F_wide(acc, 14, 7));
}

}  // namespace atoms_mode
