/*
 * Computes contributions to the total energy from the arrays in EnergyArrays: a weighted sum over
 * core levels, density times potential, the Coulomb energy and the exchange-correlation energy.
 * The last three add a radial integral per atom and harmonic inside the spheres to a plane-wave
 * sum for the interstitial, and log both parts. The Coulomb and exchange-correlation functions
 * take an optional callback, which runs before the arrays are integrated, so the integrals see
 * whatever it leaves there.
 */
#include "bandmode/energy_integrals.h"

#include "kernels/fortran_format.h"
#include "radial/quadrature.h"

#include <cmath>
#include <ostream>

namespace bandmode {

namespace {

constexpr double SQRT4PI = 3.5449077018110318;
constexpr double SQRT2 = 1.4142135623730951;

const EnergySort& sort_of(const EnergyArrays& e, int a) {
    return e.sorts[static_cast<std::size_t>(e.sort_of_atom[static_cast<std::size_t>(a)])];
}

// The Simpson routine fills a running integral, and its last entry is the integral over the whole
// mesh. An empty f must not get here, since back() on an empty vector is undefined.
cplx csimpson(const EnergySort& t, const std::vector<cplx>& f) {
    std::vector<cplx> fi(f.size());
    radial::LIB_CSIMPSON(t.h, f, fi);
    return fi.back();
}

double rsimpson(const EnergySort& t, const std::vector<double>& f) {
    std::vector<double> fi(f.size());
    radial::LIB_SIMPSON2(t.h, f, fi);
    return fi.back();
}

// Calls `visit(j, l)` for each harmonic the atom keeps, l and m ascending.
template <class Visit>
void each_harmonic(const EnergyArrays& e, int a, Visit visit) {
    const EnergySort& t = sort_of(e, a);
    for (int l = 0; l <= t.lmax; ++l)
        for (int m = -l; m <= l; ++m) {
            // The harmonic index counts from 1: l=0 gives 1, l=1 with m=-1 gives 2, l=2 with m=-2
            // gives 5. A packed value of 0 marks a harmonic that is not kept for this atom.
            const int j = e.packed(l * (l + 1) + m + 1, a);
            if (j != 0) visit(j, l);
        }
}

// Σ_G V(G) conj(Θ(ρ + i AUX))(G) with the potential before its step
// product.
cplx step_density_sum(const EnergyArrays& e) {
    cplx sum{};
    // The upper bound is inclusive, so there are nplw + 1 coefficients, and nplw = -1 gives an
    // empty sum.
    for (int p = 0; p <= e.nplw; ++p) sum += e.potplw(p, 1, 1) * std::conj(e.step_density[static_cast<std::size_t>(p)]);
    return sum;
}

// The step density holds one combined array without spin or component index, so it can replace the
// general sum only for one spin, one component and a matching length.
bool uses_step_density(const EnergyArrays& e) {
    return !e.step_density.empty() && e.nspin == 1 && e.norbs == 1 &&
           e.step_density.size() == static_cast<std::size_t>(e.nplw + 1);
}

// Sphere and interstitial integrals of conj(rho) times the potential over
// every spin and component, as they stand (the interstitial one through the
// step-multiplied density when asked).
std::array<double, 2> density_times_potential(const EnergyArrays& e, bool atom_outermost, bool with_step_density) {
    // Both loop orders below add the same terms; they differ only in summation order, which can
    // change the last digits of the result.
    double mt = 0.0;
    const int natom = static_cast<int>(e.sort_of_atom.size());
    auto one = [&](int a, int s, int c) {
        const EnergySort& t = sort_of(e, a);
        each_harmonic(e, a, [&](int j, int) {
            std::vector<cplx> f(t.r.size());
            for (std::size_t k = 0; k < f.size(); ++k) {
                const int kk = static_cast<int>(k);
                f[k] = t.r[k] * t.r[k] * t.w[k] * std::conj(e.rhomt(kk, j, a, s, c)) * e.potmt(kk, j, a, s, c);
            }
            mt += csimpson(t, f).real();
        });
    };
    if (atom_outermost) {
        for (int a = 0; a < natom; ++a)
            for (int c = 1; c <= e.norbs; ++c)
                for (int s = 1; s <= e.nspin; ++s) one(a, s, c);
    } else {
        for (int c = 1; c <= e.norbs; ++c)
            for (int s = 1; s <= e.nspin; ++s)
                for (int a = 0; a < natom; ++a) one(a, s, c);
    }
    // This path pairs the density with potplw, because the step function is already in the
    // density; the general sum below uses potint instead.
    if (with_step_density) return {mt, step_density_sum(e).real()};
    double in = 0.0;
    for (int c = 1; c <= e.norbs; ++c)
        for (int s = 1; s <= e.nspin; ++s)
            for (int p = 0; p <= e.nplw; ++p) in += (std::conj(e.rhoplw(p, s, c)) * e.potint(p, s, c)).real();
    return {mt, in};
}

void print_parts(std::ostream& log, const char* head, std::initializer_list<double> parts) {
    log << " " << head;
    for (double v : parts) log << " " << kernels::format_G(v, 14, 7);
    log << "\n";
    log.flush();
}

}  // namespace

double BND_ECORSUM(const EnergyArrays& e) {
    double sum = 0.0;
    for (const auto& t : e.sorts)
        for (const auto& level : t.levels)
            if (level.kind == 1) sum += t.atoms * level.occupation * level.energy;
    return sum;
}

double BND_EPTN(const EnergyArrays& e, std::ostream& log) {
    const auto [mt, in] = density_times_potential(e, true, false);
    print_parts(log, "E{ptn} : MT,INT-parts are", {mt, in});
    return mt + in;
}

double BND_ECOU(EnergyArrays& e, const std::function<void()>& hartree, std::ostream& log) {
    // Must come before any potential is read below; an empty function leaves the arrays as they
    // are.
    if (hartree) hartree();
    const int ns = e.nspin;
    // With one spin, get(1) and get(ns) are the same value x, so tot gives (x + x) * 0.5 = x. With
    // two spins the factor is 1 and tot is up plus down, while avg is their mean in both cases.
    const double f = ns / 2.0;
    auto tot = [&](auto get) { return (get(1) + get(ns)) * f; };
    auto avg = [&](auto get) { return (get(1) + get(ns)) * 0.5; };

    double m = 0.0;
    const int natom = static_cast<int>(e.sort_of_atom.size());
    for (int a = 0; a < natom; ++a) {
        const EnergySort& t = sort_of(e, a);
        each_harmonic(e, a, [&](int j, int l) {
            const std::size_t n = t.r.size();
            auto rho = [&](int k) { return tot([&](int s) { return e.rhomt(k, j, a, s, 1); }); };
            auto v = [&](int k) { return avg([&](int s) { return e.potmt(k, j, a, s, 1); }); };
            if (l >= 1) {
                std::vector<cplx> g(n);
                for (std::size_t k = 0; k < n; ++k)
                    g[k] = 0.5 * t.r[k] * t.r[k] * t.w[k] * rho(static_cast<int>(k)) * std::conj(v(static_cast<int>(k)));
                m += csimpson(t, g).real();
                return;
            }
            std::vector<double> g(n), nuc(n);
            for (std::size_t k = 0; k < n; ++k) {
                const int kk = static_cast<int>(k);
                g[k] = 0.5 * t.r[k] * t.r[k] * t.w[k] * rho(kk).real() * v(kk).real();
                // The nuclear attraction goes as 1/r, which cancels one power of r from the r*r
                // volume weight.
                nuc[k] = -SQRT4PI * t.znuc * t.r[k] * t.w[k] * rho(kk).real();
            }
            m += rsimpson(t, g);
            m += rsimpson(t, nuc);
            // Only l = 0 reaches this point. Dividing v(0) at the first mesh point by SQRT4PI
            // turns the harmonic coefficient into a potential value, and the further 2 is the same
            // one half as in g.
            m -= t.znuc * v(0).real() / (2.0 * SQRT4PI);
        });
    }
    double interstitial = 0.0, aux = 0.0;
    if (uses_step_density(e)) {
        const cplx sum = step_density_sum(e);
        interstitial = 0.5 * sum.real();
        // Conjugating rho + i AUX flips the sign of the AUX part, so the minus restores it. This
        // value is only logged and does not enter the returned energy.
        aux = -0.5 * sum.imag();
    } else {
        for (int p = 0; p <= e.nplw; ++p) {
            const cplx vp = avg([&](int s) { return e.potint(p, s, 1); });
            interstitial += 0.5 * (std::conj(tot([&](int s) { return e.rhoplw(p, s, 1); })) * vp).real();
            aux += 0.5 * (std::conj(tot([&](int s) { return e.rhoaux(p, s, 1); })) * vp).real();
        }
    }
    print_parts(log, "E{cou} : M,I,Z0-parts are", {m, interstitial, aux});
    return m + interstitial;
}

double BND_EXC(EnergyArrays& e, const std::function<void()>& xc_energy_density, std::ostream& log) {
    const int natom = static_cast<int>(e.sort_of_atom.size());
    const int ns = e.nspin;
    constexpr cplx I{0.0, 1.0};
    for (int a = 0; a < natom; ++a) {
        const EnergySort& t = sort_of(e, a);
        if (t.r.empty()) continue;
        std::array<double, 3> b{};
        for (int k = 0; k < 3; ++k)
            b[static_cast<std::size_t>(k)] = SQRT4PI * (t.axmag[static_cast<std::size_t>(k)] * t.split +
                                                        t.axext[static_cast<std::size_t>(k)] * t.bext);
        for (int k = 0; k < static_cast<int>(t.r.size()); ++k) {
            // Spin 1 and spin ns get opposite shifts. When nspin is 1 both calls address the same
            // element, so the z shifts oppose each other there.
            e.add_potmt(k, 1, a, 1, 1, b[2]);
            e.add_potmt(k, 1, a, ns, 1, -b[2]);
            if (e.norbs == 2) {
                e.add_potmt(k, 1, a, 1, 2, (b[0] + I * b[1]) / SQRT2);
                e.add_potmt(k, 1, a, ns, 2, -(b[0] - I * b[1]) / SQRT2);
            }
        }
    }
    if (e.nplw != -1 && !e.sorts.empty()) {
        // Yields 1 if every sort has the axis of the first sort within 1e-7 per component,
        // otherwise 0. A single differing sort therefore removes that field from the interstitial,
        // while the spheres keep their own.
        auto same_axes = [&](auto axis_of) {
            for (const auto& t : e.sorts)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(axis_of(t)[static_cast<std::size_t>(k)] - axis_of(e.sorts[0])[static_cast<std::size_t>(k)]) >= 1e-7) return 0.0;
            return 1.0;
        };
        const double flag_m = same_axes([](const EnergySort& t) { return t.axmag; });
        const double flag_e = same_axes([](const EnergySort& t) { return t.axext; });
        double sm = 0.0, se = 0.0;
        for (const auto& t : e.sorts) {
            // Average weighted by atom count: sorts with 1 and 3 atoms and splits 0.2 and 0.4 give
            // 0.05 + 0.3 = 0.35.
            sm += t.split * t.atoms / static_cast<double>(natom);
            se += t.bext * t.atoms / static_cast<double>(natom);
        }
        sm *= flag_m;
        se *= flag_e;
        const auto& am = e.sorts[0].axmag;
        const auto& ae = e.sorts[0].axext;
        const double z = am[2] * sm + ae[2] * se;
        // A uniform field has only the constant plane wave, hence index 0 alone.
        e.add_potplw(0, 1, 1, z);
        e.add_potplw(0, ns, 1, -z);
        if (e.norbs == 2) {
            e.add_potplw(0, 1, 2, ((am[0] + I * am[1]) * sm + (ae[0] + I * ae[1]) * se) / SQRT2);
            e.add_potplw(0, ns, 2, -((am[0] - I * am[1]) * sm + (ae[0] - I * ae[1]) * se) / SQRT2);
        }
    }
    // Runs after the field shifts, so it can see them, and before the integration. The shifts are
    // not taken out again by this function.
    if (xc_energy_density) xc_energy_density();
    const auto [mt, in] = density_times_potential(e, false, uses_step_density(e));
    print_parts(log, "E{xc } : MT,INT-parts are", {mt, in});
    return mt + in;
}

}  // namespace bandmode
