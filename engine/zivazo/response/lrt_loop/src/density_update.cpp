/*
 * Measures how far the first-order density moved between the input and the output of an iteration,
 * and mixes the two. The sphere functions work on radial values per atom and harmonic, the
 * interstitial ones on plane-wave coefficients, whose change is measured on a real-space mesh.
 * Both measures return charge, x, y and z in that order, which is the order pair_converged reads.
 * The mixing functions overwrite the output density with the mixed one, so a change has to be
 * measured before mixing.
 */
#include "lrt_loop/density_update.h"

#include "engine/run_stop.h"
#include "radial/quadrature.h"

#include <cmath>
#include <vector>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;
constexpr double SQRT2 = 1.4142135623730951;
constexpr cplx I{0.0, 1.0};

// Charge, x, y, z of a change from the first (f) and last (l) spin of
// channel 1 and of the last channel (a, b).
Deviation components(int nspin, cplx f, cplx l, cplx a, cplx b) {
    // With one spin the caller passes the same value as f and l, so the charge is 1 * (f + f) / 2
    // = f and z is 0. With two spins they are f + l and f - l.
    return {double(nspin) * (f + l) / 2.0, (a - b) / SQRT2, -I * (a + b) / SQRT2, f - l};
}

}  // namespace

SphereDeviations sphere_deviations(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& in,
                                   const lrt_scf::FirstOrderFields& out) {
    SphereDeviations d;
    // With norbs = 1 the last channel is channel 1 itself, so x and y are built from the diagonal
    // values again; pair_converged does not read them in that case.
    const int Ls = geo.nspin - 1, Lc = geo.norbs - 1;
    const scfsetup::RadialMeshes& mesh = *geo.mesh;
    std::array<std::vector<cplx>, 4> f1, f2;
    for (int a = 0; a < geo.natom; ++a) {
        const int t = geo.sort_of(a), nrad = geo.nrad_of(a), L = geo.ilsv_of(a);
        if (nrad < 0) continue;
        const double h = mesh.HRAD[static_cast<std::size_t>(t)], R = geo.smt_of(a);
        for (int c = 0; c < 4; ++c) {
            f1[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(nrad + 1), cplx{});
            f2[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(nrad + 1), cplx{});
        }
        for (int l = 0; l <= L; ++l)
            for (int m = -l; m <= l; ++m) {
                // Zero-based index of the harmonic: l = 1, m = -1 gives 1, and l = 2, m = 2 gives
                // 8.
                const int k = l * (l + 1) + m;
                for (int i = 0; i <= nrad; ++i) {
                    auto dd = [&](int s, int ch) { return out.rho_mt(i, k, a, s, ch) - in.rho_mt(i, k, a, s, ch); };
                    const Deviation c = components(geo.nspin, dd(0, 0), dd(Ls, 0), dd(0, Lc), dd(Ls, Lc));
                    const double w = mesh.wrad(i, t) / lrt_scf::SQRT4PI, rl = std::pow(mesh.r(i, t), l);
                    for (std::size_t j = 0; j < 4; ++j) {
                        // The real and imaginary parts enter as absolute values, so changes of
                        // opposite sign at different radii cannot cancel in the moments.
                        f1[j][static_cast<std::size_t>(i)] = cplx(std::fabs(c[j].real()), std::fabs(c[j].imag())) * w * rl;
                        // The squared change carries no factor r^l, because it feeds the density
                        // measure and not a multipole moment.
                        f2[j][static_cast<std::size_t>(i)] = std::norm(c[j]) * w;
                    }
                }
                for (std::size_t j = 0; j < 4; ++j) {
                    const cplx i1 = radial::csimpson_total(h, f1[j]), i2 = radial::csimpson_total(h, f2[j]);
                    // Only l = 0 and l = 1 have moments of their own, while the squared change
                    // below is summed over every harmonic and atom visited.
                    if (l == 0) d.monopole[j] += i1;
                    if (l == 1) d.dipole[j] += i1 / R;
                    d.density[j] += i2;
                }
            }
    }
    return d;
}

