/*
 * Turns the conf table of a RATFILE into the levels of an atom, lets solve_free_atom iterate them
 * and writes the outcome back into the same RatFile. CORSCH then recomputes the orbital of each
 * conf line from the solver's final rv, because the Slater integrals need its radial density.
 * Several conf lines can share one atom level, so levelOf carries the mapping from the setup loop
 * to the output loop.
 */
#include "atoms_mode/ratscf.h"

#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"
#include "kernels/fortran_format.h"
#include "radial/core_search.h"
#include "radial/quadrature.h"

#include <cmath>
#include <stdexcept>

namespace atoms_mode {

namespace {
std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The rden density splined onto the atom's mesh up to the last radius the
// section reaches, and its last value beyond (a section whose radii do not
// increase is reported by the spline and leaves the density 0).
std::vector<double> start_density(const clustersolver::RatFile& f, const radial::RadialMesh& m) {
    std::vector<double> rho(m.r.size(), 0.0);
    // The small margin keeps a mesh point that equals the last radius up to rounding inside the
    // splined range.
    const double top = f.rdenX.back() + 1.0e-9;
    std::size_t k = 0;
    while (k < m.r.size() && !(m.r[k] > top)) ++k;
    const harmonics::SplineFit fit(f.rdenX, f.rdenY);
    // With k = 0 no mesh point lies within the section, and rho[k - 1] below would have no value
    // to continue.
    if (!fit.fitted() || k == 0) return rho;
    fit.values(std::span<const double>(m.r.data(), k), std::span<double>(rho.data(), k));
    for (std::size_t i = k; i < rho.size(); ++i) rho[i] = rho[k - 1];
    return rho;
}
}  // namespace

// Splits the inner integral at r' = r, so that two running integrals replace a double loop over
// the mesh. u needs nrad + 1 entries. Point 0 stays zero in the integrands, which keeps the
// division by r^(k+1) away from it.
double slater_integral(const radial::RadialMesh& mesh, std::span<const double> u, int k) {
    const int n = mesh.nrad;
    const std::size_t np = z(n) + 1;
    std::vector<double> fa(np, 0.0), fb(np, 0.0), ia(np), ib(np);
    for (std::size_t i = 1; i < np; ++i) {
        const double r = mesh.r[i];
        fa[i] = u[i] * std::pow(r, k) * mesh.dr[i];
        fb[i] = u[i] / std::pow(r, k + 1) * mesh.dr[i];
    }
    radial::LIB_SIMPSON(mesh.h, fa, ia);
    radial::LIB_SIMPSON(mesh.h, fb, ib);
    std::vector<double> g(np, 0.0), gi(np);
    for (std::size_t i = 1; i < np; ++i) {
        const double r = mesh.r[i];
        // The part inside r is ia / r^(k+1); the part outside is r^k times the full ib integral
        // less its value up to r.
        const double y = ia[i] / std::pow(r, k + 1) + std::pow(r, k) * (ib[np - 1] - ib[i]);
        g[i] = u[i] * y * mesh.dr[i];
    }
    radial::LIB_SIMPSON(mesh.h, g, gi);
    // The factor 2 converts Hartree to Ry: 5/8 Ha for the hydrogen 1s orbital becomes 1.25.
    return 2.0 * gi[np - 1];
}

RatScfResult RAT_RATSCF(clustersolver::RatFile& f, std::ostream& log) {
    if (f.conf.empty()) engine::TERMINATE("<RAT_RATSCF>:: RATFILE holds no conf orbitals: nothing to solve");
    // The charge is rounded to the nearest integer, so 25.6 is solved as 26.
    const int zn = static_cast<int>(std::lround(f.ctrl.charge));
    if (zn < 1 || zn > 104 || f.rscf.niter1 < 1)
        engine::TERMINATE("<RAT_RATSCF>:: no atom to solve (charge " + std::to_string(zn) + ", niter1 " +
                          std::to_string(f.rscf.niter1) + ")");
    atomdata::FreeAtomSettings set;
    set.mode = f.ctrl.relkey;
    set.ilda = f.ctrl.ilda;
    set.relativistic_exchange = false;
    set.radius = f.ctrl.sphere;
    set.max_iterations = f.rscf.niter1;
    set.throw_if_unconverged = false;
    // The density is sampled on a mesh built from set's own radius, nrad and h, so the radius has
    // to be assigned before this line.
    if (f.densityGiven) set.start_density = start_density(f, radial::make_radial_mesh(set.radius, set.nrad, set.h));
    // Levels: one per conf line with the Dirac equation, one per (n, l) else.
    std::vector<atomdata::AtomLevel> levels;
    std::vector<int> levelOf;
    for (const clustersolver::ConfOrbital& o : f.conf) {
        int found = -1;
        // Without the Dirac equation, lines that differ only in twoJ merge. A 2p shell given as 2
        // electrons with twoJ = 1 and 4 with twoJ = 3 becomes one level of occupation 6; in mode 2
        // it stays two levels.
        if (set.mode != 2)
            for (std::size_t i = 0; i < levels.size(); ++i)
                if (levels[i].n == o.n && levels[i].l == o.l) found = static_cast<int>(i);
        if (found < 0) {
            atomdata::AtomLevel lv;
            lv.n = o.n;
            lv.l = o.l;
            lv.j2 = set.mode == 2 ? o.twoJ : -1;
            levels.push_back(lv);
            found = static_cast<int>(levels.size()) - 1;
        }
        levels[z(found)].occupation += o.occupation;
        levelOf.push_back(found);
    }
    RatScfResult res;
    try {
        res.atom = atomdata::solve_free_atom(zn, levels, set);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        engine::TERMINATE("<RAT_RATSCF>:: " + what);
    }
    const atomdata::FreeAtom& a = res.atom;
    res.converged = a.converged;
    if (a.levels.size() != levels.size()) engine::TERMINATE("<RAT_RATSCF>:: the atom solver returned no levels");
    const radial::MeshView view{a.mesh.nrad, a.mesh.h, a.mesh.r, a.mesh.dr};
    const std::size_t np = a.mesh.r.size();
    std::vector<double> phi(np), dphi(np), u(np);
    // The table starts at zero, so a d orbital fills F0, F2 and F4 and leaves F6 at 0.
    f.slater.assign(z(clustersolver::kMaxConfOrbitals), std::array<double, 4>{});
    log << " Atomic self-consistency: " << a.iterations << " iterations" << (a.converged ? "" : ", not converged")
        << "\n"
        << "   n  l 2j   occupation     level (Ry)        F0          F2          F4          F6\n";
    for (std::size_t i = 0; i < f.conf.size(); ++i) {
        const atomdata::AtomLevel& lv = a.levels[z(levelOf[i])];
        clustersolver::ConfOrbital& o = f.conf[i];
        o.level = lv.energy;
        // n - l - 1 is the number of radial nodes, 3 for 4s and 0 for 3d. Conf lines that share a
        // level get the same energy and integrals.
        const radial::CoreResult r = radial::CORSCH(lv.energy, lv.n - lv.l - 1, lv.l, lv.j2, a.rv, phi, dphi, view, a.mode);
        if (!r.ok()) engine::TERMINATE("<RAT_RATSCF>:: the orbital of conf line " + std::to_string(i + 1) + " is not found again");
        for (std::size_t p = 0; p < np; ++p) {
            const double rr = a.mesh.r[p];
            // In mode 2 the square of dphi belongs to the density as well; in the other modes dphi
            // is left out.
            u[p] = rr * rr * (phi[p] * phi[p] + (a.mode == 2 ? dphi[p] * dphi[p] : 0.0));
        }
        std::string line = " " + kernels::format_I(o.n, 3) + kernels::format_I(o.l, 3) + kernels::format_I(o.twoJ, 3) +
                           kernels::format_F(o.occupation, 13, 6) + kernels::format_F(o.level, 15, 6);
        for (int k = 0; k <= o.l; ++k) {
            f.slater[i][z(k)] = slater_integral(a.mesh, u, 2 * k);
            line += kernels::format_F(f.slater[i][z(k)], 12, 6);
        }
        log << line << "\n";
    }
    log << " Total energy (Ry)  : " << kernels::format_F(a.total, 18, 6) << "\n";
    return res;
}

}  // namespace atoms_mode
