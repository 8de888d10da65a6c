/*
 * Collects a k-point's density and energy-weighted density from the poles of its Green's function
 * and turns such a pair into states with weights and energies. PointPulayDensity sums the pole
 * contributions in add_poles, and its density methods return the sums plus their adjoints.
 * pulay_states diagonalizes the density in the metric of the overlap, drops the states at or below
 * a cut, and diagonalizes the energy density among the rest. The states then carry both matrices
 * at once, within the kept space.
 */
#include "lmtopar/pulay_states.h"

#include "engine/run_stop.h"
#include "numlib/eigen_herm.h"

#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

std::size_t sz(int i) { return static_cast<std::size_t>(i); }

// C = A B for square matrices of order n, column-major.
std::vector<cplx> product(int n, std::span<const cplx> a, std::span<const cplx> b) {
    std::vector<cplx> c(sz(n) * sz(n));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const cplx bkj = b[sz(k) + sz(n) * sz(j)];
            if (bkj == cplx{}) continue;
            for (int i = 0; i < n; ++i) c[sz(i) + sz(n) * sz(j)] += a[sz(i) + sz(n) * sz(k)] * bkj;
        }
    return c;
}

// The result is Hermitian by construction and is not halved, so a diagonal entry is twice the real
// part of the one given.
std::vector<cplx> plus_adjoint(int n, const std::vector<cplx>& x) {
    std::vector<cplx> d(x.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) d[sz(i) + sz(n) * sz(j)] = x[sz(i) + sz(n) * sz(j)] + std::conj(x[sz(j) + sz(n) * sz(i)]);
    return d;
}

// Solves h z = e o z and leaves the eigenvectors in h, replacing the matrix. The overlap is taken
// by value, so the caller's copy stays usable after the solver has worked on it.
void solve(int n, std::vector<cplx>& h, std::vector<cplx> o, std::vector<double>& e, int kpoint, const char* what) {
    int fallback = 0;
    e.assign(sz(n), 0.0);
    if (numlib::LIB_EIGEN1C(n, h, o, e, 1, 1, 1, fallback, 0, 0.0) != numlib::kEigOk)
        engine::stop_in("PULAY_STATES", {" The eigen solution of the " + std::string(what) + " of k-point " +
                                         std::to_string(kpoint) + " failed."});
}

}  // namespace

PointPulayDensity::PointPulayDensity(int n) : order(n), x(sz(n) * sz(n)), y(sz(n) * sz(n)) {}

// The sums grow with each call, so several sets of poles can be added before the densities are
// read. Column p of x and of l belong to the same pole and share its weight and energy.
void PointPulayDensity::add_poles(const PencilPoles& poles, std::span<const cplx> weights) {
    if (poles.m != order || weights.size() < sz(order) || poles.e.size() < sz(order) ||
        poles.x.size() < sz(order) * sz(order) || poles.l.size() < sz(order) * sz(order))
        engine::stop_in("PULAY_STATES", {" The poles are not of the density's order " + std::to_string(order) + "."});
    for (int p = 0; p < order; ++p) {
        const cplx w = weights[sz(p)];
        if (w == cplx{}) continue;
        const cplx we = w * poles.e[sz(p)];
        const cplx* r = poles.x.data() + sz(order) * sz(p);
        const cplx* l = poles.l.data() + sz(order) * sz(p);
        // Left times right vectors carry no conjugation.
        for (int j = 0; j < order; ++j)
            for (int i = 0; i < order; ++i) {
                const cplx rl = r[i] * l[j];
                x[sz(i) + sz(order) * sz(j)] += w * rl;
                y[sz(i) + sz(order) * sz(j)] += we * rl;
            }
    }
}

std::vector<cplx> PointPulayDensity::density() const { return plus_adjoint(order, x); }
std::vector<cplx> PointPulayDensity::energy_density() const { return plus_adjoint(order, y); }

