/*
 * Solves the spherical Kohn-Sham atom self-consistently and evaluates the resulting density at a
 * given radius. Levels from atom_levels go into solve_free_atom, which starts from a screened
 * nucleus and repeats one cycle: radial functions in the present potential, their density, the
 * potential of that density, and a mix of old and new potential. Energies are in Rydberg, so the
 * nuclear term is 2Z/r, and the potential is carried as −rV, which stays finite at the nucleus.
 * density_at then interpolates the converged density between mesh points.
 */
#include "atomdata/free_atom.h"

#include "atomdata/elements.h"
#include "radial/core_search.h"
#include "radial/quadrature.h"
#include "xc/functionals.h"
#include "xc/relativistic_exchange.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace atomdata {
namespace {

constexpr double FOUR_PI = 12.566370614359172;

std::string level_name(const AtomLevel& lv) {
    static const char letters[] = "spdfg";
    std::string s = std::to_string(lv.n) + letters[lv.l];
    if (lv.j2 > 0) s += std::to_string(lv.j2) + "/2";
    return s;
}

// Thomas-Fermi screening of the nucleus as the first potential.
std::vector<double> thomas_fermi_rv(int z, const radial::RadialMesh& m) {
    std::vector<double> rv(m.r.size());
    const double scale = 0.8853 / std::cbrt(double(z));
    for (std::size_t i = 0; i < rv.size(); ++i) {
        const double x = m.r[i] / scale, sx = std::sqrt(x);
        const double phi = 1.0 / (1.0 + 0.02747 * sx + 1.243 * x - 0.1486 * x * sx + 0.2302 * x * x +
                                  0.007298 * x * x * sx + 0.006944 * x * x * x);
        // The screening function alone would let −rV fall to zero far out; the floor of 2 keeps
        // the −2/r tail of a singly charged ion, which can still bind outer levels.
        rv[i] = std::max(2.0 * z * phi, 2.0);
    }
    rv[0] = 2.0 * z;
    return rv;
}

// Integrals over the sphere: cumulative ∫_0^r f 4πr² dr on the mesh.
std::vector<double> cumulative(const radial::RadialMesh& m, const std::vector<double>& f, double power) {
    std::vector<double> g(f.size()), out(f.size());
    // Simpson runs over the uniform mesh variable with step h, so dr enters as the Jacobian. Power
    // 2 gives the charge within r, power 1 the integral needed for the Hartree potential of the
    // shells outside r.
    for (std::size_t i = 0; i < f.size(); ++i) g[i] = FOUR_PI * std::pow(m.r[i], power) * f[i] * m.dr[i];
    radial::LIB_SIMPSON(m.h, g, out);
    return out;
}

struct Potentials {
    std::vector<double> rv;       // −r V_total
    std::vector<double> vh, vxc, exc;
};

Potentials make_potential(int z, int ilda, bool relativistic_exchange, const radial::RadialMesh& m,
                          const std::vector<double>& rho) {
    const std::size_t np = rho.size();
    const std::vector<double> q = cumulative(m, rho, 2.0), g = cumulative(m, rho, 1.0);
    Potentials p{std::vector<double>(np), std::vector<double>(np), std::vector<double>(np), std::vector<double>(np)};
    for (std::size_t i = 0; i < np; ++i) {
        const double outer = g.back() - g[i];
        // The charge inside r acts as if it sat at the centre; the shells outside contribute the
        // second term. At r = 0 the first term vanishes, and the branch avoids the division by
        // zero.
        p.vh[i] = i == 0 ? 2.0 * g.back() : 2.0 * (q[i] / m.r[i] + outer);
        const xc::XcValues v = xc::EXCVXC(xc::SpinDensities{rho[i] / 2.0, rho[i] / 2.0}, ilda, 0);
        p.vxc[i] = v.vxc_up;
        p.exc[i] = v.exc_up;
        if (relativistic_exchange) {
            // The functional's exchange is the Slater form: scale that part.
            const xc::LocalExchange x = xc::XC_LDAX(rho[i]);
            const xc::RelativisticExchange f = xc::relativistic_exchange(rho[i]);
            // The functional's value already holds the unscaled exchange, so only the difference
            // x(f − 1) is added and correlation stays untouched.
            p.vxc[i] += x.vx * (f.potential - 1.0);
            p.exc[i] += x.ex * (f.energy - 1.0);
        }
        p.rv[i] = 2.0 * z - m.r[i] * (p.vh[i] + p.vxc[i]);
    }
    p.rv[0] = 2.0 * z;
    return p;
}

// Screened-hydrogen start energy from Slater's screening rules,
// −(Z_eff/n*)² Ry: close enough for the search to find the right node count.
double slater_estimate(int z, const std::vector<AtomLevel>& levels, const AtomLevel& lv) {
    auto group = [](int n, int l) {
        static const std::pair<int, int> order[] = {{1, 0}, {2, 0}, {3, 0}, {3, 2}, {4, 0}, {4, 2}, {4, 3},
                                                    {5, 0}, {5, 2}, {5, 3}, {6, 0}, {6, 2}, {7, 0}};
        const int key = l <= 1 ? 0 : l;
        for (int g = 0; g < 13; ++g)
            if (order[g].first == n && order[g].second == key) return g;
        return 12;
    };
    static const double n_star[] = {0.0, 1.0, 2.0, 3.0, 3.7, 4.0, 4.2, 4.2};
    const int g = group(lv.n, lv.l);
    double shielding = 0.0;
    for (const AtomLevel& o : levels) {
        const int g2 = group(o.n, o.l);
        // A level is recognised by its address, so lv must be an element of levels and not a copy;
        // one of its electrons is left out because it does not shield itself. Carbon's 2p² in mode
        // 0: three others in the group give 1.05 and 1s² gives 1.70, so Z_eff = 6 − 2.75 = 3.25
        // and the estimate is −(3.25/2)² = −2.64 Ry.
        const double count = o.occupation - (&o == &lv ? std::min(1.0, o.occupation) : 0.0);
        if (g2 == g) shielding += count * (lv.n == 1 ? 0.30 : 0.35);
        else if (g2 < g) shielding += count * ((lv.l <= 1 && o.n == lv.n - 1) ? 0.85 : 1.0);
    }
    const double zeff = std::max(z - shielding, 1.0);
    return -(zeff / n_star[lv.n]) * (zeff / n_star[lv.n]);
}

}  // namespace

