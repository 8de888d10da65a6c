#include "bandmode/surface_forces.h"

#include "harmonics/gaunt.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <array>
#include <cmath>
#include <numbers>

namespace bandmode {

namespace {

constexpr cplx I{0.0, 1.0};
constexpr double SQRT4PI = 3.5449077018110318;
constexpr double SQRT4PI3 = 2.046653415892977;

std::size_t at(int i) { return static_cast<std::size_t>(i); }
int harmonic(int l, int m) { return l * (l + 1) + m + 1; }

void store(DerivativeArray& F, int atom, int slice, const std::array<cplx, 3>& a) {
    const auto x = spherical_to_cartesian(a);
    for (int c = 0; c < 3; ++c) F.at(c, atom, slice) += x[at(c)];
}

// The integral over the sphere of `atom` of the function with coefficients
// y on the difference set.
cplx sphere_integral(const SurfaceForceInputs& in, int atom, const std::vector<cplx>& y) {
    cplx s{};
    for (std::size_t k = 0; k < y.size(); ++k)
        if (y[k] != cplx{}) s += scfsetup::MTSTEP_FT(*in.spheres, in.plw->G2PLW[k], atom) * y[k];
    return s;
}

std::vector<cplx> coefficients(int nplw, const std::function<cplx(int)>& f) {
    std::vector<cplx> v(at(nplw + 1));
    for (int g = 0; g <= nplw; ++g) v[at(g)] = f(g);
    return v;
}

std::vector<cplx> gradient(const SurfaceForceInputs& in, const std::vector<cplx>& c, int j) {
    const double scale = 2.0 * std::numbers::pi / in.par;
    std::vector<cplx> w(c.size());
    for (std::size_t g = 0; g < c.size(); ++g) w[g] = I * scale * in.plw->GPLW[g][at(j)] * c[g];
    return w;
}

// Plane-wave form of the derivative of the sphere integral of conj(D) P:
// full mode splits it into conj(grad D) P (slice 1) and conj(D) grad P
// (slice 2); fast mode differentiates the sphere's position in the
// transform of the product (slice 1).
void plane_wave_form(const SurfaceForceInputs& in, const std::vector<cplx>& d, const std::vector<cplx>& p, DerivativeArray& F) {
    const int natom = F.natom();
    std::vector<cplx> y;
    if (in.frcpul == 1) {
        for (int j = 0; j < 3; ++j) {
            FRC_PLWPROD(*in.plw, gradient(in, d, j), p, y);
            for (int t = 0; t < natom; ++t) F.at(j, t, 0) += sphere_integral(in, t, y);
            FRC_PLWPROD(*in.plw, d, gradient(in, p, j), y);
            for (int t = 0; t < natom; ++t) F.at(j, t, 1) += sphere_integral(in, t, y);
        }
        return;
    }
    FRC_PLWPROD(*in.plw, d, p, y);
    const double scale = 2.0 * std::numbers::pi / in.par;
    for (int t = 0; t < natom; ++t)
        for (std::size_t k = 0; k < y.size(); ++k) {
            if (y[k] == cplx{}) continue;
            const cplx s = I * scale * scfsetup::MTSTEP_FT(*in.spheres, in.plw->G2PLW[k], t) * y[k];
            for (int c = 0; c < 3; ++c) F.at(c, t, 0) += in.plw->G2PLW[k][at(c)] * s;
        }
}

// Sphere form: the pairs of a density harmonic L = (l, m1) and a potential
// harmonic L2 = (l2, m2) that the surface normal's component m couples,
// with their weight; `product` adds the member's product of the radial
// values at the radius to the accumulators.
template <class Product>
void sphere_form(const SurfaceForceInputs& in, int t, Product&& product) {
    const SphereSort& sort = in.sorts[at(in.sort_of_atom[at(t)])];
    const double R = sort.r.back();
    for (int m = -1; m <= 1; ++m) {
        const double p = m == 0 ? 1.0 : -1.0;
        for (int l = 0; l <= sort.lmaxv; ++l)
            for (int m1 = -l; m1 <= l; ++m1) {
                const int L = harmonic(l, m1);
                if (in.component(L, t) == 0) continue;
                for (const int l2 : {l - 1, l + 1}) {
                    if (l2 < 0 || l2 > sort.lmaxv) continue;
                    const int m2 = m1 - m;
                    if (std::abs(m2) > l2) continue;
                    const int L2 = harmonic(l2, m2);
                    if (in.component(L2, t) == 0) continue;
                    const double ipow = l2 == l + 1 ? 1.0 : -1.0;
                    const cplx c = I * SQRT4PI3 * R * R * p * (*in.gaunt)(0, L2, L) * ipow;
                    product(m, L, L2, c);
                }
            }
    }
}

bool prepare(const SurfaceForceInputs& in, DerivativeArray& F) {
    F.clear();
    return in.frcpul != 0;
}

int boundary(const SurfaceForceInputs& in, int t) { return static_cast<int>(in.sorts[at(in.sort_of_atom[at(t)])].r.size()) - 1; }

}  // namespace

void FRC_SURFPTN(const SurfaceForceInputs& in, DerivativeArray& F) {
    if (!prepare(in, F)) return;
    const int nplw = in.plw->NPLW;
    for (int s = 0; s < in.nspin; ++s)
        plane_wave_form(in, coefficients(nplw, [&](int g) { return in.rhoplw(g, s); }),
                        coefficients(nplw, [&](int g) { return in.potplw(g, s); }), F);
    for (int t = 0; t < F.natom(); ++t) {
        const int nr = boundary(in, t);
        const int sort = in.sort_of_atom[at(t)];
        std::array<cplx, 3> A{}, B{};
        sphere_form(in, t, [&](int m, int L, int L2, cplx c) {
            const int cl = in.component(L, t), cl2 = in.component(L2, t);
            for (int s = 0; s < in.nspin; ++s) {
                const cplx v = in.potmt(nr, cl2, t, s);
                A[at(m + 1)] += std::conj(in.rhomt(nr, cl, t, s)) * c * v;
                if (L == 1) B[at(m + 1)] += in.core(nr, sort, s) * c * v;
            }
        });
        store(F, t, 2, B);
        store(F, t, 3, A);
    }
}

void FRC_SURFCOU(const SurfaceForceInputs& in, DerivativeArray& F) {
    if (!prepare(in, F)) return;
    const int nplw = in.plw->NPLW;
    for (int s = 0; s < in.nspin; ++s) {
        const auto d = coefficients(nplw, [&](int g) { return in.rhoplw(g, s) + in.rhoaux(g, s); });
        const auto p = coefficients(nplw, [&](int g) { return in.potplw(g, s); });
        plane_wave_form(in, d, p, F);
        if (in.frcpul != 1) continue;
        const auto x = coefficients(nplw, [&](int g) { return in.rhoaux(g, s); });
        std::vector<cplx> y;
        for (int j = 0; j < 3; ++j) {
            FRC_PLWPROD(*in.plw, gradient(in, x, j), p, y);
            for (int t = 0; t < F.natom(); ++t) F.at(j, t, 2) += sphere_integral(in, t, y);
        }
    }
    // The spin average of the density times the spin total of the Hartree
    // potential plus the nuclear potential, whose (0,0) component at the
    // radius is -2 Z sqrt(4 pi) / R.
    const int last = in.nspin - 1;
    const double nh = in.nspin / 2.0;
    for (int t = 0; t < F.natom(); ++t) {
        const int nr = boundary(in, t);
        const SphereSort& sort = in.sorts[at(in.sort_of_atom[at(t)])];
        const double R = sort.r.back();
        std::array<cplx, 3> A{};
        sphere_form(in, t, [&](int m, int L, int L2, cplx c) {
            const int cl = in.component(L, t), cl2 = in.component(L2, t);
            const cplx rho = std::conj(in.rhomt(nr, cl, t, 0) + in.rhomt(nr, cl, t, last)) * c / 2.0;
            A[at(m + 1)] += rho * (in.potmt(nr, cl2, t, 0) + in.potmt(nr, cl2, t, last)) * nh;
            if (L2 == 1) A[at(m + 1)] += rho * (-2.0 * sort.znuc * in.nspin / R) * SQRT4PI;
        });
        store(F, t, 3, A);
    }
}

void FRC_SURFEXC(const SurfaceForceInputs& in, DerivativeArray& F) {
    if (!prepare(in, F)) return;
    const int nplw = in.plw->NPLW;
    for (int s = 0; s < in.nspin; ++s)
        plane_wave_form(in, coefficients(nplw, [&](int g) { return in.rhoplw(g, s); }),
                        coefficients(nplw, [&](int g) { return in.potplw(g, s); }), F);
    for (int t = 0; t < F.natom(); ++t) {
        const int nr = boundary(in, t);
        std::array<cplx, 3> A{};
        sphere_form(in, t, [&](int m, int L, int L2, cplx c) {
            const int cl = in.component(L, t), cl2 = in.component(L2, t);
            for (int s = 0; s < in.nspin; ++s) A[at(m + 1)] += std::conj(in.rhomt(nr, cl, t, s)) * c * in.potmt(nr, cl2, t, s);
        });
        store(F, t, 3, A);
    }
}

void FRC_SURFMT0(const SurfaceForceInputs& in, DerivativeArray& F) {
    if (!prepare(in, F)) return;
    const int nplw = in.plw->NPLW;
    const double scale = 2.0 * std::numbers::pi / in.par;
    // The product of the density with a constant has the density's own
    // waves, so each coefficient goes with its own vector of the density
    // set (the difference set need not list them in the same order).
    for (int s = 0; s < in.nspin; ++s)
        for (int t = 0; t < F.natom(); ++t)
            for (int k = 0; k <= nplw; ++k) {
                const auto& g = in.plw->GPLW[at(k)];
                const cplx f = in.v0 * I * scale * in.rhoplw(k, s) * scfsetup::MTSTEP_FT(*in.spheres, g, t);
                for (int c = 0; c < 3; ++c) F.at(c, t, 0) += g[at(c)] * f;
            }
    for (int t = 0; t < F.natom(); ++t) {
        const SphereSort& sort = in.sorts[at(in.sort_of_atom[at(t)])];
        const int nr = boundary(in, t);
        const double R = sort.r.back();
        std::array<cplx, 3> A{};
        if (sort.lmaxv >= 1 && in.component(1, t) != 0)
            for (int m = -1; m <= 1; ++m) {
                const int c1 = in.component(harmonic(1, m), t);
                if (c1 == 0) continue;
                const double p = m == 0 ? 1.0 : -1.0;
                for (int s = 0; s < in.nspin; ++s)
                    A[at(m + 1)] += std::conj(in.rhomt(nr, c1, t, s)) * (-I) * R * R * p * SQRT4PI * SQRT4PI3 * in.v0 *
                                    (*in.gaunt)(0, 1, harmonic(1, m));
            }
        store(F, t, 3, A);
    }
}

}  // namespace bandmode
