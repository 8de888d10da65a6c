/*
 * Adds the electrostatic potential of the electron density to the spheres and sets it for the
 * plane waves. In the spheres each stored (l, m) component gets a boundary term from the moments
 * plus two radial integrals of the spin-summed density, one inwards and one outwards. The
 * plane-wave part divides the density coefficients by G squared. The sphere routine accumulates
 * into V_MT, so what that array holds on entry stays in the result, while the plane-wave routine
 * overwrites block 0 of V_PW. Both spins receive the same addition, and the moments must be ready
 * before the sphere routine runs.
 */
#include "potential/hartree.h"

#include "radial/quadrature.h"

#include <cmath>
#include <vector>

namespace potential {

using density::spin_sum;

void POT_HARTREEMT(const HartreeInputs& in, const density::DensityArrays& d, const density::Moments& m,
                   density::PotentialArrays& p) {
    if (in.check_abort) in.check_abort();
    const density::Layout& lay = *in.layout;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    const int ns = lay.NSPIN - 1;
    const std::size_t len = static_cast<std::size_t>(lay.NRADMAX + 1);
    // Scratch for the largest mesh; a sort with fewer points uses the first n + 1 elements.
    std::vector<cplx> w0(len), a1(len), a2(len), a3(len), a4(len);

    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
        const double smt = in.SMT[static_cast<std::size_t>(t)], h = mesh.HRAD[static_cast<std::size_t>(t)];
        auto r = [&](int i) { return mesh.r(i, t); };
        // r^(l+1) at every point: the mesh keeps the powers up to LMAXV, the
        // top one is made here, once for the atom when a component needs it.
        const int L = lay.LMAXV[static_cast<std::size_t>(t)];
        std::vector<double> r_top;
        bool top_used = false;
        // Components are numbered l(l+1) + m + 1, so l = 2 covers 5 to 9. A negative answer means
        // the atom has no such component, and the powers are made if at least one m of the top l
        // is present.
        for (int mm = -L; mm <= L && !top_used; ++mm) top_used = in.comps->component(L * (L + 1) + mm + 1, a) >= 0;
        if (top_used) {
            r_top.resize(static_cast<std::size_t>(n + 1));
            // Starts at point 1; element 0 keeps its zero and is not used as a divisor below.
            for (int i = 1; i <= n; ++i) r_top[static_cast<std::size_t>(i)] = std::pow(r(i), L + 1);
        }
        for (int s = 0; s < lay.NSPIN; ++s) {
            for (int l = 0; l <= L; ++l) {
                // The multipole factor 2/(2l+1), for example 0.4 for l = 2; it multiplies both
                // integrals at the end.
                const double cl = 2.0 / (2 * l + 1);
                for (int mm = -l; mm <= l; ++mm) {
                    const int c = in.comps->component(l * (l + 1) + mm + 1, a);
                    if (c < 0) continue;
                    // Boundary amplitude left by the plane-wave or sphere-sum step.
                    const cplx bnd = spin_sum(m.qlm(0, c, a, 0) + m.qlm(1, c, a, 0),
                                              m.qlm(0, c, a, ns) + m.qlm(1, c, a, ns), lay.NSPIN) *
                                     2.0;
                    const double sl = std::pow(smt, l);
                    // Adds bnd * (r/S)^l, the solution without charge that is regular at the
                    // centre. For l = 2 a point at half the radius gets a quarter of bnd.
                    for (int i = 0; i <= n; ++i) p.V_MT(i, c, a, s, 0) += mesh.rpow(i, l, t) * bnd / sl;

                    for (int i = 0; i <= n; ++i)
                        w0[static_cast<std::size_t>(i)] =
                            spin_sum(d.RHO_MT(i, c, a, 0, 0), d.RHO_MT(i, c, a, ns, 0), lay.NSPIN);
                    // ∫_0^r 4π ρ r'^(l+2) dr'
                    for (int i = 0; i <= n; ++i)
                        a2[static_cast<std::size_t>(i)] = w0[static_cast<std::size_t>(i)] * mesh.rpow(i, l, t) *
                                                          mesh.wrad(i, t);
                    const std::size_t np = static_cast<std::size_t>(n + 1);
                    radial::LIB_CSIMPSON(h, std::span<const cplx>(a2.data(), np), std::span<cplx>(a1.data(), np));
                    // The charge inside r vanishes at the centre, so zero is set directly instead
                    // of dividing by r^(l+1) = 0.
                    a4[0] = 0.0;
                    // Chooses the mesh's stored power below the top l and the local table at the
                    // top, where the mesh has none.
                    auto rl1 = [&](int i) { return l < L ? mesh.rpow(i, l + 1, t) : r_top[static_cast<std::size_t>(i)]; };
                    for (int i = 1; i <= n; ++i) a4[static_cast<std::size_t>(i)] = a1[static_cast<std::size_t>(i)] / rl1(i);
                    // ∫_r^S 4π ρ r'^(1−l) dr'
                    a2[0] = 0.0;
                    for (int i = 1; i <= n; ++i)
                        a2[static_cast<std::size_t>(i)] =
                            w0[static_cast<std::size_t>(i)] * mesh.wrad(i, t) / rl1(i);
                    if (l <= 1) {
                        radial::LIB_CSIMPSON(h, std::span<const cplx>(a2.data(), np), std::span<cplx>(a1.data(), np));
                    } else {
                        // r^(1−l) is singular at 0: start at point 2, the
                        // first interval by the trapezoid; only differences
                        // A1(n) − A1(i), i >= 1, are used.
                        radial::LIB_CSIMPSON(h, std::span<const cplx>(a2.data() + 2, np - 2),
                                             std::span<cplx>(a1.data() + 2, np - 2));
                        // Negative because it runs backwards from point 2, where the integral
                        // starts. With a total of 5 and a1[1] = -0.3, the difference below is 5.3,
                        // the integral from point 1 to n.
                        a1[1] = -(h / 2.0) * (a2[1] + a2[2]);
                        a1[0] = 0.0;
                    }
                    const cplx total = a1[static_cast<std::size_t>(n)];
                    // At the centre r^l is 1 for l = 0, leaving the whole outer integral, and 0
                    // for higher l.
                    a3[0] = l == 0 ? total : cplx{};
                    for (int i = 1; i <= n; ++i)
                        a3[static_cast<std::size_t>(i)] = mesh.rpow(i, l, t) * (total - a1[static_cast<std::size_t>(i)]);
                    for (int i = 0; i <= n; ++i)
                        p.V_MT(i, c, a, s, 0) += cl * (a4[static_cast<std::size_t>(i)] + a3[static_cast<std::size_t>(i)]);
                }
            }
            // The uniform background of a doped cell.
            const double rho0 = (in.FILL - in.ZVTOT) / in.VCELL;
            if (rho0 != 0.0)
                for (int i = 0; i <= n; ++i)
                    p.V_MT(i, 0, a, s, 0) +=
                        -rho0 * (44.546623974653656 * (smt * smt - r(i) * r(i)) +
                                 (25.132741228718345 / 3.0) * 3.5449077018110318 * r(i) * r(i));
        }
    }
}

