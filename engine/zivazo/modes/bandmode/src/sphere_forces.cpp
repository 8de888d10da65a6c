/*
 * Computes three force terms for each atom from quantities inside its sphere: the nucleus in the
 * field of the l = 1 charge (slice 0 of F), the valence density on the potential gradient (slice
 * 1) and the core density on the same gradient (slice 2). Each term is summed over spin in
 * spherical components m = -1, 0, 1, held at index m + 1, and becomes Cartesian just before it is
 * stored. A component number of 0 marks a harmonic the atom does not carry, and number 1 is
 * handled as the spherical one.
 */
#include "bandmode/sphere_forces.h"

#include "harmonics/gaunt.h"
#include "numkernels/radial_derivative.h"
#include "radial/quadrature.h"

#include <array>
#include <cmath>
#include <numbers>

namespace bandmode {

namespace {

constexpr cplx I{0.0, 1.0};
const double SQRT4PI = 2.0 * std::sqrt(std::numbers::pi);
const double SQRT4PI3 = std::sqrt(4.0 * std::numbers::pi / 3.0);

// One-based position of (l, m): (0,0) is 1, (1,-1) to (1,1) are 2 to 4, and (2,-2) is 5.
int harmonic(int l, int m) { return l * (l + 1) + m + 1; }

// Integral over the sphere of a function on the mesh: dr = (r + b) dx.
cplx sphere_integral(const SphereSort& s, double b, const std::vector<cplx>& f) {
    std::vector<cplx> g(f.size()), fi(f.size());
    // The factor r + b turns the integral over r into one over the uniform index with step h; the
    // last entry of the running integral is then the whole sphere. The function must have at least
    // one point.
    for (std::size_t i = 0; i < f.size(); ++i) g[i] = f[i] * (s.r[i] + b);
    radial::LIB_CSIMPSON(s.h, g, fi);
    return fi.back();
}

double shift_of(const SphereSort& s) {
    // Follows from r_i = b (exp(i h) - 1), which starts at 0 and must end at the sphere radius.
    // With n h = ln 3 and a radius of 2, b is 1. The mesh needs at least two points, or the
    // divisor is zero.
    const int n = static_cast<int>(s.r.size()) - 1;
    return s.r.back() / (std::exp(n * s.h) - 1.0);
}

}  // namespace

std::array<cplx, 3> spherical_to_cartesian(const std::array<cplx, 3>& a) {
    // This is 1 / sqrt(2). The input order is m = -1, 0, 1, so the middle entry passes to z
    // unchanged, while (1, 0, -1) gives x = sqrt(2) and y = z = 0.
    constexpr double s = 0.70710678118655;
    return {s * (a[0] - a[2]), I * s * (a[0] + a[2]), a[1]};
}

void FRC_HFCORE(const SphereForceInputs& in, DerivativeArray& F) {
    F.clear();
    const int natom = F.natom();

    for (int t = 0; t < natom; ++t) {
        const SphereSort& sort = in.sorts[static_cast<std::size_t>(in.sort_of_atom[static_cast<std::size_t>(t)])];
        // Core densities are stored by sort, while density, potential and moments are looked up by
        // atom.
        const int sidx = in.sort_of_atom[static_cast<std::size_t>(t)];
        const int nr = static_cast<int>(sort.r.size()) - 1;
        const double b = shift_of(sort);
        const double R = sort.r.back();
        const auto npts = static_cast<std::size_t>(nr) + 1;

        // Hellmann-Feynman: the field of the l = 1 charge at the nucleus.
        std::array<cplx, 3> a1{};
        for (int m = -1; m <= 1; ++m) {
            // The harmonic with -m feeds slot m. A sort without l = 1 harmonics gets no
            // contribution and so a zero force in slice 0.
            const int c = sort.lmaxv >= 1 ? in.component(harmonic(1, -m), t) : 0;
            if (c == 0) continue;
            const double s = (m == 0 ? 1.0 : -1.0) * 0.5773502691896258 / SQRT4PI;
            for (int sp = 0; sp < in.nspin; ++sp) {
                std::vector<cplx> f(npts);
                // The density goes in without a power of r, because the r^2 of the volume element
                // cancels the 1/r^2 of a dipole's field at the centre.
                for (int i = 0; i <= nr; ++i) f[static_cast<std::size_t>(i)] = in.rho(i, c, t, sp);
                const cplx field = (6.0 / R) * (in.multipole(1, c, t, sp) + in.multipole(2, c, t, sp)) +
                                   8.0 * std::numbers::pi * sphere_integral(sort, b, f);
                a1[static_cast<std::size_t>(m + 1)] -= sort.znuc * I * s * field;
            }
        }
        const auto x1 = spherical_to_cartesian(a1);
        for (int k = 0; k < 3; ++k) F.at(k, t, 0) = x1[static_cast<std::size_t>(k)];

        // Valence and core densities times the gradient of the potential.
        std::array<cplx, 3> a2{}, a3{};
        const int nlm = (sort.lmaxv + 1) * (sort.lmaxv + 1);
        for (int sp = 0; sp < in.nspin; ++sp) {
            // r^2 dV/dr and r V per harmonic, the spherical one through the
            // finite function -r V, so that the nuclear singularity never
            // enters a difference.
            std::vector<std::vector<cplx>> t2(static_cast<std::size_t>(nlm)), t3(static_cast<std::size_t>(nlm));
            for (int L = 1; L <= nlm; ++L) {
                const int c = in.component(L, t);
                // Absent harmonics leave their t2 and t3 entries empty, so later code must ask
                // allowed() before it indexes them.
                if (c == 0) continue;
                std::vector<cplx> f(npts), fp(npts);
                auto& T2 = t2[static_cast<std::size_t>(L - 1)];
                auto& T3 = t3[static_cast<std::size_t>(L - 1)];
                T2.assign(npts, cplx{});
                T3.assign(npts, cplx{});
                if (c == 1) {
                    // The limit of -r V / sqrt(4 pi) at the nucleus, set by hand because the
                    // potential itself diverges there.
                    f[0] = 2.0 * sort.znuc;
                    for (int i = 1; i <= nr; ++i)
                        f[static_cast<std::size_t>(i)] = -sort.r[static_cast<std::size_t>(i)] * in.pot(i, 1, t, sp) / SQRT4PI;
                    numkernels::DRSUB(f, fp, nr, sort.h, sort.r);
                    // Near the nucleus V goes as -2 Z sqrt(4 pi) / r, so r^2 dV/dr tends to +2 Z
                    // sqrt(4 pi) and r V to the same value with a minus sign.
                    T2[0] = 2.0 * SQRT4PI * sort.znuc;
                    T3[0] = -2.0 * SQRT4PI * sort.znuc;
                    for (int i = 1; i <= nr; ++i) {
                        const double r = sort.r[static_cast<std::size_t>(i)];
                        const cplx rv = r * in.pot(i, 1, t, sp);
                        T3[static_cast<std::size_t>(i)] = rv;
                        // With V = -sqrt(4 pi) f / r, the product rule gives r^2 dV/dr = -r V -
                        // sqrt(4 pi) r f'.
                        T2[static_cast<std::size_t>(i)] = -rv - SQRT4PI * r * fp[static_cast<std::size_t>(i)];
                    }
                } else {
                    for (int i = 0; i <= nr; ++i) f[static_cast<std::size_t>(i)] = in.pot(i, c, t, sp);
                    numkernels::DRSUB(f, fp, nr, sort.h, sort.r);
                    for (int i = 0; i <= nr; ++i) {
                        const double r = sort.r[static_cast<std::size_t>(i)];
                        T2[static_cast<std::size_t>(i)] = r * r * fp[static_cast<std::size_t>(i)];
                        T3[static_cast<std::size_t>(i)] = r * f[static_cast<std::size_t>(i)];
                    }
                }
            }
            auto allowed = [&](int l, int m) {
                return l >= 0 && l <= sort.lmaxv && std::abs(m) <= l && in.component(harmonic(l, m), t) != 0;
            };

            for (int l = 0; l <= sort.lmaxv; ++l)
                for (int mL = -l; mL <= l; ++mL) {
                    const int L = harmonic(l, mL);
                    const int c = in.component(L, t);
                    if (c == 0) continue;
                    for (int m = -1; m <= 1; ++m) {
                        std::vector<cplx> D(npts, cplx{});
                        bool any = false;
                        // The gradient links a density harmonic l only to potential harmonics l -
                        // 1 and l + 1, with order mL - m. For l = 1, mL = 1 and m = -1 the order
                        // would be 2, which l - 1 = 0 cannot hold, so that branch is skipped.
                        if (l >= 1 && std::abs(mL - m) <= l - 1 && allowed(l - 1, mL - m)) {
                            const int Lm = harmonic(l - 1, mL - m);
                            const cplx g = -I * SQRT4PI3 * (*in.gaunt)(0, L, Lm);
                            const auto& T2 = t2[static_cast<std::size_t>(Lm - 1)];
                            const auto& T3 = t3[static_cast<std::size_t>(Lm - 1)];
                            // Raising a potential harmonic l' = l - 1 uses dV/dr - l' V / r, here
                            // times r^2; for l = 1 the second part vanishes.
                            for (std::size_t i = 0; i < npts; ++i) D[i] += g * (T2[i] - (l - 1.0) * T3[i]);
                            any = true;
                        }
                        if (l < sort.lmaxv && allowed(l + 1, mL - m)) {
                            const int Lp = harmonic(l + 1, mL - m);
                            const cplx g = I * SQRT4PI3 * (*in.gaunt)(0, L, Lp);
                            const auto& T2 = t2[static_cast<std::size_t>(Lp - 1)];
                            const auto& T3 = t3[static_cast<std::size_t>(Lp - 1)];
                            // Lowering a potential harmonic l' = l + 1 uses dV/dr + (l' + 1) V /
                            // r, hence the factor l + 2: for l = 0 it is T2 + 2 T3.
                            for (std::size_t i = 0; i < npts; ++i) D[i] += g * (T2[i] + (l + 2.0) * T3[i]);
                            any = true;
                        }
                        if (!any) continue;
                        std::vector<cplx> q(npts);
                        // D already carries the r^2 of the volume element, so the product with the
                        // density needs no further weight.
                        for (int i = 0; i <= nr; ++i)
                            q[static_cast<std::size_t>(i)] = D[static_cast<std::size_t>(i)] * std::conj(in.rho(i, c, t, sp));
                        a2[static_cast<std::size_t>(m + 1)] += sphere_integral(sort, b, q);
                        // The core density is spherical, so it meets only the l = 0 part of the
                        // gradient.
                        if (l == 0) {
                            for (int i = 0; i <= nr; ++i)
                                q[static_cast<std::size_t>(i)] = D[static_cast<std::size_t>(i)] * in.core(i, sidx, sp);
                            a3[static_cast<std::size_t>(m + 1)] += sphere_integral(sort, b, q);
                        }
                    }
                }
        }
        const auto x2 = spherical_to_cartesian(a2), x3 = spherical_to_cartesian(a3);
        for (int k = 0; k < 3; ++k) {
            F.at(k, t, 1) = x2[static_cast<std::size_t>(k)];
            F.at(k, t, 2) = x3[static_cast<std::size_t>(k)];
        }
    }
}

}  // namespace bandmode