std::vector<AtomLevel> atom_levels(int z, int mode) {
    std::vector<AtomLevel> levels;
    for (const Shell& s : ground_state(z)) {
        if (mode != 2) {
            levels.push_back({s.n, s.l, -1, s.occupation, 0.0});
            continue;
        }
        // One level per j, the electrons shared as the degeneracies 2j + 1:
        // at most 2l in j = l − 1/2 and 2l + 2 in j = l + 1/2.
        if (s.l > 0) levels.push_back({s.n, s.l, 2 * s.l - 1, s.occupation * 2 * s.l / (4 * s.l + 2.0), 0.0});
        // For an s shell the share is 2/2, so its single level j = 1/2 takes all the electrons.
        // Carbon's 2p² becomes 0.667 in j = 1/2 and 1.333 in j = 3/2.
        levels.push_back({s.n, s.l, 2 * s.l + 1, s.occupation * (2 * s.l + 2) / (4 * s.l + 2.0), 0.0});
    }
    return levels;
}

FreeAtom solve_free_atom(int z, std::vector<AtomLevel> levels, const FreeAtomSettings& set) {
    FreeAtom atom;
    atom.z = z;
    atom.mode = set.mode;
    atom.mesh = radial::make_radial_mesh(set.radius, set.nrad, set.h);
    const radial::RadialMesh& m = atom.mesh;
    const radial::MeshView view{m.nrad, m.h, m.r, m.dr};
    const std::size_t np = m.r.size();
    atom.rho.assign(np, 0.0);
    // Z = 0 is an empty sphere with zero density and potential. It has to return here, since the
    // Thomas-Fermi length divides by the cube root of Z.
    if (z == 0) {
        atom.rv.assign(np, 0.0);
        return atom;
    }
    const std::string element = element_symbol(z);
    auto fail = [&](const std::string& what) {
        throw std::runtime_error("free atom " + element + " (Z = " + std::to_string(z) + "): " + what);
    };

    for (AtomLevel& lv : levels) lv.energy = slater_estimate(z, levels, lv);

    const bool rel_x = set.relativistic_exchange && set.mode >= 1 && set.ilda != xc::LDA_NONE;
    std::vector<double> rv_in = thomas_fermi_rv(z, m);
    std::vector<double> phi(np), dphi(np);
    // Anderson mixing of −rV: the previous input and residual.
    std::vector<double> prev_in, prev_res;
    Potentials pot;
    bool converged = false;
    for (int it = 1; it <= set.max_iterations && !converged; ++it) {
        atom.iterations = it;
        std::fill(atom.rho.begin(), atom.rho.end(), 0.0);
        bool all_found = true;
        for (AtomLevel& lv : levels) {
            radial::CoreResult r;
            double start = lv.energy;
            // The search restarts from its best point when it stops short.
            for (int attempt = 0; attempt < 4; ++attempt) {
                // The state is selected by its radial node count n − l − 1: 3 for 4s, 0 for 3d.
                // After the first iteration the search starts from the level's last found energy.
                r = radial::CORSCH(start, lv.n - lv.l - 1, lv.l, lv.j2, rv_in, phi, dphi, view, set.mode);
                if (r.ok()) break;
                start = r.e;
            }
            if (!r.ok()) {
                // A shallow level (4f, 5f) may not be bound by the first
                // potentials: leave its electrons out until the more
                // attractive potential of the ion binds it.
                if (it > set.max_iterations / 2)
                    fail("no bound " + level_name(lv) + " state found near " + std::to_string(r.e) + " Ry");
                // The flag blocks convergence while electrons are missing from the density.
                // lv.energy keeps its old value, so the next iteration searches from there again.
                all_found = false;
                continue;
            }
            lv.energy = r.e;
            for (std::size_t i = 0; i < np; ++i) {
                double d = phi[i] * phi[i];
                if (set.mode == 2) d += dphi[i] * dphi[i];
                // phi enters as R(r) without a factor r, since cumulative supplies the r² later;
                // dividing by 4π averages the shell over the sphere.
                atom.rho[i] += lv.occupation * d / FOUR_PI;
            }
        }
        pot = make_potential(z, set.ilda, rel_x, m, atom.rho);
        std::vector<double> res(np);
        double change = 0.0;
        for (std::size_t i = 0; i < np; ++i) {
            res[i] = pot.rv[i] - rv_in[i];
            change = std::max(change, std::fabs(res[i]));
        }
        if (!std::isfinite(change)) fail("the potential is not finite at iteration " + std::to_string(it));
        // The limit scales with 2Z, the value of −rV at the nucleus. Leaving before the mixing
        // keeps rv_in as the potential in which these eigenvalues and this density were computed;
        // the energy sums below rely on that.
        if (all_found && change <= set.tolerance * 2.0 * z) {
            converged = true;
            break;
        }
        std::vector<double> next(np);
        double theta = 0.0;
        if (!prev_res.empty()) {
            double num = 0.0, den = 0.0;
            for (std::size_t i = 0; i < np; ++i) {
                const double d = res[i] - prev_res[i];
                num += res[i] * d;
                den += d * d;
            }
            // theta minimises the squared length of res − theta (res − prev_res). For a single
            // point with inputs 4 then 5 and residuals 2 then 1, num = −1 and den = 1 give theta =
            // −1, so x = 6 and f = 0, the root of the line through both. Identical residuals give
            // den = 0 and fall back to plain mixing.
            theta = den > 0.0 ? num / den : 0.0;
        }
        const double beta = 0.4;
        for (std::size_t i = 0; i < np; ++i) {
            const double x = rv_in[i] - (prev_in.empty() ? 0.0 : theta * (rv_in[i] - prev_in[i]));
            const double f = res[i] - (prev_res.empty() ? 0.0 : theta * (res[i] - prev_res[i]));
            next[i] = x + beta * f;
        }
        prev_in = rv_in;
        prev_res = res;
        rv_in = next;
        rv_in[0] = 2.0 * z;
    }
    if (!converged) fail("no self-consistency after " + std::to_string(set.max_iterations) + " iterations");

    // Energies of the converged input potential and its density.
    double eig = 0.0;
    for (const AtomLevel& lv : levels) eig += lv.occupation * lv.energy;
    std::vector<double> veff(np), nuc(np), hart(np), exc(np);
    // Index 0 is r = 0 and stays at zero; the r² weight of the integral removes that point anyway.
    for (std::size_t i = 1; i < np; ++i) {
        veff[i] = -rv_in[i] / m.r[i];
        nuc[i] = -2.0 * z / m.r[i];
        hart[i] = 0.5 * pot.vh[i];
        exc[i] = pot.exc[i];
    }
    auto integral = [&](const std::vector<double>& f) {
        std::vector<double> g(np);
        for (std::size_t i = 0; i < np; ++i) g[i] = f[i] * atom.rho[i];
        return cumulative(m, g, 2.0).back();
    };
    // The eigenvalue sum is the kinetic energy plus the integral of ρ times the effective
    // potential, so the potential subtracted must be rv_in, in which the levels were solved, and
    // not pot.rv.
    atom.kinetic = eig - integral(veff);
    atom.nuclear = integral(nuc);
    atom.hartree = integral(hart);
    atom.xc = integral(exc);
    atom.total = atom.kinetic + atom.nuclear + atom.hartree + atom.xc;
    // −∫ r³ ρ v_xc' 4π dr (by parts of ∫ v_xc (3ρ + rρ') d³r).
    std::vector<double> dv(np);
    radial::LIB_DERIV1(pot.vxc, dv, m.nrad, m.h, m.r, m.radius());
    std::vector<double> scaling(np);
    for (std::size_t i = 0; i < np; ++i) scaling[i] = -m.r[i] * dv[i];
    atom.xc_scaling = integral(scaling);
    atom.rv = rv_in;
    atom.levels = std::move(levels);
    return atom;
}