// alpha weighs the output's charge; beta weighs its spin difference and the channels beyond the
// first. The result replaces the output, and the input is left alone.
void mix_sphere(const lrt_scf::ResponseGeometry& geo, double alpha, double beta, int lbroy,
                const lrt_scf::FirstOrderFields& in, lrt_scf::FirstOrderFields& out, const zivazo::hub::LocalSet& dd_in,
                zivazo::hub::LocalSet& dd_out) {
    const int NS = geo.nspin, Ls = NS - 1;
    // The mix of one element from its input and output values.
    auto mix = [&](auto&& at_in, auto&& at_out) {
        // The four values are copied first, because at_out refers to the elements that are
        // overwritten below.
        const cplx o1 = at_out(0, 0), oN = at_out(Ls, 0), i1 = at_in(0, 0), iN = at_in(Ls, 0);
        const cplx Q = alpha * (double(NS) * (o1 + oN) / 2.0) + (1.0 - alpha) * (double(NS) * (i1 + iN) / 2.0);
        const cplx S = beta * (o1 - oN) + (1.0 - beta) * (i1 - iN);
        // Back from sum and difference to the two spins. With NS = 2, both weights 0.5, output (3,
        // 1) and input (1, 1), Q = 3 and S = 1, which gives (2, 1).
        at_out(0, 0) = (Q + S) / double(NS);
        at_out(Ls, 0) = (Q - S) / double(NS);
        if (NS == 1) at_out(0, 0) = Q;
        for (int k = 1; k < geo.norbs; ++k)
            for (int s = 0; s < NS; ++s) at_out(s, k) = beta * at_out(s, k) + (1.0 - beta) * at_in(s, k);
    };
    for (int a = 0; a < geo.natom; ++a) {
        const int nrad = geo.nrad_of(a);
        if (nrad < 0) continue;
        // Harmonics up to lbroy keep their output values here: lbroy = 1 starts the mix at l = 2,
        // and a negative lbroy mixes from l = 0.
        for (int l = std::max(lbroy + 1, 0); l <= geo.ilsv_of(a); ++l)
            for (int m = -l; m <= l; ++m) {
                const int k = l * (l + 1) + m;
                for (int i = 0; i <= nrad; ++i)
                    mix([&](int s, int ch) -> const cplx& { return in.rho_mt(i, k, a, s, ch); },
                        [&](int s, int ch) -> cplx& { return out.rho_mt(i, k, a, s, ch); });
            }
    }
    // The local matrices are mixed only when lbroy is negative, that is when no harmonic was held
    // back above.
    if (lbroy >= 0 || dd_out.empty()) return;
    for (int a = 1; a <= geo.natom; ++a)
        for (int e = 0; e < dd_out.nlm(); ++e)
            mix([&](int s, int ch) -> const cplx& { return dd_in(e, a, s + 1, ch + 1); },
                [&](int s, int ch) -> cplx& { return dd_out(e, a, s + 1, ch + 1); });
}