void POT_HARTREEG(const HartreeInputs& in, const density::DensityArrays& d, density::PotentialArrays& p) {
    if (in.check_abort) in.check_abort();
    const density::Layout& lay = *in.layout;
    // A layout without plane waves has no V_PW to fill, and ns below needs at least one spin.
    if (!lay.has_plane_waves() || lay.NSPIN <= 0) return;
    const int ns = lay.NSPIN - 1;
    for (int g = 0; g <= lay.NPLW; ++g) {
        double g2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            // Turns the wave from lattice units into a wave number; g2 becomes its squared length.
            const double x = 6.283185307179586 * in.GPLW[static_cast<std::size_t>(g)][static_cast<std::size_t>(k)] / in.PAR;
            g2 += x * x;
        }
        // The auxiliary density is added to the plane-wave density, so the potential is that of
        // their sum.
        const cplx rho = spin_sum(d.AUX_PW(g, 0, 0), d.AUX_PW(g, ns, 0), lay.NSPIN) +
                         spin_sum(d.RHO_PW(g, 0, 0), d.RHO_PW(g, ns, 0), lay.NSPIN);
        // The G = 0 term would divide by zero; setting it to zero fixes the average of this
        // potential at zero. For rho = 0.1 and g2 = 4 the result is 0.628.
        const cplx v = g2 >= 1e-10 ? 25.132741228718345 * rho / g2 : cplx{};
        for (int s = 0; s < lay.NSPIN; ++s) p.V_PW(g, s, 0) = v;
    }
}

}  // namespace potential