double density_at(const FreeAtom& atom, double r) {
    const radial::RadialMesh& m = atom.mesh;
    if (r <= 0.0) return atom.rho.empty() ? 0.0 : atom.rho[0];
    if (r >= m.radius()) return 0.0;
    // Four-point Lagrange interpolation of ln ρ in the mesh variable.
    const double x = std::log(r / m.b + 1.0) / m.h;
    // Puts r in the middle interval of the four points where the mesh allows it: x = 10.3 uses
    // points 9 to 12. The clamp keeps the indices within 0 to nrad.
    const int i = std::clamp(static_cast<int>(x) - 1, 0, m.nrad - 3);
    double sum = 0.0;
    for (int a = 0; a < 4; ++a) {
        double w = 1.0;
        for (int b = 0; b < 4; ++b)
            if (b != a) w *= (x - (i + b)) / double(a - b);
        sum += w * std::log(std::max(atom.rho[i + a], 1e-300));
    }
    // Where the tail of a level ends (its function is zero beyond its outer
    // point) the logarithm jumps: keep the value between its two neighbours.
    const int k = std::clamp(static_cast<int>(x), 0, m.nrad - 1);
    const double lo = std::min(atom.rho[k], atom.rho[k + 1]), hi = std::max(atom.rho[k], atom.rho[k + 1]);
    // Between two zero neighbours lo = hi = 0 and the result is exactly zero, not the 1e-300 that
    // keeps the logarithm finite.
    return std::clamp(std::exp(sum), lo, hi);
}

}  // namespace atomdata