Deviation interstitial_deviation(const lrt_scf::ResponseGeometry& geo, const density::MeshGeometry& mesh,
                                 const scfsetup::PlaneWaves& pw, std::span<const int> point_class,
                                 const lattice::Vec3& q, const density::PlaneWaveField& fresh,
                                 const density::PlaneWaveField& old) {
    const int NS = geo.nspin, NO = geo.norbs, Ls = NS - 1;
    const std::size_t nt = static_cast<std::size_t>(mesh.points()), np = static_cast<std::size_t>(geo.nplw() + 1);
    // The table is indexed by mesh point below, so its length must equal the mesh size exactly.
    if (point_class.size() != nt)
        engine::stop_in("LRT_NEWDPS", {"The point-class table has " + std::to_string(point_class.size()) +
                                       " entries for a mesh of " + std::to_string(nt) + " points."});
    // Both densities on the mesh, by (point, spin, channel).
    auto on_mesh = [&](const density::PlaneWaveField& d) {
        std::vector<cplx> v(nt * static_cast<std::size_t>(NS * NO));
        for (int c = 0; c < NO; ++c)
            for (int s = 0; s < NS; ++s) {
                // One column of nt points per spin and channel, with the spin running fastest: for
                // two spins, spin 1 of channel 1 (both from zero) is column 3. The lambda at()
                // below uses the same order.
                const std::size_t col = static_cast<std::size_t>(s + NS * c);
                const std::span<const cplx> in(&d(0, s, c), np);
                density::REDFCEL(mesh, pw, in, std::span<cplx>(v.data() + nt * col, nt), 0, 0, q);
            }
        return v;
    };
    const std::vector<cplx> Fn = on_mesh(fresh), Fo = on_mesh(old);
    auto at = [&](const std::vector<cplx>& F, std::size_t p, int s, int c) {
        return F[p + nt * static_cast<std::size_t>(s + NS * c)];
    };
    long long nint = 0;
    double srho = 0.0, sm = 0.0, sa = 0.0, sb = 0.0;
    for (std::size_t p = 0; p < nt; ++p) {
        if (point_class[p] != 0) continue;
        ++nint;
        const cplx n1 = at(Fn, p, 0, 0), nN = at(Fn, p, Ls, 0), o1 = at(Fo, p, 0, 0), oN = at(Fo, p, Ls, 0);
        // For one spin both terms are the same value, and the factor 1/2 undoes the doubling; for
        // two spins the factor is 1.
        srho += (NS / 2.0) * std::abs((n1 + nN) - (o1 + oN));
        sm += std::abs((n1 - nN) - (o1 - oN));
        if (NO == 2) {
            sa += std::abs(at(Fn, p, 0, 1) - at(Fo, p, 0, 1));
            sb += std::abs(at(Fn, p, Ls, 1) - at(Fo, p, Ls, 1));
        }
    }
    // The measure is a mean over the interstitial points: without any, the
    // change of the interstitial density is not defined.
    if (nint == 0)
        engine::stop_in("LRT_NEWDPS", {"The real-space mesh has no interstitial point: the change of the interstitial "
                                       "density cannot be measured."});
    double v = geo.vcell;
    // What remains of the cell volume after the atomic spheres are taken out; it turns the mean
    // per point into an integral over the interstitial region.
    for (int a = 0; a < geo.natom; ++a) v -= 4.1887902047863905 * std::pow(geo.smt_of(a), 3);
    const double n = static_cast<double>(nint);
    // The values are real and travel as complex numbers because Deviation is shared with the
    // sphere measure. With one channel sa and sb are still 0, and so are x and y.
    return {cplx(srho * v / n), cplx(std::fabs(sa - sb) * v / (n * SQRT2)), cplx((sa + sb) * v / (n * SQRT2)),
            cplx(sm * v / n)};
}

void mix_interstitial(const lrt_scf::ResponseGeometry& geo, double a, double s, const density::PlaneWaveField& old,
                      density::PlaneWaveField& fresh) {
    const int NS = geo.nspin, Ls = NS - 1;
    for (int g = 0; g <= geo.nplw(); ++g) {
        if (NS == 2) {
            // Both spins are read before either is written, since the second line of results would
            // otherwise use an already mixed first spin.
            const cplx D1 = fresh(g, 0, 0), DN = fresh(g, Ls, 0), T1 = old(g, 0, 0), TN = old(g, Ls, 0);
            const cplx rho = a * (D1 + DN) + (1.0 - a) * (T1 + TN), m = s * (D1 - DN) + (1.0 - s) * (T1 - TN);
            fresh(g, 0, 0) = (rho + m) / 2.0;
            fresh(g, Ls, 0) = (rho - m) / 2.0;
        } else {
            fresh(g, 0, 0) = a * fresh(g, 0, 0) + (1.0 - a) * old(g, 0, 0);
        }
        for (int c = 1; c < geo.norbs; ++c)
            for (int sp = 0; sp < NS; ++sp) fresh(g, sp, c) = s * fresh(g, sp, c) + (1.0 - s) * old(g, sp, c);
    }
}

// Tests the charge change and, for two spins, the size of the spin change: z alone with one
// channel, the length of (x, y, z) with two. With one spin g stays 0 and only the charge decides.
bool pair_converged(double eps, const Deviation& density, int nspin, int norbs, int mode) {
    const double r = std::abs(density[0]);
    double g = 0.0;
    if (nspin == 2 && norbs == 1) g = std::abs(density[3]);
    if (nspin == 2 && norbs == 2)
        g = std::sqrt(std::norm(density[1]) + std::norm(density[2]) + std::norm(density[3]));
    // Modes 1 and 3 never report convergence. A change that is not a number fails the comparison,
    // so it does not count as converged either.
    return eps >= r && eps >= g && mode != 1 && mode != 3;
}

}  // namespace lrt_chi