PulayStates pulay_states(int n, std::span<const cplx> d, std::span<const cplx> e, std::span<const cplx> o, double cut,
                         int kpoint) {
    const std::size_t nn = sz(n) * sz(n);
    if (d.size() < nn || e.size() < nn || o.size() < nn)
        engine::stop_in("PULAY_STATES", {" The densities of k-point " + std::to_string(kpoint) + " are not of order " +
                                         std::to_string(n) + "."});
    // The overlap is needed again for the energy density after the first solution, hence a copy of
    // its own.
    const std::vector<cplx> om(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(nn));
    // O D O z = a O z with z^H O z = 1 gives D = Z diag(a) Z^H.
    std::vector<cplx> z = product(n, product(n, om, d), om);
    std::vector<double> a;
    solve(n, z, om, a, kpoint, "density");
    PulayStates s;
    s.order = n;
    std::vector<int> kept;
    for (int j = 0; j < n; ++j) {
        // The kept occupations go under square roots and into a division below, so the cut must
        // not be negative. What is dropped is summed in left_out, which can come out negative.
        if (a[sz(j)] > cut) kept.push_back(j);
        else s.left_out += a[sz(j)];
    }
    const int m = static_cast<int>(kept.size());
    // With nothing kept, only the order and left_out are filled in, and no states are returned.
    if (m == 0) return s;
    // M = a^-1/2 Z^H O E O Z a^-1/2 on the kept states.
    const std::vector<cplx> oeo = product(n, product(n, om, e), om);
    const std::vector<cplx> oeoz = product(n, oeo, z);
    std::vector<cplx> mm(sz(m) * sz(m));
    for (int q = 0; q < m; ++q)
        for (int p = 0; p < m; ++p) {
            const int i = kept[sz(p)], j = kept[sz(q)];
            cplx t{};
            for (int r = 0; r < n; ++r) t += std::conj(z[sz(r) + sz(n) * sz(i)]) * oeoz[sz(r) + sz(n) * sz(j)];
            // Dividing by the square roots turns occupations into a metric of one: if the energy
            // density were 0.3 times the density, this matrix would be 0.3 times the unit matrix
            // and every energy 0.3.
            mm[sz(p) + sz(m) * sz(q)] = t / std::sqrt(a[sz(i)] * a[sz(j)]);
        }
    // solve expects an overlap; the unit matrix makes the eigenvectors Q orthonormal, so the
    // weights below add up to the sum of the kept occupations.
    std::vector<cplx> unit(sz(m) * sz(m));
    for (int p = 0; p < m; ++p) unit[sz(p) + sz(m) * sz(p)] = 1.0;
    solve(m, mm, unit, s.energy, kpoint, "energy density");
    // u = Z a^1/2 Q, its occupation u^H O u = sum_p a_p |Q_pj|^2.
    s.v.assign(sz(n) * sz(m), cplx{});
    s.weight.assign(sz(m), 0.0);
    for (int j = 0; j < m; ++j) {
        double f = 0.0;
        for (int p = 0; p < m; ++p) f += a[sz(kept[sz(p)])] * std::norm(mm[sz(p) + sz(m) * sz(j)]);
        // Occupations 1.5 and 0.5 mixed in equal parts give 1.5 * 0.5 + 0.5 * 0.5 = 1.
        s.weight[sz(j)] = f;
        const double scale = 1.0 / std::sqrt(f);
        for (int p = 0; p < m; ++p) {
            const int i = kept[sz(p)];
            // The scale brings the state to norm one in the overlap, since its norm before was f.
            // Within the kept space the density is then the sum of weight * v v^H, and the energy
            // density the same sum with each term times its energy.
            const cplx c = std::sqrt(a[sz(i)]) * mm[sz(p) + sz(m) * sz(j)] * scale;
            for (int r = 0; r < n; ++r) s.v[sz(r) + sz(n) * sz(j)] += z[sz(r) + sz(n) * sz(i)] * c;
        }
    }
    return s;
}

}  // namespace devuzu6
